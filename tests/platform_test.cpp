#include "platform.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pseudo_terminal.hpp"

namespace {

TEST(StreamKind, TerminalFileDeviceOrOther) {
    {
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        EXPECT_EQ(superb::stream_kind(pty.terminal), superb::StreamKind::terminal);
        EXPECT_TRUE(superb::is_terminal(pty.terminal));
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(superb::stream_kind(fds[1]), superb::StreamKind::other);
    close(fds[0]);
    close(fds[1]);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(superb::stream_kind(fileno(file)), superb::StreamKind::file);
    std::fclose(file);

    int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(superb::stream_kind(null), superb::StreamKind::device);
    EXPECT_FALSE(superb::is_terminal(null));
    close(null);

    EXPECT_EQ(superb::stream_kind(-1), superb::StreamKind::other);
}

// Where Windows would hold a window open (both streams on a console that
// is the program's own), a POSIX terminal belongs to its shell, which
// outlives the program: nothing is asked, nothing is read, nobody waits.
TEST(PauseIfConsoleIsOurs, NeverHoldsNorReadsAPosixTerminal) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    // An Enter typed ahead, which a pause would take.
    ASSERT_EQ(write(pty.master, "\n", 1), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The terminal is the session's own and both streams are on it,
        // as a console made for the program would be.
        setsid();
        ioctl(pty.terminal, TIOCSCTTY, 0);
        dup2(pty.terminal, 0);
        dup2(pty.terminal, 1);
        superb::pause_if_console_is_ours();
        _exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++i) usleep(10000);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "still waiting after 5 s";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    int unread = 0;
    ASSERT_EQ(ioctl(pty.terminal, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 1) << "the Enter typed ahead was taken";
    // The screen shows the typed Enter's echo and nothing of the program.
    ASSERT_EQ(fcntl(pty.master, F_SETFL, O_NONBLOCK), 0);
    char screen[256];
    const long n = read(pty.master, screen, sizeof screen);
    EXPECT_EQ(std::string(screen, n > 0 ? static_cast<std::size_t>(n) : 0), "\r\n");
}

TEST(EnlargePipe, EnlargesAPipeAndLeavesAFileAlone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int before = fcntl(fds[1], F_GETPIPE_SZ);
    superb::enlarge_pipe(fds[1]);
    EXPECT_GT(fcntl(fds[1], F_GETPIPE_SZ), before);
    close(fds[0]);
    close(fds[1]);

    // A pipe made larger than the program would ask for keeps its size.
    ASSERT_EQ(pipe(fds), 0);
    int larger = fcntl(fds[1], F_SETPIPE_SZ, 2 * 1024 * 1024);
    if (larger > 0) {
        superb::enlarge_pipe(fds[1]);
        EXPECT_EQ(fcntl(fds[1], F_GETPIPE_SZ), larger);
    }
    close(fds[0]);
    close(fds[1]);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    superb::enlarge_pipe(fileno(file));
    EXPECT_EQ(superb::write_some(fileno(file), "x\n", 2), 2);
    std::fclose(file);
}

}  // namespace

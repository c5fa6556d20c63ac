#include "output.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "pseudo_terminal.hpp"
#include "stop.hpp"
#include "tunables.hpp"

namespace {

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (long n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

std::string file_text(std::FILE* file) {
    std::string text(static_cast<std::size_t>(lseek(fileno(file), 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fileno(file), text.data(), text.size(), 0), static_cast<long>(text.size()));
    return text;
}

// Child processes report by their exit status; one that has not ended in
// `time` is killed and counts as a failure.
int wait_for_child(pid_t child, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    int raw = 0;
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(Output, LineByLineOnATerminalOnly) {
    {
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        EXPECT_TRUE(superb::Output(pty.terminal).line_by_line());
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(superb::Output(fds[1]).line_by_line());
    close(fds[0]);
    close(fds[1]);
}

TEST(Output, TextIsGatheredUntilAFlushOrUntilTheRoomLeftIsTooSmall) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    superb::Output out(fileno(file));
    out.put_text("Podaj ");
    out.put_text("1.\n");
    EXPECT_EQ(file_text(file), "");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(out.gathered(), "");
    EXPECT_EQ(file_text(file), "Podaj 1.\n");

    // What does not fit sends what was gathered out first, and stays.
    const std::string big(out.room() - 10, 'a');
    out.put_text(big);
    out.put_text("0123456789012345");
    EXPECT_EQ(file_text(file), "Podaj 1.\n" + big);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(file_text(file), "Podaj 1.\n" + big + "0123456789012345");
    EXPECT_EQ(out.written(), file_text(file).size());
    std::fclose(file);
}

TEST(Output, AFailedWriteIsReportedWithItsReasonAndStaysFailed) {
    struct Case {
        const char* what;
        int fd;
        int error;
    };
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    int closed = dup(full);
    close(closed);
    for (const Case& c : {Case{"full device", full, ENOSPC}, Case{"closed descriptor", closed, EBADF}}) {
        superb::Output out(c.fd);
        out.put_text("Podaj 1. liczbe przedzialu: \n");
        EXPECT_FALSE(out.flush()) << c.what;
        EXPECT_EQ(out.error(), c.error) << c.what;
        EXPECT_FALSE(out.flush()) << c.what;
    }
    close(full);
}

// Waits until thread `tid` of process pid sleeps: the writer below does
// nothing else that sleeps before it waits for its reader.
void await_sleep(pid_t pid, pid_t tid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat";
    for (;;) {
        std::ifstream stat(path);
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t name_end = text.rfind(')');
        if (name_end == std::string::npos || name_end + 2 >= text.size() || text[name_end + 2] == 'S') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Lines of differing lengths, as the walk's are.
std::string lines(std::size_t bytes) {
    std::string text;
    for (long long x = -2147483648LL; text.size() < bytes; x += 9973)
        text += "Liczba " + std::to_string(x) + " nie jest liczba superBpierwsza\n";
    return text;
}

// The stop is the process's own, once and for all: each case runs in a
// child of its own, writing into a pipe that nobody reads.
TEST(Output, AStopWakesAWriterWaitingForItsReaderAndLeavesOnlyWholeLines) {
    struct Case {
        const char* what;
        bool other_thread;  // the signal lands on a thread that is not writing
    };
    const std::string data = lines(1 << 20);
    for (const Case& c : {Case{"on the writing thread", false}, Case{"on another thread", true}}) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            superb::Output out(fds[1]);
            superb::defer_stop_signals();
            // raise() sends the signal to the calling thread.
            // Once the writer waits for its reader, however late that is.
            if (c.other_thread)
                std::thread([] {
                    await_sleep(getpid(), getpid());
                    raise(SIGTERM);
                }).detach();
            const bool written = out.write_through(data);
            _exit(!written && out.error() == 0 && superb::stop_signal() == SIGTERM ? 0 : 1);
        }
        close(fds[1]);
        if (!c.other_thread) {
            await_sleep(child, child);
            kill(child, SIGTERM);
        }
        // Woken before the grace is over: the deadline would end the child
        // by the signal instead. (Under ThreadSanitizer, which holds a
        // signal back until the thread leaves a call it watches, that can
        // take some hundred ms.) A minute is a ceiling against a hang.
        EXPECT_EQ(wait_for_child(child, std::chrono::seconds(60)), 0);
        const std::string got = read_all(fds[0]);
        close(fds[0]);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), '\n');
        EXPECT_EQ(got, data.substr(0, got.size()));
    }
}

TEST(Output, ATerminalThatWentAwayIsAHangupUnlessHangupsAreIgnored) {
    struct Case {
        const char* what;
        bool ignored;
    };
    for (const Case& c : {Case{"SIGHUP at its default", false}, Case{"SIGHUP ignored, as under nohup", true}}) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        if (child == 0) {
            if (c.ignored) signal(SIGHUP, SIG_IGN);
            PseudoTerminal pty;
            superb::Output out(pty.terminal);
            close(pty.master);
            pty.master = -1;
            out.put_text("Podaj 1. liczbe przedzialu: \n");
            const bool written = out.flush();
            const bool as_expected = c.ignored ? out.error() == EIO && superb::stop_signal() == 0
                                               : out.error() == 0 && superb::stop_signal() == SIGHUP;
            _exit(!written && as_expected ? 0 : 1);
        }
        EXPECT_EQ(wait_for_child(child, std::chrono::seconds(10)), 0);
    }
}

TEST(Output, OnlyALongWalkEnlargesAPipe) {
    struct Case {
        std::uint64_t values;
        bool enlarged;
    };
    const Case cases[] = {{1, false}, {superb::kPipeEnlargeMinValues - 1, false}, {superb::kPipeEnlargeMinValues, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        superb::Output out(fds[1]);
        EXPECT_EQ(out.pipe_bytes(), 4096u);
        out.expect_walk(c.values);
        const int size = fcntl(fds[1], F_GETPIPE_SZ);
        if (c.enlarged) EXPECT_GT(size, 4096);
        else EXPECT_EQ(size, 4096);
        // Its free room is counted from the size it has now.
        EXPECT_EQ(out.pipe_bytes(), static_cast<std::size_t>(size));
        close(fds[0]);
        close(fds[1]);
    }
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    superb::Output out(fileno(file));
    out.expect_walk(superb::kPipeEnlargeMinValues);
    EXPECT_EQ(out.pipe_bytes(), 0u);
    std::fclose(file);
}

}  // namespace

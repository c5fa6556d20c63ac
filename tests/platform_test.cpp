#include "platform.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "process_state.hpp"
#include "pseudo_terminal.hpp"

namespace {

TEST(StreamKind, TerminalFileDevicePipeOrOther) {
    {
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        EXPECT_EQ(superb::stream_kind(pty.terminal), superb::StreamKind::terminal);
        EXPECT_TRUE(superb::is_terminal(pty.terminal));
    }

    for (const auto& [flags, kind] :
         {std::pair{0, superb::StreamKind::byte_stream}, std::pair{O_DIRECT, superb::StreamKind::messages}}) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, flags), 0);
        EXPECT_EQ(superb::stream_kind(fds[1]), kind) << "pipe2 flags " << flags;
        close(fds[0]);
        close(fds[1]);
    }
    // A stream socket is read as a pipe is; the others a message a read.
    for (const auto& [type, kind] : {std::pair{SOCK_STREAM, superb::StreamKind::byte_stream},
                                     std::pair{SOCK_SEQPACKET, superb::StreamKind::messages},
                                     std::pair{SOCK_DGRAM, superb::StreamKind::messages}}) {
        int sockets[2];
        ASSERT_EQ(socketpair(AF_UNIX, type, 0, sockets), 0);
        EXPECT_EQ(superb::stream_kind(sockets[0]), kind) << "socket type " << type;
        close(sockets[0]);
        close(sockets[1]);
    }

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(superb::stream_kind(fileno(file)), superb::StreamKind::file);
    std::fclose(file);

    int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(superb::stream_kind(null), superb::StreamKind::device);
    EXPECT_FALSE(superb::is_terminal(null));
    close(null);

    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    EXPECT_EQ(superb::stream_kind(directory), superb::StreamKind::other);
    close(directory);
    EXPECT_EQ(superb::stream_kind(-1), superb::StreamKind::other);
}

TEST(EnlargePipe, EnlargesAPipeButNotOneMadeLarger) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int before = fcntl(fds[1], F_GETPIPE_SZ);
    superb::enlarge_pipe(fds[1]);
    EXPECT_GT(fcntl(fds[1], F_GETPIPE_SZ), before);
    close(fds[0]);
    close(fds[1]);

    // A pipe made larger than the program would ask for keeps its size.
    ASSERT_EQ(pipe(fds), 0);
    // F_SETPIPE_SZ returns the capacity really set, at least the 2097152 bytes asked for, or -1
    // where the system's limit for unprivileged processes forbids it; the check is then skipped.
    int larger = fcntl(fds[1], F_SETPIPE_SZ, 2 * 1024 * 1024);
    if (larger > 0) {
        superb::enlarge_pipe(fds[1]);
        EXPECT_EQ(fcntl(fds[1], F_GETPIPE_SZ), larger);
    }
    close(fds[0]);
    close(fds[1]);
}

// A non-blocking pipe may take one byte of a write: progress, and the rest
// waits for room. A pipe of one page, one byte short of full, adds the
// write's bytes past whole pages to its last page and, then full, returns.
// The program meets this on a terminal with one byte of room (the status
// line, the prompts' echo), which a test cannot leave so exactly.
TEST(WriteFully, WaitsForRoomAfterANonBlockingPipeTookOneByte) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(page)), static_cast<int>(page));
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const std::string filler(page - 1, 'f'), data(page + 1, 'd');
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), static_cast<long>(filler.size()));
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(superb::write_fully(fds[1], data));
    }
    close(fds[1]);
    // Read once the writer waits for room (or has ended).
    await_threads(child, "S");
    std::string got;
    char chunk[4096];
    for (long n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    const std::optional<int> raw = ended_within(child, kCeiling);
    EXPECT_TRUE(raw && WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << (raw ? *raw : -1);
    EXPECT_TRUE(got == filler + data) << got.size() << " bytes";
}

}  // namespace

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

#include "process_state.hpp"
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
    const std::string big(out.free_bytes() - 10, 'a');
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

// Lines of differing lengths, as the walk's are.
std::string lines(std::size_t bytes) {
    std::string text;
    for (long long x = -2147483648LL; text.size() < bytes; x += 9973)
        text += "Liczba " + std::to_string(x) + " nie jest liczba superBpierwsza\n";
    return text;
}

// The stop is the process's own, once and for all: each case runs in a
// child of its own, writing into a pipe that nobody reads, and is stopped
// once the child sleeps, held back by the full pipe. The write that the
// stop cuts may end inside a line: where the reader reads on, the rest of
// that line follows; into a packet pipe each write is a line, never cut.
TEST(Output, AStopEndsAWriterWaitingForItsReaderOnAWholeLine) {
    struct Case {
        const char* what;
        bool packets;  // a packet pipe (O_DIRECT), each write a packet of its own
        bool read_on;  // the reader reads to the end once the stop has come
    };
    const Case cases[] = {
        {"a pipe whose reader reads on", false, true},
        {"a packet pipe whose reader has stopped", true, false},
    };
    const std::string data = lines(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(pipe2(fds, c.packets ? O_DIRECT : 0), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            superb::Output out(fds[1]);
            // No deadline: a stop that did not end the write on a whole
            // line leaves the child to the test's ceiling. The deadline
            // sends the first stop signal taken over, SIGHUP here, which
            // then stays blocked.
            signal(SIGHUP, SIG_DFL);
            superb::defer_stop_signals();
            sigset_t hangup;
            sigemptyset(&hangup);
            sigaddset(&hangup, SIGHUP);
            sigprocmask(SIG_BLOCK, &hangup, nullptr);
            // Whole lines, as many as the buffer holds.
            const std::string put = data.substr(0, data.rfind('\n', out.free_bytes() - 1) + 1);
            out.put_text(put);
            out.flush();
            // What went out, the cut line's rest too, is counted and has
            // left the buffer: what is left starts a line.
            const bool counted = out.written() > 0 && put[out.written() - 1] == '\n' &&
                                 out.gathered() == std::string_view(put).substr(out.written());
            _exit(out.error() == 0 && superb::stop_signal() == SIGTERM && counted ? 0 : 1);
        }
        close(fds[1]);
        ASSERT_TRUE(await_threads(child, "S")) << "the writer never waits";
        kill(child, SIGTERM);
        std::string got;
        if (c.read_on) {
            // Once the stop has cut the write: the signal taken, the writer
            // waits again, for room for the rest of the line.
            ASSERT_TRUE(await_taken(child, SIGTERM)) << "the stop never taken";
            ASSERT_TRUE(await_threads(child, "S")) << "the writer never waits after the stop";
            got = read_all(fds[0]);
        }
        // Ended on a whole line: the deadline would end the child by the
        // signal instead. The time is only a ceiling.
        const std::optional<int> raw = ended_within(child, kCeiling);
        EXPECT_TRUE(raw && WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << (raw ? *raw : -1);
        if (!c.read_on) got = read_all(fds[0]);
        close(fds[0]);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), '\n');
        EXPECT_EQ(got, data.substr(0, got.size()));
    }
}

// A terminal that went away fails the write with EIO, an error like any
// other, whatever SIGHUP's disposition: a hangup sends the signal itself.
TEST(Output, ATerminalThatWentAwayIsAWriteError) {
    struct Case {
        const char* what;
        bool ignored;
    };
    for (const Case& c :
         {Case{"SIGHUP at its default", false}, Case{"SIGHUP ignored, as under nohup", true}}) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        if (child == 0) {
            if (c.ignored) signal(SIGHUP, SIG_IGN);
            superb::defer_stop_signals();
            PseudoTerminal pty;
            superb::Output out(pty.terminal);
            close(pty.master);
            pty.master = -1;
            out.put_text("Podaj 1. liczbe przedzialu: \n");
            const bool written = out.flush();
            _exit(!written && out.error() == EIO && superb::stop_signal() == 0 ? 0 : 1);
        }
        const std::optional<int> raw = ended_within(child, kCeiling);
        EXPECT_TRUE(raw && WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << (raw ? *raw : -1);
    }
}

// Its reader takes a packet a read: a larger packet pipe wakes it no less.
TEST(Output, OnlyALongWalkEnlargesAPipeAndNeverAPacketPipe) {
    struct Case {
        std::uint64_t values;
        int flags;  // of pipe2
        bool enlarged;
    };
    const Case cases[] = {{1, 0, false},
                          {superb::kPipeEnlargeMinValues - 1, 0, false},
                          {superb::kPipeEnlargeMinValues, 0, true},
                          {superb::kPipeEnlargeMinValues, O_DIRECT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values << " values, pipe2 flags " << c.flags);
        int fds[2];
        ASSERT_EQ(pipe2(fds, c.flags), 0);
        ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        superb::Output out(fds[1]);
        out.enlarge_pipe_for(c.values);
        const int size = fcntl(fds[1], F_GETPIPE_SZ);
        if (c.enlarged) EXPECT_GT(size, 4096);
        else EXPECT_EQ(size, 4096);
        close(fds[0]);
        close(fds[1]);
    }
}

}  // namespace

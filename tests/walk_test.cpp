#include "walk.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "defining_functions.hpp"
#include "line_writer.hpp"
#include "pseudo_terminal.hpp"
#include "tunables.hpp"

namespace {

superb::ProgressMeter g_no_meter;

// A pipe in packet mode: each read returns what one write wrote (up to 4096
// bytes a packet), so the test sees where the walk's writes begin and end.
// Read as it is written, so that a walk of many writes never fills it.
struct PacketPipe {
    int read_end = -1, write_end = -1;
    std::vector<std::string> all;
    std::thread reader;
    PacketPipe() {
        int fds[2];
        if (pipe2(fds, O_DIRECT) == 0) {
            read_end = fds[0];
            write_end = fds[1];
            reader = std::thread([this] {
                char chunk[8192];
                for (long n; (n = read(read_end, chunk, sizeof chunk)) > 0;)
                    all.emplace_back(chunk, static_cast<std::size_t>(n));
            });
        }
    }
    ~PacketPipe() {
        if (write_end >= 0) close(write_end);
        if (reader.joinable()) reader.join();
        if (read_end >= 0) close(read_end);
    }
    std::vector<std::string> packets() {
        close(write_end);
        write_end = -1;
        reader.join();
        return all;
    }
};

TEST(Walk, OnATerminalEachLineIsWrittenTheMomentItIsComplete) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    superb::Output out(pty.terminal);
    superb::walk(-3, 12, out, g_no_meter);
    // Nothing held back for a later write: every line is on the terminal.
    EXPECT_EQ(out.gathered(), "");
    std::string screen;
    char chunk[4096];
    // A minute is only a ceiling against a walk that wrote fewer lines.
    for (pollfd p{pty.master, POLLIN, 0}; std::ranges::count(screen, '\n') < 16;) {
        ASSERT_GT(poll(&p, 1, 60'000), 0) << "only " << std::ranges::count(screen, '\n') << " lines";
        const long n = read(pty.master, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    // The terminal shows each newline as CR LF.
    EXPECT_EQ(screen.substr(0, 39), "Liczba -3 jest liczba  superBpierwsza\r\n");
    EXPECT_EQ(screen.substr(screen.size() - 42), "Liczba 12 nie jest liczba superBpierwsza\r\n");
}

// A reader of packets takes one a read: each must hold one whole line,
// across a segment boundary too.
TEST(Walk, IntoAPacketPipeEachWriteIsOneLine) {
    PacketPipe pipe;
    ASSERT_GE(pipe.write_end, 0);
    superb::Output out(pipe.write_end);
    ASSERT_TRUE(out.line_by_line());
    const int first = static_cast<int>(superb::kSegmentValues) - 1000, last = first + 2000;
    superb::walk(first, last, out, g_no_meter);
    EXPECT_EQ(out.gathered(), "");
    const std::vector<std::string> packets = pipe.packets();
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(last - first + 1));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::string value = std::to_string(first + static_cast<int>(i));
        ASSERT_EQ(packets[i].rfind("Liczba " + value + " ", 0), 0u) << packets[i];
        ASSERT_EQ(std::ranges::count(packets[i], '\n'), 1) << packets[i];
        ASSERT_EQ(packets[i].back(), '\n') << packets[i];
    }
}

// Into a file, lines are gathered until the next one might not fit, and
// the full buffer then goes in one write: a walk of one buffer and a half
// writes once, whole lines, and holds the rest.
TEST(Walk, ElsewhereLinesAreGatheredUntilTheBufferIsFull) {
    for (const std::size_t capacity : {std::size_t{4096}, std::size_t{0}}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        superb::Output out(fileno(file), capacity);
        ASSERT_FALSE(out.line_by_line());
        const std::size_t full = out.free_bytes();
        // Lines of 37 to 46 bytes: this many fill the buffer once and a half.
        const int last = static_cast<int>(full / 30);
        superb::walk(1, last, out, g_no_meter);
        SCOPED_TRACE("a buffer of " + std::to_string(full) + " bytes");
        EXPECT_GT(out.written(), full - superb::kLineRoom);
        EXPECT_LE(out.written(), full);
        EXPECT_EQ(static_cast<std::uint64_t>(lseek(fileno(file), 0, SEEK_CUR)), out.written());
        EXPECT_EQ(out.gathered().back(), '\n');
        ASSERT_TRUE(out.flush());
        std::string text(out.written(), '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
        EXPECT_EQ(std::ranges::count(text, '\n'), last);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Liczba 1 nie jest liczba superBpierwsza\n");
        std::fclose(file);
    }
}

// Two whole segments and a piece of a third, across zero: every line is the
// defining functions' verdict, and under a sanitizer each buffer's end is
// reached (the verdicts' last word, the output's last bytes).
TEST(Walk, WholeSegmentsAcrossZeroGiveTheDefiningFunctionsVerdicts) {
    const int first = -static_cast<int>(superb::kSegmentValues) - 3;
    const int last = first + 2 * static_cast<int>(superb::kSegmentValues) + 9;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text;
    std::thread reader([&] {
        char chunk[65536];
        for (long n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
    });
    {
        superb::Output out(fds[1]);
        superb::walk(first, last, out, g_no_meter);
        EXPECT_TRUE(out.flush());
        close(fds[1]);
    }
    reader.join();
    close(fds[0]);
    std::size_t at = 0;
    for (long long x = first; x <= last; ++x) {
        const int v = static_cast<int>(x);
        const bool passes = check1(v) && check1(check2(v, 10)) && check1(check2(v, 2));
        const std::string line =
            "Liczba " + std::to_string(x) +
            (passes ? " jest liczba  superBpierwsza\n" : " nie jest liczba superBpierwsza\n");
        ASSERT_EQ(text.compare(at, line.size(), line), 0)
            << "at " << x << ": " << text.substr(at, line.size());
        at += line.size();
    }
    EXPECT_EQ(at, text.size());
}

TEST(Walk, StopsAtTheFirstFailedWrite) {
    signal(SIGPIPE, SIG_IGN);
    for (const int last : {INT_MIN + 1000, INT_MAX}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        superb::Output out(fds[1]);
        const auto start = std::chrono::steady_clock::now();
        // Returns at once, not after 2^32 lines (hours under a sanitizer).
        superb::walk(INT_MIN, last, out, g_no_meter);
        if (last != INT_MAX) {
            EXPECT_FALSE(out.flush());
        }
        EXPECT_EQ(out.error(), EPIPE);
        EXPECT_EQ(out.written(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
        close(fds[1]);
    }
}

}  // namespace

#include "walk.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "line_writer.hpp"
#include "parallel_walk.hpp"
#include "pseudo_terminal.hpp"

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
    while (std::ranges::count(screen, '\n') < 16) {
        const long n = read(pty.master, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    // The terminal shows each newline as CR LF.
    EXPECT_EQ(screen.substr(0, 39), "Liczba -3 jest liczba  superBpierwsza\r\n");
    EXPECT_EQ(screen.substr(screen.size() - 42), "Liczba 12 nie jest liczba superBpierwsza\r\n");
}

TEST(Walk, ElsewhereLinesGoOutInBlocksOfWholeLines) {
    {
        PacketPipe pipe;
        ASSERT_GE(pipe.write_end, 0);
        superb::Output out(pipe.write_end);
        ASSERT_FALSE(out.line_by_line());
        superb::walk(1, 1000, out, g_no_meter);
        // Nothing is written until the block is full or the caller flushes.
        EXPECT_EQ(out.written(), 0u);
        EXPECT_EQ(std::ranges::count(out.gathered(), '\n'), 1000);
    }
    // Buffers and blocks within a packet, so that each packet is one write.
    // The one-thread walk fills its buffer with as many whole lines as fit
    // before each write, across its segments too; the parallel walk writes
    // each block of lines in one write.
    constexpr std::size_t kBuffer = 4000;
    superb::ParallelPlan plan;
    plan.block_values = 70;
    plan.segment_blocks = 3;
    struct Case {
        const char* what;
        int first, last;
        std::function<void(superb::Output&, int, int)> walk;
        // Whether a write but the last holds the right lines: as many whole
        // lines as the buffer takes, or one block.
        std::function<bool(const std::string&)> full;
    };
    const Case cases[] = {
        {"one thread, across a segment boundary", 1, static_cast<int>(superb::kSegmentValues) + 70000,
         [](superb::Output& out, int first, int last) { superb::walk(first, last, out, g_no_meter); },
         [](const std::string& p) { return p.size() <= kBuffer && p.size() + superb::kLineRoom > kBuffer; }},
        {"parallel", -20000, 30000,
         [&](superb::Output& out, int first, int last) {
             ASSERT_TRUE(superb::parallel_walk(first, last, out, g_no_meter, plan));
         },
         [&](const std::string& p) {
             return std::count(p.begin(), p.end(), '\n') == static_cast<long>(plan.block_values);
         }},
    };
    for (const Case& c : cases) {
        PacketPipe pipe;
        ASSERT_GE(pipe.write_end, 0);
        superb::Output out(pipe.write_end, kBuffer);
        c.walk(out, c.first, c.last);
        ASSERT_TRUE(out.flush());
        const std::vector<std::string> packets = pipe.packets();
        ASSERT_GT(packets.size(), 2u) << c.what;
        std::size_t lines = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(packets[i].back(), '\n') << c.what << ": write " << i << " cuts a line";
            if (i + 1 < packets.size()) {
                ASSERT_TRUE(c.full(packets[i])) << c.what << ": write " << i << " of " << packets.size()
                                                << " is not full: " << packets[i].size() << " bytes";
            }
            lines += static_cast<std::size_t>(std::count(packets[i].begin(), packets[i].end(), '\n'));
        }
        EXPECT_EQ(lines, static_cast<std::size_t>(c.last - c.first + 1)) << c.what;
    }
}

TEST(Walk, EmptyWhenTheFirstBoundIsAboveTheSecond) {
    PacketPipe pipe;
    superb::Output out(pipe.write_end);
    superb::walk(13, 10, out, g_no_meter);
    superb::walk(INT_MAX, INT_MIN, out, g_no_meter);
    EXPECT_EQ(out.gathered(), "");
}

TEST(Walk, StopsAtTheFirstFailedWriteOnOneThreadOrMany) {
    signal(SIGPIPE, SIG_IGN);
    superb::ParallelPlan three;
    three.workers = 3;
    const std::function<void(superb::Output&)> walks[] = {
        // Just short of two threads' worth: the walk on one thread.
        [](superb::Output& out) {
            superb::walk(INT_MIN, INT_MIN + static_cast<int>(superb::kParallelMinValues) - 1, out,
                         g_no_meter);
        },
        [&](superb::Output& out) { superb::parallel_walk(INT_MIN, INT_MAX, out, g_no_meter, three); },
        [](superb::Output& out) { superb::walk(INT_MIN, INT_MAX, out, g_no_meter); },
    };
    for (const auto& walk : walks) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        superb::Output out(fds[1]);
        const auto start = std::chrono::steady_clock::now();
        walk(out);  // returns at once, not after 2^32 lines (hours under a sanitizer)
        EXPECT_EQ(out.error(), EPIPE);
        EXPECT_EQ(out.written(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
        close(fds[1]);
    }
}

}  // namespace

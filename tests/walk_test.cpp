#include "walk.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <climits>
#include <string>
#include <vector>

#include "parallel_walk.hpp"

namespace {

superb::ProgressMeter g_no_meter;

// A pipe in packet mode: each read returns what one write wrote (up to 4096
// bytes a packet), so the test sees where the walk's writes begin and end.
struct PacketPipe {
    int read_end = -1, write_end = -1;
    PacketPipe() {
        int fds[2];
        if (pipe2(fds, O_DIRECT) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~PacketPipe() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
    std::vector<std::string> packets() {
        close(write_end);
        write_end = -1;
        std::vector<std::string> all;
        char chunk[8192];
        for (long n; (n = read(read_end, chunk, sizeof chunk)) > 0;)
            all.emplace_back(chunk, static_cast<std::size_t>(n));
        return all;
    }
};

TEST(Walk, OnATerminalEachLineIsWrittenTheMomentItIsComplete) {
    PacketPipe pipe;
    ASSERT_GE(pipe.write_end, 0);
    superb::Output out = superb::open_output(pipe.write_end);
    out.line_by_line = true;  // what open_output chooses on a terminal
    superb::walk(-3, 12, out, g_no_meter);
    ASSERT_TRUE(superb::flush(out));
    std::vector<std::string> packets = pipe.packets();
    ASSERT_EQ(packets.size(), 16u);
    EXPECT_EQ(packets[0], "Liczba -3 jest liczba  superBpierwsza\n");
    EXPECT_EQ(packets[15], "Liczba 12 nie jest liczba superBpierwsza\n");
}

TEST(Walk, ElsewhereLinesGoOutInBlocksOfWholeLines) {
    PacketPipe pipe;
    ASSERT_GE(pipe.write_end, 0);
    superb::Output out = superb::open_output(pipe.write_end);
    ASSERT_FALSE(out.line_by_line);
    superb::walk(1, 1000, out, g_no_meter);
    // Nothing is written until the block is full or the caller flushes.
    EXPECT_GT(out.used, 0u);
    ASSERT_TRUE(superb::flush(out));
    std::vector<std::string> packets = pipe.packets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0].size(), 4096u);  // one write, cut by the pipe into packets
    std::string all;
    for (const std::string& p : packets) all += p;
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1000);
}

TEST(Walk, EmptyWhenTheFirstBoundIsAboveTheSecond) {
    PacketPipe pipe;
    superb::Output out = superb::open_output(pipe.write_end);
    superb::walk(13, 10, out, g_no_meter);
    superb::walk(INT_MAX, INT_MIN, out, g_no_meter);
    EXPECT_EQ(out.used, 0u);
}

TEST(Walk, StopsAtTheFirstFailedWriteOnOneThreadOrMany) {
    signal(SIGPIPE, SIG_IGN);
    superb::ParallelPlan three;
    three.workers = 3;
    const std::function<void(superb::Output&)> walks[] = {
        [](superb::Output& out) { superb::one_thread_walk(INT_MIN, INT_MAX, out, g_no_meter); },
        [&](superb::Output& out) { superb::parallel_walk(INT_MIN, INT_MAX, out, g_no_meter, three); },
        [](superb::Output& out) { superb::walk(INT_MIN, INT_MAX, out, g_no_meter); },
    };
    for (const auto& walk : walks) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        superb::Output out = superb::open_output(fds[1]);
        const auto start = std::chrono::steady_clock::now();
        walk(out);  // returns at once, not after 2^32 lines
        EXPECT_EQ(out.error, EPIPE);
        EXPECT_EQ(out.written, 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        close(fds[1]);
    }
}

}  // namespace

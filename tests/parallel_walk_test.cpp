#include "parallel_walk.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "walk.hpp"

namespace {

superb::ProgressMeter g_no_meter;

// Everything a walk writes, through a real file as the program writes it.
template <typename Walk>
std::string written_by(Walk walk) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    superb::Output out = superb::open_output(fileno(file));
    walk(out);
    EXPECT_TRUE(superb::flush(out));
    EXPECT_EQ(out.error, 0);
    std::string text(static_cast<std::size_t>(lseek(fileno(file), 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fileno(file), text.data(), text.size(), 0), static_cast<long>(text.size()));
    std::fclose(file);
    return text;
}

std::string one_thread(int first, int last) {
    return written_by([&](superb::Output& out) { superb::one_thread_walk(first, last, out, g_no_meter); });
}

std::string parallel(int first, int last, const superb::ParallelPlan& plan) {
    return written_by([&](superb::Output& out) { superb::parallel_walk(first, last, out, g_no_meter, plan); });
}

// Equal texts, or the first line where they part, rather than megabytes.
::testing::AssertionResult same_lines(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    return ::testing::AssertionFailure()
           << "they part at byte " << at << " of " << expected.size() << ": expected \""
           << expected.substr(from, 60) << "\", got \"" << got.substr(from, 60) << "\" (" << got.size()
           << " bytes in all)";
}

// Blocks of a few dozen lines, a handful to a segment: a short walk then
// crosses many block and segment boundaries, and the workers' few buffers
// are reused all the time.
superb::ParallelPlan small_plan(unsigned workers, std::size_t block_values, std::size_t segment_blocks,
                                std::size_t per_worker) {
    superb::ParallelPlan plan;
    plan.workers = workers;
    plan.block_values = block_values;
    plan.segment_blocks = segment_blocks;
    plan.blocks_per_worker = per_worker;
    return plan;
}

TEST(ParallelWalk, SameBytesAsOneThreadAcrossBlocksSegmentsSignsAndTheEndsOfInt) {
    struct Window {
        int first, last;
    };
    const Window windows[] = {
        {-20000, 20000},               // the sign changes, -9 .. 9 have their own path
        {1, 30000},                    // primes dense, verdicts of every kind
        {INT_MIN, INT_MIN + 30000},    // the lowest values
        {INT_MAX - 30000, INT_MAX},    // the highest, the walk ends at INT_MAX
        {999990, 1000000},             // fewer values than one block
        {5, 5},
    };
    for (unsigned workers : {1u, 2u, 3u, 5u}) {
        const superb::ParallelPlan plan = small_plan(workers, 37, 5, 1 + workers % 2);
        for (const Window& w : windows)
            ASSERT_TRUE(same_lines(parallel(w.first, w.last, plan), one_thread(w.first, w.last)))
                << workers << " workers, " << w.first << " .. " << w.last;
    }
}

TEST(ParallelWalk, SameBytesAsOneThreadOnRandomWindowsAndShapes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 30; ++round) {
        const int first = static_cast<int>(random());  // anywhere in int, either sign
        const int length = static_cast<int>(random() % 40000);
        const int last = first > INT_MAX - length ? INT_MAX : first + length;
        const superb::ParallelPlan plan =
            small_plan(1 + random() % 6, 1 + random() % 500, 1 + random() % 9, 1 + random() % 3);
        ASSERT_TRUE(same_lines(parallel(first, last, plan), one_thread(first, last)))
            << plan.workers << " workers, blocks of " << plan.block_values << ", " << plan.segment_blocks
            << " a segment, " << plan.blocks_per_worker << " buffers each; " << first << " .. " << last;
    }
}

TEST(ParallelWalk, SameBytesAsOneThreadWithTheProgramsOwnShape) {
    // Two whole segments and a part, starting off any boundary of value.
    const int first = -70001;
    const int last = first + 2 * static_cast<int>(superb::kSegmentValues) + 12345;
    for (unsigned workers : {1u, 2u}) {
        superb::ParallelPlan plan;
        plan.workers = workers;
        ASSERT_TRUE(same_lines(parallel(first, last, plan), one_thread(first, last))) << workers << " workers";
    }
}

}  // namespace

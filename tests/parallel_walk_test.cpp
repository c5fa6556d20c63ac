#include "parallel_walk.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sanitizers.hpp"
#include "walk.hpp"

namespace {

superb::ProgressMeter g_no_meter;

// Everything a walk writes, through a real file as the program writes it.
template <typename Walk>
std::string written_by(Walk walk) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    superb::Output out(fileno(file));
    walk(out);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(out.error(), 0);
    std::string text(static_cast<std::size_t>(lseek(fileno(file), 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fileno(file), text.data(), text.size(), 0), static_cast<long>(text.size()));
    std::fclose(file);
    return text;
}

// Every window here is far shorter than a walk that takes two threads.
std::string one_thread(int first, int last) {
    EXPECT_LT(static_cast<std::uint64_t>(std::int64_t{last} - first), superb::kParallelMinValues);
    return written_by([&](superb::Output& out) { superb::walk(first, last, out, g_no_meter); });
}

std::string parallel(int first, int last, const superb::ParallelPlan& plan) {
    return written_by(
        [&](superb::Output& out) { EXPECT_TRUE(superb::parallel_walk(first, last, out, g_no_meter, plan)); });
}

// Equal texts, or the first line where they part, rather than megabytes.
::testing::AssertionResult same_lines(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    return ::testing::AssertionFailure() << "they part at byte " << at << " of " << expected.size()
                                         << ": expected \"" << expected.substr(from, 60) << "\", got \""
                                         << got.substr(from, 60) << "\" (" << got.size() << " bytes in all)";
}

// Blocks of a few dozen lines, a handful to a segment: a short walk then
// crosses many block and segment boundaries, and the workers' few buffers
// are reused all the time.
superb::ParallelPlan plan_of(unsigned workers, std::size_t block_values, std::size_t segment_blocks,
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
        {-20000, 20000},  // the sign changes, -9 .. 9 have their own path
        {1, 30000},  // primes dense, verdicts of every kind
        {INT_MIN, INT_MIN + 30000},  // the lowest values
        {INT_MAX - 30000, INT_MAX},  // the highest, the walk ends at INT_MAX
        {999990, 1000000},  // fewer values than one block
        {5, 5},
    };
    for (unsigned workers : {1u, 2u, 3u, 5u}) {
        const superb::ParallelPlan plan = plan_of(workers, 37, 5, 1 + workers % 2);
        for (const Window& w : windows)
            ASSERT_TRUE(same_lines(parallel(w.first, w.last, plan), one_thread(w.first, w.last)))
                << workers << " workers, " << w.first << " .. " << w.last;
    }
}

TEST(ParallelWalk, SameBytesAsOneThreadOnRandomWindowsAndShapes) {
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);  // to replay a failure
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 30; ++round) {
        const int first = static_cast<int>(random());  // anywhere in int, either sign
        const int length = static_cast<int>(random() % 40000);
        const int last = first > INT_MAX - length ? INT_MAX : first + length;
        const superb::ParallelPlan plan =
            plan_of(1 + random() % 6, 1 + random() % 500, 1 + random() % 9, 1 + random() % 3);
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
        ASSERT_TRUE(same_lines(parallel(first, last, plan), one_thread(first, last)))
            << workers << " workers";
    }
}

// Segments of one value to three: a segment boundary falls on every value
// from -1 to 17, where the verdicts of 1 to 16 come from a table rather than
// the sieve, while other workers sieve the segments around it. The walk is
// run many times so that the workers' jobs overlap in many ways: under
// ThreadSanitizer, any state that sieving two segments at once shares
// without a lock shows as a race.
TEST(ParallelWalk, SegmentBoundariesAmongTheSmallValuesWhereVerdictsComeFromATable) {
    for (int round = 0; round < 40; ++round) {
        for (std::size_t block_values : {1u, 2u, 3u}) {
            const superb::ParallelPlan plan = plan_of(2 + round % 3, block_values, 1, 1 + round % 2);
            for (int first : {-7, -6, -5})
                ASSERT_TRUE(same_lines(parallel(first, 40, plan), one_thread(first, 40)))
                    << plan.workers << " workers, blocks of " << block_values << " from " << first;
        }
    }
}

// Starts threads as the system does until `g_starts_left` runs out, then
// fails as under a limit on processes or memory.
int g_starts_left = 0;
int g_start_calls = 0;
std::jthread start_while_allowed(std::function<void()> body) {
    ++g_start_calls;
    if (g_starts_left == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    --g_starts_left;
    return superb::ParallelPlan{}.start_worker(std::move(body));
}

TEST(ParallelWalk, SameBytesWhenWorkersCannotStart) {
    struct Case {
        unsigned workers;
        int starting;  // workers that start besides the calling thread
    };
    const Case cases[] = {{2, 0}, {3, 0}, {3, 1}, {5, 2}};
    const int first = -30000, last = 30000;
    const std::string expected = one_thread(first, last);
    for (const Case& c : cases) {
        superb::ParallelPlan plan = plan_of(c.workers, 53, 4, 2);
        plan.start_worker = start_while_allowed;
        g_starts_left = c.starting;
        g_start_calls = 0;
        ASSERT_TRUE(same_lines(parallel(first, last, plan), expected))
            << c.workers << " workers asked for, " << c.starting << " started";
        // Each one that started was asked for, and one more that failed;
        // after that, none: the rest would meet the same limit.
        EXPECT_EQ(g_start_calls, c.starting + 1) << c.workers << " workers asked for";
    }
}

TEST(ParallelWalk, AWalkWhoseMemoryCannotBeHadWritesNothingAndSaysSo) {
#if SUPERB_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocators end the program for an allocation of petabytes, rather "
                    "than fail it as the system does";
#endif
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    superb::Output out(fileno(file));
    out.put_text("held back ");
    EXPECT_FALSE(
        superb::parallel_walk(1, 1000000, out, g_no_meter, plan_of(2, 100, 4, std::size_t{1} << 40)));
    // Nothing written, nothing taken from the buffer: the one-thread walk
    // can take over from the very start.
    EXPECT_EQ(out.written(), 0u);
    EXPECT_EQ(out.gathered(), "held back ");
    EXPECT_EQ(lseek(fileno(file), 0, SEEK_END), 0);
    std::fclose(file);
}

}  // namespace

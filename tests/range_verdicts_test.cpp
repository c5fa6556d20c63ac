#include "range_verdicts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "defining_functions.hpp"

namespace {

using superb::kSegmentValues;

// The odd primes up to 46,341, the square root of 2^31 rounded up.
const std::vector<int>& odd_primes() {
    static const std::vector<int> primes = [] {
        std::vector<int> found;
        for (int d = 3; d <= 46341; d += 2)
            if (std::all_of(found.begin(), found.end(), [d](int p) { return p * p > d || d % p != 0; }))
                found.push_back(d);
        return found;
    }();
    return primes;
}

// The verdict of x by the defining functions: check1 of x and of its digit
// sums. Above 2^20, where check1 of a prime takes up to 46,000 remainders,
// check1(x) is taken as trial division by the odd primes, which has the
// same verdict there, so that whole segments high in the range stay quick.
bool expected_verdict(int x) {
    if (!check1(check2(x, 10)) || !check1(check2(x, 2))) return false;
    if (x < (1 << 20)) return check1(x);
    if (x % 2 == 0) return false;
    for (int p : odd_primes()) {
        if (std::int64_t{p} * p > x) return true;
        if (x % p == 0) return false;
    }
    return true;
}

// Asks for the verdicts of [first, first + count) in one call and holds each
// against the defining functions, and every bit after them to zero.
void expect_window(const superb::VerdictTables& tables, superb::SieveSegment& segment, std::int64_t first,
                   std::size_t count) {
    std::vector<std::uint64_t> words(superb::kVerdictWords, ~std::uint64_t{0});
    superb::fill_verdicts(tables, segment, first, count, words.data());
    for (std::size_t i = 0; i < count; ++i) {
        int x = static_cast<int>(first + static_cast<std::int64_t>(i));
        bool got = (words[i / 64] >> (i % 64)) & 1;
        ASSERT_EQ(got, expected_verdict(x)) << "value " << x << " in the window from " << first;
    }
    for (std::size_t i = count; i < ((count + 63) / 64 + 1) * 64; ++i)
        ASSERT_FALSE((words[i / 64] >> (i % 64)) & 1) << "bit " << i << " past " << count;
}

struct Window {
    const char* why;
    std::int64_t first;
    std::size_t count;
};

std::vector<Window> windows() {
    constexpr std::int64_t kTop = INT_MAX;
    // clang-format off
    std::vector<Window> windows = {
        {"both signs",                   -2000,                     4000},
        {"the bottom of int",            INT_MIN,                   70000},
        {"the bottom of int",            INT_MIN,                   kSegmentValues},
        {"the bottom of int",            INT_MIN,                   1},
        {"the top of int",               kTop - 29999,              30000},
        {"the top of int",               kTop - kSegmentValues + 1, kSegmentValues},
        {"the top of int",               kTop,                      1},
        {"the top of int",               kTop - 2,                  3},
        {"a whole segment from 1",       1,                         kSegmentValues},
        {"whole segments, each parity",  999'997,                   kSegmentValues},
        {"whole segments, each parity",  1'000'000,                 kSegmentValues},
        {"whole segments, each parity",  1'000'001,                 kSegmentValues},
        // Nearly every base prime strikes there.
        {"a whole segment near 10^9",    1'000'000'000,             kSegmentValues},
        // The first sieved value lies up to 17 bits into the verdicts, so a
        // segment word's verdicts run past the two words they start in.
        {"below the sieve, a segment",   16,                        kSegmentValues},
        // check1 passes every value of 0 and below and every digit sum
        // they have.
        {"values below zero",            INT_MIN,                   70001},
        {"values below zero",            -70000,                    70001},
        {"values below zero",            -70,                       140},
        // The digit sums' verdicts come for runs of 128 values (binary) and
        // of 100 (decimal), carried across hundreds and thousands.
        {"runs of 100 and 128",          99'999'990,                5000},
        {"runs of 100 and 128",          1'999'999'950,             5000},
        {"runs of 100 and 128",          2'000'000'000,             5000},
        {"runs of 100 and 128",          -100,                      5000},
        {"runs of 100 and 128",          3,                         5000},
    };
    // clang-format on
    for (std::int64_t first = -5; first <= 20; ++first)
        for (std::size_t count : {1, 2, 3, 7, 63, 64, 65, 127, 128, 129, 140, 1000, 65537})
            windows.push_back({"small values, short windows", first, count});
    // A base prime is struck eight multiples at a time while the eighth lies
    // in a byte wholly below the segment's end, and one by one after it.
    for (std::size_t k = 0; k < 16; ++k) {
        windows.push_back(
            {"a segment ending at each bit of a byte, all primes striking", 100'001, kSegmentValues - k});
        windows.push_back(
            {"a segment ending at each bit of a byte, few primes striking", 2'000'000'000, 3000 + k});
        windows.push_back(
            {"a segment ending at each bit of a byte, few primes striking", 2'000'000'001, 3000 + k});
    }
    for (std::int64_t first = 999'800; first < 1'000'200; first += 3)
        windows.push_back({"each place in runs of 100 and 128", first, 700});
    // The first multiple a base prime strikes is its square.
    for (std::int64_t p : {17, 19, 23, 29, 31, 37, 41, 61, 67, 127, 131, 1009, 46327, 46337})
        windows.push_back({"around a square of a base prime", p * p - 70, 140});
    return windows;
}

class RangeVerdictsTest : public ::testing::Test {
protected:
    const superb::VerdictTables tables = superb::make_verdict_tables();
    superb::SieveSegment segment;
};

TEST_F(RangeVerdictsTest, EveryWindowHasTheDefiningFunctionsVerdicts) {
    for (const Window& w : windows()) {
        SCOPED_TRACE(w.why);
        expect_window(tables, segment, w.first, w.count);
    }
}

TEST_F(RangeVerdictsTest, EveryWindowStoresTheSameWordsWhateverTheyHeldAndNothingPastThem) {
    // The combine of the sieve with the digit sums stores most words whole
    // and clears only some first.
    constexpr std::size_t kGuard = 3;
    constexpr std::uint64_t kUntouched = 0x0123456789abcdef;
    auto filled = [&](const Window& w, std::uint64_t before) {
        std::vector<std::uint64_t> words(superb::kVerdictWords + kGuard, before);
        const std::size_t total = (w.count + 63) / 64 + 1;
        std::fill(words.begin() + static_cast<std::ptrdiff_t>(total), words.end(), kUntouched);
        superb::fill_verdicts(tables, segment, w.first, w.count, words.data());
        for (std::size_t k = total; k < words.size(); ++k)
            EXPECT_EQ(words[k], kUntouched) << "word " << k << " past the " << total << " of the call";
        words.resize(total);
        return words;
    };
    for (const Window& w : windows()) {
        SCOPED_TRACE(w.why);
        const std::vector<std::uint64_t> over_zeros = filled(w, 0);
        for (std::uint64_t before : {~std::uint64_t{0}, std::uint64_t{0x5a5a5a5a5a5a5a5a}})
            ASSERT_EQ(filled(w, before), over_zeros)
                << w.count << " values from " << w.first << " over words of " << std::hex << before;
    }
}

TEST_F(RangeVerdictsTest, RandomWindows) {
    // A fixed seed that every run repeats, and one that is new each run and
    // printed so that a failure can be replayed.
    const unsigned fresh = std::random_device{}();
    std::printf("random windows seed: %u\n", fresh);
    for (unsigned seed : {20261214u, fresh}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        for (int n = 0; n < 40; ++n) {
            std::size_t count = std::uniform_int_distribution<std::size_t>(1, 3000)(random);
            std::int64_t first = std::uniform_int_distribution<std::int64_t>(
                INT_MIN, INT_MAX - static_cast<std::int64_t>(count) + 1)(random);
            expect_window(tables, segment, first, count);
        }
    }
}

}  // namespace

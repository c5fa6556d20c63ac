#include "range_verdicts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "number_tests.hpp"

namespace {

using superb::kSegmentValues;

bool composed(int x) { return check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)); }

// Asks for the verdicts of [first, first + count) in one call and holds each
// against the per-value tests.
void expect_window(superb::RangeVerdicts& rv, std::int64_t first, std::size_t count) {
    std::vector<std::uint64_t> words(superb::kVerdictWords, ~std::uint64_t{0});
    superb::fill_verdicts(rv, first, count, words.data());
    for (std::size_t i = 0; i < count; ++i) {
        int x = static_cast<int>(first + static_cast<std::int64_t>(i));
        bool got = (words[i / 64] >> (i % 64)) & 1;
        ASSERT_EQ(got, composed(x)) << "value " << x << " in the window from " << first;
    }
    for (std::size_t i = count; i < ((count + 63) / 64 + 1) * 64; ++i)
        ASSERT_FALSE((words[i / 64] >> (i % 64)) & 1) << "bit " << i << " past " << count;
}

class RangeVerdictsTest : public ::testing::Test {
protected:
    superb::RangeVerdicts rv = superb::make_range_verdicts();
};

TEST_F(RangeVerdictsTest, SmallValuesAndBothSigns) {
    expect_window(rv, -2000, 4000);
    for (std::int64_t first = -5; first <= 20; ++first)
        for (std::size_t count : {1, 2, 3, 7, 64, 65}) expect_window(rv, first, count);
}

TEST_F(RangeVerdictsTest, EndsOfTheIntRange) {
    expect_window(rv, INT_MIN, 70000);
    expect_window(rv, INT_MAX - 29999, 30000);
    expect_window(rv, INT_MAX, 1);
    expect_window(rv, INT_MIN, 1);
}

TEST_F(RangeVerdictsTest, WholeSegmentsAtEveryParity) {
    for (std::int64_t first : {999997, 1000000, 1000001}) expect_window(rv, first, kSegmentValues);
}

TEST_F(RangeVerdictsTest, WholeSegmentsHighInTheRangeAgainstTrialDivision) {
    // Near 10^9 and at the top of int nearly every base prime strikes:
    // whole segments there, held against trial division by the odd primes
    // up to 46,341 and digit sums taken digit by digit (both under check1,
    // as the per-value tests are).
    std::vector<int> odd_primes;
    for (int d = 3; d <= 46341; d += 2)
        if (std::all_of(odd_primes.begin(), odd_primes.end(), [d](int p) { return p * p > d || d % p != 0; }))
            odd_primes.push_back(d);
    auto digit_sum = [](std::int64_t x, int base) {
        int sum = 0;
        for (; x != 0; x /= base) sum += static_cast<int>(x % base);
        return sum;
    };
    auto prime = [&](std::int64_t x) {
        if (x % 2 == 0) return false;
        for (int p : odd_primes) {
            if (std::int64_t{p} * p > x) return true;
            if (x % p == 0) return false;
        }
        return true;
    };
    for (std::int64_t first :
         {std::int64_t{1'000'000'000}, std::int64_t{INT_MAX} - std::int64_t{kSegmentValues} + 1}) {
        std::vector<std::uint64_t> words(superb::kVerdictWords, ~std::uint64_t{0});
        superb::fill_verdicts(rv, first, kSegmentValues, words.data());
        for (std::size_t i = 0; i < kSegmentValues; ++i) {
            const std::int64_t x = first + static_cast<std::int64_t>(i);
            const bool expected = check1(digit_sum(x, 10)) && check1(digit_sum(x, 2)) && prime(x);
            ASSERT_EQ((words[i / 64] >> (i % 64)) & 1, expected ? 1u : 0u) << "value " << x;
        }
    }
}

TEST_F(RangeVerdictsTest, SegmentsEndingAtEachBitOfAByte) {
    // A base prime is struck eight multiples at a time while the eighth
    // lies in a byte wholly below the segment's end, and one by one after
    // it: the end falls at each bit of a byte here, for windows where every
    // prime strikes a whole segment (near 10^5) and where most strike only
    // one by one (near 2 * 10^9, a few thousand values).
    for (std::size_t k = 0; k < 16; ++k) {
        expect_window(rv, 100'001, kSegmentValues - k);
        expect_window(rv, 2'000'000'001, 3000 + k);
        expect_window(rv, 2'000'000'000, 3000 + k);
    }
}

TEST_F(RangeVerdictsTest, WindowsStartingBelowTheSieve) {
    // From 0 to 16 the first sieved value lies up to 17 bits into the
    // verdicts, so a segment word's verdicts run past the two words they
    // start in, into a third.
    for (std::int64_t first = 0; first <= 17; ++first)
        for (std::size_t count : {140, 1000, 65537}) expect_window(rv, first, count);
    expect_window(rv, 16, kSegmentValues);
}

TEST_F(RangeVerdictsTest, WindowsAtEachPlaceInRunsOf128And100) {
    // The digit sums' verdicts come for the odd values of runs of 128
    // values (binary) and of 100 (decimal), carried across hundreds and
    // thousands; a word of 64 odd values spans two or three runs of 100.
    for (std::int64_t first = 999'800; first < 1'000'200; first += 3) expect_window(rv, first, 700);
    for (std::int64_t first : {99'999'990, 1'999'999'950, 2'000'000'000}) expect_window(rv, first, 5000);
}

TEST_F(RangeVerdictsTest, AroundSquaresOfBasePrimes) {
    // The first multiple a base prime strikes is its square.
    for (std::int64_t p : {17, 19, 23, 29, 31, 37, 41, 61, 67, 127, 131, 1009, 46327, 46337})
        expect_window(rv, p * p - 70, 140);
}

TEST_F(RangeVerdictsTest, ValuesBelowZeroPassAsCheck1PassesEveryDigitSumTheyHave) {
    // The engine sets every value of 0 and below without taking a digit
    // sum: check1 must pass every sum such a value can have, and the values
    // themselves, at both ends of their range.
    for (int sum = -superb::kLargestDigitSum; sum <= 0; ++sum) EXPECT_TRUE(check1(sum)) << sum;
    expect_window(rv, INT_MIN, 70001);
    expect_window(rv, -70000, 70001);
}

TEST_F(RangeVerdictsTest, StoresTheSameWordsWhateverTheyHeldAndNothingPastThem) {
    // The combine of the sieve with the digit sums stores most words whole
    // and clears only some first: over both signs, both ends of int, the
    // values below the sieve, whole segments and segments ending at each bit
    // of a byte, a call must store the same words whatever they held before,
    // and nothing past them.
    struct Window {
        std::int64_t first;
        std::size_t count;
    };
    std::vector<Window> windows = {
        {-2000, 4000},
        {INT_MIN, kSegmentValues},
        {INT_MIN, 1},
        {INT_MAX - kSegmentValues + 1, kSegmentValues},
        {INT_MAX, 1},
        {INT_MAX - 2, 3},
        {1, kSegmentValues},
        {16, kSegmentValues},
        {999'997, kSegmentValues},
        {1'000'000, kSegmentValues},
        {1'000'000'000, kSegmentValues},
        {-70, 140},
    };
    for (std::int64_t first = -3; first <= 20; ++first)
        for (std::size_t count : {1, 2, 63, 64, 65, 127, 128, 129, 1000}) windows.push_back({first, count});
    for (std::size_t k = 0; k < 16; ++k) {
        windows.push_back({100'001, kSegmentValues - k});
        windows.push_back({2'000'000'000, 3000 + k});
        windows.push_back({2'000'000'001, 3000 + k});
    }
    constexpr std::size_t kGuard = 3;
    constexpr std::uint64_t kUntouched = 0x0123456789abcdef;
    auto filled = [&](const Window& w, std::uint64_t before) {
        std::vector<std::uint64_t> words(superb::kVerdictWords + kGuard, before);
        const std::size_t total = (w.count + 63) / 64 + 1;
        std::fill(words.begin() + static_cast<std::ptrdiff_t>(total), words.end(), kUntouched);
        superb::fill_verdicts(rv, w.first, w.count, words.data());
        for (std::size_t k = total; k < words.size(); ++k)
            EXPECT_EQ(words[k], kUntouched) << "word " << k << " past the " << total << " of the call";
        words.resize(total);
        return words;
    };
    for (const Window& w : windows) {
        const std::vector<std::uint64_t> over_zeros = filled(w, 0);
        for (std::uint64_t before : {~std::uint64_t{0}, std::uint64_t{0x5a5a5a5a5a5a5a5a}})
            ASSERT_EQ(filled(w, before), over_zeros)
                << w.count << " values from " << w.first << " over words of " << std::hex << before;
    }
    // And those words are the per-value tests' verdicts, on a few of them.
    for (std::int64_t first : {std::int64_t{-100}, std::int64_t{3}, std::int64_t{1'000'000}}) {
        const std::vector<std::uint64_t> words = filled({first, 5000}, ~std::uint64_t{0});
        for (std::size_t i = 0; i < 5000; ++i) {
            const int x = static_cast<int>(first + static_cast<std::int64_t>(i));
            ASSERT_EQ((words[i / 64] >> (i % 64)) & 1, composed(x) ? 1u : 0u) << x;
        }
    }
}

TEST_F(RangeVerdictsTest, RandomWindows) {
    // A fixed seed that every run repeats, and one that is new each run and
    // printed so that a failure can be replayed.
    const unsigned fresh = std::random_device{}();
    for (unsigned seed : {20261214u, fresh}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        for (int n = 0; n < 40; ++n) {
            std::size_t count = std::uniform_int_distribution<std::size_t>(1, 3000)(random);
            std::int64_t first = std::uniform_int_distribution<std::int64_t>(
                INT_MIN, INT_MAX - static_cast<std::int64_t>(count) + 1)(random);
            expect_window(rv, first, count);
        }
    }
    std::printf("random windows seed: %u\n", fresh);
}

}  // namespace

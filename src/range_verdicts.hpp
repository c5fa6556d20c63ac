#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tunables.hpp"

// The verdicts of whole ranges at once: the verdict of a value x is
// check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)).
namespace superb {

// The digit sums of an int lie within +-82 in base 10 (1,999,999,999) and
// within +-31 in base 2.
inline constexpr int kLargestDigitSum = 82;

// Values from 1 up to here take the per-value tests rather than the sieve.
inline constexpr int kSieveFloor = 17;

// A larger value's decimal digit sum is taken four digits at a time, from
// a table of the sums of 0 to 9999.
inline constexpr int kDecimalSumTableSize = 10000;

// The tables that fill_verdicts reads, made once from the defining functions.
struct VerdictTables {
    // Holds the odd primes from kSieveFloor up to the square root of the largest int.
    std::vector<std::int32_t> base_primes;
    // Marks the odd values coprime to 3, 5, 7, 11 and 13 over one period, a bit each.
    std::vector<std::uint64_t> presieve;
    // Holds the verdicts of 1 to kSieveFloor - 1.
    std::array<bool, kSieveFloor> small_passes{};
    // Holds check1 of every digit sum, indexed by sum + kLargestDigitSum.
    std::array<bool, 2 * kLargestDigitSum + 1> sum_passes{};
    // Holds the decimal digit sums of 0 to 9999.
    std::array<std::uint8_t, kDecimalSumTableSize> decimal_sums{};
    // Tells whether the binary digit sum of 128 a + 2 b + 1 (above zero)
    // passes, in bit b of the word indexed by the sum of a's binary digits.
    std::array<std::uint64_t, 32> binary_passes{};
    // Tells the same for the decimal digit sum of 100 c + 2 b + 1.
    std::array<std::uint64_t, kLargestDigitSum + 1> decimal_passes{};
};

VerdictTables make_verdict_tables();

// fill_verdicts sieves in these words: a bit per odd value, set while it may be prime.
struct SieveSegment {
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(kSieveSegmentBytes / 8);
};

// The verdicts' buffer has one word more than they fill, since put_lines reads it.
inline constexpr std::size_t kVerdictWords = (kSegmentValues + 63) / 64 + 1;

// Writes the verdict of first + i into bit i % 64 of words[i / 64] for i <
// count (1 to kSegmentValues, all within int), and clears the bits above up
// to the end of the word after the last.
void fill_verdicts(const VerdictTables& tables, SieveSegment& segment, std::int64_t first, std::size_t count,
                   std::uint64_t* words);

}  // namespace superb

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tunables.hpp"

// For every value x, check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)).
namespace superb {

// Digit sums of an int: within +-82 in base 10 (1,999,999,999), +-31 in base 2.
inline constexpr int kLargestDigitSum = 82;

// Values from 1 up to here take the per-value tests rather than the sieve.
inline constexpr int kSieveFloor = 17;

// A larger value's decimal digit sum is taken four digits at a time, from
// a table of the sums of 0 to 9999.
inline constexpr int kDecimalSumTableSize = 10000;

// The tables that fill_verdicts reads, made once from the defining functions.
struct VerdictTables {
    // Odd primes from kSieveFloor up to the square root of the largest int.
    std::vector<std::int32_t> base_primes;
    // Odd values coprime to 3, 5, 7, 11 and 13 over one period, a bit each.
    std::vector<std::uint64_t> presieve;
    // The verdicts of 1 to kSieveFloor - 1.
    std::array<bool, kSieveFloor> small_passes{};
    // check1 of every digit sum, indexed by sum + kLargestDigitSum.
    std::array<bool, 2 * kLargestDigitSum + 1> sum_passes{};
    // Decimal digit sums of 0 to 9999.
    std::array<std::uint8_t, kDecimalSumTableSize> decimal_sums{};
    // Whether the binary digit sum of 128 a + 2 b + 1 (above zero) passes:
    // bit b of the word indexed by the sum of a's binary digits.
    std::array<std::uint64_t, 32> binary_passes{};
    // The same for the decimal digit sum of 100 c + 2 b + 1.
    std::array<std::uint64_t, kLargestDigitSum + 1> decimal_passes{};
};

VerdictTables make_verdict_tables();

// What fill_verdicts sieves in: a bit per odd value, set while it may be prime.
struct SieveSegment {
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(kSieveSegmentBytes / 8);
};

// One word more than the verdicts fill, for put_lines to read.
inline constexpr std::size_t kVerdictWords = (kSegmentValues + 63) / 64 + 1;

// Writes the verdict of first + i into bit i % 64 of words[i / 64] for i <
// count (1 to kSegmentValues, all within int), and clears the bits above up
// to the end of the word after the last.
void fill_verdicts(const VerdictTables& tables, SieveSegment& segment, std::int64_t first, std::size_t count,
                   std::uint64_t* words);

}  // namespace superb

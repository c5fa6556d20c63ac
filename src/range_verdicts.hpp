#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tunables.hpp"

// Verdicts for a run of consecutive values at once: for every value x the
// same as check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)), at a
// small fraction of the cost.
namespace superb {

// Digit sums of an int lie within +-82 in base 10 (1,999,999,999) and within
// +-31 in base 2, so one table of check1 verdicts covers both.
inline constexpr int kLargestDigitSum = 82;

// Values from 1 up to here take the per-value tests rather than the sieve.
inline constexpr int kSieveFloor = 17;

// Values whose decimal digit sums are tabled, 0 to 9999: a larger value's
// sum is taken four digits at a time.
inline constexpr int kDecimalSumTableSize = 10000;

// What fill_verdicts works with: the tables, made once and only read, and
// the segment that it sieves in. Threads each take their own.
struct VerdictTablesAndSegment {
    // Odd primes from kSieveFloor up to the square root of the largest int:
    // the smaller ones are struck by the presieve pattern.
    std::vector<std::int32_t> base_primes;
    // The presieve pattern: odd values coprime to 3, 5, 7, 11 and 13, a bit
    // each, over one period of 30030 values and one word more.
    std::vector<std::uint64_t> presieve;
    // Working segment: one bit per odd value, set while it may be prime.
    std::vector<std::uint64_t> segment;
    // The verdict of each value from 1 to kSieveFloor - 1, indexed by the
    // value. Taken once, when the tables are made: check1 writes its flag,
    // one global, so threads must not call it.
    std::array<bool, kSieveFloor> small_passes{};
    // check1 of every digit sum, indexed by sum + kLargestDigitSum.
    std::array<bool, 2 * kLargestDigitSum + 1> sum_passes{};
    // Decimal digit sums of 0 to 9999.
    std::array<std::uint8_t, kDecimalSumTableSize> decimal_sums{};
    // Whether the binary digit sum passes, for the 64 odd values among the
    // 128 from 128 a on: bit b, for 128 a + 2 b + 1, of the word indexed by
    // the sum of a's binary digits. Made from sum_passes, as is the next
    // table, for the values above zero. Only odd values are taken: the
    // sieve holds no others, and a word of them is a word of its segment.
    std::array<std::uint64_t, 32> binary_passes{};
    // The same for the decimal digit sum and the 50 odd values among the
    // 100 from 100 c on, indexed by the sum of c's decimal digits.
    std::array<std::uint64_t, kLargestDigitSum + 1> decimal_passes{};
};

VerdictTablesAndSegment make_verdict_tables_and_segment();

// Words needed for the verdicts of one call: one more than they fill, so
// that a reader may take the word after the last verdict's without a check.
inline constexpr std::size_t kVerdictWords = (kSegmentValues + 63) / 64 + 1;

// Writes the verdict for first + i into bit i % 64 of words[i / 64], for i
// below count, and clears the bits above, up to the end of the word after
// the last verdict's. 1 <= count <= kSegmentValues, and first .. first +
// count - 1 lie within int.
void fill_verdicts(VerdictTablesAndSegment& rv, std::int64_t first, std::size_t count, std::uint64_t* words);

}  // namespace superb

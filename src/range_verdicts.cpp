#include "range_verdicts.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>

#include "defining_functions.hpp"

namespace superb {
namespace {

// The presieve strikes 3 to 13; the base primes start above.
static_assert(kSieveFloor == 17);
// The presieve's pattern repeats after this many odd values.
constexpr std::size_t kPresievePeriod = 3 * 5 * 7 * 11 * 13;
// The largest base prime is ceil(sqrt(2^31)).
constexpr std::int32_t kLargestBasePrime = 46341;

void set_bit(std::uint64_t* words, std::size_t i) { words[i / 64] |= std::uint64_t{1} << (i % 64); }

// The segment is struck a byte at a time, so its words are little-endian on
// every machine: this converts a word on its way in or out.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
std::uint64_t little_endian(std::uint64_t w) {
    return std::endian::native == std::endian::big ? __builtin_bswap64(w) : w;
}

// Clears bits j, j + p, j + 2p, ... below n (p odd). Strike k + 8 falls p
// bytes after strike k, at the same bit of its byte: so the byte offsets
// and masks of the first eight strikes hold for the whole segment, and
// each strike is one `and`.
void strike(std::uint8_t* bytes, std::size_t j, std::size_t p, std::size_t n) {
    std::size_t offset[8];
    std::uint8_t mask[8];
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t bit = j % 8 + k * p;
        offset[k] = bit / 8;
        mask[k] = static_cast<std::uint8_t>(~(1u << bit % 8));
    }
    // Eight at a time while the eighth lies in a byte wholly below bit n.
    const std::size_t bytes_below = n / 8;
    if (bytes_below > offset[7]) {
        std::size_t i = j / 8;
        for (; i < bytes_below - offset[7]; i += p)
            for (std::size_t k = 0; k < 8; ++k) bytes[i + offset[k]] &= mask[k];
        j = 8 * i + j % 8;
    }
    for (; j < n; j += p) bytes[j / 8] &= static_cast<std::uint8_t>(~(1u << j % 8));
}

// Returns the bit of p's first odd multiple that is at least lo and p^2.
// It divides in unsigned 32 bits, as lo < 2^31: a 64-bit division here
// costs twice as much.
std::size_t first_strike(std::int64_t lo, std::int32_t p) {
    const auto ulo = static_cast<std::uint32_t>(lo), up = static_cast<std::uint32_t>(p);
    const std::uint32_t m = std::max((ulo + up - 1) / up, up) | 1;
    return static_cast<std::size_t>((std::int64_t{m} * p - lo) / 2);
}

int decimal_sum(const VerdictTables& tables, std::uint32_t m) {
    return tables.decimal_sums[m % kDecimalSumTableSize] +
           tables.decimal_sums[m / kDecimalSumTableSize % kDecimalSumTableSize] +
           tables.decimal_sums[m / (kDecimalSumTableSize * kDecimalSumTableSize)];
}

// Values of 0 and below pass, as do their digit sums (-82 to 0): check1
// tries no divisor there. Sets the first n bits of words, one per value.
void fill_nonpositive(std::size_t n, std::uint64_t* words) {
    std::fill_n(words, n / 64, ~std::uint64_t{0});
    for (std::size_t i = n / 64 * 64; i < n; ++i) set_bit(words, i);
}

// Returns the 64 bits that start at bit r (below 64) of the 128-bit number
// whose halves are low and high. The second shift is split in two, since a shift
// by 64 would be undefined.
std::uint64_t bits_from(std::uint64_t low, std::uint64_t high, unsigned r) {
    return low >> r | high << (63 - r) << 1;
}

// Returns the bits that x << r shifts out at the top (r below 64), with the
// shift split likewise.
std::uint64_t bits_shifted_out(std::uint64_t x, unsigned r) { return x >> (63 - r) >> 1; }

// Sets the segment's n bits (lo, lo + 2, ...) from the presieve pattern,
// in runs up to the end of its period, each word read from the same bit of
// the pattern's: the compiler takes several at a time.
void fill_from_pattern(const VerdictTables& tables, SieveSegment& segment, std::int64_t lo, std::size_t n) {
    std::uint64_t* seg = segment.words.data();
    std::size_t bit = static_cast<std::size_t>(lo / 2) % kPresievePeriod;
    const std::size_t words = (n + 63) / 64;
    for (std::size_t w = 0; w < words;) {
        const std::size_t run = std::min((kPresievePeriod - bit + 63) / 64, words - w);
        const std::uint64_t* pattern = tables.presieve.data() + bit / 64;
        const unsigned r = bit % 64;
        for (std::size_t k = 0; k < run; ++k)
            seg[w + k] = little_endian(bits_from(pattern[k], pattern[k + 1], r));
        w += run;
        bit += 64 * run;
        if (bit >= kPresievePeriod) bit -= kPresievePeriod;
    }
}

void strike_base_primes(const VerdictTables& tables, SieveSegment& segment, std::int64_t lo, std::int64_t hi,
                        std::size_t n) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(segment.words.data());
    for (std::int32_t p : tables.base_primes) {
        if (std::int64_t{p} * p > hi) break;
        strike(bytes, first_strike(lo, p), static_cast<std::size_t>(p), n);
    }
}

// Marks the primes among lo, lo + 2, ... hi in the segment; returns the bits used.
std::size_t sieve_odd(const VerdictTables& tables, SieveSegment& segment, std::int64_t lo, std::int64_t hi) {
    const auto n = static_cast<std::size_t>((hi - lo) / 2 + 1);
    assert(n <= 64 * segment.words.size());
    fill_from_pattern(tables, segment, lo, n);
    strike_base_primes(tables, segment, lo, hi, n);
    // The pattern runs on past the last value; nothing there is prime.
    if (n % 64 != 0) segment.words[n / 64] &= little_endian((std::uint64_t{1} << (n % 64)) - 1);
    return n;
}

// Moves bits 0 to 31 of x to the even bits: 32 odd values' verdicts spread
// among all values.
std::uint64_t spread_half(std::uint64_t x) {
    x = (x | x << 16) & 0x0000ffff0000ffff;
    x = (x | x << 8) & 0x00ff00ff00ff00ff;
    x = (x | x << 4) & 0x0f0f0f0f0f0f0f0f;
    x = (x | x << 2) & 0x3333333333333333;
    return (x | x << 1) & 0x5555555555555555;
}

// Tells whether both digit sums pass, 64 odd values at a time from lo on
// (lo odd and positive): each word is cut from the runs of 128 and of 100
// values it lies across, whose digit sums carry from word to word. Over odd values
// only, this costs half what it would over all.
class DigitSumVerdicts {
public:
    DigitSumVerdicts(const VerdictTables& tables, std::int64_t lo)
        : tables_(tables), binary_run_(static_cast<std::uint32_t>(lo / 128)),
          binary_offset_(static_cast<unsigned>(lo % 128 / 2)),
          decimal_offset_(static_cast<unsigned>(lo % 100 / 2)),
          next_binary_ones_(std::popcount(binary_run_ + 1)),
          binary_passes_(tables.binary_passes[static_cast<std::size_t>(std::popcount(binary_run_))]),
          next_decimal_low_(static_cast<std::uint32_t>(lo / 100 % kDecimalSumTableSize)),
          next_decimal_high_(static_cast<std::uint32_t>(lo / 100 / kDecimalSumTableSize)),
          next_decimal_high_sum_(decimal_sum(tables, next_decimal_high_)) {
        assert(lo > 0 && lo % 2 == 1);
        for (std::uint64_t& run : decimal_passes_) run = next_decimal_run();
    }

    std::uint64_t next() {
        std::uint64_t binary_next = tables_.binary_passes[static_cast<std::size_t>(next_binary_ones_)];
        std::uint64_t passes = bits_from(binary_passes_, binary_next, binary_offset_);
        binary_passes_ = binary_next;
        ++binary_run_;
        // r + 2 turns r + 1's trailing ones to zeros and the zero above to
        // a one: a dozen operations fewer than a popcount.
        next_binary_ones_ += 1 - std::countr_zero(binary_run_ + 1);
        // The word takes bits up to 127 of the three runs of 50, as
        // decimal_offset_ + 63 <= 112.
        passes &= bits_from(decimal_passes_[0] | decimal_passes_[1] << 50,
                            decimal_passes_[1] >> 14 | decimal_passes_[2] << 36, decimal_offset_);
        // The next word starts 128 values on: one run of 100 and 14 odd values more.
        decimal_offset_ += 14;
        if (decimal_offset_ >= 50) {
            decimal_offset_ -= 50;
            decimal_passes_[0] = decimal_passes_[2];
            decimal_passes_[1] = next_decimal_run();
        } else {
            decimal_passes_[0] = decimal_passes_[1];
            decimal_passes_[1] = decimal_passes_[2];
        }
        decimal_passes_[2] = next_decimal_run();
        return passes;
    }

private:
    // Returns the decimal verdicts of the next run of 100: one table load
    // for its low four digits, as the rest's sum changes every 10,000 runs.
    std::uint64_t next_decimal_run() {
        std::uint64_t passes = tables_.decimal_passes[static_cast<std::size_t>(
            next_decimal_high_sum_ + tables_.decimal_sums[next_decimal_low_])];
        if (++next_decimal_low_ == kDecimalSumTableSize) {
            next_decimal_low_ = 0;
            next_decimal_high_sum_ = decimal_sum(tables_, ++next_decimal_high_);
        }
        return passes;
    }

    const VerdictTables& tables_;
    // These tell where the next word's first value lies: in which run of 128
    // values, and how many odd values into that run and into its run of 100.
    std::uint32_t binary_run_;
    unsigned binary_offset_;
    unsigned decimal_offset_;
    // These count the one bits in the number of the next run of 128, and
    // hold the binary verdicts of this run of 128.
    int next_binary_ones_;
    std::uint64_t binary_passes_;
    // These hold the next run of 100, as 10,000 high + low, and its high
    // part's digit sum.
    std::uint32_t next_decimal_low_, next_decimal_high_;
    int next_decimal_high_sum_;
    // These hold the decimal verdicts of this run of 100 and the two after it.
    std::array<std::uint64_t, 3> decimal_passes_{};
};

// Writes the verdicts of the values from lo to hi (lo odd, kSieveFloor <=
// lo <= hi), which start at bit lo - first of words. Each word of the sieve holds
// 64 odd values; masked by their digit sums' verdicts and spread among the
// even values between them, it becomes two words of verdicts, shifted into
// place across the word boundary. The words from lo's on are stored whole,
// lo's keeping the bits below it; the rest up to word `total` are cleared.
void fill_sieved(const VerdictTables& tables, SieveSegment& segment, std::int64_t first, std::int64_t lo,
                 std::int64_t hi, std::uint64_t* words, std::size_t total) {
    assert(lo % 2 == 1 && kSieveFloor <= lo && lo <= hi && first <= lo);
    const std::size_t n = sieve_odd(tables, segment, lo, hi);
    const std::uint64_t* seg = segment.words.data();
    const auto offset = static_cast<std::size_t>(lo - first);
    const std::size_t b0 = offset / 64;
    const unsigned r = offset % 64;
    const std::size_t seg_words = (n + 63) / 64;
    std::uint64_t carry = words[b0];
    DigitSumVerdicts digit_sums(tables, lo);
    for (std::size_t w = 0; w < seg_words; ++w) {
        const std::uint64_t odd = little_endian(seg[w]) & digit_sums.next();
        const std::uint64_t low = spread_half(odd & 0xffffffff), high = spread_half(odd >> 32);
        const std::size_t b = b0 + 2 * w;
        words[b] = low << r | carry;
        words[b + 1] = high << r | bits_shifted_out(low, r);
        carry = bits_shifted_out(high, r);
    }
    // A carry that is not zero holds a prime's verdict, so its word lies
    // below total.
    for (std::size_t b = b0 + 2 * seg_words; b < total; ++b) words[b] = 0;
    if (carry != 0) words[b0 + 2 * seg_words] = carry;
}

std::vector<std::int32_t> odd_primes_up_to(std::int32_t limit) {
    std::vector<bool> composite(static_cast<std::size_t>(limit) + 1);
    std::vector<std::int32_t> primes;
    for (std::int32_t p = 3; p <= limit; p += 2) {
        if (composite[static_cast<std::size_t>(p)]) continue;
        primes.push_back(p);
        for (std::int64_t m = std::int64_t{p} * p; m <= limit; m += 2 * p)
            composite[static_cast<std::size_t>(m)] = true;
    }
    return primes;
}

}  // namespace

VerdictTables make_verdict_tables() {
    VerdictTables tables;
    for (std::int32_t p : odd_primes_up_to(kLargestBasePrime))
        if (p >= kSieveFloor) tables.base_primes.push_back(p);

    // Bit k stands for 2k + 1. The pattern runs a word past the period, so
    // that any 64 bits from within it read without wrapping.
    tables.presieve.resize((kPresievePeriod + 64) / 64 + 1);
    for (std::size_t k = 0; k < kPresievePeriod + 64; ++k) {
        const std::size_t v = 2 * (k % kPresievePeriod) + 1;
        if (v % 3 != 0 && v % 5 != 0 && v % 7 != 0 && v % 11 != 0 && v % 13 != 0)
            tables.presieve[k / 64] |= std::uint64_t{1} << (k % 64);
    }

    for (int v = 1; v < kSieveFloor; ++v)
        tables.small_passes[static_cast<std::size_t>(v)] =
            check1(v) && check1(check2(v, 10)) && check1(check2(v, 2));
    for (int s = -kLargestDigitSum; s <= kLargestDigitSum; ++s)
        tables.sum_passes[static_cast<std::size_t>(s + kLargestDigitSum)] = check1(s);
    for (int v = 0; v < kDecimalSumTableSize; ++v)
        tables.decimal_sums[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(v % 10 + v / 10 % 10 + v / 100 % 10 + v / 1000);
    // A binary digit sum is at most 31 + 7 (2b + 1 < 128), within sum_passes.
    static_assert(31 + 7 <= kLargestDigitSum);
    for (int h = 0; h < 32; ++h)
        for (int b = 0; b < 64; ++b) {
            int sum = h + std::popcount(static_cast<unsigned>(2 * b + 1));
            if (tables.sum_passes[static_cast<std::size_t>(sum + kLargestDigitSum)])
                tables.binary_passes[static_cast<std::size_t>(h)] |= std::uint64_t{1} << b;
        }
    for (int h = 0; h <= kLargestDigitSum; ++h)
        for (int b = 0; b < 50; ++b) {
            int d = 2 * b + 1, sum = h + d % 10 + d / 10;
            if (sum <= kLargestDigitSum &&
                tables.sum_passes[static_cast<std::size_t>(sum + kLargestDigitSum)])
                tables.decimal_passes[static_cast<std::size_t>(h)] |= std::uint64_t{1} << b;
        }
    return tables;
}

void fill_verdicts(const VerdictTables& tables, SieveSegment& segment, std::int64_t first, std::size_t count,
                   std::uint64_t* words) {
    assert(count >= 1 && count <= kSegmentValues);
    assert(first >= INT_MIN && first + static_cast<std::int64_t>(count) - 1 <= INT_MAX);
    const std::size_t total = (count + 63) / 64 + 1;
    const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
    // The sieve starts at lo, the first odd value from kSieveFloor on.
    const std::int64_t lo = std::max<std::int64_t>(first, kSieveFloor) | 1;
    // fill_sieved stores its words whole: only those before are cleared.
    const bool sieved = lo <= last;
    std::memset(words, 0,
                (sieved ? static_cast<std::size_t>(lo - first) / 64 + 1 : total) * sizeof(std::uint64_t));

    if (first <= 0)
        fill_nonpositive(static_cast<std::size_t>(std::min<std::int64_t>(last, 0) - first + 1), words);

    for (std::int64_t x = std::max<std::int64_t>(first, 1);
         x <= std::min<std::int64_t>(last, kSieveFloor - 1); ++x)
        if (tables.small_passes[static_cast<std::size_t>(x)])
            set_bit(words, static_cast<std::size_t>(x - first));

    if (sieved) fill_sieved(tables, segment, first, lo, last, words, total);
}

}  // namespace superb

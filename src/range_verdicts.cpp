#include "range_verdicts.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "cpu_dispatch.hpp"
#include "number_tests.hpp"

namespace superb {
namespace {

static_assert(kSieveFloor == 17, "the sieve proper starts above the primes the first pattern strikes");
constexpr int kPresievePeriod3To13 = 3 * 5 * 7 * 11 * 13;  // in odd values
// A second pattern strikes the next three primes (see kPresievePeriod17To23):
// one pattern of all eight would have a period of 9.7 million bits.
static_assert(kPresievePeriod17To23 == 17 * 19 * 23);
// The multiples of 29 come from a third pattern, read a whole word at a
// time (see kLargestPresievedPrime): its period is 29 words.
static_assert(kLargestPresievedPrime == 29);
constexpr std::size_t kPresievePeriod29 = 29;  // in words
// Words of a run of the pattern pass at most: a run ends where the second
// pattern's period does, so it is at most that period in words, rounded
// up. The third pattern holds a period and a run.
constexpr std::size_t kLongestPatternRun = (kPresievePeriod17To23 + 63) / 64;

constexpr std::int32_t kFirstStruckPrime = kLargestPresievedPrime + 2;
constexpr std::int32_t kLargestBasePrime = 46341;  // ceil(sqrt(2^31))

void set_bit(std::uint64_t* words, std::size_t i) { words[i / 64] |= std::uint64_t{1} << (i % 64); }

// The segment is struck a byte at a time (see strike), so bit j of it lies
// in byte j / 8 at bit j % 8 whatever the machine: its words are held in
// little-endian byte order, and these convert one on its way in or out.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
SUPERB_INLINE std::uint64_t little_endian(std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int k = 0; k < 8; ++k, w >>= 8) r = r << 8 | (w & 0xff);
        return r;
    }
    return w;
}

SUPERB_INLINE std::uint64_t segment_word(const std::uint64_t* seg, std::size_t w) {
    return little_endian(seg[w]);
}

// A base prime p's strikes j, j + p, ..., j + 7p, with j % 8 == S and p % 8
// == R, fall on bytes j / 8 + k (p / 8) + (S + k R) / 8 at bits (S + k R) %
// 8, k from 0 to 7: constants for S and R but the one multiple of p / 8,
// which an address takes for free. The eighth strike on starts again at bit
// S, p bytes on. So each strike is a single `and` of a constant into a byte,
// where a strike computed bit by bit took shifts, a complement and a 64-bit
// read-modify-write, about four times the instructions.
template <unsigned R, unsigned S, unsigned K>
SUPERB_INLINE void strike_kth(std::uint8_t* b, std::size_t q) {
    b[K * q + (S + K * R) / 8] &= static_cast<std::uint8_t>(~(1u << (S + K * R) % 8));
}

template <unsigned R, unsigned S, unsigned... K>
SUPERB_INLINE void strike_eight(std::uint8_t* b, std::size_t q, std::integer_sequence<unsigned, K...>) {
    (strike_kth<R, S, K>(b, q), ...);
}

// Bytes from the first strike's byte to the eighth's, q = p / 8.
template <unsigned R, unsigned S>
constexpr std::size_t reach_of_eight(std::size_t q) {
    return 7 * q + (S + 7 * R) / 8;
}

// The strikes left past the last run of eight, each a byte of its own.
SUPERB_INLINE void strike_one_by_one(std::uint8_t* bytes, std::size_t j, std::size_t p, std::size_t n) {
    for (; j < n; j += p) bytes[j / 8] &= static_cast<std::uint8_t>(~(1u << j % 8));
}

// The strike functions are made for each p % 8 (odd, so four) and j % 8:
// the index of the one for the strikes of p from bit j on.
constexpr std::size_t kStrikeFunctions = 32;
SUPERB_INLINE std::size_t strike_kind(std::size_t p, std::size_t j) { return (p % 8 / 2) * 8 + j % 8; }
// The p % 8 and j % 8 of function I, the inverse of strike_kind.
template <std::size_t I>
constexpr unsigned kStrikeR = 2 * (I / 8) + 1;
template <std::size_t I>
constexpr unsigned kStrikeS = I % 8;

// The 24 strikes from bit j on but those of multiples of 3 p: bit j + k p
// stands for (m + 2k) p, with m the odd multiplier of j's value, and with m
// a multiple of 3 so is m + 2k where k % 3 == 0. The presieve pattern has
// struck those values already, as multiples of 3: the strikes are a third
// fewer. Eight by eight, each eight from p bytes further on, so that the
// addresses take the same multiples of p / 8 as eight strikes do.
template <unsigned R, unsigned S, unsigned... K>
SUPERB_INLINE void strike_24_but_thirds(std::uint8_t* b, std::size_t p, std::size_t q,
                                        std::integer_sequence<unsigned, K...>) {
    ((K % 3 == 0 ? void() : strike_kth<R, S, K>(b, q)), ...);
    ((K % 3 == 1 ? void() : strike_kth<R, S, K>(b + p, q)), ...);
    ((K % 3 == 2 ? void() : strike_kth<R, S, K>(b + 2 * p, q)), ...);
}

// Strikes p's multiples from bit j on (j % 8 == S, p % 8 == R, m the odd
// multiplier of j's value) while the last strike of a run lies in a byte
// wholly below bit n: eight at a time until the multiplier is a multiple
// of 3 (each eight adds 16 to it), then 24 at a time less the thirds, then
// eight at a time; the caller strikes the rest one by one. Every eight
// strikes start again at bit S, p bytes on. One loop of eight serves
// before and after the 24, for the instruction cache (32 KiB on Zen 5):
// the 32 functions as they are take 23 KB (nm -S of the Release build,
// GCC 12), and a second loop of eight in each would bring them near 30 KB
// (an estimate, not built).
template <unsigned R, unsigned S>
std::size_t strike_many_at_a_time(std::uint8_t* bytes, std::size_t j, std::size_t p, std::size_t n,
                                  unsigned m) {
    const std::size_t q = p / 8;
    const std::size_t bytes_below = n / 8;
    // From the first strike's byte to the eighth's, and to the 24th's.
    const std::size_t reach8 = reach_of_eight<R, S>(q), reach24 = 2 * p + reach8;
    if (bytes_below <= reach8) return j;
    const std::size_t end8 = bytes_below - reach8, end24 = bytes_below > reach24 ? bytes_below - reach24 : 0;
    constexpr auto eight = std::make_integer_sequence<unsigned, 8>{};
    std::size_t i = j / 8;
    for (m %= 3; i < end8; m = m == 2 ? 0 : m + 1, i += p) {
        if (m == 0 && i < end24) {
            do {
                strike_24_but_thirds<R, S>(bytes + i, p, q, eight);
                i += 3 * p;
            } while (i < end24);
            if (i >= end8) break;
        }
        strike_eight<R, S>(bytes + i, q, eight);
    }
    return 8 * i + S;
}

using StrikeMany = std::size_t (*)(std::uint8_t*, std::size_t, std::size_t, std::size_t, unsigned);

// Eight at a time only, for the larger primes, whose few strikes in a
// segment would not pay for the runs to the multiplier of 3 and back.
template <unsigned R, unsigned S>
std::size_t strike_eight_at_a_time(std::uint8_t* bytes, std::size_t j, std::size_t p, std::size_t n) {
    const std::size_t q = p / 8;
    const std::size_t bytes_below = n / 8;
    const std::size_t reach8 = reach_of_eight<R, S>(q);
    if (bytes_below <= reach8) return j;
    std::size_t i = j / 8;
    for (; i < bytes_below - reach8; i += p)
        strike_eight<R, S>(bytes + i, q, std::make_integer_sequence<unsigned, 8>{});
    return 8 * i + S;
}

template <std::size_t... I>
constexpr std::array<StrikeMany, sizeof...(I)> strike_table(std::index_sequence<I...>) {
    return {&strike_many_at_a_time<kStrikeR<I>, kStrikeS<I>>...};
}
constexpr auto kStrikeMany = strike_table(std::make_index_sequence<kStrikeFunctions>{});

// Clears bits j, j + p, j + 2p, ... below n of the segment (p odd), the
// values m p, (m + 2) p, ... for m odd.
void strike(std::uint64_t* seg, std::size_t j, std::size_t p, std::size_t n, unsigned m) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(seg);
    strike_one_by_one(bytes, kStrikeMany[strike_kind(p, j)](bytes, j, p, n, m), p, n);
}

// The first odd multiplier m of p whose multiple is at least lo and p^2,
// and the bit j of m p among the odd values from lo. Unsigned 32-bit: lo <
// 2^31, and this division runs for every base prime in every segment,
// where a 64-bit one costs twice as much.
struct FirstStrike {
    std::uint32_t m;
    std::size_t j;
};
FirstStrike first_strike(std::int64_t lo, std::int32_t p) {
    const auto ulo = static_cast<std::uint32_t>(lo), up = static_cast<std::uint32_t>(p);
    const std::uint32_t m = std::max((ulo + up - 1) / up, up) | 1;
    return {m, static_cast<std::size_t>((std::int64_t{m} * p - lo) / 2)};
}

static_assert(kStrikeGroup <= 0xffff, "a group's counts are 16-bit");

// Strikes each prime of the starts from bit j on, all with the same p % 8
// == R and j % 8 == S.
template <unsigned R, unsigned S>
void strike_starts(std::uint8_t* bytes, const StrikeStart* start, const StrikeStart* end, std::size_t n) {
    for (; start != end; ++start) {
        const std::size_t p = start->p;
        strike_one_by_one(bytes, strike_eight_at_a_time<R, S>(bytes, start->j, p, n), p, n);
    }
}

using StrikeStarts = void (*)(std::uint8_t*, const StrikeStart*, const StrikeStart*, std::size_t);

template <std::size_t... I>
constexpr std::array<StrikeStarts, sizeof...(I)> strike_starts_table(std::index_sequence<I...>) {
    return {&strike_starts<kStrikeR<I>, kStrikeS<I>>...};
}
constexpr auto kStrikeStarts = strike_starts_table(std::make_index_sequence<kStrikeFunctions>{});

void set_segment_bit(std::uint64_t* seg, std::size_t j) {
    reinterpret_cast<std::uint8_t*>(seg)[j / 8] |= static_cast<std::uint8_t>(1u << j % 8);
}

// Ones in m. A portable build may not assume the popcount instruction, and
// then std::popcount is a library call; this is a dozen inline operations.
SUPERB_INLINE int ones(std::uint32_t m) {
#ifdef __POPCNT__
    return std::popcount(m);
#else
    m = m - ((m >> 1) & 0x55555555);
    m = (m & 0x33333333) + ((m >> 2) & 0x33333333);
    return static_cast<int>((((m + (m >> 4)) & 0x0f0f0f0f) * 0x01010101) >> 24);
#endif
}

int decimal_sum(const RangeVerdicts& rv, std::uint32_t m) {
    return rv.decimal_sums[m % kDecimalLow] + rv.decimal_sums[m / kDecimalLow % kDecimalLow] +
           rv.decimal_sums[m / (kDecimalLow * kDecimalLow)];
}

// Whether both digit sums pass check1. `&`, not `&&`: the first verdict is
// unpredictable, and a branch on it costly.
bool sums_pass(const RangeVerdicts& rv, int decimal, int binary) {
    return (static_cast<unsigned>(rv.sum_passes[static_cast<std::size_t>(decimal + kLargestDigitSum)]) &
            static_cast<unsigned>(rv.sum_passes[static_cast<std::size_t>(binary + kLargestDigitSum)])) != 0;
}

// Values of 0 and below: check1 tries no divisor for a <= 3 (a / 2 < 2), so
// it passes every one of them and every digit sum they have (-82 to 0).
void fill_nonpositive(std::int64_t first, std::int64_t last, std::uint64_t* words) {
    for (std::int64_t x = first; x <= last;) {
        std::size_t i = static_cast<std::size_t>(x - first);
        if (i % 64 == 0 && last - x >= 63) {
            words[i / 64] = ~std::uint64_t{0};
            x += 64;
        } else {
            set_bit(words, i);
            ++x;
        }
    }
}

// 64 bits from bit r on of the 128 bits low, high (r below 64). The second
// shift is split so that neither reaches 64.
SUPERB_INLINE std::uint64_t bits_from(std::uint64_t low, std::uint64_t high, unsigned r) {
    return low >> r | high << (63 - r) << 1;
}

// The bits that x << r shifts out at the top (r below 64): the shift the
// other way of bits_from's, split for the same reason. bits_from cannot
// take it, as r = 0 would ask it for the bits from bit 64.
SUPERB_INLINE std::uint64_t bits_shifted_out(std::uint64_t x, unsigned r) { return x >> (63 - r) >> 1; }

// Sets the bits of the odd values lo, lo + 2, ... in n bits of rv.segment
// that no prime up to 29 divides, from the three patterns: runs of words
// between the ends of the patterns' periods, in each of which every
// pattern is read from the same bit of its words, the third from bit 0.
// A run's words depend on nothing but their own index, so the compiler
// takes several at a time in vectors, where word by word the places in the
// periods were carried from each word to the next (the engine's figures
// with and without the runs are at kLargestPresievedPrime).
SUPERB_INLINE void fill_from_patterns(RangeVerdicts& rv, std::int64_t lo, std::size_t n) {
    std::uint64_t* seg = rv.segment.data();
    // Bit k of the first two patterns stands for 2k + 1 (mod its period),
    // and bit j of the segment for lo + 2j: from bit lo / 2 on.
    std::size_t bit_3_to_13 = static_cast<std::size_t>((lo / 2) % kPresievePeriod3To13);
    std::size_t bit_17_to_23 = static_cast<std::size_t>(lo / 2) % kPresievePeriod17To23;
    // The third from word i, where 64 i = lo / 2 (mod 29): 64 = 6 and 1 / 6
    // = 5 (mod 29).
    std::size_t word_29 = static_cast<std::size_t>(lo / 2) % 29 * 5 % 29;
    const std::size_t words = (n + 63) / 64;
    for (std::size_t w = 0; w < words;) {
        const std::size_t run = std::min({(kPresievePeriod3To13 - bit_3_to_13 + 63) / 64,
                                          (kPresievePeriod17To23 - bit_17_to_23 + 63) / 64, words - w});
        const std::uint64_t* a = rv.presieve_3_to_13.data() + bit_3_to_13 / 64;
        const std::uint64_t* b = rv.presieve_17_to_23.data() + bit_17_to_23 / 64;
        const std::uint64_t* c = rv.presieve_29.data() + word_29;
        const unsigned ra = bit_3_to_13 % 64, rb = bit_17_to_23 % 64;
        for (std::size_t k = 0; k < run; ++k)
            seg[w + k] = little_endian(bits_from(a[k], a[k + 1], ra) & bits_from(b[k], b[k + 1], rb) & c[k]);
        w += run;
        bit_3_to_13 += 64 * run;
        if (bit_3_to_13 >= kPresievePeriod3To13) bit_3_to_13 -= kPresievePeriod3To13;
        bit_17_to_23 += 64 * run;
        if (bit_17_to_23 >= kPresievePeriod17To23) bit_17_to_23 -= kPresievePeriod17To23;
        word_29 = (word_29 + run) % kPresievePeriod29;
    }
    // The second and third patterns strike their own primes too.
    for (std::int64_t p : {17, 19, 23, 29})
        if (lo <= p && p <= static_cast<std::int64_t>(lo + 2 * (n - 1)))
            set_segment_bit(seg, static_cast<std::size_t>((p - lo) / 2));
}

// Strikes the multiples of the base primes among the odd values lo, lo + 2,
// ... up to hi (lo odd, kSieveFloor <= lo <= hi) in the n bits of rv.segment.
void strike_base_primes(RangeVerdicts& rv, std::int64_t lo, std::int64_t hi, std::size_t n) {
    std::uint64_t* seg = rv.segment.data();
    auto prime = rv.base_primes.begin();
    const auto primes_end = rv.base_primes.end();
    for (; prime != primes_end && *prime <= static_cast<std::int32_t>(kLargestPrimeSkippingThirds); ++prime) {
        const std::int32_t p = *prime;
        if (std::int64_t{p} * p > hi) break;
        const FirstStrike first = first_strike(lo, p);
        strike(seg, first.j, static_cast<std::size_t>(p), n, first.m);
    }
    // The larger primes by groups: where each started its strikes first,
    // then the strikes by its function, for all of a group's primes with
    // the same one in a row. Called prime by prime, the function and the
    // division mispredicted and waited for each prime in turn.
    auto* bytes = reinterpret_cast<std::uint8_t*>(seg);
    auto& starts = rv.group_starts;
    auto& sorted = rv.group_sorted;
    auto& functions = rv.group_functions;
    while (prime != primes_end && std::int64_t{*prime} * *prime <= hi) {
        std::array<std::uint16_t, kStrikeFunctions + 1> ends{};
        std::size_t count = 0;
        for (; prime != primes_end && count < kStrikeGroup; ++prime) {
            const std::int32_t p = *prime;
            if (std::int64_t{p} * p > hi) break;
            const auto up = static_cast<std::uint32_t>(p);
            const auto j = static_cast<std::uint32_t>(first_strike(lo, p).j);
            starts[count] = {j, up};
            functions[count] = static_cast<std::uint8_t>(strike_kind(up, j));
            ++ends[functions[count] + 1u];
            ++count;
        }
        // Counted into ends[k + 1], summed into where function k's starts
        // begin, then moved on by each start placed to where they end.
        for (std::size_t k = 1; k <= kStrikeFunctions; ++k)
            ends[k] = static_cast<std::uint16_t>(ends[k] + ends[k - 1]);
        for (std::size_t i = 0; i < count; ++i) sorted[ends[functions[i]]++] = starts[i];
        for (std::size_t k = 0, from = 0; k < kStrikeFunctions; from = ends[k++])
            if (ends[k] != from) kStrikeStarts[k](bytes, sorted.data() + from, sorted.data() + ends[k], n);
    }
}

// Odd values lo, lo + 2, ... up to hi (lo odd, kSieveFloor <= lo <= hi):
// marks the primes among them in rv.segment and returns how many bits it used.
SUPERB_INLINE std::size_t sieve_odd(RangeVerdicts& rv, std::int64_t lo, std::int64_t hi) {
    const auto n = static_cast<std::size_t>((hi - lo) / 2 + 1);
    fill_from_patterns(rv, lo, n);
    strike_base_primes(rv, lo, hi, n);
    // The patterns run on past the last value; nothing there is prime.
    // Cleared after the strikes: cleared as the patterns were written,
    // range_verdicts_bench near 1 took 1.01 to 1.05 times as long (paired
    // medians of three sets of 8 to 12 alternating rounds, the machine in
    // tunables.hpp), for no reason found.
    if (n % 64 != 0) rv.segment[n / 64] &= little_endian((std::uint64_t{1} << (n % 64)) - 1);
    return n;
}

// Digit sums of ascending positive values, each from a small table for its
// low digits plus the sum of its high digits, which changes only every
// 10,000 values (decimal) or 4,096 values (binary) and is carried.
struct AscendingDigitSums {
    const RangeVerdicts& rv;
    std::int64_t decimal_base = 0, binary_base = 0, next_base = 0;
    int decimal_high = 0, binary_high = 0;

    bool pass(std::int64_t x) {
        if (x >= next_base) {
            decimal_base = x - x % kDecimalLow;
            binary_base = x - x % kBinaryLow;
            decimal_high = decimal_sum(rv, static_cast<std::uint32_t>(x / kDecimalLow));
            binary_high = ones(static_cast<std::uint32_t>(x / kBinaryLow));
            next_base = std::min(decimal_base + kDecimalLow, binary_base + kBinaryLow);
        }
        int decimal = decimal_high + rv.decimal_sums[static_cast<std::size_t>(x - decimal_base)];
        int binary = binary_high + rv.binary_sums[static_cast<std::size_t>(x - binary_base)];
        return sums_pass(rv, decimal, binary);
    }
};

// The bits of a word of odd values moved to the even bits of two words,
// the places of those values among all: bit k of odd to bit 2k of low (k
// below 32) or of high (k from 32 on). One algorithm, the combine below,
// is compiled once per CPU path, each with its own way to spread.
struct Spread {
    std::uint64_t low, high;
};

// Five rounds of shifts and masks per half: some 30 operations a word, the
// most of the combine on a CPU without a bit deposit.
struct SpreadByShifts {
    static SUPERB_INLINE std::uint64_t half(std::uint64_t x) {
        x = (x | x << 16) & 0x0000ffff0000ffff;
        x = (x | x << 8) & 0x00ff00ff00ff00ff;
        x = (x | x << 4) & 0x0f0f0f0f0f0f0f0f;
        x = (x | x << 2) & 0x3333333333333333;
        return (x | x << 1) & 0x5555555555555555;
    }
    static SUPERB_INLINE Spread spread(std::uint64_t odd) {
        return {half(odd & 0xffffffff), half(odd >> 32)};
    }
};

#if SUPERB_X86_PATHS
// BMI2's bit deposit: one instruction per half. Only on the AVX-512 path:
// every CPU with AVX-512 deposits in a cycle or three, while AMD's before
// Zen 3, AVX2 CPUs, take some 250 cycles (microcode). Written in assembly
// because a builtin must stand in a function compiled for BMI2 itself, and
// the combine is written once for every path. So nothing but the compiler's
// target stops pdep from being emitted where BMI2 is missing: it may be
// used only in the AVX-512 entry point, fill_sieved_avx512, which is
// compiled with bmi2 and taken only where cpu_has found BMI2. That entry
// point alone passes the tag below.
struct CompiledForBmi2;
template <class Tag>
struct SpreadByDeposit {
    static_assert(std::is_same_v<Tag, CompiledForBmi2>, "pdep only in the entry point compiled for BMI2");
    static SUPERB_INLINE std::uint64_t half(std::uint64_t x) {
        std::uint64_t r;
        __asm__("pdep %2, %1, %0" : "=r"(r) : "r"(x), "r"(std::uint64_t{0x5555555555555555}));
        return r;
    }
    static SUPERB_INLINE Spread spread(std::uint64_t odd) { return {half(odd), half(odd >> 32)}; }
};
#endif

// Whether both digit sums pass, for the odd values of a segment word after
// word: 64 odd values at a time from lo on (lo odd and positive). The
// tables hold them for the odd values of whole runs of 128 and of 100
// values, and each word is cut from the runs it lies across, whose digit
// sums are carried from word to word. Taken over odd values only, before
// they are spread among the even ones, this costs half what it would over
// all values.
class WordDigitSums {
public:
    WordDigitSums(const RangeVerdicts& rv, std::int64_t lo)
        : rv_(rv), a_(static_cast<std::uint32_t>(lo / 128)), b_(static_cast<unsigned>(lo % 128 / 2)),
          d_(static_cast<unsigned>(lo % 100 / 2)), ones_next_(ones(a_ + 1)),
          binary_now_(rv.binary_passes[static_cast<std::size_t>(ones(a_))]),
          run_low_(static_cast<std::uint32_t>(lo / 100 % kDecimalLow)),
          run_high_(static_cast<std::uint32_t>(lo / 100 / kDecimalLow)),
          run_high_sum_(decimal_sum(rv, run_high_)) {
        for (std::uint64_t& run : decimal_) run = next_run();
    }

    SUPERB_INLINE std::uint64_t next() {
        std::uint64_t binary_next = rv_.binary_passes[static_cast<std::size_t>(ones_next_)];
        std::uint64_t passes = bits_from(binary_now_, binary_next, b_);
        binary_now_ = binary_next;
        ++a_;
        // a + 2 turns a + 1's trailing ones to zeros and the zero above them
        // to a one: a dozen operations fewer than counting its ones anew.
        ones_next_ += 1 - std::countr_zero(a_ + 1);
        // The three runs of 50 odd values, up to bit 127 of them: enough
        // for d + 63 <= 112.
        passes &= bits_from(decimal_[0] | decimal_[1] << 50, decimal_[1] >> 14 | decimal_[2] << 36, d_);
        // 128 values on: one run of 100 and 14 odd values more.
        d_ += 14;
        if (d_ >= 50) {
            d_ -= 50;
            decimal_[0] = decimal_[2];
            decimal_[1] = next_run();
        } else {
            decimal_[0] = decimal_[1];
            decimal_[1] = decimal_[2];
        }
        decimal_[2] = next_run();
        return passes;
    }

private:
    // The decimal verdicts of the next run of 100, counted in its low four
    // digits and the sum of the rest, which changes every 10,000 runs: one
    // table load where the sum taken anew took three and two divisions.
    SUPERB_INLINE std::uint64_t next_run() {
        std::uint64_t passes =
            rv_.decimal_passes[static_cast<std::size_t>(run_high_sum_ + rv_.decimal_sums[run_low_])];
        if (++run_low_ == kDecimalLow) {
            run_low_ = 0;
            run_high_sum_ = decimal_sum(rv_, ++run_high_);
        }
        return passes;
    }

    const RangeVerdicts& rv_;
    std::uint32_t a_;  // lo = 128 a + 2 b + 1
    unsigned b_;
    unsigned d_;  // lo = 100 c + 2 d + 1
    int ones_next_;  // ones in a + 1
    std::uint64_t binary_now_;
    // The next run of 100 to be taken, 10,000 run_high + run_low.
    std::uint32_t run_low_, run_high_;
    int run_high_sum_;
    std::array<std::uint64_t, 3> decimal_{};  // the runs from 100 c, 100 (c + 1), 100 (c + 2)
};

// The verdicts of the values from first on whose odd values from lo on
// (odd, kSieveFloor <= lo <= hi) are sieved, for first >= 0, a word at a
// time: the primes among odd values, under the digit sums' verdicts of the
// same values, spread over the values they lie among. The segment word w
// starts at verdict bit lo - first + 128 w: its verdicts fall in words b
// and b + 1, and r bits on. Every word from b0 on is stored whole, not
// or-ed into: words[b0] keeps the bits below r, the verdicts of values
// below the sieve. Clears the words after the last one stored up to total.
template <class S>
SUPERB_INLINE void fill_sieved_with(RangeVerdicts& rv, std::int64_t first, std::int64_t lo, std::int64_t hi,
                                    std::uint64_t* words, std::size_t total) {
    const std::size_t n = sieve_odd(rv, lo, hi);
    const std::uint64_t* seg = rv.segment.data();
    const auto offset = static_cast<std::size_t>(lo - first);
    const std::size_t b0 = offset / 64;
    const unsigned r = offset % 64;
    const std::size_t seg_words = (n + 63) / 64;
    std::uint64_t carry = words[b0];
    WordDigitSums sums(rv, lo);
    for (std::size_t w = 0; w < seg_words; ++w) {
        const Spread s = S::spread(segment_word(seg, w) & sums.next());
        std::size_t b = b0 + 2 * w;
        words[b] = s.low << r | carry;
        words[b + 1] = s.high << r | bits_shifted_out(s.low, r);
        carry = bits_shifted_out(s.high, r);
    }
    // The last word stored is at most total - 1 (lo + 2 (n - 1) <= first +
    // count - 1); a carry that is not zero holds a prime's verdict, so its
    // word lies below total too.
    for (std::size_t b = b0 + 2 * seg_words; b < total; ++b) words[b] = 0;
    if (carry != 0) words[b0 + 2 * seg_words] = carry;
}

// One entry point per path, each the same algorithm compiled for its CPU.
void fill_sieved_baseline(RangeVerdicts& rv, std::int64_t first, std::int64_t lo, std::int64_t hi,
                          std::uint64_t* words, std::size_t total) {
    fill_sieved_with<SpreadByShifts>(rv, first, lo, hi, words, total);
}

#if SUPERB_X86_PATHS
__attribute__((target("avx2"))) void fill_sieved_avx2(RangeVerdicts& rv, std::int64_t first, std::int64_t lo,
                                                      std::int64_t hi, std::uint64_t* words,
                                                      std::size_t total) {
    fill_sieved_with<SpreadByShifts>(rv, first, lo, hi, words, total);
}

__attribute__((target("avx512f,avx512bw,avx512vl,bmi2"))) void fill_sieved_avx512(
    RangeVerdicts& rv, std::int64_t first, std::int64_t lo, std::int64_t hi, std::uint64_t* words,
    std::size_t total) {
    fill_sieved_with<SpreadByDeposit<CompiledForBmi2>>(rv, first, lo, hi, words, total);
}
#endif

void fill_sieved_on(CpuPath path, RangeVerdicts& rv, std::int64_t first, std::int64_t lo, std::int64_t hi,
                    std::uint64_t* words, std::size_t total) {
    switch (path) {
#if SUPERB_X86_PATHS
        case CpuPath::avx2: return fill_sieved_avx2(rv, first, lo, hi, words, total);
        case CpuPath::avx512: return fill_sieved_avx512(rv, first, lo, hi, words, total);
#endif
        default: return fill_sieved_baseline(rv, first, lo, hi, words, total);
    }
}

// The verdicts of odd values from lo (odd, kSieveFloor <= lo <= hi) in a
// call that starts below zero: its few primes one by one.
void fill_sieved_one_by_one(RangeVerdicts& rv, std::int64_t first, std::int64_t lo, std::int64_t hi,
                            std::uint64_t* words) {
    std::size_t n = sieve_odd(rv, lo, hi);
    const std::uint64_t* seg = rv.segment.data();
    AscendingDigitSums sums{rv};
    // Only the set bits, the primes, are visited.
    for (std::size_t w = 0; w < (n + 63) / 64; ++w) {
        for (std::uint64_t mask = segment_word(seg, w); mask != 0; mask &= mask - 1) {
            std::size_t k = 64 * w + static_cast<std::size_t>(std::countr_zero(mask));
            std::int64_t x = lo + 2 * static_cast<std::int64_t>(k);
            std::size_t i = static_cast<std::size_t>(x - first);
            // About one prime in three passes: a branch here would mispredict.
            words[i / 64] |= std::uint64_t{sums.pass(x)} << (i % 64);
        }
    }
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

RangeVerdicts make_range_verdicts() {
    RangeVerdicts rv;
    for (std::int32_t p : odd_primes_up_to(kLargestBasePrime))
        if (p >= kFirstStruckPrime) rv.base_primes.push_back(p);

    // One period and a word more, so that any 64 bits from within the
    // period can be read without wrapping; bit k stands for 2k + 1.
    auto pattern = [](int period, std::initializer_list<int> primes) {
        std::vector<std::uint64_t> bits((period + 64) / 64 + 1, 0);
        for (int k = 0; k < period + 64; ++k) {
            int v = 2 * (k % period) + 1;
            if (std::none_of(primes.begin(), primes.end(), [v](int p) { return v % p == 0; }))
                bits[static_cast<std::size_t>(k) / 64] |= std::uint64_t{1} << (k % 64);
        }
        return bits;
    };
    rv.presieve_3_to_13 = pattern(kPresievePeriod3To13, {3, 5, 7, 11, 13});
    rv.presieve_17_to_23 = pattern(static_cast<int>(kPresievePeriod17To23), {17, 19, 23});
    // A whole number of words, read from a word's start: 29 of them, and
    // a run's more so that a run never wraps.
    rv.presieve_29 = pattern(static_cast<int>(64 * kPresievePeriod29), {29});
    rv.presieve_29.resize(kPresievePeriod29 + kLongestPatternRun);
    for (std::size_t i = kPresievePeriod29; i < rv.presieve_29.size(); ++i)
        rv.presieve_29[i] = rv.presieve_29[i - kPresievePeriod29];
    rv.segment.resize(kSieveSegmentBytes / 8);

    for (int v = 1; v < kSieveFloor; ++v)
        rv.small_passes[static_cast<std::size_t>(v)] =
            check1(v) && check1(check2(v, 10)) && check1(check2(v, 2));
    for (int s = -kLargestDigitSum; s <= kLargestDigitSum; ++s)
        rv.sum_passes[static_cast<std::size_t>(s + kLargestDigitSum)] = check1(s);
    for (int v = 0; v < kDecimalLow; ++v)
        rv.decimal_sums[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(v % 10 + v / 10 % 10 + v / 100 % 10 + v / 1000);
    for (int v = 0; v < kBinaryLow; ++v)
        rv.binary_sums[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(ones(static_cast<std::uint32_t>(v)));
    for (int h = 0; h < 32; ++h)
        for (int b = 0; b < 64; ++b) {
            int sum = h + ones(static_cast<std::uint32_t>(2 * b + 1));
            if (sum <= kLargestDigitSum && rv.sum_passes[static_cast<std::size_t>(sum + kLargestDigitSum)])
                rv.binary_passes[static_cast<std::size_t>(h)] |= std::uint64_t{1} << b;
        }
    for (int h = 0; h <= kLargestDigitSum; ++h)
        for (int b = 0; b < 50; ++b) {
            int d = 2 * b + 1, sum = h + d % 10 + d / 10;
            if (sum <= kLargestDigitSum && rv.sum_passes[static_cast<std::size_t>(sum + kLargestDigitSum)])
                rv.decimal_passes[static_cast<std::size_t>(h)] |= std::uint64_t{1} << b;
        }
    return rv;
}

void fill_verdicts_on(CpuPath path, RangeVerdicts& rv, std::int64_t first, std::size_t count,
                      std::uint64_t* words) {
    const std::size_t total = (count + 63) / 64 + 1;
    const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
    const std::int64_t lo = std::max<std::int64_t>(first, kSieveFloor) | 1;  // the first value sieved
    // From zero on, the combine stores the words of the sieved values
    // whole: only the word it starts in, and those before, are cleared
    // first.
    const bool by_words = first >= 0 && lo <= last;
    std::memset(words, 0,
                (by_words ? static_cast<std::size_t>(lo - first) / 64 + 1 : total) * sizeof(std::uint64_t));

    if (first <= 0) fill_nonpositive(first, std::min<std::int64_t>(last, 0), words);

    // Below the sieve the values are few: the per-value tests' verdicts.
    for (std::int64_t x = std::max<std::int64_t>(first, 1);
         x <= std::min<std::int64_t>(last, kSieveFloor - 1); ++x)
        if (rv.small_passes[static_cast<std::size_t>(x)]) set_bit(words, static_cast<std::size_t>(x - first));

    if (by_words) fill_sieved_on(path, rv, first, lo, last, words, total);
    else if (lo <= last) fill_sieved_one_by_one(rv, first, lo, last, words);
}

void fill_verdicts(RangeVerdicts& rv, std::int64_t first, std::size_t count, std::uint64_t* words) {
    fill_verdicts_on(chosen_path(), rv, first, count, words);
}

}  // namespace superb

#include "line_writer.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

// Forced inline into each path's entry point: a called function would be
// compiled for the baseline alone, and the loop lose its registers.
#define SUPERB_INLINE inline __attribute__((always_inline))

namespace superb {
namespace {

SUPERB_INLINE int shift_of(std::size_t k) {
    return std::endian::native == std::endian::little ? static_cast<int>(8 * (k % 8))
                                                      : static_cast<int>(8 * (7 - k % 8));
}

SUPERB_INLINE char byte_of(HeadWords w, std::size_t k) {
    std::uint64_t word = k < 8 ? w.w0 : k < 16 ? w.w1 : w.w2;
    return static_cast<char>(word >> shift_of(k));
}

// Adds delta to byte k alone: every digit stays within '0' - 1 to '9' + 1,
// so nothing carries. A branch per word, as a reference chosen by k would
// move the words to memory.
SUPERB_INLINE void add_to_byte(HeadWords& w, std::size_t k, int delta) {
    std::uint64_t step = static_cast<std::uint64_t>(static_cast<std::int64_t>(delta)) << shift_of(k);
    if (k < 8) {
        w.w0 += step;
    } else if (k < 16) {
        w.w1 += step;
    } else {
        w.w2 += step;
    }
}

// Steps the digit at k by one towards the next value, carrying through
// nines or borrowing through zeros; false where the text would change length.
SUPERB_INLINE bool step_digit(HeadWords& w, std::size_t k, std::size_t leading, bool below_zero) {
    for (; k >= leading; --k) {
        char digit = byte_of(w, k);
        if (!below_zero) {
            if (digit != '9') return add_to_byte(w, k, 1), true;
            add_to_byte(w, k, -9);
        } else {
            if (digit == '1' && k == leading) return false;
            if (digit != '0') return add_to_byte(w, k, -1), true;
            add_to_byte(w, k, 9);
        }
    }
    return false;
}

SUPERB_INLINE void put_words(char* out, HeadWords w) {
    std::memcpy(out, &w.w0, sizeof w.w0);
    std::memcpy(out + 8, &w.w1, sizeof w.w1);
    std::memcpy(out + 16, &w.w2, sizeof w.w2);
}

// The line's vectors, N bytes each. Their lanes are 64-bit, but a digit
// never leaves its byte, so adding to a lane adds to a byte. Wide vectors
// pass by value only within one entry point, so the ABI GCC warns of never
// comes into it. For the whole file: GCC gives the warning at its end.
#pragma GCC diagnostic ignored "-Wpsabi"
// Stored through an unaligned type that may alias anything: one move, where
// GCC splits a memcpy into lanes. A typedef, as Clang drops the alignment
// of a vector type declared by `using`.
// One specialization per size: GCC 12 drops a vector_size that depends on N.
template <std::size_t N>
struct Vectors;
template <>
struct Vectors<16> {
    using V = std::uint64_t __attribute__((vector_size(16)));
    typedef std::uint64_t Unaligned __attribute__((vector_size(16), aligned(1), may_alias));
    static SUPERB_INLINE V of(std::uint64_t a, std::uint64_t b) { return V{a, b}; }
};
template <>
struct Vectors<32> {
    using V = std::uint64_t __attribute__((vector_size(32)));
    typedef std::uint64_t Unaligned __attribute__((vector_size(32), aligned(1), may_alias));
    static SUPERB_INLINE V of(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return V{a, b, c, 0}; }
};
template <>
struct Vectors<64> {
    using V = std::uint64_t __attribute__((vector_size(64)));
    typedef std::uint64_t Unaligned __attribute__((vector_size(64), aligned(1), may_alias));
    static SUPERB_INLINE V of(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        return V{a, b, c, 0, 0, 0, 0, 0};
    }
};
template <std::size_t N>
SUPERB_INLINE void put_vector(char* out, const typename Vectors<N>::V& b) {
    static_assert(alignof(typename Vectors<N>::Unaligned) == 1);
    *reinterpret_cast<typename Vectors<N>::Unaligned*>(out) = b;
}

template <std::size_t N>
struct Line {
    using V = typename Vectors<N>::V;
    static constexpr std::size_t kVectors = kLineVectors * kVectorBytes / N;
    static constexpr std::size_t kHeadVectors = (sizeof LineHead{}.words + N - 1) / N;
    V v[kVectors];
};

// Built in registers: words stored one by one and loaded back whole stall
// the load until the stores reach the cache.
template <std::size_t N>
struct HeadVectors {
    typename Vectors<N>::V v[Line<N>::kHeadVectors];
};

template <std::size_t N>
SUPERB_INLINE HeadVectors<N> head_vectors(HeadWords w) {
    if constexpr (N == 16) {
        return {{Vectors<16>::of(w.w0, w.w1), Vectors<16>::of(w.w2, 0)}};
    } else {
        return {{Vectors<N>::of(w.w0, w.w1, w.w2)}};
    }
}

template <std::size_t N>
SUPERB_INLINE HeadWords words_of(const HeadVectors<N>& h) {
    if constexpr (N == 16) {
        return {h.v[0][0], h.v[0][1], h.v[1][0]};
    } else {
        return {h.v[0][0], h.v[0][1], h.v[0][2]};
    }
}

template <std::size_t N>
SUPERB_INLINE Line<N> laid_over(const Line<N>& tail, const HeadVectors<N>& head) {
    Line<N> line = tail;
    for (std::size_t j = 0; j < Line<N>::kHeadVectors; ++j) line.v[j] |= head.v[j];
    return line;
}

// A line with the head left out: the ending placed where the head ends.
template <std::size_t N>
SUPERB_INLINE void set_template(Line<N>& t, const LineEnding& ending, std::size_t at) {
    char text[sizeof t.v] = {};
    std::memcpy(text + at, ending.text, ending.length);
    std::memcpy(&t.v, text, sizeof t.v);
}

// The shortest line of a whole decade: the vectors within it need no test.
inline constexpr std::size_t kShortestDecadeLine = kLineStart.size() + 2 + kPositiveEnding.size() + 1;

template <std::size_t N>
SUPERB_INLINE void put_line(char* out, const Line<N>& line, std::size_t length) {
    for (std::size_t j = 0; j < Line<N>::kVectors; ++j)
        if (j * N < kShortestDecadeLine || j * N < length) put_vector<N>(out + j * N, line.v[j]);
}

// The ten lines of a decade whose verdicts are all the same, each the last
// stepped by the unit. Unrolled by two for lines of two or four vectors,
// where the compiler's own choice is slower.
template <std::size_t N>
SUPERB_INLINE char* put_uniform_decade(char* out, const Line<N>& first, const HeadVectors<N>& unit,
                                       std::size_t length) {
    Line<N> line = first;
    auto put = [&] {
        put_line<N>(out, line, length);
        out += length;
        for (std::size_t j = 0; j < Line<N>::kHeadVectors; ++j) line.v[j] += unit.v[j];
    };
    if constexpr (Line<N>::kVectors == 1) {
#pragma GCC unroll 10
        for (int k = 0; k < 10; ++k) put();
    } else {
#pragma GCC unroll 2
        for (int k = 0; k < 10; ++k) put();
    }
    return out;
}

// The first of ten values whose texts differ in the last digit only: x0 to
// x9 above zero, -x9 to -x0 below (-9 to -1 are only nine).
SUPERB_INLINE bool starts_decade(std::int64_t value) {
    return value >= 0 ? value % 10 == 0 : value <= -10 && value % 10 == -9;
}

// Writes the whole decades of one text length from line i on, while ten
// lines are left before end, and moves i and head on past them.
template <std::size_t N>
SUPERB_INLINE char* put_decades(char* out, LineHead& head, const LineEndings& endings,
                                const std::uint64_t* verdicts, std::size_t& i, std::size_t end) {
    const std::size_t length = head.length;
    const bool below_zero = head.value < 0;
    const std::size_t leading = kLineStart.size() + (below_zero ? 1 : 0);
    // Indexed by the verdict. Every line stores the vectors the longer,
    // negative line needs; the next overwrites what a positive one spills.
    Line<N> tails[2];
    set_template<N>(tails[0], endings.negative, length);
    set_template<N>(tails[1], endings.positive, length);
    const std::size_t lengths[2] = {length + endings.negative.length, length + endings.positive.length};
    static_assert(kNegativeEnding.size() > kPositiveEnding.size());
    const int direction = below_zero ? -1 : 1;
    HeadWords unit_step{}, tens_step{};
    add_to_byte(unit_step, length - 1, direction);
    const HeadVectors<N> unit = head_vectors<N>(unit_step);
    // A decade's head steps by an addition to its tens digit, but where that
    // carries or borrows (one decade in ten) or the length changes: there
    // the words are taken back and stepped digit by digit.
    const bool has_tens = length >= leading + 2;
    if (has_tens) add_to_byte(tens_step, length - 2, direction);
    const HeadVectors<N> tens = head_vectors<N>(tens_step);
    // Tens steps before the next carry or borrow: up to 9 above zero, down
    // to 0 below (to 1 where the tens digit leads: -10 is followed by -9).
    const char last_tens = below_zero ? (length - 2 == leading ? '1' : '0') : '9';
    auto tens_steps_before_carry = [&](HeadWords words) {
        return has_tens ? (byte_of(words, length - 2) - last_tens) * -direction : 0;
    };
    HeadVectors<N> head_now = head_vectors<N>(head.words);
    int tens_steps = tens_steps_before_carry(head.words);
    const std::size_t run_start = i;
    bool same_length = true;
    // The verdicts from line i on, 64 at a time (the second shift split so
    // that it never reaches 64), taken ten a decade.
    std::uint64_t window = 0;
    unsigned in_window = 0;
    for (std::size_t decades = (end - i) / 10; same_length && decades != 0; --decades) {
        if (in_window < 10) {
            window = verdicts[i / 64] >> (i % 64) | verdicts[i / 64 + 1] << (63 - i % 64) << 1;
            in_window = 64;
        }
        const std::uint64_t bits = window & 0x3ff;
        window >>= 10;
        in_window -= 10;
        if (bits == 0) {
            // The usual case: up to 10^8 under 1% of lines are positive.
            out = put_uniform_decade<N>(out, laid_over<N>(tails[0], head_now), unit, lengths[0]);
        } else if (bits == 0x3ff) {
            out = put_uniform_decade<N>(out, laid_over<N>(tails[1], head_now), unit, lengths[1]);
        } else {
            // About one decade in fifteen up to 10^8: tail and length by the
            // verdict without a branch, which no prime would let predict.
            HeadVectors<N> h = head_now;
            for (int k = 0; k < 10; ++k) {
                const std::size_t verdict = (bits >> k) & 1;
                put_line<N>(out, laid_over<N>(tails[verdict], h), lengths[0]);
                out += lengths[verdict];
                for (std::size_t j = 0; j < Line<N>::kHeadVectors; ++j) h.v[j] += unit.v[j];
            }
        }
        i += 10;
        if (tens_steps != 0) {
            for (std::size_t j = 0; j < Line<N>::kHeadVectors; ++j) head_now.v[j] += tens.v[j];
            --tens_steps;
        } else {
            HeadWords carried = words_of<N>(head_now);
            same_length = has_tens && step_digit(carried, length - 2, leading, below_zero);
            if (same_length) {
                head_now = head_vectors<N>(carried);
                tens_steps = tens_steps_before_carry(carried);
            }
        }
    }
    const std::int64_t next_value = head.value + static_cast<std::int64_t>(i - run_start);
    if (same_length) {
        head.words = words_of<N>(head_now);
        head.value = next_value;
    } else {
        head = head_of(next_value);
    }
    return out;
}

template <std::size_t N>
SUPERB_INLINE char* put_lines_with(char* out, LineHead& line_head, const LineEndings& endings,
                                   const std::uint64_t* verdicts, std::size_t first, std::size_t count) {
    std::size_t i = first;
    const std::size_t end = first + count;
    // A copy: line_head may alias the bytes written through out, and would
    // be loaded again after every store.
    LineHead head = line_head;
    while (i < end) {
        if (end - i >= 10 && starts_decade(head.value)) {
            out = put_decades<N>(out, head, endings, verdicts, i, end);
            continue;
        }
        // Few lines: the ends of a run and the values from -9 to 9.
        put_words(out, head.words);
        out += head.length;
        const LineEnding& ending = (verdicts[i / 64] >> (i % 64)) & 1 ? endings.positive : endings.negative;
        std::memcpy(out, ending.text, kEndingBytes);
        out += ending.length;
        // Stepped where the length stays: rendering anew costs far more.
        const bool below_zero = head.value < 0;
        if (step_digit(head.words, head.length - 1, kLineStart.size() + (below_zero ? 1 : 0), below_zero)) {
            ++head.value;
        } else {
            head = head_of(head.value + 1);
        }
        ++i;
    }
    line_head = head;
    return out;
}

}  // namespace

char* put_lines_baseline(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                         std::size_t first, std::size_t count) {
    return put_lines_with<16>(out, head, endings, verdicts, first, count);
}

#if SUPERB_X86_PATHS
__attribute__((target("avx2"))) char* put_lines_avx2(char* out, LineHead& head, const LineEndings& endings,
                                                     const std::uint64_t* verdicts, std::size_t first,
                                                     std::size_t count) {
    return put_lines_with<32>(out, head, endings, verdicts, first, count);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) char* put_lines_avx512(char* out, LineHead& head,
                                                                            const LineEndings& endings,
                                                                            const std::uint64_t* verdicts,
                                                                            std::size_t first,
                                                                            std::size_t count) {
    return put_lines_with<64>(out, head, endings, verdicts, first, count);
}
#endif

LineHead head_of(std::int64_t value) {
    char text[sizeof LineHead{}.words] = {};
    std::memcpy(text, kLineStart.data(), kLineStart.size());
    const char* end = std::to_chars(text + kLineStart.size(), std::end(text), value).ptr;

    LineHead head{};
    std::memcpy(&head.words, text, sizeof text);
    head.length = static_cast<std::size_t>(end - text);
    head.value = value;
    return head;
}

LineEndings make_line_endings() {
    // Chosen up front, once, rather than at the first block's lines.
    chosen_path();
    LineEndings endings{};
    auto fill = [](LineEnding& e, std::string_view text) {
        std::memcpy(e.text, text.data(), text.size());
        std::memcpy(e.text + text.size(), kNewline, sizeof kNewline - 1);
        e.length = text.size() + sizeof kNewline - 1;
    };
    fill(endings.negative, kNegativeEnding);
    fill(endings.positive, kPositiveEnding);
    return endings;
}

char* put_lines(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                std::size_t first, std::size_t count) {
    switch (chosen_path()) {
#if SUPERB_X86_PATHS
        case CpuPath::avx2: return put_lines_avx2(out, head, endings, verdicts, first, count);
        case CpuPath::avx512: return put_lines_avx512(out, head, endings, verdicts, first, count);
#endif
        default: return put_lines_baseline(out, head, endings, verdicts, first, count);
    }
}

}  // namespace superb

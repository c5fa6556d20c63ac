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
// never leaves its byte, so adding to a lane adds to a byte. They are
// passed by value only inside one entry point, so the warning about passing
// them between code built for different CPUs does not apply here.
#pragma GCC diagnostic ignored "-Wpsabi"
// Each vector is stored in one move, through a type that may be unaligned
// and alias anything (declared by typedef, which keeps that alignment).
// Each size has its own specialization: the compiler does not take a
// vector's size from a template parameter.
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

// What the lines of every decade of one text length share: the line
// without its head for each verdict (indexed by it), the lengths of both,
// and the step from one line's head to the next. Every line stores the
// vectors the longer, negative line needs; the next overwrites what a
// positive one spills.
template <std::size_t N>
struct DecadeLines {
    Line<N> tails[2];
    std::size_t lengths[2];
    HeadVectors<N> unit;
};

template <std::size_t N>
SUPERB_INLINE DecadeLines<N> decade_lines(const LineEndings& endings, std::size_t length, int direction) {
    static_assert(kNegativeEnding.size() > kPositiveEnding.size());
    DecadeLines<N> lines;
    set_template<N>(lines.tails[0], endings.negative, length);
    set_template<N>(lines.tails[1], endings.positive, length);
    lines.lengths[0] = length + endings.negative.length;
    lines.lengths[1] = length + endings.positive.length;
    HeadWords unit_step{};
    add_to_byte(unit_step, length - 1, direction);
    lines.unit = head_vectors<N>(unit_step);
    return lines;
}

// The ten lines of the decade whose first head is `head`, their verdicts in
// bits 0 to 9 of `bits`.
template <std::size_t N>
SUPERB_INLINE char* put_decade(char* out, const DecadeLines<N>& lines, const HeadVectors<N>& head,
                               std::uint64_t bits) {
    // The usual case: up to 10^8 under 1% of lines are positive.
    if (bits == 0)
        return put_uniform_decade<N>(out, laid_over<N>(lines.tails[0], head), lines.unit, lines.lengths[0]);
    if (bits == 0x3ff)
        return put_uniform_decade<N>(out, laid_over<N>(lines.tails[1], head), lines.unit, lines.lengths[1]);
    // About one decade in fifteen up to 10^8: the tail and the length by the
    // verdict without a branch, which no prime would let predict.
    HeadVectors<N> h = head;
    for (int k = 0; k < 10; ++k) {
        const std::size_t verdict = (bits >> k) & 1;
        put_line<N>(out, laid_over<N>(lines.tails[verdict], h), lines.lengths[0]);
        out += lines.lengths[verdict];
        for (std::size_t j = 0; j < Line<N>::kHeadVectors; ++j) h.v[j] += lines.unit.v[j];
    }
    return out;
}

// The verdicts of lines i to i + 9, taken from a window of 64 read at once.
class TenVerdicts {
public:
    SUPERB_INLINE explicit TenVerdicts(const std::uint64_t* verdicts) : verdicts_(verdicts) {}

    SUPERB_INLINE std::uint64_t at(std::size_t i) {
        if (left_ < 10) {
            // The second shift is split so that neither reaches 64.
            window_ = verdicts_[i / 64] >> (i % 64) | verdicts_[i / 64 + 1] << (63 - i % 64) << 1;
            left_ = 64;
        }
        const std::uint64_t bits = window_ & 0x3ff;
        window_ >>= 10;
        left_ -= 10;
        return bits;
    }

private:
    const std::uint64_t* verdicts_;
    std::uint64_t window_ = 0;
    unsigned left_ = 0;
};

// The head of a decade's first line, and how it steps to the next decade's:
// by an addition to its tens digit, but where that carries or borrows (one
// decade in ten) the words are taken back and stepped digit by digit.
template <std::size_t N>
class DecadeHead {
public:
    SUPERB_INLINE DecadeHead(HeadWords words, std::size_t length, bool below_zero)
        : length_(length), below_zero_(below_zero), leading_(kLineStart.size() + (below_zero ? 1 : 0)),
          has_tens_(length >= leading_ + 2),
          // Tens steps before the next carry or borrow run up to 9 above
          // zero, down to 0 below (to 1 where the tens digit leads: -10 is
          // followed by -9).
          last_tens_(below_zero ? (length - 2 == leading_ ? '1' : '0') : '9'),
          vectors_(head_vectors<N>(words)), tens_steps_(tens_steps_before_carry(words)) {
        HeadWords tens_step{};
        if (has_tens_) add_to_byte(tens_step, length - 2, below_zero ? -1 : 1);
        tens_ = head_vectors<N>(tens_step);
    }

    SUPERB_INLINE const HeadVectors<N>& vectors() const { return vectors_; }
    SUPERB_INLINE HeadWords words() const { return words_of<N>(vectors_); }

    // Moves on to the next decade; false where its text has another length.
    SUPERB_INLINE bool step() {
        if (tens_steps_ != 0) {
            for (std::size_t j = 0; j < Line<N>::kHeadVectors; ++j) vectors_.v[j] += tens_.v[j];
            --tens_steps_;
            return true;
        }
        HeadWords carried = words();
        if (!has_tens_ || !step_digit(carried, length_ - 2, leading_, below_zero_)) return false;
        vectors_ = head_vectors<N>(carried);
        tens_steps_ = tens_steps_before_carry(carried);
        return true;
    }

private:
    SUPERB_INLINE int tens_steps_before_carry(HeadWords words) const {
        return has_tens_ ? (byte_of(words, length_ - 2) - last_tens_) * (below_zero_ ? 1 : -1) : 0;
    }

    std::size_t length_;
    bool below_zero_;
    std::size_t leading_;
    bool has_tens_;
    char last_tens_;
    HeadVectors<N> vectors_;
    HeadVectors<N> tens_;
    int tens_steps_;
};

// Writes the whole decades of one text length from line i on, while ten
// lines are left before end, and moves i and head on past them.
template <std::size_t N>
SUPERB_INLINE char* put_decades(char* out, LineHead& head, const LineEndings& endings,
                                const std::uint64_t* verdicts, std::size_t& i, std::size_t end) {
    const bool below_zero = head.value < 0;
    const DecadeLines<N> lines = decade_lines<N>(endings, head.length, below_zero ? -1 : 1);
    DecadeHead<N> decade(head.words, head.length, below_zero);
    TenVerdicts ten(verdicts);
    const std::size_t first = i;
    bool same_length = true;
    for (std::size_t decades = (end - i) / 10; same_length && decades != 0; --decades) {
        out = put_decade<N>(out, lines, decade.vectors(), ten.at(i));
        i += 10;
        same_length = decade.step();
    }
    const std::int64_t next_value = head.value + static_cast<std::int64_t>(i - first);
    head = same_length ? LineHead{decade.words(), head.length, next_value} : head_of(next_value);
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

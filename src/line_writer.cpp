#include "line_writer.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

// Forced inline: GCC leaves some of these out of line, and the loops then
// lose their vectors' registers (8% slower to /dev/null on Zen 5).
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

// A line is stored in 16-byte vectors: SSE2 on x86-64, NEON on arm64, and
// pairs of words where the baseline has no vector unit. Their lanes are 64-bit, but
// a digit never leaves its byte, so adding to a lane adds to a byte.
using Vector = std::uint64_t __attribute__((vector_size(kVectorBytes)));
// A vector is stored in one move, through a type that may be unaligned and
// alias anything (declared by typedef, which keeps that alignment).
typedef std::uint64_t UnalignedVector __attribute__((vector_size(kVectorBytes), aligned(1), may_alias));
static_assert(alignof(UnalignedVector) == 1);

SUPERB_INLINE void put_vector(char* out, Vector v) { *reinterpret_cast<UnalignedVector*>(out) = v; }

inline constexpr std::size_t kHeadVectors = (sizeof LineHead{}.words + kVectorBytes - 1) / kVectorBytes;

struct Line {
    Vector v[kLineVectors];
};

// The head's vectors are built in registers: words stored one by one and
// loaded back whole stall the load until the stores reach the cache.
struct HeadVectors {
    Vector v[kHeadVectors];
};
static_assert(kHeadVectors == 2);

SUPERB_INLINE HeadVectors head_vectors(HeadWords w) { return {{Vector{w.w0, w.w1}, Vector{w.w2, 0}}}; }

SUPERB_INLINE HeadWords words_of(const HeadVectors& h) { return {h.v[0][0], h.v[0][1], h.v[1][0]}; }

// Returns the line whose head is `head` and whose ending is in `tail`.
SUPERB_INLINE Line whole_line(const HeadVectors& head, const Line& tail) {
    Line line = tail;
    for (std::size_t j = 0; j < kHeadVectors; ++j) line.v[j] |= head.v[j];
    return line;
}

// Sets t to a line with the head left out: the ending placed where the head ends.
SUPERB_INLINE void set_tail(Line& t, const LineEnding& ending, std::size_t at) {
    char text[sizeof t.v] = {};
    std::memcpy(text + at, ending.text, ending.length);
    std::memcpy(&t.v, text, sizeof t.v);
}

// The vectors within the shortest line of a whole decade need no test.
inline constexpr std::size_t kShortestDecadeLine = kLineStart.size() + 2 + kPositiveEnding.size() + 1;

// Stores the vectors of a line of `length` bytes; the next line overwrites
// what it spills. The last vector, which few lines reach, is left out where
// it may be (a fifth faster to /dev/null on Zen 5).
SUPERB_INLINE void put_line(char* out, const Line& line, std::size_t length) {
    static_assert(kLineVectors * kVectorBytes <= kLineRoom);
    for (std::size_t j = 0; j < kLineVectors; ++j)
        if (j * kVectorBytes < kShortestDecadeLine || j * kVectorBytes < length)
            put_vector(out + j * kVectorBytes, line.v[j]);
}

// Writes the ten lines of a decade whose verdicts are all the same, each
// the last stepped by the unit. The loop is unrolled by two, which is
// faster than the compiler's own choice.
SUPERB_INLINE char* put_uniform_decade(char* out, const Line& first, const HeadVectors& unit,
                                       std::size_t length) {
    Line line = first;
#pragma GCC unroll 2
    for (int k = 0; k < 10; ++k) {
        put_line(out, line, length);
        out += length;
        for (std::size_t j = 0; j < kHeadVectors; ++j) line.v[j] += unit.v[j];
    }
    return out;
}

// Tells whether value starts ten values whose texts differ in the last
// digit only: x0 to x9 above zero, -x9 to -x0 below (-9 to -1 are only nine).
SUPERB_INLINE bool starts_decade(std::int64_t value) {
    return value >= 0 ? value % 10 == 0 : value <= -10 && value % 10 == -9;
}

// Holds what the lines of every decade of one text length share: the line
// without its head for each verdict (indexed by it), the lengths of both,
// and the step from one line's head to the next. Every line stores the
// vectors the longer, negative line needs; the next overwrites what a
// positive one spills.
struct DecadeLines {
    Line tails[2];
    std::size_t lengths[2];
    HeadVectors unit;
};

SUPERB_INLINE DecadeLines decade_lines(const LineEndings& endings, std::size_t length, int direction) {
    static_assert(kNegativeEnding.size() > kPositiveEnding.size());
    DecadeLines lines;
    set_tail(lines.tails[0], endings.negative, length);
    set_tail(lines.tails[1], endings.positive, length);
    lines.lengths[0] = length + endings.negative.length;
    lines.lengths[1] = length + endings.positive.length;
    HeadWords unit_step{};
    add_to_byte(unit_step, length - 1, direction);
    lines.unit = head_vectors(unit_step);
    return lines;
}

// Writes the ten lines of the decade whose first head is `head`, their
// verdicts in bits 0 to 9 of `bits`.
SUPERB_INLINE char* put_decade(char* out, const DecadeLines& lines, const HeadVectors& head,
                               std::uint64_t bits) {
    // Uniform decades are the usual case: up to 10^8 under 1% of lines are positive.
    if (bits == 0)
        return put_uniform_decade(out, whole_line(head, lines.tails[0]), lines.unit, lines.lengths[0]);
    if (bits == 0x3ff)
        return put_uniform_decade(out, whole_line(head, lines.tails[1]), lines.unit, lines.lengths[1]);
    // About one decade in fifteen up to 10^8 is mixed: the verdict picks the
    // tail and the length without a branch, which no prime would let predict.
    HeadVectors h = head;
    for (int k = 0; k < 10; ++k) {
        const std::size_t verdict = (bits >> k) & 1;
        put_line(out, whole_line(h, lines.tails[verdict]), lines.lengths[0]);
        out += lines.lengths[verdict];
        for (std::size_t j = 0; j < kHeadVectors; ++j) h.v[j] += lines.unit.v[j];
    }
    return out;
}

// Gives the verdicts of lines i to i + 9, taken from a window of 64 read at once.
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

// Holds the head of a decade's first line and steps it to the next decade's:
// by an addition to its tens digit, but where that carries or borrows (one
// decade in ten) the words are taken back and stepped digit by digit.
class DecadeHead {
public:
    SUPERB_INLINE DecadeHead(HeadWords words, std::size_t length, bool below_zero)
        : length_(length), below_zero_(below_zero), leading_(kLineStart.size() + (below_zero ? 1 : 0)),
          has_tens_(length >= leading_ + 2),
          // Tens steps before the next carry or borrow run up to 9 above
          // zero, down to 0 below (to 1 where the tens digit leads: -10 is
          // followed by -9).
          last_tens_(below_zero ? (length - 2 == leading_ ? '1' : '0') : '9'), vectors_(head_vectors(words)),
          tens_steps_(tens_steps_before_carry(words)) {
        HeadWords tens_step{};
        if (has_tens_) add_to_byte(tens_step, length - 2, below_zero ? -1 : 1);
        tens_ = head_vectors(tens_step);
    }

    SUPERB_INLINE const HeadVectors& vectors() const { return vectors_; }
    SUPERB_INLINE HeadWords words() const { return words_of(vectors_); }

    // Moves on to the next decade; false where its text has another length.
    SUPERB_INLINE bool step() {
        if (tens_steps_ != 0) {
            for (std::size_t j = 0; j < kHeadVectors; ++j) vectors_.v[j] += tens_.v[j];
            --tens_steps_;
            return true;
        }
        HeadWords carried = words();
        if (!has_tens_ || !step_digit(carried, length_ - 2, leading_, below_zero_)) return false;
        vectors_ = head_vectors(carried);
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
    HeadVectors vectors_;
    HeadVectors tens_;
    int tens_steps_;
};

// Writes the whole decades of one text length from line i on, while ten
// lines are left before end, and moves i and head on past them.
SUPERB_INLINE char* put_decades(char* out, LineHead& head, const LineEndings& endings,
                                const std::uint64_t* verdicts, std::size_t& i, std::size_t end) {
    const bool below_zero = head.value < 0;
    const DecadeLines lines = decade_lines(endings, head.length, below_zero ? -1 : 1);
    DecadeHead decade(head.words, head.length, below_zero);
    TenVerdicts ten(verdicts);
    const std::size_t first = i;
    bool same_length = true;
    for (std::size_t decades = (end - i) / 10; same_length && decades != 0; --decades) {
        out = put_decade(out, lines, decade.vectors(), ten.at(i));
        i += 10;
        same_length = decade.step();
    }
    const std::int64_t next_value = head.value + static_cast<std::int64_t>(i - first);
    head = same_length ? LineHead{decade.words(), head.length, next_value} : head_of(next_value);
    return out;
}

}  // namespace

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

char* put_lines(char* out, LineHead& line_head, const LineEndings& endings, const std::uint64_t* verdicts,
                std::size_t first, std::size_t count) {
    std::size_t i = first;
    const std::size_t end = first + count;
    // The head is copied: line_head may alias the bytes written through
    // out, and would be loaded again after every store.
    LineHead head = line_head;
    while (i < end) {
        if (end - i >= 10 && starts_decade(head.value)) {
            out = put_decades(out, head, endings, verdicts, i, end);
            continue;
        }
        // Few lines come here: the ends of a run and the values from -9 to 9.
        put_words(out, head.words);
        out += head.length;
        const LineEnding& ending = (verdicts[i / 64] >> (i % 64)) & 1 ? endings.positive : endings.negative;
        std::memcpy(out, ending.text, kEndingBytes);
        out += ending.length;
        // The head is stepped where its length stays: rendering anew costs far more.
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

}  // namespace superb

#include "line_writer.hpp"

#include <bit>
#include <cstring>

namespace superb {
namespace {

// Writes the decimal text of magnitude ending just before `end`, two digits
// per step from a table of pairs: half the divisions of one digit per step.
char* format_backwards(char* end, std::uint64_t magnitude) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (magnitude >= 100) {
        std::size_t pair = 2 * (magnitude % 100);
        magnitude /= 100;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (magnitude >= 10) {
        std::size_t pair = 2 * magnitude;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    } else {
        *--end = static_cast<char>('0' + magnitude);
    }
    return end;
}

// A head's text in three plain values rather than an array: the hot loop
// keeps them in registers, where an array indexed at run time would live
// in memory.
struct Words {
    std::uint64_t w0, w1, w2;
};

// Where byte k of the text lies within its word, as a shift.
int shift_of(std::size_t k) {
    return std::endian::native == std::endian::little ? static_cast<int>(8 * (k % 8))
                                                      : static_cast<int>(8 * (7 - k % 8));
}

char byte_of(Words w, std::size_t k) {
    std::uint64_t word = k < 8 ? w.w0 : k < 16 ? w.w1 : w.w2;
    return static_cast<char>(word >> shift_of(k));
}

// Adds delta to byte k alone. The callers keep every digit within '0' - 1
// to '9' + 1, so nothing carries into a neighbouring byte. (A branch per
// word, not a reference chosen by k: that would move the words to memory.)
void add_to_byte(Words& w, std::size_t k, int delta) {
    std::uint64_t step = static_cast<std::uint64_t>(static_cast<std::int64_t>(delta)) << shift_of(k);
    if (k < 8) {
        w.w0 += step;
    } else if (k < 16) {
        w.w1 += step;
    } else {
        w.w2 += step;
    }
}

// Steps the digit at k by one in the value's direction (up above zero;
// below zero the magnitude goes down), carrying through nines or borrowing
// through zeros. False where the text would change length instead: the
// caller renders it anew.
bool step_digit(Words& w, std::size_t k, std::size_t leading, bool below_zero) {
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

// Sixteen bytes of a line in one vector register, stored with one move.
// Its lanes are 64-bit, but a digit never leaves its byte, so adding to a
// lane adds to a byte. Elsewhere than GCC and Clang, two words do the same
// in two moves.
#if defined(__GNUC__)
using Vector16 = std::uint64_t __attribute__((vector_size(16)));
// GCC splits a memcpy of a vector into its lanes; a store through an
// unaligned type that may alias anything is one move.
using UnalignedVector16 = std::uint64_t __attribute__((vector_size(16), aligned(1), may_alias));
void put_vector(char* out, Vector16 b) { *reinterpret_cast<UnalignedVector16*>(out) = b; }
#else
struct Vector16 {
    std::uint64_t lo, hi;
    Vector16& operator+=(Vector16 b) { return lo += b.lo, hi += b.hi, *this; }
    friend Vector16 operator|(Vector16 a, Vector16 b) { return {a.lo | b.lo, a.hi | b.hi}; }
};
void put_vector(char* out, Vector16 b) { std::memcpy(out, &b, sizeof b); }
#endif

Vector16 vector_of(std::uint64_t lo, std::uint64_t hi) { return Vector16{lo, hi}; }

// A line as vectors with the head left out: the ending placed where the head
// ends. Every line of a run of decades is its head laid over this.
struct Template {
    Vector16 b0, b1, b2, b3;
};
static_assert(sizeof(Template) == kLineVectors * kVectorBytes);

Template template_of(const LineEnding& ending, std::size_t at) {
    char text[sizeof(Template)] = {};
    std::memcpy(text + at, ending.text, ending.length);
    Template t;
    std::memcpy(&t, text, sizeof t);
    return t;
}

// A line from the template, with the head's vectors b0 and b1 laid over it.
void put_line(char* out, Vector16 b0, Vector16 b1, const Template& tail, bool four_vectors) {
    put_vector(out, b0);
    put_vector(out + kVectorBytes, b1);
    put_vector(out + 2 * kVectorBytes, tail.b2);
    if (four_vectors) put_vector(out + 3 * kVectorBytes, tail.b3);
}

// The ten lines of a decade whose verdicts are all the same: every line is
// the template, with the head's vectors b0 and b1 laid over it, its last
// digit stepped by the units; nothing is left to decide. Unrolled whole,
// the loop would need more registers than there are.
char* put_uniform_decade(char* out, Vector16 b0, Vector16 b1, Vector16 unit0, Vector16 unit1,
                         const Template& tail, std::size_t line) {
    const bool four_vectors = line > 3 * kVectorBytes;
#pragma GCC unroll 2
    for (int k = 0; k < 10; ++k) {
        put_line(out, b0, b1, tail, four_vectors);
        out += line;
        b0 += unit0;
        b1 += unit1;
    }
    return out;
}

// The first value of ten whose texts differ in the last digit only: from
// x0 to x9 above zero, from -x9 to -x0 below (-9 to -1 are only nine).
bool starts_decade(std::int64_t value) {
    return value >= 0 ? value % 10 == 0 : value <= -10 && value % 10 == -9;
}

}  // namespace

LineHead head_of(std::int64_t value) {
    char text[sizeof LineHead{}.words] = {};
    std::memcpy(text, kLineStart.data(), kLineStart.size());
    char digits[24];
    char* end = digits + sizeof digits;
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* begin = format_backwards(end, magnitude);
    if (value < 0) *--begin = '-';
    std::memcpy(text + kLineStart.size(), begin, static_cast<std::size_t>(end - begin));

    LineHead head{};
    std::memcpy(head.words, text, sizeof text);
    head.length = kLineStart.size() + static_cast<std::size_t>(end - begin);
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

char* put_lines(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                std::size_t first, std::size_t count) {
    std::size_t i = first;
    const std::size_t end = first + count;
    while (i < end) {
        if (end - i < 10 || !starts_decade(head.value)) {
            // Lines outside whole decades are few: the ends of a run and the
            // values from -9 to 9. Each is written from a fresh head.
            std::memcpy(out, head.words, sizeof head.words);
            out += head.length;
            const LineEnding& ending =
                (verdicts[i / 64] >> (i % 64)) & 1 ? endings.positive : endings.negative;
            std::memcpy(out, ending.text, kEndingBytes);
            out += ending.length;
            head = head_of(head.value + 1);
            ++i;
            continue;
        }

        // Whole decades of one length. The line lives in registers as vectors:
        // the head's words laid over the template of an ending. A
        // digit steps by an addition, and nothing is stored that is read
        // back soon (bytes stored into a head that is then loaded whole
        // stall the load).
        const bool below_zero = head.value < 0;
        const std::size_t length = head.length;
        const std::size_t leading = kLineStart.size() + (below_zero ? 1 : 0);
        const LineEnding& negative = endings.negative;
        const std::size_t line = length + negative.length;
        const bool four_vectors = line > 3 * kVectorBytes;
        const Template negative_tail = template_of(negative, length);
        const Template positive_tail = template_of(endings.positive, length);
        Words unit{};
        add_to_byte(unit, length - 1, below_zero ? -1 : 1);
        const Vector16 unit0 = vector_of(unit.w0, unit.w1), unit1 = vector_of(unit.w2, 0);
        Words w{head.words[0], head.words[1], head.words[2]};
        std::int64_t value = head.value;
        bool same_length = true;
        while (same_length && end - i >= 10) {
            // Ten verdicts from at most two words; the second shift is split
            // so that it never reaches 64.
            std::uint64_t bits = verdicts[i / 64] >> (i % 64) | verdicts[i / 64 + 1] << (63 - i % 64) << 1;
            bits &= 0x3ff;
            const Vector16 head0 = vector_of(w.w0, w.w1), head1 = vector_of(w.w2, 0);
            if (bits == 0) {
                // The usual case: up to 10^8 under 1% of lines are positive.
                out = put_uniform_decade(out, head0 | negative_tail.b0, head1 | negative_tail.b1, unit0,
                                         unit1, negative_tail, line);
            } else if (bits == 0x3ff) {
                // Below zero, every value.
                out = put_uniform_decade(out, head0 | positive_tail.b0, head1 | positive_tail.b1, unit0,
                                         unit1, positive_tail, length + endings.positive.length);
            } else {
                Vector16 b0 = head0 | negative_tail.b0, b1 = head1 | negative_tail.b1;
                for (int k = 0; k < 10; ++k) {
                    put_line(out, b0, b1, negative_tail, four_vectors);
                    if ((bits >> k) & 1) {
                        std::memcpy(out + length, endings.positive.text, kEndingBytes);
                        out += length + endings.positive.length;
                    } else {
                        out += line;
                    }
                    b0 += unit0;
                    b1 += unit1;
                }
            }
            i += 10;
            value += 10;
            same_length = length >= leading + 2 && step_digit(w, length - 2, leading, below_zero);
        }
        if (same_length) {
            head.words[0] = w.w0;
            head.words[1] = w.w1;
            head.words[2] = w.w2;
            head.value = value;
        } else {
            head = head_of(value);
        }
    }
    return out;
}

}  // namespace superb

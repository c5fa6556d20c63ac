#include "line_writer.hpp"

#include <algorithm>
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

// Where byte k of a head's text lies within words[k / 8], as a shift.
int shift_of(std::size_t k) {
    return std::endian::native == std::endian::little ? static_cast<int>(8 * (k % 8))
                                                      : static_cast<int>(8 * (7 - k % 8));
}

// The three words that add delta to byte k of a head's text alone (the
// callers keep every digit within '0' - 1 .. '9' + 1, so nothing carries
// into a neighbouring byte). Three plain values, not an array indexed by
// k / 8: the decade loop keeps them in registers.
struct ByteStep {
    std::uint64_t w0, w1, w2;
};

ByteStep step_of_byte(std::size_t k, int delta) {
    std::uint64_t step = static_cast<std::uint64_t>(static_cast<std::int64_t>(delta)) << shift_of(k);
    return {k / 8 == 0 ? step : 0, k / 8 == 1 ? step : 0, k / 8 == 2 ? step : 0};
}

// The first value of ten whose texts differ in the last digit only: from
// x0 to x9 above zero, from -x9 to -x0 below (-9 to -1 are only nine).
bool starts_decade(std::int64_t value) {
    return value >= 0 ? value % 10 == 0 : value <= -10 && value % 10 == -9;
}

// How many decades from head's on are told apart by their tens digit alone,
// before it would carry or, below zero, the text would shorten.
std::int64_t decades_before_carry(const LineHead& head) {
    if (head.value < 10 && head.value >= 0) return 1;
    std::size_t tens = head.length - 2;
    int digit = static_cast<char>(head.words[tens / 8] >> shift_of(tens)) - '0';
    if (head.value >= 0) return 10 - digit;
    bool leading = tens == kLineStart.size() + 1;  // after the minus sign
    return leading ? digit : digit + 1;
}

// A head's text from registers, as three stores. Gathered into an array
// first, the words would go through the stack and be read back wider than
// they were stored, which stalls.
inline void put_words(char* out, std::uint64_t w0, std::uint64_t w1, std::uint64_t w2) {
    std::memcpy(out, &w0, 8);
    std::memcpy(out + 8, &w1, 8);
    std::memcpy(out + 16, &w2, 8);
}

}  // namespace

LineHead head_of(std::int64_t value) {
    char text[sizeof LineHead{}.words] = {};
    std::memcpy(text, kLineStart.data(), kLineStart.size());
    char digits[24];
    char* end = digits + sizeof digits;
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    char* begin = format_backwards(end, magnitude);
    if (value < 0) *--begin = '-';
    std::memcpy(text + kLineStart.size(), begin, static_cast<std::size_t>(end - begin));

    LineHead head{};
    std::memcpy(head.words, text, sizeof text);
    head.length = kLineStart.size() + static_cast<std::size_t>(end - begin);
    head.value = value;
    return head;
}

Endings make_endings() {
    Endings endings{};
    auto fill = [](Ending& e, std::string_view text) {
        std::memcpy(e.text, text.data(), text.size());
        std::memcpy(e.text + text.size(), kNewline, sizeof kNewline - 1);
        e.length = text.size() + sizeof kNewline - 1;
    };
    fill(endings.negative, kNegativeEnding);
    fill(endings.positive, kPositiveEnding);
    return endings;
}

char* put_lines(char* out, LineHead& head, const Endings& endings,
                const std::uint64_t* verdicts, std::size_t first, std::size_t count) {
    std::size_t i = first;
    const std::size_t end = first + count;
    while (i < end) {
        if (end - i < 10 || !starts_decade(head.value)) {
            // Lines outside whole decades are few: the ends of a run and the
            // values from -9 to 9. Each is written from a fresh head.
            std::memcpy(out, head.words, sizeof head.words);
            out += head.length;
            const Ending& ending =
                (verdicts[i / 64] >> (i % 64)) & 1 ? endings.positive : endings.negative;
            std::memcpy(out, ending.text, kEndingBytes);
            out += ending.length;
            head = head_of(head.value + 1);
            ++i;
            continue;
        }

        // Whole decades whose texts differ only in the last two digits: the
        // head lives in three registers, a digit steps by an addition, and
        // nothing is stored that is read back soon (a byte stored into a
        // head that is then copied out whole stalls the copy).
        const auto decades = static_cast<std::size_t>(
            std::min<std::int64_t>(decades_before_carry(head),
                                   static_cast<std::int64_t>((end - i) / 10)));
        const int direction = head.value < 0 ? -1 : 1;
        const std::size_t length = head.length;
        const ByteStep unit = step_of_byte(length - 1, direction);
        const ByteStep ten = step_of_byte(length - 2, direction);
        const Ending negative = endings.negative;
        std::uint64_t w0 = head.words[0], w1 = head.words[1], w2 = head.words[2];
        for (std::size_t d = 0; d < decades; ++d) {
            // Ten verdicts from at most two words; the second shift is split
            // so that it never reaches 64.
            std::uint64_t bits = verdicts[i / 64] >> (i % 64) |
                                 verdicts[i / 64 + 1] << (63 - i % 64) << 1;
            bits &= 0x3ff;
            if (bits == 0) {
                // No positive verdict among the ten, the usual case (up to
                // 10^8 under 1% of lines are positive): every line has the
                // same length, and the loop has nothing left to decide.
                for (int k = 0; k < 10; ++k) {
                    put_words(out, w0, w1, w2);
                    std::memcpy(out + length, negative.text, kEndingBytes);
                    out += length + negative.length;
                    w0 += unit.w0;
                    w1 += unit.w1;
                    w2 += unit.w2;
                }
            } else {
                for (int k = 0; k < 10; ++k) {
                    put_words(out, w0, w1, w2);
                    out += length;
                    const Ending& ending = (bits >> k) & 1 ? endings.positive : negative;
                    std::memcpy(out, ending.text, kEndingBytes);
                    out += ending.length;
                    w0 += unit.w0;
                    w1 += unit.w1;
                    w2 += unit.w2;
                }
            }
            // Back ten units, on one ten.
            w0 += ten.w0 - 10 * unit.w0;
            w1 += ten.w1 - 10 * unit.w1;
            w2 += ten.w2 - 10 * unit.w2;
            i += 10;
        }
        head = head_of(head.value + 10 * static_cast<std::int64_t>(decades));
    }
    return out;
}

}  // namespace superb

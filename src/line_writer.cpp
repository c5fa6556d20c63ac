#include "line_writer.hpp"

#include <algorithm>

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

}  // namespace

LineHead head_of(std::int64_t value) {
    LineHead head{};
    head.value = value;
    char digits[24];
    char* end = digits + sizeof digits;
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    char* begin = format_backwards(end, magnitude);
    if (value < 0) *--begin = '-';
    std::memcpy(head.text, kLineStart.data(), kLineStart.size());
    std::memcpy(head.text + kLineStart.size(), begin, static_cast<std::size_t>(end - begin));
    head.length = kLineStart.size() + static_cast<std::size_t>(end - begin);
    head.last = head.text[head.length - 1];
    return head;
}

void step_carry(LineHead& head) {
    // head.value is already the new value; the text still shows the old one.
    char* digit = head.text + head.length - 1;
    *digit = head.last;
    if (head.value > 0) {
        while (*digit == '9') *digit-- = '0';
        if (*digit >= '0' && *digit <= '8') {
            ++*digit;
            head.last = head.text[head.length - 1];
            return;
        }
    } else if (head.value < 0) {
        while (*digit == '0') *digit-- = '9';
        // A leading 1 that would become 0 shortens the text.
        if (*digit > '1' || (*digit == '1' && digit[-1] != '-')) {
            --*digit;
            head.last = head.text[head.length - 1];
            return;
        }
    }
    head = head_of(head.value);
}

char* put_lines(char* out, LineHead& head, const Endings& endings,
                const std::uint64_t* verdicts, std::size_t first, std::size_t count) {
    for (std::size_t i = first, end = first + count; i < end;) {
        // A run of lines that differ in their last digit only: up to the
        // next carry, or below zero up to the next borrow or to zero itself.
        const bool below_zero = head.value < 0;
        std::size_t run = below_zero
            ? std::min<std::size_t>(static_cast<std::size_t>(head.last - '0') + 1,
                                    static_cast<std::size_t>(-head.value))
            : static_cast<std::size_t>('9' - head.last) + 1;
        run = std::min(run, end - i);

        // The head after the run, made before the run is written: a carry
        // stores single bytes, and a copy of them read back at once would
        // wait for those stores (a narrow store does not forward to a wide
        // load). A run later they have long reached the cache.
        const char direction = below_zero ? -1 : 1;
        LineHead next = head;
        next.value += static_cast<std::int64_t>(run) - 1;
        next.last = static_cast<char>(head.last + direction * static_cast<char>(run - 1));
        step(next);

        // Plain locals: stores through `out` may alias the head, which would
        // otherwise send every field back to memory on every line.
        char text[kHeadBytes];
        std::memcpy(text, head.text, kHeadBytes);
        const std::size_t length = head.length;
        char last = head.last;
        for (std::size_t stop = i + run; i < stop; ++i) {
            std::memcpy(out, text, kHeadBytes);
            out[length - 1] = last;
            out += length;
            const Ending& ending = (verdicts[i / 64] >> (i % 64)) & 1 ? endings.positive
                                                                       : endings.negative;
            std::memcpy(out, ending.text, kEndingBytes);
            out += ending.length;
            last = static_cast<char>(last + direction);
        }
        head = next;
    }
    return out;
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

}  // namespace superb

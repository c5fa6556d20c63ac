#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform.hpp"

// Assembles the verdict lines: "Liczba ", the value in decimal, and one of
// the two endings. The decimal text is kept between lines and stepped in
// place, since most steps change only its last digit.
namespace superb {

inline constexpr std::string_view kLineStart = "Liczba ";
inline constexpr std::string_view kPositiveEnding = " jest liczba  superBpierwsza";
inline constexpr std::string_view kNegativeEnding = " nie jest liczba superBpierwsza";

// Lines are copied in fixed-size slots, which compile to a few vector moves
// instead of a call; a slot may spill past the line into bytes that the next
// line overwrites.
inline constexpr std::size_t kSlot = 16;
inline constexpr std::size_t round_to_slot(std::size_t n) { return (n + kSlot - 1) / kSlot * kSlot; }

inline constexpr std::size_t kLongestValue = 11;  // "-2147483648"
inline constexpr std::size_t kHeadBytes = round_to_slot(kLineStart.size() + kLongestValue);
inline constexpr std::size_t kEndingBytes =
    round_to_slot(kNegativeEnding.size() + sizeof kNewline - 1);

// Room put_line may touch at the write position: the longest line and the
// spill of its slots.
inline constexpr std::size_t kLineRoom = kHeadBytes + kEndingBytes;

// "Liczba " and the value's decimal text. The last digit lives apart from
// the rest: it changes on every step, and storing it into `text` just before
// the next line copies `text` out would stall that copy (a narrow store
// cannot be forwarded to a wide load).
struct LineHead {
    char text[kHeadBytes];  // text[length - 1] is stale; `last` holds it
    char last;
    std::size_t length;
    std::int64_t value;
};

LineHead head_of(std::int64_t value);

// The steps that reach past the last digit: a carry through nines or,
// below zero, a borrow through zeros, and a change of length or sign.
void step_carry(LineHead& head);

// Moves the head on to value + 1.
inline void step(LineHead& head) {
    ++head.value;
    if (head.value > 0 && head.last != '9') {
        ++head.last;
    } else if (head.value < 0 && head.last != '0') {
        --head.last;
    } else {
        step_carry(head);
    }
}

struct Ending {
    char text[kEndingBytes];
    std::size_t length;
};

struct Endings {
    Ending negative;
    Ending positive;
};

Endings make_endings();

// Writes the line for head's value at out and returns the end of the line;
// out must have kLineRoom bytes.
inline char* put_line(char* out, const LineHead& head, const Endings& endings, bool positive) {
    std::memcpy(out, head.text, kHeadBytes);
    out += head.length;
    out[-1] = head.last;
    const Ending& ending = positive ? endings.positive : endings.negative;
    std::memcpy(out, ending.text, kEndingBytes);
    return out + ending.length;
}

// Writes the lines of count consecutive values from head's value on, the
// verdict of the i-th in bit i % 64 of verdicts[i / 64], and leaves head at
// the value after them; out must have count * kLineRoom bytes.
char* put_lines(char* out, LineHead& head, const Endings& endings,
                const std::uint64_t* verdicts, std::size_t first, std::size_t count);

}  // namespace superb

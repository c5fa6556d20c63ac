#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform.hpp"
#include "tunables.hpp"

// The text of the lines, stepped in place from one value to the next.
namespace superb {

inline constexpr std::string_view kLineStart = "Liczba ";
inline constexpr std::string_view kPositiveEnding = " jest liczba  superBpierwsza";
inline constexpr std::string_view kNegativeEnding = " nie jest liczba superBpierwsza";

// The longest value's text is "-2147483648".
inline constexpr std::size_t kLongestValue = 11;

// The head is three plain words, not an array, which indexed at run time
// would live in memory rather than in registers.
struct HeadWords {
    std::uint64_t w0, w1, w2;
};

// A line's head holds "Liczba " and the value's decimal text, zero-padded,
// as three machine words, where stepping a digit is an addition.
struct LineHead {
    HeadWords words;
    std::size_t length;  // counts the bytes of text in use
    std::int64_t value;
};
static_assert(sizeof LineHead{}.words >= kLineStart.size() + kLongestValue);

// Formats the head of value's line anew.
LineHead head_of(std::int64_t value);

// An ending holds its text and the newline, padded to whole 16-byte moves.
inline constexpr std::size_t kEndingBytes = (kNegativeEnding.size() + sizeof kNewline - 1 + 15) / 16 * 16;

struct LineEnding {
    char text[kEndingBytes];
    std::size_t length;
};

struct LineEndings {
    LineEnding negative;
    LineEnding positive;
};

// Returns both endings, each with the newline of the system.
LineEndings make_line_endings();

// A line is stored as four 16-byte vectors: they hold up to 18 bytes of
// head and 33 of ending (with CR LF, on Windows).
inline constexpr std::size_t kVectorBytes = 16;
inline constexpr std::size_t kLineVectors = 4;
static_assert(sizeof LineHead{}.words + kNegativeEnding.size() + 2 <= kLineVectors * kVectorBytes);

// A line may touch this many bytes from its start, its spill included.
inline constexpr std::size_t kLineRoom =
    std::max(kLineVectors * kVectorBytes, sizeof(LineHead{}.words) + kEndingBytes);
// Every output buffer holds a line's room: the walk gathers whole lines.
static_assert(kLineRoom <= kStreamBufferBytes && kLineRoom <= kOutputBufferBytes);

// Writes the lines of count values from head's on, the verdict of line i in
// bit i % 64 of verdicts[i / 64] (one word past the last must be readable),
// and moves head on past them. The caller must ensure that count *
// kLineRoom bytes at out are writable; the walk asserts it.
char* put_lines(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                std::size_t first, std::size_t count);

}  // namespace superb

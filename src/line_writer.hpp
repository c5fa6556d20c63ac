#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform.hpp"

namespace superb {

inline constexpr std::string_view kLineStart = "Liczba ";
inline constexpr std::string_view kPositiveEnding = " jest liczba  superBpierwsza";
inline constexpr std::string_view kNegativeEnding = " nie jest liczba superBpierwsza";

inline constexpr std::size_t kLongestValue = 11;  // "-2147483648"

// Three plain words, not an array, which indexed at run time would live in
// memory rather than in registers.
struct HeadWords {
    std::uint64_t w0, w1, w2;
};

// "Liczba " and the value's decimal text, zero-padded, as three machine
// words, where stepping a digit is an addition.
struct LineHead {
    HeadWords words;
    std::size_t length;  // bytes of text in use
    std::int64_t value;
};
static_assert(sizeof LineHead{}.words >= kLineStart.size() + kLongestValue);

LineHead head_of(std::int64_t value);

// An ending and the newline, padded to whole 16-byte moves.
inline constexpr std::size_t kEndingBytes = (kNegativeEnding.size() + sizeof kNewline - 1 + 15) / 16 * 16;

struct LineEnding {
    char text[kEndingBytes];
    std::size_t length;
};

struct LineEndings {
    LineEnding negative;
    LineEnding positive;
};

LineEndings make_line_endings();

// A line as four 16-byte vectors: up to 18 bytes of head and 33 of ending
// (with CR LF, on Windows).
inline constexpr std::size_t kVectorBytes = 16;
inline constexpr std::size_t kLineVectors = 4;
static_assert(sizeof LineHead{}.words + kNegativeEnding.size() + 2 <= kLineVectors * kVectorBytes);

// Bytes a line may touch from its start, spill included.
inline constexpr std::size_t kLineRoom =
    std::max(kLineVectors * kVectorBytes, sizeof(LineHead{}.words) + kEndingBytes);

// Writes the lines of count values from head's on, the verdict of line i in
// bit i % 64 of verdicts[i / 64] (one word past the last must be readable),
// and moves head on past them; count * kLineRoom bytes at out are enough.
char* put_lines(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                std::size_t first, std::size_t count);

}  // namespace superb

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cpu_dispatch.hpp"
#include "platform.hpp"

// Assembles the verdict lines: "Liczba ", the value in decimal, and one of
// the two endings.
namespace superb {

inline constexpr std::string_view kLineStart = "Liczba ";
inline constexpr std::string_view kPositiveEnding = " jest liczba  superBpierwsza";
inline constexpr std::string_view kNegativeEnding = " nie jest liczba superBpierwsza";

inline constexpr std::size_t kLongestValue = 11;  // "-2147483648"

// "Liczba " and the value's decimal text, zero-padded, as three machine
// words: the writer keeps them in registers, where stepping a digit is an
// addition to one of them.
struct LineHead {
    std::uint64_t words[3];
    std::size_t length;  // bytes of text in use
    std::int64_t value;
};
static_assert(sizeof LineHead{}.words >= kLineStart.size() + kLongestValue);

LineHead head_of(std::int64_t value);

// An ending and the line's newline, copied as a run of whole 16-byte
// vector moves; what it spills past the line, the next line overwrites.
inline constexpr std::size_t kEndingBytes = (kNegativeEnding.size() + sizeof kNewline - 1 + 15) / 16 * 16;

struct LineEnding {
    char text[kEndingBytes];
    std::size_t length;
};

struct LineEndings {
    LineEnding negative;
    LineEnding positive;
};

// Also settles the run's vector path (chosen_path).
LineEndings make_line_endings();

// A whole line as a template of vectors: at most four of 16 bytes (18 bytes
// of head and 33 of ending on Windows), two of 32 or one of 64, whichever
// the CPU's path stores; each stores the same 64 bytes at most.
inline constexpr std::size_t kVectorBytes = 16;
inline constexpr std::size_t kLineVectors = 4;
static_assert(sizeof LineHead{}.words + kNegativeEnding.size() + 2 <= kLineVectors * kVectorBytes);

// Room a line may touch from its start, spill included: a line stores
// nothing past kLineRoom bytes from where it starts, and the next line
// overwrites what it spills.
inline constexpr std::size_t kLineRoom =
    std::max(kLineVectors * kVectorBytes, sizeof(LineHead{}.words) + kEndingBytes);

// Writes the lines of count consecutive values from head's value on, the
// verdict of the i-th in bit i % 64 of verdicts[i / 64] (the array must hold
// one word past the last verdict), and moves head on past them. out must
// have the lines' bytes up to the last one's start and kLineRoom more;
// count * kLineRoom bytes are always enough. Uses the vectors of chosen_path().
char* put_lines(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                std::size_t first, std::size_t count);

// put_lines compiled for each path, which put_lines calls: the same bytes
// from each, on a CPU that has the path (cpu_has).
char* put_lines_baseline(char* out, LineHead& head, const LineEndings& endings, const std::uint64_t* verdicts,
                         std::size_t first, std::size_t count);
#if SUPERB_X86_PATHS
__attribute__((target("avx2"))) char* put_lines_avx2(char* out, LineHead& head, const LineEndings& endings,
                                                     const std::uint64_t* verdicts, std::size_t first,
                                                     std::size_t count);
__attribute__((target("avx512f,avx512bw,avx512vl"))) char* put_lines_avx512(char* out, LineHead& head,
                                                                            const LineEndings& endings,
                                                                            const std::uint64_t* verdicts,
                                                                            std::size_t first,
                                                                            std::size_t count);
#endif

}  // namespace superb

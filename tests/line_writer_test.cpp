#include "line_writer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using superb::kLineRoom;

std::string expected_lines(std::int64_t first, std::size_t count,
                           const std::vector<std::uint64_t>& verdicts) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        bool positive = (verdicts[i / 64] >> (i % 64)) & 1;
        text += "Liczba " + std::to_string(first + static_cast<std::int64_t>(i)) +
                (positive ? " jest liczba  superBpierwsza" : " nie jest liczba superBpierwsza") +
                superb::kNewline;
    }
    return text;
}

// Writes the lines of [first, first + count) in pieces of the given sizes,
// as the program does when its buffer fills, and returns the text. The buffer is exactly the room the header
// asks for, on the heap, so that AddressSanitizer reports any byte stored past it.
std::string written_lines(std::int64_t first, std::size_t count, const std::vector<std::uint64_t>& verdicts,
                          std::size_t piece) {
    const superb::LineEndings endings = superb::make_line_endings();
    auto buffer = std::make_unique<char[]>(count * kLineRoom);
    superb::LineHead head = superb::head_of(first);
    char* out = buffer.get();
    for (std::size_t i = 0; i < count; i += piece)
        out = superb::put_lines(out, head, endings, verdicts.data(), i, std::min(piece, count - i));
    EXPECT_EQ(head.value, first + static_cast<std::int64_t>(count));
    return std::string(buffer.get(), out);
}

constexpr unsigned kVerdictSeed = 7;

std::vector<std::uint64_t> random_verdicts(std::size_t count) {
    std::mt19937_64 random(kVerdictSeed);
    std::vector<std::uint64_t> words((count + 63) / 64 + 1);
    // Sparse and dense words both: the writer has a path for decades with
    // no positive verdict.
    for (std::uint64_t& w : words) w = random() & random() & (random() % 3 == 0 ? random() : 0);
    return words;
}

// Windows where the value's text changes length, at every length of
// either sign, and the two ends of int.
std::vector<std::pair<std::int64_t, std::size_t>> windows_of_every_length() {
    std::vector<std::pair<std::int64_t, std::size_t>> windows = {
        {INT_MIN, 45}, {INT_MAX - 44, 45}, {-12, 25}};
    for (std::int64_t power = 10; power <= 1000000000; power *= 10) {
        windows.emplace_back(power - 23, 45);
        windows.emplace_back(-power - 21, 45);
    }
    return windows;
}

TEST(LineWriter, MatchesTheStandardFormattingAcrossSignsLengthsAndCarries) {
    std::vector<std::pair<std::int64_t, std::size_t>> windows = windows_of_every_length();
    // clang-format off
    windows.insert(windows.end(), {
        {-1234, 2500},     {-100005, 20},  {99990, 20},         {999999900, 200},
        {-1000000010, 30}, {INT_MIN, 400}, {INT_MAX - 299, 300}, {1999999990, 20},
        {-1999999990, 20}, {-20, 40},      {0, 1},              {-1, 2},
    });
    // clang-format on
    for (auto [first, count] : windows) {
        // Decades all negative, all positive and mixed: the writer has a
        // path for each.
        const std::size_t words = (count + 63) / 64 + 1;
        for (const std::vector<std::uint64_t>& verdicts :
             {std::vector<std::uint64_t>(words, 0), std::vector<std::uint64_t>(words, ~std::uint64_t{0}),
              std::vector<std::uint64_t>(words, 0x5a5a5a5a5a5a5a5a), random_verdicts(count)}) {
            const std::string expected = expected_lines(first, count, verdicts);
            for (std::size_t piece : {count, std::size_t{1}, std::size_t{7}, std::size_t{13}})
                ASSERT_EQ(written_lines(first, count, verdicts, piece), expected)
                    << "from " << first << " in pieces of " << piece << " (random verdicts: seed "
                    << kVerdictSeed << ")";
        }
    }
}

TEST(LineWriter, ExactBytesOfBothEndings) {
    std::vector<std::uint64_t> verdicts = {0b01, 0};
    EXPECT_EQ(written_lines(-7, 2, verdicts, 2),
              std::string("Liczba -7 jest liczba  superBpierwsza") + superb::kNewline +
                  "Liczba -6 nie jest liczba superBpierwsza" + superb::kNewline);
}

TEST(LineWriter, NoLineIsLongerThanItsRoom) {
    // Runs of lines of every length, whole decades, a single line, and runs
    // ending within a decade, each into exactly the room the header allows:
    // the lines before the last, and kLineRoom for the last. On the heap,
    // AddressSanitizer sees a store past it; the guard after a second copy
    // sees it in any build.
    const superb::LineEndings endings = superb::make_line_endings();
    constexpr std::size_t kGuard = 64;
    for (auto [window_first, window_count] : windows_of_every_length()) {
        const auto window_end = window_first + static_cast<std::int64_t>(window_count);
        for (std::int64_t first = window_first; first < window_end; first += 3) {
            for (std::size_t count : {std::size_t{1}, std::size_t{10}, std::size_t{20}, std::size_t{17}}) {
                if (first + static_cast<std::int64_t>(count) - 1 > INT_MAX) continue;
                for (std::uint64_t pattern : {std::uint64_t{0}, ~std::uint64_t{0}}) {
                    const std::vector<std::uint64_t> verdicts(2, pattern);
                    const std::string expected = expected_lines(first, count, verdicts);
                    const std::size_t last_line =
                        expected.size() - expected_lines(first, count - 1, verdicts).size();
                    const std::size_t room = expected.size() - last_line + kLineRoom;

                    auto exact = std::make_unique<char[]>(room);
                    superb::LineHead head = superb::head_of(first);
                    char* end = superb::put_lines(exact.get(), head, endings, verdicts.data(), 0, count);
                    ASSERT_EQ(std::string(exact.get(), end), expected);

                    std::vector<char> guarded(room + kGuard, '#');
                    head = superb::head_of(first);
                    superb::put_lines(guarded.data(), head, endings, verdicts.data(), 0, count);
                    ASSERT_EQ(std::string(guarded.end() - kGuard, guarded.end()), std::string(kGuard, '#'))
                        << count << " lines from " << first;
                }
            }
        }
    }
}

}  // namespace

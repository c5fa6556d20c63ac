#include "line_writer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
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
// as the program does when its buffer fills, and returns the text.
std::string written_lines(std::int64_t first, std::size_t count,
                          const std::vector<std::uint64_t>& verdicts, std::size_t piece) {
    const superb::LineEndings endings = superb::make_line_endings();
    std::vector<char> buffer(count * kLineRoom + kLineRoom);
    superb::LineHead head = superb::head_of(first);
    char* out = buffer.data();
    for (std::size_t i = 0; i < count; i += piece)
        out = superb::put_lines(out, head, endings, verdicts.data(), i, std::min(piece, count - i));
    EXPECT_EQ(head.value, first + static_cast<std::int64_t>(count));
    return std::string(buffer.data(), out);
}

std::vector<std::uint64_t> random_verdicts(std::size_t count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> words((count + 63) / 64 + 1);
    // Sparse and dense words both: the writer has a path for decades with
    // no positive verdict.
    for (std::uint64_t& w : words) w = random() & random() & (random() % 3 == 0 ? random() : 0);
    return words;
}

TEST(LineWriter, MatchesTheStandardFormattingAcrossSignsLengthsAndCarries) {
    struct Window {
        std::int64_t first;
        std::size_t count;
    };
    const Window windows[] = {
        {-1234, 2500},      {-100005, 20},       {99990, 20},      {999999900, 200},
        {-1000000010, 30},  {INT_MIN, 400},      {INT_MAX - 299, 300}, {1999999990, 20},
        {-1999999990, 20},  {-20, 40},           {0, 1},           {-1, 2},
    };
    for (const Window& w : windows) {
        // Mixed decades, and decades all negative or all positive: the
        // writer has a path for each.
        const std::size_t words = (w.count + 63) / 64 + 1;
        for (const std::vector<std::uint64_t>& verdicts :
             {random_verdicts(w.count, 7), std::vector<std::uint64_t>(words, 0),
              std::vector<std::uint64_t>(words, ~std::uint64_t{0})}) {
            std::string expected = expected_lines(w.first, w.count, verdicts);
            for (std::size_t piece : {w.count, std::size_t{1}, std::size_t{7}, std::size_t{23}}) {
                ASSERT_EQ(written_lines(w.first, w.count, verdicts, piece), expected)
                    << "from " << w.first << " in pieces of " << piece;
            }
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
    std::vector<std::uint64_t> verdicts = {0, 0};
    EXPECT_LE(written_lines(INT_MIN, 1, verdicts, 1).size(), kLineRoom);
}

}  // namespace

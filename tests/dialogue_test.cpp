/*
 * Runs the whole dialogue against real descriptors and compares its exact bytes, its end state and
 * the moment it hands unread input back. The helper talk() feeds answers from a string, lets the
 * output go to a temporary file and reads that file back once the dialogue has returned. Expected
 * lines are rebuilt value by value from check1 and check2, so the walk's own verdicts are not used
 * to judge themselves. The two failure tests skip talk() and supply a descriptor whose reads or
 * writes must fail.
 */
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <istream>
#include <locale>
#include <sstream>
#include <string>

#include "defining_functions.hpp"
#include "platform.hpp"

namespace {

const std::string kPrompts =
    std::string(superb::kFirstPrompt) + superb::kNewline + superb::kSecondPrompt + superb::kNewline;

// Empty when first > last, as in the rows where the second bound stays 0. last must be below the
// largest int, or ++x would overflow.
std::string lines_of(int first, int last) {
    std::string text;
    for (int x = first; x <= last; ++x) {
        const bool positive = check1(x) && check1(check2(x, 10)) && check1(check2(x, 2));
        text += "Liczba " + std::to_string(x) +
                (positive ? " jest liczba  superBpierwsza" : " nie jest liczba superBpierwsza") +
                superb::kNewline;
    }
    return text;
}

// The output was written through the descriptor, past stdio's buffer, but both share one file
// offset: without the rewind, reading would start at the end.
std::string contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    return text;
}

// Answers from a string, as std::cin would give them, noting how much of
// the output had gone to the system when the dialogue gave back what it had
// not taken.
class Answers : public std::stringbuf {
public:
    Answers(const std::string& text, const superb::Output& out) : std::stringbuf(text), out_(out) {}
    int syncs = 0;
    std::uint64_t written_at_sync = 0;
    std::size_t unread_at_sync = 0;

protected:
    // Reached through the stream's sync(). The characters between gptr and egptr are those no read
    // has consumed: after 10 and 13 are taken from "10\n13\nmore", "\nmore" is left, 5 characters.
    int sync() override {
        ++syncs;
        written_at_sync = out_.written();
        unread_at_sync = static_cast<std::size_t>(egptr() - gptr());
        return 0;
    }

private:
    const superb::Output& out_;
};

struct Talk {
    superb::DialogueResult result;
    std::string out;
    int syncs;
    std::uint64_t written_at_sync;
    std::size_t unread_at_sync;
};

// The output is declared before the buffer, which keeps a reference to it. The results are copied
// out because the buffer ends with this call.
Talk talk(const std::string& answers, const superb::DialogueStreams& streams = {}) {
    std::FILE* file = std::tmpfile();
    superb::Output out(fileno(file));
    Answers buffer(answers, out);
    std::istream in(&buffer);
    in.imbue(std::locale::classic());
    Talk r{superb::run_dialogue(in, out, streams), "", 0, 0, 0};
    r.out = contents(file);
    r.syncs = buffer.syncs;
    r.written_at_sync = buffer.written_at_sync;
    r.unread_at_sync = buffer.unread_at_sync;
    std::fclose(file);
    return r;
}

TEST(Dialogue, BothBoundsThenTheWalkAndWhatIsLeftGoesBackBeforeIt) {
    struct Case {
        const char* what;
        const char* answers;
        int first, last;
        std::size_t unread;  // what the reads leave for the next reader
    };
    // A failed parse stores 0 and takes no character of the bad word: "10\nx13\n" gives bounds 10
    // and 0, so no line, and leaves "x13\n". With no input both bounds stay 0, which still walks
    // the single value 0.
    const Case cases[] = {
        {"one answer a line", "10\n13\nmore", 10, 13, 5},
        {"both on one line", "10 13", 10, 13, 0},
        {"second answer not a number", "10\nx13\n", 10, 0, 4},
        {"first answer not a number", "x\n11\n", 0, 0, 5},
        {"input ends before the second answer", "10\n", 10, 0, 0},
        {"no input", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As when the program starts; a bound that meets the end keeps it.
        a[0] = a[1] = 0;
        Talk r = talk(c.answers);
        EXPECT_EQ(r.result.end, superb::DialogueEnd::finished);
        EXPECT_EQ(a[0], c.first);
        EXPECT_EQ(a[1], c.last);
        EXPECT_EQ(r.out, kPrompts + lines_of(c.first, c.last));
        // Once, whether the reads went well or failed, and before any line.
        EXPECT_EQ(r.syncs, 1);
        EXPECT_EQ(r.written_at_sync, kPrompts.size());
        EXPECT_EQ(r.unread_at_sync, c.unread);
    }
}

TEST(Dialogue, ThePromptsAreEchoedToThePersonTypingWhenOutputGoesElsewhere) {
    int screen[2];
    ASSERT_EQ(pipe(screen), 0);
    superb::DialogueStreams streams;
    streams.prompt_echo_fd = screen[1];
    Talk r = talk("10 13\n", streams);
    // With the last write end closed, a missing echo makes the read return 0 and the test fail,
    // instead of blocking for good.
    close(screen[1]);
    char text[256];
    const long n = read(screen[0], text, sizeof text);
    close(screen[0]);
    ASSERT_GT(n, 0);
    // The echo stays in text mode: "\n" whatever the output's line end.
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)),
              std::string(superb::kFirstPrompt) + "\n" + superb::kSecondPrompt + "\n");
    EXPECT_EQ(r.out, kPrompts + lines_of(10, 13));
}

// A directory opens for reading, but read() on it fails with EISDIR, which must be told apart from
// the end of input: neither the second prompt nor a line may follow.
TEST(Dialogue, AReadErrorEndsItAfterTheFirstPrompt) {
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    superb::InputBuffer input(directory);
    std::istream in(&input);
    std::FILE* file = std::tmpfile();
    superb::Output out(fileno(file));
    superb::DialogueStreams streams;
    streams.input = &input;
    const superb::DialogueResult result = superb::run_dialogue(in, out, streams);
    EXPECT_EQ(result.end, superb::DialogueEnd::read_failed);
    EXPECT_EQ(result.error, EISDIR);
    EXPECT_EQ(contents(file), std::string(superb::kFirstPrompt) + superb::kNewline);
    std::fclose(file);
    close(directory);
}

TEST(Dialogue, AFailedPromptEndsItBeforeAnyRead) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    superb::Output out(full);
    std::istringstream in("10 13\n");
    const superb::DialogueResult result = superb::run_dialogue(in, out, {});
    EXPECT_EQ(result.end, superb::DialogueEnd::write_failed);
    EXPECT_EQ(result.error, ENOSPC);
    // tellg() gives -1 on a failed stream, so 0 also shows that no extraction was tried and
    // failed.
    EXPECT_EQ(in.tellg(), 0) << "an answer was read after its prompt failed";
    close(full);
}

}  // namespace

// The dialogue, as its users meet it: the prompts, the reads of the two
// answers and what bad input makes of them, a conversation whose answers
// come only after their prompts (on a non-blocking input too), read
// errors, and what the reads leave of the input for the next reader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>

#include "process_state.hpp"
#include "program_harness.hpp"

using namespace program_harness;

namespace {

struct DialogueCase {
    const char* what;
    const char* input;
    long long first, last;  // the walk the input must lead to
    std::set<long long> positives;
};

// clang-format off
const DialogueCase kDialogues[] = {
    {"one answer a line", "10\n13\n", 10, 13, {11}},
    {"both answers on one line", "7 11", 7, 11, {7, 11}},
    {"up to fifty", "1\n50\n", 1, 50, {3, 5, 7, 11, 41, 47}},
    {"one to two hundred", "100\n200\n", 100, 200, {131, 137, 151, 157, 173, 179, 191, 193, 199}},
    {"negative values and zero pass", "-3\n3\n", -3, 3, {-3, -2, -1, 0, 3}},
    {"equal bounds", "5\n5\n", 5, 5, {5}},
    {"first bound above the second", "13\n10\n", 13, 10, {}},
    {"leading zeros", "007\n010\n", 7, 10, {7}},
    {"every kind of white space, CR LF line ends", " \t\v\f\r\n\r\n12 \r\n\t13\r\n", 12, 13, {}},
    {"empty input", "", 0, 0, {0}},
    {"no number at all", "abc\n20\n", 0, 0, {0}},
    {"second answer not a number", "5\nabc\n", 5, 0, {}},
    {"a decimal point ends the number", "3.7\n", 3, 0, {}},
    {"lone sign", "+\n9\n", 0, 0, {0}},
    {"sign and a blank", "- 5\n9\n", 0, 0, {0}},
    {"two signs", "--5\n9\n", 0, 0, {0}},
    {"no base prefix: 0x10 is 0, then x", "0x10\n", 0, 0, {0}},
    {"end of input right after the first number", "-5", -5, 0, {-5, -4, -3, -2, -1, 0}},
    {"second answer too large clamps to the largest int", "2147483628 99999999999", 2147483628,
     2147483647, {}},
    {"first answer too large clamps and fails", "99999999999\n3\n", 2147483647, 0, {}},
    {"the walk stops after the largest int", "2147483600\n2147483647\n", 2147483600, 2147483647,
     {}},
    {"signed comparison of the bounds", "2147483647 -2147483648", 1, 0, {}},
};
// clang-format on

TEST(Program, Dialogues) {
    for (const DialogueCase& c : kDialogues) {
        Outcome r = run(c.input);
        EXPECT_EQ(r.out, walk_text(c.first, c.last, c.positives)) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(Program, FirstAnswerBelowTheIntRangeWalksFromTheSmallestIntUntilTheReaderGoes) {
    // Two billion lines would follow: the first few tell, and the run must
    // end as soon as its reader does.
    auto start = std::chrono::steady_clock::now();
    Outcome r = run("-99999999999\n", "| head -n 5");
    EXPECT_EQ(r.out,
              prompts() + line(-2147483648LL, true) + line(-2147483647, true) + line(-2147483646, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kCeiling);
}

// Waits until the program sleeps in poll, as it does waiting for a
// non-blocking descriptor: one that spins on EAGAIN never does.
bool await_poll(pid_t pid) {
    for (const auto until = after(kCeiling); std::chrono::steady_clock::now() < until;) {
        if (await_threads(pid, "S") &&
            slurp("/proc/" + std::to_string(pid) + "/wchan").find("poll") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The 10..13 conversation: each prompt must be on the output before its
// answer is sent. The first answer goes in `pieces`. With `nonblocking`
// ends, each piece and the second answer are sent only once the program
// waits for them in poll.
void expect_conversation(bool nonblocking, std::initializer_list<const char*> pieces) {
    const std::string first = "Podaj 1. liczbe przedzialu: " + g_newline;
    const std::string second = "Podaj 2. liczbe przedzialu: " + g_newline;
    Conversation c(nonblocking);
    EXPECT_EQ(c.read_until(first, 30), first);
    for (const char* piece : pieces) {
        if (nonblocking) {
            ASSERT_TRUE(await_poll(c.pid())) << "never waited for the answer";
        }
        c.say(piece);
    }
    EXPECT_EQ(c.read_until(second, 30), first + second);
    if (nonblocking) {
        ASSERT_TRUE(await_poll(c.pid())) << "never waited for the second answer";
    }
    c.say("13\n");
    std::string all = c.read_until(line(13, false), 30);
    c.hang_up();
    EXPECT_EQ(all, walk_text(10, 13, {11}));
    EXPECT_EQ(c.status(), 0);
}

TEST(Program, EachPromptIsOnTheOutputBeforeTheProgramWaitsForItsAnswer) {
    expect_conversation(false, {"10\n"});
}

TEST(Program, ANonBlockingInputIsWaitedOnForAnswersThatComeLate) {
    if (g_windows) GTEST_SKIP() << "O_NONBLOCK is a POSIX flag";
    // Nothing to read yet, then half a number, then the rest.
    expect_conversation(true, {"1", "0\n"});
}

TEST(Program, AReadErrorIsAnErrorNotTheEndOfInput) {
    struct Case {
        const char* what;
        const char* redirection;
        const char* reason;
    };
    for (const Case& c : {Case{"a directory", "< /", "Is a directory"},
                          Case{"no standard input", "<&-", "Bad file descriptor"}}) {
        Outcome r = run("10\n13\n", c.redirection);
        EXPECT_EQ(r.out, "Podaj 1. liczbe przedzialu: " + g_newline) << c.what;
        const std::string message = "superb: blad odczytu ze standardowego wejscia: ";
        // The reason is the C library's own text, which differs on Windows.
        if (g_windows) EXPECT_EQ(r.err.substr(0, message.size()), message) << c.what;
        else EXPECT_EQ(r.err, message + c.reason + "\n") << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

// ---- What the program leaves of its input

// A script that answers the prompts from a file and reads on from it: the
// next reader of the file must get exactly the bytes that the two reads
// left unread, as after any program that reads through the standard
// streams. The reads skip white space, take one sign and the digits, and
// stop before the first byte that cannot go on; a failed read takes
// nothing more, and neither does any read after it.
TEST(Program, TheNextReaderOfAFileGetsWhatTheReadsLeftUnread) {
    const std::string far(5000, ' ');  // more than one read of the input
    const std::string long_rest(10000, 'x');
    struct Case {
        const char* what;
        std::string input, rest;
    };
    const Case cases[] = {
        {"one answer a line", "10\n13\nrest\n", "\nrest\n"},
        {"both answers on one line, text after them", "7 11 and more\n", " and more\n"},
        {"both read to the end of the input", "10\n13", ""},
        {"white space after the second answer, to the end", "-5\n\n\n", ""},
        {"first answer not a number: only white space taken", "  \n abc\n20\n", "abc\n20\n"},
        {"second answer not a number", "5\nabc\n20\n", "abc\n20\n"},
        {"a lone sign is taken", "+\n9\n", "\n9\n"},
        {"the first of two signs is taken", "--5\n9\n", "-5\n9\n"},
        {"a number too large is taken whole", "99999999999\n3\n", "\n3\n"},
        {"the second answer clamps", "2147483628 99999999999 rest", " rest"},
        {"a decimal point ends the first answer and fails the second", "3.7\nrest\n", ".7\nrest\n"},
        {"no base prefix", "0x10\n", "x10\n"},
        {"answers past the first read of the input", far + "4" + far + "5 tail\n", " tail\n"},
        {"a rest longer than a read of the input", "1 2\n" + long_rest, "\n" + long_rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::ofstream(scratch.path("in"), std::ios::binary) << c.input;
        const std::string script = "{ " + g_command + " > " + scratch.path("out") + " 2> " +
                                   scratch.path("err") + "; echo $? > " + scratch.path("status") +
                                   "; cat > " + scratch.path("rest") + "; } < " + scratch.path("in");
        ASSERT_EQ(std::system(script.c_str()), 0);
        EXPECT_EQ(slurp(scratch.path("rest")), c.rest);
        EXPECT_EQ(slurp(scratch.path("status")), "0\n");
        EXPECT_EQ(slurp(scratch.path("err")), "");
    }
}

// One file as both standard input and output. Shared, one open file with
// one offset (`<>file >&0`), the file ends as a program of the standard
// streams leaves it: the first prompt over the file's first bytes, the
// first read's block read, and the second prompt and the lines after it;
// nothing read is given back, or the lines would land on it. Opened twice,
// each with its offset, the give-back stays: the next reader of the input
// gets what the reads left, here up to the output appended to the file.
TEST(Program, AFileThatIsBothInputAndOutputLosesNothing) {
    const std::string first = "Podaj 1. liczbe przedzialu: " + g_newline;
    const std::string second = "Podaj 2. liczbe przedzialu: " + g_newline;
    const std::string walk = line(10, false) + line(11, true) + line(12, false) + line(13, false);
    // As long as the first prompt, which overwrites it.
    const std::string padding(first.size(), '0');
    const std::string lines = "\nline one\nline two\nline three\n";
    // A program of the standard streams reads a file a block at a time: as
    // much as this machine's C library takes in one read, 4 KiB where the
    // library is Windows'.
    Scratch probe;
    std::ofstream(probe.path("f")) << std::string(1 << 16, 'x');
    std::FILE* const library = std::fopen(probe.path("f").c_str(), "r");
    ASSERT_NE(library, nullptr);
    std::fgetc(library);
    const auto taken = static_cast<std::size_t>(lseek(fileno(library), 0, SEEK_CUR));
    const std::size_t block = g_windows ? 4096 : taken;
    std::fclose(library);
    const std::string far(block + 1000, 'x');  // past the first read of the input
    const std::size_t read = first.size() + block;  // the offset after it
    struct Case {
        const char* what;
        std::string file;
        const char* command;  // {} stands for the program
        std::string expected_file, rest;
    };
    const Case cases[] = {
        {"shared, all read at once", padding + "10 13" + lines, "{} <>f >&0",
         first + "10 13" + lines + second + walk, ""},
        {"shared, longer than a read", padding + "10 13" + far, "{} <>f >&0",
         first + ("10 13" + far).substr(0, read - first.size()) + second + walk +
             far.substr(read - first.size() - 5 + second.size() + walk.size()),
         ""},
        {"opened twice, the output appended", "10 13" + lines, "{ {} >> f; cat > rest; } < f",
         "10 13" + lines + first + second + walk, lines + first + second + walk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::ofstream(scratch.path("f"), std::ios::binary) << c.file;
        std::string command = c.command;
        command.replace(command.find("{}"), 2, g_command);
        const std::string script = "cd " + scratch.path("") + " && " + command + " 2> err; echo $? > status";
        ASSERT_EQ(std::system(script.c_str()), 0);
        EXPECT_EQ(slurp(scratch.path("f")), c.expected_file);
        EXPECT_EQ(slurp(scratch.path("rest")), c.rest);
        EXPECT_EQ(slurp(scratch.path("status")), "0\n");
        EXPECT_EQ(slurp(scratch.path("err")), "");
    }
}

}  // namespace

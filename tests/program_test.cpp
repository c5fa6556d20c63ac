// Runs the built program as its users do: given bytes on standard input, it
// must write exactly the expected bytes and exit with the expected status.
//
//   program_test --program=PATH [--emulator=COMMAND] [--crlf]
//
// --emulator runs the program through another command (wine for the Windows
// build, qemu for another architecture); --crlf says the program is a
// Windows one: every line ends in CR LF, and POSIX signals, terminals and
// job control are not its world.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "defining_functions.hpp"
#include "process_state.hpp"
#include "progress_meter.hpp"
#include "pseudo_terminal.hpp"
#include "sanitizers.hpp"
#include "tunables.hpp"

namespace {

std::string g_command;  // emulator and program, ready for the shell
std::string g_program;  // the program's absolute path
std::string g_newline = "\n";
bool g_windows = false;
bool g_emulated = false;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Scratch {
public:
    Scratch() {
        dir_ = std::filesystem::temp_directory_path() /
               ("superb-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
    static inline int counter_ = 0;
};

// Runs `<program> < input <tail>` through the shell, where tail is more
// redirections or the rest of a pipeline; standard output goes to a file
// unless `capture` is false.
Outcome run(const std::string& input, const std::string& tail = "", bool capture = true) {
    Scratch scratch;
    std::ofstream(scratch.path("in"), std::ios::binary) << input;
    std::string line = g_command + " < " + scratch.path("in") + " 2> " + scratch.path("err") + " " + tail +
                       (capture ? " > " + scratch.path("out") : "");
    int raw = std::system(line.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = slurp(scratch.path("out"));
    r.err = slurp(scratch.path("err"));
    return r;
}

std::string prompts() {
    return "Podaj 1. liczbe przedzialu: " + g_newline + "Podaj 2. liczbe przedzialu: " + g_newline;
}

std::string line(long long x, bool positive) {
    return "Liczba " + std::to_string(x) +
           (positive ? " jest liczba  superBpierwsza" : " nie jest liczba superBpierwsza") + g_newline;
}

// The whole expected output of a walk from first to last whose positive
// verdicts are exactly `positives`.
std::string walk_text(long long first, long long last, const std::set<long long>& positives) {
    std::string text = prompts();
    for (long long x = first; x <= last; ++x) text += line(x, positives.count(x) != 0);
    return text;
}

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

bool composed(int x) { return check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)); }

// Holds a file of a walk's output against the per-value tests, line by line.
// A file that ends early shows what it holds there, not the buffer's fill.
void expect_file_is_walk(const std::string& path, int first, int last) {
    std::ifstream out(path, std::ios::binary);
    auto next = [&out](std::size_t size) {
        std::string got(size, '\0');
        out.read(got.data(), static_cast<std::streamsize>(size));
        got.resize(static_cast<std::size_t>(out.gcount()));
        return got;
    };
    ASSERT_EQ(next(prompts().size()), prompts());
    for (long long x = first; x <= last; ++x) {
        const std::string expected = line(x, composed(static_cast<int>(x)));
        ASSERT_EQ(next(expected.size()), expected) << "the line of " << x;
    }
    EXPECT_EQ(out.get(), EOF) << "bytes after the last line";
}

void expect_walk_matches_tests(int first, int last) {
    Scratch scratch;
    std::ofstream(scratch.path("in")) << first << '\n' << last << '\n';
    std::string command = g_command + " < " + scratch.path("in") + " > " + scratch.path("out");
    ASSERT_EQ(std::system(command.c_str()), 0);
    expect_file_is_walk(scratch.path("out"), first, last);
}

TEST(Program, LongWalksMatchThePerValueTests) {
    // Across zero, many segments and many writes.
    expect_walk_matches_tests(-4200000, 4300000);
    expect_walk_matches_tests(2147383647, 2147483647);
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

// Appends what arrives on fd to `received` until `until` is in it at or
// after `from` (never, when empty) or the deadline has passed, or the
// writer is gone.
void receive(int fd, std::string& received, const std::string& until,
             std::chrono::steady_clock::time_point deadline, std::size_t from = 0) {
    while ((until.empty() || received.find(until, from) == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        long n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
}

std::chrono::steady_clock::time_point after(std::chrono::milliseconds time) {
    return std::chrono::steady_clock::now() + time;
}

// ---- What a process is doing, read from /proc: the events the tests wait
// for. A minute is only a ceiling against a hang.

// Stops pid, and waits until all its threads are stopped.
bool stop_process(pid_t pid) { return kill(pid, SIGSTOP) == 0 && await_threads(pid, "Tt"); }

// Waits until pid has `signal` pending, sent to the process and not yet taken.
bool await_pending(pid_t pid, int signal) {
    for (const auto until = after(kCeiling); std::chrono::steady_clock::now() < until;) {
        std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
        for (std::string field; status >> field;) {
            if (field != "ShdPnd:") continue;
            std::string mask;
            status >> mask;
            if ((std::stoull(mask, nullptr, 16) >> (signal - 1) & 1) != 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The size of the file at path, 0 while it is not there.
std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Waits until the file at path holds more than `size` bytes.
bool await_file_above(const std::string& path, std::uintmax_t size) {
    for (const auto until = after(kCeiling); std::chrono::steady_clock::now() < until;) {
        if (size_of(path) > size) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string describe(int raw) {
    if (WIFSIGNALED(raw)) return std::string("killed by ") + strsignal(WTERMSIG(raw));
    return "exit status " + std::to_string(WEXITSTATUS(raw));
}

// The shell's command that runs the program after `prefix` (more words of
// the command line): exec, so that the program (or its emulator) is the
// child itself.
std::string program_after(const std::string& prefix = "") { return "exec " + prefix + " " + g_command; }

// Starts `command` through the shell as a child whose standard input,
// output and error are `streams`, descriptors of the test's own, and which
// holds no other descriptor. `in_child` runs in the child first: a session
// or a process group of its own, a filter. SIGPIPE is at its default there
// (main catches it, and exec resets what is caught).
pid_t start(const std::string& command, std::array<int, 3> streams,
            const std::function<void()>& in_child = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (in_child) in_child();
    for (int fd = 0; fd < 3; ++fd)
        if (streams[fd] != fd) dup2(streams[fd], fd);
    close_range(3, ~0U, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// A descriptor of the file at path, for reading, or for writing anew.
int reading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int writing(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// In a child about to exec the program: the deadline that a stop sets (an
// alarm a grace later) never comes, as alarm and setitimer do nothing. A run
// stopped while its reader stalls then ends only if the stop itself woke
// it, and a line the stop found cut waits for good: what the deadline would
// end by the same signal, the test's ceiling shows.
void drop_deadline() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_alarm
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_alarm, 2, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setitimer, 2, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setitimer, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),  // returns 0: no alarm was set
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(126);
}

// The program with both standard streams on pipes, as a user at a console
// would meet it: each prompt must arrive before the answer is sent.
class Conversation {
public:
    // nonblocking: the program's ends of both pipes are non-blocking, as
    // another process sharing them may make them.
    // packets: the output is a packet pipe (O_DIRECT), whose room is not
    // counted in bytes.
    explicit Conversation(bool nonblocking = false, bool packets = false) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe2(out, packets ? O_DIRECT : 0) != 0) return;
        if (nonblocking)
            for (int fd : {in[0], out[1]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        pid_ = start(program_after(), {in[0], out[1], 2});
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Conversation() {
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
        if (pid_ > 0) ended_within(pid_, kCeiling);
    }
    // Reads until `text` has arrived or `seconds` have passed; returns all
    // read so far.
    std::string read_until(const std::string& text, int seconds) {
        receive(from_, received_, text, after(std::chrono::seconds(seconds)));
        return received_;
    }
    void say(const std::string& text) {
        ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<long>(text.size()));
    }
    void hang_up() {
        close(to_);
        to_ = -1;
    }
    // Reads everything to the end of the output into the file at path,
    // stopping to read for `pause` after the first chunk and after `at`
    // bytes. Returns the CPU time the program took during the pauses.
    std::chrono::milliseconds drain_to(const std::string& path, std::chrono::milliseconds pause,
                                       std::size_t at) {
        std::ofstream file(path, std::ios::binary);
        file << received_;
        std::size_t total = received_.size();
        bool paused_at_start = false, paused_at = false;
        std::chrono::milliseconds paused_cpu{0};
        char chunk[1 << 16];
        for (long n; (n = read(from_, chunk, sizeof chunk)) > 0;) {
            file.write(chunk, n);
            total += static_cast<std::size_t>(n);
            if (!paused_at_start || (!paused_at && total >= at)) {
                (paused_at_start ? paused_at : paused_at_start) = true;
                const auto before = cpu_so_far();
                std::this_thread::sleep_for(pause);
                paused_cpu += cpu_so_far() - before;
            }
        }
        return paused_cpu;
    }
    pid_t pid() const { return pid_; }
    int status() {
        const std::optional<int> raw = ended_within(pid_, kCeiling);
        pid_ = -1;
        return raw && WIFEXITED(*raw) ? WEXITSTATUS(*raw) : -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string received_;

    // User and system time of the running program, from /proc.
    std::chrono::milliseconds cpu_so_far() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // After the command's name in parentheses: fields 3 onwards, of
        // which 14 and 15 are the user and system ticks.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::stoll(field);
        return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
    }
};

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

TEST(Program, ANonBlockingOutputIsWaitedOnWhileItsReaderPauses) {
    if (g_windows) GTEST_SKIP() << "O_NONBLOCK is a POSIX flag";
    // A walk of many writes. A packet pipe takes a line a packet, and is
    // waited on when it has no room for one: a shorter walk is as many writes.
    for (const bool packets : {false, true}) {
        SCOPED_TRACE(packets ? "a packet pipe" : "a pipe");
        const int first = packets ? -100000 : -4300000, last = packets ? 100000 : 4300000;
        Scratch scratch;
        Conversation c(true, packets);
        c.say(std::to_string(first) + " " + std::to_string(last) + "\n");
        c.hang_up();
        const auto pause = std::chrono::milliseconds(1500);
        const auto paused_cpu = c.drain_to(scratch.path("out"), pause, packets ? 4'000'000 : 100'000'000);
        EXPECT_EQ(c.status(), 0);
        expect_file_is_walk(scratch.path("out"), first, last);
        // Waiting sleeps: while the reader pauses, twice for 1.5 s, the
        // program takes next to no CPU time (it fills the pipe at once).
        EXPECT_LT(paused_cpu, pause / 2) << "busy while the reader paused";
    }
}

TEST(Program, AFailedWriteIsAnErrorNotSuccess) {
    struct Case {
        const char* what;
        const char* redirection;
    };
    for (const Case& c : {Case{"full device", "> /dev/full"}, Case{"closed output", ">&-"}}) {
        Outcome r = run("1\n2000000000\n", c.redirection, false);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("blad zapisu na standardowe wyjscie"), std::string::npos)
            << c.what << ": " << r.err;
    }
}

TEST(Program, AReaderThatHasGoneAwayIsABrokenPipe) {
    // As it ends any program, SIGPIPE ends this one, with nothing on
    // standard error; ignored (a shell's trap '' PIPE), it is a write error.
    // A Windows program knows no SIGPIPE, and wine ignores it: a write error.
    // So too where the system sends none: a packet socket.
    int closed[2], packets[2];
    ASSERT_EQ(pipe(closed), 0);
    close(closed[0]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, packets), 0);
    close(packets[0]);
    struct Case {
        const char* what;
        std::string output;  // where standard output goes, in the shell
        bool ignored;  // SIGPIPE, by the shell the program starts from
        bool signalled;  // by the system, where not ignored
    };
    const Case cases[] = {
        {"closed before the first line", ">&" + std::to_string(closed[1]), false, true},
        {"closed before the first line, SIGPIPE ignored", ">&" + std::to_string(closed[1]), true, true},
        // A write is under way when the reader goes.
        {"gone during the walk", "| head -n 3 > /dev/null", false, true},
        {"gone during the walk, SIGPIPE ignored", "| head -n 3 > /dev/null", true, true},
        {"a packet socket closed before the first line", ">&" + std::to_string(packets[1]), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (g_windows && !c.signalled) continue;  // a Unix socket
        Scratch scratch;
        std::ofstream(scratch.path("in")) << "1\n2000000000\n";
        const std::string script = std::string(c.ignored ? "trap '' PIPE; " : "") + "{ " + g_command + " < " +
                                   scratch.path("in") + " 2> " + scratch.path("err") + "; echo $? > " +
                                   scratch.path("status") + "; } " + c.output;
        std::system(script.c_str());
        if (c.ignored || !c.signalled || g_windows) {
            EXPECT_EQ(slurp(scratch.path("status")), "1\n");
            EXPECT_EQ(slurp(scratch.path("err")),
                      "superb: blad zapisu na standardowe wyjscie: Broken pipe" + g_newline);
        } else {
            EXPECT_EQ(slurp(scratch.path("status")), std::to_string(128 + SIGPIPE) + "\n");
            EXPECT_EQ(slurp(scratch.path("err")), "");
        }
    }
    close(closed[1]);
    close(packets[1]);
}

TEST(Program, ANonBlockingStandardErrorIsWaitedOnAndLosesNothing) {
    if (g_windows) GTEST_SKIP() << "O_NONBLOCK is a POSIX flag";
    // Standard output is the full device, so the first prompt fails and
    // the error line goes to standard error: a non-blocking pipe with no
    // room left, read only once the program waits for room.
    Scratch scratch;
    std::ofstream(scratch.path("in")) << "10\n13\n";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    std::string filler;
    for (const std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
        const std::string piece(size, 'f');
        while (write(fds[1], piece.data(), size) == static_cast<long>(size)) filler += piece;
    }
    ASSERT_EQ(errno, EAGAIN);
    const int in = reading(scratch.path("in")), full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const pid_t pid = start(program_after(), {in, full, fds[1]});
    for (int fd : {in, full, fds[1]}) close(fd);
    // The program waits for room, in poll.
    bool waits = false;
    for (const auto until = after(kCeiling); !waits && std::chrono::steady_clock::now() < until;) {
        waits = await_threads(pid, "S") &&
                slurp("/proc/" + std::to_string(pid) + "/wchan").find("poll") != std::string::npos;
        if (!waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string got;
    receive(fds[0], got, "", after(kCeiling));  // to the end
    close(fds[0]);
    const std::optional<int> raw = ended_within(pid, kCeiling);
    EXPECT_TRUE(waits) << "never waited for room on standard error";
    ASSERT_TRUE(raw.has_value()) << "still running a minute after standard error had room";
    EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 1) << describe(*raw);
    ASSERT_EQ(got.substr(0, filler.size()), filler);
    EXPECT_EQ(got.substr(filler.size()),
              "superb: blad zapisu na standardowe wyjscie: " + std::string(std::strerror(ENOSPC)) + "\n");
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

TEST(Program, AStoppedRunLeavesOnlyWholeLines) {
    // An interrupt, a termination request and a closed terminal alike: each
    // stops a walk that writes blocks of lines to a file, and the file ends
    // on a whole line. The file may be large, so only its two ends are read.
    // Wine turns an interrupt into Windows' Ctrl-C, and ends the program
    // from outside on the others.
    struct Signal {
        const char* name;
        int number;
    };
    const std::vector<Signal> signals = g_windows ? std::vector<Signal>{{"INT", SIGINT}}
                                                  : std::vector<Signal>{{"TERM", SIGTERM}, {"HUP", SIGHUP}};
    for (const Signal& signal : signals) {
        SCOPED_TRACE(signal.name);
        Scratch scratch;
        std::ofstream(scratch.path("in")) << "-2147483648\n2147483647\n";
        // In a process group of its own, as timeout or a shell's job puts it.
        const int in = reading(scratch.path("in")), written = writing(scratch.path("out"));
        const pid_t pid = start(program_after(), {in, written, 2}, [] { setpgid(0, 0); });
        close(in);
        close(written);
        ASSERT_GT(pid, 0);
        setpgid(pid, pid);
        // Once the walk's first lines are in the file, however long the
        // program (or its emulator) takes to start.
        const bool walking = await_file_above(scratch.path("out"), prompts().size());
        // The signal goes to the program, then, as timeout sends it, to its
        // whole process group: the second one must change nothing. Under
        // wine the group holds wine's own processes, so there it goes to the
        // program once.
        kill(pid, signal.number);
        if (!g_windows) kill(-pid, signal.number);
        const std::optional<int> raw = ended_within(pid, kCeiling);
        ASSERT_TRUE(walking) << "no line in the file";
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the signal";
        if (!g_windows) {
            EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == signal.number) << describe(*raw);
        }

        std::ifstream out(scratch.path("out"), std::ios::binary);
        std::string start(prompts().size(), '\0');
        out.read(start.data(), static_cast<std::streamsize>(start.size()));
        ASSERT_EQ(start, prompts());
        out.seekg(-200, std::ios::end);
        std::string tail(200, '\0');
        out.read(tail.data(), 200);
        ASSERT_TRUE(out) << "fewer than 200 bytes of lines";
        // The last line is whole: it is exactly the line of the value it names.
        ASSERT_EQ(tail.substr(tail.size() - g_newline.size()), g_newline);
        std::string last = tail.substr(tail.rfind('\n', tail.size() - g_newline.size() - 1) + 1);
        long long x = std::stoll(last.substr(std::string("Liczba ").size()));
        EXPECT_EQ(last, line(x, composed(static_cast<int>(x))));
    }
}

TEST(Program, AStopSignalIgnoredByItsParentStaysIgnored) {
    if (g_windows) GTEST_SKIP() << "the stop signals are POSIX ones";
    // The walk is started in the background of a shell script and blocks
    // on a FIFO that nobody reads yet; the signal comes once it has begun. It must change
    // nothing: every line arrives once the FIFO is read, and the run ends
    // as usual.
    struct Case {
        const char* what;
        const char* before;  // shell words before the command
        const char* signal;
    };
    const Case cases[] = {
        {"nohup, then the terminal hangs up", "nohup", "HUP"},
        {"a parent's trap '' TERM", "trap '' TERM;", "TERM"},
        // A non-interactive shell starts its background jobs with SIGINT
        // and SIGQUIT ignored: Ctrl-C at the script's terminal is not theirs.
        {"a script's background job, then an interrupt", "", "INT"},
    };
    const long long values = 9000000;  // a walk of many writes
    // The signal comes once the walk has begun (the program has written
    // more than the prompts), however long the start takes; a minute at most.
    const std::string walk_begun = "i=0; until [ \"$(sed -n 's/^wchar: //p' /proc/$p/io)\" -gt " +
                                   std::to_string(prompts().size()) +
                                   " ] 2> /dev/null || [ $i -ge 6000 ]; do i=$((i + 1)); sleep 0.01; done;";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::ofstream(scratch.path("in")) << "1\n" << values << "\n";
        const std::string dir = scratch.path("");
        const std::string script = "cd " + dir + "; mkfifo fifo; " + c.before + " " + g_command +
                                   " < in > fifo 2> err & p=$!; exec 3< " + dir + "fifo; " + walk_begun +
                                   " kill -" + c.signal + " $p; wc -l <&3 > " + dir +
                                   "count; wait $p; echo $? > " + dir + "status";
        ASSERT_EQ(std::system(script.c_str()), 0);
        EXPECT_EQ(std::stoll(slurp(scratch.path("count"))), values + 2);
        EXPECT_EQ(slurp(scratch.path("status")), "0\n");
        EXPECT_EQ(slurp(scratch.path("err")), "");
    }
}

// A terminal of `columns` columns, and on it either the program, with
// standard output redirected to `output` as `superb > file` at a shell
// prompt (run by `runner`, a command before it, if any), or an interactive
// shell with job control, whose session the terminal is.
class AtTheTerminal {
public:
    enum Runs { program, shell };
    explicit AtTheTerminal(Runs runs, const std::string& output = "", unsigned short columns = 80,
                           const std::string& runner = "") {
        if (pty_.terminal < 0) return;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(pty_.master, TIOCSWINSZ, &size);
        const int terminal = pty_.terminal;
        if (runs == program) {
            const int out = writing(output);
            pid_ = start(program_after(runner), {terminal, out, terminal});
            close(out);
        } else {
            pid_ = start("exec env -i 'PS1=$ ' TERM=dumb PATH=/usr/bin:/bin bash --norc --noprofile -i",
                         {terminal, terminal, terminal}, [terminal] {
                             setsid();
                             ioctl(terminal, TIOCSCTTY, 0);
                         });
        }
    }
    ~AtTheTerminal() {
        if (pid_ > 0) ended_within(pid_, std::chrono::milliseconds(0));
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void type(const std::string& text) {
        ASSERT_EQ(write(pty_.master, text.data(), text.size()), static_cast<long>(text.size()));
    }
    // What the screen received until `text` arrived at or after `from` or
    // `seconds` passed.
    std::string read_until(const std::string& text, int seconds, std::size_t from = 0) {
        receive(pty_.master, screen_, text, after(std::chrono::seconds(seconds)), from);
        return screen_;
    }
    // What the screen received until `time` has passed.
    std::string read_for(std::chrono::milliseconds time) {
        receive(pty_.master, screen_, "", after(time));
        return screen_;
    }
    // The raw wait status once the program or shell has ended, or nothing
    // after a minute (it is then killed).
    std::optional<int> wait() {
        const std::optional<int> raw = ended_within(pid_, kCeiling);
        pid_ = -1;
        return raw;
    }
    void signal(int number) { kill(pid_, number); }
    // Everything written to the terminal so far: a mark written after it
    // comes after it on the screen.
    std::string read_all_so_far() {
        static constexpr char kMark[] = "\x01mark\x01";
        EXPECT_EQ(write(pty_.terminal, kMark, sizeof kMark - 1), static_cast<long>(sizeof kMark - 1));
        const std::size_t from = screen_.size();
        read_until(kMark, 60, from);
        if (const std::size_t at = screen_.find(kMark, from); at != std::string::npos)
            screen_.erase(at, sizeof kMark - 1);
        return screen_;
    }

private:
    PseudoTerminal pty_;
    pid_t pid_ = -1;
    std::string screen_;
};

TEST(Program, WithOutputRedirectedThePersonAtTheTerminalStillSeesThePrompts) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    Scratch scratch;
    AtTheTerminal session(AtTheTerminal::program, scratch.path("out"));
    ASSERT_TRUE(session.started());
    // The terminal turns each newline into CR LF on the way to the screen.
    const std::string first = "Podaj 1. liczbe przedzialu: \r\n";
    const std::string second = "Podaj 2. liczbe przedzialu: \r\n";
    EXPECT_EQ(session.read_until(first, 30), first);
    session.type("10\n");
    // The typed answer is echoed by the terminal itself.
    EXPECT_EQ(session.read_until(second, 30), first + "10\r\n" + second);
    session.type("13\n");
    const std::optional<int> raw = session.wait();
    ASSERT_TRUE(raw.has_value()) << "still running a minute after the answers";
    EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << describe(*raw);
    EXPECT_EQ(session.read_until("13\r\n", 10), first + "10\r\n" + second + "13\r\n");
    EXPECT_EQ(slurp(scratch.path("out")), walk_text(10, 13, {11}));
}

TEST(Program, ALongWalkIntoADeviceShowsItsProgressOnTheTerminal) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    AtTheTerminal session(AtTheTerminal::program, "/dev/null");
    ASSERT_TRUE(session.started());
    session.type("-2147483648 2147483647\n");
    // Shown after a second, then redrawn in place: a carriage return before
    // each drawing, no newline.
    const std::string rate_and_left = " linii/s, zostalo ";
    std::string screen = session.read_until(rate_and_left, 30);
    const std::size_t meter = screen.rfind('\r', screen.find(rate_and_left));
    ASSERT_NE(screen.find(rate_and_left), std::string::npos) << screen;
    auto drawings = [&] {
        std::size_t n = 0;
        for (std::size_t at = screen.find(rate_and_left); at != std::string::npos;
             at = screen.find(rate_and_left, at + 1))
            ++n;
        return n;
    };
    // The next drawing, however long the walk takes to get there; the
    // whole range has seconds to go.
    screen = session.read_until(rate_and_left, 30, screen.find(rate_and_left) + 1);
    EXPECT_GE(drawings(), 2u) << screen;
    // The share comes first.
    EXPECT_TRUE(screen[meter + 1] >= '0' && screen[meter + 1] <= '9') << screen.substr(meter);
    EXPECT_LT(screen.find("%, ", meter), screen.find(rate_and_left, meter)) << screen.substr(meter);

    // Stopped, the walk ends its status line so that the shell's prompt
    // starts on a clean one, and the program dies by the interrupt.
    session.signal(SIGINT);
    const std::optional<int> raw = session.wait();
    ASSERT_TRUE(raw.has_value()) << "still running a minute after the interrupt";
    EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGINT) << describe(*raw);
    // All the program wrote: it has ended.
    screen = session.read_all_so_far();
    EXPECT_EQ(screen.substr(screen.size() - 2), "\r\n");
    EXPECT_EQ(screen.find('\n', meter), screen.size() - 1) << "the status line scrolled";
}

TEST(Program, InANarrowTerminalTheStatusLineNeverWraps) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    for (unsigned short columns : {30, 24}) {
        SCOPED_TRACE(columns);
        AtTheTerminal session(AtTheTerminal::program, "/dev/null", columns);
        ASSERT_TRUE(session.started());
        session.type("-2147483648 2147483647\n");
        const std::string second = "Podaj 2. liczbe przedzialu: \r\n";
        const std::size_t meter = session.read_until(second, 30).find(second) + second.size();
        // Two drawings, however long the walk takes to get there.
        std::string screen = session.read_until("%", 30, meter);
        screen = session.read_until("%", 30, screen.find('%', meter) + 1);
        session.signal(SIGINT);
        session.wait();
        // Every drawing, from one carriage return to the erase after it, is
        // narrower than the terminal; and it still tells the share.
        std::size_t drawings = 0;
        for (std::size_t at = screen.find('\r', meter); at != std::string::npos;) {
            const std::size_t next = screen.find('\r', at + 1);
            const std::string drawing =
                screen.substr(at + 1, std::min(next, screen.find('\x1b', at)) - at - 1);
            EXPECT_LT(drawing.size(), columns) << drawing;
            if (drawing.find('%') != std::string::npos) ++drawings;
            at = next;
        }
        EXPECT_GE(drawings, 2u) << screen.substr(meter);
    }
}

// Bytes that pid has written so far, from /proc.
std::uint64_t bytes_written_by(pid_t pid) {
    std::istringstream io(slurp("/proc/" + std::to_string(pid) + "/io"));
    for (std::string field; io >> field;) {
        std::uint64_t value = 0;
        io >> value;
        if (field == "wchar:") return value;
    }
    return 0;
}

TEST(Program, AsABackgroundJobTheStatusLineLeavesTheScreenToTheShell) {
    if (g_windows) GTEST_SKIP() << "POSIX job control";
    AtTheTerminal shell(AtTheTerminal::shell);
    ASSERT_TRUE(shell.started());
    shell.read_until("$ ", 10);
    // One CPU: the whole range then takes seconds.
    shell.type("taskset -c 0 " + g_command + " > /dev/null\n");
    shell.read_until("Podaj 1. liczbe przedzialu: ", 10);
    shell.type("-2147483648 2147483647\n");
    std::size_t mark = shell.read_until("zostalo", 30).size();
    // The shell's one child, taskset, which has become the program.
    const pid_t program = std::stoi(
        slurp("/proc/" + std::to_string(shell.pid()) + "/task/" + std::to_string(shell.pid()) + "/children"));
    shell.type("\x1a");  // Ctrl-Z
    mark = shell.read_until("$ ", 10, shell.read_until("Stopped", 10, mark).find("Stopped", mark)).size();
    shell.type("bg\n");
    mark = shell.read_until("$ ", 10, mark + 3).size();
    // In the background, for two redraws' time and two blocks at least; then
    // stopped, so that the walk is surely not over when it comes back.
    const std::uint64_t before = bytes_written_by(program);
    const auto redraws =
        after(2 * std::chrono::duration_cast<std::chrono::milliseconds>(superb::kMeterPeriod));
    for (const auto until = after(kCeiling);
         std::chrono::steady_clock::now() < until &&
         (std::chrono::steady_clock::now() < redraws ||
          bytes_written_by(program) < before + 2 * superb::kOutputBufferBytes);)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(stop_process(program));
    std::string screen = shell.read_all_so_far();
    EXPECT_EQ(screen.find("zostalo", mark), std::string::npos)
        << "drawn in the background: " << screen.substr(mark);
    shell.type("fg\n");
    screen = shell.read_until("zostalo", 30, mark);
    EXPECT_NE(screen.find("zostalo", mark), std::string::npos)
        << "not back in front: " << screen.substr(mark);
    shell.type("\x03");  // Ctrl-C
    shell.read_until("$ ", 10, screen.size());
    shell.type("exit\n");
    const std::optional<int> raw = shell.wait();
    EXPECT_TRUE(raw && WIFEXITED(*raw)) << (raw ? describe(*raw) : "still running");
}

// A walk of a fraction of a second into a file, to be stretched: stopped
// (SIGSTOP) as soon as its first lines are in the file, for longer than the
// meter's delay, it shows the status line at its next block and has nearly
// all of its values still to do. From there it goes on a step at a time:
// continued, and stopped again as soon as the file has grown. Run at the
// least priority, so that the test that stops it is never kept from its
// CPU by it.
constexpr int kStretchedFirst = 1, kStretchedLast = 6'000'000;
constexpr const char* kStretchedRunner = "nice -n 19";

// The fewest bytes the stretched walk's file can hold once it has ended:
// every line at its shorter ending. Below it, the walk has lines to go.
std::uintmax_t least_stretched_bytes() {
    std::uintmax_t bytes = prompts().size();
    const std::size_t shortest = line(0, true).size() - 1;  // the line of 0, less its one digit
    for (long long digits = 1, from = 1; from <= kStretchedLast; ++digits, from *= 10)
        bytes += static_cast<std::uintmax_t>(std::min<long long>(kStretchedLast, from * 10 - 1) -
                                             std::max<long long>(kStretchedFirst, from) + 1) *
                 (shortest + static_cast<std::size_t>(digits));
    return bytes;
}

// Whether the stretched walk into the file at path has lines still to write.
bool stretched_walk_unfinished(const std::string& path) { return size_of(path) < least_stretched_bytes(); }

// Waits until the walk into the file at path has begun (more than the
// prompts are in it), then stops the program.
bool stop_at_walk(pid_t pid, const std::string& path) {
    return await_file_above(path, prompts().size()) && stop_process(pid);
}

// One step of the stopped walk: continued, then stopped again as soon as
// the file has grown.
bool step_walk(pid_t pid, const std::string& path) {
    const std::uintmax_t size = size_of(path);
    kill(pid, SIGCONT);
    return await_file_above(path, size) && stop_process(pid);
}

// Gives every thread of pid the usual priority back for the rest of its
// walk, where the system lets the test (as root): at the least priority, on
// a busy machine, the rest might take minutes.
void hurry(pid_t pid) {
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && task != end; task.increment(error))
        setpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task->path().filename().string())), 0);
}

// A tmux server of the test's own, its socket in `dir`, with one window of
// `columns` by 10 running `command` in `dir`: a terminal read as a person
// sees it.
class Tmux {
public:
    Tmux(const std::string& dir, const std::string& command, unsigned columns) : dir_(dir) {
        started_ = tmux("new-session -d -s superb -x " + std::to_string(columns) + " -y 10 'cd " + dir +
                        " && exec " + command + "'");
    }
    ~Tmux() { tmux("kill-server"); }
    bool started() const { return started_; }
    // Its own server, whatever tmux the tests may run in.
    bool tmux(const std::string& arguments, const std::string& output = "/dev/null") {
        const std::string command = "env -u TMUX tmux -S " + dir_ + "tmux -f /dev/null " + arguments + " > " +
                                    output + " 2> /dev/null";
        return std::system(command.c_str()) == 0;
    }
    // The rows of the screen and of the history scrolled off its top, wrapped
    // ones joined as the line they are, blanks at their ends left out, and
    // the blank rows below the last.
    std::string screen() {
        const std::string path = dir_ + "screen";
        if (!tmux("capture-pane -p -J -S - -t superb", path)) return "";
        std::istringstream rows(slurp(path));
        std::string text, row, blank_rows;
        while (std::getline(rows, row)) {
            row.erase(row.find_last_not_of(' ') + 1);
            if (row.empty()) {
                blank_rows += '\n';
            } else {
                text += blank_rows + row + '\n';
                blank_rows.clear();
            }
        }
        return text;
    }
    // The screen once `text` is on it, or after 60 s.
    std::string screen_with(const std::string& text) {
        std::string now = screen();
        for (const auto until = after(std::chrono::seconds(60));
             now.find(text) == std::string::npos && std::chrono::steady_clock::now() < until; now = screen())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return now;
    }

private:
    std::string dir_;  // ends in a slash
    bool started_ = false;
};

// Whether row is one whole status line, of a form with the time left (the
// terminal's echo of a ^C may follow it): from its first digit to the time
// left, one share and nothing more.
bool is_one_status_line(std::string row) {
    if (row.size() >= 2 && row.compare(row.size() - 2, 2, "^C") == 0) row.resize(row.size() - 2);
    const std::size_t share = row.find('%'), left = row.find(", zostalo ");
    return !row.empty() && row[0] >= '0' && row[0] <= '9' && share != std::string::npos &&
           row.find('%', share + 1) == std::string::npos && left != std::string::npos &&
           row.find(' ', left + 10) == std::string::npos && row.find("^C") == std::string::npos;
}

TEST(Program, TheStatusLineIsErasedAtTheEndAndKeptWholeByCtrlC) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "no tmux";
    struct Case {
        const char* what;
        bool interrupted;  // by Ctrl-C
        std::string end;  // what the shell says after the program
    };
    const Case cases[] = {
        {"the walk ends: the line is erased", false, "END 0"},
        {"Ctrl-C: the line stays, whole", true, "END 130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::string out = scratch.path("out");
        // The answers come through a FIFO, the second held back until the
        // window is up: until then the program waits for it.
        ASSERT_EQ(mkfifo(scratch.path("in").c_str(), 0600), 0);
        const int answers = open(scratch.path("in").c_str(), O_RDWR);
        ASSERT_GE(answers, 0);
        const std::string first = std::to_string(kStretchedFirst) + "\n";
        ASSERT_EQ(write(answers, first.data(), first.size()), static_cast<long>(first.size()));
        // The program in the foreground of the window, which a Ctrl-C
        // interrupts; its shell then says how it ended.
        std::ofstream(scratch.path("program.sh"))
            << "echo $$ > pid; exec " << kStretchedRunner << " " << g_command << " < in > out\n";
        std::ofstream(scratch.path("window.sh"))
            << "trap : INT; echo START; sh program.sh; echo END $?; exec sleep 600\n";
        Tmux window(scratch.path(""), "sh window.sh", 80);
        ASSERT_TRUE(window.started());
        // Both prompts are in the file: the program asks for the second answer.
        const bool asking = await_file_above(out, prompts().size() - 1);
        const std::string last = std::to_string(kStretchedLast) + "\n";
        ASSERT_EQ(write(answers, last.data(), last.size()), static_cast<long>(last.size()));
        close(answers);
        ASSERT_TRUE(asking) << "no prompts";
        const pid_t program = std::stoi(slurp(scratch.path("pid")));
        ASSERT_TRUE(stop_at_walk(program, out));
        ASSERT_TRUE(stretched_walk_unfinished(out)) << "stopped only after the last line";
        std::this_thread::sleep_for(superb::kMeterDelay);
        // Stopped, the walk goes on a step at a time until `text` is on
        // the screen: no further than each step needs. The next redraw is
        // due at once.
        const auto walk_until = [&](const std::string& text) {
            std::this_thread::sleep_for(superb::kMeterPeriod + std::chrono::milliseconds(100));
            std::string screen = window.screen();
            while (screen.find(text) == std::string::npos && stretched_walk_unfinished(out) &&
                   step_walk(program, out))
                screen = window.screen();
            return screen;
        };
        std::string screen = walk_until("zostalo");
        ASSERT_NE(screen.find("zostalo"), std::string::npos) << screen;
        ASSERT_TRUE(stretched_walk_unfinished(out)) << "the steps reached the last line";
        // The interrupt is the program's, pending while it is stopped.
        if (c.interrupted) {
            ASSERT_TRUE(window.tmux("send-keys -t superb C-c"));
            ASSERT_TRUE(await_pending(program, SIGINT)) << "no interrupt";
        }
        hurry(program);
        kill(program, SIGCONT);
        screen = window.screen_with("END");
        ASSERT_EQ(screen.substr(0, 6), "START\n") << screen;
        screen.erase(0, 6);
        if (c.interrupted) {
            const std::size_t end = screen.find('\n');
            EXPECT_TRUE(is_one_status_line(screen.substr(0, end))) << screen;
            EXPECT_EQ(screen.substr(end + 1), c.end + "\n");
        } else {
            EXPECT_EQ(screen, c.end + "\n");
        }
    }
}

// Limits: a walk under a limit on address space or on processes, as a
// container, systemd's TasksMax or a cautious shell sets them, writes every
// line all the same.

// Runs `<prefix> <program> < input > out 2> err` through the shell; the
// program is g_command unless another is given, ready for the shell too.
Outcome run_with(const std::string& prefix, const std::string& input, const Scratch& scratch,
                 const std::string& program = g_command) {
    std::ofstream(scratch.path("in"), std::ios::binary) << input;
    const std::string command = prefix + " " + program + " < " + scratch.path("in") + " > " +
                                scratch.path("out") + " 2> " + scratch.path("err");
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.err = slurp(scratch.path("err"));
    return r;
}

// Whether two files hold the same bytes, read a piece at a time: a long
// walk's output is hundreds of megabytes.
bool same_files(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return !x && !y;
}

// Across zero, many segments and many writes.
constexpr int kLongFirst = -4200000, kLongLast = 4300000;

std::string long_walk_input() { return std::to_string(kLongFirst) + "\n" + std::to_string(kLongLast) + "\n"; }

bool address_space_limits_work() {
#if SUPERB_SANITIZED
    return false;
#else
    return !g_windows && !g_emulated;
#endif
}

TEST(Program, UnderAnAddressSpaceLimitEveryLineIsWritten) {
    if (!address_space_limits_work())
        GTEST_SKIP() << "the sanitizers reserve terabytes of address space up front, and wine and qemu "
                        "much; a limit on it then stops them, not the program";
    // The least limit under which the program walks a few values: the room
    // that the walk needs, as this build was linked.
    std::set<long long> positives;
    for (int x = 1; x <= 100; ++x)
        if (composed(x)) positives.insert(x);
    const std::string few = walk_text(1, 100, positives);
    auto walks_few = [&](long kib) {
        Scratch scratch;
        const Outcome r = run_with("ulimit -v " + std::to_string(kib) + ";", "1\n100\n", scratch);
        return r.status == 0 && slurp(scratch.path("out")) == few;
    };
    long fails = 256, walks = 1 << 20;
    ASSERT_TRUE(walks_few(walks)) << "the program does not run within " << walks << " KiB";
    ASSERT_FALSE(walks_few(fails));
    while (walks - fails > 16) {
        const long middle = (fails + walks) / 2;
        (walks_few(middle) ? walks : fails) = middle;
    }
    Scratch reference;
    ASSERT_EQ(run_with("", long_walk_input(), reference).status, 0);
    expect_file_is_walk(reference.path("out"), kLongFirst, kLongLast);
    // From just that room to far more: the same bytes.
    for (long more : {0, 1024, 4096, 16384}) {
        const long kib = walks + more;
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        Scratch scratch;
        const Outcome r = run_with("ulimit -v " + std::to_string(kib) + ";", long_walk_input(), scratch);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(same_files(scratch.path("out"), reference.path("out"))) << "not every line";
    }
    // Below it, one line says why, and the status is 1.
    Scratch scratch;
    const Outcome r = run_with("ulimit -v " + std::to_string(fails) + ";", "1\n100\n", scratch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "superb: blad przydzialu pamieci: " + std::string(std::strerror(ENOMEM)) + "\n");
}

// A copy of the program that every user may run: in a directory of its own
// under /tmp, mode 0755. The build tree may lie in a folder that only its
// owner may enter (mktemp -d makes them 0700, and so is /root), and so may
// temp_directory_path() (TMPDIR); /tmp is reachable by all.
class CopyForEveryone {
public:
    CopyForEveryone() {
        char dir[] = "/tmp/superb-test-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        const auto everyone = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                              std::filesystem::perms::others_exec;
        std::error_code error;
        std::filesystem::permissions(dir_, everyone, error);
        if (!error) std::filesystem::copy_file(g_program, dir_ / "superb", error);
        if (!error) std::filesystem::permissions(dir_ / "superb", everyone, error);
        if (!error) program_ = (dir_ / "superb").string();
    }
    ~CopyForEveryone() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    // Empty when the copy could not be made.
    const std::string& program() const { return program_; }

private:
    std::filesystem::path dir_;
    std::string program_;
};

TEST(Program, UnderAProcessLimitEveryLineIsWritten) {
    if (g_windows || g_emulated) GTEST_SKIP() << "a Linux limit on the processes of a user";
    if (std::system("command -v prlimit > /dev/null") != 0) GTEST_SKIP() << "no prlimit to set the limit";
    // The limit binds every user but root: as root, the program runs as the
    // user nobody, from a copy that user can reach. At one process, the user
    // has it already, and the program starts no other. The shell opens the input and
    // the output before it leaves root, so the scratch files stay root's.
    std::string prefix = "prlimit --nproc=1";
    std::string program = g_command;
    std::optional<CopyForEveryone> copy;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv to leave root";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups " + prefix;
        copy.emplace();
        ASSERT_NE(copy->program(), "") << "no copy of the program under /tmp";
        program = "'" + copy->program() + "'";
    }
    // AddressSanitizer's leak check at the end starts a thread of its own,
    // which the limit forbids as it does the program's; other builds
    // ignore the variable.
    prefix = "ASAN_OPTIONS=detect_leaks=0 " + prefix;
    Scratch scratch;
    const Outcome r = run_with(prefix, long_walk_input(), scratch, program);
    // A run that failed to start says why in one line, before any output is read.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_file_is_walk(scratch.path("out"), kLongFirst, kLongLast);
}

// The program's stack: under a limit of 16 KiB, every run ends with every line. The kernel puts
// the first frame up to 8 KiB below the stack's top, at random in each run,
// so the program's frames and the C library's start have 8 KiB at worst,
// less the environment's and the arguments' strings above them. Every run
// gets an empty environment (a CI's may take kilobytes), and many runs
// meet many offsets: a frame that does not fit fails some of them.
TEST(Program, UnderAStackLimitOf16KiBEveryRunWritesEveryLine) {
    if (g_windows || g_emulated) GTEST_SKIP() << "the limit would bind the emulator, not the program";
#if SUPERB_SANITIZED
    GTEST_SKIP() << "the sanitizers' instrumentation makes every frame larger";
#endif
    const std::string limited = "env -i /bin/sh -c 'ulimit -s 16 && exec \"$0\"'";
    // A short walk with every base prime, and a long one.
    constexpr int kShortFirst = 2147483000, kShortLast = 2147483647;
    std::set<long long> positives;
    for (long long x = kShortFirst; x <= kShortLast; ++x)
        if (composed(static_cast<int>(x))) positives.insert(x);
    const std::string short_input = std::to_string(kShortFirst) + " " + std::to_string(kShortLast);
    const std::string short_walk = walk_text(kShortFirst, kShortLast, positives);
    Scratch reference;
    ASSERT_EQ(run_with("", long_walk_input(), reference).status, 0);
    expect_file_is_walk(reference.path("out"), kLongFirst, kLongLast);
    for (int run = 0; run < 40; ++run) {
        const bool long_walk = run % 4 == 3;
        SCOPED_TRACE("run " + std::to_string(run) + (long_walk ? ", the long walk" : ", the short walk"));
        Scratch scratch;
        const Outcome r = run_with(limited, long_walk ? long_walk_input() : short_input, scratch);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (long_walk) {
            ASSERT_TRUE(same_files(scratch.path("out"), reference.path("out"))) << "not every line";
        } else {
            ASSERT_EQ(slurp(scratch.path("out")), short_walk);
        }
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

// Stopping: whatever the reader does and however the signals come, the
// output ends on a whole line, soon, and the program ends by the first
// signal.

// Starts the program with standard input from the file at `in`, standard
// output on `out` and standard error on the file at `err`, after `prefix`
// (more of the command line), with its deadline or without (see
// drop_deadline). Returns its pid.
pid_t start_program(const std::string& in, int out, const std::string& err, const std::string& prefix = "",
                    bool deadline = true) {
    const int input = reading(in), error = writing(err);
    const pid_t pid = start(program_after(prefix), {input, out, error}, [deadline] {
        if (!deadline) drop_deadline();
    });
    close(input);
    close(error);
    return pid;
}

// The program writing into a pipe that the test reads as it chooses.
class Piped {
public:
    // `runner`: a command that runs the program, or nothing. `pipe_bytes`: the pipe's size, 0 to leave it.
    // `prefill`: bytes the test puts in the pipe before the program starts,
    // so that a reader that reads nothing leaves it almost no room at once.
    // `deadline`: false to run the program without it (see drop_deadline).
    Piped(const std::string& input, const std::string& runner, int pipe_bytes, std::size_t prefill,
          bool deadline = true) {
        std::ofstream(scratch_.path("in"), std::ios::binary) << input;
        int fds[2];
        if (pipe(fds) != 0) return;
        if (pipe_bytes > 0 && fcntl(fds[1], F_SETPIPE_SZ, pipe_bytes) < 0) return;
        const std::string filler(prefill, 'f');
        if (write(fds[1], filler.data(), filler.size()) != static_cast<long>(filler.size())) return;
        received_ = filler.size();
        const int in = reading(scratch_.path("in")), err = writing(scratch_.path("err"));
        pid_ = start(program_after(runner), {in, fds[1], err}, [deadline] {
            if (!deadline) drop_deadline();
        });
        for (int fd : {in, err, fds[1]}) close(fd);
        from_ = fds[0];
    }
    ~Piped() {
        if (pid_ > 0) ended_within(pid_, std::chrono::milliseconds(0));
        if (from_ >= 0) close(from_);
    }
    bool started() const { return pid_ > 0 && from_ >= 0; }
    pid_t pid() const { return pid_; }
    int pipe_size() const { return fcntl(from_, F_GETPIPE_SZ); }
    void signal(int number) { kill(pid_, number); }
    // Reads for `time`, at most `chunk` bytes every `pause`; 0 for all there is.
    void read_for(std::chrono::milliseconds time, std::size_t chunk = 0,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        const auto until = after(time);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            std::vector<char> data(chunk != 0 ? chunk : 1 << 16);
            const long n = read(from_, data.data(), data.size());
            if (n <= 0) return;
            text_.append(data.data(), static_cast<std::size_t>(n));
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
    }
    // Waits until the program has written something (reading slowly
    // meanwhile, when `reading`): until then it may not even have started.
    void await_output(bool reading) {
        const auto until = after(std::chrono::seconds(30));
        for (int unread = 0; std::chrono::steady_clock::now() < until;) {
            // More than the prompts: the walk has begun.
            if (ioctl(from_, FIONREAD, &unread) == 0 &&
                text_.size() + static_cast<std::size_t>(unread) > received_ + prompts().size())
                return;
            if (reading) read_for(std::chrono::milliseconds(20), 4096, std::chrono::milliseconds(2));
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Whether the program has ended within a minute, reading nothing
    // meanwhile; it is killed otherwise.
    bool ended() {
        const std::optional<int> raw = ended_within(pid_, kCeiling);
        pid_ = -1;
        if (raw) raw_ = *raw;
        return raw.has_value();
    }
    // Reads to the end of the output and returns it, the test's own bytes
    // left out, with the raw wait status in `raw` (-1 if it did not end).
    std::string finish(int& raw) {
        read_for(kCeiling);
        if (pid_ > 0) ended();
        raw = raw_;
        return text_.substr(std::min(received_, text_.size()));
    }
    std::string err() const { return slurp(scratch_.path("err")); }

private:
    Scratch scratch_;
    pid_t pid_ = -1;
    int from_ = -1;
    int raw_ = -1;
    std::size_t received_ = 0;  // the test's bytes at the start of the pipe
    std::string text_;
};

// Holds the output of a stopped walk from `first`: the prompts, then at
// least one line, every line whole and the one of the next value; the last
// may be cut where `last_may_be_cut`.
void expect_stopped_walk(const std::string& text, long long first, bool last_may_be_cut = false) {
    ASSERT_EQ(text.substr(0, prompts().size()), prompts());
    std::size_t at = prompts().size();
    ASSERT_LT(at, text.size()) << "no line";
    for (long long x = first; at < text.size(); ++x) {
        const std::string expected = line(x, composed(static_cast<int>(x)));
        const std::string got = text.substr(at, expected.size());
        if (last_may_be_cut && got.size() < expected.size()) {
            ASSERT_EQ(got, expected.substr(0, got.size())) << "the line of " << x;
        } else {
            ASSERT_EQ(got, expected) << "the line of " << x;
        }
        at += expected.size();
    }
}

// A reader that takes the bytes, however slowly: the program ends at once
// on a whole line, by the first signal.
TEST(Program, AStopEndsOnAWholeLineSoonAndByTheFirstSignal) {
    if (g_windows) GTEST_SKIP() << "the stop signals are POSIX ones";
    using std::chrono::milliseconds;
    struct Signal {
        milliseconds after;  // the signal before, or the program's first output
        int number;
    };
    struct Case {
        const char* what;
        const char* runner;
        std::vector<Signal> signals;
        int dies_by;
    };
    // Read slowly for a while after the walk has begun.
    const milliseconds start(g_emulated ? 3000 : 500);
    // clang-format off
    const Case cases[] = {
        {"two SIGTERMs 1 ms apart", "", {{start, SIGTERM}, {milliseconds(1), SIGTERM}}, SIGTERM},
        {"SIGINT, then SIGTERM 20 ms later", "", {{start, SIGINT}, {milliseconds(20), SIGTERM}}, SIGINT},
        // Sent SIGTERM, timeout sends it on to the program, then to its
        // whole process group, as when its time is up; ten minutes never are.
        {"timeout", "timeout --preserve-status 600", {{start, SIGTERM}}, SIGTERM},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No deadline: only a stop that ends the walk at once ends it.
        Piped run("-2147483648 2147483647", c.runner, 0, 0, false);
        ASSERT_TRUE(run.started());
        run.await_output(true);
        for (const Signal& s : c.signals) {
            run.read_for(s.after, 4096, milliseconds(2));
            run.signal(s.number);
        }
        int raw = 0;
        const std::string text = run.finish(raw);
        expect_stopped_walk(text, -2147483648LL);
        // timeout tells the signal that ended its command as 128 + its number.
        EXPECT_TRUE((WIFSIGNALED(raw) && WTERMSIG(raw) == c.dies_by) ||
                    (*c.runner != '\0' && WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + c.dies_by))
            << describe(raw);
        EXPECT_EQ(run.err(), "");
    }
}

// A stdout of the test's own, the reading end kept: a pipe, a packet pipe,
// or a socket pair of the given type.
enum class Sink { pipe, packet_pipe, stream_socket, seqpacket_socket, datagram_socket };

bool make_sink(Sink sink, int ends[2]) {
    switch (sink) {
        case Sink::pipe: return pipe(ends) == 0;
        case Sink::packet_pipe: return pipe2(ends, O_DIRECT) == 0;
        case Sink::stream_socket: return socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0;
        case Sink::seqpacket_socket: return socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0;
        case Sink::datagram_socket: return socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) == 0;
    }
    return false;
}

// A reader that has stopped reading: the program ends by the first signal,
// within the grace, and its output holds whole lines but maybe the last.
// Into a packet pipe or a message socket each write is a line, so the stop
// ends the program at once, on a whole line: there it runs without its
// deadline. The stop comes once the program sleeps, held back by the full
// pipe or socket.
TEST(Program, AStopIntoAStalledReaderEndsByTheSignal) {
    if (g_windows) GTEST_SKIP() << "the stop signals are POSIX ones";
    struct Case {
        const char* what;
        const char* input;
        Sink sink;
        bool nonblocking;
        const char* runner;
    };
    // clang-format off
    const Case cases[] = {
        {"a pipe",                             "-2147483648 2147483647", Sink::pipe,             false, ""},
        {"a pipe, non-blocking",               "-2147483648 2147483647", Sink::pipe,             true,  ""},
        // 400 KB of lines: the flush after the walk is the only write.
        {"a pipe, the last flush waiting",     "1 10000",                Sink::pipe,             false, ""},
        {"a pipe, no descriptor to spare",     "-2147483648 2147483647", Sink::pipe,             false,
         "prlimit --nofile=3"},
        {"a stream socket",                    "-2147483648 2147483647", Sink::stream_socket,    false, ""},
        {"a packet pipe",                      "1 1000000",              Sink::packet_pipe,      false, ""},
        {"a packet pipe, non-blocking",        "1 1000000",              Sink::packet_pipe,      true,  ""},
        {"a sequenced-packet socket",          "1 1000000",              Sink::seqpacket_socket, false, ""},
        {"a datagram socket, non-blocking",    "1 1000000",              Sink::datagram_socket,  true,  ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.runner != '\0' && std::system("command -v prlimit > /dev/null") != 0) continue;
        const bool messages = c.sink != Sink::pipe && c.sink != Sink::stream_socket;
        Scratch scratch;
        std::ofstream(scratch.path("in")) << c.input;
        int ends[2];
        ASSERT_TRUE(make_sink(c.sink, ends));
        if (c.nonblocking) fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
        const long long first = std::stoll(c.input);
        const pid_t pid =
            start_program(scratch.path("in"), ends[1], scratch.path("err"), c.runner, !messages);
        close(ends[1]);
        std::string got;
        receive(ends[0], got, "Liczba ", after(std::chrono::seconds(30)));
        const bool waits = await_threads(pid, "S");
        kill(pid, SIGTERM);
        const std::optional<int> raw = ended_within(pid, kCeiling);
        ASSERT_TRUE(waits) << "never waited for the reader";
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the stop";
        EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGTERM) << describe(*raw);
        // Whatever is left to read; a datagram socket never ends, so the
        // test reads what is there once the program has ended.
        fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        char chunk[1 << 16];
        for (long n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
            got.append(chunk, static_cast<std::size_t>(n));
        close(ends[0]);
        expect_stopped_walk(got, first, !messages);
        if (messages) {
            EXPECT_EQ(got.back(), '\n');
        }
        EXPECT_EQ(slurp(scratch.path("err")), "");
    }
}

// A reader that takes a message a read, into a buffer of its size: a
// message longer than the buffer is cut there. Each line a write, every
// byte arrives, as from a program that writes its lines one by one.
TEST(Program, AReaderOfMessagesGetsEveryByte) {
    if (g_windows) GTEST_SKIP() << "Linux's packet pipes and Unix sockets";
    std::set<long long> positives;
    for (int x = 1; x <= 30000; ++x)
        if (composed(x)) positives.insert(x);
    const std::string expected = walk_text(1, 30000, positives);
    for (const Sink sink : {Sink::packet_pipe, Sink::seqpacket_socket, Sink::datagram_socket}) {
        for (const std::size_t buffer : {64, 4096}) {
            SCOPED_TRACE("sink " + std::to_string(static_cast<int>(sink)) + ", a buffer of " +
                         std::to_string(buffer) + " bytes");
            Scratch scratch;
            std::ofstream(scratch.path("in")) << "1 30000\n";
            int ends[2];
            ASSERT_TRUE(make_sink(sink, ends));
            const pid_t pid = start_program(scratch.path("in"), ends[1], scratch.path("err"));
            close(ends[1]);
            // Until the program has ended and nothing is left: a datagram
            // socket never tells its end. The poll's period is no deadline.
            std::string got;
            std::vector<char> message(buffer);
            std::optional<int> raw;
            const auto until = after(kCeiling);
            for (pollfd p{ends[0], POLLIN, 0}; std::chrono::steady_clock::now() < until;) {
                if (poll(&p, 1, 20) > 0) {
                    const long n = read(ends[0], message.data(), message.size());
                    if (n > 0) {
                        got.append(message.data(), static_cast<std::size_t>(n));
                        continue;
                    }
                    if (n == 0) break;
                }
                if (int status = 0; !raw && waitpid(pid, &status, WNOHANG) == pid) raw = status;
                if (raw && poll(&p, 1, 0) == 0) break;
            }
            close(ends[0]);
            if (!raw) raw = ended_within(pid, kCeiling);
            ASSERT_TRUE(raw.has_value());
            EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << describe(*raw);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected);
            EXPECT_EQ(slurp(scratch.path("err")), "");
        }
    }
}

// A terminal that goes away: when it is the program's controlling terminal,
// the hangup sends SIGHUP, which ends the program; a read or a write that
// fails otherwise (the terminal is not the program's, or SIGHUP is ignored)
// is an error like any other, as for cat. The terminal goes away while the
// program waits for it, reading the answer or writing a line that nobody
// reads, as a person's terminal window closes.
TEST(Program, ATerminalThatGoesAwayIsAHangupOrAnError) {
    if (g_windows || g_emulated) GTEST_SKIP() << "a POSIX terminal, and the program's own process";
    struct Case {
        const char* what;
        bool controlling;  // the program's controlling terminal, of its own session
        const char* before;  // shell words before the program
        bool answers_typed;  // input from the terminal, gone at the first prompt
        const char* error;  // standard error's line; none: ended by SIGHUP
    };
    const std::string io_error = std::strerror(EIO);
    const std::string write_error = "superb: blad zapisu na standardowe wyjscie: " + io_error + "\n";
    const std::string read_error = "superb: blad odczytu ze standardowego wejscia: " + io_error + "\n";
    const Case cases[] = {
        {"hung up during a walk into it", true, "", false, nullptr},
        {"hung up at the prompt", true, "", true, nullptr},
        {"hung up during a walk, SIGHUP ignored", true, "trap '' HUP;", false, write_error.c_str()},
        {"gone during a walk, not the program's terminal", false, "", false, write_error.c_str()},
        {"gone at the prompt, not the program's terminal", false, "", true, read_error.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::ofstream(scratch.path("in")) << "-2147483648 2147483647\n";
        std::optional<PseudoTerminal> pty(std::in_place);
        ASSERT_GE(pty->terminal, 0);
        const int terminal = pty->terminal, err = writing(scratch.path("err"));
        const int in = c.answers_typed ? terminal : reading(scratch.path("in"));
        // The child holds no master, or the terminal would never go away.
        const pid_t pid =
            start(std::string(c.before) + " " + program_after(), {in, terminal, err}, [&c, terminal] {
                if (c.controlling && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)) _exit(126);
            });
        close(err);
        if (in != terminal) close(in);
        std::string screen;
        receive(pty->master, screen, c.answers_typed ? "Podaj 1. liczbe przedzialu: " : "Liczba -2147483000 ",
                after(std::chrono::seconds(30)));
        // Nothing more is read: the walk fills the terminal and waits.
        ASSERT_TRUE(await_threads(pid, "S")) << "the program never waits for its terminal";
        pty.reset();  // both ends: the terminal is gone
        const std::optional<int> raw = ended_within(pid, kCeiling);
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the terminal went";
        if (c.error == nullptr) {
            EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGHUP) << describe(*raw);
            EXPECT_EQ(slurp(scratch.path("err")), "");
        } else {
            EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 1) << describe(*raw);
            EXPECT_EQ(slurp(scratch.path("err")), c.error);
        }
    }
}

// A terminal that is there but refuses to be read is a read error, as for
// cat: a background job reads it with SIGTTIN ignored, which a shell's
// trap '' TTIN passes on to its jobs.
TEST(Program, ATerminalThatRefusesABackgroundReadIsAReadError) {
    if (g_windows || g_emulated) GTEST_SKIP() << "POSIX job control";
    Scratch scratch;
    AtTheTerminal shell(AtTheTerminal::shell);
    ASSERT_TRUE(shell.started());
    shell.read_until("$ ", 30);
    shell.type("cd " + scratch.path("") + "; trap '' TTIN; " + g_command +
               " > out 2> err & wait $!; echo \"END $?\"\n");
    // The echo's own line, not the command's echo on the screen.
    const std::size_t end = shell.read_until("\r\nEND ", 30).find("\r\nEND ");
    ASSERT_NE(end, std::string::npos) << shell.read_until("", 0);
    const std::string screen = shell.read_until("\r\n", 30, end + 2);
    EXPECT_EQ(screen.substr(end + 2, 7), "END 1\r\n") << screen;
    EXPECT_EQ(slurp(scratch.path("out")), "Podaj 1. liczbe przedzialu: " + g_newline);
    EXPECT_EQ(slurp(scratch.path("err")),
              "superb: blad odczytu ze standardowego wejscia: " + std::string(std::strerror(EIO)) + "\n");
    shell.type("exit\n");
    shell.wait();
}

TEST(Program, OnlyALongWalkEnlargesThePipe) {
    if (g_windows) GTEST_SKIP() << "the pipe's size is the system's own there";
    struct Case {
        const char* what;
        const char* input;
        bool enlarged;
    };
    const Case cases[] = {
        {"one line", "1 1", false},
        {"a walk long enough to gain from it", "1 1000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Piped run(c.input, "", 4096, 0);
        ASSERT_TRUE(run.started());
        int raw = 0;
        run.finish(raw);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << describe(raw);
        if (c.enlarged) EXPECT_GT(run.pipe_size(), 4096);
        else EXPECT_EQ(run.pipe_size(), 4096);
    }
}

// A parent that waits for the program to end and only then reads its
// output (waitpid, then read; Python's wait() before read()). Whatever a
// program writing a line at a time would fit into the pipe, this one must
// fit too, and end at once: a pipe takes a short write into the free bytes
// of its last page even where it has no page free, which is when poll
// stops saying it can be written.
TEST(Program, AParentThatReadsOnlyAfterTheEndGetsEveryLineAtOnce) {
    if (g_windows) GTEST_SKIP() << "a Linux pipe's size and pages";
    const long page = sysconf(_SC_PAGESIZE);
    std::set<long long> positives;
    std::vector<std::size_t> ends{prompts().size()};  // the output's size after the line of each value
    for (int x = 1; ends.back() < 16 * static_cast<std::size_t>(page); ++x) {
        if (composed(x)) positives.insert(x);
        ends.push_back(ends.back() + line(x, composed(x)).size());
    }
    for (long pages : {1, 2, 4, 16}) {
        for (double share : {0.5, 0.75, 0.9, 0.97}) {
            // The parent's own bytes, left in the pipe before the program
            // starts: they fill the first page as the program cannot know.
            for (const std::string& left : {std::string(), std::string("abc"), std::string(37, '#')}) {
                const auto budget =
                    static_cast<std::size_t>(share * static_cast<double>(pages * page)) - left.size();
                const long long last = std::upper_bound(ends.begin(), ends.end(), budget) - ends.begin() - 1;
                SCOPED_TRACE(std::to_string(pages) + " pages, answers 1 and " + std::to_string(last) +
                             (left.empty() ? "" : ", the parent's bytes first"));
                Scratch scratch;
                std::ofstream(scratch.path("in")) << "1\n" << last << "\n";
                int fds[2];
                ASSERT_EQ(pipe(fds), 0);
                ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(pages * page)), pages * page);
                ASSERT_EQ(write(fds[1], left.data(), left.size()), static_cast<long>(left.size()));
                const pid_t pid = start_program(scratch.path("in"), fds[1], scratch.path("err"));
                close(fds[1]);
                // Not waiting for room is what ends it; a minute is a ceiling.
                const std::optional<int> raw = ended_within(pid, kCeiling);
                std::string got;
                receive(fds[0], got, "", after(std::chrono::seconds(5)));
                close(fds[0]);
                ASSERT_TRUE(raw.has_value()) << "still waiting, after " << got.size() << " bytes";
                EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << describe(*raw);
                EXPECT_EQ(got, left + walk_text(1, last, positives));
                EXPECT_EQ(slurp(scratch.path("err")), "");
            }
        }
    }
}

// A write to a program that has gone fails with EPIPE, which the test sees.
extern "C" void note_broken_pipe(int) {}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A program that fails early closes its input: that must fail a test,
    // not end the test run. Caught, not ignored: every program the tests
    // start, through a shell or not, then finds SIGPIPE at its default, as a
    // user's shell gives it, since exec resets a caught signal and keeps an
    // ignored one ignored.
    struct sigaction broken_pipe {};
    broken_pipe.sa_handler = note_broken_pipe;
    sigemptyset(&broken_pipe.sa_mask);
    broken_pipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &broken_pipe, nullptr);
    std::string program, emulator;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) program = arg.substr(10);
        else if (arg.rfind("--emulator=", 0) == 0) emulator = arg.substr(11);
        else if (arg == "--crlf") {
            g_newline = "\r\n";
            g_windows = true;
        }
    }
    if (program.empty()) {
        std::fprintf(stderr, "usage: program_test --program=PATH [--emulator=COMMAND] [--crlf]\n");
        return 2;
    }
    program = std::filesystem::absolute(program).string();  // some tests change directory
    g_program = program;
    g_emulated = !emulator.empty();
    g_command = (emulator.empty() ? "" : emulator + " ") + "'" + program + "'";
    return RUN_ALL_TESTS();
}

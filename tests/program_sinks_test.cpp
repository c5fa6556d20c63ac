// Where the output goes, and the errors it meets: long walks that match
// the per-value tests, failed writes and broken pipes, non-blocking output
// and standard error, readers of messages, the pipe the program enlarges,
// a parent that reads only after the end, and limits on address space,
// processes and the stack.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_state.hpp"
#include "program_harness.hpp"
#include "sanitizers.hpp"
#include "tunables.hpp"

using namespace program_harness;

namespace {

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

// The bytes and the write calls of the ended child pid, from /proc/PID/io:
// waited for without being reaped, so that /proc still has it. Its raw wait
// status in `raw`, -1 if it did not end within the ceiling.
struct Writes {
    std::uint64_t bytes = 0, calls = 0;
};
Writes writes_of_ended(pid_t pid, int& raw) {
    siginfo_t info{};
    const auto until = after(kCeiling);
    const auto running = [&] {
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    };
    while (running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Writes writes;
    std::istringstream io(slurp("/proc/" + std::to_string(pid) + "/io"));
    for (std::string field; io >> field;) {
        std::uint64_t value = 0;
        io >> value;
        if (field == "wchar:") writes.bytes = value;
        if (field == "syscw:") writes.calls = value;
    }
    const std::optional<int> ended = ended_within(pid, std::chrono::milliseconds(0));
    raw = ended ? *ended : -1;
    return writes;
}

// A pipe's reader copies every byte, and takes smaller writes faster than a
// file or a device does (tunables.hpp): each write of a walk, but the
// last, fills the buffer of its kind, less a line at most.
TEST(Program, EachWriteOfAWalkIsABufferOfTheSizeForItsKindOfOutput) {
    if (g_windows || g_emulated) GTEST_SKIP() << "the program's own calls, from Linux's /proc";
    struct Case {
        const char* what;
        bool pipe;  // else the null device
        std::size_t buffer;
    };
    const Case cases[] = {
        {"a pipe", true, superb::kStreamBufferBytes},
        {"the null device", false, superb::kOutputBufferBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::ofstream(scratch.path("in")) << "1 3000000\n";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int out = c.pipe ? fds[1] : open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = start_program(scratch.path("in"), out, scratch.path("err"));
        for (int fd : {out, fds[1]}) close(fd);
        std::string got;
        receive(fds[0], got, "", after(kCeiling));  // to the end
        close(fds[0]);
        int raw = -1;
        const Writes writes = writes_of_ended(pid, raw);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << describe(raw);
        // Past the prompts, a write each.
        const std::uint64_t bytes = writes.bytes - prompts().size(), calls = writes.calls - 2;
        SCOPED_TRACE(std::to_string(bytes) + " bytes in " + std::to_string(calls) + " writes");
        EXPECT_GE(calls * c.buffer, bytes) << "a write larger than the buffer";
        EXPECT_LE((calls - 1) * (c.buffer / 2), bytes) << "writes of less than half the buffer";
    }
}

// A write into a non-blocking pipe that has room for one byte takes one
// byte: progress, not an error, and the rest waits for room. A pipe of one
// page holds one page at most; a write into it adds its bytes past whole
// pages to the free bytes of the last page, where they fit, and then, the
// pipe full, returns. So with the test's bytes and the prompts one short of
// the page, the walk's one write of a page's multiple and one byte takes
// one byte.
TEST(Program, ANonBlockingPipeThatTakesOneByteOfAWriteGetsTheRestToo) {
    if (g_windows) GTEST_SKIP() << "O_NONBLOCK is a POSIX flag";
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::set<long long> positives;
    long long last = 0;
    for (std::size_t bytes = 0; last == 0 || bytes % page != 1;) {
        ++last;
        if (composed(static_cast<int>(last))) positives.insert(last);
        bytes += line(last, composed(static_cast<int>(last))).size();
    }
    // Gathered whole and written at the end: far within the buffer.
    ASSERT_LT(last, 10000);
    Scratch scratch;
    std::ofstream(scratch.path("in")) << "1\n" << last << "\n";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(page)), static_cast<int>(page));
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const std::string filler(page - 1 - prompts().size(), 'f');
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), static_cast<long>(filler.size()));
    const pid_t pid = start_program(scratch.path("in"), fds[1], scratch.path("err"));
    close(fds[1]);
    // The pipe is read once the program waits for room (or has ended).
    await_threads(pid, "S");
    std::string got;
    receive(fds[0], got, "", after(kCeiling));  // to the end
    close(fds[0]);
    const std::optional<int> raw = ended_within(pid, kCeiling);
    ASSERT_TRUE(raw.has_value()) << "still running a minute after its output was read";
    EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << describe(*raw);
    EXPECT_EQ(slurp(scratch.path("err")), "");
    EXPECT_TRUE(got == filler + walk_text(1, last, positives)) << got.size() << " bytes";
}

// A parent that waits for the program to end and only then reads its
// output (waitpid, then read; Python's wait() before read()). Whatever a
// program writing a line at a time would fit into the pipe, this one must
// fit too, and end at once: a pipe takes the rest of a write past its whole
// pages into the free bytes of its last page, where they fit.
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

}  // namespace

// Stopping: whatever the reader does and however the signals come, the
// output ends on a whole line, soon, and the program ends by the first
// signal; a stop signal that its parent ignores stays ignored.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "process_state.hpp"
#include "program_harness.hpp"
#include "sanitizers.hpp"

using namespace program_harness;

namespace {

constexpr bool kSanitized = SUPERB_SANITIZED;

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
        // 86 KB of lines, less than a block and more than the pipe holds:
        // the flush after the walk is the only write.
        {"a pipe, the last flush waiting",     "1 2000",                 Sink::pipe,             false, ""},
        {"a pipe, no descriptor to spare",     "-2147483648 2147483647", Sink::pipe,             false,
         "prlimit --nofile=3"},
        {"a stream socket",                    "-2147483648 2147483647", Sink::stream_socket,    false, ""},
        {"a packet pipe",                      "1 1000000",              Sink::packet_pipe,      false, ""},
        {"a packet pipe, non-blocking",        "1 1000000",              Sink::packet_pipe,      true,  ""},
        {"a sequenced-packet socket",          "1 1000000",              Sink::seqpacket_socket, false, ""},
        {"a datagram socket, non-blocking",    "1 1000000",              Sink::datagram_socket,  true,  ""},
        // A terminal may take a line but for its end.
        {"a terminal that nobody reads",       "1 1000000",              Sink::terminal,         false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit binds the emulator too, and a sanitizer's build loads
        // shared libraries, which need descriptors.
        if (*c.runner != '\0' &&
            (g_emulated || kSanitized || std::system("command -v prlimit > /dev/null") != 0))
            continue;
        const bool messages =
            c.sink != Sink::pipe && c.sink != Sink::stream_socket && c.sink != Sink::terminal;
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

// What a parent did to SIGALRM, which the program leaves as it finds it.
enum class Alarm { at_default, ignored, blocked_one_pending };

void block_signal(int signal) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_BLOCK, &only, nullptr);
}

// In the child about to exec the program: SIGALRM as `alarm` says.
void inherit_alarm(Alarm alarm) {
    if (alarm == Alarm::ignored) signal(SIGALRM, SIG_IGN);
    if (alarm != Alarm::blocked_one_pending) return;
    block_signal(SIGALRM);
    raise(SIGALRM);
}

// Starts the walk of 1 to `last`, answered from a file, into the pipe whose
// write end is `out` (closed here), its standard error into scratch's
// "err"; `in_child` runs in the child first.
pid_t start_walk(const Scratch& scratch, long long last, int out, const std::function<void()>& in_child) {
    std::ofstream(scratch.path("in")) << "1 " << last << "\n";
    const int in = reading(scratch.path("in")), err = writing(scratch.path("err"));
    const pid_t pid = start(program_after(), {in, out, err}, in_child);
    for (int fd : {in, err, out}) close(fd);
    return pid;
}

// The walk of 1 to `last`, prompts first.
std::string walk_to(long long last) {
    std::string text = prompts();
    for (long long x = 1; x <= last; ++x) text += line(x, composed(static_cast<int>(x)));
    return text;
}

// An alarm that the program did not set: at its default, it ends the
// program as it ends any; ignored, or blocked with one already pending, as
// a parent may leave it, the walk goes on to its end. The alarm comes while
// the program waits for its reader.
TEST(Program, AnAlarmEndsTheWalkOnlyWhereSIGALRMIsAtItsDefault) {
    if (g_windows) GTEST_SKIP() << "SIGALRM is a POSIX signal";
    struct Case {
        const char* what;
        Alarm alarm;
        bool ends_by_alarm;
    };
    const Case cases[] = {
        {"SIGALRM at its default", Alarm::at_default, true},
        {"SIGALRM ignored", Alarm::ignored, false},
        {"SIGALRM blocked, one pending", Alarm::blocked_one_pending, false},
    };
    const long long last = 300000;
    const std::string walk = walk_to(last);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = start_walk(scratch, last, fds[1], [&c] { inherit_alarm(c.alarm); });
        std::string got;
        receive(fds[0], got, "Liczba ", after(std::chrono::seconds(30)));
        const bool waits = await_threads(pid, "S");
        kill(pid, SIGALRM);
        receive(fds[0], got, "", after(kCeiling));
        close(fds[0]);
        const std::optional<int> raw = ended_within(pid, kCeiling);
        ASSERT_TRUE(waits) << "never waited for the reader";
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the alarm";
        if (c.ends_by_alarm) {
            EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGALRM) << describe(*raw);
            EXPECT_LT(got.size(), walk.size());
        } else {
            EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << describe(*raw);
            EXPECT_EQ(got.size(), walk.size());
        }
        EXPECT_EQ(walk.compare(0, got.size(), got), 0) << "not the walk's first bytes";
        EXPECT_EQ(slurp(scratch.path("err")), "");
    }
}

// The stop's deadline, whatever SIGALRM the program inherits, and with a
// stop signal that the parent blocked: into a pipe of 64 KiB that nobody
// reads, the first write of 128 KiB takes what fits, a line cut, and the
// stop finds the rest of that line with no room; a grace later the program
// ends by the signal, the line left cut.
TEST(Program, AStopIntoAStalledReaderEndsWhateverSignalsItInherits) {
    if (g_windows) GTEST_SKIP() << "the stop signals are POSIX ones";
    struct Case {
        const char* what;
        void (*inherit)();
    };
    const Case cases[] = {
        {"SIGALRM at its default", [] {}},
        {"SIGALRM ignored", [] { inherit_alarm(Alarm::ignored); }},
        {"SIGALRM blocked, one pending", [] { inherit_alarm(Alarm::blocked_one_pending); }},
        // The deadline must then come by another signal: a blocked one
        // would stay pending.
        {"SIGHUP blocked", [] { block_signal(SIGHUP); }},
    };
    const long long last = 10000;
    const std::string walk = walk_to(last);
    const int pipe_bytes = 1 << 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, pipe_bytes), pipe_bytes);
        const pid_t pid = start_walk(scratch, last, fds[1], c.inherit);
        const bool waits = await_threads(pid, "S");
        kill(pid, SIGTERM);
        const std::optional<int> raw = ended_within(pid, kCeiling);
        std::string got;
        receive(fds[0], got, "", after(kCeiling));
        close(fds[0]);
        ASSERT_TRUE(waits) << "never waited for the reader";
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the stop";
        EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGTERM) << describe(*raw);
        // Where the pipe filled, as its pages took the writes.
        ASSERT_TRUE(got.size() > prompts().size() && got.size() < walk.size()) << got.size() << " bytes";
        EXPECT_EQ(walk.compare(0, got.size(), got), 0) << "not the walk's first bytes";
        EXPECT_NE(got.back(), '\n') << "no line cut: the deadline untried";
        EXPECT_EQ(slurp(scratch.path("err")), "");
    }
}

// Signals that come together, sent while the program is stopped (SIGSTOP)
// and taken when it goes on: the lowest-numbered decides, SIGHUP before
// SIGINT before SIGTERM, in whatever order they were sent. A few rounds
// each, as one round might find the order by chance.
TEST(Program, OfStopSignalsThatComeTogetherTheLowestNumberedDecides) {
    if (g_windows) GTEST_SKIP() << "the stop signals are POSIX ones";
    // qemu-riscv64 delivers pending signals highest-numbered first, whatever
    // the handlers' masks, where Linux and the other emulators go lowest first.
    if (g_command.find("qemu-riscv64") != std::string::npos)
        GTEST_SKIP() << "qemu-riscv64 keeps no order among pending signals";
    struct Case {
        std::vector<int> sent;
        int dies_by;
    };
    // clang-format off
    const Case cases[] = {
        {{SIGINT, SIGTERM},         SIGINT},
        {{SIGTERM, SIGINT},         SIGINT},
        {{SIGHUP, SIGTERM},         SIGHUP},
        {{SIGTERM, SIGHUP},         SIGHUP},
        {{SIGINT, SIGHUP},          SIGHUP},
        {{SIGTERM, SIGINT, SIGHUP}, SIGHUP},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(std::string(strsignal(c.sent.front())) + " first, round " + std::to_string(round));
            Piped run("-2147483648 2147483647", "", 0, 0);
            ASSERT_TRUE(run.started());
            run.await_output(false);
            ASSERT_TRUE(kill(run.pid(), SIGSTOP) == 0 && await_threads(run.pid(), "Tt")) << "never stopped";
            // Pending once kill returns: the program runs no code meanwhile.
            for (int signal : c.sent) run.signal(signal);
            run.signal(SIGCONT);
            int raw = 0;
            const std::string text = run.finish(raw);
            expect_stopped_walk(text, -2147483648LL);
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.dies_by) << describe(raw);
            EXPECT_EQ(run.err(), "");
        }
    }
}

// A stop that comes after the walk's last look, while the program writes
// why it failed, is obeyed once the message is out: the program ends by the
// signal, not with its status. The walk's reader goes (SIGPIPE ignored), and
// standard error is a pipe already full, which the test reads only once the
// stop has come. No deadline, which would end the program by the signal
// wherever it waits.
TEST(Program, AStopWhileTheFailureIsToldEndsItByTheSignal) {
    if (g_windows || g_emulated) GTEST_SKIP() << "POSIX signals, and the program's own process";
    Scratch scratch;
    std::ofstream(scratch.path("in")) << "-2147483648 2147483647\n";
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    fcntl(err[1], F_SETFL, fcntl(err[1], F_GETFL) | O_NONBLOCK);
    std::string told(4096, 'e');
    long filled = 0;
    for (long n; (n = write(err[1], told.data(), told.size())) > 0;) filled += n;
    fcntl(err[1], F_SETFL, fcntl(err[1], F_GETFL) & ~O_NONBLOCK);
    const int in = reading(scratch.path("in"));
    const pid_t pid = start(program_after(), {in, out[1], err[1]}, [] {
        signal(SIGPIPE, SIG_IGN);
        drop_deadline();
    });
    for (int fd : {in, out[1], err[1]}) close(fd);
    std::string got;
    receive(out[0], got, "Liczba ", after(std::chrono::seconds(30)));
    close(out[0]);  // the next write fails
    const bool waits = await_threads(pid, "S");
    kill(pid, SIGTERM);
    told.clear();
    receive(err[0], told, "", after(kCeiling));
    close(err[0]);
    const std::optional<int> raw = ended_within(pid, kCeiling);
    ASSERT_NE(got.find("Liczba "), std::string::npos) << "no line";
    ASSERT_TRUE(waits) << "never waited to tell the failure";
    ASSERT_TRUE(raw.has_value()) << "still running a minute after the stop";
    EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGTERM) << describe(*raw);
    EXPECT_EQ(told, std::string(static_cast<std::size_t>(filled), 'e') +
                        "superb: blad zapisu na standardowe wyjscie: " + std::strerror(EPIPE) + "\n");
}

}  // namespace

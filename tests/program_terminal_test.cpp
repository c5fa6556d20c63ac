// The terminal: the prompts and the echo of the answers with the output
// redirected, the status line (in a narrow terminal, in a background job,
// in tmux, at the end and at Ctrl-C), and a terminal that goes away or
// refuses a read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "process_state.hpp"
#include "program_harness.hpp"
#include "progress_meter.hpp"
#include "pseudo_terminal.hpp"
#include "tunables.hpp"

using namespace program_harness;

namespace {

// Stops pid, and waits until all its threads are stopped. Needed by the
// status line's tests, which hold a walk unfinished while they look at the
// screen: a walk is too fast to catch otherwise, and one long enough on its
// own would take minutes to end under the sanitizers.
bool stop_process(pid_t pid) { return kill(pid, SIGSTOP) == 0 && await_threads(pid, "Tt"); }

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
            // As a terminal emulator names itself; a runner may say otherwise.
            pid_ =
                start(program_after(runner), {terminal, out, terminal}, [] { setenv("TERM", "xterm", 1); });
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

// Bytes that pid has written so far, from /proc: a walk's progress into the
// null device, which keeps no file to measure (the status line's tests).
std::uint64_t bytes_written_by(pid_t pid) {
    std::istringstream io(slurp("/proc/" + std::to_string(pid) + "/io"));
    for (std::string field; io >> field;) {
        std::uint64_t value = 0;
        io >> value;
        if (field == "wchar:") return value;
    }
    return 0;
}

// A job in the background draws no status line; brought back with fg, it
// draws it again, or, stopped before its next redraw, leaves the screen as
// the shell left it: the line drawn before it went is the shell's to cover.
TEST(Program, AsABackgroundJobTheStatusLineLeavesTheScreenToTheShell) {
    if (g_windows) GTEST_SKIP() << "POSIX job control";
    struct Case {
        const char* what;
        bool stopped_before_fg;  // an interrupt pending when it comes back
    };
    const Case cases[] = {
        {"brought back, it draws again", false},
        {"brought back with a stop pending", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtTheTerminal shell(AtTheTerminal::shell);
        ASSERT_TRUE(shell.started());
        shell.read_until("$ ", 10);
        // One CPU: the whole range then takes seconds. The shell's own TERM
        // is dumb, which would keep the status line away.
        shell.type("TERM=xterm taskset -c 0 " + g_command + " > /dev/null\n");
        shell.read_until("Podaj 1. liczbe przedzialu: ", 10);
        shell.type("-2147483648 2147483647\n");
        std::size_t mark = shell.read_until("zostalo", 30).size();
        // The shell's one child, taskset, which has become the program.
        const pid_t program = std::stoi(slurp("/proc/" + std::to_string(shell.pid()) + "/task/" +
                                              std::to_string(shell.pid()) + "/children"));
        shell.type("\x1a");  // Ctrl-Z
        mark = shell.read_until("$ ", 10, shell.read_until("Stopped", 10, mark).find("Stopped", mark)).size();
        shell.type("bg\n");
        mark = shell.read_until("$ ", 10, mark + 3).size();
        // In the background, for two redraws' time and two blocks at least;
        // then stopped, so that the walk is surely not over when it comes back.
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
        if (c.stopped_before_fg) {
            kill(program, SIGINT);
            ASSERT_TRUE(await_pending(program, SIGINT));
        }
        shell.type("fg\n");
        if (c.stopped_before_fg) {
            // The shell echoes the job's command line, and, the job ended by
            // the interrupt, ends a line before its prompt: nothing of the
            // program's comes between.
            const std::string job = "> /dev/null\r\n";
            screen = shell.read_until("$ ", 30, shell.read_until(job, 30, mark).find(job, mark));
            const std::size_t job_end = screen.find(job, mark) + job.size();
            EXPECT_EQ(screen.substr(std::min(job_end, screen.size())), "\r\n$ ") << screen.substr(mark);
        } else {
            screen = shell.read_until("zostalo", 30, mark);
            EXPECT_NE(screen.find("zostalo", mark), std::string::npos)
                << "not back in front: " << screen.substr(mark);
            shell.type("\x03");  // Ctrl-C
            shell.read_until("$ ", 10, screen.size());
        }
        shell.type("exit\n");
        const std::optional<int> raw = shell.wait();
        EXPECT_TRUE(raw && WIFEXITED(*raw)) << (raw ? describe(*raw) : "still running");
    }
}

// A pseudo-terminal's master side is a terminal too, but the bytes written
// to it are its slave's input, as if typed. A slave that is no session's
// terminal has no foreground process group, and on a terminal without one
// the status line is never drawn: it would be typed into the slave.
TEST(Program, OnATerminalWithoutAForegroundGroupNoStatusLineIsDrawn) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(pty.terminal, &mode), 0);
    cfmakeraw(&mode);  // the slave's input read byte by byte, not echoed
    ASSERT_EQ(tcsetattr(pty.terminal, TCSANOW, &mode), 0);
    Scratch scratch;
    std::ofstream(scratch.path("in")) << "-2147483648 2147483647\n";
    const int in = reading(scratch.path("in")), null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // TERM says the terminal overprints, so that only the missing group keeps the line away.
    const pid_t pid = start(program_after(), {in, null, pty.master}, [] { setenv("TERM", "xterm", 1); });
    close(in);
    close(null);
    // Past the meter's delay, and two blocks more: the line would be drawn.
    bool begun = false;
    for (const auto until = after(kCeiling); !begun && std::chrono::steady_clock::now() < until;) {
        begun = bytes_written_by(pid) > prompts().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(superb::kMeterDelay);
    const std::uint64_t after_delay = bytes_written_by(pid);
    bool redrawn = false;
    for (const auto until = after(kCeiling); !redrawn && std::chrono::steady_clock::now() < until;) {
        redrawn = bytes_written_by(pid) >= after_delay + 2 * superb::kOutputBufferBytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    const std::optional<int> raw = ended_within(pid, kCeiling);
    ASSERT_TRUE(begun && redrawn) << "the walk never went a second and two blocks";
    ASSERT_TRUE(raw.has_value()) << "still running a minute after the stop";
    EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGTERM) << describe(*raw);
    // Everything the program typed into the slave comes before a mark typed after it.
    static constexpr char kMark[] = "\x01mark\x01";
    ASSERT_EQ(write(pty.master, kMark, sizeof kMark - 1), static_cast<long>(sizeof kMark - 1));
    std::string typed;
    receive(pty.terminal, typed, kMark, after(kCeiling));
    EXPECT_EQ(typed, kMark);
}

// The status line's test: a walk of a tenth of a second into the null
// device, stretched. Stopped (SIGSTOP) once it has begun, for the meter's
// delay, it draws the status line at its next block, with nearly all of
// its values still to do; from there it goes a step at a time, continued
// and stopped again as soon as it has written more. The steps are what
// holds a walk that ends soon unfinished while its line is drawn: a walk
// long enough on its own would take minutes to end under the sanitizers.
// A tenth of a second leaves the test time to stop it on a busy machine
// (a hundredth did not). Its progress is the bytes it has written
// (/proc/PID/io), so that no file on the disk takes gigabytes.
constexpr int kStretchedFirst = 1, kStretchedLast = 60'000'000;

// The fewest bytes the stretched walk writes by its end: every line at its
// shorter ending. Below it, the walk has lines to go.
std::uint64_t least_stretched_bytes() {
    std::uint64_t bytes = prompts().size();
    const std::size_t shortest = line(0, true).size() - 1;  // the line of 0, less its one digit
    for (long long digits = 1, from = 1; from <= kStretchedLast; ++digits, from *= 10)
        bytes += static_cast<std::uint64_t>(std::min<long long>(kStretchedLast, from * 10 - 1) -
                                            std::max<long long>(kStretchedFirst, from) + 1) *
                 (shortest + static_cast<std::size_t>(digits));
    return bytes;
}

// A tmux server of the test's own, its socket in `dir`, with one window of
// `columns` by 10 running `command` in `dir`: a terminal read as a person
// sees it. Needed by TheStatusLineIsErasedAtTheEndAndKeptWholeByCtrlC: the
// bytes on a pseudo-terminal do not show what stays on the screen once the
// line is erased, overwritten or followed by the terminal's ^C.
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

// The stretched walk in the foreground of a tmux window of 80 columns,
// which a Ctrl-C interrupts; the window's shell then says how it ended.
class StretchedWalkInAWindow {
public:
    explicit StretchedWalkInAWindow(const Scratch& scratch)
        : dir_(scratch.path("")), scripts_(write_scripts(dir_)), window_(dir_, "sh window.sh", 80) {}
    ~StretchedWalkInAWindow() {
        if (answers_ >= 0) close(answers_);
    }

    // Whether the window is up, with the first answer given and the second
    // held back: the program waits for it, its walk not begun.
    bool started() {
        answers_ = open((dir_ + "in").c_str(), O_RDWR);
        if (!scripts_ || answers_ < 0 || !window_.started()) return false;
        const std::string first = std::to_string(kStretchedFirst) + "\n";
        if (write(answers_, first.data(), first.size()) != static_cast<long>(first.size())) return false;
        // The shell that becomes the program writes its pid first.
        if (!await_file_above(dir_ + "pid", 0)) return false;
        pid_ = std::stoi(slurp(dir_ + "pid"));
        before_ = size_of(dir_ + "pid");
        return await_written_above(prompts().size() - 1);  // both prompts: it asks for the second answer
    }

    // Gives the second answer and stops the program once its walk has
    // begun, for the meter's delay: its next block redraws.
    bool begin_stopped() {
        const std::string last = std::to_string(kStretchedLast) + "\n";
        const bool given = write(answers_, last.data(), last.size()) == static_cast<long>(last.size());
        close(answers_);
        answers_ = -1;
        if (!given || !await_written_above(prompts().size()) || !stop_process(pid_)) return false;
        std::this_thread::sleep_for(superb::kMeterDelay);
        return true;
    }

    // Steps the stopped walk until `text` is on the screen, no further than
    // each step needs; returns the screen.
    std::string step_until_on_screen(const std::string& text) {
        std::string screen = window_.screen();
        while (screen.find(text) == std::string::npos && unfinished() && step()) screen = window_.screen();
        return screen;
    }

    bool unfinished() const { return written() < least_stretched_bytes(); }

    // A Ctrl-C in the window: the interrupt is the program's, pending while it is stopped.
    bool press_ctrl_c() { return window_.tmux("send-keys -t superb C-c") && await_pending(pid_, SIGINT); }

    // Continues the walk to its end (or the interrupt's); returns the screen
    // once the shell has said how it ended, from after the shell's START.
    std::string finish() {
        kill(pid_, SIGCONT);
        const std::string screen = window_.screen_with("END");
        return screen.rfind("START\n", 0) == 0 ? screen.substr(6) : "no START: " + screen;
    }

private:
    // The answers come through a FIFO; the program runs in the foreground
    // of the window's shell.
    static bool write_scripts(const std::string& dir) {
        if (mkfifo((dir + "in").c_str(), 0600) != 0) return false;
        std::ofstream(dir + "program.sh") << "echo $$ > pid; exec " << g_command << " < in > /dev/null\n";
        std::ofstream(dir + "window.sh")
            << "trap : INT; echo START; sh program.sh; echo END $?; exec sleep 600\n";
        return true;
    }
    // Bytes the program has written, less the pid its shell wrote before it
    // became the program.
    std::uint64_t written() const { return bytes_written_by(pid_) - before_; }
    bool await_written_above(std::uint64_t bytes) const {
        for (const auto until = after(kCeiling); std::chrono::steady_clock::now() < until;) {
            if (written() > bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Continued, then stopped again as soon as it has written more.
    bool step() {
        const std::uint64_t bytes = written();
        kill(pid_, SIGCONT);
        return await_written_above(bytes) && stop_process(pid_);
    }

    std::string dir_;  // ends in a slash
    bool scripts_;  // written before the window starts them
    Tmux window_;
    int answers_ = -1;  // the FIFO, while the second answer is held back
    pid_t pid_ = -1;
    std::uint64_t before_ = 0;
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
        StretchedWalkInAWindow walk(scratch);
        ASSERT_TRUE(walk.started()) << "no window, or no prompts";
        ASSERT_TRUE(walk.begin_stopped()) << "the walk never began";
        ASSERT_TRUE(walk.unfinished()) << "stopped only after the last line";
        const std::string drawn = walk.step_until_on_screen("zostalo");
        ASSERT_NE(drawn.find("zostalo"), std::string::npos) << drawn;
        ASSERT_TRUE(walk.unfinished()) << "the steps reached the last line";
        if (c.interrupted) {
            ASSERT_TRUE(walk.press_ctrl_c()) << "no interrupt";
        }
        const std::string screen = walk.finish();
        if (c.interrupted) {
            const std::size_t end = screen.find('\n');
            EXPECT_TRUE(is_one_status_line(screen.substr(0, end))) << screen;
            EXPECT_EQ(screen.substr(end + 1), c.end + "\n");
        } else {
            EXPECT_EQ(screen, c.end + "\n");
        }
    }
}

// The prompts on the terminal too, only where standard output shows them
// to nobody: a file or a device. A pipe's or a socket's reader may show
// them on this very terminal (tee, a pager); the terminal then shows only
// the answers typed, as for any program. Each answer is typed once its
// prompt is out, where the person would see it.
TEST(Program, ThePromptsAreEchoedOnlyWhereTheOutputIsAFileOrADevice) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    enum class Output { file, device, pipe, stream_socket };
    struct Case {
        const char* what;
        Output output;
        bool echoed;
    };
    const Case cases[] = {
        {"a file", Output::file, true},
        {"the null device", Output::device, true},
        {"a pipe", Output::pipe, false},
        {"a stream socket", Output::stream_socket, false},
    };
    const std::string first = "Podaj 1. liczbe przedzialu: \r\n";
    const std::string second = "Podaj 2. liczbe przedzialu: \r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        int ends[2] = {-1, -1};
        if (c.output == Output::file) ends[1] = writing(scratch.path("out"));
        else if (c.output == Output::device) ends[1] = open("/dev/null", O_WRONLY | O_CLOEXEC);
        else ASSERT_TRUE(make_sink(c.output == Output::pipe ? Sink::pipe : Sink::stream_socket, ends));
        const pid_t pid =
            start(program_after(), {pty.terminal, ends[1], pty.terminal}, [] { setenv("TERM", "xterm", 1); });
        close(ends[1]);
        std::string screen, output;
        for (const auto& [prompt, answer] : {std::pair{first, "10\n"}, std::pair{second, "13\n"}}) {
            if (c.echoed) receive(pty.master, screen, prompt, after(std::chrono::seconds(30)));
            else
                receive(ends[0], output, prompt.substr(0, prompt.size() - 2),
                        after(std::chrono::seconds(30)));
            ASSERT_EQ(write(pty.master, answer, 3), 3);
        }
        const std::optional<int> raw = ended_within(pid, kCeiling);
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the answers";
        EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << describe(*raw);
        // All the program wrote, the program gone: a mark comes after it.
        ASSERT_EQ(write(pty.terminal, "\x01", 1), 1);
        receive(pty.master, screen, "\x01", after(kCeiling));
        EXPECT_EQ(screen, c.echoed ? first + "10\r\n" + second + "13\r\n\x01" : "10\r\n13\r\n\x01");
        if (ends[0] >= 0) {
            receive(ends[0], output, "", after(kCeiling));
            close(ends[0]);
        }
        if (c.output == Output::file) output = slurp(scratch.path("out"));
        if (c.output != Output::device) {
            EXPECT_EQ(output, walk_text(10, 13, {11}));
        }
    }
}

// The status line only on a terminal that can overprint: TERM set and not
// "dumb", as ninja has it; elsewhere (an Emacs shell buffer, a log of
// script) its carriage returns and erases would show as they are. The walk
// of the whole range into the null device is stopped for longer than the
// meter's delay once begun, then goes on for two blocks, at each of which
// the line is due.
TEST(Program, TheStatusLineIsDrawnOnlyWhereTERMSaysTheTerminalOverprints) {
    if (g_windows) GTEST_SKIP() << "a POSIX terminal";
    struct Case {
        const char* what;
        const char* runner;
        bool drawn;
    };
    const Case cases[] = {
        {"TERM=xterm", "env TERM=xterm", true},
        {"TERM=dumb", "env TERM=dumb", false},
        {"no TERM", "env -u TERM", false},
    };
    const std::string first = "Podaj 1. liczbe przedzialu: \r\n";
    const std::string second = "Podaj 2. liczbe przedzialu: \r\n";
    const std::string answers = "-2147483648 2147483647\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtTheTerminal session(AtTheTerminal::program, "/dev/null", 80, c.runner);
        ASSERT_TRUE(session.started());
        session.read_until(first, 30);
        session.type("-2147483648 2147483647\n");
        session.read_until(second, 30);
        const pid_t pid = session.pid();
        const auto written_above = [pid](std::uint64_t bytes) {
            for (const auto until = after(kCeiling); std::chrono::steady_clock::now() < until;) {
                if (bytes_written_by(pid) > bytes) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        };
        ASSERT_TRUE(written_above(superb::kOutputBufferBytes) && stop_process(pid)) << "no walk";
        std::this_thread::sleep_for(superb::kMeterDelay + superb::kMeterPeriod);
        const std::uint64_t before = bytes_written_by(pid);
        kill(pid, SIGCONT);
        ASSERT_TRUE(written_above(before + 2 * superb::kOutputBufferBytes) && stop_process(pid));
        std::string screen = session.read_all_so_far();
        session.signal(SIGINT);
        kill(pid, SIGCONT);
        const std::optional<int> raw = session.wait();
        ASSERT_TRUE(raw.has_value()) << "still running a minute after the interrupt";
        EXPECT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGINT) << describe(*raw);
        screen = session.read_all_so_far();
        const std::string asked = first + answers + second;
        ASSERT_EQ(screen.substr(0, asked.size()), asked);
        if (c.drawn) {
            // Redrawn in place, then ended by the stop.
            EXPECT_EQ(screen[asked.size()], '\r') << screen;
            EXPECT_NE(screen.find(" linii/s, zostalo ", asked.size()), std::string::npos) << screen;
            EXPECT_NE(screen.find("\x1b[K", asked.size()), std::string::npos) << screen;
            EXPECT_EQ(screen.substr(screen.size() - 2), "\r\n");
        } else {
            EXPECT_EQ(screen, asked);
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

}  // namespace

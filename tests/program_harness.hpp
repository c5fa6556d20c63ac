#pragma once

// Runs the built program as its users do: given bytes on standard input, it
// must write exactly the expected bytes and exit with the expected status.
//
//   program_test --program=PATH [--emulator=COMMAND] [--crlf]
//
// --emulator runs the program through another command (wine for the Windows
// build, qemu for another architecture); --crlf says the program is a
// Windows one: every line ends in CR LF, and POSIX signals, terminals and
// job control are not its world.
//
// This harness is shared by the test files program_*_test.cpp, one for each
// part of the program that its users meet.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_state.hpp"

namespace program_harness {

extern std::string g_command;  // emulator and program, ready for the shell
extern std::string g_program;  // the program's absolute path
extern std::string g_newline;
extern bool g_windows;
extern bool g_emulated;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::filesystem::path& path);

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
Outcome run(const std::string& input, const std::string& tail = "", bool capture = true);

std::string prompts();

std::string line(long long x, bool positive);

// The whole expected output of a walk from first to last whose positive
// verdicts are exactly `positives`.
std::string walk_text(long long first, long long last, const std::set<long long>& positives);

bool composed(int x);

// Appends what arrives on fd to `received` until `until` is in it at or
// after `from` (never, when empty) or the deadline has passed, or the
// writer is gone.
void receive(int fd, std::string& received, const std::string& until,
             std::chrono::steady_clock::time_point deadline, std::size_t from = 0);

std::chrono::steady_clock::time_point after(std::chrono::milliseconds time);

// ---- What a process is doing, read from /proc: the events the tests wait
// for. A minute is only a ceiling against a hang.

// The size of the file at path, 0 while it is not there.
std::uintmax_t size_of(const std::string& path);

// Waits until the file at path holds more than `size` bytes.
bool await_file_above(const std::string& path, std::uintmax_t size);

std::string describe(int raw);

// The shell's command that runs the program after `prefix` (more words of
// the command line): exec, so that the program (or its emulator) is the
// child itself.
std::string program_after(const std::string& prefix = "");

// Starts `command` through the shell as a child whose standard input,
// output and error are `streams`, descriptors of the test's own, and which
// holds no other descriptor. `in_child` runs in the child first: a session
// or a process group of its own, a filter. SIGPIPE is at its default there
// (main catches it, and exec resets what is caught).
pid_t start(const std::string& command, std::array<int, 3> streams,
            const std::function<void()>& in_child = {});

// A descriptor of the file at path, for reading, or for writing anew.
int reading(const std::string& path);
int writing(const std::string& path);

// In a child about to exec the program: the deadline that a stop sets (a
// timer a grace later) never comes, as timer_settime does nothing. A run
// stopped while its reader stalls then ends only if the stop itself woke
// it, and a line the stop found cut waits for good: what the deadline would
// end by the same signal, the test's ceiling shows.
// Needed by AStopEndsOnAWholeLineSoonAndByTheFirstSignal,
// AStopWhileTheFailureIsToldEndsItByTheSignal and, for readers of messages,
// AStopIntoAStalledReaderEndsByTheSignal. Nothing plainer does it: the
// timer's signal is a stop signal that the program takes over, which a
// parent cannot block without changing what the test sends, and the
// program is linked statically, so no preloaded timer_settime() reaches
// it: a filter (seccomp) on the system call does.
void drop_deadline();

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

    // User and system time of the running program, from /proc. Needed by
    // ANonBlockingOutputIsWaitedOnWhileItsReaderPauses: a loop that spins on
    // EAGAIN writes the same bytes as a wait in poll, and only its CPU time
    // tells them apart.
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

// Starts the program with standard input from the file at `in`, standard
// output on `out` and standard error on the file at `err`, after `prefix`
// (more of the command line), with its deadline or without (see
// drop_deadline). Returns its pid.
pid_t start_program(const std::string& in, int out, const std::string& err, const std::string& prefix = "",
                    bool deadline = true);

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

// A stdout of the test's own, the reading end kept: a pipe, a packet pipe,
// a socket pair of the given type, or a raw terminal (ends[0] its master).
enum class Sink { pipe, packet_pipe, stream_socket, seqpacket_socket, datagram_socket, terminal };

bool make_sink(Sink sink, int ends[2]);

}  // namespace program_harness

// The harness of the program's tests (see program_harness.hpp) and their
// main, which reads the harness's options.

#include "program_harness.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defining_functions.hpp"

namespace program_harness {

// Runs the program under test through the shell, either to its end with files as its streams (run)
// or as a live child on descriptors the caller picks (start, start_program), and builds the text
// it is expected to write. main sets these globals before RUN_ALL_TESTS: g_command goes into the
// shell lines, and g_newline ends each expected line. A helper called earlier, say to initialize a
// global, would find an empty command.
std::string g_command;
std::string g_program;
std::string g_newline = "\n";
bool g_windows = false;
bool g_emulated = false;

// A file that cannot be opened reads as "", so run() without capture returns an empty out.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome run(const std::string& input, const std::string& tail, bool capture) {
    Scratch scratch;
    std::ofstream(scratch.path("in"), std::ios::binary) << input;
    // Redirections apply from left to right, so a `< /` in tail replaces the input file. The
    // output file comes last and belongs to the last command of a pipeline: with `| head -n 5` it
    // holds what head wrote.
    std::string line = g_command + " < " + scratch.path("in") + " 2> " + scratch.path("err") + " " + tail +
                       (capture ? " > " + scratch.path("out") : "");
    int raw = std::system(line.c_str());
    Outcome r;
    // A death by signal becomes 128 plus its number, as shells report it, so SIGKILL (9) gives 137
    // whether the shell or the program itself was killed.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = slurp(scratch.path("out"));
    r.err = slurp(scratch.path("err"));
    return r;
}

std::string prompts() {
    return "Podaj 1. liczbe przedzialu: " + g_newline + "Podaj 2. liczbe przedzialu: " + g_newline;
}

// The wordings differ in their blanks too: the positive one has two before superBpierwsza. Tests
// compare byte for byte.
std::string line(long long x, bool positive) {
    return "Liczba " + std::to_string(x) +
           (positive ? " jest liczba  superBpierwsza" : " nie jest liczba superBpierwsza") + g_newline;
}

std::string walk_text(long long first, long long last, const std::set<long long>& positives) {
    std::string text = prompts();
    // Counting in long long lets x pass 2147483647 and end the loop. With first above last, as in
    // 13 and 10, only the prompts remain.
    for (long long x = first; x <= last; ++x) text += line(x, positives.count(x) != 0);
    return text;
}

bool composed(int x) { return check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)); }

void receive(int fd, std::string& received, const std::string& until,
             std::chrono::steady_clock::time_point deadline, std::size_t from) {
    while ((until.empty() || received.find(until, from) == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Short waits let the loop look at the deadline again about every 50 ms even when nothing
        // arrives.
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        long n = read(fd, chunk, sizeof chunk);
        // 0 is the end of the stream. A terminal's master reports a closed slave as an error
        // instead, so both end the loop.
        if (n <= 0) break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
}

std::chrono::steady_clock::time_point after(std::chrono::milliseconds time) {
    return std::chrono::steady_clock::now() + time;
}

std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // On an error file_size returns the largest value, which await_file_above would take for a
    // file already long enough.
    return error ? 0 : size;
}

bool await_file_above(const std::string& path, std::uintmax_t size) {
    for (const auto until = after(kCeiling); std::chrono::steady_clock::now() < until;) {
        if (size_of(path) > size) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Takes a raw wait status, not an exit code: 256 reads as "exit status 1".
std::string describe(int raw) {
    if (WIFSIGNALED(raw)) return std::string("killed by ") + strsignal(WTERMSIG(raw));
    return "exit status " + std::to_string(WEXITSTATUS(raw));
}

std::string program_after(const std::string& prefix) { return "exec " + prefix + " " + g_command; }

pid_t start(const std::string& command, std::array<int, 3> streams, const std::function<void()>& in_child) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (in_child) in_child();
    // The copies made by dup2 do not inherit close-on-exec, so files from reading() and writing()
    // stay open across exec as 0 to 2.
    for (int fd = 0; fd < 3; ++fd)
        if (streams[fd] != fd) dup2(streams[fd], fd);
    // Without this the child could hold the writing end of its own input pipe, and would never see
    // its end after hang_up().
    close_range(3, ~0U, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // _exit, not exit: the child must not flush stdio buffers copied from the test or run its exit
    // handlers.
    _exit(127);
}

int reading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int writing(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// The filter binds the calling process for good and passes through fork and exec, hence through
// the shell to the program. Call it only in a child, as start_program does through in_child.
void drop_deadline() {
    // A denied call returns 0, as if a timer had been armed.
    constexpr sock_filter kDeny = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0);
    constexpr sock_filter kAllow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    constexpr sock_filter kNumber = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    // Each test skips the denial that follows it unless the number matches.
    const auto deny_if = [](unsigned number) -> sock_filter {
        return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1);
    };
    // Call numbers depend on the architecture, so on x86-64 that is tested first. If it is not
    // i386, the jump skips 6 instructions, the whole 32-bit block, and lands on the second
    // kNumber; a change in that block's length must change the 6. The number is loaded again there
    // because the accumulator still holds the architecture.
    sock_filter filter[] = {
#if defined(__x86_64__)
        // The i686 program runs here natively, with the 32-bit numbers
        // (timer_settime 260, timer_settime64 409).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 6),
        kNumber,
        deny_if(260),
        kDeny,
        deny_if(409),
        kDeny,
        kAllow,
#endif
        kNumber,
#ifdef __NR_timer_settime64
        deny_if(__NR_timer_settime64),
        kDeny,
#endif
        deny_if(__NR_timer_settime),
        kDeny,
        kAllow,
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after giving up new privileges. On failure
    // the child exits, so that no test runs with the deadline still in place.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(126);
}

pid_t start_program(const std::string& in, int out, const std::string& err, const std::string& prefix,
                    bool deadline) {
    const int input = reading(in), error = writing(err);
    const pid_t pid = start(program_after(prefix), {input, out, error}, [deadline] {
        if (!deadline) drop_deadline();
    });
    // The child has its own copies. `out` stays open and remains the caller's: while the caller
    // holds a pipe's writing end, its reader sees no end of output.
    close(input);
    close(error);
    return pid;
}

bool make_sink(Sink sink, int ends[2]) {
    switch (sink) {
        case Sink::pipe: return pipe(ends) == 0;
        case Sink::packet_pipe: return pipe2(ends, O_DIRECT) == 0;
        case Sink::stream_socket: return socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0;
        case Sink::seqpacket_socket: return socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0;
        case Sink::datagram_socket: return socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) == 0;
        case Sink::terminal: {
            // Raw, so that the screen gets the bytes as they were written.
            ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
            // The slave can be opened only once it is unlocked, so these calls come before
            // ptsname's path is used.
            if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) return false;
            ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY);
            termios mode{};
            if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) return false;
            cfmakeraw(&mode);
            return tcsetattr(ends[1], TCSANOW, &mode) == 0;
        }
    }
    return false;
}

}  // namespace program_harness

namespace {

// A write to a program that has gone fails with EPIPE, which the test sees.
extern "C" void note_broken_pipe(int) {}

}  // namespace

using namespace program_harness;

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
    // Slow calls that the signal interrupts are resumed where the system allows it; the write to
    // the broken pipe still fails with EPIPE.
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
    // The quotes keep a path with blanks one word; the emulator is left unquoted so that it can
    // bring its own arguments.
    g_command = (emulator.empty() ? "" : emulator + " ") + "'" + program + "'";
    return RUN_ALL_TESTS();
}

#include "platform.hpp"

#include "tunables.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#else
#include <cstdio>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>

namespace superb {

bool pause_wanted(unsigned console_processes, bool input_is_console, bool output_is_console) {
    return console_processes == 1 && input_is_console && output_is_console;
}

bool would_block(int error) {
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    if (error == EWOULDBLOCK) return true;
#endif
    return error == EAGAIN;
}

int write_fully(int fd, std::string_view data, WhenFull when_full) {
    std::size_t done = 0;
    while (done < data.size()) {
        long n = write_some(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno) && when_full == WhenFull::wait && wait_writable(fd)) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

// Atomic: a signal handler stores to it. Lock-free, so that it may.
std::atomic<unsigned> g_resumptions{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The CPUs of the process's affinity, or 0 where the system does not say.
unsigned affinity_cpus();

}  // namespace

unsigned resumptions() { return g_resumptions; }

unsigned usable_cpus() {
    if (unsigned cpus = affinity_cpus()) return cpus;
    return std::max(1u, std::thread::hardware_concurrency());
}

#if defined(_WIN32)

StreamKind stream_kind(int fd) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // _isatty is true for every character device, the NUL device included;
    // only a console has a console mode.
    DWORD mode;
    if (GetConsoleMode(handle, &mode) != 0) return StreamKind::terminal;
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: return StreamKind::file;
        case FILE_TYPE_CHAR: return StreamKind::device;
        default: return StreamKind::other;
    }
}

namespace {
unsigned affinity_cpus() {
    DWORD_PTR process, system;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}
}  // namespace

void prepare_output(int fd) { _setmode(fd, _O_BINARY); }

// A pipe's size is the system's own choice here, and how much of it is free
// cannot be told: writes to it simply wait.
void enlarge_pipe(int) {}
std::size_t pipe_size(int) { return 0; }
std::size_t pipe_unread(int) { return kUnknownBytes; }
std::size_t page_bytes() { return 4096; }

long write_some(int fd, const char* data, std::size_t size) {
    // _write takes an unsigned int count; the callers never pass more than
    // one output buffer.
    const long written = _write(fd, data, static_cast<unsigned>(size));
    // A pipe whose reader has gone fails with ERROR_NO_DATA ("the pipe is
    // being closed"; under wine ERROR_PIPE_NOT_CONNECTED), which the C
    // runtime reports as EINVAL, "Invalid argument"; said as POSIX says it,
    // EPIPE, the message reads "Broken pipe", as a user knows it. _doserrno
    // holds the system's error of this very call. Wine's runtime also fails
    // a write that the pipe took only part of as its reader went, with
    // EINVAL and no system error at all.
    if (written < 0) {
        const unsigned long error = _doserrno;
        const bool part_taken = error == 0 && errno == EINVAL &&
                                GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE;
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED || part_taken)
            errno = EPIPE;
    }
    return written;
}

void prepare_input(int fd) {
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK) _setmode(fd, _O_BINARY);
}

long read_some(int fd, char* data, std::size_t size) {
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

// Exact for a file, which prepare_input put in binary mode. Anything else
// cannot be sought, and a seek there may not say so (its result on a
// console or a pipe is undefined): only a disk file is asked.
bool give_back(int fd, std::string_view unused) {
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return false;
    return _lseeki64(fd, -static_cast<long long>(unused.size()), SEEK_CUR) >= 0;
}

// A Windows pipe or console handle does not turn non-blocking under the
// program (there is no O_NONBLOCK to share), so there is nothing to wait for.
bool wait_readable(int) { return false; }
bool wait_writable(int) { return false; }
Waited wait_writable_or(int, int) { return Waited::failed; }

unsigned terminal_width(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (!GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // The window, not the buffer: the buffer may be far wider than what shows.
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

// A console has no background jobs.
bool in_foreground(int) { return true; }

void count_resumptions() {}

void pause_if_console_is_ours() {
    DWORD processes[2];
    DWORD count = GetConsoleProcessList(processes, 2);
    if (!pause_wanted(count, is_terminal(0), is_terminal(1))) return;
    HANDLE console_out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE console_in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_out == INVALID_HANDLE_VALUE || console_in == INVALID_HANDLE_VALUE) return;
    static constexpr char kAsk[] = "Nacisnij Enter, aby zamknac okno.";
    DWORD written;
    WriteConsoleA(console_out, kAsk, sizeof kAsk - 1, &written, nullptr);
    // Line input: a read returns once Enter is pressed, with the line's
    // characters; a line longer than the buffer comes in several reads.
    char line[256];
    for (DWORD got; ReadConsoleA(console_in, line, sizeof line, &got, nullptr) && got > 0;) {
        if (line[got - 1] == '\n') break;
    }
    CloseHandle(console_in);
    CloseHandle(console_out);
}

#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)

StreamKind stream_kind(int fd) {
    if (isatty(fd)) return StreamKind::terminal;
    struct stat st;
    if (fstat(fd, &st) != 0) return StreamKind::other;
    if (S_ISREG(st.st_mode)) return StreamKind::file;
    if (S_ISCHR(st.st_mode)) return StreamKind::device;
    return StreamKind::other;
}

namespace {
unsigned affinity_cpus() {
#ifdef CPU_COUNT
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return 0;
}
}  // namespace

// Bytes go out as they are on every POSIX system.
void prepare_output(int) {}

void enlarge_pipe([[maybe_unused]] int fd) {
#ifdef F_SETPIPE_SZ
    // Fails harmlessly beyond the system's limit.
    const std::size_t size = pipe_size(fd);
    if (size != 0 && size < kPipeBytes) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
#endif
}

std::size_t pipe_size([[maybe_unused]] int fd) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
    const int size = fcntl(fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
#else
    return 0;
#endif
}

std::size_t pipe_unread([[maybe_unused]] int fd) {
#ifdef FIONREAD
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) == 0 && unread >= 0) return static_cast<std::size_t>(unread);
#endif
    return kUnknownBytes;
}

std::size_t page_bytes() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

long write_some(int fd, const char* data, std::size_t size) {
    return static_cast<long>(write(fd, data, size));
}

void prepare_input(int) {}

long read_some(int fd, char* data, std::size_t size) { return static_cast<long>(read(fd, data, size)); }

bool give_back(int fd, std::string_view unused) {
    return lseek(fd, -static_cast<off_t>(unused.size()), SEEK_CUR) >= 0;
}

namespace {
// Waits without a timeout and without spinning: poll sleeps until one of
// the descriptors is ready, an error or a hangup included (a wake pipe that
// a handler writes to is readable by the time poll is interrupted). False
// where poll itself fails.
bool poll_until_ready(pollfd* fds, nfds_t count) {
    while (poll(fds, count, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}
}  // namespace

bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll_until_ready(&p, 1);
}

bool wait_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return poll_until_ready(&p, 1);
}

// An interrupted wait counts as woken: the caller looks at the stop, and
// without a wake pipe (none could be made) the signal itself is the wake.
Waited wait_writable_or(int fd, int wake_fd) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    if (poll(p, wake_fd >= 0 ? 2 : 1, -1) < 0) return errno == EINTR ? Waited::woken : Waited::failed;
    return p[0].revents != 0 ? Waited::ready : Waited::woken;
}

unsigned terminal_width(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool in_foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    // No controlling terminal of ours to ask about: nobody's job to stay out of.
    return group < 0 || group == getpgrp();
}

namespace {
extern "C" void note_resumption(int) { ++g_resumptions; }
}  // namespace

// Continuing goes on whatever SIGCONT's disposition; catching it only adds
// the count. A SIGCONT that a parent chose to catch or ignore is left so.
void count_resumptions() {
    struct sigaction now {};
    if (sigaction(SIGCONT, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction counting {};
    counting.sa_handler = note_resumption;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &counting, nullptr);
}

// A terminal window here belongs to its shell, which outlives the program.
void pause_if_console_is_ours() {}

#else

// Standard C only: no terminal to detect, no descriptors to wait on, and the
// C library's three streams stand for the descriptors 0, 1 and 2.

namespace {

std::FILE* stream_of(int fd) {
    switch (fd) {
        case 0: return stdin;
        case 1: return stdout;
        case 2: return stderr;
        default: return nullptr;
    }
}

unsigned affinity_cpus() { return 0; }

}  // namespace

StreamKind stream_kind(int) { return StreamKind::other; }

void prepare_output(int) {}
void enlarge_pipe(int) {}
std::size_t pipe_size(int) { return 0; }
std::size_t pipe_unread(int) { return kUnknownBytes; }
std::size_t page_bytes() { return 4096; }

// Standard C does not promise that a failed call sets errno; the callers
// take a failure with errno 0 for success, so it is never left 0.
long write_some(int fd, const char* data, std::size_t size) {
    std::FILE* stream = stream_of(fd);
    if (stream == nullptr || stream == stdin) {
        errno = EBADF;
        return -1;
    }
    errno = 0;
    std::size_t written = std::fwrite(data, 1, size, stream);
    // A stream that failed midway may still count what it took into its
    // buffer as written, and flush an empty buffer without complaint: only
    // its error flag tells that the bytes never left. Cleared, so that a
    // call after an interrupted one writes again.
    const bool failed = written == 0 || std::fflush(stream) != 0 || std::ferror(stream);
    if (failed) {
        std::clearerr(stream);
        if (errno == 0) errno = EIO;
        return -1;
    }
    return static_cast<long>(written);
}

void prepare_input(int) {}

// A byte at a time: fread would wait for a whole buffer from a console.
long read_some(int fd, char* data, std::size_t size) {
    std::FILE* stream = stream_of(fd);
    if (stream != stdin) {
        errno = EBADF;
        return -1;
    }
    if (size == 0) return 0;
    errno = 0;
    int c = std::getc(stream);
    if (c == EOF) {
        if (!std::ferror(stream)) return 0;
        // Cleared, so that a read tried again after an interrupted one
        // reads instead of finding the old error.
        std::clearerr(stream);
        if (errno == 0) errno = EIO;
        return -1;
    }
    *data = static_cast<char>(c);
    return 1;
}

// The stream takes back the one byte read_some read ahead; when the program
// ends, the C library puts a file's offset where the stream's reading
// stopped, as it does for any program that reads through it.
bool give_back(int fd, std::string_view unused) {
    std::FILE* stream = stream_of(fd);
    if (stream != stdin) return false;
    for (auto c = unused.rbegin(); c != unused.rend(); ++c)
        if (std::ungetc(static_cast<unsigned char>(*c), stream) == EOF) return false;
    return true;
}

bool wait_readable(int) { return false; }
bool wait_writable(int) { return false; }
Waited wait_writable_or(int, int) { return Waited::failed; }
unsigned terminal_width(int) { return 0; }
bool in_foreground(int) { return true; }
void count_resumptions() {}

void pause_if_console_is_ours() {}

#endif

// Threads with a stack of the program's choosing: std::thread cannot choose
// one, and the default may not fit under a limit on address space.
#if defined(_WIN32)

struct StartedThread {
    HANDLE handle;
    void (*body)(void*);
    void* context;
};

namespace {
unsigned __stdcall run_started(void* started) {
    auto* thread = static_cast<StartedThread*>(started);
    thread->body(thread->context);
    return 0;
}
}  // namespace

StartedThread* start_thread(void (*body)(void*), void* context, std::size_t stack_bytes) {
    auto* thread = new (std::nothrow) StartedThread{nullptr, body, context};
    if (thread == nullptr) return nullptr;
    // A reservation of address space, committed as the stack grows.
    const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run_started,
                                                 thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        delete thread;
        return nullptr;
    }
    thread->handle = reinterpret_cast<HANDLE>(handle);
    return thread;
}

void join_thread(StartedThread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)

struct StartedThread {
    pthread_t id;
    void (*body)(void*);
    void* context;
};

namespace {
extern "C" void* run_started(void* started) {
    auto* thread = static_cast<StartedThread*>(started);
    thread->body(thread->context);
    return nullptr;
}
}  // namespace

StartedThread* start_thread(void (*body)(void*), void* context, std::size_t stack_bytes) {
    auto* thread = new (std::nothrow) StartedThread{{}, body, context};
    if (thread == nullptr) return nullptr;
    // Some systems take only whole pages, and none less than their least.
    const auto page = static_cast<std::size_t>(std::max(sysconf(_SC_PAGESIZE), 4096L));
    std::size_t size = std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN);
    size = (size + page - 1) / page * page;
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attributes, size);
        if (error == 0) error = pthread_create(&thread->id, &attributes, run_started, thread);
        pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void join_thread(StartedThread* thread) {
    pthread_join(thread->id, nullptr);
    delete thread;
}

#else

// Standard C++ only: the library's threads, with its stack.
struct StartedThread {
    std::thread thread;
};

StartedThread* start_thread(void (*body)(void*), void* context, std::size_t) {
    auto* started = new (std::nothrow) StartedThread;
    if (started == nullptr) return nullptr;
    try {
        started->thread = std::thread(body, context);
    } catch (const std::system_error&) {
        delete started;
        return nullptr;
    }
    return started;
}

void join_thread(StartedThread* thread) {
    thread->thread.join();
    delete thread;
}

#endif

}  // namespace superb

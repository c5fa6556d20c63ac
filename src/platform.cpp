#include "platform.hpp"

#include "tunables.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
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
    return _write(fd, data, static_cast<unsigned>(size));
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

long write_without_waiting(int, const char*, std::size_t) {
    errno = EOPNOTSUPP;
    return -1;
}

// A Windows pipe or console handle does not turn non-blocking under the
// program (there is no O_NONBLOCK to share), so there is nothing to wait for.
bool wait_readable(int) { return false; }
bool wait_writable(int) { return false; }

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

#else

StreamKind stream_kind(int fd) {
    if (isatty(fd)) return StreamKind::terminal;
    struct stat st;
    if (fstat(fd, &st) != 0) return StreamKind::other;
    if (S_ISREG(st.st_mode)) return StreamKind::file;
    if (S_ISCHR(st.st_mode)) return StreamKind::device;
    if (S_ISSOCK(st.st_mode)) return StreamKind::socket;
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
#ifdef O_DIRECT
    // A packet pipe takes a page for every write, however short: its room
    // is not its free bytes.
    if (const int flags = fcntl(fd, F_GETFL); flags >= 0 && (flags & O_DIRECT) != 0) return 0;
#endif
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

long write_without_waiting([[maybe_unused]] int fd, [[maybe_unused]] const char* data,
                           [[maybe_unused]] std::size_t size) {
#ifdef RWF_NOWAIT
    const iovec piece{const_cast<char*>(data), size};
    const long n = static_cast<long>(pwritev2(fd, &piece, 1, -1, RWF_NOWAIT));
    // Kernels and emulators that do not know the flag for fd refuse it so.
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) errno = EOPNOTSUPP;
    return n;
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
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

#else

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

#endif

}  // namespace superb

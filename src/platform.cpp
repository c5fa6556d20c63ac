#include "platform.hpp"

#include "tunables.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <cstdio>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace superb {

bool pause_wanted(unsigned console_processes, bool input_is_console, bool output_is_console) {
    return console_processes == 1 && input_is_console && output_is_console;
}

namespace {

// The CPUs of the process's affinity, or 0 where the system does not say.
unsigned affinity_cpus();

}  // namespace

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

long write_some(int fd, const char* data, std::size_t size) {
    // _write takes an unsigned int count; the callers never pass more than
    // one output buffer.
    return _write(fd, data, static_cast<unsigned>(size));
}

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

#elif defined(__unix__) || defined(__APPLE__)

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

void prepare_output([[maybe_unused]] int fd) {
#ifdef F_SETPIPE_SZ
    // A larger pipe lets the reader take more per wake-up. Both calls fail
    // harmlessly for anything that is not a pipe, the second also beyond
    // the system's limit; a pipe that is larger already is left so.
    int size = fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && static_cast<std::size_t>(size) < kPipeBytes)
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
#endif
}

long write_some(int fd, const char* data, std::size_t size) {
    return static_cast<long>(write(fd, data, size));
}

// A terminal window here belongs to its shell, which outlives the program.
void pause_if_console_is_ours() {}

#else

// Standard C only: no terminal to detect, and stdout stands for fd 1.
StreamKind stream_kind(int) { return StreamKind::other; }

namespace {
unsigned affinity_cpus() { return 0; }
}  // namespace

void prepare_output(int) {}

long write_some(int, const char* data, std::size_t size) {
    std::size_t written = std::fwrite(data, 1, size, stdout);
    if (written == 0 || std::fflush(stdout) != 0) return -1;
    return static_cast<long>(written);
}

void pause_if_console_is_ours() {}

#endif

}  // namespace superb

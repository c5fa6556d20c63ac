#include "platform.hpp"

#include "tunables.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#else
#include <cstdio>
#endif

namespace superb {

#if defined(_WIN32)

// _isatty is true for every character device, the NUL device included;
// only a console has a console mode.
bool is_terminal(int fd) {
    DWORD mode;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

void prepare_output(int fd) { _setmode(fd, _O_BINARY); }

long write_some(int fd, const char* data, std::size_t size) {
    // _write takes an unsigned int count; the callers never pass more than
    // one output buffer.
    return _write(fd, data, static_cast<unsigned>(size));
}

#elif defined(__unix__) || defined(__APPLE__)

bool is_terminal(int fd) { return isatty(fd) != 0; }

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

#else

// Standard C only: no terminal to detect, and stdout stands for fd 1.
bool is_terminal(int) { return false; }

void prepare_output(int) {}

long write_some(int, const char* data, std::size_t size) {
    std::size_t written = std::fwrite(data, 1, size, stdout);
    if (written == 0 || std::fflush(stdout) != 0) return -1;
    return static_cast<long>(written);
}

#endif

}  // namespace superb

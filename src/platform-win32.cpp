#include "platform.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "tunables.hpp"

namespace superb {
namespace {
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
}  // namespace

StreamKind stream_kind(int fd) {
    // _isatty is true for every character device, NUL included; only a
    // console has a console mode.
    DWORD mode;
    if (GetConsoleMode(handle_of(fd), &mode) != 0) return StreamKind::terminal;
    switch (GetFileType(handle_of(fd))) {
        case FILE_TYPE_DISK: return StreamKind::file;
        case FILE_TYPE_CHAR: return StreamKind::device;
        default: return StreamKind::other;
    }
}

void prepare_output(int fd) { _setmode(fd, _O_BINARY); }

// A Windows pipe's size is set by whoever made it.
void enlarge_pipe(int) {}

long write_some(int fd, const char* data, std::size_t size) {
    // The callers never pass more than one output buffer, so the size fits
    // an unsigned. _doserrno is set only by a failure, so one left by an
    // earlier call must not be read; and where a pipe took part of the
    // write, wine's C runtime sets it from the thread's last error, which an
    // earlier call may have left.
    _doserrno = 0;
    SetLastError(ERROR_SUCCESS);
    const long written = _write(fd, data, static_cast<unsigned>(size));
    // A pipe whose reader has gone fails with ERROR_NO_DATA (under wine
    // ERROR_PIPE_NOT_CONNECTED, or, when the pipe took part of the write, no
    // system error at all), which the C runtime reports as EINVAL; EPIPE
    // reads "Broken pipe", as a user knows it.
    if (written < 0) {
        const unsigned long error = _doserrno;
        const bool part_taken = error == 0 && errno == EINVAL && GetFileType(handle_of(fd)) == FILE_TYPE_PIPE;
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ||
            part_taken)
            errno = EPIPE;
    }
    return written;
}

void prepare_input(int fd) {
    if (GetFileType(handle_of(fd)) == FILE_TYPE_DISK) _setmode(fd, _O_BINARY);
}

std::size_t input_block_bytes(int) { return kInputBufferBytes; }

long read_some(int fd, char* data, std::size_t size) {
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

// Seeks only in a disk file, which prepare_input put in binary mode: a seek
// on a console or a pipe is undefined rather than refused.
bool give_back(int fd, std::string_view unused) {
    if (GetFileType(handle_of(fd)) != FILE_TYPE_DISK) return false;
    return _lseeki64(fd, -static_cast<long long>(unused.size()), SEEK_CUR) >= 0;
}

// Works as on Linux: the position belongs to the file object, which a
// duplicated handle shares. It looks only at disk files, whose seek is
// defined.
bool share_offset(int fd, int other) {
    if (GetFileType(handle_of(fd)) != FILE_TYPE_DISK || GetFileType(handle_of(other)) != FILE_TYPE_DISK)
        return false;
    const long long at = _lseeki64(fd, 0, SEEK_CUR);
    if (at < 0 || _lseeki64(other, 0, SEEK_CUR) != at) return false;
    const bool moved = _lseeki64(fd, at + 1, SEEK_SET) == at + 1 && _lseeki64(other, 0, SEEK_CUR) == at + 1;
    _lseeki64(fd, at, SEEK_SET);
    return moved;
}

// A Windows handle has no O_NONBLOCK to share, so there is nothing to wait for.
bool wait_readable(int) { return false; }
bool wait_writable(int) { return false; }

// The console decides: it overprints whatever TERM says.
bool can_overprint(int fd) { return is_terminal(fd); }

unsigned terminal_width(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle_of(fd), &info)) return 0;
    // The width is the window's, not the buffer's, which may be far wider.
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

// A console has no background jobs.
bool in_foreground(int) { return true; }

void pause_if_console_is_ours() {
    DWORD processes[2];
    DWORD count = GetConsoleProcessList(processes, 2);
    // It waits only in a console made for this program alone (as when it was
    // started from Explorer), with both standard streams on that console: a
    // redirection means a script is in charge.
    if (count != 1 || !is_terminal(0) || !is_terminal(1)) return;
    HANDLE console_out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE console_in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_out == INVALID_HANDLE_VALUE || console_in == INVALID_HANDLE_VALUE) {
        if (console_out != INVALID_HANDLE_VALUE) CloseHandle(console_out);
        if (console_in != INVALID_HANDLE_VALUE) CloseHandle(console_in);
        return;
    }
    static constexpr char kAsk[] = "Nacisnij Enter, aby zamknac okno.";
    DWORD written;
    WriteConsoleA(console_out, kAsk, sizeof kAsk - 1, &written, nullptr);
    // The console reads a line at a time: a read returns once Enter is
    // pressed, and a long line takes several reads.
    char line[256];
    for (DWORD got; ReadConsoleA(console_in, line, sizeof line, &got, nullptr) && got > 0;) {
        if (line[got - 1] == '\n') break;
    }
    CloseHandle(console_in);
    CloseHandle(console_out);
}

}  // namespace superb

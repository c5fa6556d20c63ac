#include "platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tunables.hpp"

// Offsets past 2 GiB work on 32-bit Linux too, since CMakeLists.txt sets
// _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8);

namespace superb {

StreamKind stream_kind(int fd) {
    if (isatty(fd)) return StreamKind::terminal;
    struct stat st;
    if (fstat(fd, &st) != 0) return StreamKind::other;
    if (S_ISREG(st.st_mode)) return StreamKind::file;
    if (S_ISCHR(st.st_mode)) return StreamKind::device;
    if (S_ISFIFO(st.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        return flags >= 0 && (flags & O_DIRECT) != 0 ? StreamKind::messages : StreamKind::byte_stream;
    }
    if (S_ISSOCK(st.st_mode)) {
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return StreamKind::other;
        return type == SOCK_STREAM ? StreamKind::byte_stream : StreamKind::messages;
    }
    return StreamKind::other;
}

// Bytes go out as they are.
void prepare_output(int) {}

void enlarge_pipe(int fd) {
    // F_GETPIPE_SZ fails on anything but a pipe, and F_SETPIPE_SZ beyond the
    // system's limit; both failures are harmless.
    const int size = fcntl(fd, F_GETPIPE_SZ);
    if (size > 0 && static_cast<std::size_t>(size) < kPipeBytes)
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
}

long write_some(int fd, const char* data, std::size_t size) {
    return static_cast<long>(write(fd, data, size));
}

void prepare_input(int) {}

std::size_t input_block_bytes(int fd) {
    struct stat st;
    // glibc's streams take the file's block where it is below BUFSIZ, and
    // BUFSIZ (8 KiB) otherwise.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_blksize > 0)
        return std::min<std::size_t>(static_cast<std::size_t>(st.st_blksize), BUFSIZ);
    return kInputBufferBytes;
}

long read_some(int fd, char* data, std::size_t size) { return static_cast<long>(read(fd, data, size)); }

bool give_back(int fd, std::string_view unused) {
    return lseek(fd, -static_cast<off_t>(unused.size()), SEEK_CUR) >= 0;
}

// The offset belongs to the open file, not to the descriptor. Where both
// stand at one offset, by chance or by sharing, moving one of them tells
// which: a shared offset moves in the other too. A seek past the end
// changes no file, and the offset is put back at once.
bool share_offset(int fd, int other) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || lseek(other, 0, SEEK_CUR) != at) return false;
    const bool moved = lseek(fd, at + 1, SEEK_SET) == at + 1 && lseek(other, 0, SEEK_CUR) == at + 1;
    lseek(fd, at, SEEK_SET);
    return moved;
}

namespace {
// Sleeps in poll until the descriptor is ready (an error or a hangup
// counts) or a caught signal interrupts the sleep. It returns false only
// where poll itself fails.
bool poll_once(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}
}  // namespace

bool wait_readable(int fd) { return poll_once(fd, POLLIN); }
bool wait_writable(int fd) { return poll_once(fd, POLLOUT); }

bool can_overprint(int fd) {
    const char* const term = std::getenv("TERM");
    return is_terminal(fd) && term != nullptr && std::strcmp(term, "dumb") != 0;
}

unsigned terminal_width(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool in_foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    // Where fd is no controlling terminal of ours, the call fails, and there
    // is no job to keep out of the way of. A group of 0 means no job is in
    // front: fd is then a pseudo-terminal's master whose slave belongs to no
    // session, and a line drawn there would become the slave's input.
    return group < 0 || group == getpgrp();
}

// A terminal window here belongs to its shell, which outlives the program.
void pause_if_console_is_ours() {}

}  // namespace superb

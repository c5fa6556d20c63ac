#include "platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "tunables.hpp"

namespace superb {

static_assert(kPipeAtomicBytes == PIPE_BUF);

StreamKind stream_kind(int fd) {
    if (isatty(fd)) return StreamKind::terminal;
    struct stat st;
    if (fstat(fd, &st) != 0) return StreamKind::other;
    if (S_ISREG(st.st_mode)) return StreamKind::file;
    if (S_ISCHR(st.st_mode)) return StreamKind::device;
    if (S_ISSOCK(st.st_mode)) return StreamKind::socket;
    if (!S_ISFIFO(st.st_mode)) return StreamKind::other;
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT) != 0 ? StreamKind::packet_pipe : StreamKind::pipe;
}

unsigned usable_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Bytes go out as they are.
void prepare_output(int) {}

void enlarge_pipe(int fd) {
    // Fails harmlessly beyond the system's limit.
    const std::size_t size = pipe_size(fd);
    if (size != 0 && size < kPipeBytes) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
}

std::size_t pipe_size(int fd) {
    const int size = fcntl(fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::size_t pipe_unread(int fd) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) == 0 && unread >= 0) return static_cast<std::size_t>(unread);
    return kUnknownBytes;
}

std::size_t socket_piece_bytes(int fd) {
    int domain = 0, type = 0, buffer = 0;
    socklen_t size = sizeof domain;
    const bool unix_stream =
        getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX &&
        (size = sizeof type, getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0) && type == SOCK_STREAM;
    size = sizeof buffer;
    if (!unix_stream || getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &size) != 0 || buffer <= 256)
        return kSocketPieceBytes;
    // Linux queues a Unix stream write in pieces of half the buffer less 64 bytes.
    return std::min(kSocketPieceBytes, static_cast<std::size_t>(buffer) / 2 - 64);
}

std::size_t page_bytes() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

long write_some(int fd, const char* data, std::size_t size) {
    return static_cast<long>(write(fd, data, size));
}

long write_without_waiting(int fd, const char* data, std::size_t size) {
    const iovec piece{const_cast<char*>(data), size};
    const long n = static_cast<long>(pwritev2(fd, &piece, 1, -1, RWF_NOWAIT));
    // Kernels and emulators that do not know the flag for fd refuse it so.
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) errno = EOPNOTSUPP;
    return n;
}

void prepare_input(int) {}

long read_some(int fd, char* data, std::size_t size) { return static_cast<long>(read(fd, data, size)); }

bool give_back(int fd, std::string_view unused) {
    return lseek(fd, -static_cast<off_t>(unused.size()), SEEK_CUR) >= 0;
}

namespace {
// poll sleeps until the descriptor is ready, an error or a hangup included.
bool poll_until_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}
}  // namespace

bool wait_readable(int fd) { return poll_until_ready(fd, POLLIN); }

bool writable_now(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 0) > 0;
}

bool wait_writable(int fd) { return poll_until_ready(fd, POLLOUT); }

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

// A terminal window here belongs to its shell, which outlives the program.
void pause_if_console_is_ours() {}

void set_thread_stack_bytes(std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    // Never less than the system's least (128 KiB on arm64).
    if (pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN)) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

}  // namespace superb

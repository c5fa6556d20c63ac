#include "platform.hpp"

#include <cerrno>

// This file holds what every system shares. The rest is in
// platform-linux.cpp and platform-win32.cpp, and the build takes one of them.
namespace superb {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int write_fully(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        long n = write_some(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno) && wait_writable(fd)) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace superb

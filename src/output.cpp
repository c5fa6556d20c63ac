#include "output.hpp"

#include <cerrno>
#include <cstring>

#include "line_writer.hpp"
#include "platform.hpp"
#include "tunables.hpp"

namespace superb {

Output open_output(int fd) {
    prepare_output(fd);
    // Slack past the block: a line started near its end may touch up to
    // kLineRoom bytes.
    const std::size_t capacity = kOutputBufferBytes + kLineRoom;
    return Output{fd, is_terminal(fd), std::make_unique_for_overwrite<char[]>(capacity), capacity};
}

void put_text(Output& out, std::string_view text) {
    if (room(out) < text.size() && !flush(out)) return;
    std::memcpy(write_position(out), text.data(), text.size());
    out.used += text.size();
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

bool write_through(Output& out, std::string_view data) {
    if (out.error != 0) return false;
    out.error = write_fully(out.fd, data);
    if (out.error != 0) return false;
    out.written += data.size();
    return true;
}

bool flush(Output& out) {
    if (!write_through(out, {out.buffer.get(), out.used})) return false;
    out.used = 0;
    return true;
}

}  // namespace superb

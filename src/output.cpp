#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.hpp"
#include "stop.hpp"
#include "tunables.hpp"

namespace superb {
namespace {

// The bytes of data from its start through its last newline within
// `limit`; all of it when it fits.
std::size_t whole_lines_within(std::string_view data, std::size_t limit) {
    if (limit >= data.size()) return data.size();
    for (std::size_t n = limit; n > 0; --n)
        if (data[n - 1] == '\n') return n;
    return 0;
}

// Bytes that the pipe takes now without the writer waiting, counted short
// rather than long. The pipe is a ring of pages: those of the unread bytes,
// and besides a part-filled one for each write that still has bytes in it,
// and one that the reader has partly read.
std::size_t pipe_room(const Output& out) {
    const std::size_t unread = pipe_unread(out.fd);
    if (unread == kUnknownBytes) return 0;
    // Bytes of another writer in the pipe leave its writes unknown.
    if (unread > out.written) return 0;
    const std::uint64_t unread_from = out.written - unread;
    std::size_t writes = 0;
    for (std::uint64_t end : out.write_ends) writes += end > unread_from;
    if (writes == out.write_ends.size()) return 0;  // and maybe more
    const std::size_t pages = out.pipe_bytes / out.page_bytes;
    const std::size_t taken = unread / out.page_bytes + writes + 1;
    return pages > taken ? (pages - taken) * out.page_bytes : 0;
}

// After a stop: the rest of the line a write cut, so that the output ends on
// a whole line. A reader that takes nothing more is left to the deadline
// that the stop set.
void finish_line(Output& out, std::string_view rest) {
    if (!out.mid_line) return;
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    if (write_fully(out.fd, line) != 0) return;
    out.written += line.size();
    out.mid_line = false;
}

}  // namespace

Output open_output(int fd) {
    prepare_output(fd);
    Output out{fd, is_terminal(fd), std::make_unique_for_overwrite<char[]>(kOutputBufferBytes),
               kOutputBufferBytes};
    out.pipe_bytes = pipe_size(fd);
    out.page_bytes = page_bytes();
    return out;
}

void expect_walk(Output& out, std::uint64_t values) {
    if (values < kPipeEnlargeMinValues || out.pipe_bytes == 0) return;
    enlarge_pipe(out.fd);
    out.pipe_bytes = pipe_size(out.fd);
}

void put_text(Output& out, std::string_view text) {
    if (room(out) < text.size() && !flush(out)) return;
    std::memcpy(write_position(out), text.data(), text.size());
    out.used += text.size();
}

bool write_through(Output& out, std::string_view data) {
    if (out.error != 0) return false;
    // Whether the last wait found the pipe ready, when it takes a page at
    // least.
    bool ready = false;
    while (!data.empty()) {
        if (stop_signal() != 0) {
            finish_line(out, data);
            return false;
        }
        std::size_t size = data.size();
        if (out.pipe_bytes != 0) {
            size = whole_lines_within(data, std::max(pipe_room(out), ready ? out.page_bytes : 0));
            if (size == 0 && !ready) {
                // Woken, the loop's head finds the stop; only a ready pipe
                // is known to take a page.
                const Waited waited = wait_writable_or(out.fd, stop_wake_fd());
                ready = waited == Waited::ready;
                if (waited != Waited::failed) continue;
                size = data.size();  // no waiting here: the write waits
            }
            if (size == 0) size = std::min(data.size(), out.page_bytes);
        }
        const long n = write_some(out.fd, data.data(), size);
        ready = false;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno) && wait_writable_or(out.fd, stop_wake_fd()) != Waited::failed)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // A terminal that has gone away: the end a hangup brings.
            if (error == EIO && out.line_by_line && stop_for_hangup()) continue;
            out.error = error;
            return false;
        }
        out.mid_line = data[static_cast<std::size_t>(n) - 1] != '\n';
        out.written += static_cast<std::uint64_t>(n);
        out.write_ends[out.writes++ % out.write_ends.size()] = out.written;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool flush(Output& out) {
    if (!write_through(out, {out.buffer.get(), out.used})) return false;
    out.used = 0;
    return true;
}

}  // namespace superb

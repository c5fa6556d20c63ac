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

std::size_t first_line(std::string_view data) {
    const std::size_t end = data.find('\n');
    return end == std::string_view::npos ? data.size() : end + 1;
}

// Bytes that the pipe takes now without the writer waiting, counted short
// rather than long, with `unread` bytes in it. The pipe is a ring of pages:
// those of the unread bytes, and besides a part-filled one for each write
// that still has bytes in it, and one that the reader has partly read.
std::size_t pipe_room(const Output& out, std::size_t unread) {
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

// How a write of n bytes left the pipe's last page, as Linux fills a pipe:
// the bytes past the write's whole pages go first into the last page of a
// pipe that is not empty, where they fit; whole pages follow.
void note_pipe_write(Output& out, std::size_t n, bool was_empty) {
    const std::size_t part = n % out.page_bytes;
    if (!was_empty && part != 0 && part <= out.tail_room) out.tail_room = n > part ? 0 : out.tail_room - part;
    else out.tail_room = part == 0 ? 0 : out.page_bytes - part;
}

// The next write into a pipe or a socket: its size, whole lines, and
// whether it must not wait. A piece that must not wait is at most a page
// and at most PIPE_BUF bytes, which a pipe takes whole or not at all.
struct Piece {
    std::size_t size;
    bool without_waiting;
};

Piece next_piece(const Output& out, std::string_view data, std::size_t unread, bool line_at_a_time) {
    const std::size_t line = first_line(data);
    // After a piece found no room, a single line: the most that is sure to
    // find as much room as a program writing a line at a time would.
    if (line_at_a_time) return {line, true};
    if (out.socket) return {std::max(line, whole_lines_within(data, kSocketPieceBytes)), true};
    // Where the system cannot write without waiting, a write that waits is
    // one line, as a program writing a line at a time would wait.
    const bool can_skip_wait = out.writes_without_waiting;
    const std::size_t room = pipe_room(out, unread);
    if (room >= data.size()) return {data.size(), false};
    // Near full, the last page first, as a line at a time would fill it: a
    // large write takes new pages for all but the part past its whole pages.
    if (can_skip_wait && unread != 0 && unread != kUnknownBytes && out.tail_room >= line)
        return {whole_lines_within(data, out.tail_room), true};
    if (room != 0) return {whole_lines_within(data, room), false};
    if (!can_skip_wait) return {line, false};
    const std::size_t piece = std::min(out.page_bytes, kPipeAtomicBytes);
    return {std::max(line, whole_lines_within(data, piece)), true};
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
    const StreamKind kind = stream_kind(fd);
    Output out{fd, kind == StreamKind::terminal, std::make_unique_for_overwrite<char[]>(kOutputBufferBytes),
               kOutputBufferBytes};
    out.socket = kind == StreamKind::socket;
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

// Nothing waits where a plain write would go through: into a pipe or a
// socket, only a write that found no room at all, even for a single line,
// is followed by a wait for room.
bool write_through(Output& out, std::string_view data) {
    if (out.error != 0) return false;
    bool line_at_a_time = false;
    while (!data.empty()) {
        if (stop_signal() != 0) {
            finish_line(out, data);
            return false;
        }
        Piece piece{data.size(), false};
        std::size_t unread = kUnknownBytes;
        if (out.line_by_line) {
            // A terminal stopped with Ctrl-S or stalled takes nothing: wait
            // here, where the stop ends the wait on a whole line.
            if (wait_writable_unless_stopped(out.fd) == Waited::stopped) continue;
        } else if (out.pipe_bytes != 0 || out.socket) {
            if (out.pipe_bytes != 0) unread = pipe_unread(out.fd);
            piece = next_piece(out, data, unread, line_at_a_time);
        }
        const long n = piece.without_waiting && out.writes_without_waiting
                           ? write_without_waiting(out.fd, data.data(), piece.size)
                           : write_unless_stopped(out.fd, data.data(), piece.size);
        if (n < 0 && errno == EOPNOTSUPP && piece.without_waiting) {
            out.writes_without_waiting = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno)) {
            if (piece.size > first_line(data)) {
                line_at_a_time = true;
                continue;
            }
            line_at_a_time = false;
            if (wait_writable_unless_stopped(out.fd) != Waited::failed) continue;
            errno = EAGAIN;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // A terminal that has gone away: the end a hangup brings.
            if (error == EIO && out.line_by_line && stop_for_hangup()) continue;
            out.error = error;
            return false;
        }
        const auto size = static_cast<std::size_t>(n);
        line_at_a_time = false;
        if (out.pipe_bytes != 0) note_pipe_write(out, size, unread == 0);
        out.mid_line = data[size - 1] != '\n';
        out.written += size;
        out.write_ends[out.writes++ % out.write_ends.size()] = out.written;
        data.remove_prefix(size);
    }
    return true;
}

bool flush(Output& out) {
    if (!write_through(out, {out.buffer.get(), out.used})) return false;
    out.used = 0;
    return true;
}

}  // namespace superb

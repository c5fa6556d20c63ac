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

}  // namespace

// Bytes that the pipe takes now without the writer waiting, counted short
// rather than long, with `unread` bytes in it. The pipe is a ring of pages:
// those of the unread bytes, and besides a part-filled one for each write
// that still has bytes in it, and one that the reader has partly read.
std::size_t Output::pipe_room(std::size_t unread) const {
    if (unread == kUnknownBytes) return 0;
    // Bytes of another writer in the pipe leave its writes unknown.
    if (unread > written_) return 0;
    const std::uint64_t unread_from = written_ - unread;
    std::size_t writes = 0;
    for (std::uint64_t end : write_ends_) writes += end > unread_from;
    if (writes == write_ends_.size()) return 0;  // and maybe more
    const std::size_t pages = pipe_bytes_ / page_bytes_;
    const std::size_t taken = unread / page_bytes_ + writes + 1;
    return pages > taken ? (pages - taken) * page_bytes_ : 0;
}

// How a write of n bytes left the pipe's last page, as Linux fills a pipe:
// the bytes past the write's whole pages go first into the last page of a
// pipe that is not empty, where they fit; whole pages follow.
void Output::note_pipe_write(std::size_t n, bool was_empty) {
    if (was_empty) tail_known_ = true;
    const std::size_t part = n % page_bytes_;
    if (!was_empty && part != 0 && part <= tail_room_) tail_room_ = n > part ? 0 : tail_room_ - part;
    else tail_room_ = part == 0 ? 0 : page_bytes_ - part;
}

// The next write into a pipe or a socket: its size, whole lines, and
// whether it must not wait. Into a pipe, a piece that must not wait is
// shorter than a page, which Linux takes whole or not at all: the last
// page's free bytes, or at most PIPE_BUF; into a socket or a packet pipe,
// at most what it takes in one piece.
struct Output::Piece {
    std::size_t size;
    bool without_waiting;
};

Output::Piece Output::next_piece(std::string_view data, std::size_t unread, bool line_at_a_time) const {
    const std::size_t line = first_line(data);
    // After a piece found no room, a single line: the most that is sure to
    // find as much room as a program writing a line at a time would.
    if (line_at_a_time) return {line, true};
    if (piece_bytes_ != 0) return {std::max(line, whole_lines_within(data, piece_bytes_)), true};
    const std::size_t room = pipe_room(unread);
    if (room >= data.size()) return {data.size(), false};
    // Near full, where the system cannot write without waiting (an older
    // Linux, qemu), a line at a time: it waits where a program writing a
    // line at a time would, and fills the pipe as that program would.
    if (!writes_without_waiting_) return {line, false};
    // So too while the last page is not known: a page that did not fit
    // there would take a new page and leave the last one's room unused.
    if (!tail_known_) return {line, true};
    // Near full, the last page first, as a line at a time would fill it: a
    // large write takes new pages for all but the part past its whole pages.
    if (unread != 0 && tail_room_ >= line)
        return {whole_lines_within(data, tail_room_), true};
    if (room != 0) return {whole_lines_within(data, room), false};
    const std::size_t piece = std::min(page_bytes_, kPipeAtomicBytes);
    return {std::max(line, whole_lines_within(data, piece)), true};
}

// After a stop: the rest of the line a write cut, so that the output ends on
// a whole line. A reader that takes nothing more is left to the deadline
// that the stop set.
void Output::finish_line(std::string_view rest) {
    if (!mid_line_) return;
    const std::string_view line = rest.substr(0, first_line(rest));
    if (write_fully(fd_, line) != 0) return;
    written_ += line.size();
    mid_line_ = false;
}

Output::Output(int fd, std::size_t capacity) : Output(fd, capacity, stream_kind(fd)) {}

Output::Output(int fd, std::size_t capacity, StreamKind kind)
    : fd_(fd), line_by_line_(kind == StreamKind::terminal),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity), pipe_bytes_(pipe_size(fd)),
      page_bytes_(page_bytes()),
      piece_bytes_(kind == StreamKind::socket ? socket_piece_bytes(fd)
                   : is_packet_pipe(fd)       ? kPipeAtomicBytes
                                              : 0),
      socket_(kind == StreamKind::socket) {
    prepare_output(fd);
}

void Output::expect_walk(std::uint64_t values) {
    if (values < kPipeEnlargeMinValues || pipe_bytes_ == 0) return;
    enlarge_pipe(fd_);
    pipe_bytes_ = pipe_size(fd_);
}

void Output::put_text(std::string_view text) {
    if (room() < text.size() && !flush()) return;
    std::memcpy(free_space(), text.data(), text.size());
    used_ += text.size();
}

// Nothing waits where a plain write would go through: into a pipe or a
// socket, only a write that found no room at all, even for a single line,
// is followed by a wait for room.
bool Output::write_through(std::string_view data) {
    if (error_ != 0) return false;
    bool line_at_a_time = false;
    while (!data.empty()) {
        if (stop_signal() != 0) {
            finish_line(data);
            return false;
        }
        Piece piece{data.size(), false};
        std::size_t unread = kUnknownBytes;
        if (line_by_line_) {
            // A terminal stopped with Ctrl-S or stalled takes nothing: wait
            // here, where the stop ends the wait on a whole line.
            if (!writable_now(fd_) && wait_writable_unless_stopped(fd_) == Waited::stopped) continue;
        } else if (pipe_bytes_ != 0 || piece_bytes_ != 0) {
            if (pipe_bytes_ != 0) {
                unread = pipe_unread(fd_);
                if (unread == kUnknownBytes || unread > written_) tail_known_ = false;  // another writer's bytes
            }
            piece = next_piece(data, unread, line_at_a_time);
        }
        const long n = piece.without_waiting && writes_without_waiting_
                           ? write_without_waiting(fd_, data.data(), piece.size)
                           : write_unless_stopped(fd_, data.data(), piece.size);
        if (n < 0 && errno == EOPNOTSUPP && piece.without_waiting && writes_without_waiting_) {
            writes_without_waiting_ = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno)) {
            if ((pipe_bytes_ != 0 || socket_) && piece.size > first_line(data)) {
                // A piece that was to fit the last page did not: it is not known.
                if (piece.size <= tail_room_) tail_known_ = false;
                line_at_a_time = true;
                continue;
            }
            line_at_a_time = false;
            if (wait_writable_unless_stopped(fd_) != Waited::failed) continue;
            errno = EAGAIN;
        }
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        const auto size = static_cast<std::size_t>(n);
        line_at_a_time = false;
        if (pipe_bytes_ != 0) note_pipe_write(size, unread == 0);
        mid_line_ = data[size - 1] != '\n';
        written_ += size;
        write_ends_[writes_++ % write_ends_.size()] = written_;
        data.remove_prefix(size);
    }
    return true;
}

bool Output::flush() {
    if (!write_through(gathered())) return false;
    used_ = 0;
    return true;
}

}  // namespace superb

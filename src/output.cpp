#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.hpp"
#include "stop.hpp"
#include "tunables.hpp"

namespace superb {
namespace {

// The bytes of data through its last newline within `limit`; all that fit.
std::size_t whole_lines_within(std::string_view data, std::size_t limit) {
    if (limit >= data.size()) return data.size();
    const std::size_t last = data.substr(0, limit).rfind('\n');
    return last == std::string_view::npos ? 0 : last + 1;
}

std::size_t first_line(std::string_view data) {
    const std::size_t end = data.find('\n');
    return end == std::string_view::npos ? data.size() : end + 1;
}

}  // namespace

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), kind_(stream_kind(fd)), buffer_(std::make_unique_for_overwrite<char[]>(capacity)),
      capacity_(capacity), pipe_(kind_ == StreamKind::pipe ? pipe_size(fd) : 0, page_bytes()),
      piece_bytes_(kind_ == StreamKind::socket        ? socket_piece_bytes(fd)
                   : kind_ == StreamKind::packet_pipe ? kPipeAtomicBytes
                                                      : 0) {
    prepare_output(fd);
}

void Output::enlarge_pipe_for(std::uint64_t values) {
    // Not a packet pipe: its reader takes a packet a read, however large.
    if (values < kPipeEnlargeMinValues || kind_ != StreamKind::pipe) return;
    enlarge_pipe(fd_);
    pipe_.resize(pipe_size(fd_));
}

void Output::put_text(std::string_view text) {
    if (room() < text.size() && !flush()) return;
    std::memcpy(free_space(), text.data(), text.size());
    used_ += text.size();
}

// Whole lines, and whether they must not wait; into a file, a device, a
// terminal or a Windows pipe, all of data.
Output::Piece Output::next_piece(std::string_view data, std::size_t unread, bool line_at_a_time) {
    const std::size_t line = first_line(data);
    // After a piece found no room, a line: as a program writing lines would.
    if (line_at_a_time) return {line, true};
    if (piece_bytes_ != 0) return {std::max(line, whole_lines_within(data, piece_bytes_)), true};
    if (pipe_.size() == 0) return {data.size(), false};
    const PipePages::Write write = pipe_.next(data.size(), line, unread, writes_without_waiting_);
    return {std::max(line, whole_lines_within(data, write.most)), write.without_waiting};
}

// After a stop, the rest of the line a write cut; a reader that takes
// nothing more is left to the stop's deadline.
void Output::finish_line(std::string_view rest) {
    if (!mid_line_) return;
    const std::string_view line = rest.substr(0, first_line(rest));
    error_ = write_fully(fd_, line);
    if (error_ != 0) return;
    written_ += line.size();
    mid_line_ = false;
}

// Into a pipe or a socket, only a write that found no room even for a
// single line is followed by a wait.
bool Output::write_through(std::string_view data) {
    bool line_at_a_time = false;
    while (error_ == 0 && !data.empty()) {
        if (stop_signal() != 0) {
            finish_line(data);
            return false;
        }
        // A terminal stopped with Ctrl-S is waited on here, where a stop
        // ends the wait on a whole line.
        if (line_by_line() && !writable_now(fd_) && wait_writable_unless_stopped(fd_) == Waited::stopped)
            continue;
        const std::size_t unread = pipe_.size() != 0 ? pipe_unread(fd_) : kUnknownBytes;
        const Piece piece = next_piece(data, unread, line_at_a_time);
        const bool without_waiting = piece.without_waiting && writes_without_waiting_;
        const long n = without_waiting ? write_without_waiting(fd_, data.data(), piece.size)
                                       : write_unless_stopped(fd_, data.data(), piece.size);
        if (n > 0) {
            const auto size = static_cast<std::size_t>(n);
            if (pipe_.size() != 0) pipe_.wrote(size, unread);
            mid_line_ = data[size - 1] != '\n';
            written_ += size;
            data.remove_prefix(size);
            line_at_a_time = false;
        } else if (n < 0 && without_waiting && errno == EOPNOTSUPP) {
            writes_without_waiting_ = false;  // the system cannot: cut anew
        } else if (n < 0 && errno == EINTR) {
            // Tried again.
        } else if (n < 0 && would_block(errno)) {
            // A piece of several lines that found no room in a pipe or a
            // socket is cut to a single line, which may still fit; not in a
            // packet pipe, where a line takes a page as the piece did.
            line_at_a_time =
                (kind_ == StreamKind::pipe || kind_ == StreamKind::socket) && piece.size > first_line(data);
            if (line_at_a_time) pipe_.refused(piece.size);
            else if (wait_writable_unless_stopped(fd_) == Waited::failed) error_ = EAGAIN;
        } else {
            error_ = n < 0 ? errno : EIO;
        }
    }
    return error_ == 0;
}

// What went out leaves the buffer even when a stop or a failure cut the
// rest: a later flush never writes it again.
bool Output::flush() {
    const std::uint64_t before = written_;
    const bool whole = write_through(gathered());
    const auto taken = static_cast<std::size_t>(written_ - before);
    std::memmove(buffer_.get(), buffer_.get() + taken, used_ - taken);
    used_ -= taken;
    return whole;
}

}  // namespace superb

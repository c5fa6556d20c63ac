#include "output.hpp"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform.hpp"
#include "stop.hpp"
#include "tunables.hpp"

namespace superb {
namespace {

std::size_t first_line_size(std::string_view data) {
    const std::size_t end = data.find('\n');
    return end == std::string_view::npos ? data.size() : end + 1;
}

// A pipe's reader copies every byte: smaller writes go faster there.
std::size_t buffer_bytes_for(StreamKind kind) {
    return kind == StreamKind::byte_stream ? kStreamBufferBytes : kOutputBufferBytes;
}

}  // namespace

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), kind_(stream_kind(fd)), capacity_(capacity != 0 ? capacity : buffer_bytes_for(kind_)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {
    prepare_output(fd);
}

void Output::enlarge_pipe_for(std::uint64_t values) {
    // A larger pipe does not help where each line is a write of its own: a
    // reader of messages takes one a read, however large the pipe.
    if (values >= kPipeEnlargeMinValues && !line_by_line()) enlarge_pipe(fd_);
}

void Output::put_text(std::string_view text) {
    assert(text.size() <= capacity_);
    if (free_bytes() < text.size() && !flush()) return;
    std::memcpy(next_free_byte(), text.data(), text.size());
    used_ += text.size();
}

// Writes, after a stop, the rest of the line that a short write cut. A
// reader that takes nothing more is left to the stop's deadline.
void Output::finish_line(std::string_view rest) {
    const std::string_view line = rest.substr(0, first_line_size(rest));
    error_ = write_fully(fd_, line);
    if (error_ == 0) written_ += line.size();
}

bool Output::write_through(std::string_view data) {
    bool mid_line = false;  // This is true when the last write ended inside a line.
    while (error_ == 0 && !data.empty()) {
        if (stop_signal() != 0) {
            if (mid_line) finish_line(data);
            return false;
        }
        const std::size_t size = line_by_line() ? first_line_size(data) : data.size();
        const long n = write_some(fd_, data.data(), size);
        if (n > 0) {
            const auto taken = static_cast<std::size_t>(n);
            mid_line = data[taken - 1] != '\n';
            written_ += taken;
            data.remove_prefix(taken);
        } else if (n < 0 && errno == EINTR) {
            // A signal cut the write; the loop looks at the stop next.
        } else if (n < 0 && would_block(errno)) {
            if (!wait_writable(fd_)) error_ = errno;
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

/*
 * Refills the stream one block at a time from a descriptor, keeps the first read failure, and on
 * sync hands the unread rest back.
 */
#include "input.hpp"

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "platform.hpp"

namespace superb {

InputBuffer::InputBuffer(int fd)
    : fd_(fd), size_(input_block_bytes(fd)), data_(std::make_unique_for_overwrite<char[]>(size_)) {
    prepare_input(fd);
}

InputBuffer::int_type InputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // A failure is final, but an end of input is not recorded, so a later call reads again.
    if (error_ != 0) return traits_type::eof();
    for (;;) {
        const long n = read_some(fd_, data_.get(), size_);
        if (n > 0) {
            setg(data_.get(), data_.get(), data_.get() + n);
            return traits_type::to_int_type(*gptr());
        }
        if (n == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_readable(fd_)) continue;
        // Zero would mean no failure, so a missing errno becomes EIO.
        error_ = errno != 0 ? errno : EIO;
        return traits_type::eof();
    }
}

int InputBuffer::sync() {
    const std::size_t unused = static_cast<std::size_t>(egptr() - gptr());
    if (unused == 0) return 0;
    if (!give_back(fd_, std::string_view(gptr(), unused))) return -1;
    // Emptied so that the bytes given back are not also delivered from here.
    setg(data_.get(), data_.get(), data_.get());
    return 0;
}

}  // namespace superb

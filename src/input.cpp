#include "input.hpp"

#include <cerrno>

#include "platform.hpp"

namespace superb {

InputBuffer::int_type InputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_ != 0) return traits_type::eof();
    for (;;) {
        const long n = read_some(fd_, data_, sizeof data_);
        if (n > 0) {
            setg(data_, data_, data_ + n);
            return traits_type::to_int_type(*gptr());
        }
        if (n == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_readable(fd_)) continue;
        error_ = errno != 0 ? errno : EIO;
        return traits_type::eof();
    }
}

}  // namespace superb

#pragma once

#include <memory>
#include <streambuf>

#include "tunables.hpp"

// Reads a descriptor as std::cin reads standard input, but waits on one
// that another process made non-blocking, and tells a read error apart from
// the end.
namespace superb {

class InputBuffer : public std::streambuf {
public:
    explicit InputBuffer(int fd);

    // Returns the errno of the read that failed, or 0.
    int error() const { return error_; }

protected:
    int_type underflow() override;
    // Gives what was read ahead back to a file, for a script reading on
    // after the answers; it returns -1 where the input cannot be sought.
    int sync() override;

private:
    int fd_;
    std::size_t size_;  // This many bytes a read takes (input_block_bytes).
    int error_ = 0;
    // The buffer lives on the heap: the program may run under a 16 KiB
    // stack, which has no 4 KiB to spare under every frame of the walk.
    std::unique_ptr<char[]> data_;
};

}  // namespace superb

#pragma once

#include <memory>
#include <streambuf>

#include "tunables.hpp"

// Read as std::cin is, but a descriptor that another process made
// non-blocking is waited on, and a read error is told from the end.
namespace superb {

class InputBuffer : public std::streambuf {
public:
    explicit InputBuffer(int fd);

    // errno of the read that failed, or 0.
    int error() const { return error_; }

protected:
    int_type underflow() override;
    // Gives what was read ahead back to a file, for a script reading on
    // after the answers; -1 where the input cannot be sought.
    int sync() override;

private:
    int fd_;
    int error_ = 0;
    // On the heap: under every frame of the walk, a 16 KiB stack has no 4 KiB to spare.
    std::unique_ptr<char[]> data_;
};

}  // namespace superb

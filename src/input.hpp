#pragma once

#include <streambuf>

#include "tunables.hpp"

// Standard input as the dialogue reads it: the standard extraction of an
// int works on this buffer exactly as on std::cin, but a descriptor that
// another process made non-blocking is waited on instead of failing, and a
// read error is told apart from the end of the input.
namespace superb {

class InputBuffer : public std::streambuf {
public:
    explicit InputBuffer(int fd) : fd_(fd) {}
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // errno of the read that failed; 0 while the input has only ended or
    // goes on.
    int error() const { return error_; }

protected:
    int_type underflow() override;

private:
    int fd_;
    int error_ = 0;
    char data_[kInputBufferBytes];
};

}  // namespace superb

#pragma once

#include <memory>
#include <streambuf>

#include "tunables.hpp"

// Standard input as the dialogue reads it: the standard extraction of an
// int works on this buffer exactly as on std::cin, but a descriptor that
// another process made non-blocking is waited on instead of failing, and a
// read error is told apart from the end of the input.
namespace superb {

class InputBuffer : public std::streambuf {
public:
    explicit InputBuffer(int fd);
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // errno of the read that failed; 0 while the input has only ended or
    // goes on.
    int error() const { return error_; }

protected:
    int_type underflow() override;
    // Gives what was read ahead but not taken back to the input, so that
    // the next reader of a file (a script reading on after the answers)
    // starts right after the last byte the extraction took. -1 where the
    // input cannot be sought (a pipe, a terminal): the bytes then stay in
    // the buffer, for a later read of this program.
    int sync() override;

private:
    int fd_;
    int error_ = 0;
    // On the heap: the buffer lives as long as main, under every frame of
    // the walk, and a stack limit of 16 KiB has no 4 KiB to spare for it.
    std::unique_ptr<char[]> data_;
};

}  // namespace superb

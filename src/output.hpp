#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform.hpp"
#include "tunables.hpp"

// Whole lines gathered in a buffer and handed to the system by plain
// waiting writes: the whole buffer at once, or a line a write where the
// reader takes a write at a time.
namespace superb {

class Output {
public:
    // Capacity 0: the size for fd's kind (tunables.hpp).
    explicit Output(int fd, std::size_t capacity = 0);

    // A terminal shows each line the moment it is complete, and a reader of
    // messages takes one a read, which must hold a whole line.
    bool line_by_line() const { return kind_ == StreamKind::terminal || kind_ == StreamKind::messages; }
    // errno of the write that failed; 0 while every write has succeeded.
    int error() const { return error_; }
    // Bytes handed to the system so far.
    std::uint64_t written() const { return written_; }

    // Gathered and not yet handed to the system.
    std::string_view gathered() const { return {buffer_.get(), used_}; }
    // Where the next gathered byte goes, and how many more the buffer takes.
    // Bytes written there count once mark_gathered_up_to is told their end.
    char* next_free_byte() { return buffer_.get() + used_; }
    std::size_t free_bytes() const { return capacity_ - used_; }
    void mark_gathered_up_to(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Gathers text, which fits in the empty buffer (the prompts do).
    void put_text(std::string_view text);

    // Hands everything gathered to the system. False once a write has
    // failed (nothing more is written), or once a stop has come: the output
    // then ends on a whole line, unless its reader stopped taking bytes
    // and the stop's deadline ends the program first.
    bool flush();

    // A walk of `values` lines is about to start: a long one gets a larger pipe.
    void enlarge_pipe_for(std::uint64_t values);

private:
    bool write_through(std::string_view data);
    void finish_line(std::string_view rest);

    int fd_;
    StreamKind kind_;
    std::size_t capacity_;
    // Not a vector, whose zeros would fault in every page a short walk never needs.
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace superb

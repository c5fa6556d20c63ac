#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform.hpp"
#include "tunables.hpp"

// Gathers whole lines in a buffer and hands them to the system by plain
// waiting writes: the whole buffer at once, or a line a write where the
// reader takes a write at a time.
namespace superb {

class Output {
public:
    // A capacity of 0 picks the size for fd's kind (see tunables.hpp).
    explicit Output(int fd, std::size_t capacity = 0);

    // A terminal shows each line the moment it is complete, and a reader of
    // messages takes one a read, which must hold a whole line.
    bool line_by_line() const { return kind_ == StreamKind::terminal || kind_ == StreamKind::messages; }
    // Returns the errno of the write that failed, or 0 while every write has
    // succeeded.
    int error() const { return error_; }
    // Returns the number of bytes handed to the system so far.
    std::uint64_t written() const { return written_; }

    // Returns the bytes gathered and not yet handed to the system.
    std::string_view gathered() const { return {buffer_.get(), used_}; }
    // These tell where the next gathered byte goes and how many more the
    // buffer takes. Bytes written there count once mark_gathered_up_to is
    // told their end.
    char* next_free_byte() { return buffer_.get() + used_; }
    std::size_t free_bytes() const { return capacity_ - used_; }
    void mark_gathered_up_to(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Gathers text, which must fit in the empty buffer (the prompts do). The
    // text is dropped where the buffer lacks room and a flush fails.
    void put_text(std::string_view text);

    // Hands everything gathered to the system. It returns false once a write
    // has failed (after which nothing more is written), or when a stop came
    // before all was written: the output then ends on a whole line, unless
    // its reader stopped taking bytes and the stop's deadline ends the
    // program first.
    bool flush();

    // A walk of `values` lines is about to start: a long one gets a larger pipe.
    void enlarge_pipe_for(std::uint64_t values);

private:
    bool write_through(std::string_view data);
    void finish_line(std::string_view rest);

    int fd_;
    StreamKind kind_;
    std::size_t capacity_;
    // The buffer is not a vector, which would write zeros into every page,
    // even those a short walk never needs.
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace superb

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pipe_pages.hpp"
#include "platform.hpp"
#include "tunables.hpp"

// Whole lines gathered in a buffer and handed to the system in as few calls
// as the destination allows.
namespace superb {

class Output {
public:
    explicit Output(int fd, std::size_t capacity = kOutputBufferBytes);

    // On a terminal each line is written the moment it is complete.
    bool line_by_line() const { return kind_ == StreamKind::terminal; }
    // errno of the write that failed; 0 while every write has succeeded.
    int error() const { return error_; }
    // Bytes handed to the system so far.
    std::uint64_t written() const { return written_; }

    // Gathered and not yet handed to the system.
    std::string_view gathered() const { return {buffer_.get(), used_}; }
    // Lines written at free_space() count once gathered_to is told their end.
    char* free_space() { return buffer_.get() + used_; }
    std::size_t room() const { return capacity_ - used_; }
    void gathered_to(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    void put_text(std::string_view text);

    // Hands data, whole lines, to the system past the emptied buffer. False
    // once a write has failed (nothing more is written), or once a stop has
    // come: the output then ends on a whole line.
    bool write_through(std::string_view data);

    // Hands everything gathered to the system, as write_through does.
    bool flush();

    // A walk of `values` lines is about to start: a long one gets a larger pipe.
    void enlarge_pipe_for(std::uint64_t values);

private:
    struct Piece {
        std::size_t size;
        bool without_waiting;
    };
    Piece next_piece(std::string_view data, std::size_t unread, bool line_at_a_time);
    void finish_line(std::string_view rest);

    int fd_;
    StreamKind kind_;
    // Not a vector, whose zeros would fault in every page a short walk never needs.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::uint64_t written_ = 0;
    // Size 0 unless fd is a pipe whose free room can be counted.
    PipePages pipe_;
    // Nonzero where fd takes pieces of whole lines of at most this many
    // bytes, written without waiting: a socket, or a packet pipe.
    std::size_t piece_bytes_;
    bool writes_without_waiting_ = true;  // cleared when fd refuses it
    bool mid_line_ = false;  // the last write ended inside a line
};

}  // namespace superb

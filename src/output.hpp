#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pipe_pages.hpp"
#include "platform.hpp"
#include "tunables.hpp"

// Standard output as the program writes it: whole lines gathered in a buffer
// and handed to the system in as few calls as the destination allows.
namespace superb {

class Output {
public:
    explicit Output(int fd, std::size_t capacity = kOutputBufferBytes);

    // On a terminal each line is written the moment it is complete; to a
    // pipe or a file lines are gathered into blocks, as the C library does.
    bool line_by_line() const { return line_by_line_; }
    // errno of the write that failed; 0 while every write has succeeded.
    int error() const { return error_; }
    // Bytes handed to the system so far.
    std::uint64_t written() const { return written_; }

    // Gathered and not yet handed to the system.
    std::string_view gathered() const { return {buffer_.get(), used_}; }
    // Where the next lines go, and how many bytes they may take; they count
    // as gathered once gathered_to is told where they end.
    char* free_space() { return buffer_.get() + used_; }
    std::size_t room() const { return capacity_ - used_; }
    void gathered_to(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    void put_text(std::string_view text);

    // Hands data, whole lines, to the system as it is, bypassing the buffer
    // (which the caller has emptied), and counts it as written. Returns
    // false once a write has failed (error() tells why; nothing more is
    // written after that), or once a stop has come (stop_signal() tells
    // which): the output then ends on a whole line, the rest unwritten.
    bool write_through(std::string_view data);

    // Hands everything gathered to the system, as write_through does.
    bool flush();

    // A walk of `values` lines is about to start: a long one gets a larger
    // pipe (see kPipeEnlargeMinValues).
    void enlarge_pipe_for(std::uint64_t values);

private:
    Output(int fd, std::size_t capacity, StreamKind kind);
    struct Piece {
        std::size_t size;
        bool without_waiting;
    };
    Piece next_piece(std::string_view data, std::size_t unread, bool line_at_a_time);
    long write_piece(const char* data, Piece piece);
    bool retry_shorter(Piece piece, std::string_view data);
    void finish_line(std::string_view rest);

    int fd_;
    bool line_by_line_;
    // Not a vector: that would write zeros over the whole block at the start,
    // a page fault for every page, which a short walk never needs.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    int error_ = 0;
    std::uint64_t written_ = 0;
    // The pages of a pipe on fd whose free room can be counted (size 0
    // otherwise): only whole lines that fit are written then, so that a stop
    // never waits for the reader with a line half written.
    PipePages pipe_;
    // Nonzero where fd takes pieces of whole lines of at most this many
    // bytes whole or not at all, each written without waiting: a Unix
    // socket, and a packet pipe, where each is one packet.
    std::size_t piece_bytes_;
    // fd is a socket, where a shorter piece may fit when a piece does not;
    // into a packet pipe, every piece takes a page.
    bool socket_;
    // write_without_waiting works on fd; cleared the first time it does not.
    bool writes_without_waiting_ = true;
    // The last write ended inside a line.
    bool mid_line_ = false;
};

}  // namespace superb

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Standard output as the program writes it: whole lines gathered in a buffer
// and handed to the system in as few calls as the destination allows.
namespace superb {

struct Output {
    int fd;
    // On a terminal each line is written the moment it is complete; to a
    // pipe or a file lines are gathered into blocks, as the C library does.
    bool line_by_line;
    // Not a vector: that would write zeros over the whole block at the start,
    // a page fault for every page, which a short walk never needs.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t used = 0;
    // errno of the write that failed; 0 while every write has succeeded.
    int error = 0;
    // Bytes handed to the system so far.
    std::uint64_t written = 0;
    // The size of the pipe on fd, when it is one whose free room can be
    // told: only whole lines that fit are written then, so that a stop
    // never waits for the reader with a line half written. 0 otherwise.
    std::size_t pipe_bytes = 0;
    std::size_t page_bytes = 4096;
    // Where the last writes ended, in bytes written, the latest at
    // write_ends[writes % size]: the last page of each may be part-filled.
    // Whole blocks are a handful to a pipe; only near a full pipe, where the
    // writes shrink to a page or so, do more wait unread, and with all of
    // these unread the room counts as none: the writer then waits for the
    // reader (poll) instead, which costs a wake-up, never a byte.
    std::array<std::uint64_t, 64> write_ends{};
    std::uint64_t writes = 0;
    // Free bytes of the pipe's last page as this program's writes left it:
    // a write shorter than a page goes there whole when it fits, and
    // takes a new page otherwise. Another writer may have changed it.
    std::size_t tail_room = 0;
    // Standard output is a socket: written a piece of whole lines at a
    // time, each taken whole or not at all.
    bool socket = false;
    // write_without_waiting works on fd; cleared the first time it does not.
    bool writes_without_waiting = true;
    // The last write ended inside a line.
    bool mid_line = false;
};

Output open_output(int fd);

// A walk of `values` lines is about to start: a long one gets a larger pipe
// (see kPipeEnlargeMinValues).
void expect_walk(Output& out, std::uint64_t values);

inline char* write_position(Output& out) { return out.buffer.get() + out.used; }
inline std::size_t room(const Output& out) { return out.capacity - out.used; }

void put_text(Output& out, std::string_view text);

// Hands data, whole lines, to the system as it is, bypassing the buffer
// (which the caller has emptied), and counts it as written. Returns false
// once a write has failed (out.error tells why; nothing more is written
// after that), or once a stop has come (stop_signal() tells which): the
// output then ends on a whole line, the rest of data unwritten.
bool write_through(Output& out, std::string_view data);

// Hands everything gathered to the system, as write_through does.
bool flush(Output& out);

}  // namespace superb

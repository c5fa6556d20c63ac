#pragma once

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
};

Output open_output(int fd);

inline char* write_position(Output& out) { return out.buffer.get() + out.used; }
inline std::size_t room(const Output& out) { return out.capacity - out.used; }

void put_text(Output& out, std::string_view text);

// Hands data to the system as it is, bypassing the buffer (which the caller
// has emptied), and counts it as written. Returns false, with out.error set,
// once a write has failed; nothing more is written after that.
bool write_through(Output& out, std::string_view data);

// Hands everything gathered to the system. Returns false, with out.error
// set, once a write has failed; nothing more is written after that.
bool flush(Output& out);

}  // namespace superb

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What the program knows of the pages of a Linux pipe it writes into, from
// its own writes: how many bytes the pipe takes now without the writer
// waiting, so that a block goes in one write when it surely fits and in
// pieces that never wait near full. A pipe is a ring of pages; poll's
// "writable" means a free page, not free bytes, and a write shorter than a
// page goes into the last page's free bytes when it fits there.
namespace superb {

class PipePages {
public:
    // A pipe of size bytes (0: not a pipe whose room can be counted).
    PipePages(std::size_t size, std::size_t page_bytes) : size_(size), page_bytes_(page_bytes) {}

    std::size_t size() const { return size_; }
    void resize(std::size_t size) { size_ = size; }

    // The next write, of `size` bytes whose first line has `line` bytes,
    // with `unread` bytes in the pipe (kUnknownBytes when it cannot be
    // told): at most `most` bytes, cut by the caller to whole lines (one at
    // least), and whether it must not wait. A piece that must not wait is
    // shorter than a page, which Linux takes whole or not at all: the last
    // page's free bytes, then at most PIPE_BUF. `without_waiting_works`:
    // the system can write so; where it cannot, near full, a line at a
    // time, which waits where a program writing a line at a time would.
    struct Write {
        std::size_t most;
        bool without_waiting;
    };
    // Another writer's bytes in the pipe make the last page unknown.
    Write next(std::size_t size, std::size_t line, std::size_t unread, bool without_waiting_works);

    // n bytes of a write went in, the pipe holding `unread` before it.
    void wrote(std::size_t n, std::size_t unread);
    // A write of n bytes that must not wait found no room.
    void refused(std::size_t n);

    // Bytes that the pipe takes now without the writer waiting, counted
    // short rather than long, with `unread` bytes in it.
    std::size_t room(std::size_t unread) const;

private:
    std::size_t size_;
    std::size_t page_bytes_;
    // Bytes this program has written into the pipe.
    std::uint64_t written_ = 0;
    // Where the last writes ended, in bytes written, the latest at
    // write_ends_[writes_ % size]: the last page of each may be part-filled.
    // Whole blocks are a handful to a pipe; only near a full pipe, where the
    // writes shrink to a page or so, do more wait unread, and with all of
    // these unread the room counts as none: the writer then goes a piece at
    // a time, which costs calls, never a byte.
    std::array<std::uint64_t, 64> write_ends_{};
    std::uint64_t writes_ = 0;
    // Free bytes of the pipe's last page as this program's writes left it:
    // a write shorter than a page goes there whole when it fits, and takes
    // a new page otherwise. Known from a write into an empty pipe on, until
    // the pipe shows bytes that are not this program's or a piece meant for
    // it does not fit.
    std::size_t tail_room_ = 0;
    bool tail_known_ = false;

    bool others_bytes(std::size_t unread) const;
};

}  // namespace superb

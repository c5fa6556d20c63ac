#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What the program knows of a Linux pipe's pages from its own writes. A
// pipe is a ring of pages: poll's "writable" means a free page, not free
// bytes, and a write shorter than a page goes into the last page's free
// bytes when it fits there.
namespace superb {

class PipePages {
public:
    // A pipe of size bytes (0: not a pipe whose room can be counted).
    PipePages(std::size_t size, std::size_t page_bytes) : size_(size), page_bytes_(page_bytes) {}

    std::size_t size() const { return size_; }
    void resize(std::size_t size) { size_ = size; }

    // The next write of `size` bytes whose first line has `line`, with
    // `unread` bytes in the pipe: at most `most` bytes, cut by the caller to
    // whole lines, and whether it must not wait (then at most a page, which
    // Linux takes whole or not at all).
    struct Write {
        std::size_t most;
        bool without_waiting;
    };
    Write next(std::size_t size, std::size_t line, std::size_t unread, bool without_waiting_works);

    // n bytes of a write went in, the pipe holding `unread` before it.
    void wrote(std::size_t n, std::size_t unread);
    // A write of n bytes that must not wait found no room.
    void refused(std::size_t n);

private:
    // Bytes that the pipe takes now without the writer waiting, counted
    // short rather than long.
    std::size_t room(std::size_t unread) const;

    std::size_t size_;
    std::size_t page_bytes_;
    std::uint64_t written_ = 0;  // by this program
    // Where the last writes ended, each maybe in a part-filled page. With all
    // of these unread the room counts as none, which costs calls, never a byte.
    std::array<std::uint64_t, 64> write_ends_{};
    std::uint64_t writes_ = 0;
    // Free bytes of the last page, known from a write into an empty pipe on
    // until another writer's bytes show or a piece meant for it does not fit.
    std::size_t tail_room_ = 0;
    bool tail_known_ = false;

    bool others_bytes(std::size_t unread) const;
};

}  // namespace superb

#include "pipe_pages.hpp"

#include <algorithm>

#include "platform.hpp"

namespace superb {

// Another writer's bytes leave the pipe's pages unknown.
bool PipePages::others_bytes(std::size_t unread) const {
    return unread == kUnknownBytes || unread > written_;
}

// The pages taken: those of the unread bytes, a part-filled one for each
// write that still has bytes in it, and one that the reader has partly read.
std::size_t PipePages::room(std::size_t unread) const {
    if (others_bytes(unread)) return 0;
    const std::uint64_t unread_from = written_ - unread;
    std::size_t writes = 0;
    for (std::uint64_t end : write_ends_) writes += end > unread_from;
    if (writes == write_ends_.size()) return 0;  // and maybe more
    const std::size_t pages = size_ / page_bytes_;
    const std::size_t taken = unread / page_bytes_ + writes + 1;
    return pages > taken ? (pages - taken) * page_bytes_ : 0;
}

PipePages::Write PipePages::next(std::size_t size, std::size_t line, std::size_t unread,
                                 bool without_waiting_works) {
    if (others_bytes(unread)) tail_known_ = false;
    const std::size_t room = this->room(unread);
    if (room >= size) return {size, false};
    // Where the system cannot write without waiting, a line at a time, which
    // waits where a program writing lines would.
    if (!without_waiting_works) return {line, false};
    // So too while the last page is unknown: a piece that did not fit there
    // would take a new page and leave the last one's room unused.
    if (!tail_known_) return {line, true};
    // Near full, the last page first, as a line at a time would fill it.
    if (unread != 0 && tail_room_ >= line) return {tail_room_, true};
    if (room != 0) return {room, false};
    return {std::min(page_bytes_, kPipeAtomicBytes), true};
}

// As Linux fills a pipe: the bytes past a write's whole pages go into the
// last page of a pipe that is not empty, where they fit.
void PipePages::wrote(std::size_t n, std::size_t unread) {
    const bool was_empty = unread == 0;
    if (was_empty) tail_known_ = true;
    const std::size_t part = n % page_bytes_;
    if (!was_empty && part != 0 && part <= tail_room_) tail_room_ = n > part ? 0 : tail_room_ - part;
    else tail_room_ = part == 0 ? 0 : page_bytes_ - part;
    written_ += n;
    write_ends_[writes_++ % write_ends_.size()] = written_;
}

void PipePages::refused(std::size_t n) {
    if (n <= tail_room_) tail_known_ = false;
}

}  // namespace superb

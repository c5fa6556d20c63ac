#include "pipe_pages.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace {

// A real pipe of `pages` pages that nobody reads, non-blocking: a write
// that would wait fails instead, and one that fits part takes part.
struct Pipe {
    int read_end = -1, write_end = -1;
    explicit Pipe(long pages) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK) != 0) return;
        read_end = fds[0];
        write_end = fds[1];
        if (fcntl(write_end, F_SETPIPE_SZ, static_cast<int>(pages * sysconf(_SC_PAGESIZE))) < 0)
            write_end = -1;
    }
    ~Pipe() {
        close(read_end);
        close(write_end);
    }
    std::size_t size() const { return static_cast<std::size_t>(fcntl(write_end, F_GETPIPE_SZ)); }
    std::size_t unread() const {
        int n = 0;
        return ioctl(read_end, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : superb::kUnknownBytes;
    }
};

// Lines of 20 to 79 bytes, as long as `bytes`.
std::string lines(std::mt19937& random, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += std::string(19 + random() % 60, 'x') + '\n';
    return text;
}

std::size_t whole_lines_within(std::string_view data, std::size_t limit) {
    if (limit >= data.size()) return data.size();
    const std::size_t end = data.rfind('\n', limit == 0 ? 0 : limit - 1);
    return end == std::string_view::npos ? 0 : end + 1;
}

// Bytes that a writer of one line a write puts into the pipe before a line
// finds no room: what the pipe takes, its last pages' free bytes included.
std::size_t fill_a_line_at_a_time(Pipe& pipe, std::string_view data) {
    std::size_t taken = 0;
    for (std::size_t line; !data.empty(); data.remove_prefix(line)) {
        line = data.find('\n') + 1;
        if (write(pipe.write_end, data.data(), line) != static_cast<long>(line)) break;
        taken += line;
    }
    return taken;
}

// Writes data into the pipe as the program does, piece by piece as the
// pages say, a single line after a piece found no room, until a single
// line finds none, where the program would wait. Every piece must go in
// whole: one that may wait because it fits, one that must not wait because
// a pipe takes a piece shorter than a page whole or not at all.
std::size_t fill_as_the_pages_say(Pipe& pipe, superb::PipePages& pages, std::string_view data) {
    std::size_t taken = 0;
    for (bool line_at_a_time = false; !data.empty();) {
        const std::size_t unread = pipe.unread();
        const std::size_t line = data.find('\n') + 1;
        const superb::PipePages::Write next = line_at_a_time ? superb::PipePages::Write{line, true}
                                                             : pages.next(data.size(), line, unread, true);
        const std::size_t size = std::max(line, whole_lines_within(data, next.most));
        const long n = write(pipe.write_end, data.data(), size);
        if (n < 0 && !next.without_waiting) ADD_FAILURE() << "a write said to fit found no room: " << size;
        if (n < 0 && size == line) break;
        if (n < 0) {
            pages.refused(size);
            line_at_a_time = true;
            continue;
        }
        EXPECT_EQ(static_cast<std::size_t>(n), size) << "a piece went in part";
        pages.wrote(static_cast<std::size_t>(n), unread);
        taken += static_cast<std::size_t>(n);
        data.remove_prefix(static_cast<std::size_t>(n));
        line_at_a_time = false;
    }
    return taken;
}

// A parent that reads only after the program has ended: whatever a writer
// of a line at a time would fit into the pipe, the program fits too, in
// whole pieces, whatever the parent left in the pipe first: its two
// prompts, then its walk in blocks of its buffer.
TEST(PipePages, FillAPipeAsFullAsALineAtATimeInWholePieces) {
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (int round = 0; round < 200; ++round) {
        const long pipe_pages = std::vector<long>{1, 2, 3, 4, 16}[random() % 5];
        const std::string before(random() % 3 == 0 ? 0 : random() % (2 * page), '#');
        const std::string data = lines(random, static_cast<std::size_t>(pipe_pages) * page * 2);
        // The program's blocks are as large as its buffer, larger than any
        // walk that a pipe holds whole.
        const std::size_t block = static_cast<std::size_t>(pipe_pages) * page * (1 + random() % 3);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " +
                     std::to_string(pipe_pages) + " pages, " + std::to_string(before.size()) +
                     " bytes of the parent's first, blocks of " + std::to_string(block));
        Pipe reference(pipe_pages), pipe(pipe_pages);
        ASSERT_GE(pipe.write_end, 0);
        ASSERT_GE(reference.write_end, 0);
        if (before.size() >= pipe.size()) continue;
        ASSERT_EQ(write(reference.write_end, before.data(), before.size()), static_cast<long>(before.size()));
        ASSERT_EQ(write(pipe.write_end, before.data(), before.size()), static_cast<long>(before.size()));
        const std::size_t most = fill_a_line_at_a_time(reference, data);
        // The prompts come first, a line a write; the walk's blocks follow,
        // each as the program hands it over.
        superb::PipePages pages(pipe.size(), page);
        std::size_t taken = 0;
        for (std::string_view rest = data; !rest.empty() && !::testing::Test::HasFailure();) {
            const std::size_t prompts = 2 * (data.find('\n') + 1);
            const std::size_t limit = rest.size() + prompts <= data.size() ? block : rest.find('\n') + 1;
            const std::string_view piece = rest.substr(0, whole_lines_within(rest, limit));
            const std::size_t n = fill_as_the_pages_say(pipe, pages, piece);
            taken += n;
            if (n < piece.size()) break;
            rest.remove_prefix(n);
        }
        EXPECT_GE(taken, most);
    }
}

// A reader that takes the pipe's bytes at any moment and in any amount,
// a page partly read included, and another writer's bytes now and then:
// every write that the pages say fits goes in whole without waiting, and
// every piece that must not wait goes in whole or not at all.
TEST(PipePages, WhatIsSaidToFitGoesInWholeWhateverTheReaderDoes) {
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (int round = 0; round < 40; ++round) {
        const long pipe_pages = std::vector<long>{1, 2, 4, 16}[random() % 4];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " +
                     std::to_string(pipe_pages) + " pages");
        Pipe pipe(pipe_pages);
        ASSERT_GE(pipe.write_end, 0);
        superb::PipePages pages(pipe.size(), page);
        std::vector<char> chunk(pipe.size());
        for (int step = 0; step < 100 && !::testing::Test::HasFailure(); ++step) {
            const unsigned what = random() % 8;
            if (what < 3) {
                const std::size_t unread = pipe.unread();
                if (unread != 0) {
                    ASSERT_GT(read(pipe.read_end, chunk.data(), 1 + random() % unread), 0);
                }
            } else if (what == 3) {
                const std::string others(1 + random() % 100, '@');
                if (write(pipe.write_end, others.data(), others.size()) < 0) {
                    ASSERT_EQ(errno, EAGAIN);
                }
            } else {
                fill_as_the_pages_say(pipe, pages, lines(random, 1 + random() % (3 * page)));
            }
        }
    }
}

}  // namespace

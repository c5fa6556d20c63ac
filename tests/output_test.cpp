#include "output.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pseudo_terminal.hpp"

namespace {

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (long n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

TEST(Output, LineByLineOnATerminalOnly) {
    {
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        EXPECT_TRUE(superb::open_output(pty.terminal).line_by_line);
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(superb::open_output(fds[1]).line_by_line);
    close(fds[0]);
    close(fds[1]);
}

TEST(Output, FlushHandsOverEverythingInOrder) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    superb::Output out = superb::open_output(fds[1]);
    superb::put_text(out, "Podaj ");
    superb::put_text(out, "1.\n");
    EXPECT_TRUE(superb::flush(out));
    EXPECT_EQ(out.used, 0u);
    close(fds[1]);
    EXPECT_EQ(read_all(fds[0]), "Podaj 1.\n");
    close(fds[0]);
}

TEST(Output, TextLargerThanTheRoomLeftGoesOutFirst) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    superb::Output out = superb::open_output(fileno(file));
    std::string big(out.capacity - 10, 'a');
    superb::put_text(out, big);
    superb::put_text(out, "0123456789012345");
    EXPECT_TRUE(superb::flush(out));
    EXPECT_EQ(lseek(fileno(file), 0, SEEK_END), static_cast<off_t>(big.size() + 16));
    std::fclose(file);
}

TEST(Output, AFailedWriteIsReportedWithItsReasonAndStaysFailed) {
    struct Case {
        const char* what;
        int fd;
        int error;
    };
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    int closed = dup(full);
    close(closed);
    for (const Case& c : {Case{"full device", full, ENOSPC}, Case{"closed descriptor", closed, EBADF}}) {
        superb::Output out = superb::open_output(c.fd);
        superb::put_text(out, "Podaj 1. liczbe przedzialu: \n");
        EXPECT_FALSE(superb::flush(out)) << c.what;
        EXPECT_EQ(out.error, c.error) << c.what;
        EXPECT_FALSE(superb::flush(out)) << c.what;
    }
    close(full);
}

}  // namespace

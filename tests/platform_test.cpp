#include "platform.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "pseudo_terminal.hpp"

namespace {

TEST(IsTerminal, PseudoTerminalYesPipeFileAndNullNo) {
    {
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        EXPECT_TRUE(superb::is_terminal(pty.terminal));
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(superb::is_terminal(fds[1]));
    close(fds[0]);
    close(fds[1]);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(superb::is_terminal(fileno(file)));
    std::fclose(file);

    int null = open("/dev/null", O_WRONLY);
    EXPECT_FALSE(superb::is_terminal(null));
    close(null);
}

TEST(PrepareOutput, EnlargesAPipeAndLeavesAFileAlone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int before = fcntl(fds[1], F_GETPIPE_SZ);
    superb::prepare_output(fds[1]);
    EXPECT_GT(fcntl(fds[1], F_GETPIPE_SZ), before);
    close(fds[0]);
    close(fds[1]);

    // A pipe made larger than the program would ask for keeps its size.
    ASSERT_EQ(pipe(fds), 0);
    int larger = fcntl(fds[1], F_SETPIPE_SZ, 2 * 1024 * 1024);
    if (larger > 0) {
        superb::prepare_output(fds[1]);
        EXPECT_EQ(fcntl(fds[1], F_GETPIPE_SZ), larger);
    }
    close(fds[0]);
    close(fds[1]);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    superb::prepare_output(fileno(file));
    EXPECT_EQ(superb::write_some(fileno(file), "x\n", 2), 2);
    std::fclose(file);
}

}  // namespace

#include "stop.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

#include "tunables.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The stop is the process's own, once and for all: each case runs in a
// child of its own.
TEST(Stop, TheFirstSignalWinsWakesTheWriterAndEndsTheProgramAfterTheGrace) {
    struct Case {
        std::vector<int> signals;  // raised in turn, the first being the stop
    };
    const Case cases[] = {{{SIGINT, SIGTERM}}, {{SIGTERM, SIGTERM, SIGTERM}}, {{SIGHUP, SIGINT}}, {{SIGTERM}}};
    for (const Case& c : cases) {
        const int first = c.signals.front();
        SCOPED_TRACE(strsignal(first));
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            superb::defer_stop_signals();
            if (superb::stop_signal() != 0) _exit(10);
            pollfd before{superb::stop_wake_fd(), POLLIN, 0};
            if (poll(&before, 1, 0) != 0) _exit(13);  // readable before any stop
            for (int signal : c.signals) raise(signal);
            if (superb::stop_signal() != first) _exit(11);
            pollfd wake{superb::stop_wake_fd(), POLLIN, 0};
            if (poll(&wake, 1, 0) != 1) _exit(12);
            // A walk that never gets back to the stop: the deadline ends it.
            for (;;) pause();
        }
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        const auto took = Clock::now() - start;
        ASSERT_TRUE(WIFSIGNALED(raw)) << "exit status " << WEXITSTATUS(raw);
        EXPECT_EQ(WTERMSIG(raw), first) << strsignal(WTERMSIG(raw));
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::seconds(superb::kStopGraceSeconds) + std::chrono::milliseconds(500));
    }
}

}  // namespace

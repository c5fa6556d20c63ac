#include "stop.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process_state.hpp"
#include "tunables.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The stop is the process's own, once and for all: each case runs in a
// child of its own.
TEST(Stop, TheFirstSignalWinsAndEndsTheProgramAfterTheGrace) {
    struct Case {
        std::vector<int> signals;  // raised in turn, the first being the stop
    };
    const Case cases[] = {
        {{SIGINT, SIGTERM}}, {{SIGTERM, SIGTERM, SIGTERM}}, {{SIGHUP, SIGINT}}, {{SIGTERM}}};
    for (const Case& c : cases) {
        const int first = c.signals.front();
        SCOPED_TRACE(strsignal(first));
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            superb::defer_stop_signals();
            if (superb::stop_signal() != 0) _exit(10);
            for (int signal : c.signals) raise(signal);
            if (superb::stop_signal() != first) _exit(11);
            // A walk that never gets back to the stop: the deadline ends it.
            for (;;) pause();
        }
        const std::optional<int> ended = ended_within(child, kCeiling);
        const auto took = Clock::now() - start;
        ASSERT_TRUE(ended.has_value()) << "still running a minute after the stop";
        const int raw = *ended;
        ASSERT_TRUE(WIFSIGNALED(raw)) << "exit status " << WEXITSTATUS(raw);
        EXPECT_EQ(WTERMSIG(raw), first) << strsignal(WTERMSIG(raw));
        // Not before the grace: a busy machine only makes it later.
        EXPECT_GE(took, std::chrono::milliseconds(900));
    }
}

// A process forked after the signals were taken over, as this test
// process's own children are once a dialogue test has run here, keeps the
// handlers but not the deadline's timer: taking them again makes its own.
TEST(Stop, AProcessForkedAfterTheSignalsWereTakenHasADeadlineOfItsOwn) {
    const pid_t child = fork();
    if (child == 0) {
        superb::defer_stop_signals();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            superb::defer_stop_signals();
            raise(SIGTERM);
            for (;;) pause();
        }
        const std::optional<int> raw = ended_within(grandchild, kCeiling);
        _exit(raw && WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGTERM ? 0 : 1);
    }
    const std::optional<int> ended = ended_within(child, 2 * kCeiling);
    ASSERT_TRUE(ended.has_value()) << "still running a minute after the stop";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
}

}  // namespace

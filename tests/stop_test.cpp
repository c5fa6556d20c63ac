#include "stop.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tunables.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The stop is the process's own, once and for all: each case runs in a
// child of its own.
TEST(Stop, TheFirstSignalWinsAndEndsTheProgramAfterTheGrace) {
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
            for (int signal : c.signals) raise(signal);
            if (superb::stop_signal() != first) _exit(11);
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

// A pipe that nobody reads and that has no room left: a wait for it to
// take bytes ends only by a stop.
int full_pipe() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string page(4096, 'x');
    while (write(fds[1], page.data(), page.size()) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
    return fds[1];
}

// Each case in a child of its own, which reports by its exit status. The
// signal is raised on the main thread (raise sends it to the calling
// thread) while another thread waits, or before the wait starts, which a
// look at the stop and then a wait would miss. No descriptor is left
// beyond the pipe: the wake needs none.
TEST(Stop, AStopEndsTheWaitForRoomWhicheverThreadItLandsOn) {
    struct Case {
        const char* what;
        bool before_the_wait;
    };
    for (const Case& c : {Case{"while another thread waits", false}, Case{"before the wait", true}}) {
        SCOPED_TRACE(c.what);
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int fd = full_pipe();
            if (fd < 0) _exit(10);
            superb::defer_stop_signals();
            if (c.before_the_wait) raise(SIGTERM);
            std::atomic<int> waited{-1};
            std::thread waiter([&] { waited = static_cast<int>(superb::wait_writable_unless_stopped(fd)); });
            if (!c.before_the_wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                raise(SIGTERM);
            }
            waiter.join();
            _exit(waited == static_cast<int>(superb::Waited::stopped) ? 0 : 11);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        // Within the grace: the deadline would end the child by SIGTERM.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << (WIFSIGNALED(raw) ? strsignal(WTERMSIG(raw)) : std::to_string(WEXITSTATUS(raw)));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
    }
}

}  // namespace

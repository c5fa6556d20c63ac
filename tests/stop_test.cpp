#include "stop.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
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

// Whether thread `tid` of this process sleeps: the waiter below does
// nothing else that sleeps before its wait.
bool sleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Each case in a child of its own, which reports by its exit status. The
// signal is raised on the main thread (raise sends it to the calling
// thread) while another thread waits, or before the wait starts, which a
// look at the stop and then a wait would miss. No descriptor is left
// beyond the pipe: the wake needs none. A wake that failed would leave the
// child to the deadline, which ends it by SIGTERM, not status 0.
TEST(Stop, AStopEndsTheWaitForRoomWhicheverThreadItLandsOn) {
    struct Case {
        const char* what;
        bool before_the_wait;
    };
    for (const Case& c : {Case{"while another thread waits", false}, Case{"before the wait", true}}) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        if (child == 0) {
            const int fd = full_pipe();
            if (fd < 0) _exit(10);
            superb::defer_stop_signals();
            if (c.before_the_wait) raise(SIGTERM);
            std::atomic<int> waited{-1};
            std::atomic<pid_t> waiter_id{0};
            std::thread waiter([&] {
                waiter_id = gettid();
                waited = static_cast<int>(superb::wait_writable_unless_stopped(fd));
            });
            if (!c.before_the_wait) {
                // Raised once the waiter sleeps in its wait, however late that is.
                while (waited == -1 && (waiter_id == 0 || !sleeps(waiter_id)))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                raise(SIGTERM);
            }
            waiter.join();
            _exit(waited == static_cast<int>(superb::Waited::stopped) ? 0 : 11);
        }
        const std::optional<int> ended = ended_within(child, kCeiling);
        ASSERT_TRUE(ended.has_value()) << "still waiting a minute after the stop";
        const int raw = *ended;
        // Within the grace: the deadline would end the child by SIGTERM.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << (WIFSIGNALED(raw) ? strsignal(WTERMSIG(raw)) : std::to_string(WEXITSTATUS(raw)));
    }
}

}  // namespace

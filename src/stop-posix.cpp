#include "stop.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform.hpp"
#include "tunables.hpp"

namespace superb {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(kMaxWorkers <= 2, "remember_stop relies on a walk of two threads at most");

// The thread in a wait or a write that a stop must interrupt, while
// g_waiting: a signal lands on any thread, and ends only that one's call.
std::atomic<pthread_t> g_waiter{};
std::atomic<bool> g_waiting{false};
static_assert(std::atomic<pthread_t>::is_always_lock_free);

// The waiter runs this handler too (after this one, if it is this thread),
// finds the stop taken, and its call ends with EINTR. It cannot have ended
// meanwhile: a worker ends only to be joined by the calling thread, which
// cannot join while it runs this, and there is no third thread.
extern "C" void remember_stop(int signal) {
    const int saved = errno;
    if (take_stop(signal)) {
        alarm(kStopGraceSeconds);
        if (g_waiting) pthread_kill(g_waiter, signal);
    }
    errno = saved;
}

// Marks the calling thread as the one a stop interrupts. The stop is looked
// at after the mark (both sequentially consistent): a stop is either seen
// then or finds the mark.
class Waiting {
public:
    Waiting() {
        g_waiter = pthread_self();
        g_waiting = true;
    }
    ~Waiting() { g_waiting = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// The handlers' stack on the calling thread, whose own may be 16 KiB: the
// kernel's signal frame holds the vector registers (3.3 KiB with AVX-512,
// over 11 KiB with AMX) and would come on top of the walk's deepest frame.
alignas(16) char g_signal_stack[32 * 1024];

// An alarm that no stop set ends the program as SIGALRM's default does.
extern "C" void end_by_first_stop(int) {
    const int signal = stop_signal();
    obey_stop(signal != 0 ? signal : SIGALRM);
}

// A signal ignored when the program started was ignored on purpose.
void take_over_if_default(int signal) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction mine {};
    mine.sa_handler = remember_stop;
    sigemptyset(&mine.sa_mask);
    // No SA_RESETHAND: a second signal changes nothing. No SA_RESTART: a
    // waiting write returns, and the walk looks at the stop.
    mine.sa_flags = SA_ONSTACK;
    sigaction(signal, &mine, nullptr);
}

}  // namespace

void defer_stop_signals() {
    stack_t stack{};
    stack.ss_sp = g_signal_stack;
    stack.ss_size = sizeof g_signal_stack;
    sigaltstack(&stack, nullptr);  // failing, the handlers use the thread's stack
    struct sigaction deadline {};
    deadline.sa_handler = end_by_first_stop;
    sigemptyset(&deadline.sa_mask);
    deadline.sa_flags = SA_ONSTACK;
    // Valid arguments cannot fail; a mask the parent left must not block it.
    sigaction(SIGALRM, &deadline, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    for (int signal : kStopSignals) take_over_if_default(signal);
}

// The stop signals are blocked from the look at the stop until pselect
// unblocks them as it starts to wait: one in between then interrupts it.
Waited wait_writable_unless_stopped(int fd) {
    if (fd < 0 || fd >= FD_SETSIZE) return Waited::failed;
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    Waited waited = Waited::stopped;
    {
        const Waiting waiting;
        while (stop_signal() == 0) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(fd, &writable);
            if (pselect(fd + 1, nullptr, &writable, nullptr, nullptr, &before) > 0) {
                waited = Waited::ready;
                break;
            }
            if (errno != EINTR) {
                waited = Waited::failed;
                break;
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return waited;
}

long write_unless_stopped(int fd, const char* data, std::size_t size) {
    const Waiting waiting;
    if (stop_signal() != 0) {
        errno = EINTR;
        return -1;
    }
    return write_some(fd, data, size);
}

// Safe in a signal handler: the deadline calls it.
void obey_stop(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // where raising it did not end the program
}

}  // namespace superb

#include "stop.hpp"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "tunables.hpp"

namespace superb {
namespace {

// Lists the stop signals, lowest-numbered first.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The stop handlers run on the program's one thread, and each blocks the
// other stop signals: a volatile sig_atomic_t is all the flag needs, and
// armv5 has no lock-free atomic.
volatile std::sig_atomic_t g_stop_signal = 0;

// The deadline is a timer that sends the lowest-numbered stop signal the
// program took over and found unblocked, a grace after the stop. It is not
// alarm: SIGALRM stays as the parent left it, ignored, blocked or at its
// default, for an alarm of the parent's own. g_deadline is written before
// any handler is installed, then only read, as is whether it was made.
timer_t g_deadline;
bool g_has_deadline = false;

// Holds when the stop came, on the timer's clock: the handler that takes
// the stop writes it, once, and later ones read it; they never run at once,
// as each blocks the other stop signals.
timespec g_stopped_at;

// Tells whether the grace after the stop is over. The clock, not the
// signal's code, tells the timer's signal from a sender's: qemu's user mode
// gives MIPS programs the host's SI_TIMER, which is another code there.
bool grace_over() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed_ns =
        (now.tv_sec - g_stopped_at.tv_sec) * 1'000'000'000LL + (now.tv_nsec - g_stopped_at.tv_nsec);
    return elapsed_ns >= kStopGraceSeconds * 1'000'000'000LL;
}

// Makes `signal` the stop unless one came before, and returns true if it was
// the first. Nothing comes between the look and the store: only the stop
// handlers call it, each with the other stop signals blocked.
bool take_stop(int signal) {
    if (g_stop_signal != 0) return false;
    g_stop_signal = signal;
    return true;
}

// Remembers a stop. Without SA_RESTART, the signal cuts short the write or
// wait of the program's one thread: a write that took nothing fails with
// EINTR, one that took part returns short, and the walk looks at the stop.
// A stop that comes between that look and the next call is left to the
// deadline, which ends the program by the stop's signal wherever it is; so
// does any stop signal that comes once the grace is over.
extern "C" void remember_stop(int signal) {
    const int saved = errno;
    if (take_stop(signal)) {
        clock_gettime(CLOCK_MONOTONIC, &g_stopped_at);
        itimerspec grace{};
        grace.it_value.tv_sec = kStopGraceSeconds;
        if (g_has_deadline) timer_settime(g_deadline, 0, &grace, nullptr);
    } else if (grace_over()) {
        end_by_signal(stop_signal());
    }
    errno = saved;
}

// Tells whether to take `signal` over. A signal ignored when the program
// started was ignored on purpose. One taken over already is taken anew: a
// process forked after the first call keeps the handlers but not the timer.
bool should_take_over(int signal) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0) return false;
    return now.sa_handler == SIG_DFL || now.sa_handler == remember_stop;
}

}  // namespace

int stop_signal() { return g_stop_signal; }

void defer_stop_signals() {
    int taken[std::size(kStopSignals)];
    std::size_t count = 0;
    for (int signal : kStopSignals)
        if (should_take_over(signal)) taken[count++] = signal;
    // The timer is made before the handlers, which arm it. Its signal must
    // not be one the parent blocked, which would stay pending for ever; where
    // all are blocked, no stop can come. Where the system has no timer left
    // for the program, a stop into a stalled reader waits for the reader, or
    // for a second stop signal after the grace.
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    g_has_deadline = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (sigismember(&blocked, taken[i])) continue;
        sigevent deadline{};
        deadline.sigev_notify = SIGEV_SIGNAL;
        deadline.sigev_signo = taken[i];
        g_has_deadline = timer_create(CLOCK_MONOTONIC, &deadline, &g_deadline) == 0;
        break;
    }
    struct sigaction mine {};
    mine.sa_handler = remember_stop;
    // While one stop signal is taken, the others wait: of signals pending
    // together, the system delivers the lowest-numbered first, which then
    // decides. Without the mask, the system would set up a handler for each
    // pending signal before any ran, and the last one set up would run first.
    sigemptyset(&mine.sa_mask);
    for (int signal : kStopSignals) sigaddset(&mine.sa_mask, signal);
    // The flags leave out SA_RESTART, so that the cut call returns, and
    // SA_RESETHAND, so that a second signal does not end the walk before the
    // grace is over.
    mine.sa_flags = 0;
    for (std::size_t i = 0; i < count; ++i) sigaction(taken[i], &mine, nullptr);
}

// This is safe in a signal handler, since the deadline's handler calls it.
void end_by_signal(int signal) {
    // sigaction, not std::signal, which the language makes safe only for
    // the signal being handled: the deadline's may be another.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // This runs only where raising it did not end the program.
}

}  // namespace superb

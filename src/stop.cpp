#include "stop.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "tunables.hpp"

#if defined(_WIN32)
#include <windows.h>
#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace superb {
namespace {

// Atomic rather than volatile sig_atomic_t: on Windows the handler runs on
// a thread of its own, and elsewhere the signal may land on any thread of
// the walk. Lock-free, so a signal handler may exchange it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int stop_signal() { return g_stop_signal; }

#if defined(_WIN32)

namespace {

BOOL WINAPI remember_console_event(DWORD event) {
    int signal = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: signal = SIGINT; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
        default: return FALSE;
    }
    int none = 0;
    if (g_stop_signal.compare_exchange_strong(none, signal)) {
        // The walk has the grace to end its block; main ends the process
        // sooner when it does. Windows itself ends it 5 s after a closed
        // window's handler started.
        Sleep(kStopGraceSeconds * 1000);
        obey_stop(signal);
    }
    // A later event changes nothing. Windows ends the process once a close,
    // logoff or shutdown handler returns, so this one never does: the first
    // one's handler or main ends the process.
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

// Adding a handler leaves the process's "ignore Ctrl-C" attribute, which a
// parent may have passed on, as it is: with it set, Windows calls no
// handler for Ctrl-C at all.
void defer_stop_signals() { SetConsoleCtrlHandler(remember_console_event, TRUE); }

// A console that goes away ends the process through its own event.
bool stop_for_hangup() { return false; }

int stop_wake_fd() { return -1; }

void obey_stop(int) {
    // The status a console program has when Ctrl-C or a closed window ends it.
    // Ended where it is, as a signal would: the deadline comes on the handler's
    // thread while another may hold the C run-time's locks in a write, which
    // ExitProcess's library clean-up could wait on for ever.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);  // not reached
}

#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)

namespace {

// The pipe that wakes a waiting writer: the handler writes a byte to it at
// the first stop, and nothing ever reads it, so it stays readable. -1 until
// defer_stop_signals has made it.
std::atomic<int> g_wake_read{-1}, g_wake_write{-1};
// Whether SIGALRM ends the program by the first stop (see kStopGraceSeconds).
std::atomic<bool> g_deadline_set{false};
// Whether SIGALRM was ignored or blocked when the program took it over for
// the deadline: an alarm that comes before any stop then does nothing, and
// otherwise ends the program as it would have.
std::atomic<bool> g_alarm_was_off{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void remember_stop(int signal) {
    const int saved = errno;
    int none = 0;
    if (g_stop_signal.compare_exchange_strong(none, signal)) {
        if (g_deadline_set) alarm(kStopGraceSeconds);
        if (const int wake = g_wake_write; wake >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto n = write(wake, &byte, 1);
        }
    }
    errno = saved;
}

extern "C" void end_by_first_stop(int) {
    if (const int signal = g_stop_signal; signal != 0) obey_stop(signal);
    if (!g_alarm_was_off) obey_stop(SIGALRM);
}

// Takes the signal over only if it is at its default action: one that was
// ignored when the program started was ignored on purpose.
void take_over_if_default(int signal) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction mine {};
    mine.sa_handler = remember_stop;
    sigemptyset(&mine.sa_mask);
    // Neither SA_RESETHAND, so that a second signal changes nothing, nor
    // SA_RESTART, so that a write the signal finds waiting returns and the
    // walk looks at the stop.
    mine.sa_flags = 0;
    sigaction(signal, &mine, nullptr);
}

}  // namespace

void defer_stop_signals() {
    // Once per process. A child forked after it (as the tests fork) shares
    // its parent's pipe, where a stop of the parent or of another child may
    // have left a byte already, and makes one of its own.
    static pid_t made_by = 0;
    if (g_wake_read >= 0 && made_by == getpid()) return;
    made_by = getpid();
    // A forked child's inherited ends are its parent's business, and may
    // hold a byte already: without a pipe of its own, it has none.
    for (int inherited : {g_wake_read.exchange(-1), g_wake_write.exchange(-1)})
        if (inherited >= 0) close(inherited);
    int wake[2];
    if (pipe(wake) == 0) {
        for (int fd : wake) fcntl(fd, F_SETFD, FD_CLOEXEC);
        // A full pipe must not hold up the handler; one byte is all it needs.
        fcntl(wake[1], F_SETFL, fcntl(wake[1], F_GETFL) | O_NONBLOCK);
        g_wake_write = wake[1];
        g_wake_read = wake[0];
    }
    struct sigaction deadline {
    }, before{};
    deadline.sa_handler = end_by_first_stop;
    sigemptyset(&deadline.sa_mask);
    if (sigaction(SIGALRM, &deadline, &before) == 0) {
        sigset_t alarm_only, blocked;
        sigemptyset(&alarm_only);
        sigaddset(&alarm_only, SIGALRM);
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        // Decided before the alarm is unblocked, as a blocked one may be
        // pending already; a second call (a forked child) finds the handler
        // its own and keeps the first answer.
        if (before.sa_handler != end_by_first_stop)
            g_alarm_was_off = before.sa_handler == SIG_IGN || sigismember(&blocked, SIGALRM) == 1;
        pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
        g_deadline_set = true;
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) take_over_if_default(signal);
}

int stop_wake_fd() { return g_wake_read; }

bool stop_for_hangup() {
    struct sigaction now {};
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return false;
    remember_stop(SIGHUP);
    return true;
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

#else

namespace {
extern "C" void remember_stop(int signal) {
    int none = 0;
    g_stop_signal.compare_exchange_strong(none, signal);
    // Some systems put the default action back before calling a handler.
    std::signal(signal, remember_stop);
}
}  // namespace

// Standard C can only ask by setting: an ignored signal is put back at once.
void defer_stop_signals() {
    for (int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, remember_stop) == SIG_IGN) std::signal(signal, SIG_IGN);
}

bool stop_for_hangup() { return false; }

int stop_wake_fd() { return -1; }

void obey_stop(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

#endif

}  // namespace superb

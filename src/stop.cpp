#include "stop.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)
#include <signal.h>
#endif

namespace superb {
namespace {

// Atomic rather than volatile sig_atomic_t: on Windows the handler runs on
// a thread of its own. Lock-free, so a signal handler may store to it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int stop_signal() { return g_stop_signal; }

#if defined(_WIN32)

namespace {

// Windows ends the process once a close, logoff or shutdown handler
// returns, or after a few seconds (5 for a closed window) if it does not.
// Holding on here gives the walk that time to finish its block; main then
// ends the process itself.
constexpr DWORD kHoldOnMs = 10000;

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
    // A second one while the first is pending: the default handler ends
    // the program at once.
    int none = 0;
    if (!g_stop_signal.compare_exchange_strong(none, signal)) return FALSE;
    if (signal == SIGTERM) Sleep(kHoldOnMs);
    return TRUE;
}

}  // namespace

// Adding a handler leaves the process's "ignore Ctrl-C" attribute, which a
// parent may have passed on, as it is: with it set, Windows calls no
// handler for Ctrl-C at all.
void defer_stop_signals() { SetConsoleCtrlHandler(remember_console_event, TRUE); }

void obey_stop(int) {
    // The status a console program has when Ctrl-C or a closed window ends it.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

#elif (defined(__unix__) || defined(__APPLE__)) && !defined(SUPERB_STANDARD_C_ONLY)

namespace {

extern "C" void remember_stop(int signal) { g_stop_signal = signal; }

// Takes the signal over only if it is at its default action: one that was
// ignored when the program started was ignored on purpose.
void take_over_if_default(int signal, void (*handler)(int), int flags) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction mine {};
    mine.sa_handler = handler;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = flags;
    sigaction(signal, &mine, nullptr);
}

}  // namespace

void defer_stop_signals() {
    // SA_RESETHAND: the second one finds the default action back and ends
    // the program at once.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        take_over_if_default(signal, remember_stop, SA_RESETHAND | SA_RESTART);
}

#else

namespace {
extern "C" void remember_stop(int signal) {
    g_stop_signal = signal;
    std::signal(signal, SIG_DFL);
}
}  // namespace

// Standard C can only ask by setting: an ignored signal is put back at once.
void defer_stop_signals() {
    for (int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, remember_stop) == SIG_IGN) std::signal(signal, SIG_IGN);
}

#endif

#if !defined(_WIN32)
void obey_stop(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // where raising it did not end the program
}
#endif

}  // namespace superb

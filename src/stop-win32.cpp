#include "stop.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>

#include "tunables.hpp"

namespace superb {
namespace {

// The console's handler runs on a thread of its own.
std::atomic<int> g_stop_signal{0};

// Makes `signal` the stop unless one came before, and returns true if it was
// the first.
bool take_stop(int signal) {
    int none = 0;
    return g_stop_signal.compare_exchange_strong(none, signal);
}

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
    if (take_stop(signal)) {
        // The walk gets its grace; Windows ends a closed window's process
        // after 5 s anyway.
        Sleep(kStopGraceSeconds * 1000);
        end_by_signal(signal);
    }
    // A later event changes nothing: Windows ends the process once a close,
    // logoff or shutdown handler returns.
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

int stop_signal() { return g_stop_signal; }

// An "ignore Ctrl-C" that a parent passed on stays: Windows then calls no
// handler for Ctrl-C.
void defer_stop_signals() { SetConsoleCtrlHandler(remember_console_event, TRUE); }

void end_by_signal(int) {
    // The program ends with Ctrl-C's status. It does not call ExitProcess:
    // the deadline comes while another thread may hold the C run-time's
    // locks, which ExitProcess's clean-up would wait on.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    // This is never reached; it only shows that the function does not return.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace superb

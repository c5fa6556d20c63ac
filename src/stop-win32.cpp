#include "stop.hpp"

#include <windows.h>

#include <csignal>

#include "platform.hpp"
#include "tunables.hpp"

namespace superb {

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
    if (take_stop(signal)) {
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

// Windows' writes do not wait on a non-blocking handle, and a stop comes
// on a thread of its own while the walk writes on: there is nothing to wake.
Waited wait_writable_unless_stopped(int) { return Waited::failed; }
long write_unless_stopped(int fd, const char* data, std::size_t size) { return write_some(fd, data, size); }

void obey_stop(int) {
    // The status a console program has when Ctrl-C or a closed window ends it.
    // Ended where it is, as a signal would: the deadline comes on the handler's
    // thread while another may hold the C run-time's locks in a write, which
    // ExitProcess's library clean-up could wait on for ever.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);  // not reached
}

}  // namespace superb

#pragma once

#include <cstddef>

// Stopping a walk on a whole line. A write that a signal cuts short can end
// inside a line (a pipe takes a block a page at a time); deferring the stop
// until the output ends on a line keeps every line that reaches it whole.
namespace superb {

// From now on, an interrupt, termination request or hangup is remembered
// instead of ending the program, and interrupts the writer's wait or write
// on whichever thread it landed. The first one counts; later ones, of the same kind or
// another, change nothing. The walk then has kStopGraceSeconds to end its
// output on a whole line, after which the program ends by the first signal
// wherever it is (a reader that stopped reading). A signal that the program
// was started with ignored (nohup, a script's background job, a parent's
// trap '' TERM) stays ignored. On Windows the same holds for Ctrl-C,
// Ctrl-Break, a closed console window, logoff and shutdown.
// A write that the signal cuts short inside a line is finished within the
// grace; past it the line stays cut.
void defer_stop_signals();

// The signal that asked for a stop, or 0.
int stop_signal();

// Makes `signal` the stop unless one came before it: true if it is the
// first. Safe in a signal handler; for the system's own handlers.
bool take_stop(int signal);

// Sleeps until fd can take bytes (or has failed or hung up, for the next
// write to tell) or a stop has come, whichever thread its signal landed on.
// No descriptor is needed for the wake, so it works under any limit on
// them. `failed` where the system cannot wait for a descriptor.
enum class Waited { ready, stopped, failed };
Waited wait_writable_unless_stopped(int fd);

// One write call that a stop interrupts when it waits, as a signal on the
// writing thread would: it then returns what it wrote, or -1 with EINTR
// (all a write of at most PIPE_BUF bytes into a pipe can return). A stop
// that comes in the instant between its check and the call is left to the
// deadline.
long write_unless_stopped(int fd, const char* data, std::size_t size);

// Ends the program as the signal would have ended it.
[[noreturn]] void obey_stop(int signal);

}  // namespace superb

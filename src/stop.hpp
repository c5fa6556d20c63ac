#pragma once

// Stopping a walk on a whole line. A write that a signal cuts short can end
// inside a line (a pipe takes a block a page at a time); deferring the stop
// until the output ends on a line keeps every line that reaches it whole.
namespace superb {

// From now on, an interrupt, termination request or hangup is remembered
// instead of ending the program, and wakes a writer waiting for its reader
// (stop_wake_fd). The first one counts; later ones, of the same kind or
// another, change nothing. The walk then has kStopGraceSeconds to end its
// output on a whole line, after which the program ends by the first signal
// wherever it is (a reader that stopped reading). A signal that the program
// was started with ignored (nohup, a script's background job, a parent's
// trap '' TERM) stays ignored. On Windows the same holds for Ctrl-C,
// Ctrl-Break, a closed console window, logoff and shutdown.
// Into a pipe whose free room can be told, the output ends on a whole line
// at once; a write elsewhere (a socket, a terminal) that the signal cuts
// short is finished within the grace, and one that it does not reach (it
// landed on the other worker) is ended by the deadline, maybe mid-line.
void defer_stop_signals();

// The signal that asked for a stop, or 0.
int stop_signal();

// A descriptor that becomes readable once a stop is asked for, for a writer
// to wait on beside its output; -1 where there is none.
int stop_wake_fd();

// A terminal on standard output hung up (a write failed with EIO): true,
// and the stop is SIGHUP's unless another came first, when a hangup would
// end the program; false where SIGHUP is ignored (nohup), and the failed
// write is then an error like any other.
bool stop_for_hangup();

// Ends the program as the signal would have ended it.
[[noreturn]] void obey_stop(int signal);

}  // namespace superb

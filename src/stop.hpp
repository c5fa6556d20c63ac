#pragma once

// Stopping a walk between two blocks of lines. A write that a signal cuts
// short can end inside a line (a file write stops at the page the signal
// finds it on); deferring the stop to the end of the block keeps every line
// that reaches the output whole.
namespace superb {

// From now on, the first interrupt, termination request or hangup is
// remembered instead of ending the program; a second one ends it at once,
// for a block that can never be finished (a reader that stopped reading).
// A signal that the program was started with ignored (nohup, a script's
// background job, a parent's trap '' TERM) stays ignored. On Windows the
// same holds for Ctrl-C, Ctrl-Break, a closed console window, logoff and
// shutdown.
void defer_stop_signals();

// The signal that asked for a stop, or 0.
int stop_signal();

// Ends the program as the signal would have ended it.
[[noreturn]] void obey_stop(int signal);

}  // namespace superb

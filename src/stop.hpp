#pragma once

// Stopping a walk on a whole line: a write that a signal cuts short can end
// inside a line.
namespace superb {

// From now on, SIGINT, SIGTERM and SIGHUP (on Windows, the console's
// events) are remembered, the first one deciding (of signals that come
// together, the lowest-numbered), and interrupt a write or a wait. The walk
// then has kStopGraceSeconds to end on a whole line; after it the program
// ends by that signal wherever it is. A signal ignored at the start stays
// ignored, and SIGALRM is left as it was inherited.
void defer_stop_signals();

// The signal that asked for a stop, or 0.
int stop_signal();

// Makes `signal` the stop unless one came before: true if first. Signal-safe.
bool take_stop(int signal);

// Ends the program as the signal would have ended it.
[[noreturn]] void end_by_signal(int signal);

}  // namespace superb

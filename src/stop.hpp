#pragma once

// Lets a stop signal end the walk on a whole line: a write that a signal
// cuts short can end inside a line, and the output then finishes that line.
namespace superb {

// From now on, SIGINT, SIGTERM and SIGHUP (on Windows, the console's
// events) are remembered, and the first one decides (of signals that come
// together, the lowest-numbered). Except on Windows, they also interrupt a
// write or a wait. The walk then has kStopGraceSeconds to end on a whole
// line; after it the program ends by that signal wherever it is. A signal
// ignored at the start stays ignored, and SIGALRM is left as it was
// inherited.
void defer_stop_signals();

// Returns the signal that asked for a stop, or 0.
int stop_signal();

// Ends the program as the signal would have ended it.
[[noreturn]] void end_by_signal(int signal);

}  // namespace superb

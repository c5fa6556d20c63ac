#pragma once

#include <cstddef>

// Stopping a walk on a whole line: a write that a signal cuts short can end
// inside a line (a pipe takes a block a page at a time).
namespace superb {

// From now on, SIGINT, SIGTERM and SIGHUP (on Windows, the console's
// events) are remembered, the first one deciding, and interrupt the
// writer's wait or write on whichever thread they land. The walk then has
// kStopGraceSeconds to end on a whole line; after it the program ends by
// that signal wherever it is. A signal ignored at the start stays ignored.
void defer_stop_signals();

// The signal that asked for a stop, or 0.
int stop_signal();

// Makes `signal` the stop unless one came before: true if first. Signal-safe.
bool take_stop(int signal);

// Sleeps until fd can take bytes (or has failed or hung up, for the next
// write to tell) or a stop has come; `failed` where the system cannot wait
// on a descriptor.
enum class Waited { ready, stopped, failed };
Waited wait_writable_unless_stopped(int fd);

// One write call that a stop interrupts when it waits, as a signal on the
// writing thread would: what it wrote, or -1 with EINTR. A stop in the
// instant between its check and the call is left to the deadline.
long write_unless_stopped(int fd, const char* data, std::size_t size);

// Ends the program as the signal would have ended it.
[[noreturn]] void obey_stop(int signal);

}  // namespace superb

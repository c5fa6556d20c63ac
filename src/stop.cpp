#include "stop.hpp"

#include <atomic>

// What every system shares; the rest is in stop-posix.cpp and
// stop-win32.cpp, of which the build takes one.
namespace superb {
namespace {

// Atomic rather than volatile sig_atomic_t: on Windows the handler runs on
// a thread of its own, and elsewhere the signal may land on any thread of
// the walk. Lock-free, so a signal handler may exchange it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int stop_signal() { return g_stop_signal; }

bool take_stop(int signal) {
    int none = 0;
    return g_stop_signal.compare_exchange_strong(none, signal);
}

}  // namespace superb

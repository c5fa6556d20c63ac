#include "stop.hpp"

#include <atomic>

namespace superb {
namespace {

// Atomic, not volatile sig_atomic_t: on Windows the console's handler runs
// on a thread of its own.
// Lock-free, so that a signal handler may exchange it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int stop_signal() { return g_stop_signal; }

bool take_stop(int signal) {
    int none = 0;
    return g_stop_signal.compare_exchange_strong(none, signal);
}

}  // namespace superb

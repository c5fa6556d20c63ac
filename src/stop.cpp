#include "stop.hpp"

#ifdef _WIN32
#include <atomic>
#else
#include <csignal>
#endif

namespace superb {
namespace {

#ifdef _WIN32
// The console's handler runs on a thread of its own.
std::atomic<int> g_stop_signal{0};
#else
// The handlers run on the program's one thread, between two of its steps.
// sig_atomic_t is the type the language makes safe there, and it needs no
// lock-free atomic, which armv5 lacks.
volatile std::sig_atomic_t g_stop_signal = 0;
#endif

}  // namespace

int stop_signal() { return g_stop_signal; }

bool take_stop(int signal) {
#ifdef _WIN32
    int none = 0;
    return g_stop_signal.compare_exchange_strong(none, signal);
#else
    // Only the stop handlers call this, and each blocks the other stop
    // signals while it runs: nothing comes between this look and this store.
    if (g_stop_signal != 0) return false;
    g_stop_signal = signal;
    return true;
#endif
}

}  // namespace superb

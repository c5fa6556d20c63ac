#include "stop.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace superb {
namespace {

// Atomic rather than volatile sig_atomic_t: on Windows the handler runs on
// a thread of its own. Lock-free, so a signal handler may store to it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void remember_stop(int signal) {
    g_stop_signal = signal;
    std::signal(signal, SIG_DFL);
}

}  // namespace

void defer_stop_signals() {
    std::signal(SIGINT, remember_stop);
    std::signal(SIGTERM, remember_stop);
#ifdef SIGHUP
    // The terminal closed under a walk into a file: the file keeps whole lines.
    std::signal(SIGHUP, remember_stop);
#endif
}

int stop_signal() { return g_stop_signal; }

void obey_stop(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // where raising it did not end the program
}

}  // namespace superb

#include "stop.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "tunables.hpp"

namespace superb {
namespace {

// Without SA_RESTART, the signal ends the program's one thread's write or
// wait: a write that took nothing fails with EINTR, one that took part
// returns short, and the walk looks at the stop. A stop that comes between
// that look and the next call is left to the deadline.
extern "C" void remember_stop(int signal) {
    const int saved = errno;
    if (take_stop(signal)) alarm(kStopGraceSeconds);
    errno = saved;
}

// An alarm that no stop set ends the program as SIGALRM's default does.
extern "C" void end_by_first_stop(int) {
    const int signal = stop_signal();
    end_by_signal(signal != 0 ? signal : SIGALRM);
}

// A signal ignored when the program started was ignored on purpose.
void take_over_if_default(int signal) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction mine {};
    mine.sa_handler = remember_stop;
    sigemptyset(&mine.sa_mask);
    // No SA_RESTART, so that the call returns; no SA_RESETHAND, so that a
    // second signal changes nothing.
    mine.sa_flags = 0;
    sigaction(signal, &mine, nullptr);
}

}  // namespace

void defer_stop_signals() {
    struct sigaction deadline {};
    deadline.sa_handler = end_by_first_stop;
    sigemptyset(&deadline.sa_mask);
    // Valid arguments cannot fail; a mask the parent left must not block it.
    sigaction(SIGALRM, &deadline, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) take_over_if_default(signal);
}

// Safe in a signal handler: the deadline calls it.
void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // where raising it did not end the program
}

}  // namespace superb

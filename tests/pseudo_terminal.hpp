#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// A pseudo-terminal for the tests: `terminal` is the side a program writes
// to, as it would to a console. Both ends close with it.
struct PseudoTerminal {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    int terminal = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0
                       ? open(ptsname(master), O_RDWR | O_NOCTTY)
                       : -1;
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() {
        if (terminal >= 0) close(terminal);
        if (master >= 0) close(master);
    }
};

#include <cstdio>
#include <cstring>
#include <iostream>
#include <locale>

#include "dialogue.hpp"
#include "stop.hpp"

int main() {
    std::cin.imbue(std::locale::classic());
    superb::Output out = superb::open_output(1);
    bool written = superb::run_dialogue(std::cin, out);
    if (int signal = superb::stop_signal()) superb::obey_stop(signal);
    if (written) return 0;
    std::fprintf(stderr, "superb: blad zapisu na standardowe wyjscie: %s\n",
                 std::strerror(out.error));
    return 1;
}

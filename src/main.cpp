#include <cstdio>
#include <cstring>
#include <iostream>
#include <locale>

#include "dialogue.hpp"
#include "platform.hpp"
#include "stop.hpp"

int main() {
    std::cin.imbue(std::locale::classic());
    superb::Output out = superb::open_output(1);
    const superb::Result result =
        superb::run_dialogue(std::cin, out, superb::console_of_standard_streams());
    int status = 0;
    switch (result.ending) {
        case superb::Ending::finished: break;
        case superb::Ending::stopped: superb::obey_stop(superb::stop_signal());
        case superb::Ending::write_failed:
            std::fprintf(stderr, "superb: blad zapisu na standardowe wyjscie: %s\n",
                         std::strerror(result.error));
            status = 1;
            break;
        case superb::Ending::read_failed:
            std::fprintf(stderr, "superb: blad odczytu ze standardowego wejscia: %s\n",
                         std::strerror(result.error));
            status = 1;
            break;
    }
    superb::pause_if_console_is_ours();
    return status;
}

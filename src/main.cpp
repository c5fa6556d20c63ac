#include <cstring>
#include <istream>
#include <locale>
#include <string>

#include "dialogue.hpp"
#include "platform.hpp"
#include "stop.hpp"

namespace {

// Through write_fully, as standard error may be a non-blocking descriptor
// too. It stays in text mode, so "\n" is the line end (CR LF on Windows).
void complain(const char* what, int error) {
    superb::write_fully(2, std::string(what) + std::strerror(error) + "\n");
}

}  // namespace

int main() {
    superb::InputBuffer input(0);
    std::istream in(&input);
    in.imbue(std::locale::classic());
    superb::Output out = superb::open_output(1);
    const superb::DialogueResult result =
        superb::run_dialogue(in, out, superb::console_of_standard_streams(input));
    int status = 0;
    switch (result.end) {
        case superb::DialogueEnd::finished: break;
        case superb::DialogueEnd::write_failed:
            complain("superb: blad zapisu na standardowe wyjscie: ", result.error);
            status = 1;
            break;
        case superb::DialogueEnd::read_failed:
            complain("superb: blad odczytu ze standardowego wejscia: ", result.error);
            status = 1;
            break;
        case superb::DialogueEnd::stopped: superb::obey_stop(superb::stop_signal());  // never returns
    }
    superb::pause_if_console_is_ours();
    return status;
}

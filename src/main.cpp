#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <locale>
#include <new>

#include "dialogue.hpp"
#include "platform.hpp"
#include "stop.hpp"

namespace {

// Writes one line to standard error, which may be non-blocking too, and
// which stays in text mode ("\n" is CR LF on Windows). The line is built
// without the heap, which may be what ran out. The longest message, a prefix
// and the C locale's longest text of an errno, is 97 bytes, so no message is
// cut.
void complain(const char* what, int error) {
    char text[256];
    const int size = std::snprintf(text, sizeof text, "%s%s\n", what, std::strerror(error));
    if (size <= 0) return;
    superb::write_fully(2, {text, std::min(static_cast<std::size_t>(size), sizeof text - 1)});
}

}  // namespace

// A run without memory for its buffers and tables ends with one line and
// status 1, never with an abort.
int main() try {
    superb::InputBuffer input(0);
    std::istream in(&input);
    in.imbue(std::locale::classic());
    superb::Output out(1);
    const superb::DialogueResult result =
        superb::run_dialogue(in, out, superb::standard_dialogue_streams(input));
    const char* failure = nullptr;
    switch (result.end) {
        case superb::DialogueEnd::finished: break;
        case superb::DialogueEnd::write_failed:
            failure = "superb: blad zapisu na standardowe wyjscie: ";
            break;
        case superb::DialogueEnd::read_failed:
            failure = "superb: blad odczytu ze standardowego wejscia: ";
            break;
        case superb::DialogueEnd::stopped: superb::end_by_signal(superb::stop_signal());  // It never returns.
    }
    if (failure != nullptr) complain(failure, result.error);
    superb::pause_if_console_is_ours();
    // A stop that came after the walk's last look, while the status line
    // was erased or a failure was told, is obeyed too. One after this look
    // finds all written and only the status left to return, as if it had
    // come a moment later, after the end.
    if (const int signal = superb::stop_signal(); signal != 0) superb::end_by_signal(signal);
    return failure != nullptr ? 1 : 0;
} catch (const std::bad_alloc&) {
    // A stop that came first is obeyed first.
    if (const int signal = superb::stop_signal(); signal != 0) superb::end_by_signal(signal);
    complain("superb: blad przydzialu pamieci: ", ENOMEM);
    superb::pause_if_console_is_ours();
    return 1;
}

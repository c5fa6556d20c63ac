#include "dialogue.hpp"

#include "platform.hpp"
#include "stop.hpp"
#include "walk.hpp"

int a[2];

namespace superb {
namespace {

// Each answer is typed on the line after its prompt, so the prompt is on
// the screen, newline included, before the read can block.
bool ask(std::istream& in, Output& out, const char* prompt, int& bound) {
    put_text(out, prompt);
    put_text(out, kNewline);
    if (!flush(out)) return false;
    // The standard extraction decides everything about bad input: no number
    // or a lone sign gives 0, too many digits clamp to the int range, and
    // after a failure or the end of input the next read leaves its bound.
    in >> bound;
    return true;
}

}  // namespace

bool run_dialogue(std::istream& in, Output& out) {
    if (!ask(in, out, kFirstPrompt, a[0]) || !ask(in, out, kSecondPrompt, a[1])) return false;
    // Only the walk writes more than a line at a time; until it starts, a
    // stop signal ends the program at once, as it would any console tool.
    defer_stop_signals();
    walk(a[0], a[1], out);
    if (stop_signal() != 0) return true;
    return flush(out);
}

}  // namespace superb

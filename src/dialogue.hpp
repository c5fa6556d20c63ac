#pragma once

#include <istream>

#include "input.hpp"
#include "output.hpp"

// The bounds of the interval: element 0 the first, element 1 the second.
// Only the two reads of the dialogue write them.
extern int a[2];

namespace superb {

inline constexpr char kFirstPrompt[] = "Podaj 1. liczbe przedzialu: ";
inline constexpr char kSecondPrompt[] = "Podaj 2. liczbe przedzialu: ";

// What the conversation shows a person beyond standard output, decided from
// what the standard streams are connected to.
struct DialogueStreams {
    // The buffer under the input, where a read error (as opposed to the
    // end of the input) is recorded; none for an input of the program's own.
    const InputBuffer* input = nullptr;
    // Also write each prompt here (standard error) when the person types
    // the answers but standard output goes elsewhere; -1 for no.
    int prompt_echo_fd = -1;
    // The progress meter's terminal (standard error) for long walks into a
    // file or a device; -1 for none.
    int meter_fd = -1;
};

// Standard output and error as main finds them, standard input read
// through `input`.
DialogueStreams standard_dialogue_streams(const InputBuffer& input);

enum class DialogueEnd { finished, write_failed, read_failed, stopped };

struct DialogueResult {
    DialogueEnd end;
    int error = 0;  // errno of the failed read or write
};

// The whole conversation: asks for both bounds on `in`, then writes the line
// of every value between them. Stops at the first failed write or read, or
// on the first whole line after a stop signal came.
DialogueResult run_dialogue(std::istream& in, Output& out, const DialogueStreams& streams);

}  // namespace superb

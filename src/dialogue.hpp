#pragma once

#include <istream>

#include "input.hpp"
#include "output.hpp"

// Holds the bounds of the interval; only the dialogue's two reads write them.
extern int a[2];

namespace superb {

inline constexpr char kFirstPrompt[] = "Podaj 1. liczbe przedzialu: ";
inline constexpr char kSecondPrompt[] = "Podaj 2. liczbe przedzialu: ";

// Says what the dialogue does beside writing standard output: where it
// looks for a read error, echoes the prompts and draws the status line, and
// whether it gives unread input back.
struct DialogueStreams {
    // The dialogue asks this buffer for a read error; null means it asks none.
    const InputBuffer* input = nullptr;
    // The prompts are echoed here too; -1 means nowhere.
    int prompt_echo_fd = -1;
    // The status line is drawn on this terminal; -1 means nowhere.
    int meter_fd = -1;
    // This is false where the output shares the input's offset: the output
    // would land on the bytes given back, so they stay read.
    bool gives_back = true;
};

// Returns the streams that suit how the standard streams are connected,
// with standard input read through `standard_input`.
DialogueStreams standard_dialogue_streams(const InputBuffer& standard_input);

enum class DialogueEnd { finished, write_failed, read_failed, stopped };

struct DialogueResult {
    DialogueEnd end;
    // Holds the errno of the failed read or write, or 0.
    int error = 0;
};

// Asks for both bounds and reads them from `in`, then writes to `out` the
// line of every value between them. It stops at the first failed write or
// read, or on a whole line after a stop signal.
DialogueResult run_dialogue(std::istream& in, Output& out, const DialogueStreams& streams);

}  // namespace superb

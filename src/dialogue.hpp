#pragma once

#include <istream>

#include "input.hpp"
#include "output.hpp"

// The bounds of the interval, written only by the dialogue's two reads.
extern int a[2];

namespace superb {

inline constexpr char kFirstPrompt[] = "Podaj 1. liczbe przedzialu: ";
inline constexpr char kSecondPrompt[] = "Podaj 2. liczbe przedzialu: ";

// What the conversation shows a person beyond standard output.
struct DialogueStreams {
    const InputBuffer* input = nullptr;  // where a read error is told; may be none
    int prompt_echo_fd = -1;  // where the prompts are echoed too, or -1
    int meter_fd = -1;  // the status line's terminal, or -1
    // False where the output shares the input's offset: it would land on
    // the bytes given back, so they stay read.
    bool gives_back = true;
};

// As the standard streams are connected; standard input read through `input`.
DialogueStreams standard_dialogue_streams(const InputBuffer& input);

enum class DialogueEnd { finished, write_failed, read_failed, stopped };

struct DialogueResult {
    DialogueEnd end;
    int error = 0;  // errno of the failed read or write
};

// Asks for both bounds on `in`, then writes the line of every value between
// them; stops at the first failed write or read, or on a whole line after a stop.
DialogueResult run_dialogue(std::istream& in, Output& out, const DialogueStreams& streams);

}  // namespace superb

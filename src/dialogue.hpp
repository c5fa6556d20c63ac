#pragma once

#include <istream>

#include "output.hpp"

// The bounds of the interval: element 0 the first, element 1 the second.
// Only the two reads of the dialogue write them.
extern int a[2];

namespace superb {

inline constexpr char kFirstPrompt[] = "Podaj 1. liczbe przedzialu: ";
inline constexpr char kSecondPrompt[] = "Podaj 2. liczbe przedzialu: ";

// The whole conversation: asks for both bounds on `in`, then writes the line
// of every value between them. Returns false once writing has failed; a
// walk stopped by a signal returns early with stop_signal() set.
bool run_dialogue(std::istream& in, Output& out);

}  // namespace superb

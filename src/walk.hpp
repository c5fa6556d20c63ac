#pragma once

#include "output.hpp"
#include "progress_meter.hpp"

namespace superb {

// Writes the line of every value from first through last; nothing when
// first > last. out's buffer must hold at least kLineRoom bytes. Stops once
// a write has failed, or after the write in which a stop came. Throws
// std::bad_alloc, before its first line, where there is no memory for it.
void walk(int first, int last, Output& out, ProgressMeter& meter);

}  // namespace superb

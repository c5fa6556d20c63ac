#pragma once

#include "output.hpp"
#include "progress_meter.hpp"

namespace superb {

// Writes the verdict line of every value from first through last, in
// ascending order; nothing when first > last. Stops early once a write has
// failed (out.error tells why), or after the block in which a stop signal
// came (stop_signal() tells which). The meter is updated after each block.
// Long walks into anything but a terminal run on two threads, when the
// process may use two CPUs, or on one where a thread cannot start or memory
// has room for one alone; the output is the same. Throws
// std::bad_alloc, before its first line, where there is room for none.
void walk(int first, int last, Output& out, ProgressMeter& meter);

}  // namespace superb

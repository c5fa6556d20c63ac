#pragma once

#include "output.hpp"
#include "progress_meter.hpp"

namespace superb {

// Writes the verdict line of every value from first through last, in
// ascending order; nothing when first > last. Stops early once a write has
// failed (out.error tells why), or after the block in which a stop signal
// came (stop_signal() tells which). The meter is updated after each block.
// Long walks into anything but a terminal run on several cores, when the
// process may use more than one; the output is the same.
void walk(int first, int last, Output& out, ProgressMeter& meter);

// The walk on the calling thread alone.
void one_thread_walk(int first, int last, Output& out, ProgressMeter& meter);

}  // namespace superb

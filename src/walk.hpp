#pragma once

#include "output.hpp"

namespace superb {

// Writes the verdict line of every value from first through last, in
// ascending order; nothing when first > last. Stops early once a write has
// failed (out.error tells why), or after the block in which a stop signal
// came (stop_signal() tells which).
void walk(int first, int last, Output& out);

}  // namespace superb

#pragma once

#include <cstddef>

#include "output.hpp"
#include "progress_meter.hpp"
#include "tunables.hpp"

// The walk on several cores: workers make whole blocks of lines for
// consecutive parts of the interval, each part from its own line head and
// the verdicts of its own segment, and one writer at a time (whichever
// worker finds the next block in order made) hands the blocks to the system
// strictly in order. The output is byte for byte that of the one-thread
// walk. The calling thread is one of the workers.
namespace superb {

struct ParallelPlan {
    unsigned workers = 2;
    // Lines in one block, and blocks that share one segment's verdicts; the
    // product is at most kSegmentValues. The tests use small ones to cross
    // many boundaries in a short walk.
    std::size_t block_values = kParallelBlockValues;
    std::size_t segment_blocks = kSegmentValues / kParallelBlockValues;
    // Buffers of each worker, each for a block made and not yet written:
    // the memory the walk holds.
    std::size_t blocks_per_worker = kParallelBlocksPerWorker;
};

// As walk(): every line of first through last (first <= last), stopping
// after the block in which a write failed or a stop signal came.
void parallel_walk(int first, int last, Output& out, ProgressMeter& meter, const ParallelPlan& plan);

}  // namespace superb

#pragma once

#include <cstddef>
#include <cstdint>

#include "output.hpp"
#include "platform.hpp"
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
    // Threads of the walk, the calling one included.
    unsigned workers = 2;
    // Lines in one block, and blocks that share one segment's verdicts; the
    // product is at most kSegmentValues. The tests use small ones to cross
    // many boundaries in a short walk.
    std::size_t block_values = kParallelBlockValues;
    std::size_t segment_blocks = kSegmentValues / kParallelBlockValues;
    // Buffers of each worker, each for a block made and not yet written:
    // the memory the walk holds.
    std::size_t blocks_per_worker = kParallelBlocksPerWorker;
    // How each worker but the calling thread is started, and with what
    // stack. A worker that cannot start is done without: the tests start
    // fewer than asked for through here.
    StartedThread* (*start_worker)(void (*body)(void*), void* context,
                                    std::size_t stack_bytes) = superb::start_thread;
    std::size_t stack_bytes = kWorkerStackBytes;
};

// Whether the walk can follow the plan: a worker at least, blocks of a line
// at least, a buffer each at least (and a count of buffers that a size_t
// holds), and the blocks that share a segment within the values whose
// verdicts one call gives.
constexpr bool plan_holds(const ParallelPlan& plan) {
    return plan.workers >= 1 && plan.block_values >= 1 && plan.segment_blocks >= 1 &&
           plan.blocks_per_worker >= 1 && plan.segment_blocks <= kSegmentValues / plan.block_values &&
           plan.blocks_per_worker <= SIZE_MAX / plan.workers;
}
static_assert(plan_holds(ParallelPlan{}));

// As walk(): every line of first through last (first <= last), stopping
// after the block in which a write failed or a stop signal came; true then.
// False, having written nothing, when the walk cannot follow the plan or
// its memory (blocks, tables, sieve segments) cannot be had: the caller
// then walks on one thread, which needs less. As many workers as start
// walk, one at least: the output is the same.
bool parallel_walk(int first, int last, Output& out, ProgressMeter& meter, const ParallelPlan& plan);

}  // namespace superb

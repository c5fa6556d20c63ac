#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "output.hpp"
#include "progress_meter.hpp"
#include "tunables.hpp"

// The walk on several threads (kMaxWorkers in the program): workers make whole blocks of lines for
// consecutive parts of the interval, each part from its own line head and
// the verdicts of its own segment, and one writer at a time (whichever
// worker finds the next block in order made) hands the blocks to the system
// strictly in order. The output is byte for byte that of the one-thread
// walk. The calling thread is one of the workers.
namespace superb {

// Throws std::system_error (or std::bad_alloc) where the system will not
// start a thread.
inline std::jthread start_worker_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

// How the walk is cut into jobs and run. Every count is 1 or more, and a
// segment's blocks hold at most kSegmentValues values.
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
    // Starts each worker but the calling thread: std::jthread's, unless a
    // test makes some fail as a limit on processes or memory does.
    std::jthread (*start_worker)(std::function<void()> body) = start_worker_thread;
};

// As walk(): every line of first through last (first <= last), stopping
// after the block in which a write failed or a stop signal came; true then.
// False, having written nothing, when its memory (blocks, tables, sieve
// segments) cannot be had: the caller then walks on one thread, which needs
// less. As many workers as start walk, one at least: the output is the
// same.
bool parallel_walk(int first, int last, Output& out, ProgressMeter& meter, const ParallelPlan& plan);

}  // namespace superb

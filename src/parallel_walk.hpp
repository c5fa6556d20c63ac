#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "output.hpp"
#include "progress_meter.hpp"
#include "tunables.hpp"

// The walk on several threads, the calling one included: workers make
// blocks of lines, and whichever finds the next block in order made writes
// it, so the bytes are those of the one-thread walk.
namespace superb {

// How the walk is cut into jobs and run; every count is 1 or more. Tests
// take small blocks to cross many boundaries in a short walk.
struct ParallelPlan {
    // The calling thread included. The program takes at most kMaxWorkers,
    // which the stop handler's waking of a waiter relies on; tests take more.
    unsigned workers = 2;
    // Lines in a block, and blocks that share one segment's verdicts: their
    // product is at most kSegmentValues.
    std::size_t block_values = kParallelBlockValues;
    std::size_t segment_blocks = kSegmentValues / kParallelBlockValues;
    // Buffers of each worker, for blocks made and not yet written.
    std::size_t blocks_per_worker = kParallelBlocksPerWorker;
    // Starts each worker but the calling thread; throws std::system_error or
    // std::bad_alloc where none can start. Tests make some fail.
    std::jthread (*start_worker)(std::function<void()> body) = [](std::function<void()> body) {
        return std::jthread(std::move(body));
    };
};

// As walk() for first <= last, on as many workers as start. False, having
// written nothing, when its memory cannot be had.
bool parallel_walk(int first, int last, Output& out, ProgressMeter& meter, const ParallelPlan& plan);

}  // namespace superb

#include "parallel_walk.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "line_writer.hpp"
#include "platform.hpp"
#include "range_verdicts.hpp"
#include "stop.hpp"

namespace superb {
namespace {

// Segments whose verdicts are held at once: the one being read, the next
// (sieved ahead, so that no worker waits at a segment's start), and one
// being sieved while the oldest's last blocks are made.
constexpr std::size_t kVerdictSlots = 3;

struct BlockBuffer {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::size_t values = 0;
    std::int64_t index = -1;  // the block it holds, made and not yet written; -1 for none
    bool filling = false;  // a block is being made in it
};

struct Verdicts {
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(kVerdictWords);
    std::int64_t segment = -1;  // the segment sieved here, or being sieved
    bool ready = false;  // its verdicts are complete
    std::size_t blocks_made = 0;  // blocks of that segment made so far
};

// Jobs are handed out in one order: sieve 0, then for each segment g, sieve
// g + 1 and the blocks of g. Each wait below is for earlier jobs only, so
// the earliest job not done can always go on: nothing waits in a circle.
struct Job {
    enum Kind { sieve, block, none } kind;
    std::int64_t index;  // the segment, or the block
    std::int64_t segment;
};

// The first is made on the heap: its 11 KiB of arrays would otherwise be a
// temporary on a stack that ulimit -s may keep small.
std::vector<VerdictTablesAndSegment> tables_of(unsigned workers) {
    const std::unique_ptr<const VerdictTablesAndSegment> tables(
        new VerdictTablesAndSegment(make_verdict_tables_and_segment()));
    return std::vector<VerdictTablesAndSegment>(workers, *tables);
}

class Pipeline {
public:
    Pipeline(std::int64_t first, std::int64_t last, const ParallelPlan& plan, Output& out,
             ProgressMeter& meter)
        : first_(first), last_(last), plan_(plan),
          blocks_((last - first) / static_cast<std::int64_t>(plan.block_values) + 1),
          segment_blocks_(static_cast<std::int64_t>(plan.segment_blocks)),
          segments_((blocks_ - 1) / segment_blocks_ + 1), buffers_(plan.workers * plan.blocks_per_worker),
          endings_(make_line_endings()), tables_(tables_of(plan.workers)), out_(out), meter_(meter) {
        for (BlockBuffer& b : buffers_)
            b.text = std::make_unique_for_overwrite<char[]>(plan.block_values * kLineRoom);
    }

    // Every thread's loop, worker 0 to workers - 1.
    void work(unsigned worker) {
        VerdictTablesAndSegment& tables = tables_[worker];
        std::unique_lock lock(mutex_);
        while (!stopped() && next_job_ < 1 + segments_ * (segment_blocks_ + 1)) {
            const Job job = job_of(next_job_++);
            if (job.kind == Job::sieve) sieve(lock, tables, job.index);
            else if (job.kind == Job::block) make_block(lock, job.index, job.segment, worker);
        }
    }

private:
    // With the lock held. A stop ends every job not begun and every wait.
    bool stopped() {
        if (!stopping_ && stop_signal() != 0) {
            stopping_ = true;
            work_cv_.notify_all();
        }
        return stopping_;
    }

    Job job_of(std::int64_t k) const {
        if (k == 0) return {Job::sieve, 0, 0};
        const std::int64_t g = (k - 1) / (segment_blocks_ + 1), r = (k - 1) % (segment_blocks_ + 1);
        if (r == 0) return g + 1 < segments_ ? Job{Job::sieve, g + 1, g + 1} : Job{Job::none, 0, 0};
        const std::int64_t j = g * segment_blocks_ + r - 1;
        return j < blocks_ ? Job{Job::block, j, g} : Job{Job::none, 0, 0};
    }

    std::int64_t blocks_in(std::int64_t segment) const {
        return std::min(segment_blocks_, blocks_ - segment * segment_blocks_);
    }

    // The worker's own, which stays in its core's cache: shared buffers would
    // carry a block's 400 KB from one core's cache to the other's.
    BlockBuffer* free_buffer(unsigned worker) {
        for (std::size_t k = 0; k < plan_.blocks_per_worker; ++k) {
            BlockBuffer& b = buffers_[worker * plan_.blocks_per_worker + k];
            if (b.index < 0 && !b.filling) return &b;
        }
        return nullptr;
    }

    BlockBuffer* made(std::int64_t block) {
        for (BlockBuffer& b : buffers_)
            if (b.index == block) return &b;
        return nullptr;
    }

    void sieve(std::unique_lock<std::mutex>& lock, VerdictTablesAndSegment& tables, std::int64_t s) {
        Verdicts& v = verdicts_[static_cast<std::size_t>(s) % kVerdictSlots];
        // The slot's segment before must have all its blocks made.
        const auto before = s - static_cast<std::int64_t>(kVerdictSlots);
        work_cv_.wait(lock, [&] {
            return stopping_ || (before < 0 && v.segment < 0) ||
                   (v.segment == before && v.ready &&
                    static_cast<std::int64_t>(v.blocks_made) == blocks_in(before));
        });
        if (stopping_) return;
        v.segment = s;
        v.ready = false;
        v.blocks_made = 0;
        lock.unlock();
        const std::int64_t from =
            first_ + s * segment_blocks_ * static_cast<std::int64_t>(plan_.block_values);
        const std::int64_t count = std::min<std::int64_t>(
            last_ - from + 1, segment_blocks_ * static_cast<std::int64_t>(plan_.block_values));
        fill_verdicts(tables, from, static_cast<std::size_t>(count), v.words.data());
        lock.lock();
        v.ready = true;
        work_cv_.notify_all();
    }

    // The worker of the earliest block not written always finds a buffer
    // free: its buffers can hold only earlier blocks, all written.
    void make_block(std::unique_lock<std::mutex>& lock, std::int64_t j, std::int64_t s, unsigned worker) {
        Verdicts& v = verdicts_[static_cast<std::size_t>(s) % kVerdictSlots];
        work_cv_.wait(lock, [&] { return stopping_ || (v.segment == s && v.ready && free_buffer(worker)); });
        if (stopping_) return;
        BlockBuffer& b = *free_buffer(worker);
        b.filling = true;
        lock.unlock();
        const std::int64_t from = first_ + j * static_cast<std::int64_t>(plan_.block_values);
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(last_ - from + 1, static_cast<std::int64_t>(plan_.block_values)));
        const auto offset = static_cast<std::size_t>(j - s * segment_blocks_) * plan_.block_values;
        LineHead head = head_of(from);
        char* end = put_lines(b.text.get(), head, endings_, v.words.data(), offset, count);
        lock.lock();
        b.size = static_cast<std::size_t>(end - b.text.get());
        b.values = count;
        b.index = j;
        b.filling = false;
        if (++v.blocks_made == static_cast<std::size_t>(blocks_in(s))) work_cv_.notify_all();
        if (!writing_) write_ready(lock);
    }

    // Writes every block made from the next in order on. A writer thread of
    // its own would need waking for every block, and take a worker's CPU.
    void write_ready(std::unique_lock<std::mutex>& lock) {
        writing_ = true;
        for (BlockBuffer* next; !stopped() && (next = made(written_)) != nullptr;) {
            BlockBuffer& b = *next;
            lock.unlock();
            const bool written = out_.write_through({b.text.get(), b.size});
            if (written) {
                values_written_ += b.values;
                update_meter(meter_, Clock::now(), values_written_);
            }
            lock.lock();
            // A stop ends the write on a whole line; stopped() sees it next.
            if (!written) stopping_ = true;
            b.index = -1;
            ++written_;
            work_cv_.notify_all();
        }
        writing_ = false;
    }

    const std::int64_t first_, last_;
    const ParallelPlan plan_;
    const std::int64_t blocks_, segment_blocks_, segments_;
    std::vector<BlockBuffer> buffers_;  // blocks_per_worker for each worker, in turn
    Verdicts verdicts_[kVerdictSlots];
    const LineEndings endings_;
    // Made before any worker starts, so that no memory can fail one midway.
    std::vector<VerdictTablesAndSegment> tables_;

    std::mutex mutex_;
    std::condition_variable work_cv_;
    std::int64_t next_job_ = 0;
    bool stopping_ = false;
    bool writing_ = false;  // a thread is in write_ready
    std::int64_t written_ = 0;  // blocks written
    // Only the thread in write_ready touches these, with the lock released.
    Output& out_;
    ProgressMeter& meter_;
    std::uint64_t values_written_ = 0;
};

}  // namespace

bool parallel_walk(int first, int last, Output& out, ProgressMeter& meter, const ParallelPlan& plan) {
    std::unique_ptr<Pipeline> pipeline;
    std::vector<std::jthread> workers;
    try {
        pipeline = std::make_unique<Pipeline>(first, last, plan, out, meter);
        workers.reserve(plan.workers - 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!out.flush()) return true;
    set_thread_stack_bytes(kWorkerStackBytes);
    // A worker that cannot start leaves its jobs to the others, and the ones
    // after it would meet the same limit.
    try {
        for (unsigned w = 1; w < plan.workers; ++w)
            workers.push_back(plan.start_worker([&pipeline = *pipeline, w] { pipeline.work(w); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // The others are joined as `workers` goes.
    pipeline->work(0);
    return true;
}

}  // namespace superb

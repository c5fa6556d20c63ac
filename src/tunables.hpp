#pragma once

#include <cstddef>

#include "sanitizers.hpp"

// Every size and time that the speed and stops depend on. "Zen 5": measured
// with bench/run.sh on a 2-CPU AMD EPYC (48 KiB L1d, 1 MiB L2), GCC 12.
namespace superb {

// The sieve's segment, a bit per odd value: 32 KiB (524,288 values) stays
// in L1d; 8 and 16 KiB lost to re-placing the base primes (Zen 5).
inline constexpr std::size_t kSieveSegmentBytes = 32 * 1024;

// Values one call of fill_verdicts covers: a segment's odd ones and the rest.
inline constexpr std::size_t kSegmentValues = 16 * kSieveSegmentBytes;

// Bytes gathered before one write off a terminal: 512 KiB beat 256 KiB by
// 10% to /dev/null, 1 MiB gained 4% more at twice the memory (Zen 5).
inline constexpr std::size_t kOutputBufferBytes = 512 * 1024;

// A pipe on standard output is asked to be this large, Linux's limit for a
// user: its reader wakes once a block, not eight times (2.4x faster, Zen 5).
inline constexpr std::size_t kPipeBytes = 1024 * 1024;

// Values from which a walk enlarges its pipe, whose memory counts against
// the user's limit: below 65,536 values the gain is start-up noise (Zen 5).
inline constexpr std::size_t kPipeEnlargeMinValues = 1 << 16;

// Bytes of whole lines in one write into a socket: a Unix socket with its
// default buffer takes up to 32 KiB whole or not at all (Linux 6.18).
inline constexpr std::size_t kSocketPieceBytes = 32 * 1024;

// Seconds a stopped walk has to end on a whole line before the signal ends
// it where it is: a reader that is only slow takes a line far sooner.
inline constexpr unsigned kStopGraceSeconds = 1;

// Bytes of standard input per read: the input is two answers.
inline constexpr std::size_t kInputBufferBytes = 4096;

// Lines in one block of the parallel walk, one write each: 8,192 (418 KB)
// beat 4,096 and 16,384 by 13% on P1, and keep the memory bound (Zen 5).
inline constexpr std::size_t kParallelBlockValues = 8192;
static_assert(kSegmentValues % kParallelBlockValues == 0);

// Blocks made and not yet written, per worker: two let a worker make one
// while the other waits; three passed 4 MiB resident, none faster (Zen 5).
inline constexpr std::size_t kParallelBlocksPerWorker = 2;

// Workers at most: a third would take the walk past 4 MiB resident, and
// the machines measured have two CPUs (Zen 5).
inline constexpr unsigned kMaxWorkers = 2;

// Each started worker's stack instead of 8 MiB, which a limit on address
// space may lack: a worker used 5.3 KiB at most; the sanitizers' more.
#if SUPERB_SANITIZED
inline constexpr std::size_t kWorkerStackBytes = 8 * 1024 * 1024;
#else
inline constexpr std::size_t kWorkerStackBytes = 64 * 1024;
#endif

// Values from which a walk runs on two threads: below 16 segments the
// second thread's start cost more than it gained (1.21x at 4 * 10^6, Zen 5).
inline constexpr std::size_t kParallelMinValues = 16 * kSegmentValues;

}  // namespace superb

#pragma once

#include <chrono>
#include <cstddef>

// This file holds the sizes and times that can be tuned: those the speed,
// the stops and the status line depend on. "Zen 5": measured with
// bench/run.sh on an AMD EPYC (48 KiB L1d, 1 MiB L2 a CPU) of 15 CPUs under
// KVM, GCC 12, on 2 of its CPUs unless an entry says one or 5. "Zen 3": on
// an AMD EPYC with 32 KiB L1d and 512 KiB L2 a CPU.
namespace superb {

// The sieve's segment holds a bit per odd value: 32 KiB (524,288 values)
// stays in L1d; 8 and 16 KiB lost to re-placing the base primes (Zen 5).
inline constexpr std::size_t kSieveSegmentBytes = 32 * 1024;
// The sieve reads and writes its segment as whole 64-bit words.
static_assert(kSieveSegmentBytes % 8 == 0);

// One call of fill_verdicts covers a segment's odd values and the even ones between.
inline constexpr std::size_t kSegmentValues = 16 * kSieveSegmentBytes;

// This many bytes are gathered before one write into a file or a device. Into a tmpfs
// file, 256 KiB and 512 KiB went as fast (Zen 5, 2 CPUs and 5). To
// /dev/null, 512 KiB beat 256 KiB by 4% and 1 MiB gained nothing more
// (Zen 5, one CPU); 256 KiB to 1 MiB went as fast, 128 KiB 10% slower
// (Zen 3).
inline constexpr std::size_t kOutputBufferBytes = 512 * 1024;

// This many go into a pipe or a stream socket, whose reader copies every byte:
// 128 KiB beat 512 KiB by 9% into pv, with the program and its reader on 2
// CPUs and on 5, as did a writer of ready blocks (Zen 5).
inline constexpr std::size_t kStreamBufferBytes = 128 * 1024;

// A pipe on standard output is asked to be this large, Linux's limit for a
// user: a block then fits whole, and its reader wakes once a block (2.4x
// faster, Zen 5, with the 512 KiB blocks of an earlier build).
inline constexpr std::size_t kPipeBytes = 1024 * 1024;
// The enlarged pipe takes a whole block in one write.
static_assert(kStreamBufferBytes <= kPipeBytes);

// A walk of this many values or more enlarges its pipe, whose memory counts
// against the user's limit: below 65,536 values the gain is start-up noise (Zen 5).
inline constexpr std::size_t kPipeEnlargeMinValues = 1 << 16;

// A stopped walk has this many seconds to end on a whole line before the
// signal ends it where it is: a reader that is only slow takes a line far sooner.
inline constexpr unsigned kStopGraceSeconds = 1;
// A timer set to 0 seconds would never go off.
static_assert(kStopGraceSeconds > 0);

// A walk shorter than this never shows its status line; after it, a
// redraw at most this often looks alive and costs nothing beside the walk.
inline constexpr std::chrono::steady_clock::duration kMeterDelay = std::chrono::seconds(1);
inline constexpr std::chrono::steady_clock::duration kMeterPeriod = std::chrono::milliseconds(250);

// Standard input is read this many bytes at a time, the input being two
// answers; a file, though, a block (st_blksize, up to 8 KiB) at a time, as
// the C library's streams read it (input_block_bytes).
inline constexpr std::size_t kInputBufferBytes = 4096;

}  // namespace superb

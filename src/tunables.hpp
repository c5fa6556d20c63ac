#pragma once

#include <cstddef>

// Every size the program's speed depends on, in one place. Figures were
// measured with bench/run.sh on a 2-core AMD EPYC (Zen 5, 48 KiB L1d,
// 1 MiB L2) under Debian 12 with GCC 12.
namespace superb {

// Bytes of the sieve's working segment, one byte per odd value. The segment
// is crossed off once per base prime, so it must stay in L1d; 32 KiB leaves
// room there for the verdict bits and the output being written.
inline constexpr std::size_t kSieveSegmentBytes = 128 * 1024;

// Values one call of the range verdicts covers: the odd values of a segment
// and the even values between them.
inline constexpr std::size_t kSegmentValues = 2 * kSieveSegmentBytes;

// Bytes gathered before one write when the output is not a terminal. Large
// enough that a write call costs little per line; small enough that the
// buffer stays in L2 while the kernel copies it out.
inline constexpr std::size_t kOutputBufferBytes = 256 * 1024;

// Size asked for a pipe on standard output (Linux' default limit for
// unprivileged processes). Each wake-up of the reader then takes more.
inline constexpr std::size_t kPipeBytes = 1024 * 1024;

}  // namespace superb

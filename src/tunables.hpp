#pragma once

#include <cstddef>

// Every size the program's speed depends on, in one place. Figures were
// measured with bench/run.sh on a 2-core AMD EPYC (Zen 5, 48 KiB L1d,
// 1 MiB L2) under Debian 12 with GCC 12.
namespace superb {

// Bytes of the sieve's working segment, one byte per odd value. Every base
// prime is placed anew in every segment, which near 2^31 (4,792 base
// primes) costs more than the crossing off saves by staying in L1d: 10^8
// values near 2^31 took 0.19, 0.13, 0.11, 0.10 and 0.10 s with 16, 32, 64,
// 128 and 256 KiB; near 1 the sizes ran alike. 128 KiB stays within L2.
inline constexpr std::size_t kSieveSegmentBytes = 128 * 1024;

// Values one call of the range verdicts covers: the odd values of a segment
// and the even values between them.
inline constexpr std::size_t kSegmentValues = 2 * kSieveSegmentBytes;

// Bytes gathered before one write when the output is not a terminal. A
// write call costs far more than its share of lines suggests (it also
// empties the TLB under this kernel's page-table isolation): [1, 10^8] to
// /dev/null took 229, 208 and 199 ms with 256 KiB, 512 KiB and 1 MiB, and
// 0.5 s with 32 KiB. Through a pipe the three sizes ran alike. Memory is
// the cost, and the whole program is to stay within 4 MiB.
inline constexpr std::size_t kOutputBufferBytes = 512 * 1024;

// Size asked for a pipe on standard output: Linux' limit for unprivileged
// processes (/proc/sys/fs/pipe-max-size). With the default 64 KiB pipe each
// 512 KiB block takes eight wake-ups of the reader: [1, 10^8] through a
// pipe into pv took 2.76 s instead of 1.14 s.
inline constexpr std::size_t kPipeBytes = 1024 * 1024;

}  // namespace superb

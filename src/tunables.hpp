#pragma once

#include <cstddef>

// Whether AddressSanitizer or ThreadSanitizer instruments this build: GCC
// says so by macros, Clang by __has_feature (Clang 14 defines neither
// macro). Their instrumentation changes frames and address space, which
// the worker's stack below and some tests depend on.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUPERB_ADDRESS_SANITIZED 1
#endif
#if __has_feature(thread_sanitizer)
#define SUPERB_THREAD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SUPERB_ADDRESS_SANITIZED)
#define SUPERB_ADDRESS_SANITIZED 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(SUPERB_THREAD_SANITIZED)
#define SUPERB_THREAD_SANITIZED 1
#endif
#if defined(SUPERB_ADDRESS_SANITIZED) || defined(SUPERB_THREAD_SANITIZED)
#define SUPERB_SANITIZED 1
#else
#define SUPERB_SANITIZED 0
#endif

// Every size the program's speed depends on, in one place. Figures were
// measured with bench/run.sh on a 2-core AMD EPYC (Zen 5, 48 KiB L1d,
// 1 MiB L2) under Debian 12 with GCC 12.
namespace superb {

// Bytes of the sieve's working segment, one bit per odd value: 32 KiB
// covers 524,288 values and stays in L1d, where every base prime crosses
// off its multiples. Every base prime is also placed anew in each segment,
// 4,792 of them near 2^31, so smaller segments lose. The range verdicts
// near 1 and near 2 * 10^9, in G values/s over alternating runs: 8 KiB 1.7
// and 1.45; 16 KiB 1.6 to 1.95 and 1.35 to 1.8; 32 KiB 1.9 to 2.1 and 1.5
// to 2.0; a byte per odd value in 128 KiB, before, 1.4 and 1.25.
inline constexpr std::size_t kSieveSegmentBytes = 32 * 1024;

// Odd values in one period of the sieve's second presieve pattern, the
// multiples of 17, 19 and 23 (the first pattern strikes 3 to 13): 7,429
// bits, 930 bytes. Each of these primes struck a word of the segment three
// or four times, each strike waiting on the last one's store. The range
// verdicts of 10^8 values from 1, 10^9 and 1.9 * 10^9, in G values/s,
// without and with it (range_verdicts_bench, the same rounds): 2.34 and
// 2.60, 1.99 and 2.17, 1.92 and 2.06. With 29 as well the period would be
// 27 KB, which beside the 32 KiB segment would not stay in L1d.
inline constexpr std::size_t kPresievePeriod17To23 = 17 * 19 * 23;

// The largest prime the presieve patterns strike: 29, the prime of the
// third pattern, 29 words long and read a whole word at a time, so that the
// pattern pass carries no state from word to word within a run and is
// taken in vectors. Not a free choice any more (range_verdicts.cpp asserts
// it is 29): the base primes start above it. How it came to be, CPU times
// on the machine above, near 1, 10^9 and 1.9 * 10^9 (10^8 values from
// each): when primes were struck bit by bit with a 64-bit read-modify-
// write, each strike waiting on the last one's store, primes up to a bound
// were struck from masks a word at a time instead: least of 7 passes in
// one process, in ms, masks up to 127: 27.1, 35.8, 38.3; up to 61: 29.3,
// 37.2, 39.5; none: 30.4, 39.3, 40.3. Once strikes were single byte `and`s,
// eight at a time (see strike in range_verdicts.cpp), a mask cost more than
// the strikes it saved: each masked prime takes a table load and a phase
// update in every word, while a prime above 64 strikes a word at most once.
// range_verdicts_bench, 6 to 8 alternating rounds on a shared machine:
// byte strikes with masks up to 61 over bit strikes with masks up to 127:
// 0.74, 0.99, 1.04 (+-0.03, +-0.02, +-0.09); the mask of 29 alone over masks
// up to 61: 0.96, 0.99, 1.00 (+-0.03, +-0.04, +-0.10); no masks over 29
// alone: 1.02, 1.03, 1.03 (+-0.04). The third pattern with the patterns
// read in runs, over the mask of 29 with the patterns read word by word,
// least of 10 alternating rounds: on the AVX-512 path 0.88, 0.94, 0.95; on
// the baseline 0.92, 0.97, 0.95.
inline constexpr int kLargestPresievedPrime = 29;

// The largest base prime whose strikes skip the multiples of 3 p (struck
// already by the presieve pattern, as multiples of 3): 24 strikes at a time
// less every third, from a multiplier of 3 on, reached eight strikes at a
// time. A third fewer strikes, but a larger prime strikes a segment too
// few times to pay for the runs of eight before and after the 24, and
// for a mispredicted branch or two. CPU time of range_verdicts_bench near
// 1, 10^9 and 1.9 * 10^9 over no skipping, least of 10 alternating rounds
// each: up to 300: 0.94, 0.95, 0.96; up to 1,000: 0.92, 0.96, 0.95 (0.93,
// 0.94, 0.95 in another 10 rounds); up to 3,000: 0.96, 0.97, 0.97; every
// prime: 1.04, 1.23, 1.19.
inline constexpr std::size_t kLargestPrimeSkippingThirds = 1000;

// Base primes above kLargestPrimeSkippingThirds placed at a time: where
// each starts its strikes in the segment, then the strikes of the group
// sorted by their strike function (one of 32, by p % 8 and the first
// strike's bit), so that each function is called once a group, not once a
// prime with a mispredicted indirect call and a division waited on before
// each. A group's starts, twice (unsorted and sorted), take 2 KiB, held
// with the tables (RangeVerdicts), not on the stack: the calling thread
// sieves too, under a stack limit that may be 16 KiB. CPU time of
// range_verdicts_bench near 1, 10^9 and 1.9 * 10^9, groups of 128 over a
// call a prime, median of 16 alternating rounds: 0.94, 0.80, 0.80. Other
// sizes were not measured: 128 primes already share each function among
// four on average.
inline constexpr std::size_t kStrikeGroup = 128;

// Values one call of the range verdicts covers: the odd values of a segment
// and the even values between them.
inline constexpr std::size_t kSegmentValues = 16 * kSieveSegmentBytes;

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

// Values from which a walk enlarges a pipe on standard output. Pipe memory
// counts against the user's limit (/proc/sys/fs/pipe-user-pages-soft): past
// it, the kernel gives that user's new pipes a single page, so a short walk
// keeps the pipe its parent made. [1, N] through a pipe into pv (one CPU
// each), time with the default 64 KiB pipe over time with 1 MiB, medians
// of 15 to 21 runs on a loaded machine: N = 1,500 (60 KB, which fits the
// small pipe, so no gain is possible): 1.14; 5,000: 1.14; 15,000: 1.15;
// 30,000: 1.08; 60,000: 1.10; 65,536: 1.62; 200,000: 1.71; 10^6: 1.94.
// Below 65,536 values (2.8 MB, some 40 fills of the small pipe) the
// difference is that of a walk which cannot gain, a few ms of start-up
// noise; from there on the larger pipe pays.
inline constexpr std::size_t kPipeEnlargeMinValues = 1 << 16;

// Seconds a stopped walk is given to end its output on a whole line: to
// finish a line that a write was cut in, or to return from a write that
// did not wait for the stop. A reader that takes nothing for that long has
// stalled (a terminal stopped with Ctrl-S, a reader busy elsewhere), and a
// person or a service manager that asked for the stop is not kept waiting
// longer; the program then ends by the signal where it is. A whole second:
// a reader that is merely slow or descheduled on a busy machine takes a
// line's 64 bytes far sooner.
inline constexpr unsigned kStopGraceSeconds = 1;

// Bytes of standard input taken per read. The input is two short answers,
// so speed does not come into it: this is the C library's own buffer size
// (BUFSIZ on glibc), so a pipe or a file is taken in the same bites as it
// always was, and a terminal still gives one line per read.
inline constexpr std::size_t kInputBufferBytes = 4096;

// Lines in one block of the parallel walk: a worker makes a block at a
// time, and the writer hands it to the system in one write. 8,192 lines
// are at most 418 KB (51 bytes a line), close to the one-thread walk's
// block, whose size is explained above; 64 blocks share one segment.
// Against 4,096 lines with 6 blocks in flight and 16,384 with 3, P1's run
// (when the workers still shared their buffers) took 0.095 s against 0.109
// and 0.108 s (timing.py, 8 rounds; the one-thread walk 0.169 s), and the
// larger blocks broke the memory bound: 4,072 KiB resident.
inline constexpr std::size_t kParallelBlockValues = 8192;
static_assert(kSegmentValues % kParallelBlockValues == 0);

// Buffers of each worker for blocks made and not yet written. With two,
// a worker makes a block while its last one waits to be written. Each
// costs 418 KB: P1's run peaked at 2,708 KiB resident with one buffer a
// worker, 3,468 KiB with two and 4,116 KiB with three, past the 4 MiB that
// the program is to stay within. Its time with one or three over its time with
// two, timing.py, on the machine loaded by other work (load average 4 on
// 2 CPUs): 1.00 +- 0.20 and 0.92 +- 0.06 (10 rounds), 1.04 +- 0.30 and
// 0.96 +- 0.20 (12 rounds), so no count was measurably faster there.
// (Buffers shared between the workers lost to buffers of their own: see
// free_buffer in parallel_walk.cpp.)
inline constexpr std::size_t kParallelBlocksPerWorker = 2;

// Workers at most, whatever the CPUs. Memory sets it: with two, the walk
// peaks at 3,476 KiB resident (the one-thread walk's tables, held to fall
// back on, included; the one-thread walk at 2,216 KiB); a third would add
// its two buffers (836 KB) and its own tables and sieve segment (about
// 70 KB), past the 4 MiB that the program is to stay within. The
// machines measured have two CPUs, so more workers were never measured to
// pay either.
inline constexpr unsigned kMaxWorkers = 2;

// Stack of each worker that the walk starts, instead of the system's
// default (under Linux the stack limit, 8 MiB), which is address space that
// a limit on it (ulimit -v) may not have: the walk [1, 2 * 10^7] into a
// file runs on two workers from 5,322 KiB of address space with this stack,
// and from 13,208 KiB with 8 MiB (on one thread from 2,743 KiB). A worker
// used at most 5,400 bytes of its stack, drawing the status line as it
// wrote (4,689 without), its thread's start and C library state included;
// measured by painting a worker's stack before the walk [1, 2 * 10^9] and
// finding the deepest byte changed (GCC 12, x86-64). 64 KiB leaves room
// for frames made larger by other compilers and architectures, and for a
// signal handler's frame, which holds the CPU's whole vector state. The
// sanitizers' instrumentation makes every frame larger by a factor not
// measured here: their builds keep the default.
#if SUPERB_SANITIZED
inline constexpr std::size_t kWorkerStackBytes = 8 * 1024 * 1024;
#else
inline constexpr std::size_t kWorkerStackBytes = 64 * 1024;
#endif

// Values below which a walk stays on one thread. Starting the workers costs
// little, but in a short run the second thread often starts on the CPU of
// the first, and the two take turns until the scheduler parts them, some
// milliseconds later. [1, N] to /dev/null, two workers' time over one
// thread's (timing.py, 12 rounds): N = 4 * 10^6: 1.21; 8 * 10^6: 0.95;
// 1.6 * 10^7: 0.92; 3.2 * 10^7: 0.75; 10^8: 0.59 (bench/run.sh, P1).
inline constexpr std::size_t kParallelMinValues = 16 * kSegmentValues;

}  // namespace superb

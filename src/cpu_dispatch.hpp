#pragma once

// Which vector width the line writer's hot loop uses. The program is built
// for the baseline of its architecture, so that one executable runs on every
// CPU of it; the wider paths are compiled beside the baseline one and chosen
// once per run from what the CPU reports.
namespace superb {

enum class CpuPath {
    baseline,  // 16-byte vectors: SSE2 on x86-64, or plain words elsewhere
    avx2,  // 32-byte vectors
    avx512,  // 64-byte vectors (AVX-512 F, BW and VL)
};

// Whether this build carries the wider x86-64 paths. Windows builds do not:
// GCC there cannot align the stack to 32 or 64 bytes, and a spilled wide
// vector would fault.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define SUPERB_X86_PATHS 1
#else
#define SUPERB_X86_PATHS 0
#endif

// Whether this CPU, with this operating system, can run the path.
bool cpu_has(CpuPath path);

// The path of this run: the widest one that this CPU can run. Decided on
// the first call, under the C++ run-time's guard for static locals, and
// constant after it, so the walk's threads only read it.
CpuPath chosen_path();

}  // namespace superb

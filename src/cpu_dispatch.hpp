#pragma once

namespace superb {

enum class CpuPath {
    baseline,  // 16-byte vectors: SSE2 on x86-64, NEON on arm64, words elsewhere
    avx2,  // 32-byte vectors
    avx512,  // 64-byte vectors (AVX-512 F, BW and VL)
};

// Not on Windows: GCC there cannot align the stack to 32 or 64 bytes, and a
// spilled wide vector would fault.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define SUPERB_X86_PATHS 1
#else
#define SUPERB_X86_PATHS 0
#endif

// Whether this CPU, with this operating system, can run the path.
bool cpu_has(CpuPath path);

// The widest path this CPU can run, decided on the first call.
CpuPath chosen_path();

}  // namespace superb

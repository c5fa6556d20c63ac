#include "cpu_dispatch.hpp"

namespace superb {

bool cpu_has(CpuPath path) {
#if SUPERB_X86_PATHS
    // Checks the system's XCR0 too: a kernel that does not save the
    // registers reports none.
    if (path == CpuPath::avx2) return __builtin_cpu_supports("avx2");
    if (path == CpuPath::avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl");
#endif
    return path == CpuPath::baseline;
}

CpuPath chosen_path() {
    static const CpuPath chosen = cpu_has(CpuPath::avx512) ? CpuPath::avx512
                                  : cpu_has(CpuPath::avx2) ? CpuPath::avx2
                                                           : CpuPath::baseline;
    return chosen;
}

}  // namespace superb

#include "cpu_dispatch.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

namespace superb {

bool cpu_has(CpuPath path) {
    switch (path) {
        case CpuPath::baseline: return true;
#if SUPERB_X86_PATHS
        // The C run-time's CPU model checks the operating system's XCR0 too:
        // a CPU with AVX-512 under a kernel that does not save its registers
        // reports none.
        case CpuPath::avx2: return __builtin_cpu_supports("avx2");
        case CpuPath::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
#else
        case CpuPath::avx2:
        case CpuPath::avx512: return false;
#endif
    }
    return false;
}

std::span<const CpuPath> usable_paths() {
    static const auto paths = [] {
        struct Paths {
            std::array<CpuPath, 3> list{};
            std::size_t count = 0;
        } p;
        for (CpuPath path : {CpuPath::baseline, CpuPath::avx2, CpuPath::avx512})
            if (cpu_has(path)) p.list[p.count++] = path;
        return p;
    }();
    return {paths.list.data(), paths.count};
}

const char* name_of(CpuPath path) {
    switch (path) {
        case CpuPath::baseline: return "baseline";
        case CpuPath::avx2: return "avx2";
        case CpuPath::avx512: return "avx512";
    }
    return "?";
}

CpuPath choose_path(const char* asked) {
    const std::span<const CpuPath> paths = usable_paths();
    if (asked != nullptr)
        for (CpuPath path : paths)
            if (std::string_view(asked) == name_of(path)) return path;
    return paths.back();
}

CpuPath chosen_path() {
#ifdef SUPERB_PATH_FROM_ENVIRONMENT
    static const CpuPath chosen = choose_path(std::getenv("SUPERB_CPU_PATH"));
#else
    static const CpuPath chosen = choose_path(nullptr);
#endif
    return chosen;
}

}  // namespace superb

#pragma once

// The line writer's entry of each vector path, by name, for the benchmarks
// that time the paths against each other and the tests that hold them to
// the same bytes.
#include <vector>

#include "cpu_dispatch.hpp"
#include "line_writer.hpp"

struct WriterPath {
    const char* name;
    superb::CpuPath path;
    superb::PutLines* put;
};

// Every path this CPU can run, from the baseline up.
inline std::vector<WriterPath> writer_paths_of_this_cpu() {
    // clang-format off
    const WriterPath all[] = {
        {"baseline", superb::CpuPath::baseline, superb::put_lines_baseline},
#if SUPERB_X86_PATHS
        {"avx2",     superb::CpuPath::avx2,     superb::put_lines_avx2},
        {"avx512",   superb::CpuPath::avx512,   superb::put_lines_avx512},
#endif
    };
    // clang-format on
    std::vector<WriterPath> paths;
    for (const WriterPath& p : all)
        if (superb::cpu_has(p.path)) paths.push_back(p);
    return paths;
}

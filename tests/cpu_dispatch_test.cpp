#include "cpu_dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using superb::CpuPath;

// What the CPU reports, asked without the library: the features each path
// needs, stated here a second time on purpose, so that a change to what a
// path asks for in cpu_dispatch.cpp fails here until it is made in both.
bool reported(CpuPath path) {
    switch (path) {
        case CpuPath::baseline: return true;
#if defined(__x86_64__) && defined(__GNUC__)
        case CpuPath::avx2: return __builtin_cpu_supports("avx2");
        case CpuPath::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
#else
        default: return false;
#endif
    }
    return false;
}

TEST(CpuDispatch, UsablePathsAreWhatTheCpuReportsInAscendingOrder) {
    const auto paths = superb::usable_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), CpuPath::baseline);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    for (CpuPath path : {CpuPath::baseline, CpuPath::avx2, CpuPath::avx512}) {
        const bool listed = std::find(paths.begin(), paths.end(), path) != paths.end();
        EXPECT_EQ(listed, superb::cpu_has(path)) << superb::name_of(path);
        // A build without the wide paths lists none of them, whatever the CPU.
        EXPECT_EQ(listed, reported(path) && (path == CpuPath::baseline || SUPERB_X86_PATHS))
            << superb::name_of(path);
    }
}

TEST(CpuDispatch, ANamedPathIsTakenOnlyWhereTheCpuHasIt) {
    const CpuPath widest = superb::usable_paths().back();
    struct Case {
        const char* asked;
        CpuPath path;
    };
    const Case cases[] = {
        {nullptr,    widest},
        {"",         widest},
        {"sse9",     widest},
        {"Baseline", widest},
        {"baseline", CpuPath::baseline},
        {"avx2",     superb::cpu_has(CpuPath::avx2) ? CpuPath::avx2 : widest},
        {"avx512",   superb::cpu_has(CpuPath::avx512) ? CpuPath::avx512 : widest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(superb::choose_path(c.asked), c.path) << (c.asked ? c.asked : "(unset)");
}

// Run by CTest once as it comes and once with SUPERB_CPU_PATH=baseline:
// the benchmarks' build follows it, the program's own ignores it.
TEST(CpuDispatch, TheRunsPathFollowsTheEnvironmentInTheBenchmarksBuildOnly) {
    const CpuPath path = superb::chosen_path();
#ifdef SUPERB_PATH_FROM_ENVIRONMENT
    EXPECT_EQ(path, superb::choose_path(std::getenv("SUPERB_CPU_PATH")));
#else
    EXPECT_EQ(path, superb::usable_paths().back());
#endif
    EXPECT_EQ(superb::chosen_path(), path);
}

}  // namespace

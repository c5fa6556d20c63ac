#include "cpu_dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using superb::CpuPath;

// The widest path is taken as the last one listed, and every CPU runs the
// baseline; a build without the wide paths lists only it, whatever the CPU.
TEST(CpuDispatch, UsablePathsStartAtTheBaselineInAscendingOrder) {
    const auto paths = superb::usable_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), CpuPath::baseline);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    if (!SUPERB_X86_PATHS) {
        EXPECT_EQ(paths.size(), 1u);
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

#include "cpu_dispatch.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using superb::CpuPath;

// Every CPU runs the baseline, and the run takes the widest path the CPU
// has: a narrower one would lose speed, a wider one would fault.
TEST(CpuDispatch, TheRunTakesTheWidestPathThisCpuHas) {
    EXPECT_TRUE(superb::cpu_has(CpuPath::baseline));
    const CpuPath chosen = superb::chosen_path();
    EXPECT_TRUE(superb::cpu_has(chosen));
    for (CpuPath wider : {CpuPath::avx2, CpuPath::avx512}) {
        if (wider > chosen) {
            EXPECT_FALSE(superb::cpu_has(wider));
        }
    }
    if (!SUPERB_X86_PATHS) {
        EXPECT_EQ(chosen, CpuPath::baseline);
    }
}

#if SUPERB_X86_PATHS && defined(__linux__)
// Linux lists in /proc/cpuinfo the features that both the CPU and the
// kernel support: each path needs all of its own.
TEST(CpuDispatch, APathIsTakenWhereLinuxListsAllItsFeatures) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no flags in /proc/cpuinfo";
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string flags = " ";
    for (std::string word; words >> word;) flags += word + " ";
    auto listed = [&](const char* flag) {
        return flags.find(std::string(" ") + flag + " ") != std::string::npos;
    };
    EXPECT_EQ(superb::cpu_has(CpuPath::avx2), listed("avx2"));
    EXPECT_EQ(superb::cpu_has(CpuPath::avx512),
              listed("avx512f") && listed("avx512bw") && listed("avx512vl"));
}
#endif

}  // namespace

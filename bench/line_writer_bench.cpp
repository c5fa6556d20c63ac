// Lines per second of the line writer alone, into a buffer that stays in
// cache, with the verdicts of real values, on every path this CPU has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu_dispatch.hpp"
#include "line_writer.hpp"
#include "range_verdicts.hpp"

namespace {

void put_lines_on(benchmark::State& state, superb::CpuPath path) {
    superb::RangeVerdicts rv = superb::make_range_verdicts();
    std::vector<std::uint64_t> verdicts(superb::kVerdictWords);
    const std::int64_t first = state.range(0);
    superb::fill_verdicts(rv, first, superb::kSegmentValues, verdicts.data());
    const superb::LineEndings endings = superb::make_line_endings();
    constexpr std::size_t kLines = 4096;
    std::vector<char> buffer(kLines * superb::kLineRoom);
    for (auto _ : state) {
        superb::LineHead head = superb::head_of(first);
        char* end = superb::put_lines_on(path, buffer.data(), head, endings, verdicts.data(), 0, kLines);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
}

const bool registered = [] {
    for (superb::CpuPath path : superb::usable_paths())
        benchmark::RegisterBenchmark((std::string("BM_PutLines/") + superb::name_of(path)).c_str(),
                                     put_lines_on, path)
            ->Arg(1)
            ->Arg(50000000)
            ->Arg(2000000000)
            ->Arg(-2000000000);
    return true;
}();

}  // namespace

// Lines per second of the line writer alone, into a buffer that stays in
// cache, with the verdicts of real values, on every path this CPU has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line_writer.hpp"
#include "paths.hpp"
#include "range_verdicts.hpp"

namespace {

void put_lines_with(benchmark::State& state, const WriterPath& path) {
    const superb::VerdictTables tables = superb::make_verdict_tables();
    superb::SieveSegment segment;
    std::vector<std::uint64_t> verdicts(superb::kVerdictWords);
    const std::int64_t first = state.range(0);
    superb::fill_verdicts(tables, segment, first, superb::kSegmentValues, verdicts.data());
    const superb::LineEndings endings = superb::make_line_endings();
    constexpr std::size_t kLines = 4096;
    std::vector<char> buffer(kLines * superb::kLineRoom);
    for (auto _ : state) {
        superb::LineHead head = superb::head_of(first);
        char* end = path.put(buffer.data(), head, endings, verdicts.data(), 0, kLines);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
}

const bool registered = [] {
    for (const WriterPath& path : writer_paths_of_this_cpu())
        benchmark::RegisterBenchmark((std::string("BM_PutLines/") + path.name).c_str(), put_lines_with, path)
            ->Arg(1)
            ->Arg(50000000)
            ->Arg(2000000000)
            ->Arg(-2000000000);
    return true;
}();

}  // namespace

// Lines per second of the line writer alone, into a buffer that stays in
// cache, with the verdicts of real values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "line_writer.hpp"
#include "range_verdicts.hpp"

namespace {

void BM_PutLines(benchmark::State& state) {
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
        char* end = superb::put_lines(buffer.data(), head, endings, verdicts.data(), 0, kLines);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
}

BENCHMARK(BM_PutLines)->Arg(1)->Arg(50000000)->Arg(2000000000)->Arg(-2000000000);

}  // namespace

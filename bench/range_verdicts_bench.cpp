// Verdicts per second of the range engine alone, over the first 10^8
// values from each start: near 1, near both ends of the positive range and
// over negative values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "range_verdicts.hpp"

namespace {

void BM_RangeVerdicts(benchmark::State& state) {
    const superb::VerdictTables tables = superb::make_verdict_tables();
    superb::SieveSegment segment;
    std::uint64_t words[superb::kVerdictWords];
    const std::int64_t start = state.range(0);
    std::int64_t first = start;
    for (auto _ : state) {
        superb::fill_verdicts(tables, segment, first, superb::kSegmentValues, words);
        benchmark::DoNotOptimize(words);
        first += static_cast<std::int64_t>(superb::kSegmentValues);
        if (first > std::min<std::int64_t>(INT_MAX - static_cast<std::int64_t>(superb::kSegmentValues),
                                           start + 100000000))
            first = start;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(superb::kSegmentValues));
}
BENCHMARK(BM_RangeVerdicts)->Arg(1)->Arg(1000000000)->Arg(2000000000 - 100000000)->Arg(INT_MIN);

}  // namespace

// One verdict of check1 on the largest int, a prime: the costliest call.
#include <benchmark/benchmark.h>

#include "defining_functions.hpp"

namespace {

void BM_Check1LargestPrime(benchmark::State& state) {
    int a = 2147483647;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(check1(a));
    }
}
BENCHMARK(BM_Check1LargestPrime)->Unit(benchmark::kMicrosecond);

}  // namespace

// The cost of the counter: one count for growing n, and the twenty counts of a whole run
// without its files.
#include <benchmark/benchmark.h>

#include "counter.hpp"

namespace {

void oneCount(benchmark::State &state)
{
    for (auto _ : state) {
        n = state.range(0);
        S = 0;
        f(0, 0);
        benchmark::DoNotOptimize(S);
    }
    state.counters["paths"] = static_cast<double>(S);
}
BENCHMARK(oneCount)->DenseRange(5, 30, 5)->Unit(benchmark::kMicrosecond);

void allTwentyCases(benchmark::State &state)
{
    for (auto _ : state) {
        for (int k = 1; k <= 20; ++k) {
            n = k;
            S = 0;
            f(0, 0);
            benchmark::DoNotOptimize(S);
        }
    }
}
BENCHMARK(allTwentyCases)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

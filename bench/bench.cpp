// The cost of the counter: one count for growing n, and the twenty counts of a whole run
// without its files.
#include <benchmark/benchmark.h>

#include "counter.hpp"

namespace {

constexpr int kCases = 20;
constexpr long long kSmallest = 5;
constexpr long long kLargest = 30;
constexpr long long kStep = 5;

void oneCount(benchmark::State &state)
{
    for ([[maybe_unused]] auto _ : state) {
        n = state.range(0);
        S = 0;
        f(0, 0);
        benchmark::DoNotOptimize(S);
    }
    state.counters["paths"] = static_cast<double>(S);
}
BENCHMARK(oneCount)->DenseRange(kSmallest, kLargest, kStep)->Unit(benchmark::kMicrosecond);

void allTwentyCases(benchmark::State &state)
{
    for ([[maybe_unused]] auto _ : state) {
        for (int k = 1; k <= kCases; ++k) {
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

// The counter's calls, counted by the hooks that -finstrument-functions makes the
// compiler call on every function entry and exit in this file. The number of calls pins
// the order of the counter's tests, which the counts alone cannot see.
#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "counter.hpp"

namespace {

long fCalls = 0;
long gCalls = 0;
long fDepth = 0;
long fDeepest = 0;

__attribute__((no_instrument_function)) bool is(void *fn, std::uintptr_t target)
{
    return reinterpret_cast<std::uintptr_t>(fn) == target;
}

__attribute__((no_instrument_function)) std::uintptr_t addressOfF()
{
    return reinterpret_cast<std::uintptr_t>(&f);
}

__attribute__((no_instrument_function)) std::uintptr_t addressOfG()
{
    return reinterpret_cast<std::uintptr_t>(&g);
}

void countPaths(long long target)
{
    fCalls = gCalls = fDepth = fDeepest = 0;
    n = target;
    S = 0;
    f(0, 0);
}

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the hooks' names
extern "C" {
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void *fn, void * /*site*/)
{
    if (is(fn, addressOfF())) {
        ++fCalls;
        fDeepest = std::max(fDeepest, ++fDepth);
    } else if (is(fn, addressOfG())) {
        ++gCalls;
    }
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void *fn, void * /*site*/)
{
    if (is(fn, addressOfF())) {
        --fDepth;
    }
}
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

TEST(CounterCalls, EveryLandingIsTestedAndOnlyACountedPathStopsAtTheTarget)
{
    // n = 1 by hand: f on stairs 0, 1, 2, 3, 4, 2, 3; g on the three landings from 0 and 1.
    const struct {
        long long target;
        long f;
        long g;
    } cases[] = {{1, 7, 6}, {5, 20, 33}, {10, 121, 171}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        countPaths(c.target);
        EXPECT_EQ(fCalls, c.f);
        EXPECT_EQ(gCalls, c.g);
    }
}

TEST(CounterCalls, NestingStaysShallow)
{
    countPaths(1);
    EXPECT_EQ(fDeepest, 3); // n + 2: stairs 0 and 1, then one beyond the target
    constexpr long long kLastCase = 20;
    countPaths(kLastCase);
    EXPECT_EQ(fDeepest, 14);
    EXPECT_EQ(fDepth, 0);
}

} // namespace

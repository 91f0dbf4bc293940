// The counter's calls, counted by the hooks that the compiler calls on every entry to and
// exit from a function of counter_probe.cpp. The number of calls pins the order of the
// counter's tests, which the counts alone cannot see.
#include <algorithm>

#include <gtest/gtest.h>

#include "counter_probe.hpp"

namespace {

// Looked up before counting: the hooks themselves must call nothing that has hooks.
void *fAddress = nullptr;
void *gAddress = nullptr;

long fCalls = 0;
long gCalls = 0;
long fDepth = 0;
long fDeepest = 0;

void countPaths(long long target)
{
    fAddress = reinterpret_cast<void *>(probedF());
    gAddress = reinterpret_cast<void *>(probedG());
    fCalls = gCalls = fDepth = fDeepest = 0;
    probedCount(target);
}

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the hooks' names
extern "C" {
void __cyg_profile_func_enter(void *fn, void * /*site*/)
{
    if (fn == fAddress) {
        ++fCalls;
        fDeepest = std::max(fDeepest, ++fDepth);
    } else if (fn == gAddress) {
        ++gCalls;
    }
}

void __cyg_profile_func_exit(void *fn, void * /*site*/)
{
    if (fn == fAddress) {
        --fDepth;
    }
}
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// The counts alone cannot tell a counter that goes the documented way from one that cuts
// corners: one that also stops on the target when it has stepped on no prime, or that asks
// k > 1 before it calls g, gives the same counts with fewer calls (112 of f and 162 of g
// for n = 10, or 170 of g). The exact numbers hold the counter to testing every landing and
// to stopping only a counted path at the target, which is what the manual's cost and the
// benchmark's figures describe.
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

/*
 * Checks f and g against answers reached in other ways: a table of known counts, a dynamic
 * programming table over the stairs, and trial division that stops at the square root. f takes its
 * target from n and leaves its result in S, so a count sets n, clears S and then calls f(0, 0).
 */
#include <array>
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "counter.hpp"
#include "known_counts.hpp"

namespace {

long long countPaths(long long target)
{
    n = target;
    S = 0;
    f(0, 0);
    return S;
}

bool isPrime(int k)
{
    if (k < 2) {
        return false;
    }
    for (int d = 2; d * d <= k; ++d) {
        if (k % d == 0) {
            return false;
        }
    }
    return true;
}

// The same count by another road: ways[s][p] is the number of stride sequences that end
// on stair s having stepped on p primes, for p = 0 and 1.
long long countByTable(int target)
{
    std::vector<std::array<long long, 2>> ways(static_cast<size_t>(target) + 1, {0, 0});
    ways[0] = {1, 0};
    for (int s = 1; s <= target; ++s) {
        auto &here = ways[static_cast<size_t>(s)];
        for (int stride = 1; stride <= 3 && stride <= s; ++stride) {
            const auto &from = ways[static_cast<size_t>(s - stride)];
            // Landing on a prime turns the paths with no prime into paths with one and drops those
            // that had one. For stairs 0 to 4 the pairs are {1, 0}, {1, 0}, {0, 2}, {0, 2}, {1,
            // 4}, so prime stair 5 gets only the 1 from stair 4.
            if (isPrime(s)) {
                here[1] += from[0];
            } else {
                here[0] += from[0];
                here[1] += from[1];
            }
        }
    }
    return ways[static_cast<size_t>(target)][1];
}

TEST(Counter, CountsMatchTheKnownTable)
{
    for (size_t i = 0; i < kKnownCounts.size(); ++i) {
        const auto target = static_cast<long long>(i) + 1;
        SCOPED_TRACE(target);
        EXPECT_EQ(countPaths(target), kKnownCounts[i]);
    }
}

TEST(Counter, AgreesWithAnIndependentCountUpTo30)
{
    constexpr int kUpTo = 30;
    for (int target = 1; target <= kUpTo; ++target) {
        SCOPED_TRACE(target);
        EXPECT_EQ(countPaths(target), countByTable(target));
    }
}

TEST(Counter, OnlyAddsToTheCount)
{
    constexpr long long kTarget = 10;
    n = kTarget;
    S = 0;
    f(0, 0);
    // S still holds 31 from the first walk, so this one must bring it to 62.
    f(0, 0);
    EXPECT_EQ(S, 2 * kKnownCounts[kTarget - 1]);
}

TEST(Counter, TrialDivisionAtItsEdges)
{
    // Everything up to 3 passes, negatives included; the caller tests for k > 1.
    const struct {
        int k;
        int expected;
    } cases[] = {{INT_MIN, 1}, {-7, 1}, {-1, 1}, {0, 1},  {1, 1}, {2, 1},
                 {3, 1},       {4, 0},  {9, 0},  {25, 0}, {29, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(g(c.k), c.expected);
    }
    // Starts at 2, since below that g gives 1 where isPrime gives false.
    constexpr int kUpTo = 1000;
    for (int k = 2; k <= kUpTo; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g(k), isPrime(k) ? 1 : 0);
    }
}

} // namespace

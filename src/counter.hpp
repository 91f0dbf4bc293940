// The path counter: how many sequences of strides of one, two or three stairs go from
// stair 0 to stair n and step on exactly one prime stair.
//
// Kept in a header so that the tests and the benchmark reach f and g themselves; the
// program is still one source unit, main.cpp.
#ifndef STAIRGEN_COUNTER_HPP
#define STAIRGEN_COUNTER_HPP

// The target stair of the current case.
inline long long n;
// The qualifying sequences found so far; f only ever adds to it.
inline long long S;

// 1 when no d with 2 <= d < k divides k: every prime, and also every k <= 3, which is why
// a caller must ask for k > 1 itself.
inline int g(int k)
{
    for (int d = 2; d < k; ++d) {
        if (k % d == 0) {
            return 0;
        }
    }
    return 1;
}

// Walks every continuation of a path that stands on stair x, where b is 1 once the path
// has stepped on its one prime, and counts in S the ones that end on n with b set.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the stair and the flag are fixed.
inline void f(int x, int b)
{
    if (x == n && b == 1) {
        ++S;
        return;
    }
    // A path on n with no prime is not stopped here: all its strides overshoot, one level down.
    if (x > n) {
        return;
    }
    for (long long i = 1; i <= 3; ++i) {
        const long long v = x + i;
        const int next = static_cast<int>(v); // v <= n + 3, so it fits
        const bool prime = g(next) == 1 && v > 1;
        if (!prime) {
            f(next, b);
        } else if (b == 0) {
            f(next, 1);
        } // else it would be a second prime: the path ends
    }
}

#endif

// Built with -finstrument-functions. It includes nothing but the counter: Clang cannot
// link some of the standard library's inline functions once they have the hooks, and a
// test file that used f or g too would make a second, uninstrumented copy of them, which
// the linker might keep instead.
#include "counter_probe.hpp"
#include "counter.hpp"

long long probedCount(long long target)
{
    n = target;
    S = 0;
    f(0, 0);
    return S;
}

void (*probedF())(int, int)
{
    return &f;
}

int (*probedG())(int)
{
    return &g;
}

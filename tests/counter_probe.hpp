// The counter as counter_probe.cpp builds it: alone in its file, with the compiler's
// function-entry hooks, so that a test can count the calls of f and g.
#ifndef STAIRGEN_TESTS_COUNTER_PROBE_HPP
#define STAIRGEN_TESTS_COUNTER_PROBE_HPP

// One count for the target stair, as the program makes it; returns S.
long long probedCount(long long target);

// The addresses that the hooks receive for f and g.
void (*probedF())(int, int);
int (*probedG())(int);

#endif

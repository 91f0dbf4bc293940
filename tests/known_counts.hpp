#ifndef STAIRGEN_KNOWN_COUNTS_HPP
#define STAIRGEN_KNOWN_COUNTS_HPP

#include <array>

// The exercise's answers for n = 1 to 20, index n - 1.
constexpr std::array<long long, 20> kKnownCounts = {0, 2,  2, 4,  1,   7,   2,  10,  19, 31,
                                                    6, 56, 8, 70, 134, 212, 30, 376, 40, 446};

#endif

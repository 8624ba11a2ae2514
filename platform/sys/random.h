// The 15-bit pseudo-random generator behind the engine's Random: a linear congruential
// generator of our own; results 0 to 32767. Main thread only.
#pragma once

#include <cstdint>

namespace sys {

constexpr int kRandomMax = 32767;

void SeedRandom(uint32_t seed);
int NextRandom();  // 0 .. kRandomMax

}  // namespace sys

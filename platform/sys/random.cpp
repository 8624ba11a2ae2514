// The 15-bit generator: a 32-bit linear congruential step (full period modulo 2^32), whose
// upper bits are the result, since the low bits of such a generator repeat quickly.
#include "platform/sys/random.h"

namespace {
uint32_t g_state = 1;
}

namespace sys {

void SeedRandom(uint32_t seed) { g_state = seed; }

int NextRandom() {
  g_state = g_state * 1664525u + 1013904223u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

}  // namespace sys

// Helpers of the scenario tests: seeding the game's generator for a chosen draw, and the log.
#pragma once

#include <string>
#include <vector>

#include "core/random.h"
#include "platform/sys/heap.h"
#include "platform/sys/random.h"
#include "scenario/party.h"
#include "testkit/game_files.h"

namespace scenario_test {

// Seeds the generator so that the next Random (n) gives `want`.
inline void SeedForDraw(int n, int want) {
  for (uint32_t seed = 1;; ++seed) {
    sys::SeedRandom(seed);
    if (sys::NextRandom() % n == want) {
      sys::SeedRandom(seed);
      g_RandomSeeded = TRUE;
      return;
    }
  }
}

// The party as its saved block: compares whole party states.
inline std::vector<uint8_t> PartyBytes() {
  BYTE* blob = nullptr;
  const DWORD n = SavePlayerData(&blob);
  std::vector<uint8_t> b(blob, blob + n);
  LocalFree(blob);
  return b;
}

inline bool LogHas(const std::string& text) { return testkit::ReadLog().find(text) != std::string::npos; }

}  // namespace scenario_test

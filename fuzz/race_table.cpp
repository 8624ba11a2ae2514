// libFuzzer target for race.dat: any bytes load or fail cleanly, and every lookup stays inside
// the table with terminated names.
#include <cstring>

#include "fuzz/scenario_files.h"
#include "scenario/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  fuzz_scenario::PutFile("data/race.dat", data, size);
  if (LoadRace()) {
    if (!g_SummonRace || g_SummonRace->id != SUMMON_RACE_ID) __builtin_trap();
    for (int i = 0; i < GetRaceCount(); ++i) {
      const RaceRecord* r = FindRace(GetRaceTable()[i].id);
      if (!r || std::strlen(r->name) > RACE_NAME_SIZE || std::strlen(r->description) > DESCRIPTION_SIZE)
        __builtin_trap();
    }
  }
  FreeRaceTable();
  return 0;
}

// libFuzzer target for btldata.dat and mapinfo.dat: the constants always end usable (finite, a
// positive experience step) and the stage table stays sorted and searchable.
#include <cmath>

#include "fuzz/scenario_files.h"
#include "scenario/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  fuzz_scenario::PutFile("data/btldata.dat", data, size);
  fuzz_scenario::PutFile("data/mapinfo.dat", data, size);
  float constants[BATTLE_DATA_COUNT];
  if (LoadBattleData(constants)) {
    for (float c : constants)
      if (!std::isfinite(c)) __builtin_trap();
    if (!(constants[0] > 0)) __builtin_trap();
  }
  MapInfoTable t = {};
  if (LoadMapInfoTable(&t)) {
    for (int i = 0; i < t.count; ++i)
      if (FindMapInfoIn(&t, t.records[i].mapNumber)->mapNumber != t.records[i].mapNumber) __builtin_trap();
  }
  FreeMapInfoTable(&t);
  return 0;
}

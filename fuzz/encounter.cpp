// libFuzzer target for field%03d.dat: LoadField either fails without keeping anything or gives
// a group whose enemies all lie inside the file.
#include <cstring>

#include "core/random.h"
#include "fuzz/scenario_files.h"
#include "platform/sys/random.h"
#include "scenario/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  fuzz_scenario::PutFile("data/field000.dat", data, size);
  // Seeding from the length makes the same input draw the same random numbers on every run.
  sys::SeedRandom((uint32_t)size);
  g_RandomSeeded = TRUE;
  EncounterData e = {};
  std::strcpy(e.fileName, "*");
  if (LoadField(&e)) {
    // The block must have room for one record more than there are enemies: 2 enemies need 3 *
    // ENCOUNTER_RECORD_SIZE bytes.
    if (!e.hasGroup || e.group.enemyCount < 0 ||
        (size_t)(e.group.enemyCount + 1) * ENCOUNTER_RECORD_SIZE > e.blockSize)
      __builtin_trap();
    MapInfoRecord info = {};
    const int64_t sums[ENEMY_VALUE_COUNT] = {999, 80, 25, 25, 25, 25, 25};
    for (int i = 0; i < e.group.enemyCount; ++i) {
      EnemyStats s;
      ComputeEnemyStats(&e.enemies[i], sums, 3, &s);
      for (int16_t v : s.values)
        if (v < 1) __builtin_trap();
      EnemyPosition(&e.enemies[i], &info);
    }
  } else if (e.block || e.enemies || e.hasGroup) {
    __builtin_trap();
  }
  // Reached after a refusal too, when block and enemies are still null from the zeroed struct.
  FreeField(&e);
  return 0;
}

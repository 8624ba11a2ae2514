// libFuzzer target for item.dat and ability.dat: the input is split at its first byte's share
// between the two files; both tables load or fail cleanly and their searches find what they hold.
#include "fuzz/scenario_files.h"
#include "scenario/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const size_t split = 1 + (size - 1) * data[0] / 255;
  fuzz_scenario::PutFile("data/item.dat", data + 1, split - 1);
  fuzz_scenario::PutFile("data/ability.dat", data + split, size - split);
  LoadItemTables();
  for (BOOL isItem : {TRUE, FALSE}) {
    const ItemRecord* table = GetItemOrAbilityTable(isItem);
    for (int i = 0; i < GetItemOrAbilityCount(isItem); ++i) {
      const ItemRecord* r = FindItemOrAbility(table[i].id, isItem);
      if (!r || r->id != table[i].id || r->performer) __builtin_trap();
    }
  }
  FreeItemTables();
  return 0;
}

// libFuzzer target for the party's files: player.dat and item1st.dat of a new game (over fixed
// valid tables), and the same bytes as a saved party block.
#include "fuzz/scenario_files.h"
#include "scenario/party.h"
#include "testkit/game_data.h"

// The writers' program folder is the fuzzer's own (the test entry defines it for tests).
namespace testkit {
std::string GameDir() { return fuzz_scenario::Folder(); }
}  // namespace testkit

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  static bool tables = false;
  if (!tables) {
    const testkit::Bytes race = testkit::RaceBytes([] {
      std::vector<RaceRecord> v;
      for (int id : {100, 1, 2, 3, 4, 5, 6, 7, 8}) v.push_back(testkit::MakeRace(id));
      return v;
    }());
    const testkit::Bytes items = testkit::ItemBytes({testkit::MakeItem(1)});
    fuzz_scenario::PutFile("data/race.dat", race.data(), race.size());
    fuzz_scenario::PutFile("data/item.dat", items.data(), items.size());
    fuzz_scenario::PutFile("data/ability.dat", items.data(), items.size());
    const testkit::Bytes constants = testkit::BattleDataBytes({15, 10});
    fuzz_scenario::PutFile("data/btldata.dat", constants.data(), constants.size());
    tables = true;
  }
  fuzz_scenario::PutFile("data/player.dat", data, size);
  fuzz_scenario::PutFile("data/item1st.dat", data, size);
  if (InitializePlayerData(TRUE)) {
    for (const PlayerRecord& p : g_Players)
      if (p.maxHp < 0 || p.maxHp > PLAYER_MAXHP_MAX || p.maxMp < 0 || p.maxMp > PLAYER_MAXMP_MAX) __builtin_trap();
    for (uint16_t c : g_ItemCounts)
      if (c > ITEM_COUNT_MAX) __builtin_trap();
  }
  if (CheckPlayerData(data, (DWORD)size) != LoadPlayerData(data, (DWORD)size)) __builtin_trap();
  return 0;
}

// libFuzzer target for a battle turn: the bytes become races, abilities, items, units and their
// commands; the turn start, the resolution and the result run on them with a seeded generator
// and must neither crash, hang nor trip a sanitizer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/turn.h"
#include "core/random.h"
#include "fuzz/scenario_files.h"
#include "platform/sys/random.h"
#include "testkit/game_data.h"

// The writers' program folder is the fuzzer's own (the test entry defines it for tests).
namespace testkit {
std::string GameDir() { return fuzz_scenario::Folder(); }
}  // namespace testkit

namespace {

void Put(const char* name, const testkit::Bytes& bytes) {
  fuzz_scenario::PutFile(std::string("data/") + name, bytes.data(), bytes.size());
}

// Ids the rules give a meaning, mixed with plain ones.
const int kRaceIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 32, 35, 45, 51, 52, 59, 61, 65, 66, 67, 68, 100, 150};
const int kAbilityIds[] = {11, 13, 21, 22, 34, 39, 46, 61, 89, 281, 500, 501, 502, 520, 529, 679};

// Both bounds are inclusive and must fit 16 bits. Once the input runs out the provider returns the
// lower bound, so short inputs still build a complete battle.
int16_t Short(FuzzedDataProvider& in, int lo, int hi) { return static_cast<int16_t>(in.ConsumeIntegralInRange(lo, hi)); }

// A bounded range keeps infinities and NaN out of positions and offsets.
float Float(FuzzedDataProvider& in) { return in.ConsumeFloatingPointInRange(-1000.0f, 1000.0f); }

RaceRecord FuzzRace(FuzzedDataProvider& in, int id) {
  // Starts from a well-formed record, so fields not overwritten here keep usable values. Several
  // ranges reach past the sensible ones, such as chances from -10 to 120, to exercise the rules'
  // handling of them. Reordering the draws changes what existing inputs mean.
  RaceRecord r = testkit::MakeRace(id);
  r.element = Short(in, -2, 6);
  r.kindMask = in.ConsumeIntegral<uint16_t>();
  for (int k = 0; k < 3; ++k) {
    r.attacks[k] = static_cast<int16_t>(in.PickValueInArray(kAbilityIds) * (in.ConsumeBool() ? -1 : 1));
    r.attackOffsets[k] = in.ConsumeBool() ? 0.0f : Float(in);
  }
  r.secondAttackChance = Short(in, -10, 120);
  r.befriendFactor = in.ConsumeIntegral<int16_t>();
  r.dropItem = Short(in, -2, 100);
  r.dropChance = Short(in, -10, 120);
  r.stealItem = Short(in, -2, 100);
  r.stealChance = Short(in, -10, 120);
  r.experience = in.ConsumeIntegral<int16_t>();
  r.money = in.ConsumeIntegral<int16_t>();
  r.summonCost = Short(in, -5, 40);
  return r;
}

ItemRecord FuzzItem(FuzzedDataProvider& in, int id) {
  ItemRecord r = testkit::MakeItem(id);
  // A value from 0 to 6 with an optional flag bit: 3 with the flag is 0x103.
  r.targetKind = static_cast<uint16_t>(in.ConsumeIntegralInRange(0, 6) | (in.ConsumeBool() ? 0x100 : 0));
  r.element = Short(in, -2, 6);
  r.strongMask = in.ConsumeIntegral<uint16_t>();
  r.noEffectMask = in.ConsumeBool() ? in.ConsumeIntegral<uint16_t>() : 0;
  r.cost = Short(in, -3, 30);
  r.kind = Short(in, 0, 6);
  r.amount = in.ConsumeIntegral<int16_t>();
  r.bitsA = in.ConsumeIntegral<int16_t>();
  r.chanceA = Short(in, -10, 150);
  r.bitsB = in.ConsumeIntegral<uint16_t>();
  r.chanceB = in.ConsumeIntegral<uint16_t>();
  r.performType = Short(in, 0, 9);
  r.performFlags = static_cast<uint16_t>(in.ConsumeIntegralInRange(0, 7));
  r.approach = in.ConsumeBool() ? 0.0f : Float(in);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);

  // Race 100 is always written, because the unit placed after the players uses it. The loop skips
  // that id so it is not written twice.
  std::vector<RaceRecord> races = {testkit::MakeRace(100)};
  for (int id : kRaceIds)
    if (id != 100 && in.ConsumeBool()) races.push_back(FuzzRace(in, id));
  std::vector<ItemRecord> abilities, items;
  for (int id : kAbilityIds)
    if (in.ConsumeBool()) abilities.push_back(FuzzItem(in, id));
  for (int id = 0; id < 12; ++id)
    if (in.ConsumeBool()) items.push_back(FuzzItem(in, id));
  // Neither file is ever written without a record, even when the input picks none.
  if (abilities.empty()) abilities.push_back(testkit::MakeItem(11));
  if (items.empty()) items.push_back(testkit::MakeItem(1));
  Put("race.dat", testkit::RaceBytes(races));
  Put("ability.dat", testkit::ItemBytes(abilities));
  Put("item.dat", testkit::ItemBytes(items));
  // Many inputs run in one process, so the tables of the previous one are dropped before loading.
  // A refused load returns before the battle is allocated, leaving nothing of it to free.
  FreeRaceTable();
  FreeItemTables();
  if (!LoadRace() || !LoadItemTables()) return 0;

  BattleObject* b = new BattleObject;
  // The turn functions called below, such as MakeActionList, take no battle argument and so need
  // the global set first.
  g_BattleObject = b;
  for (int i = 0; i < BATTLE_DATA_COUNT; ++i)
    b->data[i] = in.ConsumeBool() ? g_BattleDataDefaults[i] : in.ConsumeFloatingPointInRange(0.01f, 100.0f);
  b->turnCount = in.ConsumeIntegralInRange(1, 6);
  b->flags = in.ConsumeIntegralInRange(0, 3);
  b->specialVictory = in.ConsumeBool();
  b->race65Hits = in.ConsumeIntegralInRange(0, 10);
  int players = in.ConsumeIntegralInRange(0, PLAYER_COUNT);
  // Leaves room for the players and the one unit after them, so the total never exceeds
  // BATTLE_MAX_UNITS. With 2 players and 3 enemies, units 0 and 1 are players, 2 is the race 100
  // unit and 3 to 5 are enemies; each side counts 3.
  int enemies = in.ConsumeIntegralInRange(0, BATTLE_MAX_UNITS - players - 1);
  int n = players + 1 + enemies;
  b->unitCount = n;
  b->sideCount[0] = players + 1;
  b->sideCount[1] = enemies;
  // Zeroed memory, so fields not filled below start at 0. It has to go back through std::free, not
  // delete.
  b->units = static_cast<BattleUnit*>(std::calloc(n, sizeof(BattleUnit)));
  b->sideStart[0] = b->units;
  b->sideStart[1] = b->units + players + 1;
  for (int i = 0; i < n; ++i) {
    BattleUnit& u = b->units[i];
    u.index = static_cast<int16_t>(i);
    u.raceId = static_cast<int16_t>(i == players ? 100 : in.PickValueInArray(kRaceIds));
    // The chosen id may belong to a race that this input left out of the file, so lookups of
    // absent races are exercised as well.
    u.race = FindRace(u.raceId);
    u.present = in.ConsumeBool();
    u.maxHp = Short(in, 0, 999);
    // Drawn independently of the maximum, so a unit may start above it, at zero or at -1.
    u.hp = Short(in, -1, 999);
    u.maxMp = Short(in, 0, 80);
    u.mp = Short(in, 0, 80);
    u.status = in.ConsumeIntegral<uint16_t>();
    u.strength = Short(in, 0, 120);
    u.defence = Short(in, 0, 120);
    u.dexterity = Short(in, 0, 120);
    u.vitality = Short(in, 0, 120);
    u.guts = Short(in, 0, 120);
    u.targetRule = Short(in, 0, 16);
    u.dropRule = Short(in, 0, 203);
    u.stealRule = Short(in, 0, 203);
    u.leader = in.ConsumeBool();
    u.lastReported = 100;
    u.lastCommandKind = in.ConsumeIntegralInRange(0, 10);
    for (int16_t& d : u.durations) d = in.ConsumeIntegral<int16_t>();
    u.position = Vec3(Float(in), 0.0f, Float(in));
    if (i < players) {
      PlayerRecord& p = g_Players[i];
      // The player records are global and outlive an input, so each one used is cleared first. The
      // unit only points to it and does not own it.
      p = PlayerRecord{};
      p.maxHp = Short(in, 0, 999);
      p.maxMp = Short(in, 0, 80);
      p.level = Short(in, 0, 99);
      p.experience = in.ConsumeIntegral<uint32_t>();
      // Written items have ids 0 to 11, so 12 always names equipment missing from the table.
      p.arm = Short(in, 0, 12);
      p.body = Short(in, 0, 12);
      p.leg = Short(in, 0, 12);
      u.player = &p;
    }
  }

  // The seed comes from the input itself, so replaying a failing input repeats the same random
  // draws.
  sys::SeedRandom(in.ConsumeIntegral<uint32_t>());
  g_RandomSeeded = TRUE;
  std::vector<int> order(n), rank(n), open(n);
  // Ailments run out and the turn fields are reset for every unit before the initiative is
  // computed.
  for (int i = 0; i < n; ++i) {
    uint16_t cleared = RollAilmentDurations(&b->units[i]);
    if (cleared) UnitSetStatus(&b->units[i], 0, cleared);
    ResetTurnFields(&b->units[i]);
  }
  ComputeInitiative(order.data(), rank.data(), open.data());
  // When the turn start places commands itself, none are drawn from the input and the turn goes
  // straight to its resolution.
  if (!PlaceTurnStartCommands()) {
    // Commands are added in initiative order. The loop stops when the bytes run out, so later
    // units, like those skipped by the draw, may have no command.
    for (int r = 0; r < n && in.remaining_bytes() > 0; ++r) {
      BattleUnit& u = b->units[order[r]];
      if (!in.ConsumeBool()) continue;
      int kind = in.ConsumeIntegralInRange(0, 10);
      // Valid indices are 0 to n - 1, so -2, -1 and n all lie outside the array.
      int target = in.ConsumeIntegralInRange(-2, n);
      int id = in.ConsumeBool() ? in.PickValueInArray(kAbilityIds) : in.ConsumeIntegralInRange(-1, 12);
      int second = in.ConsumeIntegralInRange(-1, n);
      int fourth = in.PickValueInArray(kRaceIds);
      // The command phase writes the units' own commands; targets outside the array included.
      u.lastCommandKind = kind;
      u.command = UnitCommand{};
      u.command.kind = static_cast<int16_t>(kind);
      u.command.actor = u.index;
      u.command.target = static_cast<int16_t>(target);
      u.command.id = id;
      u.command.second = second;
      u.command.fourth = fourth;
      u.command.label = kind == COMMAND_MESSAGE ? "mes1" : nullptr;
      // Passes the address of the command inside the unit, so the unit array must stay in place;
      // it is freed only after the result lines are made.
      b->unitCommands.Add(&u.command);
    }
  }
  MakeActionList();
  ResultLines lines = {};
  MakeResultLines(&lines);

  // The units are reached through the battle, so they go first. Clearing the global keeps the next
  // input from seeing a freed battle.
  std::free(b->units);
  delete b;
  g_BattleObject = nullptr;
  return 0;
}

// The data tables: race order and lookups, item and ability caches, encounter draws and enemy
// values, the battle constants and the stage table, and their hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scenario/tables.h"
#include "testkit/game_data.h"
#include "tests/scenario/scenario_fixture.h"

using namespace testkit;
using scenario_test::LogHas;
using scenario_test::SeedForDraw;

namespace {

// Keeps the ids in the order given, so a test can write an unsorted file and see what order the
// loader makes of it.
std::vector<RaceRecord> Races(std::initializer_list<int> ids) {
  std::vector<RaceRecord> v;
  for (int id : ids) v.push_back(MakeRace(id));
  return v;
}

// Written as 5, 100, 2, the records must come back as 100, 2, 5: the summon race with id 100 goes
// to the front and the others follow by ascending id. A file without id 100 fails as a whole and
// leaves no table behind.
TEST(RaceTable, SortsSummonFirstAndNeedsIt) {
  ASSERT_TRUE(PutDataFile("race.dat", RaceBytes(Races({5, 100, 2}))));
  ASSERT_TRUE(LoadRace());
  ASSERT_EQ(GetRaceCount(), 3);
  EXPECT_EQ(GetRaceTable()[0].id, 100);
  EXPECT_EQ(GetRaceTable()[1].id, 2);
  EXPECT_EQ(GetRaceTable()[2].id, 5);
  EXPECT_EQ(g_SummonRace, &GetRaceTable()[0]);
  EXPECT_STREQ(FindRace(5)->name, "race5");
  EXPECT_EQ(FindRace(9), nullptr);
  FreeRaceTable();
  EXPECT_EQ(g_SummonRace, nullptr);
  EXPECT_EQ(FindRace(5), nullptr);  // the cache went with the table

  ASSERT_TRUE(PutDataFile("race.dat", RaceBytes(Races({5, 2}))));
  EXPECT_FALSE(LoadRace());
  EXPECT_TRUE(LogHas("Failed load race."));
  EXPECT_EQ(GetRaceTable(), nullptr);
}

TEST(RaceTable, HostileFilesFailOrStayBounded) {
  // A file shorter than one record holds none; a name filling its field is kept whole.
  Bytes one = RaceBytes(Races({100}));
  ASSERT_TRUE(PutDataFile("race.dat", Truncated(one, RACE_RECORD_SIZE - 1)));
  EXPECT_FALSE(LoadRace());

  std::vector<RaceRecord> races = Races({100, 3});
  FillName(races[1].name, RACE_NAME_SIZE);
  FillName(races[1].description, DESCRIPTION_SIZE);
  Bytes bytes = RaceBytes(races);
  bytes.resize(bytes.size() + 50, 0xff);  // a partial record is ignored
  ASSERT_TRUE(PutDataFile("race.dat", bytes));
  ASSERT_TRUE(LoadRace());
  // The 50 stray bytes must not round the count up to 3.
  EXPECT_EQ(GetRaceCount(), 2);
  // A length of exactly RACE_NAME_SIZE needs a zero right behind the file's full field, so the
  // record in memory must end the text itself; the file's field has no room for a terminator.
  EXPECT_EQ(std::strlen(FindRace(3)->name), (size_t)RACE_NAME_SIZE);
  EXPECT_EQ(std::strlen(FindRace(3)->description), (size_t)DESCRIPTION_SIZE);
}

TEST(RaceTable, FieldsComeFromTheirOffsets) {
  RaceRecord r = MakeRace(100);
  // Bit 15 is set here, so a kindMask read as a signed 16-bit number would come back negative and
  // miss the comparison below. The negative values further down check the opposite case, that the
  // sign is kept.
  r.kindMask = 0x8102;
  r.height = 2.5f;
  r.attacks[2] = -31;
  r.attackOffsets[1] = 1.25f;
  r.stealItem = 44;
  r.summonCost = -1;
  ASSERT_TRUE(PutDataFile("race.dat", RaceBytes({r})));
  ASSERT_TRUE(LoadRace());
  const RaceRecord* got = FindRace(100);
  EXPECT_EQ(got->kindMask, 0x8102);
  EXPECT_EQ(got->height, 2.5f);
  EXPECT_EQ(got->attacks[2], -31);
  EXPECT_EQ(got->attackOffsets[1], 1.25f);
  EXPECT_EQ(got->stealItem, 44);
  EXPECT_EQ(got->summonCost, -1);
  EXPECT_STREQ(got->description, "The race 100.*Second line.");
}

TEST(ItemTables, SortedWithSeparateCachesForgottenOnFree) {
  std::vector<ItemRecord> items = {MakeItem(9), MakeItem(3), MakeItem(-2)};
  items[1].kind = ITEM_KIND_EQUIPMENT;
  items[1].slots[2] = 7.5f;
  std::vector<ItemRecord> abilities = {MakeItem(3), MakeItem(21)};
  std::snprintf(abilities[0].name, sizeof abilities[0].name, "ability3");
  Bytes itemBytes = ItemBytes(items);
  itemBytes[2 + ITEM_RECORD_SIZE] = 0x55;  // a nonzero run-time word in the file
  ASSERT_TRUE(PutDataFile("item.dat", itemBytes));
  ASSERT_TRUE(PutDataFile("ability.dat", ItemBytes(abilities)));
  ASSERT_TRUE(LoadItemTables());
  ASSERT_EQ(GetItemTableCount(), 3);
  // Ids sort as signed numbers here, so -2 comes before 3 and 9.
  EXPECT_EQ(GetItemOrAbilityTable(TRUE)[0].id, -2);
  EXPECT_EQ(GetItemOrAbilityTable(TRUE)[2].id, 9);
  // The byte set above lies in the second record as written, which is id 3. performer is a pointer
  // filled at run time, so a value taken from the file would point nowhere; the load has to clear
  // it.
  EXPECT_EQ(FindItemRecord(3)->performer, nullptr);
  EXPECT_EQ(FindItemRecord(3)->slots[2], 7.5f);
  // Same id in both tables: each cache answers for its own table, in any order of asking.
  EXPECT_STREQ(FindItemOrAbility(3, TRUE)->name, "item3");
  EXPECT_STREQ(FindItemOrAbility(3, FALSE)->name, "ability3");
  EXPECT_STREQ(FindItemOrAbility(3, TRUE)->name, "item3");
  EXPECT_EQ(FindItemOrAbility(4, TRUE), nullptr);
  EXPECT_EQ(GetItemOrAbilityCount(FALSE), 2);
  FreeItemTables();
  // Id 3 was found in both tables just before, so a cache that outlived the free would hand out a
  // pointer into a released table.
  EXPECT_EQ(FindItemOrAbility(3, TRUE), nullptr);
  EXPECT_EQ(FindItemOrAbility(3, FALSE), nullptr);
}

TEST(ItemTables, OneMissingTableIsLoggedAndTheOtherStillLoads) {
  ASSERT_TRUE(PutDataFile("item.dat", ItemBytes({MakeItem(1)})));
  // An empty file plays the missing table: it holds no record, so its load fails and with it the
  // result of LoadItemTables, although the item table is usable.
  ASSERT_TRUE(PutDataFile("ability.dat", {}));
  EXPECT_FALSE(LoadItemTables());
  EXPECT_TRUE(LogHas("Failed load ability."));
  EXPECT_NE(FindItemRecord(1), nullptr);
  ASSERT_TRUE(PutDataFile("ability.dat", ItemBytes({MakeItem(11)})));
  EXPECT_TRUE(LoadItemTables());  // the loaded table stays, the missing one is tried again
}

// ---- encounters ----

struct DrawCase {
  const char* what;
  // One group is written per weight, in this order.
  std::vector<int> weights;
  int draw;     // the value Random (sum) gives, -1 for none drawn
  int chosen;   // index of the group, -1 for a failed load
};

// The draw is set against the running weights. With 3 and 1 the sum is 4: draws 0 to 2 fall to
// group 0 and draw 3 to group 1. A lone group is taken even at weight 0, while several groups
// summing to 0, or a negative weight, fail the load.
TEST(Encounter, DrawsOneGroupByWeight) {
  const DrawCase cases[] = {
      {"one group of weight 0", {0}, -1, 0},
      {"weights 3/1, draw 3", {3, 1}, 3, 1},
      {"weights 3/1, draw 2", {3, 1}, 2, 0},
      {"weight 0 never drawn", {0, 2}, 0, 1},
      {"sum 0 chooses none", {0, 0}, 0, -1},
      {"negative weight", {2, -1}, -1, -1},
  };
  for (const DrawCase& c : cases) {
    std::vector<FieldGroup> groups;
    for (size_t i = 0; i < c.weights.size(); ++i) {
      groups.push_back({MakeGroup(c.weights[i]), {MakeEnemy(1)}});
      // The map number tells the groups apart after the load: group 0 carries 10, group 1 carries
      // 11.
      groups.back().header.mapNumber = (int16_t)(10 + i);
    }
    ASSERT_TRUE(PutDataFile("field004.dat", FieldBytes(groups)));
    int sum = 0;
    for (int w : c.weights) sum += w > 0 ? w : 0;
    // Seeds the generator so that the loader's own draw over this sum gives c.draw. The sum must
    // equal the one the loader forms, or the seed would yield another number.
    if (c.draw >= 0 && sum > 0) SeedForDraw(sum, c.draw);
    EncounterData data = {};
    std::strcpy(data.fileName, "field004.dat");
    const BOOL ok = LoadField(&data);
    EXPECT_EQ(ok, c.chosen >= 0) << c.what;
    if (ok && c.chosen >= 0) {
      EXPECT_EQ(data.group.mapNumber, 10 + c.chosen) << c.what;
      EXPECT_EQ(data.group.enemyCount, 1) << c.what;
    } else {
      EXPECT_EQ(data.block, nullptr) << c.what;
      EXPECT_FALSE(data.hasGroup) << c.what;
    }
    FreeField(&data);
  }
  EXPECT_TRUE(LogHas("Failed load field."));
}

TEST(Encounter, StarNamesFileZeroAndGroupFieldsAreCopied) {
  FieldGroup g{MakeGroup(5), {MakeEnemy(3), MakeEnemy(4)}};
  g.header.eventScript = 7;
  g.header.battleFlags = 0x9;
  g.enemies[1].x = 1.5f;
  g.enemies[1].z = -2.0f;
  g.enemies[1].dropRule = 12;
  ASSERT_TRUE(PutDataFile("field000.dat", FieldBytes({g})));
  EncounterData data = {};
  std::strcpy(data.fileName, "*");
  ASSERT_TRUE(LoadField(&data));
  EXPECT_EQ(data.eventScript, 7);
  EXPECT_EQ(data.group.battleFlags, 0x9);
  ASSERT_EQ(data.group.enemyCount, 2);
  EXPECT_EQ(data.enemies[1].race, 4);
  EXPECT_EQ(data.enemies[1].dropRule, 12);
  MapInfoRecord info = MakeMapInfo(1);
  // Enemy positions are offsets from this origin in x and z, with the height taken from the
  // origin: 10 + 1.5 = 11.5, 3, and -4 - 2 = -6.
  info.enemyOrigin = {10.0f, 3.0f, -4.0f};
  const D3DVECTOR p = EnemyPosition(&data.enemies[1], &info);
  EXPECT_EQ(p.x, 11.5f);
  EXPECT_EQ(p.y, 3.0f);
  EXPECT_EQ(p.z, -6.0f);
  FreeField(&data);
}

TEST(Encounter, HostileFilesFail) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  FieldGroup pastEnd{MakeGroup(1), {MakeEnemy(1)}};
  pastEnd.enemyCount = 3;
  FieldGroup negative{MakeGroup(1), {MakeEnemy(1)}};
  // This group is written behind a good one below. The load must fail whichever group a draw would
  // pick, so the counts of all groups have to be checked, not just that of the chosen one.
  negative.enemyCount = -2;
  FieldGroup fine{MakeGroup(1), {MakeEnemy(1)}};
  // A group header takes 38 bytes: cutting at 37 leaves less than one header, and starting at 38
  // leaves an enemy record where a header is expected.
  const Bytes fineBytes = FieldBytes({fine});
  const Case cases[] = {
      {"count past the end", FieldBytes({pastEnd})},
      {"negative count", FieldBytes({fine, negative})},
      {"no group", Truncated(fineBytes, 37)},
      {"enemies only", Bytes(fineBytes.begin() + 38, fineBytes.end())},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PutDataFile("field001.dat", c.bytes));
    EncounterData data = {};
    std::strcpy(data.fileName, "field001.dat");
    EXPECT_FALSE(LoadField(&data)) << c.what;
    EXPECT_EQ(data.block, nullptr) << c.what;
    EXPECT_EQ(data.enemies, nullptr) << c.what;
  }
  EncounterData data = {};
  // Reading the name has to stop at the end of the array.
  std::memset(data.fileName, 'a', sizeof data.fileName);  // no terminator
  EXPECT_FALSE(LoadField(&data));
  // A name that leads out of the data folder has to be refused. The copy brings its own
  // terminator, so the old letters behind it do not count.
  std::strcpy(data.fileName, "..\\..\\field000.dat");
  EXPECT_FALSE(LoadField(&data));
  std::memset(data.fileName, 0, sizeof data.fileName);  // the data folder itself
  EXPECT_FALSE(LoadField(&data));
}

TEST(Encounter, WeightsAboveOneDrawReachEveryGroup) {
  // 40000 + 1: a single 15-bit draw could never reach the second group.
  std::vector<FieldGroup> groups = {{MakeGroup(32767), {}}, {MakeGroup(7233), {}}, {MakeGroup(1), {}}};
  ASSERT_TRUE(PutDataFile("field002.dat", FieldBytes(groups)));
  // A fixed seed makes the 400 draws the same on each run, so the bounds below cannot fail by
  // chance.
  sys::SeedRandom(99);
  g_RandomSeeded = TRUE;
  int seen[3] = {};
  for (int i = 0; i < 400; ++i) {
    EncounterData data = {};
    std::strcpy(data.fileName, "field002.dat");
    ASSERT_TRUE(LoadField(&data));
    // The groups have no enemies, which is allowed, and are recognised by their weights.
    seen[data.group.weight == 32767 ? 0 : data.group.weight == 7233 ? 1 : 2]++;
    FreeField(&data);
  }
  // Out of 400 draws about 328 should fall to the first group (32767 of 40001) and about 72 to the
  // second (7233 of 40001), so both bounds leave wide room. The third expects about 0.01 and is
  // not checked.
  EXPECT_GT(seen[0], 250);
  EXPECT_GT(seen[1], 30);
}

TEST(Encounter, EnemyValuesFromPercentages) {
  struct Case {
    int16_t value;
    bool absolute;
    int64_t sum;
    int players;
    int16_t want;
  } cases[] = {
      {50, false, 100 + 300, 2, 100},   // half the average of 100 and 300
      {0, false, 400, 2, 1},            // raised to 1
      {100, false, 40000, 1, 32767},    // 40000 clamped before the 16-bit store
      {200, false, 40000, 1, 32767},
      {-20, false, 400, 2, 1},
      {30, false, 400, 0, 1},           // no available player
      {40, true, 400, 2, 40},
      {0, true, 400, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EnemyStatValue(c.value, c.absolute, c.sum, c.players), c.want) << c.value << " " << c.sum;
  EnemyRecord e = MakeEnemy(1);
  // With absolute 0 the values are percentages. Half the average over two players is a quarter of
  // each sum: 400 gives 100, 10 gives 2.5 cut to 2, 0 is raised to 1, and 1000000 gives 250000,
  // held at 32767.
  e.absolute = 0;
  for (int16_t& v : e.values) v = 50;
  const int64_t sums[ENEMY_VALUE_COUNT] = {400, 40, 20, 10, 0, 1000000, 80};
  EnemyStats s;
  ComputeEnemyStats(&e, sums, 2, &s);
  const int16_t want[ENEMY_VALUE_COUNT] = {100, 10, 5, 2, 1, 32767, 20};
  for (int i = 0; i < ENEMY_VALUE_COUNT; ++i) EXPECT_EQ(s.values[i], want[i]) << i;
}

// ---- battle constants and stages ----

TEST(BattleData, ShortLongAndBadFiles) {
  struct Case {
    const char* what;
    std::vector<float> values;
    std::vector<float> want;  // all twelve
    bool warned;
  };
  const std::vector<float> d(g_BattleDataDefaults, g_BattleDataDefaults + BATTLE_DATA_COUNT);
  std::vector<float> sixty = {20, 11, 0.5f, 9, 0.2f, 1, 1, 1, 1, 1, 1, 2, 99, 99, 99};
  // Two floats make the 8-byte file: they replace the first two values, the other ten stay at
  // their defaults, and the size warning is logged. The 60-byte file holds fifteen floats, of
  // which the last three are ignored without a warning.
  std::vector<float> short8 = d;
  short8[0] = 30;
  short8[1] = 12;
  // Values 0 and 6 of that file are unusable and fall back to their defaults one by one, while the
  // 2 at index 5 is kept; the rest of the file equals the defaults.
  std::vector<float> badStep = d;
  badStep[5] = 2;
  const Case cases[] = {
      {"8 bytes", {30, 12}, short8, true},
      {"60 bytes", sixty, std::vector<float>(sixty.begin(), sixty.begin() + 12), false},
      {"step 0 and a NaN", {0, 10, 0.33f, 10, 0.11f, 2, NAN, 1.4f, 1.4f, 1.6f, 1.3f, 1.4f}, badStep, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PutDataFile("btldata.dat", BattleDataBytes(c.values)));
    // The log grows across the cases, so the search starts where this case began; otherwise the
    // first case's warning would count for the later ones.
    const size_t logBefore = ReadLog().size();
    float got[BATTLE_DATA_COUNT];
    // No case wants -7, so an entry the loader leaves unwritten shows up.
    for (float& g : got) g = -7;
    ASSERT_TRUE(LoadBattleData(got)) << c.what;
    for (int i = 0; i < BATTLE_DATA_COUNT; ++i) EXPECT_EQ(got[i], c.want[i]) << c.what << " " << i;
    const bool warned = ReadLog().find("different size !", logBefore) != std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.what;
  }
  EXPECT_TRUE(LogHas("Warning load battle data. value 0 unusable"));
  EXPECT_TRUE(LogHas("Warning load battle data. value 6 unusable"));
}

TEST(BattleData, NoFileOrNoBattleFails) {
  float got[BATTLE_DATA_COUNT] = {};
  EXPECT_FALSE(LoadBattleData(got));
  // Two values are enough for a load, as the 8-byte case shows, so the failure that follows comes
  // from the null target alone.
  ASSERT_TRUE(PutDataFile("btldata.dat", BattleDataBytes({1, 2})));
  EXPECT_FALSE(LoadBattleData(nullptr));  // no battle runs
  EXPECT_TRUE(LogHas("Failed load battle data."));
}

// The load moves the points to the middle of their cell by adding 0.5 to x and z but not to the
// height: lookAt 2, 1, -3 becomes 2.5, 1, -2.5.
TEST(MapInfo, SortedAndCentredOnTheCell) {
  MapInfoRecord a = MakeMapInfo(40000), b = MakeMapInfo(3);
  b.lookAt = {2.0f, 1.0f, -3.0f};
  b.partyOrigin = {1.0f, 0.25f, 1.0f};
  b.yaw = 45;
  ASSERT_TRUE(PutDataFile("mapinfo.dat", MapInfoBytes({a, b})));
  MapInfoTable t = {};
  ASSERT_TRUE(LoadMapInfoTable(&t));
  ASSERT_EQ(t.count, 2);
  EXPECT_EQ(t.records[0].mapNumber, 3);  // unsigned order: 40000 last
  const MapInfoRecord* r = FindMapInfoIn(&t, 3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->lookAt.x, 2.5f);
  EXPECT_EQ(r->lookAt.y, 1.0f);
  EXPECT_EQ(r->lookAt.z, -2.5f);
  EXPECT_EQ(r->partyOrigin.y, 0.25f);
  EXPECT_EQ(r->enemyOrigin.x, 0.5f);
  EXPECT_EQ(r->yaw, 45.0f);
  EXPECT_NE(FindMapInfoIn(&t, 40000), nullptr);
  EXPECT_EQ(FindMapInfoIn(&t, 4), nullptr);
  EXPECT_TRUE(LoadMapInfoTable(&t));  // once
  FreeMapInfoTable(&t);
  EXPECT_EQ(FindMapInfoIn(&t, 3), nullptr);

  // 51 bytes fall short of one record. The table was freed first, because a loaded one is kept and
  // the call would succeed without reading this file.
  ASSERT_TRUE(PutDataFile("mapinfo.dat", Truncated(MapInfoBytes({a}), 51)));
  EXPECT_FALSE(LoadMapInfoTable(&t));
  EXPECT_TRUE(LogHas("Failed load mapinfo."));
}

}  // namespace

// The party: the cold start, party slots, items and equipment, recovery, the refusals while a
// battle exists, the saved party block and the menu rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/sys/heap.h"
#include "scenario/party.h"
#include "testkit/game_data.h"
#include "testkit/testdir.h"
#include "tests/scenario/scenario_fixture.h"
#include "ui/menu.h"

using namespace testkit;
using scenario_test::LogHas;

namespace {

// Exercises the party state kept in globals (players, item counts, friend flags, party slots),
// mostly through the calls the game itself uses. A test first shapes the data files, then lets the
// first party call run the new-game initialisation, and only then writes to the globals, since
// that initialisation would overwrite earlier values. Most checks read the globals back directly,
// while whole-state checks compare the saved party block. Tests of refusals point g_BattleObject
// at a local variable, so the teardown clears it in case an assertion left the test early.
class Party : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteMinimalGameData()); }
  void TearDown() override { g_BattleObject = nullptr; }

  // Adds item records to item.dat (the minimal set's potion stays).
  static void PutItems(std::vector<ItemRecord> items) {
    // The file written here holds just the records passed in, so item 1 has to be added each time.
    // MenuRows depends on it for its first row.
    ItemRecord potion = MakeItem(1);
    items.push_back(potion);
    ASSERT_TRUE(PutDataFile("item.dat", ItemBytes(items)));
  }
  static void MakeAvailable(std::initializer_list<int> ids) {
    // A failed ASSERT in a helper returns from the helper only, so the calling test carries on
    // with the failure recorded.
    for (int id : ids) ASSERT_TRUE(SetVaryParty(id, TRUE));
  }
};

ItemRecord Equipment(int id, int slot) {
  ItemRecord r = MakeItem(id);
  r.kind = ITEM_KIND_EQUIPMENT;
  // Equipment carries its slot in amount, the field that holds the strength of a recovery item.
  // Slot 0 is the arm; slot 7, used below, is refused.
  r.amount = (int16_t)slot;
  return r;
}

TEST_F(Party, ColdStartRunsTheNewGameInitialisation) {
  // This call has to come before the direct reads of g_Players and g_FriendFlags below, which
  // trigger no initialisation themselves.
  EXPECT_EQ(GetItemCount(5), 0);  // the first operation initialises
  EXPECT_EQ(GetItemCount(1), 3);  // item1st.dat
  EXPECT_EQ(g_Players[3].level, 4);
  EXPECT_EQ(g_Players[3].experience, 90u);  // 15 x (1 + 2 + 3)
  EXPECT_EQ(g_Players[0].experience, 0u);
  EXPECT_EQ(g_Players[6].knowsCombination, 1);
  EXPECT_EQ(g_Players[0].knowsCombination, 0);
  EXPECT_EQ(g_Players[2].hp, 100);
  EXPECT_EQ(g_FriendFlags[59], 0x101);
  EXPECT_EQ(CountFriendFlags(TRUE), 1);
  // Starting from -1 exposes an output that was never written, and the OR further down is 0 only
  // when all three slots are 0. The party is empty because no player is available yet.
  int a = -1, b = -1, c = -1;
  GetParty(&a, &b, &c);
  EXPECT_EQ(a | b | c, 0);
  EXPECT_EQ(GetVaryParty(1), 0);
}

TEST_F(Party, BadPlayerFilesFailTheInitialisation) {
  struct Case {
    const char* what;
    Bytes player;
    // Each row breaks one file only: the first has every race but a short player file, the second
    // a full player file but no race 6.
    std::vector<int> races;
  } cases[] = {
      {"303 bytes", Truncated(PlayerFileBytes(std::vector<PlayerFileRecord>(8)), 303), {100, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"race 6 missing", PlayerFileBytes(std::vector<PlayerFileRecord>(8)), {100, 1, 2, 3, 4, 5, 7, 8}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PutDataFile("player.dat", c.player));
    std::vector<RaceRecord> races;
    for (int id : c.races) races.push_back(MakeRace(id));
    ASSERT_TRUE(PutDataFile("race.dat", RaceBytes(races)));
    EXPECT_FALSE(InitializePlayerData(TRUE)) << c.what;
    EXPECT_EQ(g_Players[0].id, 0) << c.what;  // nothing initialised
  }
  EXPECT_TRUE(LogHas("Failed initialize player data."));

  PlayerFileRecord huge;
  huge.level = 32767;  // the sum passes 2^32: clamped, not wrapped
  huge.maxHp = 5000;
  huge.maxMp = -3;
  // Brings back race.dat, which the loop left without race 6. It must run before the next two
  // writes, or it would replace them with the minimal files.
  ASSERT_TRUE(WriteMinimalGameData());
  ASSERT_TRUE(PutDataFile("player.dat", PlayerFileBytes(std::vector<PlayerFileRecord>(8, huge))));
  // 4000 of item 7 is cut to 999. Id 99 is out of range and is skipped without ending the load, so
  // item 2 behind it still arrives.
  ASSERT_TRUE(PutDataFile("item1st.dat", ItemFirstBytes({{7, 4000}, {99, 5}, {2, 1}})));
  ASSERT_TRUE(InitializePlayerData(TRUE));
  // For level 32767 the sum is 15 x (32766 x 32767 / 2) = 8052326415, above the 32-bit limit of
  // 4294967295. Wrapping would have left 3757359119.
  EXPECT_EQ(g_Players[0].experience, 0xffffffffu);
  EXPECT_EQ(g_Players[0].maxHp, 999);
  EXPECT_EQ(g_Players[0].maxMp, 0);
  EXPECT_EQ(GetItemCount(7), 999);
  EXPECT_EQ(GetItemCount(2), 1);
}

TEST_F(Party, NoStartingItemsIsOnlyAWarning) {
  std::remove((GameDir() + "/data/item1st.dat").c_str());
  EXPECT_TRUE(InitializePlayerData(TRUE));
  EXPECT_EQ(GetItemCount(1), 0);
  EXPECT_TRUE(LogHas("Warning Failed initialize item data."));
}

TEST_F(Party, PartySlots) {
  MakeAvailable({1});
  int a, b, c;
  GetParty(&a, &b, &c);
  EXPECT_EQ(a, 1);  // an empty party refills itself
  MakeAvailable({2, 3, 4, 5});
  // Player 2 stands alone, so making that player unavailable empties the party. The next GetParty
  // fills it with the lowest available ids, 1, 3 and 4; player 5 finds no slot left.
  SetParty(2, 0, 0);
  ASSERT_TRUE(SetVaryParty(2, FALSE));
  GetParty(&a, &b, &c);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 4);

  struct Case {
    // A duplicate keeps its first slot and the second becomes 0. Player 2, no longer available,
    // and the unknown id 9 also become 0. Gaps stay where they are, and SetParty still reports
    // success.
    int ids[3], want[3];
  } cases[] = {{{3, 3, 5}, {3, 0, 5}}, {{2, 9, 4}, {0, 0, 4}}, {{0, 5, 1}, {0, 5, 1}}};
  for (const Case& k : cases) {
    EXPECT_TRUE(SetParty(k.ids[0], k.ids[1], k.ids[2]));
    GetParty(&a, &b, &c);
    EXPECT_EQ(a, k.want[0]);
    EXPECT_EQ(b, k.want[1]);
    EXPECT_EQ(c, k.want[2]);
  }
  EXPECT_FALSE(SetVaryParty(9, TRUE));
  EXPECT_TRUE(LogHas("Failed set vary party. (9:TRUE)"));
}

TEST_F(Party, ItemCountsClamp) {
  struct Case {
    const char* what;
    // Selects the call: direct sets the count to n, indirect adds n to it. So 3 - 5 = -2 ends at 0
    // and 998 + 5000 ends at 999, both reported as success.
    bool direct;
    int id, n, before;
    bool ok;
    int after;
  } cases[] = {
      {"indirect below 0", false, 7, -5, 3, true, 0},
      {"indirect above 999", false, 7, 5000, 998, true, 999},
      {"direct above 999", true, 7, 5000, 0, true, 999},
      {"direct below 0", true, 7, -1, 4, true, 0},
      {"direct id 0", true, 0, 5, 0, false, 0},
      {"indirect id 99", false, 99, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Only ids 1 to 98 can be seeded; the remaining two rows are the ids that must be refused.
    if (c.id >= 1 && c.id < 99) SetItemDirect(c.id, c.before);
    EXPECT_EQ(c.direct ? SetItemDirect(c.id, c.n) : SetItemIndirect(c.id, c.n), c.ok) << c.what;
    EXPECT_EQ(GetItemCount(c.id), c.after) << c.what;
  }
  // Written straight into the array because SetItemDirect refuses id 0. Reading is more lenient
  // than setting: GetItemCount accepts 0 and fails only from 99 in these cases.
  g_ItemCounts[0] = 4;
  EXPECT_EQ(GetItemCount(0), 4);
  EXPECT_TRUE(LogHas("Failed set item direct. (0:5)"));
  EXPECT_TRUE(LogHas("Failed get item count. (99)"));
}

TEST_F(Party, EquipmentSwapsThroughTheInventory) {
  PutItems({Equipment(20, 0), Equipment(12, 0), Equipment(30, 2), Equipment(31, 7), MakeItem(40)});
  SetItemDirect(12, 1);
  SetItemDirect(20, 2);
  SetItemDirect(31, 1);
  SetItemDirect(40, 1);
  // Equipping takes one piece out of the inventory, so item 12 goes from 1 to 0. The swap that
  // follows takes one of the two 20s and puts the 12 back.
  ASSERT_TRUE(SetPlayerArms(1, 12));
  EXPECT_EQ(GetItemCount(12), 0);
  ASSERT_TRUE(SetPlayerArms(1, 20));
  int arm = 0, body = -1, leg = -1;
  GetPlayerArms(1, &arm, &body, &leg);
  EXPECT_EQ(arm, 20);
  EXPECT_EQ(GetItemCount(12), 1);
  EXPECT_EQ(GetItemCount(20), 1);

  struct Refusal {
    // In order: a valid piece with none owned, an owned piece with slot 7, an owned item that is
    // no equipment, an unknown player, an unknown item, and a negative number that names no slot.
    int id, item;
  } refusals[] = {{1, 30}, {1, 31}, {1, 40}, {9, 20}, {1, 99}, {1, -4}};
  for (const Refusal& r : refusals) EXPECT_FALSE(SetPlayerArms(r.id, r.item)) << r.id << ":" << r.item;
  EXPECT_TRUE(LogHas("Failed set player arms. (1:30)"));  // none owned

  // -1 takes off the arm piece and returns it to the inventory, so item 20 goes from 1 back to 2.
  // The outputs of GetPlayerArms may be null when not wanted.
  ASSERT_TRUE(SetPlayerArms(1, -1));
  GetPlayerArms(1, &arm, nullptr, nullptr);
  EXPECT_EQ(arm, 0);
  EXPECT_EQ(GetItemCount(20), 2);
  EXPECT_TRUE(UseItemOnPlayer(20, 2));  // equipment used on a player equips it
  GetPlayerArms(2, &arm, nullptr, nullptr);
  EXPECT_EQ(arm, 20);
}

TEST_F(Party, RecoveryOnAllPlayersIsConsumedOnce) {
  ItemRecord all = MakeItem(5);
  // Target kind 3 reaches every available player, so the player id passed to UseItemOnPlayer below
  // is just 0.
  all.targetKind = 3;
  all.amount = 30;
  all.bitsB = 0x4;  // cures poison
  PutItems({all});
  MakeAvailable({1, 2});
  // MakeAvailable has already run the cold start, so these values stay. All eight players get the
  // same hp and poison, which makes anyone skipped by the item easy to spot.
  for (PlayerRecord& p : g_Players) {
    p.hp = 10;
    p.status = 0x4;
  }
  g_Players[1].hp = 0;
  SetItemDirect(5, 2);
  ASSERT_TRUE(UseItemOnPlayer(5, 0));
  // One item is used up, 2 - 1, however many players it reaches. Player 1 goes from 10 to 40 hp.
  EXPECT_EQ(GetItemCount(5), 1);
  EXPECT_EQ(g_Players[0].hp, 40);
  EXPECT_EQ(g_Players[0].status, 0);
  EXPECT_EQ(g_Players[1].hp, 0);  // down and no revival
  EXPECT_EQ(g_Players[2].hp, 10);  // not available
  EXPECT_EQ(g_Players[2].status, 0x4);
  SetItemDirect(5, 0);
  EXPECT_FALSE(UseItemOnPlayer(5, 0));
}

TEST_F(Party, RecoveryRule) {
  struct Case {
    const char* what;
    bool isItem;
    // A positive amount heals HP and a negative one MP; 9999 and -9999 fill to the maximum. In the
    // revive row the player ends at 1 + 50 = 51. Growth of max HP leaves the current HP at 5.
    int amount, bitsB, growth;
    int16_t hp, mp, maxHp, maxMp, vitality;
    bool revive;
    int16_t wantHp, wantMp, wantMaxHp, wantMaxMp;
  } cases[] = {
      {"item to full", true, 9999, 0, 0, 5, 5, 300, 40, 5, false, 300, 5, 300, 40},
      {"item heal", true, 50, 0, 0, 5, 5, 300, 40, 5, false, 55, 5, 300, 40},
      {"item MP", true, -10, 0, 0, 5, 5, 300, 40, 5, false, 5, 15, 300, 40},
      {"ability fills MP", false, -9999, 0, 0, 5, 5, 300, 40, 5, false, 5, 40, 300, 40},
      {"down stays down", true, 50, 0, 0, 0, 5, 300, 40, 5, false, 0, 5, 300, 40},
      {"revive", true, 50, 1, 0, 0, 5, 300, 40, 5, true, 51, 5, 300, 40},
      {"max MP 80 stays 80", true, 0, 0, GROWTH_MAXMP, 5, 5, 300, 80, 5, false, 5, 5, 300, 80},
      {"max HP x 1.05", true, 0, 0, GROWTH_MAXHP, 5, 5, 100, 40, 5, false, 5, 5, 105, 40},
      // 50 x 30 / ((69 / 5) x 3) x 3 = 108.7
      {"ability heal", false, 50, 0, 0, 5, 5, 300, 40, 5, false, 114, 5, 300, 40},
      {"ability at vitality 0", false, 50, 0, 0, 5, 5, 300, 40, 0, false, 25, 5, 300, 40},
  };
  for (const Case& c : cases) {
    ItemRecord item = MakeItem(2);
    item.amount = (int16_t)c.amount;
    item.bitsB = (uint16_t)c.bitsB;
    item.chanceB = (uint16_t)c.growth;
    ItemRecord ability = item;
    ability.id = 3;
    PutItems({item});
    ASSERT_TRUE(PutDataFile("ability.dat", ItemBytes({ability})));
    // The tables stay in memory once loaded, so they are dropped and read again for each row. The
    // record pointer is looked up afterwards because it depends on the fresh tables.
    FreeItemTables();
    ASSERT_TRUE(LoadItemTables());
    const ItemRecord* r = c.isItem ? FindItemRecord(2) : FindItemOrAbility(3, FALSE);
    // ApplyRecovery changes these arrays in place, hp and mp first and their maxima second, so
    // each row builds its own.
    int16_t hpMp[2] = {c.hp, c.mp}, max[2] = {c.maxHp, c.maxMp}, stats[5] = {25, 5, 5, c.vitality, 5};
    ASSERT_TRUE(ApplyRecovery(r, hpMp, max, stats, c.revive, nullptr)) << c.what;
    EXPECT_EQ(hpMp[0], c.wantHp) << c.what;
    EXPECT_EQ(hpMp[1], c.wantMp) << c.what;
    EXPECT_EQ(max[0], c.wantMaxHp) << c.what;
    EXPECT_EQ(max[1], c.wantMaxMp) << c.what;
    EXPECT_EQ(stats[0], 25) << c.what;
  }
  ItemRecord attack = MakeItem(2);
  attack.kind = ITEM_KIND_ATTACK;
  int16_t hpMp[2] = {1, 1}, max[2] = {9, 9}, stats[5] = {};
  EXPECT_FALSE(ApplyRecovery(&attack, hpMp, max, stats, FALSE, nullptr));
  EXPECT_FALSE(ApplyRecovery(nullptr, hpMp, max, stats, FALSE, nullptr));
}

TEST_F(Party, GrowthAndAbilitiesOnPlayers) {
  ItemRecord seed = MakeItem(6);
  // With amount 0 nothing is healed and only the growth bits in chanceB act. Strength already
  // stands at 25 and is not raised, while guts grows to 6.
  seed.amount = 0;
  seed.chanceB = GROWTH_STRENGTH | GROWTH_GUTS;
  PutItems({seed});
  ItemRecord heal = MakeItem(21);  // player 2's first ability
  heal.cost = 8;
  heal.targetKind = 1;
  ASSERT_TRUE(PutDataFile("ability.dat", ItemBytes({heal})));
  MakeAvailable({2});
  g_Players[1].strength = 25;
  SetItemDirect(6, 1);
  ASSERT_TRUE(UseItemOnPlayer(6, 2));
  EXPECT_EQ(g_Players[1].strength, 25);
  EXPECT_EQ(g_Players[1].guts, 6);
  g_Players[1].hp = 1;
  g_Players[1].mp = 9;
  // The arguments are caster 2, ability number 1 and target 5. The cost comes off the caster's MP,
  // 9 - 8 = 1, which makes the next use fail.
  ASSERT_TRUE(UseAbilityOnPlayer(2, 1, 5));  // target kind 1: the caster, whatever is named
  EXPECT_EQ(g_Players[1].mp, 1);
  EXPECT_GT(g_Players[1].hp, 1);
  EXPECT_FALSE(UseAbilityOnPlayer(2, 1, 2));  // MP 1 below the cost
  EXPECT_FALSE(UseAbilityOnPlayer(3, 1, 2));  // no such ability
}

TEST_F(Party, RefusedWhileABattleExists) {
  ItemRecord seed = MakeItem(6);
  seed.chanceB = GROWTH_STRENGTH;
  PutItems({seed});
  MakeAvailable({1, 2});
  SetItemDirect(6, 2);
  // Taken before the battle is set up and compared after it is gone, because PartyBytes saves the
  // party and saving is itself refused during a battle.
  const Bytes before = scenario_test::PartyBytes();
  int dummy;
  g_BattleObject = reinterpret_cast<BattleObject*>(&dummy);
  PlayerView views[PLAYER_COUNT] = {};
  EXPECT_TRUE(InitializePlayerData(TRUE));  // refused without a failure
  EXPECT_FALSE(RecoverPlayerStatus(TRUE, TRUE));
  EXPECT_FALSE(SetPlayerStatus(views));
  EXPECT_FALSE(SetVaryParty(1, FALSE));
  EXPECT_FALSE(UseItemOnPlayer(6, 1));
  // Starts as a non-null pointer to prove that the refused save resets the output to null.
  BYTE* blob = reinterpret_cast<BYTE*>(&dummy);
  EXPECT_EQ(SavePlayerData(&blob), 0u);
  EXPECT_EQ(blob, nullptr);
  // This block was just saved from the same party, so the battle is the only ground for refusing
  // it.
  EXPECT_FALSE(LoadPlayerData(before.data(), (DWORD)before.size()));
  g_BattleObject = nullptr;
  EXPECT_EQ(scenario_test::PartyBytes(), before);
  EXPECT_TRUE(LogHas("Failed recover player status."));
  EXPECT_TRUE(LogHas("Failed set player status."));
}

TEST_F(Party, StatusViewsAndRecovery) {
  MakeAvailable({1});
  g_Players[0].status = 0x1f7;
  g_Players[0].hp = 0;
  g_Players[1].hp = 3;
  PlayerView views[PLAYER_COUNT];
  ASSERT_TRUE(GetPlayerStatus(views));
  // The view shows only the status bits in 0x64; all three are set in 0x1f7, so the result is
  // 0x64.
  EXPECT_EQ(views[0].status, 0x64 & 0x1f7);
  EXPECT_STREQ(views[0].name, "race1");
  EXPECT_EQ(views[3].experience, 90u);
  // Writing the view back limits the values: the maximum falls from 2000 to 999, hp from 1500 to
  // that maximum, and mp rises from -4 to 0.
  views[0].maxHp = 2000;
  views[0].hp = 1500;
  views[0].mp = -4;
  views[0].credit = 7;
  ASSERT_TRUE(SetPlayerStatus(views));
  EXPECT_EQ(g_Players[0].maxHp, 999);
  EXPECT_EQ(g_Players[0].hp, 999);
  EXPECT_EQ(g_Players[0].mp, 0);
  EXPECT_EQ(g_Players[0].credit, 7);
  // Returns the new credit, 7 - 10 = -3, so credit may go negative. An unknown player gives 0.
  EXPECT_EQ(AddPlayerCredit(1, -10), -3);
  EXPECT_EQ(AddPlayerCredit(0, 1), 0);
  EXPECT_FALSE(GetPlayerStatus(nullptr));

  g_Players[0].hp = 0;
  ASSERT_TRUE(RecoverPlayerStatus(FALSE, FALSE));
  EXPECT_EQ(g_Players[0].hp, 0);  // down players only with all
  // Player 2 was never made available here, yet is recovered from 3 to 100.
  EXPECT_EQ(g_Players[1].hp, 100);
  ASSERT_TRUE(RecoverPlayerStatus(TRUE, TRUE));
  EXPECT_EQ(g_Players[0].hp, 999);
  EXPECT_EQ(g_Players[0].status, 0);
}

TEST_F(Party, FriendFlagsAndCombination) {
  struct Case {
    // Races 0 to 68 are their own index and 100 to 168 map to the race less 100. The gap from 69
    // to 99 and everything outside give -1.
    int race, index;
  } cases[] = {{0, 0}, {68, 68}, {69, -1}, {99, -1}, {100, 0}, {168, 68}, {169, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(FriendFlagIndex(c.race), c.index) << c.race;
  EXPECT_EQ(GetFriendFlag(59), 0x101);
  EXPECT_EQ(GetFriendFlag(9), 0);
  GetFriendFlags()[9] = 0x200;  // known, not befriended
  EXPECT_EQ(CountFriendFlags(FALSE), 2);
  EXPECT_EQ(CountFriendFlags(TRUE), 1);
  EXPECT_TRUE(LearnCombination(3));
  // Teaching player 3 also marks player 1, who did not know the combination after the cold start.
  EXPECT_EQ(KnowsCombination(1), 1);
  EXPECT_EQ(KnowsCombination(3), 1);
  EXPECT_FALSE(LearnCombination(7));
  EXPECT_EQ(GetPlayerLevel(4), 4);
  EXPECT_EQ(GetPlayerLevel(0), 0);
  EXPECT_TRUE(LogHas("Failed get player lebel. (0)"));
}

TEST_F(Party, BlobRoundTripsByteForByte) {
  PlayerBlobSpec spec = MakePlayerBlob();
  spec.players[2].experience = 0x01020304;
  spec.players[2].status = 0x8064;
  spec.players[5].knowsCombination = 1;
  // The values sit in the last entries or have unusual bits, such as a negative arm and the top
  // status bit. They must survive unchanged, so loading neither limits nor masks them.
  spec.players[7].arm = -3;
  spec.items[98] = 999;
  spec.friends[68] = 0x1ff;
  spec.party[0] = 3;
  spec.party[2] = 8;
  const Bytes bytes = PlayerBlobBytes(spec);
  ASSERT_EQ(bytes.size(), (size_t)PLAYER_BLOB_SIZE);
  ASSERT_TRUE(LoadPlayerData(bytes.data(), (DWORD)bytes.size()));
  EXPECT_EQ(scenario_test::PartyBytes(), bytes);

  // 38-byte records: the counts start at 332 and nobody knows the combination.
  spec.recordSize = PLAYER_RECORD_SIZE_OLD;
  const Bytes old = PlayerBlobBytes(spec);
  // The header is 28 bytes and 8 x 38 = 304 bytes of players follow, hence 332. Then come 99
  // counts, 69 friend flags and 3 party slots of two bytes each, 674 in all; with 40-byte records
  // it is 690.
  ASSERT_EQ(old.size(), 332u + 198 + 138 + 6);
  ASSERT_TRUE(LoadPlayerData(old.data(), (DWORD)old.size()));
  EXPECT_EQ(g_Players[5].knowsCombination, 0);
  EXPECT_EQ(g_Players[2].experience, 0x01020304u);
  EXPECT_EQ(g_ItemCounts[98], 999);
  EXPECT_EQ(g_Party[2], 8);
  // Saving writes 40-byte records whatever was loaded, so the expected block is rebuilt in that
  // size with the flag the old format could not carry set to 0.
  spec.players[5].knowsCombination = 0;
  spec.recordSize = PLAYER_RECORD_SIZE;
  EXPECT_EQ(scenario_test::PartyBytes(), PlayerBlobBytes(spec));
}

TEST_F(Party, HostileBlobsChangeNothing) {
  const Bytes before = scenario_test::PartyBytes();
  const Bytes good = PlayerBlobBytes(MakePlayerBlob());
  std::vector<std::pair<const char*, Bytes>> cases;
  auto with = [&](const char* what, auto edit) {
    // Every case starts from a fresh valid block with one field changed, so a refusal can only
    // come from that field.
    PlayerBlobSpec s = MakePlayerBlob();
    edit(s);
    cases.push_back({what, PlayerBlobBytes(s)});
  };
  with("header size 32", [](PlayerBlobSpec& s) { s.headerSize = 32; });
  with("record size 39", [](PlayerBlobSpec& s) { s.recordSize = 39; });
  with("players 9", [](PlayerBlobSpec& s) { s.playerCount = 9; });
  with("items 100", [](PlayerBlobSpec& s) { s.itemCount = 100; });
  with("friends 68", [](PlayerBlobSpec& s) { s.friendCount = 68; });
  with("party 4", [](PlayerBlobSpec& s) { s.partyCount = 4; });
  cases.push_back({"truncated", Truncated(good, good.size() - 1)});
  cases.push_back({"header only", Truncated(good, 27)});
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(CheckPlayerData(bytes.data(), (DWORD)bytes.size())) << what;
    EXPECT_FALSE(LoadPlayerData(bytes.data(), (DWORD)bytes.size())) << what;
    EXPECT_EQ(scenario_test::PartyBytes(), before) << what;
  }
  EXPECT_FALSE(LoadPlayerData(nullptr, 690));
  // The total-size word is not read.
  PlayerBlobSpec s = MakePlayerBlob();
  s.totalSize = 12;
  const Bytes odd = PlayerBlobBytes(s);
  EXPECT_TRUE(LoadPlayerData(odd.data(), (DWORD)odd.size()));
}

TEST_F(Party, MenuRows) {
  ItemRecord longName = MakeItem(3);
  std::memset(longName.name, 'L', ITEM_NAME_SIZE);
  longName.name[ITEM_NAME_SIZE] = 0;
  // The asterisk splits the description into its two menu lines.
  std::snprintf(longName.description, sizeof longName.description, "%s*%s",
                "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0"
                "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0",
                "second");
  ItemRecord odd = MakeItem(4);
  odd.kind = ITEM_KIND_ATTACK;
  PutItems({longName, odd});
  SetItemDirect(3, 12);
  SetItemDirect(4, 1);
  MenuItem* rows = nullptr;
  int count = 0, usable = 0;
  ASSERT_TRUE(BuildItemMenuList(&rows, &count, &usable));
  ASSERT_EQ(count, 3);  // items 1, 3, 4
  EXPECT_EQ(usable, 2);
  EXPECT_EQ(rows[0].value, 1u);
  // Padded to the 32-byte name, then the count: cut to the field.
  EXPECT_EQ(std::strlen(rows[0].text), 31u);
  EXPECT_EQ(std::string(rows[0].text, 6), "item1 ");
  EXPECT_EQ(std::strlen(rows[1].text), 31u);
  const char* line1 = rows[1].text + 32;
  // The line's field is 32 bytes, from offset 32 to 64. Sixteen characters would fill it without
  // room for the terminator, and cutting at 31 bytes would halve a character, so 15 x 2 = 30
  // remain.
  EXPECT_EQ(std::strlen(line1), 30u);  // 17 double-byte characters do not fit; 15 do
  EXPECT_STREQ(rows[1].text + 64, "second");
  EXPECT_EQ(rows[2].flags, (DWORD)MENUITEM_DISABLED);
  EXPECT_EQ(rows[2].colour, 0x0080ffu);
  // The caller owns the row array and must free it before the pointer is reused for the next list.
  LocalFree(rows);

  MakeAvailable({1, 2});
  g_Players[1].hp = 0;
  ASSERT_TRUE(BuildTargetMenuList(&rows, &count, &usable, 1));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(usable, 1);
  EXPECT_STREQ(rows[1].text, "race2");
  EXPECT_EQ(rows[1].flags, (DWORD)MENUITEM_DISABLED);
  LocalFree(rows);

  for (int id = 0; id < ITEM_ID_COUNT; ++id) g_ItemCounts[id] = 0;
  ASSERT_TRUE(BuildItemMenuList(&rows, &count, &usable));
  // An empty inventory counts as success with no array, so there is nothing to free.
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(count, 0);
}

}  // namespace

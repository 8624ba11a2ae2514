// Turn start: ailment durations, initiative order and the commands of turns without input.
#include "battle_fixture.h"
#include "testkit/game_files.h"

namespace battle_test {
namespace {

class TurnStart : public BattleTest {};

// The speed of 120 is scaled by the last command, the draw's range is five times the result, and
// the key is ten times the range plus half the draw, rounded up. Guarding: 240 * 5 = 1200, and a
// draw of 7 gives 12000 + 4 = 12004.
TEST_F(TurnStart, InitiativeKeyFromSpeedAndLastCommand) {
  MakeBattle({1}, {2});
  struct Case {
    int lastKind;
    int range, draw, key;
  } cases[] = {
      {COMMAND_GUARD, 1200, 7, 12004},  // guarding doubles 120
      {COMMAND_RUN, 240, 9, 2405},      // running keeps 40 %: 48
      {COMMAND_NONE, 600, 0, 6000},
      {COMMAND_DUAL, 360, 5, 3603},     // 60 %: 72
  };
  for (const Case& c : cases) {
    U(0).lastCommandKind = c.lastKind;
    Script({c.draw});
    EXPECT_EQ(InitiativeKey(&U(0)), c.key) << c.lastKind;
    EXPECT_EQ(Asked(), std::vector<int>{c.range});
  }
}

// Speed is 10 * dexterity + 20 and the key 50 times that, so the keys are 3500, 6000, 6000, 11000
// and 1000. Sorted downwards this is 3, 1, 2, 0, 4, with unit 1 before unit 2 because its index is
// lower.
TEST_F(TurnStart, OrderKeepsIndexOrderOnTiesAndRankIsItsInverse) {
  MakeBattle({1, 2}, {3, 4});  // five units
  U(0).dexterity = 5;   // 70: key 3500
  U(1).dexterity = 10;  // 120: key 6000
  U(2).dexterity = 10;  // tie with unit 1
  U(3).dexterity = 20;  // 220
  U(4).dexterity = 0;   // 20
  // Draws of 0 add nothing to the keys, which keeps the tie exact.
  Script({0, 0, 0, 0, 0});
  int order[5], rank[5], open[5] = {};
  ComputeInitiative(order, rank, open);
  const int wantOrder[5] = {3, 1, 2, 0, 4};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(order[r], wantOrder[r]) << r;
    EXPECT_EQ(rank[order[r]], r);
    EXPECT_EQ(open[r], 1);
  }
}

// A positive word is the percent chance to clear, and a draw below it clears the ailment. A
// negative word marks a new ailment: its first turn only turns the sign and draws nothing. A
// failed roll adds 2, while a cleared ailment keeps its word.
TEST_F(TurnStart, AilmentDurations) {
  MakeBattle({1}, {2});
  BattleUnit& u = U(0);
  const int sleep = 1, poison = 2, confusion = 4, frozen = 5;
  struct Case {
    const char* what;
    uint16_t status;
    std::vector<std::pair<int, int>> words;  // (duration index, word)
    std::vector<int> draws;
    uint16_t cleared;
    std::vector<std::pair<int, int>> after;
  } cases[] = {
      {"new sleep waits a turn", STATUS_SLEEP, {{sleep, -15}}, {}, 0, {{sleep, 15}}},
      {"15 % clears on 14", STATUS_SLEEP, {{sleep, 15}}, {14}, STATUS_SLEEP, {{sleep, 15}}},
      {"15 % holds on 15", STATUS_SLEEP, {{sleep, 15}}, {15}, 0, {{sleep, 17}}},
      {"two roll apart", STATUS_SLEEP | STATUS_POISON, {{sleep, 15}, {poison, 30}}, {50, 10}, STATUS_POISON,
       {{sleep, 17}, {poison, 30}}},
      {"frozen never wears off", STATUS_FROZEN, {{frozen, -1}}, {}, 0, {{frozen, -1}}},
      {"new confusion rolls 1 % next", STATUS_CONFUSION, {{confusion, -1}}, {}, 0, {{confusion, 1}}},
      {"a bit not held is left", 0, {{sleep, 15}}, {}, 0, {{sleep, 15}}},
  };
  for (const Case& c : cases) {
    u.status = c.status;
    for (auto [i, w] : c.words) u.durations[i] = static_cast<int16_t>(w);
    std::vector<int> draws = c.draws;
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    EXPECT_EQ(RollAilmentDurations(&u), c.cleared) << c.what;
    for (auto [i, w] : c.after) EXPECT_EQ(u.durations[i], w) << c.what;
    // Together these two catch a roll too many and a roll too few.
    EXPECT_EQ(Asked().size(), c.draws.size()) << c.what;
    EXPECT_EQ(RandomScript_Remaining(), 0) << c.what;
  }
  // 15 %, 17 %, 19 %: each failed roll grows the chance by 2.
  u.status = STATUS_SLEEP;
  u.durations[sleep] = -15;
  Script({99, 99, 99});
  // Four turns but three draws: the first only makes -15 into 15, then the failed rolls give 17,
  // 19 and 21.
  for (int turn = 0; turn < 4; ++turn) RollAilmentDurations(&u);
  EXPECT_EQ(Asked(), (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(u.durations[sleep], 21);
}

// Every field is first given a value other than its reset one, so a field left out shows. Two do
// not go back to zero: previousSide becomes -1 and notHit becomes 1.
TEST_F(TurnStart, ResetClearsTheTurnFields) {
  MakeBattle({1}, {2});
  BattleUnit& u = U(0);
  u.previousUnit = &U(2);
  u.previousSide = 1;
  u.lastElement = 3;
  u.chainCount = 2;
  u.hitCounter = 4;
  u.notHit = 0;
  u.chainMember = 1;
  u.charge = 75;
  ResetTurnFields(&u);
  EXPECT_EQ(u.previousUnit, nullptr);
  EXPECT_EQ(u.previousSide, -1);
  EXPECT_EQ(u.lastElement + u.chainCount + u.hitCounter + u.chainMember + u.charge, 0);
  EXPECT_EQ(u.notHit, 1);
}

// Writes the queued commands in list order as kind:actor,target,id,second, with the label added
// when there is one. An empty list gives "".
std::string Commands() {
  std::string s;
  PtrArray& list = g_BattleObject->unitCommands;
  for (int i = 0; i < list.GetCount(); ++i) {
    const UnitCommand* c = static_cast<const UnitCommand*>(list.GetAt(i));
    if (i) s += ' ';
    s += std::to_string(c->kind) + ":" + std::to_string(c->actor) + "," + std::to_string(c->target) + "," +
         std::to_string(c->id) + "," + std::to_string(c->second);
    if (c->label) s += std::string(",") + c->label;
  }
  return s;
}

TEST_F(TurnStart, ScriptedTurnsPlaceTheTutorialsCommands) {
  MakeBattle({1, 2, 3, 4, 5}, {6, 7});  // eight units: 0-4 party, 5 summon slot, 6-7 enemies
  g_BattleObject->flags = 0x1;
  const char* turns[] = {
      "5:7,-1,0,0 1:6,1,0,0 1:4,2,0,0 1:0,7,0,0 1:1,5,0,0 1:2,5,0,0",
      "10:5,-1,0,0,mes2 5:3,-1,0,0 1:4,1,0,0 1:1,7,0,0 1:2,7,0,0 1:0,7,0,0",
      "10:5,-1,0,0,mes3 1:4,0,0,0 1:6,0,0,0 10:7,-1,0,0,mes4 3:2,-1,89,1 8:1,2,0,0",
      "",
  };
  for (int turn = 1; turn <= 4; ++turn) {
    // Without this the commands of the turn before would still be in the list.
    ClearTurnCommands();
    g_BattleObject->turnCount = turn;
    EXPECT_TRUE(PlaceTurnStartCommands());
    EXPECT_EQ(Commands(), turns[turn - 1]) << turn;
  }
  // Turn 3's command of unit 2, "3:2,-1,89,1", is now its last one.
  EXPECT_EQ(U(2).lastCommandKind, COMMAND_DUAL);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(U(i).command.kind, 0) << i;  // cleared for turn 4
}

// Valid units are 0 to 3, and a target of -1 passes. Turn 1 has actors 0, 1 and 2, but they aim at
// 7 or 5, so those rows go too. The result counts the rows placed.
TEST_F(TurnStart, RowsOutsideTheUnitsAreDropped) {
  MakeBattle({1, 2}, {3});  // four units
  g_BattleObject->flags = 0x1;
  EXPECT_EQ(PlaceScriptedCommands(1), 0);  // every row names a unit from 4 on
  EXPECT_EQ(Commands(), "");
  EXPECT_EQ(PlaceScriptedCommands(3), 2);
  EXPECT_EQ(Commands(), "3:2,-1,89,1 8:1,2,0,0");
  EXPECT_NE(testkit::ReadLog().find("Failed set unit command. (10:5:-1)"), std::string::npos);
}

// True means the turn performs without asking the player, false that input is needed. Unit 1 is
// the summon slot here, as the party has one member.
TEST_F(TurnStart, FirstTurnOfFlag2PerformsWithoutInput) {
  MakeBattle({1}, {2});
  BattleObject* b = g_BattleObject;
  b->flags = 0x2;
  b->race65Hits = 4;
  EXPECT_TRUE(PlaceTurnStartCommands());
  EXPECT_EQ(b->race65Hits, 0);
  EXPECT_EQ(Commands(), "8:1,1,0,0");
  // Emptied so that the last check sees only what turn 2 places.
  b->unitCommands.Free();
  b->turnCount = 2;
  EXPECT_FALSE(PlaceTurnStartCommands());
  EXPECT_EQ(Commands(), "");
}

}  // namespace
}  // namespace battle_test

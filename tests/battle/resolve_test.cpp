// Turn resolution: the snapshot, who may still act, scores, costs, escape, the enemy pair, the
// shuffle, and the command sequences one action emits.
#include <filesystem>

#include "battle_fixture.h"
#include "media/sprite.h"
#include "platform/sys/random.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"

namespace battle_test {
namespace {

class Resolve : public BattleTest {
 protected:
  void SetUp() override {
    Attack(500, 100);
    for (int r : {1, 2, 3, 51, 52, 65, 100}) {
      Race(r).attacks[0] = 500;
      Race(r).attacks[1] = 0;
      Race(r).element = 0;
    }
  }
  void TearDown() override {
    for (ISprite* s : sprites_) delete s;
    BattleTest::TearDown();
  }
  // Gives every unit a visible sprite, so that defeats are shown.
  void ShowUnits() {
    for (int i = 0; i < g_BattleObject->unitCount; ++i) {
      ISprite* s = new ISprite();
      s->flags = SPRITE_VISIBLE;
      sprites_.push_back(s);
      U(i).sprite = s;
    }
  }
  UnitCommand* Command(int kind, int actor, int target, int id = 0, int second = 0) {
    SetUnitCommand(kind, actor, target, id, second, 0, 0);
    return &U(actor).command;
  }
  std::vector<ISprite*> sprites_;
};

TEST_F(Resolve, UnitsShowTheTurnsStartAfterTheList) {
  MakeBattle({1, 2}, {3, 3});  // 0, 1 party, 2 slot, 3, 4 enemies
  ShowUnits();
  U(3).hp = 10;
  U(1).present = 0;  // in reserve: alive, scores 1
  Command(COMMAND_ATTACK, 0, 3);
  Command(COMMAND_AUTO, 4, -1);
  sys::SeedRandom(5);
  g_RandomSeeded = TRUE;
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(U(3).hp, 10);
  EXPECT_EQ(U(0).hp, 100);
  EXPECT_EQ(U(0).score, 3 + (Queue().find("8:1") != std::string::npos ? 5 : 0));
  EXPECT_EQ(U(1).score, 1);
  EXPECT_EQ(U(2).score, 0);  // the empty summon slot
  EXPECT_NE(Perform(), nullptr);
}

TEST_F(Resolve, GuardsShowTheirShieldUntilItEnds) {
  testkit::SpriteWriter shield;
  shield.Anim("DEFENSE", "s100p1-2");
  std::filesystem::create_directories(testkit::GameDir() + "/sprite");
  ASSERT_TRUE(shield.WriteAll(testkit::GameDir() + "/sprite", "defense.spk"));
  MakeBattle({1, 1}, {2});  // 0, 1 party, 2 slot, 3 enemy
  Command(COMMAND_GUARD, 0, -1);
  Command(COMMAND_GUARD, 3, -1);
  U(1).status = STATUS_GUARD;  // last turn's guard ends without a guard command
  Command(COMMAND_NONE, 1, -1);
  MakeActionList();
  EXPECT_TRUE(U(0).status & STATUS_GUARD);
  EXPECT_TRUE(U(3).status & STATUS_GUARD);
  EXPECT_FALSE(U(1).status & STATUS_GUARD);
  std::vector<float> xs;
  for (ISprite& s : g_SpritePool)
    if (s.file && std::string(s.GetAnimName()) == "DEFENSE") xs.push_back(s.worldPos.x);
  EXPECT_EQ(xs, (std::vector<float>{-0.4f, 5.4f}));
  for (int i = 0; i < 20; ++i) UpdateAllSprites(16);
  for (ISprite& s : g_SpritePool) EXPECT_FALSE(s.file && std::string(s.GetAnimName()) == "DEFENSE");
}

TEST_F(Resolve, ActionsOfFallenOrSleepingUnitsVanish) {
  ItemRecord& lull = Attack(501, 0);
  lull.bitsA = STATUS_SLEEP;
  lull.chanceA = 100;
  Race(2).attacks[0] = 501;
  MakeBattle({1, 1}, {3, 2});  // 0, 1 party, 2 slot, 3, 4 enemies
  U(0).hp = 10;
  U(3).status = STATUS_SLEEP;  // cannot evade
  Command(COMMAND_ATTACK, 3 - 3, 3);  // party 0 hits enemy 3 (asleep: no roll)
  Command(COMMAND_ATTACK, 4, 1);      // enemy 4 (race 2) puts party 1 to sleep
  Command(COMMAND_ATTACK, 1, 3);      // party 1 slept: loses its action
  // Party 0: damage draw; enemy 4: hit roll on the awake party 1, no damage at power 0.
  Script({0, 0});
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(RandomScript_Remaining(), 0);
  int performs = 0;
  for (int i = 0; i < g_BattleObject->actions.GetCount(); ++i)
    performs += static_cast<const ActionCommand*>(g_BattleObject->actions.GetAt(i))->type == ACTION_PERFORM;
  EXPECT_EQ(performs, 2);
  EXPECT_FALSE(U(1).status & STATUS_SLEEP);  // restored

  // Woken by an earlier hit: the unit's own action of the turn is gone too.
  g_BattleObject->unitCommands.Free();
  U(3).status = STATUS_SLEEP;
  Command(COMMAND_ATTACK, 0, 3);  // wakes enemy 3
  Command(COMMAND_ATTACK, 3, 0);
  Script({0});
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(Queue().find("2:3,"), std::string::npos) << Queue();
}

TEST_F(Resolve, KilledActorsAndTargetsDoNothing) {
  MakeBattle({1}, {3, 3});  // 0 party, 1 slot, 2, 3 enemies
  ShowUnits();
  U(2).hp = 5;
  U(2).status = STATUS_SLEEP;
  U(0).hp = 5;
  U(0).status = STATUS_SLEEP;
  Command(COMMAND_ATTACK, 3, 0);  // kills party 0 (asleep)
  Command(COMMAND_ATTACK, 0, 2);  // the dead actor does nothing
  Script({0});
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(Queue().find("2:0,"), std::string::npos);
  EXPECT_NE(Queue().find("2:3,-1,0,500"), std::string::npos);
  EXPECT_NE(Queue().find(" 10"), std::string::npos);  // the party fell

  g_BattleObject->unitCommands.Free();
  U(0).hp = 100;
  U(0).status = 0;
  U(2).status = STATUS_SLEEP;
  Command(COMMAND_ATTACK, 0, 2);  // kills enemy 2
  Command(COMMAND_ATTACK, 0, 2);  // a second command on the fallen target vanishes
  Script({0});
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(RandomScript_Remaining(), 0);
  EXPECT_EQ(Asked().size(), 1u);
}

TEST_F(Resolve, LevelsAndCosts) {
  for (int id : {34, 31, 36}) {
    ItemRecord& t = Attack(id, 0);
    t.cost = static_cast<int16_t>(id == 31 ? -1 : 5);
    t.targetKind = 1;  // the user: nothing to roll
  }
  Attack(39, 0).targetKind = 1;  // the combination of races 1..3
  ItemRecord& potion = Item(4);
  potion.amount = 0;
  potion.targetKind = 1;
  MakeBattle({3, 1, 1}, {3});  // 0, 1, 2 party, 3 slot, 4 enemy
  U(0).mp = 12;
  g_ItemCounts[4] = 1;
  Command(COMMAND_TECHNIQUE, 0, -1, 34, -1);
  Command(COMMAND_TECHNIQUE, 1, -1, 31, -1);  // negative cost: all MP
  Command(COMMAND_ITEM, 2, -1, 4, -1);
  Command(COMMAND_TECHNIQUE, 4, -1, 34, -1);  // an enemy checks 0 but pays 5
  U(4).mp = 3;
  Script({});
  ASSERT_TRUE(MakeActionList());
  std::string q = Queue();
  EXPECT_NE(q.find("17:0,100,7,0,2 14 15:0 5:300 6 2:0,-1,-1,34,5,0,1"), std::string::npos) << q;
  EXPECT_NE(q.find("17:1,100,0,0,2"), std::string::npos) << q;
  EXPECT_NE(q.find("2:2,-1,-1,4,1,1,1"), std::string::npos) << q;
  EXPECT_NE(q.find("17:4,100,0,0,2"), std::string::npos) << q;
  EXPECT_EQ(g_ItemCounts[4], 0);
  EXPECT_EQ(U(0).score, 3 + 1);
  EXPECT_EQ(U(2).score, 3);

  // The item is used up; a technique beyond the MP left does nothing.
  g_BattleObject->unitCommands.Free();
  U(0).mp = 4;
  Command(COMMAND_ITEM, 2, -1, 4, -1);
  Command(COMMAND_TECHNIQUE, 0, -1, 36, -1);
  MakeActionList();
  EXPECT_EQ(Queue(), "");

  // A dual attack has level 10, and both pay.
  g_BattleObject->unitCommands.Free();
  FindItemOrAbility(39, FALSE)->cost = 2;
  Command(COMMAND_DUAL, 1, -1, 39, 0);
  Command(COMMAND_PARTNER, 0, 1);
  ASSERT_TRUE(MakeActionList());
  q = Queue();
  EXPECT_EQ(q.find("17:1,100,18,0,2 17:0,100,2,0,2 "), 0u) << q;
  EXPECT_NE(q.find("2:1,0,-1,39,10,0,1"), std::string::npos) << q;
}

TEST_F(Resolve, AttackChoiceAndHitCounts) {
  for (int r : {45, 61, 67, 4}) {
    RaceRecord& race = Race(r);
    race.attacks[0] = 510;
    race.attacks[1] = 511;
    race.attacks[2] = -512;  // the absolute value is used
    race.element = 0;
  }
  Race(4).secondAttackChance = 30;
  Race(67).secondAttackChance = 100;
  for (int id : {510, 511, 512}) Attack(id, 0).targetKind = 1;
  MakeBattle({1}, {45, 61, 67, 4});  // enemies 2..5
  struct Case {
    int actor;
    std::vector<int> draws;
    int id, level;
  } cases[] = {
      {2, {0}, 510, 1},    {2, {1, 1}, 511, 1}, {2, {1, 2}, 512, 1},  // race 45
      {3, {1}, 511, 2},    {3, {2}, 512, 1},                           // race 61
      {4, {}, 511, 2},                                                 // race 67: k + 1 hits
      {5, {29}, 511, 1},   {5, {30}, 510, 1},                          // 30 % second attack
  };
  for (const Case& c : cases) {
    g_BattleObject->actions.Free();
    UnitCommand cmd = {};
    cmd.kind = COMMAND_ATTACK;
    cmd.actor = static_cast<int16_t>(c.actor);
    cmd.target = 0;
    RandomScript_Begin(c.draws.data(), static_cast<int>(c.draws.size()));
    ASSERT_TRUE(MakeActionAttack(&cmd));
    EXPECT_EQ(RandomScript_Remaining(), 0) << c.actor;
    const ActionCommand* p = Perform();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->args[3], c.id) << c.actor;
    EXPECT_EQ(p->args[4], c.level) << c.actor;
  }
}

TEST_F(Resolve, EscapeRoll) {
  MakeBattle({1}, {2});
  for (auto [draw, success] : {std::pair{119, 1}, std::pair{120, 0}}) {
    g_BattleObject->actions.Free();
    UnitCommand c = {};
    c.kind = COMMAND_RUN;
    Script({draw});
    MakeEscape(&c);
    EXPECT_EQ(Asked(), std::vector<int>{150});  // 120 + 120 / 4
    EXPECT_EQ(Queue(), "12:1 5:300 3:0," + std::to_string(success));
  }
  U(2).hp = 0;  // no living enemy: e = 1
  g_BattleObject->actions.Free();
  UnitCommand c = {};
  Script({0});
  MakeEscape(&c);
  EXPECT_EQ(Asked(), std::vector<int>{121});
}

TEST_F(Resolve, EnemyPairJoinsOnEvenTurns) {
  Attack(529, 0).targetKind = 1;
  MakeBattle({1}, {51, 52});  // 2, 3
  g_BattleObject->turnCount = 2;
  Command(COMMAND_AUTO, 2, -1);
  Command(COMMAND_AUTO, 3, -1);
  Script({50});
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(RandomScript_Remaining(), 0);
  EXPECT_NE(Queue().find("2:2,3,-1,529,10,0,1"), std::string::npos) << Queue();
  EXPECT_EQ(U(3).command.kind, COMMAND_PARTNER);
  EXPECT_EQ(U(3).lastCommandKind, COMMAND_PARTNER);

  // Odd turn: plain attacks (target choice and rolls), no pair.
  g_BattleObject->unitCommands.Free();
  g_BattleObject->turnCount = 3;
  Command(COMMAND_AUTO, 2, -1);
  Command(COMMAND_AUTO, 3, -1);
  Script({1, 0, 0, 0, 1, 0, 0, 0});
  ASSERT_TRUE(MakeActionList());
  EXPECT_EQ(Queue().find(",529,"), std::string::npos);
}

TEST_F(Resolve, Race65ShuffleConditions) {
  MakeBattle({1}, {65});
  struct Case {
    int turn, hits;
    std::vector<int> draws;
    bool shuffle;
  } cases[] = {{1, 0, {}, true}, {2, 0, {}, false}, {2, 7, {}, true}, {2, 3, {0}, true}, {2, 3, {1}, false}};
  for (const Case& c : cases) {
    g_BattleObject->turnCount = c.turn;
    g_BattleObject->race65Hits = c.hits;
    Command(COMMAND_GUARD, 0, -1);
    RandomScript_Begin(c.draws.data(), static_cast<int>(c.draws.size()));
    MakeActionList();
    EXPECT_EQ(Queue() == "7", c.shuffle) << c.turn << " " << c.hits;
    if (c.hits == 3) {
      EXPECT_EQ(Asked(), std::vector<int>{5});
    }
    g_BattleObject->unitCommands.Free();
  }
  U(2).hp = 0;
  g_BattleObject->turnCount = 1;
  Command(COMMAND_GUARD, 0, -1);
  MakeActionList();
  EXPECT_EQ(Queue(), "");
}

class Sequence : public Resolve {
 protected:
  // Party member 0 attacks enemy 2 (asleep, so no evasion roll; damage draw 0).
  std::string Run(std::vector<int> draws = {0}, int targetHp = 100) {
    g_BattleObject->actions.Free();
    UnitCommand& c = U(0).command;
    c = UnitCommand{};
    c.kind = COMMAND_ATTACK;
    c.actor = 0;
    c.target = 2;
    U(2).status = STATUS_SLEEP;
    U(2).hp = static_cast<int16_t>(targetHp);
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    EXPECT_TRUE(MakeActionAttack(&c));
    EXPECT_EQ(RandomScript_Remaining(), 0);
    return Queue();
  }
};

TEST_F(Sequence, GoldenSequences) {
  MakeBattle({1}, {2, 2});  // 0 party, 1 slot, 2, 3 enemies
  ShowUnits();
  EXPECT_EQ(Run(), "14 15:0 5:300 6 2:0,-1,2,500,1,0,1 12:1 15:1 5:300");

  FindRace(1)->attackOffsets[0] = 1.5f;
  EXPECT_EQ(Run(), "14 1:0,6.5,2,1 6 2:0,-1,2,500,1,0,1 12:1 1:0,0,0,2");
  FindRace(1)->attackOffsets[0] = 0;

  AbilityRecord* a = FindItemOrAbility(500, FALSE);
  a->performFlags = 0x7;
  U(0).chainMember = 1;
  EXPECT_EQ(Run(), "15:1 5:300 12:0 13:0,0 4:1 6 2:0,-1,2,500,1,0,1 12:1 15:1 5:300");
  a->performFlags = 0;
  U(0).chainMember = 0;

  a->bitsA = STATUS_POISON;
  a->chanceA = 100;
  EXPECT_EQ(Run(), "14 15:0 5:300 6 2:0,-1,2,500,1,0,1 12:1 5:300 11:2,17 15:1 5:300");
  a->bitsA = 0;

  // The last enemy falls: defeat, then the side's end named by the actor.
  U(3).hp = 0;
  EXPECT_EQ(Run({0}, 10), "14 15:0 5:300 6 2:0,-1,2,500,1,0,1 12:1 8:1 15:1 5:300 6 12:1 9:0");
  EXPECT_EQ(U(0).score, 5);
  g_BattleObject->specialVictory = 1;
  EXPECT_EQ(Run({0}, 10), "14 15:0 5:300 6 2:0,-1,2,500,1,0,1 12:1 8:1 15:1 5:300 6 12:1 5:300 9:1000");
  g_BattleObject->specialVictory = 0;
}

TEST_F(Sequence, ScriptedWipeRunsMes5AndLoses) {
  MakeBattle({1}, {2});
  ShowUnits();
  g_BattleObject->flags = 0x1;
  g_BattleObject->turnCount = 2;  // turn 2, actor 0: the target falls with a chain
  // The chain makes the actor a chain member: no hit-count clear, a spark instead.
  EXPECT_EQ(Run({}, 100), "15:0 5:300 13:0,0 6 2:0,-1,2,500,1,0,1 12:1 8:1 15:1 5:300 6 12:1 5:300 5:300 18:/mes5 5:300 10");
}

TEST_F(Sequence, SideEndFollowsTheWipedSide) {
  MakeBattle({1, 1}, {2, 2});  // 0, 1 party, 2 slot, 3, 4 enemies
  BattleUnit& slot = U(2);
  slot.present = 1;
  slot.hp = slot.maxHp = 100;
  slot.status = STATUS_CONFUSION;
  U(0).hp = 0;
  U(1).hp = 5;
  U(1).status = STATUS_SLEEP;
  UnitCommand c = {};
  c.kind = COMMAND_ATTACK;
  c.actor = 2;
  c.target = 1;
  // A confused summon fells the last party member: the party has lost.
  Script({0});
  ASSERT_TRUE(MakeDamage(0, &c, 2, -1, 1, 500, 1, FALSE));
  std::string q = Queue();
  EXPECT_EQ(q.substr(q.size() - 3), " 10") << q;

  // A confused enemy fells the last enemy: a living party member poses.
  g_BattleObject->actions.Free();
  U(1).hp = 100;
  U(0).hp = 100;
  U(4).hp = 0;
  U(3).status = STATUS_SLEEP;
  U(3).hp = 5;
  c.actor = 3;
  c.target = 3;
  Script({0, 1});
  ASSERT_TRUE(MakeDamage(0, &c, 3, -1, 3, 500, 1, FALSE));
  q = Queue();
  EXPECT_EQ(q.substr(q.size() - 4), " 9:1") << q;
}

}  // namespace
}  // namespace battle_test

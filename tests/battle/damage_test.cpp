// Battle rules on one target: the damage formula, evasion, leaders' thresholds and chains.
#include "battle_fixture.h"

namespace battle_test {
namespace {

// Plays attacks with ability 500 and compares the HP lost, the result entry and the units' state
// with worked values. Each test builds a small battle, edits the shared records and units in place
// and, where Random is asked, feeds it fixed draws, so the outcome is exact. Hit wraps one attack
// with evasion switched off; the evasion and chain tests call RollHit, CheckElementChain or
// ApplyAttack directly.
class Damage : public BattleTest {
 protected:
  // Unit 0 (party, race 1) attacks unit 2 (enemy, race 2) with ability 500.
  void SetUp() override {
    Attack(500, 100);
    Race(2).element = 0;
  }
  // Returns the HP the target lost. The entry starts as a miss, so a hit outcome must come from
  // ApplyAttack. The TRUE argument skips the evasion roll, which leaves an ordinary hit one draw,
  // the extra damage point. A leftover draw fails the test, so the list also states how often
  // Random must be asked.
  int Hit(BattleUnit& actor, BattleUnit& target, std::vector<int> draws, ActionResult* out = nullptr,
          int kind = COMMAND_ATTACK) {
    ActionResult entries[8] = {};
    ResultList results = {0, 8, entries};
    ActionResult entry = {&target, target.hp, target.mp, target.status, OUTCOME_MISS, RESULT_RESERVED, 0, 0};
    AilmentRolls inflict = {};
    UnitCommand c = {};
    c.kind = static_cast<int16_t>(kind);
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    int before = target.hp;
    ApplyAttack(&c, FindItemOrAbility(500, FALSE), &results, &actor, &target, &entry, &inflict, TRUE, &actor);
    EXPECT_EQ(RandomScript_Remaining(), 0);
    EXPECT_FALSE(RandomScript_Broken());
    if (out) *out = entry;
    return before - target.hp;
  }
};

TEST_F(Damage, FormulaCases) {
  // Read the rows against the plain one: 26 with draw 0 and 27 with draw 1. Each element piece
  // halves in whole numbers, so two pieces turn 26 into 13 and then 6.
  struct Case {
    const char* what;
    int power;
    uint16_t status;
    int strength;
    bool strong, opposed;
    int pieces;
    int chain;
    int draw;
    int damage;
  } cases[] = {
      {"plain", 100, 0, 10, false, false, 0, 0, 0, 26},
      {"plain with the extra point", 100, 0, 10, false, false, 0, 0, 1, 27},
      {"defence up", 100, STATUS_DEF_UP, 10, false, false, 0, 0, 0, 15},
      {"and guard", 100, STATUS_DEF_UP | STATUS_GUARD, 10, false, false, 0, 0, 0, 9},
      {"strong", 100, 0, 10, true, false, 0, 0, 0, 37},
      {"strong and opposed", 100, 0, 10, true, true, 0, 0, 0, 52},
      {"one element piece", 100, 0, 10, false, false, 1, 0, 0, 13},
      {"two element pieces", 100, 0, 10, false, false, 2, 0, 0, 6},
      {"power 150", 150, 0, 10, false, false, 0, 0, 0, 41},
      {"power 50", 50, 0, 10, false, false, 0, 0, 0, 10},
      {"chain of two", 100, 0, 10, false, false, 0, 2, 0, 85},
      {"attack 101 leaves the extra point", 100, 0, 101, false, false, 0, 0, 1, 1},
  };
  ItemRecord& shield = Item(7);
  shield.kind = ITEM_KIND_EQUIPMENT;
  shield.chanceB = 3;  // halves element 3
  Race(1).element = 1;  // opposed to element 3
  MakeBattle({1}, {2});
  // The enemy (unit 2) attacks the party member (unit 0), who can wear element pieces.
  BattleUnit& actor = U(2);
  BattleUnit& target = U(0);
  for (const Case& c : cases) {
    AbilityRecord* a = FindItemOrAbility(500, FALSE);
    a->amount = static_cast<int16_t>(c.power);
    a->strongMask = c.strong ? 0x01 : 0;
    a->element = static_cast<int16_t>(c.opposed || c.pieces ? 3 : 0);
    target.status = c.status;
    // Refilled for each row: together the rows take 322 HP, while the largest, 85, still leaves
    // the target alive.
    target.hp = 100;
    target.chainCount = static_cast<int16_t>(c.chain);
    // A hit can store its element here, so it is cleared to keep a row from continuing a chain by
    // itself. The chain row gets its 85 from the count and membership set by hand.
    target.lastElement = 0;
    actor.chainMember = c.chain > 0;
    actor.strength = static_cast<int16_t>(c.strength);
    g_Players[0].arm = c.pieces >= 1 ? 7 : 0;
    g_Players[0].body = c.pieces >= 2 ? 7 : 0;
    FindRace(1)->element = static_cast<int16_t>(c.pieces ? 0 : 1);  // pieces without the opposition
    EXPECT_EQ(Hit(actor, target, {c.draw}), c.damage) << c.what;
  }
}

TEST_F(Damage, NoDamageCases) {
  ItemRecord& ward = Item(8);
  ward.kind = ITEM_KIND_EQUIPMENT;
  ward.noEffectMask = 0x01;  // the wearer cannot damage kind 0x01
  Race(65);
  MakeBattle({1}, {2, 65});
  ActionResult e;
  // A race-65 follower takes no damage and asks no Random.
  EXPECT_EQ(Hit(U(0), U(3), {}, &e), 0);
  EXPECT_EQ(e.outcome, OUTCOME_HIT);
  // Ward equipment of the attacker.
  g_Players[0].arm = 8;
  EXPECT_EQ(Hit(U(0), U(2), {}, &e), 0);
  g_Players[0].arm = 0;
  // The ability does not affect the target's kind: outcome 0, nothing else.
  FindItemOrAbility(500, FALSE)->noEffectMask = 0x01;
  // Both values are planted because a hit can clear them; finding them unchanged shows that the
  // attack had no side effects either.
  U(2).status = STATUS_SLEEP;
  U(2).notHit = 1;
  EXPECT_EQ(Hit(U(0), U(2), {}, &e), 0);
  EXPECT_EQ(e.outcome, OUTCOME_NO_EFFECT);
  EXPECT_EQ(U(2).status, STATUS_SLEEP);
  EXPECT_EQ(U(2).notHit, 1);
}

// Random (132) is asked once and draws below 120 hit. So 119 and 120 lie on either side of the
// border, and 0 and 131 are the ends of the range.
TEST_F(Damage, EvasionRoll) {
  MakeBattle({1}, {2});
  struct Case {
    int draw;
    BOOL hit;
  } cases[] = {{119, TRUE}, {120, FALSE}, {0, TRUE}, {131, FALSE}};
  for (const Case& c : cases) {
    Script({c.draw});
    EXPECT_EQ(RollHit(&U(0), &U(2)), c.hit) << c.draw;
    EXPECT_EQ(Asked(), std::vector<int>{132});
  }
  U(2).status = STATUS_SLEEP;  // a defender that cannot act never evades
  Script({});
  EXPECT_TRUE(RollHit(&U(0), &U(2)));
  EXPECT_TRUE(Asked().empty());
}

TEST_F(Damage, MissesOnlyWhenEvasionMayRoll) {
  MakeBattle({1}, {2});
  AbilityRecord* a = FindItemOrAbility(500, FALSE);
  // Unlike Hit, this passes FALSE, which lets evasion roll first. HP is refilled on each call, but
  // the status stays with the caller because it decides whether a roll happens.
  auto attack = [&](int kind, int power, std::vector<int> draws) {
    a->amount = static_cast<int16_t>(power);
    ActionResult entries[4] = {};
    ResultList results = {0, 4, entries};
    ActionResult entry = {&U(2), 100, 20, U(2).status, OUTCOME_MISS, RESULT_RESERVED, 0, 0};
    AilmentRolls inflict = {};
    UnitCommand c = {};
    c.kind = static_cast<int16_t>(kind);
    U(2).hp = 100;
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    ApplyAttack(&c, a, &results, &U(0), &U(2), &entry, &inflict, FALSE, &U(0));
    EXPECT_EQ(RandomScript_Remaining(), 0) << kind << " " << power;
    return entry.outcome;
  };
  U(2).status = STATUS_SLEEP | STATUS_BERSERK;
  EXPECT_EQ(attack(COMMAND_ATTACK, 100, {131}), OUTCOME_HIT);  // asleep: no roll, only damage
  U(2).status = 0;
  // Awake, the target gets the evasion roll: the same 131 now misses, and no damage draw follows.
  EXPECT_EQ(attack(COMMAND_ATTACK, 100, {131}), OUTCOME_MISS);
  EXPECT_EQ(U(2).charge, 50);
  EXPECT_EQ(attack(COMMAND_DUAL, 100, {0}), OUTCOME_HIT);  // a dual attack never misses
  U(2).status = STATUS_BERSERK;
  EXPECT_EQ(attack(COMMAND_ATTACK, 0, {}), OUTCOME_HIT);  // power 0: no roll, no damage
  EXPECT_EQ(U(2).hp, 100);
  EXPECT_EQ(U(2).status, 0);  // but sleep and berserk end
}

TEST_F(Damage, LeaderThresholds) {
  MakeBattle({1}, {2});
  BattleUnit& t = U(2);
  t.leader = 1;
  // At defence 22 a hit takes 14 HP. From 100 to 86 it passes 90, from 86 to 72 it passes 75, and
  // from 72 to 58 it stays between 75 and 50, so 0 is reported. The last row gives -1 in place of
  // a percentage.
  struct Step {
    int defence, hpBefore, threshold;
  } steps[] = {
      {22, 100, 90}, {22, 86, 75}, {22, 72, 0},  // 58 % crosses nothing new
      {10, 66, 50},  {10, 46, 25}, {10, 31, 10}, {10, 26, -1},
  };
  for (const Step& s : steps) {
    t.defence = static_cast<int16_t>(s.defence);
    t.hp = static_cast<int16_t>(s.hpBefore);
    ActionResult e;
    Hit(U(0), t, {0}, &e);
    EXPECT_EQ(e.threshold, s.threshold) << s.hpBefore;
  }
  EXPECT_EQ(g_BattleObject->race65Hits, 0);
}

TEST_F(Damage, Race65LeaderCountsHits) {
  Race(65);
  MakeBattle({1}, {65});
  // A race-65 leader takes the damage draw that a follower of that race does not ask for, and each
  // hit raises the battle's counter.
  U(2).leader = 1;
  Hit(U(0), U(2), {0});
  Hit(U(0), U(2), {0});
  EXPECT_EQ(g_BattleObject->race65Hits, 2);
}

TEST_F(Damage, ElementChains) {
  MakeBattle({1}, {2});
  BattleUnit& t = U(2);
  AbilityRecord* a = FindItemOrAbility(500, FALSE);
  // A chain continues when the element is one step after the last in the circle 1, 2, 3, 4 and the
  // actor's own side, here 0, acted last. So 2 after 1 chains and 3 after 1 does not.
  struct Case {
    int element, last, previousSide;
    BOOL chain;
  } cases[] = {
      {1, 4, 0, TRUE},   // 4 wraps to 1
      {2, 1, 0, TRUE},   {3, 1, 0, FALSE}, {2, 1, 1, FALSE},  // the enemies acted last
      {2, 0, 0, FALSE},  // nothing to continue
      {0, 3, 0, FALSE},  {6, 1, 0, TRUE},                     // 6 brings itself to 2
  };
  for (const Case& c : cases) {
    a->element = static_cast<int16_t>(c.element);
    t.lastElement = static_cast<int16_t>(c.last);
    t.previousSide = static_cast<int16_t>(c.previousSide);
    int e = -1;
    BOOL opposed = TRUE;
    EXPECT_EQ(CheckElementChain(nullptr, &U(0), &t, a, &e, &opposed), c.chain) << c.element << " " << c.last;
  }
  // Opposed pairs: the target's element two steps on.
  const int pairs[4][2] = {{1, 3}, {2, 4}, {3, 1}, {4, 2}};
  for (auto& p : pairs) {
    FindRace(2)->element = static_cast<int16_t>(p[0]);
    for (int e = 1; e <= 4; ++e) {
      a->element = static_cast<int16_t>(e);
      int got = 0;
      BOOL opposed = FALSE;
      CheckElementChain(nullptr, &U(0), &t, a, &got, &opposed);
      EXPECT_EQ(opposed, e == p[1]) << p[0] << " " << e;
    }
  }
  // A negative element takes the acting race's.
  a->element = -1;
  FindRace(1)->element = 3;
  int got = 0;
  BOOL opposed = FALSE;
  CheckElementChain(nullptr, &U(0), &t, a, &got, &opposed);
  EXPECT_EQ(got, 3);
}

TEST_F(Damage, ChainGrowsChargesAndMembers) {
  MakeBattle({1, 3}, {2});  // 0, 1 party, 2 summon slot, 3 enemy
  BattleUnit& t = U(3);
  AbilityRecord* a = FindItemOrAbility(500, FALSE);
  a->element = 2;
  t.lastElement = 1;
  t.previousSide = 0;
  U(0).previousUnit = &U(1);
  // The starting charges differ to tell the gains apart: both units end at 50, the actor by
  // gaining 50 and the previous one by gaining 25.
  U(0).charge = 0;
  U(1).charge = 25;
  ActionResult entries[4] = {};
  ResultList results = {0, 4, entries};
  ActionResult entry = {&t, t.hp, t.mp, t.status, OUTCOME_MISS, RESULT_RESERVED, 0, 0};
  AilmentRolls inflict = {};
  UnitCommand c = {};
  c.kind = COMMAND_ATTACK;
  Script({0});
  ApplyAttack(&c, a, &results, &U(0), &t, &entry, &inflict, TRUE, &U(0));
  EXPECT_EQ(entry.chain, 1);
  EXPECT_EQ(U(0).chainMember, 1);
  EXPECT_EQ(U(0).charge, 50);
  EXPECT_EQ(U(1).chainMember, 1);  // the previous actor joins the chain's start
  EXPECT_EQ(U(1).charge, 50);
  EXPECT_EQ(t.chainCount, 1);
  EXPECT_EQ(t.lastElement, 2);
  EXPECT_EQ(t.notHit, 0);

  // The next link: element 3 on a chain of one; the charge grows by 25 + 25 x 1.
  a->element = 3;
  // The entry is reused, so the first hit's 1 would otherwise satisfy the next check. The target's
  // lastElement is left alone, because this link builds on the 2 stored there.
  entry.chain = 0;
  Script({0});
  ApplyAttack(&c, a, &results, &U(0), &t, &entry, &inflict, TRUE, &U(0));
  EXPECT_EQ(entry.chain, 1);
  EXPECT_EQ(U(0).charge, 100);
  // The previous actor gains charge only when the chain starts, so this link leaves it at 50.
  EXPECT_EQ(U(1).charge, 50);
  EXPECT_EQ(t.chainCount, 2);
}

}  // namespace
}  // namespace battle_test

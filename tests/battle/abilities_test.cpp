// Battle rules of reach and effect: ailments, special abilities, drain, target sets, the fall
// of a leaderless side and the enemies' choice of target.
#include "battle_fixture.h"
#include "core/messages.h"

namespace battle_test {
namespace {

class Abilities : public BattleTest {
 protected:
  // Applies ability `id` of unit `actor` to unit `target`; the entries written.
  std::vector<ActionResult> Apply(int id, int actor, int target, std::vector<int> draws, AilmentList* ailments = nullptr,
                                  int kind = COMMAND_TECHNIQUE) {
    entries_.assign(12, ActionResult{});
    ResultList results = {0, 12, entries_.data()};
    AilmentList local = {};
    UnitCommand c = {};
    c.kind = static_cast<int16_t>(kind);
    c.actor = static_cast<int16_t>(actor);
    c.target = static_cast<int16_t>(target);
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    ApplyAbility(&c, FindItemOrAbility(id, FALSE), &results, &U(actor), &U(target), ailments ? ailments : &local,
                 &U(actor));
    EXPECT_EQ(RandomScript_Remaining(), 0) << id;
    EXPECT_FALSE(RandomScript_Broken()) << id;
    return {entries_.begin(), entries_.begin() + results.count};
  }
  std::vector<ActionResult> entries_;
};

TEST_F(Abilities, InflictionChancesRefusalsAndRepeats) {
  ItemRecord& lull = Attack(600, 0);  // power 0: carries ailments only
  lull.bitsA = STATUS_SLEEP;
  lull.chanceA = 60;
  Race(3).kindMask = 0x01 | (STATUS_SLEEP << 8);  // immune to sleep
  MakeBattle({1}, {2, 3});                        // 0 party, 1 summon slot, 2, 3 enemies
  BattleUnit& t = U(2);

  // 60 % of a party member: one roll; the new sleep stores -15 and is voiced.
  AilmentList ailments = {};
  auto e = Apply(600, 0, 2, {59}, &ailments);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].outcome, OUTCOME_HIT);
  EXPECT_TRUE(t.status & STATUS_SLEEP);
  EXPECT_EQ(t.durations[1], -15);
  ASSERT_EQ(ailments.count, 1);
  EXPECT_EQ(ailments.entries[0], (16 << 16) | 2);

  // Any attack wakes a sleeper first, so repeats show on poison (also base 15): the word moves
  // halfway to the base, 25 -> 20 and 10 -> 13, and no new voice.
  FindItemOrAbility(600, FALSE)->bitsA = STATUS_POISON;
  t.status = STATUS_POISON;
  for (auto [word, want] : {std::pair{25, 20}, std::pair{10, 13}}) {
    t.durations[2] = static_cast<int16_t>(word);
    ailments = {};
    Apply(600, 0, 2, {0}, &ailments);
    EXPECT_EQ(t.durations[2], want) << word;
    EXPECT_EQ(ailments.count, 0);
  }
  FindItemOrAbility(600, FALSE)->bitsA = STATUS_SLEEP;

  // The summon doubles every chance: 120 % asks nothing.
  t.status = 0;
  U(1).present = 1;
  U(1).hp = 50;
  Apply(600, 1, 2, {});
  EXPECT_TRUE(t.status & STATUS_SLEEP);

  // Refusals: the race's immunity, a leader, and no roll lost on them.
  Apply(600, 0, 3, {0});
  EXPECT_FALSE(U(3).status & STATUS_SLEEP);
  t.status = 0;
  t.leader = 1;
  Apply(600, 0, 2, {0});
  EXPECT_FALSE(t.status & STATUS_SLEEP);
}

TEST_F(Abilities, FrozenAndStoneStoreNeverWearingOff) {
  ItemRecord& ice = Attack(601, 0);
  ice.bitsA = STATUS_FROZEN;
  ice.chanceA = 100;
  MakeBattle({1}, {2});
  Apply(601, 0, 2, {});
  EXPECT_EQ(U(2).durations[5], -1);
  EXPECT_EQ(RollAilmentDurations(&U(2)), 0);
  EXPECT_EQ(U(2).durations[5], -1);
}

TEST_F(Abilities, InstantDefeatAndRevival) {
  ItemRecord& doom = Attack(602, 0);
  doom.bitsA = STATUS_DOWN;
  doom.chanceA = 100;
  ItemRecord& life = Ability(603);
  life.kind = ITEM_KIND_RECOVERY;
  life.amount = 30;
  life.bitsB = STATUS_DOWN;
  Race(4).kindMask = 0x101;  // immune to instant defeat
  MakeBattle({1, 5}, {2, 4});  // 0, 1 party, 2 slot, 3, 4 enemies
  auto e = Apply(602, 0, 3, {});
  EXPECT_EQ(U(3).hp, 0);
  EXPECT_EQ(e[0].hp, 0);
  EXPECT_EQ(e[0].outcome, OUTCOME_HIT);
  Apply(602, 0, 4, {});
  EXPECT_EQ(U(4).hp, 100);

  U(1).hp = 0;
  U(1).status = STATUS_DOWN;
  e = Apply(603, 0, 1, {});
  ASSERT_EQ(e.size(), 1u);
  EXPECT_GT(U(1).hp, 0);
  EXPECT_FALSE(U(1).status & STATUS_DOWN);
  EXPECT_EQ(e[0].hp, U(1).hp);
}

TEST_F(Abilities, SpecialAbilities) {
  ItemRecord& lull = Ability(13);
  lull.kind = ITEM_KIND_SPECIAL;
  lull.amount = 30;  // sleep chance
  lull.bitsA = 20;   // down chance
  for (int id : {22, 46, 61}) Ability(id).kind = ITEM_KIND_SPECIAL;
  Race(11).kindMask = 0x10;  // the kind ability 46 fells
  RaceRecord& thief = Race(9);
  thief.stealItem = 5;
  thief.stealChance = 40;
  thief.befriendFactor = 50;
  Item(5);
  Race(170);  // no friend-flag slot
  MakeBattle({1}, {9, 9, 170, 11});  // 0 party, 1 slot, 2, 3, 4, 5 enemies

  auto e = Apply(13, 0, 2, {29});  // the sleep roll wins; the sleep itself is certain
  EXPECT_EQ(e[0].outcome, OUTCOME_SPECIAL);
  EXPECT_TRUE(U(2).status & STATUS_SLEEP);
  e = Apply(13, 0, 3, {30, 19});  // down instead
  EXPECT_EQ(e[0].outcome, OUTCOME_HIT);
  EXPECT_EQ(U(3).hp, 0);

  // 46 fells kind 0x10 at 90 %, not a leader, and not other kinds.
  e = Apply(46, 0, 5, {89});
  EXPECT_EQ(U(5).hp, 0);
  EXPECT_EQ(e[0].outcome, OUTCOME_HIT);
  EXPECT_EQ(U(5).charge, 50);
  U(5).hp = 100;
  U(5).leader = 1;
  e = Apply(46, 0, 5, {});
  EXPECT_EQ(U(5).hp, 100);
  e = Apply(46, 0, 2, {});
  EXPECT_EQ(e[0].outcome, OUTCOME_MISS);

  // Stealing: 40 % becomes 60 % from a sleeper; a second try finds nothing.
  g_ItemCounts[5] = 2;
  U(2).stealRule = 200;
  e = Apply(61, 0, 2, {59});
  EXPECT_EQ(e[0].outcome, OUTCOME_HIT);
  EXPECT_EQ(g_ItemCounts[5], 3);
  EXPECT_STREQ(g_BattleText, "Found item5!");
  EXPECT_EQ(U(2).stealRule, 202);
  e = Apply(61, 0, 2, {});
  EXPECT_EQ(e[0].outcome, OUTCOME_MISS);
  EXPECT_STREQ(g_BattleText, g_MessageText[89]);
  EXPECT_EQ(U(2).charge, 50);

  // Befriending: a = (100 + 40) x 50 / 50 = 140, b = 140: Random (280) < 140 wins.
  U(3).hp = 100;
  g_FriendFlags[9] = 0;
  e = Apply(22, 0, 3, {139});
  EXPECT_EQ(e[0].outcome, OUTCOME_HIT);
  EXPECT_EQ(e[0].hp, -1);
  EXPECT_EQ(g_FriendFlags[9], 0x101);
  U(4).hp = 100;
  e = Apply(22, 0, 4, {});  // a race without a friend flag cannot be befriended
  EXPECT_EQ(e[0].outcome, OUTCOME_MISS);
  EXPECT_STREQ(g_BattleText, g_MessageText[90]);
}

TEST_F(Abilities, DrainTakesHalfOfTheSumAndHealsTheDrainer) {
  ItemRecord& drain = Ability(604);
  drain.kind = ITEM_KIND_DRAIN;
  drain.amount = 20;  // (HP + max HP) x 20 / 200
  MakeBattle({1}, {2});
  U(0).hp = 50;
  U(2).status = STATUS_SLEEP;  // cannot evade; woken by the drain
  auto e = Apply(604, 0, 2, {0});
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].unit, &U(0));
  EXPECT_EQ(e[0].outcome, OUTCOME_GAIN);
  EXPECT_EQ(U(0).hp, 70);
  EXPECT_EQ(e[1].outcome, OUTCOME_HIT);
  EXPECT_EQ(U(2).hp, 80);
  EXPECT_EQ(U(2).status, 0);
  e = Apply(604, 0, 2, {0, 3});  // hit roll, then the 1-in-4 fails
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].outcome, OUTCOME_MISS);
}

class Targets : public BattleTest {
 protected:
  // The units ability `id` of the actor reaches, as the result entries' indices.
  std::vector<int> Reached(int id, int actor, int target, std::vector<int> draws) {
    UnitCommand& c = U(actor).command;
    c = UnitCommand{};
    c.kind = COMMAND_TECHNIQUE;
    c.actor = static_cast<int16_t>(actor);
    c.target = static_cast<int16_t>(target);
    AbilityRecord* a = FindItemOrAbility(id, FALSE);
    int count = 0, ailment = 0;
    Vec3 focus;
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    ActionResult* r = ResolveTargets(&c, &a, &count, &ailment, &focus, nullptr, nullptr);
    EXPECT_EQ(RandomScript_Remaining(), 0) << id;
    std::vector<int> units;
    for (int i = 0; i < count; ++i) units.push_back(r[i].unit->index);
    focus_ = focus;
    std::free(r);
    return units;
  }
  Vec3 focus_;
};

TEST_F(Targets, KindsAndSides) {
  // A recovery of no power: every reached unit gets an entry, none of them changes.
  for (int kind = 0; kind <= 4; ++kind) {
    ItemRecord& r = Ability(700 + kind);
    r.kind = ITEM_KIND_RECOVERY;
    r.amount = 0;
    r.targetKind = static_cast<uint16_t>(kind);
  }
  ItemRecord& other = Ability(710);
  other = Ability(702);
  other.id = 710;
  other.targetKind = 0x102;
  MakeBattle({1, 2}, {3, 4, 5});  // 0, 1 party, 2 slot, 3-5 enemies
  EXPECT_EQ(Reached(700, 0, 4, {}), std::vector<int>{4});
  EXPECT_EQ(Reached(701, 0, -1, {}), std::vector<int>{0});
  EXPECT_EQ(Reached(702, 0, -1, {}), std::vector<int>{1});  // the side but the user
  EXPECT_EQ(Reached(703, 0, -1, {}), (std::vector<int>{0, 1}));
  EXPECT_EQ(Reached(710, 0, -1, {}), (std::vector<int>{3, 4, 5}));  // 0x100: the other side
  EXPECT_EQ(Reached(703, 0, 4, {}), (std::vector<int>{3, 4, 5}));  // a chosen target names the side
  EXPECT_FLOAT_EQ(focus_.z, 4.0f);
  // Five hits by an enemy on the two party members: Random (6). Hit 0 finds unit 1; hit 1 draws
  // 1 (found before), 5 (far past, drawn again) and 0; hits 2 to 4 miss twice near the end.
  EXPECT_EQ(Reached(704, 3, 0, {1, 1, 5, 0, 2, 3, 3, 3, 3, 3}), (std::vector<int>{1, 0}));
}

TEST_F(Targets, FiveHitsRedrawFarMissesAtMost16Times) {
  ItemRecord& r = Ability(704);
  r.kind = ITEM_KIND_RECOVERY;
  r.amount = 0;
  r.targetKind = 4;
  MakeBattle({1}, {3, 4, 5});  // the enemies 2, 3, 4 attack side 0: one living unit
  // n = 1: Random (4). Hit 0: 3 is far (3 - 1 > 1) and redraws forever, cut at 16 draws.
  std::vector<int> draws(16, 3);
  for (int h = 1; h < 5; ++h) draws.insert(draws.end(), {2, 2});  // near misses: two tries each
  EXPECT_EQ(Reached(704, 2, 0, draws), std::vector<int>{});
  EXPECT_EQ(Asked().size(), 24u);
}

TEST_F(Targets, LeaderlessSideFalls) {
  MakeBattle({1}, {2, 3, 4});  // 0 party, 1 slot, 2 leader, 3, 4
  U(2).leader = 1;
  U(2).status = STATUS_STONE;  // the last leader stands no more
  U(3).hp = 0;                 // already down: no entry
  ActionResult entries[6] = {};
  entries[0] = ActionResult{&U(4), 40, 20, 0, OUTCOME_NO_EFFECT, RESULT_RESERVED, 0, 0};
  ResultList results = {1, 6, entries};
  DefeatLeaderlessSide(&results);
  ASSERT_EQ(results.count, 2);
  EXPECT_EQ(entries[0].outcome, OUTCOME_DEFEATED);  // 0 becomes -1
  EXPECT_EQ(entries[0].hp, 0);
  EXPECT_EQ(entries[1].unit, &U(2));
  EXPECT_EQ(entries[1].outcome, OUTCOME_DEFEATED);
  EXPECT_EQ(U(2).hp + U(4).hp, 0);
  EXPECT_EQ(U(0).hp, 100);  // the party has no leader

  // A standing leader keeps its side.
  U(2).status = 0;
  U(2).hp = U(4).hp = 100;
  results.count = 0;
  DefeatLeaderlessSide(&results);
  EXPECT_EQ(results.count, 0);
}

class EnemyTarget : public BattleTest {};

TEST_F(EnemyTarget, RulesTiesAndTheRandomChoice) {
  MakeBattle({1}, {2, 3, 4});  // enemies 2, 3, 4
  struct Values {
    int hp, mp, str, def, dex, guts;
  } v[3] = {{50, 10, 10, 30, 5, 10}, {20, 20, 30, 10, 10, 30}, {90, 0, 20, 20, 30, 20}};
  for (int i = 0; i < 3; ++i) {
    BattleUnit& u = U(2 + i);
    u.hp = static_cast<int16_t>(v[i].hp);
    u.mp = static_cast<int16_t>(v[i].mp);
    u.strength = static_cast<int16_t>(v[i].str);
    u.defence = static_cast<int16_t>(v[i].def);
    u.dexterity = static_cast<int16_t>(v[i].dex);
    u.guts = static_cast<int16_t>(v[i].guts);
  }
  const int want[16] = {0, 0, 0, 0, 4, 3, 3, 4, 3, 2, 2, 3, 4, 2, 3, 2};
  for (int rule = 4; rule <= 15; ++rule) {
    Script({0});
    EXPECT_EQ(ChooseEnemyTarget(&U(0), rule, 1, FALSE), want[rule]) << rule;
    EXPECT_EQ(Asked(), std::vector<int>{3});
  }
  // Random (3) = 1, or a rule without a value: the k-th living candidate.
  Script({1, 2});
  EXPECT_EQ(ChooseEnemyTarget(&U(0), 5, 1, FALSE), 4);
  Script({0, 1});
  EXPECT_EQ(ChooseEnemyTarget(&U(0), 2, 1, FALSE), 3);
  Script({0});
  EXPECT_EQ(ChooseEnemyTarget(&U(0), 0, 1, FALSE), 2);
  EXPECT_EQ(Asked(), std::vector<int>{3});
  // Self not allowed: an enemy choosing among its own side skips itself in the random choice,
  // but rule 5 may still give its own index.
  Script({1});
  EXPECT_EQ(ChooseEnemyTarget(&U(2), 0, 1, FALSE), 4);
  Script({0});
  EXPECT_EQ(ChooseEnemyTarget(&U(3), 5, 1, FALSE), 3);
  // Ties: the first of equal units; a zero maximum is 0 %.
  U(3).hp = 50;
  Script({0});
  EXPECT_EQ(ChooseEnemyTarget(&U(0), 5, 1, FALSE), 2);
  U(4).maxMp = 0;
  U(4).mp = 5;
  Script({0});
  EXPECT_EQ(ChooseEnemyTarget(&U(0), 7, 1, FALSE), 4);
  // All dead: -1 whatever the rule.
  for (int i = 2; i <= 4; ++i) U(i).hp = 0;
  for (int rule : {0, 4, 15}) {
    Script({0, 0});
    EXPECT_EQ(ChooseEnemyTarget(&U(0), rule, 1, FALSE), -1) << rule;
  }
}

class Summon : public BattleTest {};

TEST_F(Summon, TheSlotEntersWithACopyOfTheRace) {
  ItemRecord& call = Ability(21);
  call.kind = ITEM_KIND_SPECIAL;
  call.cost = 0;
  call.targetKind = 0;
  ItemRecord& pick = Ability(530);  // a random pick of 520..522
  pick.kind = ITEM_KIND_RANDOM;
  pick.amount = 520;
  pick.bitsA = 3;
  for (int id : {520, 521, 522}) {
    ItemRecord& a = Attack(id, 0);
    a.targetKind = 0x103;  // every enemy
  }
  RaceRecord& friendRace = Race(9);
  friendRace.attacks[2] = 530;
  friendRace.summonCost = 5;
  MakeBattle({2}, {3, 3});  // 0 summoner, 1 slot, 2, 3 enemies
  UnitCommand& c = U(0).command;
  c = UnitCommand{};
  c.kind = COMMAND_TECHNIQUE;
  c.actor = 0;
  c.target = -1;
  c.id = 21;
  c.second = -1;
  c.fourth = 9;
  RaceRecord* table100 = g_SummonRace;
  Script({1});
  ASSERT_TRUE(MakeActionEffects(&c));
  EXPECT_EQ(RandomScript_Remaining(), 0);
  BattleUnit& slot = U(1);
  ASSERT_NE(g_BattleObject->summonRace, nullptr);
  EXPECT_EQ(slot.race, g_BattleObject->summonRace);
  EXPECT_EQ(slot.race->id, 9);
  EXPECT_EQ(slot.race->attacks[2], 521);
  EXPECT_EQ(FindRace(9)->attacks[2], 530);  // the table is left alone
  EXPECT_EQ(g_SummonRace, table100);
  EXPECT_EQ(g_SummonRace->id, 100);
  EXPECT_EQ(slot.present, 1);
  EXPECT_EQ(slot.hp, 100);
  EXPECT_EQ(slot.maxHp, 100);
  EXPECT_EQ(slot.command.kind, COMMAND_ATTACK);
  EXPECT_EQ(slot.command.fourth, 9);
  EXPECT_EQ(FindItemOrAbility(21, FALSE)->targetKind, 0x103);
  std::string q = Queue();
  EXPECT_EQ(q.find("17:0,100,15,0,2"), 0u) << q;        // the summoner pays 5
  EXPECT_NE(q.find("2:0,-1,-1,21,2,0,2"), std::string::npos) << q;  // both enemies reached

  // An unknown race fails the action with a log line.
  c.fourth = 77;
  Script({});
  AbilityRecord* a = FindItemOrAbility(21, FALSE);
  int count = 0, ailment = 0;
  Vec3 focus;
  EXPECT_EQ(MakeSummonDamage(&c, &a, &count, &ailment, &focus), nullptr);
}

}  // namespace
}  // namespace battle_test

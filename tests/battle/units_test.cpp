// Battle units: sides and states, equipment, effective values, the status setter, voices.
#include "battle_fixture.h"

namespace battle_test {
namespace {

// MakeBattle takes the party's races and then the enemies'. Units are numbered party first, then
// one summon slot, then enemies, so with one party member the first enemy is unit 2 and with two
// it is unit 3. Equipment is worn by writing item ids into g_Players after MakeBattle; the
// functions under test read it at each call, so table rows can change it freely.
class Units : public BattleTest {};

// Returns the same record it marks, so a test can set the item's effect fields in the same
// statement.
ItemRecord& Equip(ItemRecord& r) {
  r.kind = ITEM_KIND_EQUIPMENT;
  return r;
}

TEST_F(Units, EffectiveValuesFollowBoostsAndStrongEquipment) {
  Equip(Item(5)).strongMask = 0x04;  // strong against kind 0x04
  Race(20).kindMask = 0x04;
  MakeBattle({1}, {20, 1});
  BattleUnit& p = U(0);
  // Item 5 adds 14 to the boosted attack, 38 against 24, but only against unit 2, whose race 20
  // carries kind bit 0x04. Speed follows its own boost and ignores the item.
  struct Case {
    uint16_t status;
    int arm;
    int other;
    float attack, speed;
  } cases[] = {
      {0, 0, 2, 10, 120},                              // plain
      {STATUS_STR_UP | STATUS_DEX_UP, 0, 2, 24, 260},  // both boosts
      {STATUS_STR_UP, 5, 2, 38, 120},                  // boost and an item strong against the other
      {STATUS_STR_UP, 5, 3, 24, 120},                  // the item does not meet this race's kind
  };
  for (const Case& c : cases) {
    p.status = c.status;
    g_Players[0].arm = static_cast<int16_t>(c.arm);
    EXPECT_FLOAT_EQ(UnitAttack(&p, &U(c.other)), c.attack) << c.status;
    EXPECT_FLOAT_EQ(UnitSpeed(&p), c.speed) << c.status;
  }
  p.status = STATUS_GUTS_UP | STATUS_VIT_UP;
  EXPECT_FLOAT_EQ(UnitGuts(&p), 24);
  EXPECT_FLOAT_EQ(UnitVitality(&p), 24);
  // A null unit counts as 0 in each of these, so callers get a number and not a crash.
  EXPECT_EQ(UnitAttack(nullptr, &p), 0);
  EXPECT_EQ(UnitSpeed(nullptr), 0);
  EXPECT_EQ(UnitGuts(nullptr), 0);
  EXPECT_EQ(UnitVitality(nullptr), 0);
  EXPECT_EQ(UnitDefence(nullptr), 0);
}

TEST_F(Units, StatusSetterReaddsEquipmentBitsAndKeepsImmunities) {
  ItemRecord& ring = Equip(Item(7));
  ring.chanceA = STATUS_DEF_UP;  // always added
  ring.bitsB = STATUS_SLEEP;     // immune
  Equip(Item(52)).chanceA = 3;   // regeneration, adds no bits
  Equip(Item(55)).chanceA = 4;
  MakeBattle({1, 2}, {1});
  g_Players[0].arm = 7;
  // The ring's immunity takes sleep out of the added bits, poison stays, and the ring puts in its
  // own DEF_UP.
  EXPECT_EQ(UnitSetStatus(&U(0), STATUS_SLEEP | STATUS_POISON, 0), STATUS_POISON | STATUS_DEF_UP);
  EXPECT_EQ(UnitSetStatus(&U(0), 0, STATUS_DEF_UP | STATUS_POISON), 0);  // a clear wins once
  EXPECT_EQ(UnitSetStatus(&U(0), 0, 0), STATUS_DEF_UP);                  // and the item adds it again

  g_Players[1].arm = 52;
  g_Players[1].leg = 55;
  // The same field holds status bits for item 7 but an amount for items 52 and 55, so their 3 and
  // 4 must not turn up as status bits.
  EXPECT_EQ(UnitSetStatus(&U(1), 0, 0), 0);
  int hp = -1, mp = -1;
  EXPECT_TRUE(GetRegeneration(&U(1), &hp, &mp));
  // The 3 of item 52 and the 4 of item 55 add up across the two slots.
  EXPECT_EQ(hp, 7);
  EXPECT_EQ(mp, 0);
  EXPECT_FALSE(GetRegeneration(&U(3), &hp, &mp));  // an enemy has no player record
  // The outputs are reset even when the call returns false, so the earlier 7 does not linger.
  EXPECT_EQ(hp, 0);
  EXPECT_EQ(UnitSetStatus(nullptr, 1, 0), 0);
}

TEST_F(Units, AllowedAilmentsByEquipmentAndActingRace) {
  Equip(Item(1));
  Equip(Item(3));
  Equip(Item(9)).bitsB = 0x1;
  MakeBattle({1}, {32, 63, 2});  // acting units 2 (race 32), 3 (race 63), 4 (race 2)
  // The mask holds the ailments that may still land. Item 1 takes out the low byte against race 32
  // only, and item 3 takes out 0x40 against race 63. Item 9 takes out its own immunity bit 0x1,
  // here against race 2.
  struct Case {
    int arm, acting;
    uint16_t mask;
  } cases[] = {
      {0, 2, 0xFFFF}, {1, 4, 0xFFFF}, {1, 2, 0xFF00}, {1, 3, 0xFFFF},
      {3, 2, 0xFFFF}, {3, 3, 0xFFBF}, {9, 4, 0xFFFE},
  };
  for (const Case& c : cases) {
    g_Players[0].arm = static_cast<int16_t>(c.arm);
    EXPECT_EQ(GetAllowedAilments(&U(0), &U(c.acting)), c.mask) << c.arm << " " << c.acting;
  }
  EXPECT_EQ(GetAllowedAilments(&U(2), &U(3)), 0xFFFF);  // no player record, nothing restricts
  EXPECT_EQ(GetAllowedAilments(nullptr, &U(3)), 0);
}

TEST_F(Units, SidesStatesAndCounts) {
  MakeBattle({1, 2}, {3, 4});  // 0, 1 party, 2 summon slot, 3, 4 enemies
  BattleUnit* e = &U(3);
  BattleUnit* p = &U(0);
  EXPECT_TRUE(UnitIsAllyOf(e, &U(4)));
  EXPECT_TRUE(UnitIsFoeOf(p, e));
  // A null second unit stands for the party side, and so does index -1 below. A null first unit is
  // neither ally nor foe.
  EXPECT_TRUE(UnitIsFoeOf(e, nullptr));
  EXPECT_TRUE(UnitIsAllyOf(p, nullptr));
  EXPECT_FALSE(UnitIsAllyOf(e, nullptr));
  EXPECT_FALSE(UnitIsAllyOf(nullptr, p));
  EXPECT_FALSE(UnitIsFoeOf(nullptr, e));
  EXPECT_TRUE(IndexIsAllyOf(2, -1));
  EXPECT_TRUE(IndexIsFoeOf(4, 1));
  EXPECT_FALSE(IndexIsAllyOf(-1, 0));
  EXPECT_FALSE(UnitIsPresent(nullptr));
  EXPECT_FALSE(UnitIsAlive(nullptr, 0));
  EXPECT_FALSE(UnitCanAct(nullptr, 0, 0));
  EXPECT_FALSE(UnitCanCommand(nullptr, 0, 0));

  U(1).status = STATUS_SLEEP;
  EXPECT_FALSE(UnitCanAct(&U(1), 1, 0));
  EXPECT_FALSE(UnitCanCommand(&U(1), 1, 0));
  // The last argument names states to overlook, so a sleeper counts as able to act here.
  EXPECT_TRUE(UnitCanAct(&U(1), 1, STATUS_SLEEP));
  U(1).status = STATUS_CONFUSION;
  // Confusion leaves a unit acting but takes the choice of command from the player.
  EXPECT_TRUE(UnitCanAct(&U(1), 1, 0));
  EXPECT_FALSE(UnitCanCommand(&U(1), 1, 0));
  U(1).present = 0;
  // The second argument asks for presence too; with 0, an absent unit that has hp still counts as
  // alive.
  EXPECT_TRUE(UnitIsAlive(&U(1), 0));
  EXPECT_FALSE(UnitIsAlive(&U(1), 1));

  U(4).status = STATUS_STONE;
  EXPECT_EQ(CountLivingUnits(1, 1), 2);
  // Stone leaves a unit living but not fighting.
  EXPECT_EQ(CountFightingUnits(1, 1), 1);
  U(2).hp = 50;  // a summon stands
  U(2).present = 1;
  EXPECT_EQ(CountLivingUnits(0, 1), 2);  // the absent member is not counted
  EXPECT_EQ(CountLivingUnits(0, 0), 3);
  EXPECT_EQ(CountFightingUnits(0, 0), 2);  // the summon slot never fights
  // Side -1 counts both sides: three on the party side with the absent member, plus two enemies.
  EXPECT_EQ(CountLivingUnits(-1, 0), 5);
  EXPECT_EQ(FindUnitByRace(4), &U(4));
  EXPECT_EQ(FindUnitByRace(9), nullptr);
}

TEST_F(Units, VoiceNames) {
  MakeBattle({1}, {2});
  // A variant of 0 or 1 adds the letter A or B, and -1 adds none. The asked column lists the
  // ranges requested from the random script: race 67 asks for one of 3 and the scripted 0 gives
  // j26, while race 65 gets 2 and so i28.
  struct Case {
    int race, kind, variant, rule;
    std::vector<int> script;
    const char* name;  // null: no voice
    std::vector<int> asked;
  } cases[] = {
      {1, 2, 0, 0, {}, "a02A", {}},
      {6, 27, -1, 0, {}, "f28", {}},
      {6, 30, 1, 0, {}, "f06B", {}},
      {6, 31, -1, 0, {}, "f31", {}},  // no entry of its own: plays as 31
      {7, 5, -1, 0, {}, "h05", {}},
      {8, 5, -1, 0, {}, "g05", {}},
      {67, 24, -1, 0, {0}, "j26", {3}},
      {66, 25, -1, 0, {}, "i24", {}},
      {65, 30, -1, 1, {2}, "i28", {3}},
      {68, 23, -1, 0, {}, "j29", {}},  // no special victory
      {68, 23, -1, 1, {}, "j23", {}},
      {9, 2, -1, 0, {}, nullptr, {}},
  };
  for (const Case& c : cases) {
    // The script starts afresh for each row, so picks and requests do not carry over.
    RandomScript_Begin(c.script.data(), static_cast<int>(c.script.size()));
    char name[16] = "";
    EXPECT_EQ(RaceVoiceName(c.race, c.kind, c.variant, c.rule, name, sizeof name), c.name != nullptr) << c.race;
    if (c.name) {
      EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(Asked(), c.asked) << c.race << " " << c.kind;
    EXPECT_FALSE(RandomScript_Broken());
  }
}

// The order of the two races does not matter: 2 with 5 and 5 with 2 both give 59.
TEST(Combination, AbilityOfTheHigherRace) {
  EXPECT_EQ(CombinationAbilityId(2, 5), 59);
  EXPECT_EQ(CombinationAbilityId(5, 2), 59);
  EXPECT_EQ(CombinationAbilityId(52, 51), 529);
}

}  // namespace
}  // namespace battle_test

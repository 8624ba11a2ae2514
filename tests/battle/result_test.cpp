// The result of a won battle: write-back, experience shares, levels and growth, drops, money.
#include "battle_fixture.h"
#include "scenario/scenario_calls.h"

namespace battle_test {
namespace {

class Result : public BattleTest {
 protected:
  std::string Lines() {
    std::string s;
    for (int i = 0; i < lines_.count; ++i) s += std::string(i ? "|" : "") + lines_.texts[i];
    return s;
  }
  ResultLines lines_ = {};
};

TEST_F(Result, ExperienceShares) {
  Race(2).experience = 60;
  Race(3).experience = 40;
  MakeBattle({1, 4, 5}, {2, 3, 3});  // 0-2 party, 3 slot, 4-6 enemies
  U(4).hp = 0;
  U(5).status = STATUS_STONE;  // cannot act: counts as beaten
  // unit 6 stands: worth nothing
  struct Case {
    int scores[3];
    uint32_t gains[3];
  } cases[] = {
      {{30, 10, 0}, {75, 25, 1}},  // a member without score still gains 1
      {{0, 0, 0}, {0, 0, 0}},      // S = 0: nobody gains
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      U(i).score = c.scores[i];
      g_Players[i].experience = 0;
      g_Players[i].level = 99;  // no level rise in the way
    }
    ShareExperience(&lines_);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_Players[i].experience, c.gains[i]) << i;
  }
  // E = 0: nothing either; and the shares are 64-bit.
  U(4).hp = 100;
  U(5).status = 0;
  U(0).score = 30;
  ShareExperience(&lines_);
  EXPECT_EQ(g_Players[0].experience, 0u);
  FindRace(2)->experience = 32767;
  U(4).hp = 0;
  U(0).score = 100000;
  U(1).score = 50000;
  U(2).score = 0;
  ShareExperience(&lines_);
  EXPECT_EQ(g_Players[0].experience, 21844u);
  EXPECT_EQ(g_Players[1].experience, 10922u);
  EXPECT_EQ(lines_.count, 0);
}

TEST_F(Result, LevelRisesAndGrowth) {
  Race(2).experience = 91;
  MakeBattle({1}, {2});  // 0 party, 2 enemy
  U(2).hp = 0;
  U(0).score = 1;
  PlayerRecord& p = g_Players[0];
  struct Case {
    uint32_t experience;  // before the share of 91
    int level;
  } cases[] = {{0, 4}, {69, 5}};  // 91 passes 90 once; 160 passes 90 and 150
  for (const Case& c : cases) {
    p.level = 3;
    p.credit = 0;
    p.experience = c.experience;
    p.maxHp = 100;
    p.maxMp = 20;
    p.vitality = 10;
    p.guts = 10;
    lines_ = {};
    EXPECT_EQ(ShareExperience(&lines_), 1);
    EXPECT_EQ(p.level, c.level) << c.experience;
    EXPECT_EQ(p.credit, c.level - 3);
    EXPECT_EQ(p.maxHp, 100 + 7 * (c.level - 3));  // round(20 x 0.33)
    EXPECT_EQ(p.maxMp, 20 + 2 * (c.level - 3));   // round(20 x 0.11)
    EXPECT_EQ(Lines(), "race1 reaches level " + std::to_string(c.level) + " !");
  }

  // Halves round away from zero; the maxima clamp; the level is set even when not higher.
  g_BattleObject->data[2] = 0.25f;
  p.vitality = 0;
  p.maxHp = 100;
  p.level = 1;
  LevelUp(&p, 3);
  EXPECT_EQ(p.maxHp, 106);
  p.maxHp = 998;
  p.maxMp = 80;
  LevelUp(&p, 5);
  EXPECT_EQ(p.maxHp, 999);
  EXPECT_EQ(p.maxMp, 80);
  LevelUp(&p, 2);
  EXPECT_EQ(p.level, 2);
  EXPECT_FALSE(LevelUp(nullptr, 4));
}

TEST_F(Result, WriteBackClampsToTheRecord) {
  MakeBattle({1, 2}, {3});
  U(0).hp = 999;  // the debug word's value
  U(0).mp = 50;
  U(0).status = STATUS_POISON | STATUS_SLEEP | STATUS_STONE;
  U(0).strength = 25;
  U(1).hp = -1;
  g_Players[0].maxHp = 120;
  g_Players[0].maxMp = 30;
  WriteUnitsBack(FALSE);
  EXPECT_EQ(g_Players[0].hp, 120);
  EXPECT_EQ(g_Players[0].mp, 30);
  EXPECT_EQ(g_Players[0].status, STATUS_POISON | STATUS_STONE);
  EXPECT_EQ(g_Players[0].strength, 0);
  EXPECT_EQ(g_Players[1].hp, 0);
  WriteUnitsBack(TRUE);
  EXPECT_EQ(g_Players[0].strength, 25);
}

TEST_F(Result, Drops) {
  for (int id : {10, 11, 12, 13}) Item(id);
  RaceRecord& sure = Race(2);
  sure.dropItem = 10;
  RaceRecord& maybe = Race(3);
  maybe.dropItem = 11;
  maybe.dropChance = 50;
  RaceRecord& always = Race(4);
  always.dropItem = 12;
  always.dropChance = 100;
  Race(5).dropItem = 40;  // no record
  MakeBattle({1}, {2, 3, 4, 5});  // enemies 2..5, all beaten
  for (int i = 2; i <= 5; ++i) U(i).hp = 0;
  struct Case {
    const char* what;
    int rules[4];
    std::vector<int> draws;
    std::vector<int> asked;
    const char* lines;
  } cases[] = {
      {"a certain drop beats a won chance", {201, 200, 202, 202}, {10}, {100}, "Found item10!"},
      {"chance 100 asks nothing", {202, 202, 200, 202}, {0}, {1}, "Found item12!"},
      {"two candidates, one drawn", {202, 200, 200, 202}, {49, 1}, {100, 2}, "Found item12!"},
      {"lost chance", {202, 200, 202, 202}, {50}, {100}, ""},
      {"rule 0..98 names the item", {13, 202, 202, 202}, {}, {}, "Found item13!"},
      {"no record", {202, 202, 202, 201}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) U(2 + i).dropRule = static_cast<int16_t>(c.rules[i]);
    std::vector<int> draws = c.draws;
    RandomScript_Begin(draws.data(), static_cast<int>(draws.size()));
    lines_ = {};
    CollectDrops(&lines_);
    EXPECT_EQ(Lines(), c.lines) << c.what;
    EXPECT_EQ(Asked(), c.asked) << c.what;
  }
  g_ItemCounts[10] = 998;  // held in full
  U(2).dropRule = 201;
  lines_ = {};
  Script({});
  CollectDrops(&lines_);
  EXPECT_EQ(Lines(), "");
  g_ItemCounts[12] = 997;
  U(4).dropRule = 201;
  CollectDrops(&lines_);
  EXPECT_EQ(g_ItemCounts[12], 998);
}

TEST_F(Result, Money) {
  Race(2).money = 100;
  MakeBattle({1}, {2, 2});
  U(2).hp = 0;  // one beaten, one standing
  g_ScriptVars[6] = 32760;
  g_ScriptVars[16] = 0;  // the prologue gives none
  EXPECT_FALSE(CollectMoney(&lines_));
  g_ScriptVars[16] = 2;
  EXPECT_TRUE(CollectMoney(&lines_));
  EXPECT_EQ(g_ScriptVars[6], 32767);
  EXPECT_EQ(Lines(), "Found 7 Zel! \x81iMoney: 32767 Zel\x81j");
  lines_ = {};
  EXPECT_FALSE(CollectMoney(&lines_));  // full
  EXPECT_EQ(lines_.count, 0);
}

TEST_F(Result, LinesStopAt64) {
  ResultLines lines = {};
  for (int i = 0; i < 70; ++i) AddResultLine(&lines, "line %d", i);
  EXPECT_EQ(lines.count, 64);
  EXPECT_STREQ(lines.texts[63], "line 63");
}

TEST_F(Result, ALongLineIsCutOnACharacterBoundary) {
  // A race name of double-byte characters after one single byte: the 127th byte would be the
  // first half of a character.
  std::string name = "x";
  while (name.size() < 200) name += "\x83\x7C";
  for (int shift : {0, 1}) {
    ResultLines lines = {};
    AddResultLine(&lines, "%s%s reaches level %d !", shift ? "" : "y", name.c_str(), 5);
    const std::string text = lines.texts[0];
    size_t n = 0;
    while (n < text.size()) n += (unsigned char)text[n] >= 0x81 ? 2 : 1;
    EXPECT_EQ(n, text.size()) << shift;
    EXPECT_GE(text.size(), 125u);
    EXPECT_LE(text.size(), 127u);
  }
}

}  // namespace
}  // namespace battle_test

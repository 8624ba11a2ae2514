// The result screen of a won battle: its lines paged three at a time by a press and release,
// the level-up sound, the win asked for when the lines run out, and a clear that leaves no page.
#include "tests/battle/battle_input_fixture.h"

namespace {

class ResultScreen : public BattleInputTest {
 protected:
  // Runs to command input and beats both enemies; lines: the members that rise, one drop per
  // enemy with a drop rule, the money when the chapter is not the prologue.
  void Beaten(bool rise, bool drops, bool money, bool render = false) {
    g_NoRendering = render ? 0 : 1;
    Start();
    WithSounds();
    ASSERT_TRUE(ToCommandInput());
    BattleObject* b = g_BattleObject;
    for (int i = b->sideCount[0]; i < b->unitCount; ++i) {
      BattleUnit* u = &b->units[i];
      u->hp = 0;
      u->dropRule = drops ? 1 : 202;  // item 1, "Potion"
      const_cast<RaceRecord*>(u->race)->experience = rise ? 500 : 0;
      const_cast<RaceRecord*>(u->race)->money = 10;
    }
    for (int i = 0; i < b->sideCount[0]; ++i) b->units[i].score = 1;
    g_ScriptVars[16] = money ? 1 : 0;  // Chapter
    g_ScriptVars[6] = 0;               // Money
  }
  static ResultRecord* Record() {
    return static_cast<ResultRecord*>(g_BattleObject->modeData[BATTLE_MODE_RESULT]);
  }
  static int Rows() { return Record()->menu ? (int)Record()->menu->count : 0; }
  static std::string Row(int i) { return Record()->menu->items[i].text; }
};

TEST_F(ResultScreen, PagesOfThreeLinesOnePerPressAndRelease) {
  Beaten(true, true, true, true);
  ASSERT_TRUE(ChangeBattleMode(BATTLE_MODE_RESULT));
  ResultRecord* r = Record();
  ASSERT_NE(r, nullptr);
  // Two members rise, two drops, the money: five lines.
  ASSERT_EQ(r->lines.count, 5);
  EXPECT_TRUE(r->showing);
  ASSERT_EQ(Rows(), 3);
  EXPECT_NE(Row(0).find("reaches level"), std::string::npos) << Row(0);
  EXPECT_EQ(Record()->menu->items[0].flags & MENUITEM_DISABLED, (DWORD)MENUITEM_DISABLED);
  Frames(3);
  ASSERT_NE(g_BattleObject, nullptr);
  EXPECT_EQ(g_BattleObject->endRequest, 0u);
  // A press alone turns no page; its release does.
  Key(true, VK_RETURN);
  Frame();
  EXPECT_EQ(Rows(), 3);
  Key(false, VK_RETURN);
  Frame();
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Row(0), "Found Potion!");
  EXPECT_NE(Row(1).find("Zel"), std::string::npos);
  EXPECT_EQ(g_ScriptVars[6], 20);
  ASSERT_TRUE(DumpBack(testing::TempDir() + "/result_page2.png"));
  // The right button closes the last page; then the win is asked for.
  Button(true, host::kRight);
  Frame();
  ASSERT_NE(g_BattleObject, nullptr);
  Button(false, host::kRight);
  Frame();
  Frames(3);
  EXPECT_EQ(g_BattleObject, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_WIN);
}

TEST_F(ResultScreen, WithoutLinesTheWinComesAtTheFirstFrame) {
  Beaten(false, false, false);
  ASSERT_TRUE(ChangeBattleMode(BATTLE_MODE_RESULT));
  EXPECT_EQ(Record()->lines.count, 0);
  EXPECT_EQ(Record()->menu, nullptr);
  Frame();
  Frames(2);
  EXPECT_EQ(g_BattleObject, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_WIN);
}

TEST_F(ResultScreen, ALevelRisePlaysItsSoundAndClearLeavesNoPage) {
  Beaten(true, false, false, true);
  ASSERT_TRUE(ChangeBattleMode(BATTLE_MODE_RESULT));
  ASSERT_EQ(Record()->lines.count, 2);
  EXPECT_TRUE(Played("se810"));
  ResultRecord* r = Record();
  IMenu* menu = r->menu;
  ASSERT_NE(menu, nullptr);
  ClearResult(r);
  EXPECT_EQ(r->menu, nullptr);
  EXPECT_EQ(r->lines.count, 0);
  EXPECT_FALSE(r->showing);
  // Ending the battle on a half-shown result frees the page with the record.
  ASSERT_TRUE(ChangeBattleMode(BATTLE_MODE_RESULT));
  EXPECT_NE(Record()->menu, nullptr);
  TerminateBattle(0, 1);
  EXPECT_EQ(g_BattleObject, nullptr);
}

}  // namespace

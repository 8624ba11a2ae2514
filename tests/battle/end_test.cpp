// The end of a battle: what an end request writes back and leaves in Select, the outside end
// that keeps Select, scripted battles that never write back, and the state restored and
// emptied afterwards.
#include "tests/battle/battle_game_fixture.h"

#include "battle/screen/image_cache.h"
#include <cstring>

#include "core/settings.h"

namespace {

struct EndCase {
  uint32_t request;
  int flags;
  int select;
  bool writesBack;
};

TEST_F(BattleGameTest, AnEndRequestWritesBackByItsKeepWordAndSetsSelect) {
  const EndCase cases[] = {
      {0x30001, 0, BATTLE_ESCAPE, true},   // escape
      {0x20001, 0, BATTLE_LOSE, true},     // defeat
      {0x10000, 0, BATTLE_WIN, false},     // the result screen has written the party already
      {0x30001, 0x1, BATTLE_ESCAPE, false},  // a scripted battle never writes back
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.request);
    testkit::BattleGameSpec spec;
    spec.battleFlags = c.flags;
    g_NoRendering = 1;
    Start(spec);
    ASSERT_GE(RunUntil([] { return g_BattleObject && g_BattleObject->mode >= BATTLE_MODE_TURN_START; }), 0);
    const PlayerRecord before = g_Players[0];
    BattleUnit* u = Unit(0);
    u->hp = 40;
    u->mp = 3;
    u->strength = 9;
    u->status = STATUS_POISON | STATUS_SLEEP | STATUS_STR_UP;
    g_BattleObject->endRequest = c.request;
    Frame();
    ASSERT_EQ(g_BattleObject, nullptr);
    EXPECT_EQ(Var(VAR_SELECT), c.select);
    if (c.writesBack) {
      EXPECT_EQ(g_Players[0].hp, 40);
      EXPECT_EQ(g_Players[0].mp, 3);
      EXPECT_EQ(g_Players[0].strength, 9);
      EXPECT_EQ(g_Players[0].status, STATUS_POISON);  // only the lasting bits stay
      EXPECT_EQ(g_Players[0].maxHp, before.maxHp);
    } else {
      EXPECT_EQ(std::memcmp(&g_Players[0], &before, sizeof before), 0);
    }
    // The script goes on after its battle command and keeps the result.
    Frames(2);
    EXPECT_EQ(RegReadDword("Main", "BattleResult"), (DWORD)c.select);
    TearDown();
    SetUp();
  }
}

TEST_F(BattleGameTest, TerminateBattleLeavesSelectAndRestoresTheCallersStateOnRequest) {
  for (int restore : {1, 0}) {
    SCOPED_TRACE(restore);
    Open(32);
    ASSERT_TRUE(testkit::WriteBattleGame());
    ASSERT_TRUE(InitializePlayerData(1));
    SetVaryParty(1, 1);
    g_GameMode = MODE_ADVENTURE;
    g_MenuSaveEnabled = 1, g_MenuLoadEnabled = 0, g_MenuTitleEnabled = 1;
    ASSERT_TRUE(ExecuteBattle(0, testkit::kBattleFile));
    EXPECT_EQ(g_GameMode, (DWORD)MODE_BATTLE);
    EXPECT_EQ(g_MenuSaveEnabled + g_MenuLoadEnabled + g_MenuTitleEnabled, 0u);
    Frames(3);
    g_ScriptVars[VAR_SELECT] = 77;
    g_GameMode = MODE_TITLE;  // the caller's own state at the moment it ends the battle
    g_MenuLoadEnabled = 1;
    EXPECT_TRUE(TerminateBattle(0, restore));
    EXPECT_FALSE(TerminateBattle(0, restore));
    EXPECT_EQ(Var(VAR_SELECT), 77);
    if (restore) {
      EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
      EXPECT_EQ(g_MenuSaveEnabled, 1u);
      EXPECT_EQ(g_MenuLoadEnabled, 0u);
      EXPECT_EQ(g_MenuTitleEnabled, 1u);
    } else {
      EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
      EXPECT_EQ(g_MenuLoadEnabled, 1u);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(BattleGameTest, NothingOfTheBattleIsLeftAfterItsEnd) {
  Start();
  ASSERT_TRUE(ToCommandInput());
  EXPECT_GT(g_BattleObject->gadgets.GetCount(), 0);
  g_BattleObject->endRequest = 0x30001;
  Frame();
  ASSERT_EQ(g_BattleObject, nullptr);
  int sprites = 0;
  for (const ISprite& s : g_SpritePool) sprites += s.file != nullptr;
  EXPECT_EQ(sprites, 0);
  EXPECT_TRUE(!g_ImageCache.entries || g_ImageCache.entries->GetCount() == 0);
  for (const PtrArray& l : g_ScreenGroup.lists) EXPECT_EQ(l.GetCount(), 0);
  for (const TaskSlot& t : g_TaskPool) EXPECT_EQ(t.active, 0u);
  EXPECT_EQ(SetSpriteTextureMode(1), 1u);
  EXPECT_EQ(g_BattleMap.GetDrawFlag(), 1);
  // Every unit's screen objects went with it: a second battle starts from nothing.
  ASSERT_TRUE(ExecuteBattle(0, testkit::kBattleFile));
  ASSERT_TRUE(ToCommandInput());
}

TEST_F(BattleGameTest, ClosingTheWindowEndsTheBattleWithTheErrorResult) {
  g_NoRendering = 1;
  Start();
  ASSERT_TRUE(ToCommandInput());
  EXPECT_EQ(BattleOnMessage(window_, WM_DESTROY, 0, 0), 1);
  EXPECT_EQ(g_BattleObject, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_ERROR);
  EXPECT_EQ(BattleOnMessage(window_, WM_MOUSEMOVE, 0, 0), 1);  // no battle: not handled
}

TEST_F(BattleGameTest, ThePointerShowsOnlyInCommandInputAndTheResult) {
  g_NoRendering = 1;
  g_hInstance = reinterpret_cast<HINSTANCE>(1);  // the program's own cursors
  Start();
  ASSERT_TRUE(ToCommandInput());
  const struct {
    int mode;
    bool hidden;
  } cases[] = {{BATTLE_MODE_COMMAND, false}, {BATTLE_MODE_TURN_START, true}, {BATTLE_MODE_RESULT, false},
               {BATTLE_MODE_PERFORM, true}};
  for (const auto& c : cases) {
    g_BattleObject->mode = c.mode;
    EXPECT_EQ(BattleOnMessage(window_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)), 0);
    EXPECT_EQ(host_.CursorHidden(), c.hidden) << c.mode;
  }
  g_BattleObject->mode = BATTLE_MODE_COMMAND;
  // Reactivation is seen by one 2D pass; what the battle does not handle goes on.
  EXPECT_EQ(BattleOnMessage(window_, WM_ACTIVATEAPP, 1, 0), 1);
  EXPECT_TRUE(g_BattleObject->reactivated);
  Frame();
  EXPECT_FALSE(g_BattleObject->reactivated);
  EXPECT_EQ(BattleOnMessage(window_, WM_KEYDOWN, 'A', 0), 1);
  EXPECT_EQ(BattleClampsFrameTime(), 1);
}

TEST_F(BattleGameTest, ARefusedEnterEndsTheBattleUnlessItMovedOnItself) {
  g_NoRendering = 1;
  Start();
  ASSERT_TRUE(ToCommandInput());
  // Out of range: refused, logged, nothing changes.
  EXPECT_FALSE(ChangeBattleMode(11));
  EXPECT_FALSE(ChangeBattleMode(-1));
  EXPECT_TRUE(InMode(BATTLE_MODE_COMMAND));
  EXPECT_NE(testkit::ReadLog().find("Failed change mode."), std::string::npos);
  // An opening that cannot run has handed the battle back to the set-up already.
  s_modes.clear();
  EXPECT_FALSE(ChangeBattleMode(BATTLE_MODE_OPENING_SKY));
  ASSERT_NE(g_BattleObject, nullptr);
  EXPECT_EQ(g_BattleObject->mode, BATTLE_MODE_SETUP);
  EXPECT_EQ(s_modes, std::vector<int>{BATTLE_MODE_OPENING_SKY});
  // A refusal that leaves its own mode standing would run that frame without its data.
  g_BattleObject->enterRoutines[BATTLE_MODE_PARTY_CHANGE] = [](intptr_t, intptr_t) -> BOOL { return FALSE; };
  EXPECT_FALSE(ChangeBattleMode(BATTLE_MODE_PARTY_CHANGE));
  EXPECT_EQ(g_BattleObject, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_ERROR);
}

}  // namespace

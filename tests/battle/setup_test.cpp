// The battle set-up through the frame routine: a script's battle reaches command input, names,
// failures by file, the drop, the colour scale, the party slots, fallen members, the event
// scripts.
#include "tests/battle/battle_game_fixture.h"

#include "core/log.h"
#include "media/sprite.h"
#include "testkit/app_png.h"

namespace {

TEST_F(BattleGameTest, AScriptsBattleReachesCommandInputInBoundedFrames) {
  Start();
  const int frames = RunUntil([] { return InMode(BATTLE_MODE_COMMAND); }, 1000);
  ASSERT_GE(frames, 0) << testkit::ReadLog();
  // The drop lasts 880 ms, the camera then settles and the banner plays: about five seconds.
  EXPECT_LT(frames, 600);
  if (const char* dir = getenv("QUILLON_DEBUG_DUMP")) DumpBack(std::string(dir) + "/command.png");
  EXPECT_EQ(g_GameMode, (DWORD)MODE_BATTLE);
  EXPECT_EQ(g_MenuLoadEnabled + g_MenuSaveEnabled + g_MenuTitleEnabled, 0u);
  EXPECT_EQ(s_modes, (std::vector<int>{BATTLE_MODE_SETUP, BATTLE_MODE_TURN_START, BATTLE_MODE_COMMAND}));
  EXPECT_STREQ(g_BattleObject->name, testkit::kBattleName);
  EXPECT_EQ(g_BattleObject->turnCount, 1);
  // Two players, the summon slot, two enemies; every sprite landed and standing.
  ASSERT_EQ(g_BattleObject->unitCount, 5);
  for (int i : {0, 1, 3, 4}) {
    ASSERT_NE(Unit(i)->sprite, nullptr) << i;
    EXPECT_STREQ(Unit(i)->sprite->GetAnimName(), "STAND") << i;
    EXPECT_EQ(Unit(i)->sprite->GetAlpha(), 255) << i;
    EXPECT_EQ(Unit(i)->sprite->worldPos.y, Unit(i)->position.y) << i;
  }
  EXPECT_EQ(Unit(2)->sprite, nullptr);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

}  // namespace

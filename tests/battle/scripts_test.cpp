// Battle event scripts over the running battle: the last queued runs first, a script that
// cannot start is dropped, Select is set unless told not to, and the battle stands still until
// every queued script has run; then the completion callbacks run, last queued first.
#include "tests/battle/battle_game_fixture.h"

#include "battle/screen/basic_gadgets.h"
#include <cstring>

#include "testkit/script_asm.h"

namespace {

std::vector<int> s_calls;
void Record(intptr_t value) { s_calls.push_back((int)value); }

class BattleScriptTest : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    s_calls.clear();
  }
  // The battle at command input, with the script "order" of three labels beside it.
  void ToCommand() {
    g_NoRendering = 1;
    Start();
    ASSERT_TRUE(ToCommandInput());
    ASSERT_TRUE(testkit::PutScript("order",
                                   "a:\n AddVar 104 1\n SetVar 105 1\n Return \"*\"\n"
                                   "b:\n SetVar 104 10\n SetVar 106 1\n Return \"*\"\n"));
  }
  // Frames until the battle runs its own frame again.
  void ToBattle() {
    ASSERT_GE(RunUntil([] { return g_GameMode == MODE_BATTLE && g_BattleObject && !g_BattleObject->scriptStack; }), 0);
  }
};

TEST_F(BattleScriptTest, TheLaterOfTwoRunsFirstAndTheCallbacksFollowInTheSameOrder) {
  ToCommand();
  ASSERT_TRUE(QueueBattleScript("order", "a", Record, 1));
  ASSERT_TRUE(QueueBattleScript("order", "b", Record, 2));
  Frame();
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  ToBattle();
  // b set 10, then a added 1.
  EXPECT_EQ(Var(104), 11);
  EXPECT_EQ(s_calls, (std::vector<int>{2, 1}));
  EXPECT_EQ(g_BattleObject->callbackStack, nullptr);
  EXPECT_TRUE(InMode(BATTLE_MODE_COMMAND));
}

TEST_F(BattleScriptTest, AScriptThatCannotStartIsDroppedAndTheNextRunsInTheSamePass) {
  ToCommand();
  ASSERT_TRUE(QueueBattleScript("order", "a", Record, 7));
  ASSERT_TRUE(QueueBattleScript("nofile", "x"));
  Frame();
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  ToBattle();
  EXPECT_EQ(Var(105), 1);
  EXPECT_EQ(s_calls, (std::vector<int>{7}));
  // None starts: the callbacks run at once.
  ASSERT_TRUE(QueueBattleScript("nofile", "x", Record, 8));
  Frame();
  EXPECT_EQ(g_GameMode, (DWORD)MODE_BATTLE);
  EXPECT_EQ(s_calls, (std::vector<int>{7, 8}));
  EXPECT_EQ(g_BattleObject->scriptStack, nullptr);
  // Refused outright: no file, no label.
  EXPECT_FALSE(QueueBattleScript(nullptr, "a"));
  EXPECT_FALSE(QueueBattleScript("order", ""));
  EXPECT_EQ(g_BattleObject->scriptStack, nullptr);
}

TEST_F(BattleScriptTest, SelectIsSetWhenTheScriptStartsUnlessTheValueSaysNot) {
  ToCommand();
  for (int32_t value : {5, 0x7fffffff}) {
    g_ScriptVars[VAR_SELECT] = 42;
    ASSERT_TRUE(QueueBattleScript("order", "a", nullptr, 0, value));
    Frame();
    EXPECT_EQ(Var(VAR_SELECT), value == 0x7fffffff ? 42 : value);
    ToBattle();
  }
}

TEST_F(BattleScriptTest, NothingOfTheBattleUpdatesWhileScriptsWait) {
  ToCommand();
  static int updates;
  updates = 0;
  ICallbackGadget* counter = new ICallbackGadget;
  counter->SetMask(0x1);
  counter->update = [](ICallbackGadget*, DWORD) { ++updates; };
  g_BattleObject->gadgets.Add(counter, -1);
  Frame();
  ASSERT_EQ(updates, 1);
  ASSERT_TRUE(QueueBattleScript("order", "a"));
  ASSERT_TRUE(QueueBattleScript("order", "b"));
  const DWORD counterBefore = g_BattleObject->frameCounter;
  Frame();  // b starts in this frame's 2D pass
  int frames = 0;
  while (g_BattleObject->scriptStack && frames++ < 100) {
    EXPECT_EQ(updates, 1);
    if (g_GameMode == MODE_BATTLE) {
      EXPECT_FALSE(g_BattleObject->frameMayRun);
    }
    Frame();
  }
  // The frame that finds the stack empty finishes it and runs the battle's frame.
  EXPECT_EQ(updates, 2);
  EXPECT_GT(g_BattleObject->frameCounter, counterBefore);
  // Screen elements are hidden and frozen while a script runs, given back afterwards.
  Frame();
  EXPECT_EQ(updates, 3);
  EXPECT_FALSE(g_ScreenGroup.IsSuspended());
  EXPECT_TRUE(Unit(0)->sprite->IsVisible());
  EXPECT_TRUE(Unit(0)->sprite->IsAnimating());
}

TEST_F(BattleScriptTest, AnEndRequestWaitsUntilTheQueuedScriptsHaveRun) {
  ToCommand();
  ASSERT_TRUE(QueueBattleScript("order", "a"));
  ASSERT_TRUE(QueueBattleScript("order", "b"));
  g_BattleObject->endRequest = 0x30001;
  Frame();
  ASSERT_NE(g_BattleObject, nullptr);
  ASSERT_GE(RunUntil([] { return !g_BattleObject; }, 100), 0);
  EXPECT_EQ(Var(104), 11);  // both ran before the end
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_ESCAPE);
}

TEST(BattleNames, AreCutTo31BytesOnACharacterBoundary) {
  const std::string a31(31, 'a');
  const struct {
    std::string in, out;
  } cases[] = {
      {"mes1", "mes1"},
      {a31, a31},
      {a31 + "bc", a31},
      {std::string(30, 'a') + "\x95\x5c" + "z", std::string(30, 'a')},  // a kanji across the cut
      {std::string(29, 'a') + "\x95\x5c" + "z", std::string(29, 'a') + "\x95\x5c"},
  };
  for (const auto& c : cases) {
    char out[32];
    std::memset(out, 'q', sizeof out);
    CopyBattleName(out, c.in.c_str());
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
}

}  // namespace

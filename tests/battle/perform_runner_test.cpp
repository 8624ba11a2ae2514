// The action-command runner on a fought battle: instants in one frame, an end request that stops
// it, the end of the turn once per turn with its defeat after the fallen, escapes, and a script
// command that holds the performance.
#include "tests/battle/perform_fixture.h"

#include "battle/screen/basic_gadgets.h"

namespace {

class RunnerTest : public PerformGameTest {
 protected:
  // Enters the performance with no unit commands and queues the test's own commands; the end
  // of the turn is left out unless asked for.
  void Queue(const std::function<void()>& queue, bool turnEnd = false) {
    Go({});
    ASSERT_TRUE(Runner());
    ASSERT_EQ(Current(), nullptr);
    queue();
    g_BattleObject->actions.SetTag(turnEnd ? 1 : 0);
    // As the performance's entry takes its first command.
    if (!turnEnd) NextActionCommand(Runner(), TRUE);
  }
};

TEST_F(RunnerTest, InstantsRunInOneFrameAndTheWaitAfterThemStartsInIt) {
  Fight(Spec());
  ASSERT_TRUE(g_BattleObject->hitDisplay.AddNumber(3, 0));
  BattleUnit* u = Unit(kMember0);
  Queue([u] {
    NewHitCountCommand(-1);
    NewTextActionCommand("Quick!");
    NewCommitCommand(u, 0);
    NewWaitCommand(48);
    NewTextActionCommand("after");
  });
  ActionCommand* commit = static_cast<ActionCommand*>(g_BattleObject->actions.GetAt(1));
  commit->args[1] = 55;  // the commit's HP
  Frame();
  ASSERT_TRUE(Current());
  EXPECT_EQ(Current()->type, ACTION_WAIT);
  EXPECT_EQ(Runner()->elapsed, 0u);
  EXPECT_EQ(g_BattleObject->hitDisplay.entries.GetCount(), 0);
  EXPECT_EQ(u->hp, 55);
  EXPECT_EQ(Gadgets([](IGadget* g) { return g->user == kLabelGadgetKind; }), 1);
  Frames(2);  // 32 of 48 ms
  EXPECT_EQ(Current()->type, ACTION_WAIT);
  Frame();
  EXPECT_EQ(Current()->type, ACTION_TEXT);
}

TEST_F(RunnerTest, AnEndRequestStopsTheRunnerBeforeTheNextCommand) {
  Fight(Spec());
  BattleUnit* u = Unit(kMember0);
  Queue([u] {
    NewLoseCommand();
    u->hp = 1;
    NewCommitCommand(u, 0);
    u->hp = 100;
  });
  Frame();
  // The battle has ended with the defeat; the commit after it never reached the unit.
  EXPECT_EQ(g_BattleObject, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_LOSE);
  EXPECT_EQ(g_Players[0].hp, 100);
}

TEST_F(RunnerTest, TheEndOfTheTurnRunsOnceAndTheDefeatFollowsTheFallenUnitsDown) {
  Fight(Spec());
  for (int i : {kMember0, kMember1}) {
    Unit(i)->status = STATUS_POISON;
    Unit(i)->hp = 5;
  }
  Unit(kEnemy0)->status = STATUS_POISON;
  // Both members fall to poison; the enemy loses its 15th.
  Queue([] {}, true);
  std::vector<int> types;
  int popupsInFirstWait = -1, popupsInSecondWait = -1;
  const int frames = RunUntil([&] {
    if (!g_BattleObject) return true;
    if (const ActionCommand* c = Current()) {
      if (types.empty() || types.back() != c->type) types.push_back(c->type);
      if (c->type == ACTION_WAIT && c->args[0] == 500) popupsInFirstWait = Popups();
      if (c->type == ACTION_WAIT && c->args[0] == 1000 && popupsInSecondWait < 0) popupsInSecondWait = Popups();
    }
    return false;
  });
  ASSERT_GE(frames, 0);
  // The commits come after the first wait, the defeat after the fallen members' command 8.
  EXPECT_EQ(types, (std::vector<int>{ACTION_WAIT, ACTION_COMMIT, ACTION_WAIT, ACTION_DEFEAT, ACTION_LOSE}));
  EXPECT_EQ(popupsInFirstWait, 0);
  EXPECT_EQ(popupsInSecondWait, 3);  // both members and the enemy
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_LOSE);
  EXPECT_EQ(g_Players[0].hp, 0);
}

TEST_F(RunnerTest, PoisonOnceATurnAndBackToTheTurnStart) {
  Fight(Spec());
  Unit(kEnemy0)->status = STATUS_POISON;
  Queue([] {}, true);
  ASSERT_TRUE(ToNextTurn());
  EXPECT_EQ(Unit(kEnemy0)->hp, 100 - 100 / 15);
  EXPECT_EQ(g_BattleObject->actions.GetTag(), 0u);
  ASSERT_TRUE(ToCommandInput());
  EXPECT_EQ(Unit(kEnemy0)->hp, 100 - 100 / 15);
}

TEST_F(RunnerTest, AnEscapeFadesThePartyAndAFailedOneShowsMissAndWaits) {
  for (bool success : {false, true}) {
    SCOPED_TRACE(success);
    Fight(Spec());
    Queue([success] { NewEscapeCommand(kMember0, success); });
    Frame();
    ASSERT_TRUE(g_BattleObject);
    if (!success) {
      EXPECT_EQ(Popups(), 1);  // "miss"
      ASSERT_TRUE(Current());
      EXPECT_EQ(Current()->type, ACTION_WAIT);
      EXPECT_EQ(Current()->args[0], 1000);
      Frames(61);
      EXPECT_EQ(Current()->type, ACTION_WAIT);
      Frames(2);
      EXPECT_EQ(Current(), nullptr);
    } else {
      EXPECT_EQ(Unit(kMember0)->fadeTime[1], 500);
      ASSERT_GE(RunUntil([] { return !g_BattleObject; }, 200), 20);
      EXPECT_EQ(Var(VAR_SELECT), BATTLE_ESCAPE);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(RunnerTest, AScriptCommandHoldsThePerformanceUntilItsScriptReturns) {
  Fight(Spec());
  Queue([] {
    NewScriptCommand(nullptr, "mes1", 0, 0);
    NewTextActionCommand("after");
  });
  Frames(2);  // the wait of 0 ms, then the script command, freed at once
  EXPECT_EQ(Current(), nullptr);
  ASSERT_GE(RunUntil([] { return Var(102) == 1; }, 100), 0);
  ASSERT_GE(RunUntil([] { return Current() && Current()->type == ACTION_TEXT; }, 100), 0);
}

}  // namespace

namespace {

// A casting motion plays "ARIA%d" of its own number where the sprite has it, else "STAND"; the
// casting auras hold the command for 1800 ms before the next one runs.
TEST_F(RunnerTest, MotionsPlayTheirOwnChantOrStand) {
  Fight(Spec());
  Queue([] {
    const int16_t units[2] = {kMember0, kMember1}, motions[2] = {1, 3};
    NewMotionCommand(2, units, motions);
    NewWaitCommand(1000);
  });
  Frame();
  EXPECT_STREQ(Unit(kMember0)->sprite->GetAnimName(), "ARIA1");
  EXPECT_STREQ(Unit(kMember1)->sprite->GetAnimName(), "STAND");
  ASSERT_TRUE(Current());
  EXPECT_EQ(Current()->type, ACTION_MOTION);
  const int frames = RunUntil([] { return Current() && Current()->type == ACTION_WAIT; }, 200);
  ASSERT_GE(frames, 0);
  EXPECT_NEAR(frames * 16, 1800, 32);
}

}  // namespace

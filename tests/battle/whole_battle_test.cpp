// A whole battle by the player's clicks, in process: every turn's commands chosen through the
// command windows (attack, technique, item, guard), the turns played until the enemies fall, the
// victory poses, the result pages clicked through, and the script going on with the win.
#include "tests/battle/battle_input_fixture.h"

#include "core/settings.h"
#include "tests/battle/whole_battle.h"

namespace {

class WholeBattle : public BattleInputTest {
 protected:
  // Waits for command input; false when the battle left it for good (result or end).
  bool ToInput() {
    return RunUntil([] {
             return !g_BattleObject || InMode(BATTLE_MODE_RESULT) ||
                    (InMode(BATTLE_MODE_COMMAND) && testkit::TopCommandWindow());
           },
                    4000) >= 0 &&
           InMode(BATTLE_MODE_COMMAND);
  }
  // One member's command through its windows; a member that cannot take one is passed over.
  void Order(int member, int kind, long choice = -1, long target = -1) {
    if (!UnitCanCommand(Unit(member), TRUE, 0)) return;
    ASSERT_TRUE(Click(member)) << Rows();
    ASSERT_TRUE(Click(kind)) << Rows();
    if (choice >= 0) {
      ASSERT_TRUE(Click(choice)) << Rows();
    }
    if (target >= 0) {
      ASSERT_TRUE(Click(target)) << Rows();
    }
  }
  static int FirstLivingEnemy() {
    for (int i = g_BattleObject->sideCount[0]; i < g_BattleObject->unitCount; ++i)
      if (UnitIsAlive(Unit(i), TRUE)) return i;
    return -1;
  }
  void Confirm() {
    ASSERT_TRUE(Click(1)) << Rows();  // "Yes"
  }
};

TEST_F(WholeBattle, ClickedTurnsPlayUntilTheEnemiesFallAndTheResultLeadsBackToTheScript) {
  Start(whole_battle::Spec(whole_battle::Kind::Win));
  ASSERT_GE(RunUntil([] { return g_BattleObject != nullptr; }, 200), 0);
  ASSERT_TRUE(ToInput());
  const uint32_t experience = g_Players[0].experience;
  const int potions = g_ItemCounts[1];
  Unit(1)->hp = 50;
  // Turn 1: a technique on every enemy and an attack; turn 2: an item and a guard; then attacks.
  Order(0, COMMAND_TECHNIQUE, testkit::kFlareTech);
  Order(1, COMMAND_ATTACK, FirstLivingEnemy());
  Confirm();
  int turns = 1;
  bool itemTurn = true;
  while (ToInput()) {
    ASSERT_LT(++turns, 12) << "the enemies never fall";
    if (itemTurn) {
      Order(0, COMMAND_ITEM, 1, 1);
      Order(1, COMMAND_GUARD);
      itemTurn = false;
    } else {
      Order(0, COMMAND_ATTACK, FirstLivingEnemy());
      Order(1, COMMAND_ATTACK, FirstLivingEnemy());
    }
    Confirm();
  }
  ASSERT_TRUE(InMode(BATTLE_MODE_RESULT));
  EXPECT_FALSE(UnitIsAlive(Unit(3), TRUE) || UnitIsAlive(Unit(4), TRUE));
  // The pages go with a click each.
  for (int i = 0; i < 10 && g_BattleObject; ++i) {
    Button(true, 0);
    Frames(3);
    Button(false, 0);
    Frames(3);
  }
  ASSERT_EQ(g_BattleObject, nullptr);
  Frames(20);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_WIN);
  EXPECT_EQ(Var(VAR_MONEY), 2 * whole_battle::kEnemyMoney);
  EXPECT_EQ(RegReadDword("Main", "BattleResult"), (DWORD)BATTLE_WIN);
  EXPECT_EQ(RegReadDword("Main", "Money"), (DWORD)(2 * whole_battle::kEnemyMoney));
  EXPECT_GT(g_Players[0].experience, experience);
  EXPECT_EQ(g_ItemCounts[1], potions - 1);
  EXPECT_GE(turns, 2);
}

}  // namespace

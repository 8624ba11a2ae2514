// The earth area in a fought battle: race 3's Quake on every enemy starts effect 110 through the
// table, the battle waits while it runs and counts its seven hits on each enemy, and commits the
// damage once it ends. QUILLON_DEBUG_DUMP names a folder for frames of the waves and the close.
#include "tests/battle/perform_fixture.h"

#include <cstdlib>

#include "effects/techniques/element_areas.h"
#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"
#include "testkit/effect_assets.h"

namespace {

int g_impacts = 0;

class ElementAreaBattleTest : public PerformGameTest, public testing::WithParamInterface<bool> {};

TEST_P(ElementAreaBattleTest, TheQuakeStrikesEveryEnemyInWavesAndTheDamageWaitsForTheEnd) {
  testkit::BattleGameSpec spec = Spec();
  spec.techniques = true;
  spec.players = {1, 2, 3};
  spec.party[2] = 3;
  Fight(spec, GetParam());
  FillOnlyWhenDumping();
  ASSERT_TRUE(testkit::WriteEffectAssets(testkit::TechniqueAssetManifest()));
  // Three members, the summon slot, then the enemies.
  const int actor = 2, enemy0 = 4, enemy1 = 5;
  ASSERT_EQ(Unit(actor)->raceId, 3);
  Go({{COMMAND_TECHNIQUE, actor, enemy0, testkit::kQuakeTech, -1, 0}});
  ASSERT_TRUE(ToPerform());
  // The outcome is decided before the show: one entry for each enemy.
  const ActionResult* results = Current()->results;
  const BattleUnit* struck[2] = {Unit(enemy0), Unit(enemy1)};
  int decided[2] = {-1, -1};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 2; ++i)
      if (results[k].unit == struck[i]) decided[i] = results[k].hp;
  ASSERT_TRUE(decided[0] >= 0 && decided[1] >= 0);
  ASSERT_GE(RunUntil([] { return Fx_IsRunning() != 0; }, 200), 0) << "the effect never started";
  bool area = false;
  for (int i = 0; i < TASK_POOL_SIZE; ++i) area = area || (g_TaskPool[i].active && g_TaskPool[i].proc == TechElementArea_Frame);
  EXPECT_TRUE(area);
  const int hpBefore[2] = {struck[0]->hp, struck[1]->hp};
  // The battle counts the hits of an element chain's member: the actor is made one.
  Unit(actor)->chainMember = 1;
  const int counted[2] = {struck[0]->hitCounter, struck[1]->hitCounter};
  g_impacts = 0;
  Tech_SetImpactObserver([] { ++g_impacts; });
  const char* dir = std::getenv("QUILLON_DEBUG_DUMP");
  const std::string name = std::string(dir ? dir : "") + "/battle_tech110" + (GetParam() ? "_3d" : "_2d");
  // The second wave's hits, then the rest from 1800 ms on.
  ASSERT_GT(RunUntil([] { return g_impacts >= 2; }, 100), 0);
  if (dir) DumpBack(name + "_waves.png");
  // Shown, committed when the effect ends.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(struck[i]->hp, hpBefore[i]) << i;
  const int frames = RunUntil([] { return !Fx_IsRunning(); }, 400);
  Tech_SetImpactObserver(nullptr);
  ASSERT_GT(frames, 0);
  EXPECT_EQ(g_impacts, 7 * 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(struck[i]->hitCounter, counted[i] + 14) << i;
  ASSERT_GE(ThroughPerform(), 0);
  if (dir) DumpBack(name + "_after.png");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(struck[i]->hp, decided[i]) << i;
  ASSERT_TRUE(ToNextTurn());
}

INSTANTIATE_TEST_SUITE_P(Rendering, ElementAreaBattleTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "RealTime" : "Plain"; });

}  // namespace

// The ice prison (effect 202) in a fought battle: the battle starts it itself for the first
// target, waits while its pillars (or without real-time rendering its wall sprites and shards)
// rise, counts no hit, and commits the damage once it ends. QUILLON_DEBUG_DUMP names a folder for
// a frame of the prison.
#include "tests/battle/perform_fixture.h"

#include <cstdlib>

#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/ice_walls.h"
#include "effects/toolkit/fx.h"
#include "effects/toolkit/fx_prim.h"
#include "testkit/effect_assets.h"

namespace {

bool PrisonRuns() {
  for (const TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == TechIceWallUnit_Frame) return true;
  return false;
}
int Pillars() {
  int n = 0;
  for (TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == FxPrim_SphereProc && t.user)
      n += reinterpret_cast<SphereRecord*>(t.user)->fn == Fx_PillarUpdate;
  return n;
}
int Shards() {
  int n = 0;
  for (const ISprite& s : g_SpritePool) n += s.file && s.updateProc == TechIceWall_PieceMove;
  return n;
}

class IcePrisonBattleTest : public PerformGameTest, public testing::WithParamInterface<bool> {};

TEST_P(IcePrisonBattleTest, TheBattleStartsThePrisonAtItsTargetAndWaitsForIt) {
  const bool realTime = GetParam();
  Fight(Spec([](std::vector<ItemRecord>* abilities, auto*, auto*) { abilities->push_back(Technique(50, 2, 202.0f)); }),
        realTime);
  FillOnlyWhenDumping();
  ASSERT_TRUE(testkit::WriteEffectAssets(testkit::TechniqueAssetManifest()));
  Go({{COMMAND_TECHNIQUE, kMember0, kEnemy0, 50, -1, 0}});
  ASSERT_TRUE(ToPerform());
  const ActionResult decided = *Current()->results;
  ASSERT_GE(RunUntil([] { return Fx_IsRunning() != 0; }, 200), 0) << "the effect never started";
  ASSERT_TRUE(PrisonRuns()) << "the battle started something else";
  const int counted = Unit(kEnemy0)->hitCounter;
  const int hpBefore = Unit(kEnemy0)->hp;
  // Its twelve ticks take 600 ms: by then the prison stands.
  int most = 0;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    most = std::max(most, realTime ? Pillars() : Shards());
  }
  EXPECT_GE(most, realTime ? 12 : 48);
  EXPECT_TRUE(Fx_IsRunning());
  EXPECT_EQ(Unit(kEnemy0)->hp, hpBefore);
  if (const char* dir = std::getenv("QUILLON_DEBUG_DUMP"))
    DumpBack(std::string(dir) + "/battle_tech202" + (realTime ? "_3d" : "_2d") + ".png");
  ASSERT_GE(ThroughPerform(), 0);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_FALSE(PrisonRuns());
  EXPECT_EQ(Unit(kEnemy0)->hitCounter, counted) << "the prison shows no hit";
  EXPECT_EQ(Unit(kEnemy0)->hp, decided.hp);
  ASSERT_TRUE(ToNextTurn());
}

INSTANTIATE_TEST_SUITE_P(Rendering, IcePrisonBattleTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "RealTime" : "Plain"; });

}  // namespace

// Techniques of effect ids 1 and 13 in a fought battle: the battle starts the real effect through
// its table instead of the plain action, waits while it runs, counts the hits it reports, and
// commits the damage once it ends. QUILLON_DEBUG_DUMP names a folder for the frames at the hit.
#include "tests/battle/perform_fixture.h"

#include <cstdlib>

#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"
#include "testkit/effect_assets.h"

namespace {

int g_impacts = 0;

class TechniqueBattleTest : public PerformGameTest, public testing::WithParamInterface<bool> {};

TEST_P(TechniqueBattleTest, TheLightBurstAndTheRadiantBlastPlayInsteadOfThePlainAction) {
  for (int effect : {1, 13}) {
    SCOPED_TRACE(effect);
    Fight(Spec([effect](std::vector<ItemRecord>* abilities, auto*, auto*) {
            abilities->push_back(Technique(50, 2, (float)effect));
          }),
          GetParam());
    FillOnlyWhenDumping();
    ASSERT_TRUE(testkit::WriteEffectAssets(testkit::TechniqueAssetManifest()));
    Go({{COMMAND_TECHNIQUE, kMember0, kEnemy0, 50, -1, 0}});
    ASSERT_TRUE(ToPerform());
    const ActionResult decided = *Current()->results;
    ASSERT_GE(RunUntil([] { return Fx_IsRunning() != 0; }, 200), 0) << "the effect never started";
    const int hpBefore = Unit(kEnemy0)->hp;
    // The battle counts the hits of an element chain's member: the actor is made one.
    Unit(kMember0)->chainMember = 1;
    const int counted = Unit(kEnemy0)->hitCounter;
    g_impacts = 0;
    Tech_SetImpactObserver([] { ++g_impacts; });
    // The hit lands after about 2.5 to 2.8 seconds of chant and flight.
    const int toHit = RunUntil([] { return g_impacts > 0; }, 400);
    Tech_SetImpactObserver(nullptr);
    ASSERT_GT(toHit, 0);
    EXPECT_GE(toHit * 16, 2300);
    EXPECT_TRUE(Fx_IsRunning());
    EXPECT_EQ(g_impacts, 1);
    EXPECT_EQ(Unit(kEnemy0)->hitCounter, counted + 1);
    EXPECT_EQ(Unit(kEnemy0)->hp, hpBefore);  // shown, committed when the effect ends
    if (const char* dir = std::getenv("QUILLON_DEBUG_DUMP")) {
      Frames(3);
      DumpBack(std::string(dir) + "/battle_tech" + std::to_string(effect) + (GetParam() ? "_3d" : "_2d") + ".png");
    }
    ASSERT_GE(ThroughPerform(), 0);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_EQ(Unit(kEnemy0)->hp, decided.hp);
    ASSERT_TRUE(ToNextTurn());
    TearDown();
    SetUp();
  }
}

INSTANTIATE_TEST_SUITE_P(Rendering, TechniqueBattleTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "RealTime" : "Plain"; });

}  // namespace

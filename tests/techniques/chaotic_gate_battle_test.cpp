// ChaoticGate in a fought battle: the party's dual attack starts it through the effect table as
// a combination, the battle waits out its whole score, the enemy plays its damage at the gate's
// fall and the damage is committed once the effect ends. QUILLON_DEBUG_DUMP names a folder for
// frames of the scene and of the impact.
#include "tests/battle/perform_fixture.h"

#include <cstdlib>
#include <cstring>

#include "effects/techniques/chaotic_gate.h"
#include "effects/toolkit/fx.h"
#include "media/movie.h"
#include "media/sprite.h"

namespace {

class ChaoticGateBattleTest : public PerformGameTest, public testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    PerformGameTest::TearDown();
    AVI_Exit();
  }
  static const TechChaoticGateRecord* Gate() {
    for (const TaskSlot& t : g_TaskPool)
      if (t.active && t.proc == TechChaoticGate_Frame) return reinterpret_cast<const TechChaoticGateRecord*>(t.user);
    return nullptr;
  }
  void Dump(const char* what) {
    if (const char* dir = std::getenv("QUILLON_DEBUG_DUMP"))
      DumpBack(std::string(dir) + "/battle_gate_" + what + (GetParam() ? "_3d" : "_2d") + ".png");
  }
};

TEST_P(ChaoticGateBattleTest, APartyDualAttackOpensTheGate) {
  testkit::BattleGameSpec spec = Spec();
  spec.techniques = true;
  spec.twinStrikeEffect = 19;
  Fight(spec, GetParam());
  FillOnlyWhenDumping();
  AVI_Init();
  Go({{COMMAND_DUAL, kMember0, kEnemy0, testkit::kTwinStrike, kMember1, 0}});
  ASSERT_TRUE(ToPerform());
  const ActionResult decided = *Current()->results;
  ASSERT_GE(RunUntil([] { return Gate() != nullptr; }, 200), 0) << "the gate never opened";
  const TechChaoticGateRecord* gate = Gate();
  EXPECT_EQ(gate->casterPair, 0x10000u);
  ASSERT_EQ(gate->nCasters, 2u);
  // The battle lists the pair as it performs them; both are there.
  EXPECT_TRUE((gate->casters[0] == Unit(kMember0)->sprite && gate->casters[1] == Unit(kMember1)->sprite) ||
              (gate->casters[0] == Unit(kMember1)->sprite && gate->casters[1] == Unit(kMember0)->sprite));
  ASSERT_EQ(gate->nTargets, 1u);
  EXPECT_EQ(gate->targets[0], Unit(kEnemy0)->sprite);
  const int hpBefore = Unit(kEnemy0)->hp;

  // The scene in the longest frames the battle takes whole, so as not to draw it four times over.
  constexpr DWORD kFrame = 66;
  ASSERT_GE(RunUntil([] { return Gate() && Gate()->step == 12 && Gate()->stepMs > 1500; }, 600, kFrame), 0);
  EXPECT_FALSE(Unit(kEnemy0)->sprite->IsVisible());
  EXPECT_EQ(Fx_IsMoviePlaying() != 0, !GetParam());
  Dump("scene");
  ASSERT_GE(RunUntil([] { return Gate() && Gate()->step == 17; }, 400, kFrame), 0);
  Frames(20);
  EXPECT_TRUE(Unit(kEnemy0)->sprite->IsVisible());
  EXPECT_STREQ(Unit(kEnemy0)->sprite->GetAnimName(), "DAMAGE");
  EXPECT_EQ(Unit(kEnemy0)->hp, hpBefore);  // shown, committed when the effect ends
  Dump("impact");

  const ActionCommand* performing = Current();
  ASSERT_GE(RunUntil([performing] { return Current() != performing; }, 200, kFrame), 0);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_EQ(Unit(kEnemy0)->hp, decided.hp);
  EXPECT_TRUE(Unit(kMember0)->sprite->IsVisible());
  EXPECT_TRUE(Unit(kMember1)->sprite->IsVisible());
  ASSERT_TRUE(ToNextTurn());
}

INSTANTIATE_TEST_SUITE_P(Rendering, ChaoticGateBattleTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "RealTime" : "Plain"; });

}  // namespace

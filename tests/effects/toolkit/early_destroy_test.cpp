// Every creator of the toolkit cut short by the battle's end at its first frame, after one
// frame and in the middle of its life: nothing is left behind and the toolkit works afterwards.
#include "tests/effects/toolkit/fx_fixture.h"

#include <functional>

#include "battle/battle_modes.h"

namespace {

// Runs a table of effect creators through a battle that ends early, then checks for leftovers.
// Each row's lambda starts one effect on a freshly opened stage; the counts from before the start
// are compared with those after the end, and the toolkit's flags and globals are checked one by
// one. The same stage then has to run new effects to completion, which exposes stale state the
// counts would miss. Two further tests end a battle with several effects alive, one through the
// stage and one through the game's own EndBattle.
struct Creator {
  const char* name;
  bool threeD;
  std::function<bool(testkit::EffectStage&)> start;  // false: nothing started
};

// Static storage keeps this address valid however long an effect lives. The light flash row spells
// out the same point as 7, 1, -5 and has to be changed along with it.
const Vec3 kAt(7, 1, -5);

// The 500 ms durations outlast the latest cut, so those effects are still alive when the battle
// ends. A new timed row needs a similar margin.
const Creator kCreators[] = {
    {"timed sprite", true, [](testkit::EffectStage&) { return Fx_SpawnTimed("fxspark.spk", "GLOW", 500, &kAt, nullptr) != nullptr; }},
    {"moving sprite", true, [](testkit::EffectStage&) { return Fx_SpawnMoving("fxspark.spk", "SPARK", &kAt, 1, 2, 0, 0, -1, 0) != nullptr; }},
    {"moving timed sprite", true,
     [](testkit::EffectStage&) { return Fx_SpawnMovingTimed("fxspark.spk", "GLOW", 500, &kAt, 1, 0, 0, 0, 0, 0) != nullptr; }},
    {"labelled sprite", true, [](testkit::EffectStage&) { return Fx_SpawnLabelled("fxspark.spk", "SPARK", &kAt) != nullptr; }},
    {"light flash", true, [](testkit::EffectStage&) { return Fx_LightFlash(500, 200, 7, 1, -5, 20, 1, 1, 1, 1) != nullptr; }},
    {"move", true, [](testkit::EffectStage&) { return FxCam_MoveTo(500, &kAt, 1, 0.3f, 20, 1) != nullptr; }},
    {"jitter", true, [](testkit::EffectStage&) { return FxCam_MoveJitter(500, 1, &kAt, 1, 0.3f, 20, 1) != nullptr; }},
    {"camera shake", true, [](testkit::EffectStage&) { return FxCam_Shake(500, 1) != nullptr; }},
    {"units shake", false,
     [](testkit::EffectStage& s) { return FxCam_ShakeUnits(500, 2, s.units, 2) != nullptr; }},
    {"fade", true, [](testkit::EffectStage&) { return FxScene_FadeColor(500, 0.2f, 0.2f, 0.2f) != nullptr; }},
    {"3D one-shot", true, [](testkit::EffectStage&) {
       FxSnd_PlayAt("se901", &kAt);
       return true;
     }},
    {"listener", true, [](testkit::EffectStage&) { return FxSnd_CreateListener() != nullptr; }},
    {"effect flags", true, [](testkit::EffectStage&) {
       // Raises all three flags so that finding them down afterwards proves the battle's end
       // cleared them.
       Fx_SetRunning(1), Fx_SetPaused(1), Fx_SetMoviePlaying(1);
       return true;
     }},
};

// A class of its own, because TEST_P needs the parameter interface while the other tests here use
// FxTest as it is.
class FxEarlyDestroyTest : public FxTest, public testing::WithParamInterface<int> {};

TEST_P(FxEarlyDestroyTest, EveryCreatorCutByTheBattlesEndLeavesNothing) {
  const int cutAfterMs = GetParam();
  for (const Creator& c : kCreators) {
    SCOPED_TRACE(c.name);
    testkit::EffectStageOptions o;
    o.threeD = c.threeD;
    Open(o);
    // The units' shake may have displaced them at the cut, so the end must put them back exactly,
    // hence the zero tolerance below.
    const Vec3 home0 = At(stage_.units[0]), home1 = At(stage_.units[1]);
    testkit::EffectStageCounts base = stage_.Counts();
    ASSERT_TRUE(c.start(stage_));
    // Whole 16 ms frames: 0 runs none, 16 runs one, and 250 runs sixteen, which makes 256 ms.
    for (int t = 0; t < cutAfterMs; t += 16) stage_.Step(16);
    stage_.EndBattle();
    testkit::EffectStageCounts after = stage_.Counts();
    after.soundSlots = base.soundSlots;  // a one-shot plays out in the library's slot
    EXPECT_EQ(after, base);
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_FALSE(Fx_IsMoviePlaying());
    EXPECT_EQ(g_FxCamMoveTask, nullptr);
    EXPECT_FALSE(g_FxShake.running);
    EXPECT_EQ(g_FxListener, nullptr);
    ExpectNear(At(stage_.units[0]), home0, 0);
    ExpectNear(At(stage_.units[1]), home1, 0);

    // The toolkit works on: a timed sprite and a move run their course.
    ISprite* s = Fx_SpawnTimed("fxspark.spk", "GLOW", 100, &kAt, nullptr);
    ASSERT_NE(s, nullptr);
    const Vec3 to(1, 2, 3);
    ASSERT_NE(FxCam_MoveTo(100, &to, 0.5f, 0.5f, 30, 0), nullptr);
    // Ten frames make 160 ms, enough for both 100 ms effects to finish and remove themselves.
    stage_.Run(160, 16);
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    ExpectNear(g_BattleLookAt, to, 1e-4f);
    EXPECT_EQ(stage_.Counts().tasks, 0);
    stage_.Close();
    // Keeps TearDown from closing the stage a second time. If an ASSERT leaves the loop early, the
    // flag is still true and TearDown does the closing.
    opened_ = false;
  }
}

INSTANTIATE_TEST_SUITE_P(Cut, FxEarlyDestroyTest, testing::Values(0, 16, 250),
                         [](const testing::TestParamInfo<int>& i) { return "after_" + std::to_string(i.param) + "ms"; });

TEST_F(FxTest, TheBattlesEndReleasesEffectSpritesButNotTheUnits) {
  Open();
  Fx_SpawnTimed("fxspark.spk", "GLOW", 5000, &kAt, nullptr);
  Fx_SpawnLabelled("fxspark.spk", "SPARK", &kAt);
  Fx_PlayLabel(stage_.units[0], "DAMAGE", 0);  // a unit holding its last pattern is the battle's
  // Two, not three: playing a label on a unit does not make it an effect sprite.
  EXPECT_EQ(Fx_CountOwnedSprites(), 2);
  stage_.EndBattle();
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  EXPECT_NE(stage_.units[0]->file, nullptr);
  EXPECT_NE(stage_.units[1]->file, nullptr);
}

TEST_F(FxTest, EndBattleItselfLeavesNoEffectSpriteAndNoFlag) {
  Open();
  Fx_SpawnTimed("fxspark.spk", "GLOW", 5000, &kAt, nullptr);
  Fx_SpawnMoving("fxspark.spk", "SPARK", &kAt, 0, 1, 0, 0, 0, 0);
  FxCam_MoveTo(1000, &kAt, 0, 0, 10, 0);
  Fx_SetRunning(1);
  stage_.Step(16);
  ASSERT_TRUE(EndBattle(0, BATTLE_ERROR));
  // TearDown still closes the stage, so pointers to freed objects must not remain in it.
  stage_.battle = nullptr;  // the battle freed its object and units
  stage_.units[0] = stage_.units[1] = nullptr;
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  EXPECT_EQ(stage_.Counts().sprites, 0);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_EQ(g_FxCamMoveTask, nullptr);
}

}  // namespace

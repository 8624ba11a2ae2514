// Camera moves, the jitter move, keyframe blends, shakes of the camera and of the units, and
// scene fades, over time on the stage.
#include "tests/effects/toolkit/fx_fixture.h"

#include <algorithm>

#include "core/random.h"

namespace {

// Starts camera moves, shakes and colour fades, steps the stage by chosen times and compares the
// camera globals, unit positions and scene colour with hand-worked values. A start call hands back
// a task slot, or null when it is refused, and the effect then advances as the stage steps.
// Endings are read from the stage's task count, g_FxCamMoveTask and g_FxShake.running.
class FxMoveTest : public FxTest {
 protected:
  void SetUp() override { Open(); }
  // Looks at the origin with both angles zero from a distance of 10, so expected values can be
  // worked out from plain numbers.
  static void Home() {
    const Vec3 o(0, 0, 0);
    FxCam_Snap(&o, 0, 0, 10);
  }
};

TEST_F(FxMoveTest, AMoveOfNoTimeChangesNothingAndEndsAtOnce) {
  Home();
  const Vec3 to(5, 5, 5);
  ASSERT_NE(FxCam_MoveTo(0, &to, 1, 1, 50, 0), nullptr);
  stage_.Step(16);
  EXPECT_EQ(stage_.Counts().tasks, 0);
  EXPECT_EQ(g_FxCamMoveTask, nullptr);
  // Still Home's 10 and not the 50 asked for: a duration of zero is no jump to the target.
  EXPECT_EQ(g_BattleCamDistance, 10.0f);
}

TEST_F(FxMoveTest, ASecondMoveTakesOverWhereTheFirstLeftTheCamera) {
  Home();
  const Vec3 a(10, 0, 0), b(10, 10, 0);
  TaskSlot* first = FxCam_MoveTo(200, &a, 0, 0, 10, 0);
  stage_.Step(50);
  // 50 of 200 ms is a quarter of the way: 10 * 0.25 = 2.5.
  EXPECT_NEAR(g_BattleLookAt.x, 2.5f, 1e-5f);
  TaskSlot* second = FxCam_MoveTo(200, &b, 0, 0, 10, 0);
  // The first task still holds its slot until the next step, so the second must get another one.
  ASSERT_NE(second, first);
  EXPECT_EQ(g_FxCamMoveTask, second);
  stage_.Step(50);
  // The first ended without writing; the second went a quarter from (2.5, 0, 0).
  EXPECT_FALSE(first->active);
  EXPECT_NEAR(g_BattleLookAt.x, 2.5f + 7.5f * 0.25f, 1e-5f);
  EXPECT_NEAR(g_BattleLookAt.y, 2.5f, 1e-5f);
  // 50 + 160 = 210 ms, just past the second move's 200.
  stage_.Run(160, 16);
  ExpectNear(g_BattleLookAt, b, 1e-5f);
  ExpectNear(g_BattleLookAtGoal, b, 1e-5f);
  EXPECT_EQ(g_FxCamMoveTask, nullptr);
}

TEST_F(FxMoveTest, EasedMovesFollowTheirCurve) {
  struct Case {
    DWORD curve;
    float atHalf;
  };
  // At half time curve 1 has covered a quarter of the way and curve 2 three quarters; 0 and 5 both
  // stand at the middle.
  const Case cases[] = {{1, 0.25f}, {2, 0.75f}, {0, 0.5f}, {5, 0.5f}};
  for (const Case& c : cases) {
    Home();
    const Vec3 to(0, 0, 0);
    FxCam_MoveTo(1000, &to, 0, 0, 110, c.curve);
    stage_.Step(500);
    // The distance runs from 10 to 110, so curve 1 gives 10 + 100 * 0.25 = 35 and curve 2 gives
    // 85.
    EXPECT_NEAR(g_BattleCamDistance, 10 + 100 * c.atHalf, 1e-3f) << c.curve;
    stage_.Step(501);  // past the end: the end camera exactly, then the task ends
    EXPECT_EQ(g_BattleCamDistance, 110.0f);
    EXPECT_EQ(stage_.Counts().tasks, 0);
  }
}

TEST_F(FxMoveTest, TheJitterShakesOnTheWayAndEndsOnItsTarget) {
  Home();
  const Vec3 to(4, 0, 0);
  FxCam_MoveJitter(300, 2.0f, &to, 0, 0, 10, 0);
  float off = 0;
  for (int i = 0; i < 10; ++i) {
    stage_.Step(16);
    // The straight path lies on the x axis, so whatever shows in y or z comes from the jitter
    // alone.
    off = std::max(off, std::fabs(g_BattleLookAt.y) + std::fabs(g_BattleLookAt.z));
  }
  EXPECT_GT(off, 0.0f);
  stage_.Run(200, 16);
  ExpectNear(g_BattleLookAt, to, 0);
  EXPECT_EQ(stage_.Counts().tasks, 0);
}

TEST_F(FxMoveTest, KeyBlendsGoBetweenTheTwoKeys) {
  const Vec3 a(0, 0, 0), b(10, 0, 0);
  FxCam_SetKeyA(&a, 0, 0, 10);
  FxCam_SetKeyB(&b, 1, 0.5f, 30);
  Vec3 eye;
  FxCam_GetKeyEyeA(&eye);
  // With both angles zero the eye sits on the +x side of the look-at point, at the key's distance.
  ExpectNear(eye, Vec3(10, 0, 0));
  FxCam_BlendKeysSimple(0, 0.5f);
  ExpectNear(g_BattleLookAt, Vec3(5, 0, 0));
  EXPECT_FLOAT_EQ(g_BattleCamYaw, 0.5f);
  // Halfway between the keys' 10 and 30. This reads the goal, while the blend by eye points below
  // checks the current distance.
  EXPECT_FLOAT_EQ(g_BattleCamDistanceGoal, 20.0f);
  FxCam_BlendKeysSimple(1, 1.0f);  // by eye points: key B itself
  EXPECT_NEAR(g_BattleCamDistance, 30.0f, 1e-4f);
  EXPECT_NEAR(g_BattleCamPitch, 0.5f, 1e-5f);
}

TEST_F(FxMoveTest, WithoutThreeDimensionsTheCameraShakeRefusesAndTheUnitsComeBackExactly) {
  Fx_Set3D(0);
  EXPECT_EQ(FxCam_Shake(300, 1), nullptr);
  ISprite* u[2] = {stage_.units[0], stage_.units[1]};
  const Vec3 home0 = At(u[0]), home1 = At(u[1]);
  const Vec3 look = g_BattleLookAt;
  ASSERT_NE(FxCam_ShakeUnits(300, 2, u, 2), nullptr);
  bool moved = false;
  for (int i = 0; i < 10; ++i) {
    stage_.Step(16);
    // Gathered over all ten frames, so one frame with no offset in x does not fail the test.
    moved = moved || At(u[0]).x != home0.x;
    ExpectNear(g_BattleLookAt, look, 0);  // the camera stays
  }
  EXPECT_TRUE(moved);
  stage_.Run(300, 16);
  EXPECT_EQ(stage_.Counts().tasks, 0);
  // Zero tolerance: the units must return to their exact positions, with no rounding left from the
  // offsets.
  ExpectNear(At(u[0]), home0, 0);
  ExpectNear(At(u[1]), home1, 0);
  EXPECT_FALSE(g_FxShake.running);
}

TEST_F(FxMoveTest, AShakeDuringAMoveAddsToTheMovesPointAndLeavesItAtTheEnd) {
  Home();
  const Vec3 to(10, 0, 0);
  FxCam_MoveTo(1000, &to, 0, 0, 10, 0);
  // The shake's draws: two angles and a radius each 10 ms boundary.
  RandomScript_Begin(nullptr, 0);
  // Three draws at each of the 20 boundaries in 200 ms take 60 values, so 100 are enough.
  for (int i = 0; i < 100; ++i) RandomScript_Push(i % 3 == 2 ? 50 : 0);  // a = b = 0: +x
  FxCam_Shake(200, 1.0f);
  stage_.Step(100);
  // Move at 0.1 (x = 1) plus r = 0.5 scaled by 1 - 100/200.
  EXPECT_NEAR(g_BattleLookAt.x, 1.0f + 0.25f, 1e-5f);
  EXPECT_EQ(g_BattleLookAtGoal.x, g_BattleLookAt.x);
  stage_.Run(112, 16);  // the shake ends; the move's point is not replaced by the saved one
  RandomScript_End();
  EXPECT_FALSE(g_FxShake.running);
  // 100 + 112 = 212 ms of the move gives x = 2.12. Going back to the point from before the shake
  // would give 0, and the tolerance is less than one 16 ms frame's travel of 0.16.
  EXPECT_NEAR(g_BattleLookAt.x, 10 * 0.212f, 0.05f);
}

TEST_F(FxMoveTest, TwentyUnitsShakeAndComeHome) {
  Fx_Set3D(0);
  ISprite* u[20];
  Vec3 home[20];
  for (int i = 0; i < 20; ++i) {
    u[i] = LoadSprite("fxunit.spk", 1);
    ASSERT_NE(u[i], nullptr);
    u[i]->SetAnimation("STAND", FX_FLAGS_LOOP, 0);
    u[i]->SetPos((float)i, 0, 0);
    home[i] = At(u[i]);
  }
  FxCam_ShakeUnits(100, 3, u, 20);
  stage_.Step(50);
  EXPECT_NE(At(u[19]).x + At(u[19]).y + At(u[19]).z, home[19].x);
  stage_.Run(100, 16);
  for (int i = 0; i < 20; ++i) ExpectNear(At(u[i]), home[i], 0);
}

TEST_F(FxMoveTest, AUnitsShakeJoiningACameraShakeSavesItsUnits) {
  ISprite* u[1] = {stage_.units[0]};
  const Vec3 home = At(u[0]);
  // This shake is given no units, so the later call has to record their home positions itself or
  // there would be nothing to put back.
  FxCam_Shake(200, 1);
  stage_.Step(16);
  Fx_Set3D(0);  // the units shake moves the units from here on
  FxCam_ShakeUnits(100, 2, u, 1);
  stage_.Step(16);
  EXPECT_NE(At(u[0]).x + At(u[0]).y + At(u[0]).z, home.x + home.y + home.z);
  stage_.Run(250, 16);  // both shakes over
  ExpectNear(At(u[0]), home, 0);
}

TEST_F(FxMoveTest, FadesReachTheirColourKeepAlphaAndApplyInSlotOrder) {
  FxScene_SetColor4(1, 1, 1, 1);
  FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
  stage_.Step(250);
  // Halfway from 1 to 0.35: 1 - 0.65 * 0.5 = 0.675.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(g_BattleColorScale[i], 0.675f, 1e-5f);
  EXPECT_EQ(g_BattleColorScale[3], 1.0f);
  stage_.Run(300, 50);
  EXPECT_NEAR(g_BattleColorScale[0], 0.35f, 1e-6f);
  EXPECT_EQ(stage_.Counts().tasks, 0);
  // Two at once: the later slot writes last.
  FxScene_FadeColor(100, 1, 0, 0);
  FxScene_FadeColor(100, 0, 0, 1);
  // One step takes both fades past their end, so the final colour depends only on which task
  // writes last.
  stage_.Step(200);
  EXPECT_EQ(g_BattleColorScale[0], 0.0f);
  EXPECT_EQ(g_BattleColorScale[2], 1.0f);
  // No time: at its colour at the first update, never NaN.
  FxScene_FadeColor4(0, 0.5f, 0.5f, 0.5f, 0.2f);
  stage_.Step(16);
  EXPECT_EQ(g_BattleColorScale[1], 0.5f);
  // The 0.2 passed as alpha is not taken over.
  EXPECT_EQ(g_BattleColorScale[3], 1.0f);
}

TEST_F(FxMoveTest, AFullPoolStartsNoMoveShakeOrFade) {
  for (int i = 0; i < TASK_POOL_SIZE; ++i) {
    TaskSlot* t = Task_Alloc();
    ASSERT_NE(t, nullptr);
    t->proc = [](TaskSlot*, UINT, DWORD) { return 1; };
  }
  const Vec3 o(0, 0, 0);
  EXPECT_EQ(FxCam_MoveTo(100, &o, 0, 0, 1, 0), nullptr);
  EXPECT_EQ(FxCam_Shake(100, 1), nullptr);
  EXPECT_EQ(FxScene_FadeColor(100, 0, 0, 0), nullptr);
  EXPECT_EQ(Fx_LightFlash(100, 50, 0, 0, 0, 1, 1, 1, 1, 1), nullptr);
  // A refused shake must leave the shared state idle, since no task exists that could end it.
  EXPECT_FALSE(g_FxShake.running);
}

}  // namespace

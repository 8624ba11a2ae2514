// The effect camera: saves and restores of each group, the return to the battle's camera, eye
// conversions and goals chased under the divisors.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>
#include <functional>

namespace {

// Drives the camera and scene-colour calls and checks what lands in the g_Battle globals. Take
// copies those globals into a CamState and Scramble overwrites them, so a test can tell a value
// that was restored from one that was left alone. The later tests set up the globals they need and
// compare them with worked numbers. Only the chase test steps the stage, because a goal moves the
// current camera over frames and not when it is set.
constexpr float kPi = 3.14159265358979f;

struct CamState {
  float color[4];
  float nearZ, farZ, fov;
  Vec3 lookAt, lookAtGoal;
  float yaw, pitch, distance, yawGoal, pitchGoal, distanceGoal;
  int ease[3];
};
// Returns a copy, so a snapshot keeps its values when the globals change later. ease holds the
// three chase divisors in the order they are passed to FxCam_SetChaseDivisors.
CamState Take() {
  CamState s;
  std::memcpy(s.color, g_BattleColorScale, sizeof s.color);
  s.nearZ = g_BattleNearZ, s.farZ = g_BattleFarZ, s.fov = g_BattleFov;
  s.lookAt = g_BattleLookAt, s.lookAtGoal = g_BattleLookAtGoal;
  s.yaw = g_BattleCamYaw, s.pitch = g_BattleCamPitch, s.distance = g_BattleCamDistance;
  s.yawGoal = g_BattleCamYawGoal, s.pitchGoal = g_BattleCamPitchGoal, s.distanceGoal = g_BattleCamDistanceGoal;
  std::memcpy(s.ease, g_BattleCamEase, sizeof s.ease);
  return s;
}
// The values must differ from those in force before, or a restore that did nothing would pass.
// FxCam_SetGoal leaves the current camera alone, so that is written directly, and with other
// numbers than the goal: distance 99 against 12.
void Scramble() {
  FxScene_SetColor4(0.1f, 0.2f, 0.3f, 0.4f);
  FxCam_SetProjection(1, 2, 3);
  const Vec3 t(9, 8, 7), g(6, 5, 4);
  FxCam_SetGoal(&g, 1.5f, 0.5f, 12);
  g_BattleLookAt = t, g_BattleCamYaw = 2, g_BattleCamPitch = 0.2f, g_BattleCamDistance = 99;
  FxCam_SetChaseDivisors(7, 8, 9);
}

// A field must equal the earlier snapshot where the row marks its group and the scrambled one
// where it does not, so restoring too much fails as well as restoring too little. In the colour
// row, red returns to 1 while the field of view stays at Scramble's 3.
TEST_F(FxTest, EachSaveAndItsRestoreGiveBackTheirGroupOnly) {
  Open();
  struct Pair {
    const char* name;
    void (*save)();
    void (*restore)();
    // Which groups the restore brings back: colour, projection, current camera, goal, divisors.
    bool groups[5];
  };
  // The camera pair carries the goal with it, but the goal pair leaves the current camera at
  // Scramble's values.
  const Pair pairs[] = {
      {"all", FxCam_SaveAll, FxCam_RestoreAll, {true, true, true, true, true}},
      {"colour", FxScene_SaveColor, FxScene_RestoreColor, {true, false, false, false, false}},
      {"projection", FxCam_SaveProjection, FxCam_RestoreProjection, {false, true, false, false, false}},
      {"camera", FxCam_SaveCamera, FxCam_RestoreCamera, {false, false, true, true, false}},
      {"goal", FxCam_SaveGoal, FxCam_RestoreGoal, {false, false, false, true, false}},
      {"divisors", FxCam_SaveDivisors, FxCam_RestoreDivisors, {false, false, false, false, true}},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const CamState before = Take();
    p.save();
    Scramble();
    const CamState scrambled = Take();
    p.restore();
    const CamState after = Take();
    // Returns a whole CamState by value; the temporary lives until the end of the full expression,
    // long enough for memcmp to read its arrays.
    auto pick = [&](bool back) { return back ? before : scrambled; };
    EXPECT_EQ(0, std::memcmp(after.color, pick(p.groups[0]).color, sizeof after.color));
    EXPECT_EQ(after.fov, pick(p.groups[1]).fov);
    EXPECT_EQ(after.nearZ, pick(p.groups[1]).nearZ);
    ExpectNear(after.lookAt, pick(p.groups[2]).lookAt, 0);
    EXPECT_EQ(after.distance, pick(p.groups[2]).distance);
    ExpectNear(after.lookAtGoal, pick(p.groups[3]).lookAtGoal, 0);
    EXPECT_EQ(after.yawGoal, pick(p.groups[3]).yawGoal);
    EXPECT_EQ(0, std::memcmp(after.ease, pick(p.groups[4]).ease, sizeof after.ease));
    // Back to the stage's camera for the next pair.
    FxScene_SetColor4(1, 1, 1, 1);
    FxCam_SetProjection(0.1f, 9999, kPi / 16);
    FxCam_SetChaseDivisors(4, 4, 4);
    // Undoes Scramble's camera and goal. The reset also writes the saved colour, projection and
    // divisors, which agree with the lines above because each save in this loop runs before
    // Scramble.
    FxCam_ResetToBattle();
  }
}

TEST_F(FxTest, TheResetGivesBothCamerasTheDefaultsAndTheRestTheSavedCopies) {
  Open();
  FxScene_SetColor(0.5f, 0.6f, 0.7f);
  FxCam_SetChaseDivisors(2, 3, 5);
  FxCam_SaveAll();
  Scramble();
  const Vec3 t(1, 2, 3);
  // Set after FxCam_SaveAll, so finding 33 as the distance shows that the reset takes the camera
  // from the defaults and not from the saved copy. Passing &t.x relies on y and z following x in
  // Vec3.
  FxCam_SetBattleDefaults(&t.x, 0.25f, 0.5f, 33);
  FxCam_ResetToBattle();
  ExpectNear(g_BattleLookAt, t, 0);
  ExpectNear(g_BattleLookAtGoal, t, 0);
  EXPECT_EQ(g_BattleCamYaw, 0.25f);
  EXPECT_EQ(g_BattleCamYawGoal, 0.25f);
  EXPECT_EQ(g_BattleCamPitchGoal, 0.5f);
  EXPECT_EQ(g_BattleCamDistance, 33.0f);
  EXPECT_EQ(g_BattleColorScale[1], 0.6f);
  EXPECT_EQ(g_BattleColorScale[3], 1.0f);
  EXPECT_EQ(g_BattleFov, kPi / 16);
  EXPECT_EQ(g_BattleCamEase[2], 5);
}

TEST_F(FxTest, SnapLookAtTurnsAnEyeIntoAnglesAndBack) {
  Open();
  const Vec3 t(1, 2, 3);
  struct Case {
    Vec3 eye;
    float yaw, pitch, distance;  // yaw < -10: not checked
  };
  // Seen from the target (1, 2, 3), the eyes lie 10 up, 5 along x and 4 along z. Yaw therefore
  // runs from +x towards +z, and straight overhead it has no defined value.
  const Case cases[] = {
      {Vec3(1, 12, 3), -100, kPi / 2, 10},
      {Vec3(6, 2, 3), 0, 0, 5},
      {Vec3(1, 2, 7), kPi / 2, 0, 4},
  };
  for (const Case& c : cases) {
    FxCam_SnapLookAt(&t, &c.eye);
    if (c.yaw > -10) { EXPECT_NEAR(g_BattleCamYaw, c.yaw, 1e-5f); }
    EXPECT_NEAR(g_BattleCamPitch, c.pitch, 1e-5f);
    EXPECT_NEAR(g_BattleCamDistance, c.distance, 1e-5f);
    EXPECT_EQ(g_BattleCamPitchGoal, g_BattleCamPitch);
    Vec3 eye;
    FxCam_GetEye(&eye);
    ExpectNear(eye, c.eye, 1e-4f);
  }
  // An eye on its target: the angles stay, the distance is 0, nothing turns into NaN.
  const float yaw = g_BattleCamYaw, pitch = g_BattleCamPitch;
  // The last case left yaw at pi/2, so a yaw that stays cannot be mistaken for one reset to 0.
  FxCam_SnapLookAt(&t, &t);
  EXPECT_EQ(g_BattleCamYaw, yaw);
  EXPECT_EQ(g_BattleCamPitch, pitch);
  EXPECT_EQ(g_BattleCamDistance, 0.0f);
}

// Each frame closes 1/d of the distance still left. With d = 4, x goes from 0 to 2, then by a
// quarter of the remaining 6 to 3.5; with d = 1 it is at 8 after one frame and stays there.
TEST_F(FxTest, AGoalIsReachedInOneFrameUnderDivisorOneAndByQuartersUnderFour) {
  Open();
  for (int d : {1, 4}) {
    SCOPED_TRACE(d);
    const Vec3 start(0, 0, 0), goal(8, 0, -8);
    FxCam_Snap(&start, 0, 0, 40);
    FxCam_SetChaseDivisors(d, d, d);
    FxCam_SetGoal(&goal, 1.0f, 0.4f, 48);
    EXPECT_EQ(g_BattleLookAt.x, 0.0f);  // only the goal moved
    stage_.Step(16);
    const float part = 1.0f / (float)d;
    EXPECT_NEAR(g_BattleLookAt.x, 8 * part, 1e-5f);
    EXPECT_NEAR(g_BattleCamYaw, 1.0f * part, 1e-5f);
    EXPECT_NEAR(g_BattleCamDistance, 40 + 8 * part, 1e-4f);
    stage_.Step(16);
    EXPECT_NEAR(g_BattleLookAt.x, d == 1 ? 8 : 3.5f, 1e-5f);
  }
}

TEST_F(FxTest, SceneColourAndTheViewOffsetKeepWhatTheyShould) {
  Open();
  FxScene_SetColor4(1, 1, 1, 0.75f);
  FxScene_SetColor(0.2f, 0.3f, 0.4f);
  EXPECT_EQ(g_BattleColorScale[3], 0.75f);
  g_BattleCamYaw = 0, g_BattleCamPitch = 0;
  Vec3 o;
  const Vec3 in(2, 3, 0);
  // At yaw 0 and pitch 0 the eye is on the +x side looking along -x, so 2 to the right becomes z =
  // 2 and 3 up stays y = 3.
  FxCam_ViewOffset(&o, &in);
  ExpectNear(o, Vec3(0, 3, 2));
  FxScene_ShowField(0);
  EXPECT_EQ(g_BattleMap.GetDrawFlag(), 0);
  FxScene_ShowField(1);
  EXPECT_EQ(g_BattleMap.GetDrawFlag(), 1);
}

}  // namespace

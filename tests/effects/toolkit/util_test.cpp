// The effect utilities: easing, tick counting, spreads, rotations between directions, the
// axis-angle matrix, projection to the screen and the blend presets on the device.
#include "tests/effects/toolkit/fx_fixture.h"

#include <vector>

#include "core/random.h"
#include "platform/d3d/d3d.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Compares two vectors part by part within 1e-5, so a turned vector may carry rounding error;
// callers normalise the wanted vector first where its length is not 1.
void ExpectNearDir(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(FxUtil, EaseCurves) {
  struct Case {
    DWORD curve;
    float t, want;
  };
  const Case cases[] = {
      {1, 0.5f, 0.25f},  {2, 0.5f, 0.75f},
      {3, 1.0f, 1.0f},   {3, 0.5f, 1 - std::cos(kPi / 4)},
      {4, 0.5f, std::sin(kPi / 4)},
      {5, 0.5f, 0.5f},   {5, 0.25f, 0.125f}, {5, 0.75f, 0.875f},
      {6, 0.25f, (1 - std::cos(kPi / 4)) / 2}, {6, 0.75f, std::sin(kPi / 4) / 2 + 0.5f},
      {9, 0.3f, 0.3f},   {0, 0.7f, 0.7f},
  };
  for (const Case& c : cases) EXPECT_NEAR(Fx_Ease(c.curve, c.t), c.want, 1e-6f) << c.curve << " " << c.t;
}

// Counts the multiples of the period in the frame that ends at total, so (90, 100] holds none for
// a period of 40. Once the frame is at least one period long the count is ms / period: 35 / 10 =
// 3, although 70, 80, 90 and 100 all lie in (65, 100]. For the same reason a total of 5 with a
// frame of 10 still gives 1. With a total of 10 and a frame of 30, total - ms would wrap below
// zero in a DWORD, and the answer must be 0.
TEST(FxUtil, TicksCrossedInTheLastFrame) {
  struct Case {
    DWORD period, total, ms, want;
  };
  const Case cases[] = {
      {40, 100, 30, 1},  // 80 lies in (70, 100]
      {40, 100, 10, 0},
      {10, 100, 35, 3},  // a long frame: ms / period whatever the phase
      {10, 5, 10, 1},
      {0, 100, 30, 0},   // no period: no ticks (no division by zero)
      {40, 10, 30, 0},   // a step younger than the frame
  };
  for (const Case& c : cases) EXPECT_EQ(Fx_TicksCrossed(c.period, c.total, c.ms), c.want) << c.period << "/" << c.total << "/" << c.ms;
}

TEST(FxUtil, SpreadTimesFallInTheirQuartersAndAreTakenOnce) {
  // The times are random, so the ranges are checked over 20 rounds.
  for (int round = 0; round < 20; ++round) {
    DWORD t[4] = {};
    Fx_RandomSpread(t, 1000, 4);
    for (int i = 0; i < 4; ++i) {
      // Slot i of four in 1000 covers 250 * i + 1 to 250 * i + 250: slot 1 runs from 251 to 500.
      // No time is 0 and no two slots overlap, so the times come out in rising order.
      EXPECT_GE(t[i], (DWORD)(250 * i + 1));
      EXPECT_LE(t[i], (DWORD)(250 * i + 250));
    }
    // A time equal to the clock is not due yet; the clock must have passed it.
    EXPECT_EQ(Fx_TakeDueTime(t, 0, t[0]), 0);
    // Kept before the taking call, so that the later clocks are measured from the original time
    // whatever the call leaves in the slot.
    const DWORD due = t[0];
    EXPECT_EQ(Fx_TakeDueTime(t, 0, due + 1), 1);
    EXPECT_EQ(Fx_TakeDueTime(t, 0, due + 2), 0);
  }
  // A count of zero or below must leave the array as it was.
  DWORD untouched[2] = {7, 7};
  Fx_RandomSpread(untouched, 1000, 0);
  Fx_RandomSpread(untouched, 1000, -3);
  EXPECT_EQ(untouched[0], 7u);
}

TEST(FxUtil, RandomDirectionsAreUnitVectorsOnTheirAxes) {
  for (int i = 0; i < 50; ++i) {
    Vec3 d;
    Fx_RandomDirection(&d);
    EXPECT_NEAR(Vec3_Length(d), 1.0f, 1e-5f);
    // The last three arguments choose the axes that may be non-zero. A masked part must be exactly
    // 0, hence the comparison without a tolerance.
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_NEAR(Vec3_Length(d), 1.0f, 1e-5f);
    Fx_RandomAxisDirection(&d, 0, 1, 0);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
    const float r = Fx_Random01();
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 1.0f);
  }
}

TEST(FxUtil, RotationsBetweenDirections) {
  Vec3 axis;
  // Starts at 1 so that the zero expected for equal directions must have been written by the call.
  float angle = 1;
  // The opposite vector has length 2, so the results must not depend on unit input.
  const Vec3 x(1, 0, 0), y(0, 1, 0), mx(-2, 0, 0);
  EXPECT_EQ(Fx_RotationBetween(&axis, &angle, &x, &x), 0);
  // Minus zero compares equal to plus zero, so either sign passes.
  EXPECT_EQ(angle, -0.0f);
  EXPECT_NEAR(Vec3_Dot(axis, x), 0.0f, 1e-6f);  // across the directions
  EXPECT_GT(Vec3_Length(axis), 0.5f);
  EXPECT_EQ(Fx_RotationBetween(&axis, &angle, &x, &mx), 0);
  EXPECT_NEAR(angle, -kPi, 1e-6f);
  const Vec3 zero(0, 0, 0);
  // A zero vector has no direction to turn from, which is reported by the return value 1.
  EXPECT_EQ(Fx_RotationBetween(&axis, &angle, &zero, &x), 1);
  // The matrix turns the one direction onto the other.
  for (const Vec3& to : {y, Vec3(0, 0, 1), Vec3(1, 1, 0), mx}) {
    D3DMATRIX m;
    Fx_RotationMatrixBetween(&m, &x, &to);
    Vec3 got;
    D3D_TransformCoord(&got, &x, &m);
    // A rotation keeps the length 1 of x, so the result is compared with the unit form of the
    // target: (1, 1, 0) becomes about (0.7071, 0.7071, 0). The opposite direction is included,
    // where the cross product gives no axis.
    ExpectNearDir(got, Vec3_Normalize(to));
  }
}

TEST(FxUtil, OrientTurnsForwardAndUp) {
  struct Case {
    Vec3 fwd, up, dir, wantUp;
  };
  // The last two turn the up over by half a turn: about the direction, which must stay.
  const Case cases[] = {{Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
                        {Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, -1, 0)},
                        {Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(0, -0.97f, 0.243f), Vec3(0, -0.243f, -0.97f)}};
  for (const Case& c : cases) {
    D3DMATRIX m;
    Fx_OrientMatrix(&m, &c.fwd, &c.up, &c.dir, &c.wantUp);
    Vec3 f, u;
    D3D_TransformCoord(&f, &c.fwd, &m);
    D3D_TransformCoord(&u, &c.up, &m);
    // Both targets are normalised because the third row is rounded: 0.97 squared plus 0.243
    // squared is 0.99995, not 1.
    ExpectNearDir(f, Vec3_Normalize(c.dir));
    ExpectNearDir(u, Vec3_Normalize(c.wantUp));
  }
  const Vec3 up(0, 1, 0), dir(0, 0, 1);
  Vec3 od, ou;
  EXPECT_EQ(Fx_OrthoBasis(&od, &ou, &dir, &dir), 0);  // up along dir: another up is found
  EXPECT_NEAR(Vec3_Dot(od, ou), 0.0f, 1e-6f);
  const Vec3 zero(0, 0, 0);
  EXPECT_EQ(Fx_OrthoBasis(&od, &ou, &zero, &up), 1);
}

// Without movement and at scale 1 all sixteen elements must match the wrapper's matrix, also for
// the axis (1, 2, 3), which is not a unit vector.
TEST(FxUtil, TheAxisAngleMatrixIsTheWrappersRotationScaledAndMoved) {
  const Vec3 axes[] = {Vec3(0, 1, 0), Vec3(1, 2, 3), Vec3(0, 0, -1)};
  for (const Vec3& a : axes)
    for (float angle : {0.3f, -1.2f, 2.5f}) {
      D3DMATRIX mine, theirs;
      const Vec3 none(0, 0, 0), one(1, 1, 1);
      Fx_AxisAngleMatrix(&mine, &none, &a, angle, &one);
      D3D_SetRotationMatrix(&theirs, &a, angle);
      const float* p = &mine._11;
      const float* q = &theirs._11;
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], q[i], 1e-5f) << i;
    }
  D3DMATRIX m;
  const Vec3 t(1, 2, 3), s(2, 3, 4), y(0, 1, 0);
  // At angle 0 the rotation is the identity, so the diagonal shows the bare scale and the fourth
  // row the bare movement.
  Fx_AxisAngleMatrix(&m, &t, &y, 0, &s);
  EXPECT_EQ(m._11, 2.0f);
  EXPECT_EQ(m._22, 3.0f);
  EXPECT_EQ(m._33, 4.0f);
  EXPECT_EQ(m._42, 2.0f);
  // The second argument becomes the top byte: 0.5 * 255 = 127.5 is cut to 0x7F.
  EXPECT_EQ(Fx_ElementColour(0, 0.5f), 0x7F661919u);
  EXPECT_EQ(Fx_ElementColour(6, 1.0f), 0xFF4C4C4Cu);
}

TEST_F(FxTest, TheLookAtPointProjectsToTheScreenCentreAndPointsBehindAreRefused) {
  Open();
  stage_.Step(16);  // the stage sets its camera
  Vec3 s;
  float depth = 0;
  ASSERT_TRUE(Fx_ProjectToScreen(&s, &g_BattleLookAt, nullptr, &depth));
  EXPECT_NEAR(s.x, 320.0f, 0.01f);
  EXPECT_NEAR(s.y, 240.0f, 0.01f);
  EXPECT_GT(depth, 0.0f);
  Vec3 eye;
  FxCam_GetEye(&eye);
  // The look-at point mirrored through the eye, at the same distance but behind the camera.
  const Vec3 behind = eye + (eye - g_BattleLookAt);
  EXPECT_FALSE(Fx_ProjectToScreen(&s, &behind, nullptr, &depth));
  EXPECT_EQ(depth, 0.0f);
  // The billboard scale: a segment of the viewport's width at unit depth.
  D3DMATRIX p = {};
  p._11 = 2.0f, p._22 = 2.0f, p._33 = 1.0f, p._34 = 1.0f;
  float scale = 0;
  Fx_ScreenScale(&scale, &p);
  // The first matrix element times half the 640 pixel width; the value is also kept in g_D3D.
  EXPECT_FLOAT_EQ(scale, 2.0f * 320.0f);
  EXPECT_FLOAT_EQ(g_D3D->screenScale, scale);
}

TEST_F(FxTest, TheScreenScaleWaitsForADeviceWithAViewport) {
  D3DMATRIX p = {};
  p._11 = 1.0f, p._34 = 1.0f;
  // Starts at 5 so that the 0 expected without a device must have been written by the call.
  float scale = 5;
  Fx_ScreenScale(&scale, &p);  // no device yet: nothing to scale by, and nothing kept
  EXPECT_EQ(scale, 0.0f);
  Open();
  Fx_ScreenScale(&scale, &p);
  EXPECT_FLOAT_EQ(scale, 320.0f);
}

TEST_F(FxTest, BlendPresetsSetOnlyWhatDiffersAndTheRestoreSetsAllFive) {
  Open();
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  std::vector<d3d::RecordedCall> log;
  // Attached after the five starting states are set, so the log holds just what the blend calls
  // send.
  d3d::SetRecorder(g_D3D->device, &log);
  Fx_SetBlendMode(2, 1);  // z stays on; z write off; destination ONE
  // Returns the state changes since the last check and empties the log, so each comparison stands
  // alone.
  auto sets = [&] {
    std::vector<std::pair<DWORD, DWORD>> v;
    for (const d3d::RecordedCall& c : log)
      if (c.kind == d3d::RecordedCall::kRenderState) v.push_back({c.a, c.b});
    log.clear();
    return v;
  };
  const std::vector<std::pair<DWORD, DWORD>> want = {{D3DRENDERSTATE_ZWRITEENABLE, 0},
                                                     {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}};
  EXPECT_EQ(sets(), want);
  EXPECT_EQ(Fx_GetBlendMode(), 2);
  // All five are sent, even the three that already have their values.
  Fx_RestoreRenderStates();
  const std::vector<std::pair<DWORD, DWORD>> back = {{D3DRENDERSTATE_ZENABLE, 1},
                                                     {D3DRENDERSTATE_ZWRITEENABLE, 1},
                                                     {D3DRENDERSTATE_ALPHABLENDENABLE, 1},
                                                     {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
                                                     {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA}};
  EXPECT_EQ(sets(), back);
  // Depth test and depth writes are on after the restore, as this mode wants them, so neither is
  // sent.
  Fx_SetBlendMode(0, 1);
  const std::vector<std::pair<DWORD, DWORD>> opaque = {{D3DRENDERSTATE_ALPHABLENDENABLE, 0},
                                                       {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
                                                       {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}};
  EXPECT_EQ(sets(), opaque);
  Fx_SetBlendMode(7, 0);  // outside 0 to 3: only the z states
  const std::vector<std::pair<DWORD, DWORD>> zOnly = {{D3DRENDERSTATE_ZENABLE, 0}, {D3DRENDERSTATE_ZWRITEENABLE, 0}};
  EXPECT_EQ(sets(), zOnly);
  // The log is a local of this test, so the device must let go of it before the body ends.
  d3d::SetRecorder(g_D3D->device, nullptr);
}

}  // namespace

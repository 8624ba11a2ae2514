// The battle camera and stage: the easing law and its divisors, aiming, the angle helpers, the
// stage pass's ambient light and backdrop level, the layer blends that touch only what
// differs, and the 2D stage picture that comes back after a loss.
#include <cmath>

#include "battle/battle_modes.h"
#include "battle/screen/backdrop.h"
#include "battle/stage.h"
#include "core/util.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"
#include "tests/battle/screen/fixture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A battle object without units, for the camera and stage operations.
class StageTest : public ScreenTest {
 protected:
  void SetUp() override {
    battle_ = new BattleObject;
    g_BattleObject = battle_;
    ResetCamEaseHistory();
    g_BattleCamEase[0] = g_BattleCamEase[1] = g_BattleCamEase[2] = 4;
    g_BattleLookAt = g_BattleLookAtGoal = Vec3(0.0f, 0.0f, 0.0f);
    g_BattleCamYaw = g_BattleCamYawGoal = 0.0f;
    g_BattleCamPitch = g_BattleCamPitchGoal = 0.0f;
    g_BattleCamDistance = g_BattleCamDistanceGoal = 40.0f;
    for (float& c : g_BattleColorScale) c = 1.0f;
  }
  void TearDown() override {
    delete battle_;
    g_BattleObject = nullptr;
    if (g_D3D) ScreenTest::TearDown();
  }
  BattleObject* battle_ = nullptr;
};

TEST_F(StageTest, EachEasingStepClosesAQuarterOfTheGap) {
  g_BattleLookAtGoal.x = 8.0f;
  g_BattleCamDistanceGoal = 48.0f;
  const float expected[] = {2.0f, 3.5f, 4.625f};
  for (float e : expected) {
    CamEaseStep(16);
    EXPECT_FLOAT_EQ(g_BattleLookAt.x, e);
    EXPECT_FLOAT_EQ(g_BattleCamDistance - 40.0f, e);
  }
  // A divisor below 1 counts as 1: the value jumps to its goal.
  g_BattleCamEase[0] = 0;
  g_BattleCamEase[2] = -3;
  CamEaseStep(16);
  EXPECT_FLOAT_EQ(g_BattleLookAt.x, 8.0f);
  EXPECT_FLOAT_EQ(g_BattleCamDistance, 48.0f);
}

TEST_F(StageTest, TheEaseTimeDividesByTheAverageOfTheLastThreeFrames) {
  const struct {
    DWORD frame, ms;
    int divisor;
  } steps[] = {{33, 220, 6}, {33, 220, 6}, {34, 220, 6}, {100, 220, 4}, {34, 10, 2}};
  for (const auto& s : steps) {
    battle_->frameMs = s.frame;
    SetCamEaseTime(s.ms);
    for (int d : g_BattleCamEase) EXPECT_EQ(d, s.divisor) << s.frame;
  }
  // (100 + 34 + 34) / 3 = 56: 400 / 56 = 7.
  battle_->frameMs = 34;
  SetCamEaseTime(400);
  EXPECT_EQ(g_BattleCamEase[0], 7);
}

TEST_F(StageTest, AimingMovesTheGoalsOnlyWithRealTimeRendering) {
  battle_->realTime3D = 0;
  battle_->frameMs = 16;
  CamAimAt(0, 5.0f, 1.0f, 2.0f, 1600);
  EXPECT_FLOAT_EQ(g_BattleLookAtGoal.x, 0.0f);
  EXPECT_EQ(g_BattleCamEase[1], 100);
  battle_->realTime3D = 1;
  // Without a stage record the base is the current look-at moved by (-10, 0, -10).
  CamAimAt(0, -10.0f, 1.0f, 2.0f, 160);
  EXPECT_FLOAT_EQ(g_BattleLookAtGoal.x, -10.0f);
  EXPECT_FLOAT_EQ(g_BattleLookAtGoal.z, 2.0f);
  EXPECT_NEAR(g_BattleCamYawGoal, kPi / 6.0f, 1e-5);
  EXPECT_FLOAT_EQ(g_BattleCamPitchGoal, 0.0f);
  // A negative angle comes into [0, 2pi].
  CamAimAt(0, -10.0f, 0.0f, -22.0f, 160);
  EXPECT_NEAR(g_BattleCamYawGoal, 2.0f * kPi - kPi / 6.0f, 1e-5);
}

TEST_F(StageTest, AnglesWrapIntoTheirTurns) {
  const struct {
    float (*f)(float);
    float in, out;
  } cases[] = {{SignedDegrees, 190.0f, -170.0f}, {SignedDegrees, 180.0f, 180.0f}, {SignedDegrees, -190.0f, 170.0f},
               {WrapDegrees, 725.0f, 5.0f},      {WrapDegrees, -30.0f, 330.0f},  {WrapRadians, -0.5f, 2 * kPi - 0.5f},
               {SignedRadians, 4.0f, 4.0f - 2 * kPi}};
  for (const auto& c : cases) EXPECT_NEAR(c.f(c.in), c.out, 1e-4) << c.in;
}

// A backdrop that remembers the level it was drawn at.
class LevelBackdrop : public IBackdrop {
 public:
  void DrawScene() override {}
  void Update(DWORD) override {}
  void Draw(int level) override { drawn = level; }
  int drawn = -1;
};

TEST_F(StageTest, TheStageAmbientAndTheBackdropLevelFollowTheColourScale) {
  Open(32);
  battle_->realTime3D = 1;
  auto* backdrop = new LevelBackdrop;
  battle_->backdrop = backdrop;
  g_BattleMap.SetDrawFlag(1);
  g_BattleColorScale[0] = g_BattleColorScale[1] = g_BattleColorScale[2] = 0.5f;
  D3D_BeginScene();
  DrawStage3D();
  D3D_EndScene();
  EXPECT_EQ(g_D3D->ambient, 0xFF7F7F7Fu);
  EXPECT_EQ(backdrop->drawn, 127);
  // The map hidden: no backdrop either.
  backdrop->drawn = -1;
  g_BattleMap.SetDrawFlag(0);
  D3D_BeginScene();
  DrawStage3D();
  D3D_EndScene();
  EXPECT_EQ(backdrop->drawn, -1);
  g_BattleMap.SetDrawFlag(1);
  battle_->backdrop->Destroy();
  battle_->backdrop = nullptr;
}

TEST_F(StageTest, ALayerBlendSetsOnlyTheStatesThatDiffer) {
  Open(32);
  D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const struct {
    DWORD layer;
    std::vector<std::pair<DWORD, DWORD>> set;
  } steps[] = {
      {0x200, {}},
      {0x400, {{D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}}},
      {0x800, {{D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR}}},
      {0x100,
       {{D3DRENDERSTATE_ALPHABLENDENABLE, 0}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}}},
      {0x1000, {}},
  };
  for (const auto& s : steps) {
    std::vector<d3d::RecordedCall> log;
    d3d::SetRecorder(g_D3D->device, &log);
    EXPECT_TRUE(SetLayerBlend(s.layer));
    d3d::SetRecorder(g_D3D->device, nullptr);
    std::vector<std::pair<DWORD, DWORD>> set;
    for (const d3d::RecordedCall& c : log)
      if (c.kind == d3d::RecordedCall::kRenderState) set.push_back({c.a, c.b});
    EXPECT_EQ(set, s.set) << s.layer;
  }
}

TEST_F(StageTest, TheTwoDimensionalStageKeepsACopyThatRestoresItsPicture) {
  Open(32);
  battle_->realTime3D = 0;
  IDDSurface* back = DD_GetBackBuffer();
  RECT band = {0, 100, 640, 200};
  back->Fill(nullptr, RGB(40, 80, 120));
  back->Fill(&band, RGB(200, 10, 30));
  Create2DMap(nullptr, back);
  ASSERT_NE(battle_->stageSurface, nullptr);
  ASSERT_NE(battle_->stageBitmap, nullptr);
  EXPECT_EQ(g_BattleMap.GetDrawFlag(), 0);
  EXPECT_EQ(Px(back, 10, 150), 0u);  // the frame is left black
  IDDSurface* stage = battle_->stageSurface;
  const uint32_t banded = Px(stage, 10, 150), plain = Px(stage, 10, 20);
  EXPECT_NE(banded, plain);
  // A loss wipes the picture; its restore callback puts it back.
  stage->Fill(nullptr, RGB(255, 255, 255));
  ASSERT_NE(stage->restoreCallback, nullptr);
  EXPECT_EQ(stage->restoreCallback(stage, stage->restoreParam), 1);
  EXPECT_EQ(Px(stage, 10, 150), banded);
  EXPECT_EQ(Px(stage, 10, 20), plain);
  // Drawn each frame as it is, without the camera easing.
  g_BattleMap.SetDrawFlag(1);
  g_BattleLookAtGoal.x = 8.0f;
  battle_->frameMs = 16;
  battle_->frameSurface = back;
  back->Fill(nullptr, 0);
  DrawStagePasses();
  EXPECT_EQ(Px(back, 10, 150), banded);
  EXPECT_EQ(g_BattleLookAt.x, 0.0f);
  SafeReleaseSurface(&battle_->stageSurface);
  SafeDeleteGdiObject(&battle_->stageBitmap);
}

}  // namespace

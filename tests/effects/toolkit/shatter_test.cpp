// The screen shatter: the glass pattern tiles the screen, the first frame is the picture whole,
// the pieces fly by their laws, and the transition's step and task end on time.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

class ShatterTest : public FxTest {
 protected:
  IDDSurface* picture_ = nullptr;

  void TearDown() override {
    SafeReleaseSurface(&picture_);
    FxTest::TearDown();
  }
  // Four quadrants of plain colours.
  IDDSurface* Picture() {
    EXPECT_EQ(DD_CreateSurface(640, 480, 0, &picture_), S_OK);
    const COLORREF c[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    for (int i = 0; i < 4; ++i) {
      RECT r = {(i % 2) * 320, (i / 2) * 240, (i % 2) * 320 + 320, (i / 2) * 240 + 240};
      picture_->Fill(&r, c[i]);
    }
    return picture_;
  }
  // The pieces drawn alone over a cleared back buffer, each as given.
  void DrawPieces(DWORD clear, int preset, float alpha, bool textured) {
    D3D_Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    D3D_BeginScene();
    D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    D3D_SetTexture(0, textured ? g_ShatterTexture : nullptr);
    Fx_SetBlendMode(preset, 0);
    for (int i = 0; i < SHATTER_PIECES; ++i) FxShatter_DrawPiece(i, alpha);
    D3D_SetTexture(0, nullptr);
    D3D_EndScene();
    d3d::FlushDevice(g_D3D->device);
  }
};

double Cross(const float* a, const float* b, const float* c) {
  return (double)(b[0] - a[0]) * (c[1] - a[1]) - (double)(b[1] - a[1]) * (c[0] - a[0]);
}

TEST_F(ShatterTest, ThePatternHoldsItsNamedPointsAndPiecesAndTilesTheScreenExactly) {
  const ShatterPattern& p = g_ShatterPattern;
  const float first[8][2] = {{0, 0}, {70, 0}, {125, 0}, {308, 0}, {545, 0}, {640, 0}, {0, 94}, {22, 114}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p.points[i][0], first[i][0]) << i;
    EXPECT_EQ(p.points[i][1], first[i][1]) << i;
  }
  const std::vector<std::vector<uint16_t>> named = {{0, 1, 6, 7}, {3, 4, 14, 17, 15, 16, 36}, {93, 62, 94}};
  const int namedAt[3] = {0, 3, 14};
  for (int k = 0; k < 3; ++k) {
    const ShatterPieceDef& d = p.pieces[namedAt[k]];
    EXPECT_EQ(std::vector<uint16_t>(d.index, d.index + d.count), named[k]) << namedAt[k];
  }
  // The strips' triangles add up to the screen, none folded over.
  double area = 0;
  for (const ShatterPieceDef& d : p.pieces) {
    ASSERT_GE(d.count, 3);
    ASSERT_LE(d.count, 7);
    for (int i = 0; i + 2 < d.count; ++i) {
      ASSERT_LT(d.index[i + 2], SHATTER_POINTS);
      const double a = Cross(p.points[d.index[i]], p.points[d.index[i + 1]], p.points[d.index[i + 2]]);
      EXPECT_NE(a, 0);
      area += std::fabs(a) / 2;
    }
  }
  EXPECT_EQ(area, 640.0 * 480.0);
}

TEST_F(ShatterTest, PatternVerticesSpanTheScreenFromCornerToCorner) {
  FxShatter_BuildPieces();
  int far = -1;
  for (int i = 0; i < SHATTER_POINTS; ++i)
    if (g_ShatterPattern.points[i][0] == 640 && g_ShatterPattern.points[i][1] == 480) far = i;
  ASSERT_GE(far, 0);
  ExpectNear(g_ShatterPoints[0].position, Vec3(-1, 1, 1), 0);
  EXPECT_EQ(g_ShatterPoints[0].u, 0.0f);
  EXPECT_EQ(g_ShatterPoints[0].v, 0.0f);
  ExpectNear(g_ShatterPoints[far].position, Vec3(1, -1, 1), 0);
  EXPECT_EQ(g_ShatterPoints[far].u, 1.0f);
  EXPECT_EQ(g_ShatterPoints[far].v, 1.0f);
}

TEST_F(ShatterTest, AtRestThePiecesCoverEveryPixelExactlyOnce) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    Open(bits, true);
    FxShatter_BuildPieces();
    DrawPieces(0xFFFF00FF, 0, 1.0f, false);  // opaque white over magenta: no gap
    int gaps = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) gaps += stage_.Pixel(x, y) != stage_.Pixel(0, 0);
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(stage_.Pixel(0, 0) & 0xF0F0F0, 0xF0F0F0u);
    DrawPieces(0xFF000000, 2, 0.25f, false);  // a quarter added per piece: no overlap
    const uint32_t once = stage_.Pixel(0, 0);
    EXPECT_NE(once, 0u);
    int other = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) other += stage_.Pixel(x, y) != once;
    EXPECT_EQ(other, 0);
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(ShatterTest, BeforeItsFirstUpdateTheTransitionShowsThePictureWhole) {
  Open();
  TaskSlot* t = FxShatter_Start(Picture());
  ASSERT_NE(t, nullptr);
  ASSERT_NE(g_ShatterTexture, nullptr);
  EXPECT_EQ(t->proc, FxShatter_Proc);
  const EffectTiming* r = reinterpret_cast<const EffectTiming*>(t->user);
  EXPECT_EQ(r->totalMs + r->stepMs + r->step, 0u);
  D3D_Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
  D3D_BeginScene();
  t->proc(t, TASK_DRAW, 0);
  D3D_EndScene();
  d3d::FlushDevice(g_D3D->device);
  // Each quadrant in its colour away from the seams, which the 256-texel copy blurs.
  const uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  for (int q = 0; q < 4; ++q)
    for (int y = 20; y < 220; y += 10)
      for (int x = 20; x < 300; x += 10) {
        const int px = (q % 2) * 320 + x, py = (q / 2) * 240 + y;
        ASSERT_EQ(stage_.Pixel(px, py), want[q]) << px << "," << py;
      }
  int magenta = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) magenta += stage_.Pixel(x, y) == 0xFF00FF;
  EXPECT_EQ(magenta, 0);
}

TEST_F(ShatterTest, PiecesFlyOutAndSpinByTheirLaws) {
  Open();
  ASSERT_NE(FxShatter_Start(Picture()), nullptr);
  ShatterPiece start[SHATTER_PIECES];
  std::memcpy(start, g_ShatterPieces, sizeof start);
  for (int i = 0; i < SHATTER_PIECES; ++i) {
    const ShatterPiece& p = start[i];
    const Vec3 out = Vec3_Normalize(p.restCentre);
    ExpectNear(p.position, p.restCentre, 0);
    ExpectNear(p.velocity, Vec3_Normalize(Vec3(0, 0, kPi) - out));
    // Only the piece at the middle of the screen (the small triangle there) is pushed twice as hard.
    const float push = i == 14 ? 2 * kPi * kPi : kPi * kPi;
    ExpectNear(p.acceleration, out * push, 1e-4f);
    EXPECT_GE(p.spinSpeed, 5 * kPi);
    EXPECT_LE(p.spinSpeed, 6 * kPi);
    EXPECT_EQ(p.spinAcceleration, -kPi);
    EXPECT_NEAR(Vec3_Length(p.spinAxis), 1.0f, 1e-5f);
    EXPECT_EQ(p.spinAngle, 0.0f);
  }
  // 50 ms frames: the velocity grows before each move, so after n of them the piece has come
  // v t + a s^2 n (n + 1) / 2, with s the frame in seconds.
  const float s = 0.05f;
  int n = 0;
  for (int at : {250, 500, 1000}) {
    while (n * 50 < at) FxShatter_Update(50), ++n;
    const float t = n * s, k = s * s * n * (n + 1) / 2;
    for (int i = 0; i < SHATTER_PIECES; ++i) {
      const ShatterPiece& p0 = start[i];
      const ShatterPiece& p = g_ShatterPieces[i];
      ExpectNear(p.position, p0.restCentre + p0.velocity * t + p0.acceleration * k, 1e-3f);
      EXPECT_NEAR(p.spinAngle, p0.spinSpeed * t + p0.spinAcceleration * k, 1e-3f) << at << " ms, piece " << i;
      EXPECT_NEAR(p.spinSpeed, p0.spinSpeed - kPi * t, 1e-4f);
    }
  }
  // By then every piece is well ahead of the screen and spread from its centre.
  for (const ShatterPiece& p : g_ShatterPieces) EXPECT_GT(p.position.z, 2.5f);
}

TEST_F(ShatterTest, ALongFrameEndsTheStepInOneUpdateAndTheTaskAtTheNext) {
  Open();
  TaskSlot* t = FxShatter_Start(Picture());
  ASSERT_NE(t, nullptr);
  const ShatterPiece p0 = g_ShatterPieces[5];
  stage_.Step(1200);
  const EffectTiming* r = reinterpret_cast<const EffectTiming*>(t->user);
  ASSERT_TRUE(t->active);
  EXPECT_EQ(r->step, 1u);
  EXPECT_EQ(r->totalMs, 1200u);
  ExpectNear(g_ShatterPieces[5].position, p0.position + (p0.velocity + p0.acceleration * 1.2f) * 1.2f, 1e-4f);
  stage_.Step(16);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(g_ShatterTexture, nullptr) << "released with the transition";
}

TEST_F(ShatterTest, WithEveryTaskTakenNothingIsPrepared) {
  Open();
  std::vector<TaskSlot*> taken;
  while (TaskSlot* t = Task_Alloc()) taken.push_back(t);
  EXPECT_EQ(FxShatter_Start(Picture()), nullptr);
  EXPECT_EQ(g_ShatterTexture, nullptr);
  for (TaskSlot* t : taken) t->active = 0;
  // The live screen: prepared without a task of its own.
  const int tasks = stage_.Counts().tasks;
  FxShatter_CaptureScreen();
  EXPECT_NE(g_ShatterTexture, nullptr);
  EXPECT_EQ(stage_.Counts().tasks, tasks);
  FxShatter_Release();
  EXPECT_EQ(g_ShatterTexture, nullptr);
}

}  // namespace

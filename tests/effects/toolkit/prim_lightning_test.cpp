// The lightning strip: segment limits, the re-jitter rhythm, throws, pause, drawing and the 2D
// column of blits.
#include <cmath>

#include "tests/effects/toolkit/prim_fixture.h"

namespace {

class LightningTest : public PrimTest {
 protected:
  static TaskSlot* Bolt(int segments, DWORD interval, float jitter = 0.4f, FxPrimFn fn = nullptr,
                        const char* texture = "fxbolt.bmp", DWORD preset = 2) {
    LightningParams p;
    LightningParams_Init(&p, 7, 5, -5, 8, 3, -4, 5, 0.5f, -5, 0.28f, jitter, segments, interval, 0xFFFFFFFF, 0.25f, 0,
                         0.75f, 1, preset, 1, 1000, UserBlock());
    return FxPrim_CreateLightning(&p, fn, texture);
  }
  static LightningRecord* Rec(TaskSlot* t) { return reinterpret_cast<LightningRecord*>(t->user); }
  // Updates of dt over `frames`, counting the frames after which the bolt was thrown anew.
  int Rejitters(TaskSlot* t, DWORD dt, int frames) {
    int n = 0;
    for (int i = 0; i < frames; ++i) {
      const Vec3 before = Rec(t)->jittered[1];
      const float v0 = Rec(t)->v[0];
      stage_.Step(dt);
      n += Rec(t)->jittered[1].x != before.x || Rec(t)->v[0] != v0;
    }
    return n;
  }
};

TEST_F(LightningTest, SegmentsAreHeldWithinFourAndThirtyTwo) {
  Open();
  const int cases[][2] = {{2, 4}, {4, 4}, {17, 17}, {100, 32}};
  for (const auto& c : cases) {
    TaskSlot* t = Bolt(c[0], 50);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Rec(t)->params.segments, c[1]);
    ExpectNear(Rec(t)->jittered[c[1]], Vec3(5, 0.5f, -5));
    std::vector<d3d::RecordedCall> d = DrawsOf(RecordDraw(t));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].primitive, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(d[0].vertexCount, (DWORD)(2 * c[1] + 2));
  }
  EXPECT_EQ(Rec(Bolt(8, 0))->params.intervalMs, 1u);
}

TEST_F(LightningTest, TheBoltIsThrownAgainAtEachIntervalBoundary) {
  Open();
  // (interval, frame ms) -> re-jitters over 30 frames: 480 ms cross 9 boundaries of 50 ms; frames
  // longer than the interval cross one every frame.
  const struct {
    DWORD interval, dt;
    int want;
  } cases[] = {{50, 16, 9}, {50, 60, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    TaskSlot* t = Bolt(16, c.interval);
    EXPECT_EQ(Rejitters(t, c.dt, 30), c.want);
    t->active = 0, FxPrim_FreeLightning(Rec(t));
  }
}

TEST_F(LightningTest, ThrowsStayWithinTheJitterAndZeroLiesOnTheCurve) {
  Open();
  TaskSlot* smooth = Bolt(16, 50, 0.0f);
  LightningRecord* r = Rec(smooth);
  for (int i = 0; i <= 16; ++i) {
    const float t = (float)i / 16;
    // The quadratic curve start, control, end.
    const Vec3 want = Vec3(7, 5, -5) * ((1 - t) * (1 - t)) + Vec3(8, 3, -4) * (2 * t * (1 - t)) + Vec3(5, 0.5f, -5) * (t * t);
    ExpectNear(r->jittered[i], want, 1e-4f);
  }
  TaskSlot* rough = Bolt(16, 50, 0.4f);
  r = Rec(rough);
  for (int i = 1; i < 16; ++i) {
    const Vec3 d = r->jittered[i] - r->curve[i];
    EXPECT_NEAR(d.y, 0.0f, 1e-5f);  // every throw is horizontal
    EXPECT_LE(Vec3_Length(d), 0.4f + 1e-5f);
    EXPECT_FLOAT_EQ(r->v[i], r->v[i - 1] + 1.0f);
  }
  EXPECT_GE(r->v[0], 0.0f);
  EXPECT_LT(r->v[0], 1.0f);
}

TEST_F(LightningTest, APausedBoltNeitherAgesFlickersNorShowsAndLivesWithoutAFunction) {
  Open();
  TaskSlot* t = Bolt(16, 50);
  stage_.Run(64);
  EXPECT_EQ(t->elapsed, 64u);
  Fx_SetPaused(1);
  const Vec3 before = Rec(t)->jittered[3];
  stage_.Run(320);
  EXPECT_EQ(t->elapsed, 64u);
  ExpectNear(Rec(t)->jittered[3], before, 0);
  EXPECT_TRUE(DrawsOf(RecordDraw(t)).empty());
  Fx_SetPaused(0);
  stage_.Run(3000);  // no function: it lives on past its lifetime
  EXPECT_TRUE(Live(t, FxPrim_LightningProc));
}

TEST_F(LightningTest, ALocalBoltIsPlacedByItsTransformAndWidened) {
  Open();
  TaskSlot* t = Bolt(4, 50, 0.0f);
  const Vec3 pos(1, 0, 0), dir(0, 1, 0), scale(2, 1, 2);
  FxPrim_SetLightningTransformOfTask(t, &pos, &dir, 0, &scale);
  LightningRecord* r = Rec(t);
  EXPECT_EQ(r->params.local, 1u);
  const std::vector<D3DTLVERTEX> v = TlVertices(DrawsOf(RecordDraw(t))[0]);
  // Point 0 goes to (2 × 7 + 1, 5, 2 × -5): the strip's centre there, twice as wide as unplaced.
  Vec3 s;
  float w = 0;
  const Vec3 placed(15, 5, -10);
  ASSERT_TRUE(FxPrim_Project(&s, &w, &placed, nullptr));
  EXPECT_NEAR((v[0].sx + v[1].sx) / 2, s.x, 1e-2f);
  EXPECT_NEAR((v[0].sy + v[1].sy) / 2, s.y, 1e-2f);
  float scalePx = 0;
  Fx_ScreenScale(&scalePx, &D3D_State()->projection);
  EXPECT_NEAR(std::hypot(v[0].sx - v[1].sx, v[0].sy - v[1].sy), 2 * 0.28f * 2 * scalePx / w, 1e-2f);
  EXPECT_FLOAT_EQ(v[0].tu, 0.75f);
  EXPECT_FLOAT_EQ(v[1].tu, 0.25f);
}

// Without Direct3D: no re-jitter; a column of the texture from the start's height down to the
// end's, at the end's x; preset 0 is as wide as the projected strip, the blenders as the texture's
// u range.
TEST_F(LightningTest, In2DTheBoltIsAColumnOfTilesAndNeverThrownAgain) {
  Open(32, false);
  for (DWORD preset : {0u, 2u}) {
    SCOPED_TRACE(preset);
    stage_.EndBattle();
    TaskSlot* t = Bolt(16, 50, 0.4f, Keep, "fxbolt.bmp", preset);
    const Vec3 before = Rec(t)->jittered[5];
    stage_.Run(160);
    ExpectNear(Rec(t)->jittered[5], before, 0);
    IDDSurface* back = DD_GetBackBuffer();
    back->Fill(nullptr, 0);
    t->proc(t, TASK_DRAW, 0);
    Vec3 s, e;
    float w = 0, scale = 0;
    const Vec3 start(7, 5, -5), end(5, 0.5f, -5);
    FxPrim_Project(&s, &w, &start, nullptr);
    FxPrim_Project(&e, &w, &end, nullptr);
    Fx_ScreenScale(&scale, &D3D_State()->projection);
    const float half = preset == 0 ? 0.28f * scale / w : (16 * 0.75f - 16 * 0.25f) / 2;
    const int left = (int)(e.x - half), right = (int)(e.x + half), top = (int)s.y, bottom = (int)e.y;
    int x0 = 640, x1 = -1, y0 = 480, y1 = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (stage_.Pixel(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    EXPECT_EQ(x0, left);
    EXPECT_EQ(x1 + 1, preset == 0 ? right : left + 8);
    EXPECT_EQ(y0, top);
    EXPECT_EQ(y1 + 1, bottom);
  }
}

TEST_F(LightningTest, A2DColumnFromNearTheEyeIsCutToTheScreen) {
  Open(32, false);
  TaskSlot* t = Bolt(16, 50, 0.4f, Keep, "fxbolt.bmp", 2);
  Vec3 eye, target;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&target);
  // A start a hair in front of the eye projects thousands of screens above the top: the tiles
  // cover only the screen's rows, from the top down to the end.
  Rec(t)->params.start = eye + (target - eye) * 1e-5f + Vec3(0, 0.001f, 0);
  Vec3 s, e;
  float w = 0;
  ASSERT_TRUE(FxPrim_Project(&s, &w, &Rec(t)->params.start, nullptr));
  ASSERT_LT(s.y, -1000.0f);
  ASSERT_TRUE(FxPrim_Project(&e, &w, &Rec(t)->params.end, nullptr));
  DD_GetBackBuffer()->Fill(nullptr, 0);
  t->proc(t, TASK_DRAW, 0);
  EXPECT_NE(stage_.Pixel((int)e.x, 0), 0u);
  EXPECT_NE(stage_.Pixel((int)e.x, (int)e.y - 1), 0u);
  EXPECT_EQ(stage_.Pixel((int)e.x, (int)e.y + 1), 0u);
  // On the eye itself nothing is drawn.
  Rec(t)->params.start = eye;
  DD_GetBackBuffer()->Fill(nullptr, 0);
  t->proc(t, TASK_DRAW, 0);
  EXPECT_EQ(stage_.Pixel((int)e.x, 10), 0u);
}

}  // namespace

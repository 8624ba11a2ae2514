// The trail strip over time: points held, ageing and fading, texture v along the length and in
// time, the 129-point limit, drawing and the end after its function gave up.
#include <cmath>

#include "tests/effects/toolkit/prim_fixture.h"

namespace {

// The head moves 0.1 along x per update, for `addMs` of age.
DWORD g_addMs = 0;
int MoveHead(TaskSlot* task, EffectPrimitive* r, DWORD) {
  if (task->elapsed > g_addMs) return 0;
  TrailRecord* t = static_cast<TrailRecord*>(r);
  const Vec3 p = t->newest + Vec3(0.1f, 0, 0);
  return FxPrim_AddTrailPoint(t, &p);
}

class TrailTest : public PrimTest {
 protected:
  TaskSlot* Make(DWORD lifetimeMs, FxPrimFn fn, const char* texture = "fxglow_w.bmp") {
    TrailParams p;
    TrailParams_Init(&p, lifetimeMs, 6, 1.5f, -5, 0.4f, 0x40A0FF, 0, 0.25f, 2, 1.25f, 2, 1, 1, UserBlock());
    return FxPrim_CreateTrail(&p, fn, texture);
  }
  static TrailRecord* Rec(TaskSlot* t) { return reinterpret_cast<TrailRecord*>(t->user); }
};

TEST_F(TrailTest, PointsAgeFadeAndTheTrailEndsAfterItsLastPointDies) {
  Open();
  g_addMs = 160;
  TaskSlot* t = Make(300, MoveHead);
  ASSERT_NE(t, nullptr);
  TrailRecord* r = Rec(t);
  EXPECT_NE(r->texture, nullptr);
  EXPECT_EQ(r->newestIndex, 0u);
  EXPECT_FLOAT_EQ(r->v[0], 0.25f);
  // t (ms) -> points held; the function gives up after 160 ms and the strip fades from the tail.
  struct Row {
    DWORD t;
    DWORD held;
    bool alive;
  } rows[] = {{16, 2, true}, {160, 11, true}, {176, 11, true}, {300, 11, true}, {320, 11, true}, {480, 11, false}};
  DWORD now = 0;
  for (const Row& row : rows) {
    while (now < row.t && Live(t, FxPrim_TrailProc)) stage_.Step(16), now += 16;
    SCOPED_TRACE(row.t);
    EXPECT_EQ(Live(t, FxPrim_TrailProc), row.alive);
    if (row.alive) {
      EXPECT_EQ(Rec(t)->newestIndex + 1, row.held);
    }
  }
}

TEST_F(TrailTest, AlphaFollowsAgeAndTheOldestPointIsDimmer) {
  Open();
  g_addMs = 1000;
  TaskSlot* t = Make(400, MoveHead);
  for (int i = 0; i < 5; ++i) stage_.Step(16);  // 6 points aged 80, 64, ... 0 ms
  TrailRecord* r = Rec(t);
  ASSERT_EQ(r->newestIndex, 5u);
  std::vector<d3d::RecordedCall> draws = DrawsOf(RecordDraw(t));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draws[0].fvf, D3DFVF_TLVERTEX);
  std::vector<D3DTLVERTEX> v = TlVertices(draws[0]);
  ASSERT_EQ(v.size(), 12u);
  for (int i = 0; i <= 5; ++i) {
    SCOPED_TRACE(i);
    DWORD a = (DWORD)((1.0f - (float)r->ages[i] / 400.0f) * 255.0f);
    if (i == 0) a = a * 200 / 255;
    EXPECT_EQ(v[2 * i].color, a << 24 | 0x40A0FFu);
    EXPECT_EQ(v[2 * i + 1].color, v[2 * i].color);
    EXPECT_FLOAT_EQ(v[2 * i].tu, 2.0f);  // uRight on the first edge
    EXPECT_FLOAT_EQ(v[2 * i + 1].tu, 0.0f);
    EXPECT_FLOAT_EQ(v[2 * i].tv, r->v[i]);
    EXPECT_GT(v[2 * i].rhw, 1.0f);  // the depth w, not its reciprocal
  }
  EXPECT_EQ(r->ages[0], 80u);
}

TEST_F(TrailTest, VRunsWithTimeAndWithLength) {
  Open();
  TaskSlot* t = Make(5000, Keep);
  TrailRecord* r = Rec(t);
  for (int i = 0; i < 25; ++i) stage_.Step(20);  // 500 ms: v scrolls by (vEnd - vStart) / 2
  EXPECT_NEAR(r->v[0], 0.25f + 0.5f, 1e-5f);
  const Vec3 far = r->newest + Vec3(0, 0, 2.0f);
  FxPrim_AddTrailPoint(r, &far);
  EXPECT_NEAR(r->v[1], r->v[0] + 2.0f * 1.0f / 2.0f, 1e-5f);  // length × (vEnd - vStart) / (uRight - uLeft)
  // Equal edge u's: the texture stands still along the length instead of dividing by zero.
  r->params.uLeft = r->params.uRight;
  const Vec3 further = far + Vec3(0, 0, 1.0f);
  FxPrim_AddTrailPoint(r, &further);
  EXPECT_FLOAT_EQ(r->v[2], r->v[1]);
}

TEST_F(TrailTest, TheHundredAndThirtiethPointDropsTheOldest) {
  Open();
  TaskSlot* t = Make(5000, Keep);
  TrailRecord* r = Rec(t);
  for (int i = 1; i <= 129; ++i) {
    const Vec3 p(6.0f + 0.01f * (float)i, 1.5f, -5);
    FxPrim_AddTrailPoint(r, &p);
  }
  EXPECT_EQ(r->newestIndex, 128u);
  EXPECT_FLOAT_EQ(r->points[0].x, 6.01f);  // the first point is gone
  EXPECT_FLOAT_EQ(r->points[128].x, 6.0f + 1.29f);
  ExpectNear(r->newest, r->points[128]);
  Vec3 at;
  ExpectNear(*FxPrim_GetPosition(&at, t), r->newest);
}

TEST_F(TrailTest, OnePointDrawsNothingTwoDrawOneQuad) {
  Open();
  TaskSlot* t = Make(5000, Keep);
  EXPECT_TRUE(DrawsOf(RecordDraw(t)).empty());
  const Vec3 p(6.5f, 1.5f, -5);
  FxPrim_AddTrailPoint(Rec(t), &p);
  std::vector<d3d::RecordedCall> d = DrawsOf(RecordDraw(t));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].vertexCount, 4u);
}

TEST_F(TrailTest, APointBehindTheEyeSplitsTheStripWithoutNaNs) {
  Open();
  TaskSlot* t = Make(5000, Keep);
  TrailRecord* r = Rec(t);
  Vec3 eye;
  FxCam_GetEye(&eye);
  const Vec3 pts[] = {Vec3(6.5f, 1.5f, -5), Vec3(7, 1.5f, -5), eye, Vec3(7.5f, 1.5f, -5), Vec3(8, 1.5f, -5),
                      Vec3(8, 1.5f, -5)};  // the last repeats: a zero direction keeps the previous one
  for (const Vec3& p : pts) FxPrim_AddTrailPoint(r, &p);
  std::vector<d3d::RecordedCall> d = DrawsOf(RecordDraw(t));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].vertexCount, 6u);  // the first point and the two before the eye
  EXPECT_EQ(d[1].vertexCount, 6u);
  for (const d3d::RecordedCall& c : d)
    for (const D3DTLVERTEX& v : TlVertices(c)) EXPECT_TRUE(std::isfinite(v.sx) && std::isfinite(v.sy));
  const std::vector<D3DTLVERTEX> last = TlVertices(d[1]);
  EXPECT_NE(last[4].sx, last[5].sx);  // the repeated point keeps a width
}

TEST_F(TrailTest, WithoutDirect3DItLoadsNoTextureDrawsNothingButAges) {
  Open(32, false);
  g_addMs = 1000;
  TaskSlot* t = Make(500, MoveHead);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Rec(t)->texture, nullptr);
  const int surfaces = stage_.Counts().surfaces;
  stage_.Run(160);
  EXPECT_EQ(Rec(t)->newestIndex, 10u);
  EXPECT_EQ(Rec(t)->ages[0], 160u);
  EXPECT_TRUE(DrawsOf(RecordDraw(t)).empty());
  EXPECT_EQ(stage_.Counts().surfaces, surfaces);
}

}  // namespace

// The primitives built into vertex buffers (grid, ring band, sphere) and the bare callback: what
// they build and draw, their placement, refused blocks, pause rules and how they end.
#include <cmath>

#include "tests/effects/toolkit/prim_fixture.h"

namespace {

// Helpers for driving one primitive at a time. Grid, Ring and Sphere fill a parameter block with
// fixed values and create the task, so a test varies little beyond counts, direction and function.
// Tests then record a draw, pick the draw calls out of the log and unpack their bytes with
// LVertices. WorldAtDraw and Through carry a local vertex into world space, where it can be
// compared with the position (7, y, -5) shared by the builders.
class MeshTest : public PrimTest {
 protected:
  // Meant for draws whose fvf is D3DFVF_LVERTEX: the count is simply the byte size divided by the
  // vertex size, so another format would be misread without an error.
  static std::vector<D3DLVERTEX> LVertices(const d3d::RecordedCall& c) {
    std::vector<D3DLVERTEX> v(c.vertices.size() / sizeof(D3DLVERTEX));
    std::memcpy(v.data(), c.vertices.data(), v.size() * sizeof(D3DLVERTEX));
    return v;
  }
  // The world matrix in force at the (only) draw of a log.
  static D3DMATRIX WorldAtDraw(const std::vector<d3d::RecordedCall>& log) {
    // Stays all zero if the log holds no world transform before the draw; a matrix set before
    // recording began is not seen.
    D3DMATRIX m{};
    for (const d3d::RecordedCall& c : log) {
      // Later transforms overwrite earlier ones, and the loop stops at the draw so that the matrix
      // put back afterwards is not taken instead.
      if (c.kind == d3d::RecordedCall::kTransform && c.a == D3DTRANSFORMSTATE_WORLD) m = c.matrix;
      if (c.kind == d3d::RecordedCall::kDraw) break;
    }
    return m;
  }
  static Vec3 Through(const D3DMATRIX& m, const Vec3& p) {
    Vec3 out;
    D3D_TransformCoord(&out, &p, &m);
    return out;
  }
  static TaskSlot* Grid(int cols, int rows, FxPrimFn fn, const Vec3& dir = Vec3(0, 1, 0)) {
    GridParams p;
    GridParams_Init(&p, cols, rows, 4, 2, 0xFF808080, 0, 0.5f, 0, 0.25f, 0.5f, 2, 1, 7, 0, -5, dir.x, dir.y, dir.z, 1, 1,
                    1, 1000, UserBlock());
    return FxPrim_CreateGrid(&p, fn, "fxband.bmp");
  }
  static TaskSlot* Ring(int n, FxPrimFn fn, const Vec3& dir = Vec3(0, 1, 0)) {
    RingParams p;
    RingParams_Init(&p, n, 0.5f, 1, 2, 0xFFFFFFFF, 0x00FFFFFF, 0, 0, 3, 1, 2, 1, 7, 0, -5, dir.x, dir.y, dir.z, 0, 1, 1,
                    1, 1000, UserBlock());
    return FxPrim_CreateRing(&p, fn, "fxband.bmp");
  }
  static TaskSlot* Sphere(int s, int r, int first, int last, FxPrimFn fn) {
    SphereParams p;
    SphereParams_Init(&p, s, r, first, last, 1, 0xFFFFFFFF, 0, 0, 0, 1, 1, 2, 1, 7, 1, -5, 0, 1, 0, 1, 1, 1, 1000,
                      UserBlock());
    return FxPrim_CreateSphere(&p, fn, "fxband.bmp");
  }
};

TEST_F(MeshTest, AGridIsHeldTo32By32AndDrawnWithItsLightingFlag) {
  Open();
  TaskSlot* t = Grid(40, 40, Keep);
  ASSERT_NE(t, nullptr);
  GridRecord* g = reinterpret_cast<GridRecord*>(t->user);
  // 40 is clamped, not refused. 32 cells need 33 vertices a side, giving 33 × 33 = 1089 vertices
  // and 32 × 32 × 6 = 6144 indices.
  EXPECT_EQ(g->params.columns, 32);
  EXPECT_EQ(g->lighting, 1u);
  std::vector<d3d::RecordedCall> log = RecordDraw(t);
  std::vector<d3d::RecordedCall> d = DrawsOf(log);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].fvf, D3DFVF_LVERTEX);
  EXPECT_EQ(d[0].vertexCount, 1089u);
  EXPECT_EQ(d[0].indices.size(), 6144u);
  // A row is 33 vertices long, so 33 lies directly across from 0 in row 1; the cell's two
  // triangles share the edge 1-33.
  EXPECT_EQ(std::vector<WORD>(d[0].indices.begin(), d[0].indices.begin() + 6), (std::vector<WORD>{0, 1, 33, 1, 34, 33}));
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_LIGHTING), 1u);
  // The flag is read at draw time, so the change shows on the existing task without rebuilding it.
  FxPrim_SetGridLightingOfTask(t, 0);
  EXPECT_EQ(LastState(RecordDraw(t), D3DRENDERSTATE_LIGHTING), 0u);
  // Refused blocks: no columns or no rows.
  EXPECT_EQ(Grid(0, 4, Keep), nullptr);
  EXPECT_EQ(Grid(4, -1, Keep), nullptr);
}

TEST_F(MeshTest, AGridLiesFlatWithRowZeroTowardPlusZOrStandsFacingZ) {
  Open();
  // direction -> world place of vertex 0 (column 0, row 0) of a 4 × 2 grid 4 wide and 2 deep at (7, 0, -5)
  const struct {
    // The grid is centred on its position: 4 wide puts column 0 at x = 7 - 2 = 5. Half the depth,
    // 1, moves row 0 to z = -4 when flat and to y = -1 when standing.
    Vec3 dir, corner;
  } cases[] = {{Vec3(0, 1, 0), Vec3(5, 0, -4)}, {Vec3(0, 0, 1), Vec3(5, -1, -5)}};
  for (const auto& c : cases) {
    TaskSlot* t = Grid(4, 2, Keep, c.dir);
    std::vector<d3d::RecordedCall> log = RecordDraw(t);
    const std::vector<D3DLVERTEX> v = LVertices(DrawsOf(log)[0]);
    ASSERT_EQ(v.size(), 15u);
    ExpectNear(Through(WorldAtDraw(log), Vec3(v[0].x, v[0].y, v[0].z)), c.corner, 1e-4f);
  }
}

TEST_F(MeshTest, AGridsTextureFollowsItsBlockAtTheNextDrawItsColourDoesNot) {
  Open();
  TaskSlot* t = Grid(4, 2, Keep);
  GridRecord* g = reinterpret_cast<GridRecord*>(t->user);
  std::vector<D3DLVERTEX> v = LVertices(DrawsOf(RecordDraw(t))[0]);
  // With 4 columns a row holds 5 vertices, so index 6 is 5 + 1. The u is the origin 0.5 plus one
  // column step of 0.25.
  EXPECT_FLOAT_EQ(v[6].tu, 0.5f + 0.25f);  // row 1, column 1
  EXPECT_FLOAT_EQ(v[6].tv, 0.5f);
  g->params.uOrigin = 2.0f;
  g->params.colour = 0xFFFF0000;
  v = LVertices(DrawsOf(RecordDraw(t))[0]);
  EXPECT_FLOAT_EQ(v[6].tu, 2.25f);
  EXPECT_EQ(v[6].color, 0xFF808080u);
}

TEST_F(MeshTest, ARingOf32Has66VerticesAndItsLastPairRepeatsTheFirst) {
  Open();
  TaskSlot* t = Ring(32, Keep);
  // A cull mode other than the ring's own, and below a world matrix other than identity, so that a
  // missing restore would show.
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  D3DMATRIX before, after;
  Mat_Translation(&before, 1, 2, 3);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &before);
  std::vector<d3d::RecordedCall> log = RecordDraw(t);
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  std::vector<d3d::RecordedCall> d = DrawsOf(log);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].primitive, D3DPT_TRIANGLESTRIP);
  const std::vector<D3DLVERTEX> v = LVertices(d[0]);
  ASSERT_EQ(v.size(), 66u);
  // 32 segments take 33 inner/outer pairs. Pair 32, at vertices 64 and 65, repeats the position of
  // pair 0 but carries u = 3 instead of 0, which one shared vertex could not do.
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(v[64 + k].x, v[k].x, 1e-5f);
    EXPECT_NEAR(v[64 + k].z, v[k].z, 1e-5f);
    EXPECT_FLOAT_EQ(v[64 + k].tu, 3.0f);
    EXPECT_FLOAT_EQ(v[k].tu, 0.0f);
  }
  EXPECT_FLOAT_EQ(v[0].y, 0.5f);  // the inner edge raised: a funnel
  EXPECT_FLOAT_EQ(v[1].y, 0.0f);
  EXPECT_EQ(v[1].color, 0x00FFFFFFu);
  // Culling off for the draw, restored after; lighting left off.
  DWORD cullAtDraw = 0;
  // The starting 0 is not D3DCULL_NONE, which is 1, so a ring that never set the mode would fail
  // the check.
  for (const d3d::RecordedCall& c : log) {
    if (c.kind == d3d::RecordedCall::kRenderState && c.a == D3DRENDERSTATE_CULLMODE) cullAtDraw = c.b;
    if (c.kind == d3d::RecordedCall::kDraw) break;
  }
  EXPECT_EQ(cullAtDraw, (DWORD)D3DCULL_NONE);
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_CULLMODE), (DWORD)D3DCULL_CCW);
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_LIGHTING), 0u);
  // Standing up along z, the outer vertex at angle 0 stays at +x and the inner edge comes forward.
  TaskSlot* up = Ring(16, Keep, Vec3(0, 0, 1));
  std::vector<d3d::RecordedCall> upLog = RecordDraw(up);
  const std::vector<D3DLVERTEX> u = LVertices(DrawsOf(upLog)[0]);
  // Odd vertices are the outer edge, radius 2, so x = 7 + 2 = 9. Even ones are the inner edge,
  // radius 1, so x = 8, and the height of 0.5 now points along z: -5 + 0.5 = -4.5.
  ExpectNear(Through(WorldAtDraw(upLog), Vec3(u[1].x, u[1].y, u[1].z)), Vec3(9, 0, -5), 1e-4f);
  ExpectNear(Through(WorldAtDraw(upLog), Vec3(u[0].x, u[0].y, u[0].z)), Vec3(8, 0, -4.5f), 1e-4f);
  FxPrim_DrawRing(nullptr);
  EXPECT_EQ(DrawsOf([&] {
              std::vector<d3d::RecordedCall> l;
              d3d::SetRecorder(g_D3D->device, &l);
              FxPrim_DrawRing(up);
              // The recorder points at the local log, so it must be detached before the lambda
              // returns.
              d3d::SetRecorder(g_D3D->device, nullptr);
              return l;
            }()).size(),
            1u);
  EXPECT_EQ(Ring(0, Keep), nullptr);
  EXPECT_EQ(Ring(1025, Keep), nullptr);
}

TEST_F(MeshTest, SpheresBuildTheirRingRangeAndShowFromBothSides) {
  Open();
  // (S, R, first, last) -> vertices, indices.
  const struct {
    int s, r, first, last;
    DWORD vertices, indices;
  } cases[] = {{16, 16, 0, 0, 289, 2880}, {16, 16, 0, 8, 153, 1440}, {20, 20, 4, 0, 221, 2208}, {8, 4, 1, 3, 27, 192}};
  // Segments and rings are held to 16, and a last ring of 0 means the final one. The 20 × 20 case
  // from ring 4 thus has 13 rows of 17 vertices, 221. Each cell has 12 indices, both sides
  // counted, less 6 per segment at a pole: 16 × 12 × 12 - 96 = 2208.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first * 100 + c.last);
    TaskSlot* t = Sphere(c.s, c.r, c.first, c.last, Keep);
    ASSERT_NE(t, nullptr);
    std::vector<d3d::RecordedCall> d = DrawsOf(RecordDraw(t));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].vertexCount, c.vertices);
    EXPECT_EQ(d[0].indices.size(), c.indices);
    for (WORD i : d[0].indices) ASSERT_LT(i, c.vertices);
  }
  // The upper hemisphere ends at the equator: its last row is the widest.
  TaskSlot* dome = Sphere(16, 16, 0, 8, Keep);
  const std::vector<D3DLVERTEX> v = LVertices(DrawsOf(RecordDraw(dome))[0]);
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);  // the pole
  // Rows are 17 vertices long, so 8 * 17 starts the equator and adding 16 reaches its seam. There
  // v is already 1, because it spans the rings built and not the whole sphere.
  EXPECT_NEAR(v[8 * 17].x, 1.0f, 1e-5f);
  EXPECT_NEAR(v[8 * 17].y, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(v[8 * 17 + 16].tu, 1.0f);
  EXPECT_FLOAT_EQ(v[8 * 17].tv, 1.0f);
  // Refused: no segments, no rings, a last ring before the first or past the pole.
  for (auto [s, r, first, last] : {std::tuple{0, 8, 0, 0}, {8, 0, 0, 0}, {8, 8, 5, 3}, {8, 8, 9, 0}, {8, 8, 2, 9}})
    EXPECT_EQ(Sphere(s, r, first, last, Keep), nullptr) << s << r << first << last;
}

TEST_F(MeshTest, ASphereTurnsLightingOffForItsDrawAndBackOn) {
  Open();
  TaskSlot* t = Sphere(8, 8, 0, 0, Keep);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  std::vector<d3d::RecordedCall> log = RecordDraw(t);
  // Neither on nor off, so a sphere that set no lighting state before its draw would fail.
  DWORD atDraw = 9;
  for (const d3d::RecordedCall& c : log) {
    if (c.kind == d3d::RecordedCall::kRenderState && c.a == D3DRENDERSTATE_LIGHTING) atDraw = c.b;
    if (c.kind == d3d::RecordedCall::kDraw) break;
  }
  EXPECT_EQ(atDraw, 0u);
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_LIGHTING), 1u);
  EXPECT_EQ(WorldAtDraw(log)._42, 1.0f);  // placed at its position for the draw...
  D3DMATRIX world;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  EXPECT_EQ(world._42, 0.0f);  // ...and the world transform back after it
  // A hidden sphere draws only when asked.
  SphereRecord* r = reinterpret_cast<SphereRecord*>(t->user);
  r->shown = 0;
  EXPECT_TRUE(DrawsOf(RecordDraw(t)).empty());
  std::vector<d3d::RecordedCall> asked;
  d3d::SetRecorder(g_D3D->device, &asked);
  // Called directly, since the task's own draw honours the shown flag and would skip the sphere.
  FxPrim_DrawSphere(t, 0);
  d3d::SetRecorder(g_D3D->device, nullptr);
  EXPECT_EQ(DrawsOf(asked).size(), 1u);
}

TEST_F(MeshTest, PausedRingsAndSpheresStandStillGridsAndCallbacksGoOn) {
  Open();
  TaskSlot* ring = Ring(16, Keep);
  TaskSlot* sphere = Sphere(8, 8, 0, 0, Keep);
  TaskSlot* grid = Grid(2, 2, Keep);
  CallbackParams cp;
  CallbackParams_Init(&cp, 1, 2, 3, 1000, UserBlock());
  TaskSlot* callback = FxPrim_CreateCallback(&cp, Keep);
  // 32 ms run before the pause and 160 ms during it: tasks that stop keep an age of 32, the others
  // reach 192.
  stage_.Run(32);
  Fx_SetPaused(1);
  stage_.Run(160);
  EXPECT_EQ(ring->elapsed, 32u);
  EXPECT_EQ(sphere->elapsed, 32u);
  EXPECT_EQ(grid->elapsed, 192u);
  EXPECT_EQ(callback->elapsed, 192u);
  EXPECT_TRUE(DrawsOf(RecordDraw(ring)).empty());
  EXPECT_TRUE(DrawsOf(RecordDraw(sphere)).empty());
  EXPECT_EQ(DrawsOf(RecordDraw(grid)).size(), 1u);
  EXPECT_TRUE(RecordDraw(callback).size() == 2u);  // the scene's brackets only
}

TEST_F(MeshTest, WithoutAFunctionGridsRingsSpheresAndCallbacksEndAtTheirFirstUpdate) {
  Open();
  // Counted before the four are made, so equality after one step means that all of them have gone.
  const int tasks = stage_.Counts().tasks;
  CallbackParams cp;
  CallbackParams_Init(&cp, 1, 2, 3, 1000, UserBlock());
  TaskSlot* made[] = {Grid(2, 2, nullptr), Ring(8, nullptr), Sphere(4, 4, 0, 0, nullptr),
                      FxPrim_CreateCallback(&cp, nullptr)};
  for (TaskSlot* t : made) ASSERT_NE(t, nullptr);
  stage_.Step(16);
  EXPECT_EQ(stage_.Counts().tasks, tasks);
  // A callback ends on its function's 0.
  CallbackParams_Init(&cp, 1, 2, 3, 1000, UserBlock());
  TaskSlot* cb = FxPrim_CreateCallback(&cp, testkit::PrimFadeByAge);
  // Steps are 16 ms and the lifetime is 1000: at 992 the callback still lives, and the next step,
  // to 1008, passes the limit.
  stage_.Run(992);
  EXPECT_TRUE(Live(cb, FxPrim_CallbackProc));
  stage_.Step(16);
  EXPECT_FALSE(Live(cb, FxPrim_CallbackProc));
}

}  // namespace

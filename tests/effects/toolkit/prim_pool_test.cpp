// The billboard and triangle pools: their limits, the shared task's life, pause and movie rules,
// texture groups and the draw they make, ages, pool references, and the 2D blits of billboards.
#include "tests/effects/toolkit/prim_fixture.h"

namespace {

class PoolTest : public PrimTest {
 protected:
  static TaskSlot* Billboard(FxPrimFn fn, const char* texture = "fxglow_w.bmp", DWORD preset = 2, DWORD life = 1000,
                             float x = 7, void* user = nullptr) {
    BillboardParams b;
    BillboardParams_Init(&b, 0xFFFFFFFF, 0, 0, 0, 1, 1, preset, 1, 0.5f, 0.5f, x, 1.5f, -5, 1, 1, 1, life, user);
    return FxPrim_CreateBillboard(&b, fn, texture);
  }
  static TaskSlot* Triangle(FxPrimFn fn, const char* texture = "fxglow_w.bmp", DWORD preset = 2, DWORD life = 1000,
                            const Vec3& dir = Vec3(0, 1, 0), const Vec3& scale = Vec3(1, 1, 1)) {
    TriangleParams p;
    TriangleParams_Init(&p, -0.5f, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0, 0, 1, 1, 1, 0.5f,
                        0, preset, 1, 7, 1, -5, dir.x, dir.y, dir.z, scale.x, scale.y, scale.z, life, nullptr);
    return FxPrim_CreateTriangle(&p, fn, texture);
  }
};

// A billboard's function records the ages it sees and moves its age on once.
std::vector<DWORD> g_seen;
int SeeAge(TaskSlot* task, EffectPrimitive*, DWORD) {
  g_seen.push_back(task->elapsed);
  if (task->elapsed == 32) task->elapsed = 500;
  return 1;
}

TEST_F(PoolTest, TheLiveCountFollowsLifetimesAndTheSharedTaskEndsWithTheLast) {
  Open();
  // Lifetimes 100, 200, 300 ms with the fading function; one without a function.
  for (DWORD life : {100u, 200u, 300u}) ASSERT_EQ(Billboard(testkit::PrimFadeByAge, "fxglow_w.bmp", 2, life), g_BillboardTask);
  ASSERT_EQ(Billboard(nullptr), g_BillboardTask);
  TaskSlot* task = g_BillboardTask;
  struct Row {
    DWORD t, live;
  } rows[] = {{0, 4}, {96, 4}, {112, 3}, {208, 2}, {304, 1}, {320, 0}};
  DWORD now = 0;
  for (const Row& r : rows) {
    while (now < r.t) stage_.Step(16), now += 16;
    SCOPED_TRACE(r.t);
    EXPECT_EQ(g_BillboardCount, r.live);
  }
  // The pass at 304 visited the last with a function; the next visits none and ends the task,
  // freeing the one without a function with it.
  EXPECT_FALSE(task->active);
  EXPECT_EQ(g_BillboardTask, nullptr);
  EXPECT_EQ(FxPrim_CountBillboardUses(), 0u);
}

TEST_F(PoolTest, AnUpdateFunctionWritingZeroDoesNotEndTheOthers) {
  Open();
  g_seen.clear();
  Billboard(SeeAge);
  Billboard(Keep);
  stage_.Step(16);
  stage_.Step(16);  // SeeAge's age (32) moves to 500; the elapsed word left 0 would end the task
  EXPECT_TRUE(Live(g_BillboardTask, FxPrim_BillboardProc));
  stage_.Step(16);
  EXPECT_EQ(g_seen, (std::vector<DWORD>{16, 32, 516}));
}

TEST_F(PoolTest, ThePoolsRefuseBeyondTheirSize) {
  Open();
  for (int i = 0; i < FX_BILLBOARD_POOL; ++i) ASSERT_NE(Billboard(Keep, nullptr), nullptr) << i;
  void* user = UserBlock();  // taken over and freed though refused
  EXPECT_EQ(Billboard(Keep, nullptr, 2, 1000, 7, user), nullptr);
  EXPECT_EQ(g_BillboardCount, (DWORD)FX_BILLBOARD_POOL);
  for (int i = 0; i < FX_TRIANGLE_POOL; ++i) ASSERT_NE(Triangle(Keep, nullptr), nullptr) << i;
  EXPECT_EQ(Triangle(Keep, nullptr), nullptr);
  EXPECT_EQ(FxPrim_CountTriangles(), (DWORD)FX_TRIANGLE_POOL);
  EXPECT_EQ(FxPrim_CountTriangleUses(), (DWORD)FX_TRIANGLE_POOL);
}

TEST_F(PoolTest, PausedPoolsStandStillAndAMovieOnlyHidesThem) {
  Open();
  Billboard(Keep);
  Triangle(Keep);
  stage_.Run(48);
  EXPECT_EQ(g_BillboardPool[0].age, 48u);
  EXPECT_EQ(g_TrianglePool[0].age, 48u);
  Fx_SetPaused(1);
  stage_.Run(160);
  EXPECT_EQ(g_BillboardPool[0].age, 48u);
  EXPECT_EQ(g_TrianglePool[0].age, 48u);
  EXPECT_TRUE(DrawsOf(RecordDraw(g_BillboardTask)).empty());
  EXPECT_TRUE(DrawsOf(RecordDraw(g_TriangleTask)).empty());
  Fx_SetPaused(0);
  EXPECT_EQ(DrawsOf(RecordDraw(g_BillboardTask)).size(), 1u);
  Fx_SetMoviePlaying(1);
  stage_.Run(32);
  EXPECT_EQ(g_BillboardPool[0].age, 80u);
  EXPECT_EQ(g_TrianglePool[0].age, 80u);
  EXPECT_TRUE(DrawsOf(RecordDraw(g_BillboardTask)).empty());
  EXPECT_TRUE(DrawsOf(RecordDraw(g_TriangleTask)).empty());
}

TEST_F(PoolTest, BillboardsDrawOneIndexedCallPerTextureWithTheLowerSlotsPreset) {
  Open();
  // Slots 0..3: glow_w preset 1, glow_r preset 2, glow_w preset 2, null texture.
  Billboard(Keep, "fxglow_w.bmp", 1, 1000, 6);
  Billboard(Keep, "fxglow_r.bmp", 2, 1000, 7);
  Billboard(Keep, "fxglow_w.bmp", 2, 1000, 8);
  Billboard(Keep, nullptr, 0, 1000, 9);
  D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
  D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
  std::vector<d3d::RecordedCall> log = RecordDraw(g_BillboardTask);
  std::vector<d3d::RecordedCall> draws = DrawsOf(log);
  ASSERT_EQ(draws.size(), 3u);
  const DWORD quads[3] = {2, 1, 1};
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(draws[g].primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[g].fvf, D3DFVF_TLVERTEX);
    EXPECT_EQ(draws[g].vertexCount, 4 * quads[g]);
    EXPECT_EQ(draws[g].indices.size(), 6 * quads[g]);
  }
  EXPECT_EQ(draws[0].indices, (std::vector<WORD>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  // The glow_w group blends as its slot-0 billboard: alpha blending's inverse source alpha.
  DWORD destBlend = 0;
  for (const d3d::RecordedCall& c : log) {
    if (c.kind == d3d::RecordedCall::kRenderState && c.a == D3DRENDERSTATE_DESTBLEND) destBlend = c.b;
    if (c.kind == d3d::RecordedCall::kDraw) break;
  }
  EXPECT_EQ(destBlend, (DWORD)D3DBLEND_INVSRCALPHA);
  // Colour keying was switched on for the draw and back off after it.
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_COLORKEYENABLE), 0u);
  // A quad is centred on its projection, sized by world size and scale.
  Vec3 s;
  float w = 0;
  const Vec3 at(6, 1.5f, -5);
  ASSERT_TRUE(FxPrim_Project(&s, &w, &at, nullptr));
  const std::vector<D3DTLVERTEX> v = TlVertices(draws[0]);
  EXPECT_NEAR((v[0].sx + v[3].sx) / 2, s.x, 1e-3f);
  EXPECT_NEAR((v[0].sy + v[3].sy) / 2, s.y, 1e-3f);
  EXPECT_FLOAT_EQ(v[0].rhw, w);
  EXPECT_FLOAT_EQ(v[3].tu, 1.0f);
}

TEST_F(PoolTest, ASeventeenthTextureLivesUndrawn) {
  Open();
  // Sixteen textures: the toolkit's and copies of the glow under other names.
  std::vector<std::string> names = {"fxflash.bmp", "fxglow_w.bmp", "fxglow_r.bmp", "fxglow_b.bmp", "fxglow_y.bmp",
                                    "fxbolt.bmp", "fxband.bmp"};
  testkit::EffectAssetManifest m;
  for (int i = (int)names.size(); i < 17; ++i) {
    names.push_back("extra" + std::to_string(i) + ".bmp");
    m.textures.push_back({names.back(), i % 10, 8});
  }
  ASSERT_TRUE(testkit::WriteEffectAssets(m));
  for (const std::string& n : names) ASSERT_NE(Billboard(Keep, n.c_str()), nullptr);
  EXPECT_EQ(FxPrim_CountBillboardUses(), 16u);
  EXPECT_EQ(g_BillboardCount, 17u);
  EXPECT_EQ(DrawsOf(RecordDraw(g_BillboardTask)).size(), 16u);
  stage_.Run(32);
  EXPECT_EQ(g_BillboardPool[16].age, 32u);
  for (int i = 0; i < 17; ++i) ASSERT_NE(Triangle(Keep, names[(size_t)i].c_str()), nullptr);
  EXPECT_EQ(DrawsOf(RecordDraw(g_TriangleTask)).size(), 16u);
}

TEST_F(PoolTest, AFailedTextureTakesNoTableEntry) {
  Open();
  const int surfaces = stage_.Counts().surfaces;
  for (int i = 0; i < 20; ++i) ASSERT_NE(Billboard(Keep, "missing.bmp"), nullptr);
  EXPECT_EQ(g_BillboardPool[0].record->texture, nullptr);
  EXPECT_EQ(stage_.Counts().surfaces, surfaces);
  ASSERT_NE(Billboard(Keep, "fxglow_w.bmp"), nullptr);
  EXPECT_EQ(DrawsOf(RecordDraw(g_BillboardTask)).size(), 2u);  // the null group and the glow
}

TEST_F(PoolTest, TrianglesRestoreCullAndWorldKeepTheirAgeAndTurnOntoTheirDirection) {
  Open();
  g_seen.clear();
  ASSERT_NE(Triangle(SeeAge), nullptr);
  stage_.Run(64);
  EXPECT_EQ(g_seen, (std::vector<DWORD>{16, 32, 48, 64}));  // the 500 written at 32 is not read back
  D3DMATRIX world;
  Mat_Translation(&world, 1, 2, 3);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
  std::vector<d3d::RecordedCall> log = RecordDraw(g_TriangleTask);
  D3DMATRIX after;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &after);
  EXPECT_EQ(std::memcmp(&after, &world, sizeof world), 0);
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_CULLMODE), (DWORD)D3DCULL_CW);
  EXPECT_EQ(LastState(log, D3DRENDERSTATE_LIGHTING), 0u);
  std::vector<d3d::RecordedCall> draws = DrawsOf(log);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].indices, (std::vector<WORD>{0, 1, 2}));
  // Direction (0, 1, 0): corner 2 at (0, 1, 0) in its own frame lies one unit above the position.
  Vec3 top, base;
  float w = 0;
  const Vec3 p2(7, 2, -5), p0(6.5f, 1, -5);
  FxPrim_Project(&top, &w, &p2, nullptr);
  FxPrim_Project(&base, &w, &p0, nullptr);
  const std::vector<D3DTLVERTEX> v = TlVertices(draws[0]);
  EXPECT_NEAR(v[2].sx, top.x, 1e-2f);
  EXPECT_NEAR(v[2].sy, top.y, 1e-2f);
  EXPECT_NEAR(v[0].sx, base.x, 1e-2f);
  EXPECT_EQ(v[1].color, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(v[2].tv, 0.0f);
  // A zero scale puts every corner on the position: nothing left to see.
  g_TrianglePool[0].record->params.scale = Vec3(0, 0, 0);
  const std::vector<D3DTLVERTEX> z = TlVertices(DrawsOf(RecordDraw(g_TriangleTask))[0]);
  EXPECT_FLOAT_EQ(z[0].sx, z[1].sx);
  EXPECT_FLOAT_EQ(z[1].sx, z[2].sx);
}

TEST_F(PoolTest, PoolReferencesNameTheirCreationOnly) {
  Open();
  TaskSlot* task = Billboard(End);
  const FxPrimRef first = FxPrim_PoolRef(task);
  EffectPrimitive* rec = FxPrim_PoolGet(first);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec, reinterpret_cast<EffectPrimitive*>(task->user));
  Billboard(Keep);
  const FxPrimRef second = FxPrim_PoolRef(task);
  EXPECT_EQ(FxPrim_PoolGet(first), rec);
  stage_.Step(16);  // the first ends; the second takes its slot at the next creation
  EXPECT_EQ(FxPrim_PoolGet(first), nullptr);
  Billboard(Keep);
  EXPECT_EQ(FxPrim_PoolRef(task).slot, first.slot);
  EXPECT_EQ(FxPrim_PoolGet(first), nullptr);
  EXPECT_NE(FxPrim_PoolGet(second), nullptr);
  TaskSlot* tri = Triangle(Keep);
  const FxPrimRef t = FxPrim_PoolRef(tri);
  EXPECT_EQ(FxPrim_PoolGet(t)->type, (DWORD)FX_PRIM_TRIANGLE);
  stage_.EndBattle();
  EXPECT_EQ(FxPrim_PoolGet(second), nullptr);
  EXPECT_EQ(FxPrim_PoolGet(t), nullptr);
  EXPECT_EQ(FxPrim_PoolRef(nullptr).serial, 0u);
}

// ---- the 2D blits ----

// Preset -> footprint of a 0.5-unit billboard of the 8-pixel swatch "blit8.bmp" on a black (or,
// for the subtractive preset, white) back buffer: stretched to its projection for preset 0, the
// texture's own 8 × 8 centred for the blenders.
TEST_F(PoolTest, BillboardsBlitStretchedOrAtTheTexturesSizeByPreset) {
  Open(32, false);
  testkit::EffectAssetManifest m;
  m.textures.push_back({"blit8.bmp", 2, 8});
  ASSERT_TRUE(testkit::WriteEffectAssets(m));
  const uint32_t swatch = testkit::EffectCodeColour(2), rim = (swatch >> 1) & 0x7F7F7F;
  for (DWORD preset = 0; preset < 4; ++preset) {
    SCOPED_TRACE(preset);
    stage_.EndBattle();
    IDDSurface* back = DD_GetBackBuffer();
    const uint32_t ground = preset == 3 ? 0xFFFFFF : 0;
    back->Fill(nullptr, ground);
    ASSERT_NE(Billboard(Keep, "blit8.bmp", preset, 1000, 7), nullptr);
    g_BillboardTask->proc(g_BillboardTask, TASK_DRAW, 0);
    int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (stage_.Pixel(x, y) != ground) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    Vec3 s;
    float w = 0, scale = 0;
    const Vec3 at(7, 1.5f, -5);
    ASSERT_TRUE(FxPrim_Project(&s, &w, &at, nullptr));
    Fx_ScreenScale(&scale, &D3D_State()->projection);
    const float o = 0.25f * scale / w;
    if (preset == 0) {
      EXPECT_EQ(x0, (int)(s.x - o));
      EXPECT_EQ(y0, (int)(s.y - o));
      EXPECT_EQ(x1 + 1, (int)(s.x + o));
      EXPECT_EQ(y1 + 1, (int)(s.y + o));
      EXPECT_EQ(stage_.Pixel((x0 + x1) / 2, (y0 + y1) / 2), swatch);
    } else {
      const int left = ((int)(s.x - o) + (int)(s.x + o)) / 2 - 4, top = ((int)(s.y - o) + (int)(s.y + o)) / 2 - 4;
      EXPECT_EQ(x0, left);
      EXPECT_EQ(y0, top);
      EXPECT_EQ(x1, left + 7);
      EXPECT_EQ(y1, top + 7);
      const uint32_t want = preset == 3 ? 0xFFFFFF - swatch : swatch;  // alpha 255: the whole texel
      EXPECT_EQ(stage_.Pixel(left + 3, top + 3), want);
      EXPECT_EQ(stage_.Pixel(left, top), preset == 3 ? 0xFFFFFF - rim : rim);
    }
  }
  stage_.EndBattle();
  DD_GetBackBuffer()->Fill(nullptr, 0);
  ASSERT_NE(Billboard(Keep, nullptr, 0), nullptr);  // no texture: no blit
  g_BillboardTask->proc(g_BillboardTask, TASK_DRAW, 0);
  EXPECT_EQ(stage_.Pixel(320, 240), 0u);
}

}  // namespace

// What the field draws: the party's shadow on the device recorder, the cell sprites, the cached
// picture without real-time rendering (when it is redrawn, at which size, the saved depth), and
// the water texture following the settings.
#include <cstring>
#include <filesystem>

#include "platform/d3d/raster.h"

#include "tests/world/field_fixture.h"

namespace {

class FieldDrawTest : public FieldTest {
 protected:
  std::vector<d3d::RecordedCall> calls_;
  void Record() {
    calls_.clear();
    d3d::SetRecorder(g_D3D->device, &calls_);
  }
  void Stop() { d3d::SetRecorder(g_D3D->device, nullptr); }
  // Renders of the low-resolution picture: the viewport going from the full screen to its size
  // (the water's own target switches in between come back to that size, not from 640).
  int Renders(DWORD width) const {
    int n = 0;
    DWORD last = 640;
    for (const d3d::RecordedCall& c : calls_) {
      if (c.kind != d3d::RecordedCall::kViewport) continue;
      n += c.viewport.dwWidth == width && last == 640;
      last = c.viewport.dwWidth;
    }
    return n;
  }
  // A marker behind the raised stone block is hidden by its depth; one in the open shows.
  void BehindTheWall(bool rendering) {
    Open();
    g_NoRendering = !rendering;
    PutKit(testkit::kDemoSmallMap, 4, 3, " sys.FieldAddEvent 4 0 7 1\n sys.FieldAddEvent 3 3 8 1\n");
    EnterAndSettle();
    g_FieldCamPitch = g_FieldGoalPitch = 10 * 3.14159265f / 180;  // low: the block hides the whole marker
    Field_RequestRefresh();
    Frames(4);
    ASSERT_NE(g_FieldEvents[0].marker, nullptr);
    Dump(rendering ? "wall_on.png" : "wall_off.png");
    const RECT hidden = g_FieldEvents[0].marker->drawn, open = g_FieldEvents[1].marker->drawn;
    EXPECT_GT(YellowIn(open.left, open.top, open.right, open.bottom), 50);
    EXPECT_EQ(YellowIn(hidden.left, hidden.top, hidden.right, hidden.bottom), 0);
  }
  const d3d::RecordedCall* ShadowDraw() const {
    for (const d3d::RecordedCall& c : calls_)
      if (c.kind == d3d::RecordedCall::kDraw && c.fvf == D3DFVF_LVERTEX) return &c;
    return nullptr;
  }
  // Yellow marker pixels (0xF8D830 as drawn, give or take filtering) in a rectangle of the back buffer.
  static int YellowIn(int x0, int y0, int x1, int y1) {
    IDDSurface* back = DD_GetBackBuffer();
    PixelView v;
    if (!ddraw::SurfacePixels(back->surface, &v)) return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = d3d::UnpackPixel(v.kind, d3d::ReadRaw(v, x, y)) & 0xFFFFFF;
        const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
        n += r > 200 && g > 170 && b < 90;
      }
    return n;
  }
};

TEST_F(FieldDrawTest, TheShadowCoversTheCellsUnderTheTurnedSquare) {
  Open();
  PutSpritesAndTextures();
  testkit::MapWriter m = FlatMap(4, 4);
  m.Cell(1, 0).Heights(0.5f, 0.5f, 0.5f, 0.5f);
  m.Cell(1, 0).topSplit = 1;
  m.Cell(1, 1).topSplit = 1;
  PutMap("flat", m);
  ASSERT_TRUE(Field_Load("flat", 1, 1));
  g_FieldMap->cells[0].topMaterial = -1;  // (0, 0): no top face, no shadow
  g_FieldFacing = 0;
  g_FieldCamYaw = 7 * 3.14159265f / 4;  // the square turned by 45 degrees
  g_FieldParty->SetPosition(Vec3(1.3f, 0.2f, -1.4f));
  D3D_BeginScene();
  Record();
  Field_DrawPartyShadow();
  Stop();
  D3D_EndScene();
  const d3d::RecordedCall* draw = ShadowDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->primitive, D3DPT_TRIANGLELIST);
  // Covered: columns 0..2 and rows 0..2; the texture reaches only columns 0, 1 and rows 0, 1,
  // and (0, 0) has no top: (1, 0), (0, 1), (1, 1) in row order.
  ASSERT_EQ(draw->vertexCount, 12u);
  const std::vector<WORD> want = {0, 1, 3, 3, 2, 0, 6, 4, 5, 5, 7, 6, 8, 9, 11, 11, 10, 8};
  EXPECT_EQ(draw->indices, want);
  std::vector<D3DLVERTEX> v(12);
  ASSERT_EQ(draw->vertices.size(), v.size() * sizeof(D3DLVERTEX));
  memcpy(v.data(), draw->vertices.data(), draw->vertices.size());
  // Cell (1, 0), corner 0 = (c, r + 1), at its height + 0.01; texture from the party's corner.
  EXPECT_FLOAT_EQ(v[0].x, 1);
  EXPECT_FLOAT_EQ(v[0].y, 0.51f);
  EXPECT_FLOAT_EQ(v[0].z, -1);
  EXPECT_NEAR(v[0].tu, 0.2f, 1e-5);
  EXPECT_NEAR(v[0].tv, 0.9f, 1e-5);
  EXPECT_EQ(v[0].color, 0xFCFFFFFFu);
  EXPECT_EQ(v[0].specular, 0u);
  // Cell (0, 1), corner 3 = (c + 1, r).
  EXPECT_FLOAT_EQ(v[7].x, 1);
  EXPECT_FLOAT_EQ(v[7].y, 0.01f);
  EXPECT_FLOAT_EQ(v[7].z, -1);
  // Drawn darkening, without depth writes and clamped; the states restored afterwards.
  std::vector<std::pair<DWORD, DWORD>> states;
  for (const d3d::RecordedCall& c : calls_)
    if (c.kind == d3d::RecordedCall::kRenderState) states.push_back({c.a, c.b});
  const std::vector<std::pair<DWORD, DWORD>> wantStates = {
      {D3DRENDERSTATE_ZWRITEENABLE, 0},   {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO},
      {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR}, {D3DRENDERSTATE_ZWRITEENABLE, 1},
      {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},  {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}};
  EXPECT_EQ(states, wantStates);
}

TEST_F(FieldDrawTest, CellSpritesStandOnTheCentreHeightOutOfStep) {
  Open();
  PutSpritesAndTextures();
  testkit::MapWriter m = FlatMap(4, 4);
  m.Cell(2, 1).Heights(1, 1, 2, 2);
  PutMap("flat", m);
  ASSERT_TRUE(Field_Load("flat", 0, 0));
  const uint32_t seed = 77;
  sys::SeedRandom(seed);
  const DWORD first = sys::NextRandom() % 100, second = sys::NextRandom() % 100;
  Seed(seed);
  Field_AddCellSprite(2, 1, testkit::kFieldScenery);
  Field_AddCellSprite(3, 3, testkit::kFieldScenery);
  ISprite* b = g_FieldCellSprites;
  ASSERT_NE(b, nullptr);
  ISprite* a = (ISprite*)b->user;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->user, 0u);
  EXPECT_EQ(a->GetAnimTime(), first);
  EXPECT_EQ(b->GetAnimTime(), second);
  EXPECT_STREQ(a->GetAnimName(), "bush");
  EXPECT_FALSE(a->IsVisible());
  Field_ShowSprites(1);
  a->Animate(16);
  Vec3 p;
  a->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 2.5f);
  EXPECT_FLOAT_EQ(p.y, 1.5f);  // the centre height, no lift
  EXPECT_FLOAT_EQ(p.z, -1.5f);
  // A missing sprite file adds nothing; leaving the field releases them all.
  Field_AddCellSprite(1, 1, "nothing");
  EXPECT_EQ(g_FieldCellSprites, b);
  Field_Free(0);
  EXPECT_EQ(g_FieldCellSprites, nullptr);
  EXPECT_EQ(a->file, nullptr);
}

TEST_F(FieldDrawTest, WithoutRenderingTheCachedPictureIsRedrawnOnlyWhenAskedFor) {
  Open();
  g_NoRendering = 1;
  PutKit(testkit::kDemoSmallMap, 4, 1);
  Record();
  EnterAndSettle();
  EXPECT_EQ(Renders(320), 1);  // after entry
  Frames(10);
  EXPECT_EQ(Renders(320), 1);
  ASSERT_NE(g_FieldCache, nullptr);
  ASSERT_NE(g_FieldSavedZ, nullptr);
  // A right press and each drag move.
  Down(300, 300, host::kRight);
  Frame();
  EXPECT_EQ(Renders(320), 2);
  Mouse(host::EventType::MouseMove, 310, 300, host::kRight);
  Frame();
  Mouse(host::EventType::MouseMove, 320, 300, host::kRight);
  Frame();
  EXPECT_EQ(Renders(320), 4);
  Up(320, 300, host::kRight);
  Frames(5);
  EXPECT_EQ(Renders(320), 4);
  // A step: the party jumps when its standing cycle ends, and the arrival asks for a picture.
  const POINT t = Toward(180);
  Move(t.x, t.y);
  Down(t.x, t.y);
  Up(t.x, t.y);
  EXPECT_TRUE(g_FieldWalking);
  Frames(10);
  EXPECT_EQ(Renders(320), 4);
  Frames(25);  // past the 480 ms cycle
  EXPECT_FALSE(g_FieldWalking);
  EXPECT_EQ(g_FieldCell[1], 2);
  Frame();
  EXPECT_EQ(Renders(320), 5);
  Field_RequestRefresh();
  Frames(3);
  EXPECT_EQ(Renders(320), 6);
  // A third of the screen: 213 × 160, stretched over the whole picture.
  g_FieldReso = 3;
  Field_RequestRefresh();
  Frame();
  EXPECT_EQ(Renders(213), 1);
  bool size = false;
  for (const d3d::RecordedCall& c : calls_)
    size |= c.kind == d3d::RecordedCall::kViewport && c.viewport.dwWidth == 213 && c.viewport.dwHeight == 160;
  EXPECT_TRUE(size);
  Stop();
}


TEST_F(FieldDrawTest, ASpriteBehindAWallStaysHiddenInRealTime) { BehindTheWall(true); }
TEST_F(FieldDrawTest, ASpriteBehindAWallStaysHiddenAgainstTheSavedDepth) { BehindTheWall(false); }

TEST_F(FieldDrawTest, TheWaterTextureFollowsTheBumpSetting) {
  Open();
  PutKit(testkit::kDemoSmallMap, 4, 1);
  EnterAndSettle();
  auto isBump = [](IDDSurface* t) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    return t && SUCCEEDED(t->GetSurfaceDesc(&d)) && (d.ddpfPixelFormat.dwFlags & DDPF_BUMPDUDV) != 0;
  };
  ASSERT_NE(g_FieldWaterTex, nullptr);
  EXPECT_FALSE(isBump(g_FieldWaterTex));
  EXPECT_EQ(g_FieldMap->GetWaterTexture(), g_FieldWaterTex);
  g_WaterBump = 1;
  Frame();
  EXPECT_TRUE(isBump(g_FieldWaterTex));
  EXPECT_EQ(g_FieldMap->GetWaterTexture(), g_FieldWaterTex);
  g_WaterBump = 0;
  Frame();
  EXPECT_FALSE(isBump(g_FieldWaterTex));
  EXPECT_EQ(g_FieldMap->GetWaterTexture(), g_FieldWaterTex);
  // A reload that fails leaves the map without a texture, never with the released one.
  std::filesystem::remove(testkit::GameDir() + "/texture/wave01.bmp");
  g_WaterBump = 1;
  Frame();
  EXPECT_EQ(g_FieldWaterTex, nullptr);
  EXPECT_EQ(g_FieldMap->GetWaterTexture(), nullptr);
  Frames(3);  // the water draws without a texture
  Field_Free(1);
}

}  // namespace

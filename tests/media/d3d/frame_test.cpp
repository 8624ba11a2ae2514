// One whole frame the way the game draws it: a 2D picture on the back buffer, then a lit,
// textured, blended 3D scene through the wrapper, presented with DD_Flip and read back from the
// headless host's last picture (also dumped as frame.png into the test's folder).
#include <cmath>

#include "tests/media/d3d/fixture.h"

namespace {

struct MapVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z, nx, ny, nz;
  DWORD color;
  float u, v;
};

class FrameTest : public D3DWrapperTest, public testing::WithParamInterface<int> {};

TEST_P(FrameTest, Lit3DSceneOverA2DBackground) {
  const int bits = GetParam();
  Open(bits);
  IDDSurface* back = DD_GetBackBuffer();
  ASSERT_NE(back, nullptr);
  // The 2D pass: sky and ground bands.
  RECT sky{0, 0, 640, 300}, ground{0, 300, 640, 480};
  ASSERT_EQ(back->Fill(&sky, RGB(60, 90, 200)), S_OK);
  ASSERT_EQ(back->Fill(&ground, RGB(90, 70, 40)), S_OK);

  // A checker texture from a bitmap file, loaded the game's way.
  std::vector<uint32_t> px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px.push_back(((x / 4 + y / 4) & 1) ? 0xF0F0F0 : 0xC03020);
  std::string path = PutTexture("check.bmp", 16, 16, 24, px);
  IDDSurface* tex = nullptr;
  ASSERT_EQ(D3D_LoadTexture(path.c_str(), &tex), S_OK);
  held_.push_back(tex);

  IDirect3DDevice7* d = g_D3D->device;
  ASSERT_EQ(D3D_BeginScene(), 0);
  ASSERT_EQ(D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), 0);
  Vec3 eye(0, 5.5f, -5), at(0, 0.5f, 2), up(0, 1, 0);
  D3D_SetCamera(&eye, &at, &up);
  D3D_SetProjection(1.0f, 100.0f, 1.5707964f);
  D3DMATRIX world;
  Mat_RotationY(&world, 0.5f);
  d->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  d->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
  d->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  D3DMATERIAL7 m{};
  m.dcvDiffuse = {1, 1, 1, 1};
  m.dcvAmbient = {1, 1, 1, 1};
  D3D_SetMaterial(&m);
  D3D_SetAmbient(0xFF303030u);
  D3DLIGHT7 sun{};
  sun.dltType = D3DLIGHT_DIRECTIONAL;
  sun.dcvDiffuse = {1, 1, 0.9f, 1};
  sun.dvDirection = {0.3f, -0.8f, 0.5f};
  int32_t index = -1;
  ASSERT_EQ(D3D_AddLight(&index, &sun), 0);
  D3D_SetTexture(0, tex);
  // A cube of six faces, each with its outward normal.
  std::vector<MapVertex> v;
  const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (auto& f : n) {
    float ax[3] = {f[1] != 0 ? 1.0f : f[2] != 0 ? 1.0f : 0.0f, 0, f[0] != 0 ? 1.0f : 0.0f};
    float ay[3] = {0, f[1] != 0 ? 0.0f : 1.0f, f[1] != 0 ? 1.0f : 0.0f};
    for (int k = 0; k < 6; ++k) {
      static const int corner[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
      float s = (float)corner[k][0], t = (float)corner[k][1];
      v.push_back({f[0] * 1.5f + ax[0] * s * 1.5f + ay[0] * t * 1.5f, 1.5f + f[1] * 1.5f + ax[1] * s * 1.5f + ay[1] * t * 1.5f,
                   2 + f[2] * 1.5f + ax[2] * s * 1.5f + ay[2] * t * 1.5f, f[0], f[1], f[2], 0xFFFFFFFFu,
                   (s + 1) / 2, (t + 1) / 2});
    }
  }
  ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                             v.data(), (DWORD)v.size(), 0),
            D3D_OK);
  // A half-transparent pane in front, blended over cube and background alike.
  d->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  D3D_SetTexture(0, nullptr);
  D3DTLVERTEX pane[4] = {{380, 60, 0.1f, 1, 0x8000FF40u, 0, 0, 0}, {600, 60, 0.1f, 1, 0x8000FF40u, 0, 0, 0},
                         {380, 420, 0.1f, 1, 0x8000FF40u, 0, 0, 0}, {600, 420, 0.1f, 1, 0x8000FF40u, 0, 0, 0}};
  d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, pane, 4, 0), D3D_OK);
  ASSERT_EQ(D3D_EndScene(), 0);
  ASSERT_EQ(DD_Flip(1), S_OK);

  std::string png = testkit::TestDir() + "/frame.png";
  ASSERT_TRUE(host_.DumpFrame(png));
  if (const char* keep = getenv("QUILLON_FRAME_DUMP")) host_.DumpFrame(std::string(keep) + "_" + std::to_string(bits) + ".png");
  PixelView shown = host_.LastPresented();
  ASSERT_EQ(shown.width, 640);
  auto at2 = [&](int x, int y) { return d3d::ReadRaw(shown, x, y) & 0xFFFFFF; };
  auto near = [](uint32_t a, uint32_t b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs((int)((a >> (c * 8)) & 0xFF) - (int)((b >> (c * 8)) & 0xFF)) > 8) return false;
    return true;
  };
  EXPECT_TRUE(near(at2(20, 20), 0x3C5AC8)) << std::hex << at2(20, 20);    // sky untouched
  EXPECT_TRUE(near(at2(20, 460), 0x5A4628)) << std::hex << at2(20, 460);  // ground untouched
  // Pane over sky: half green, half sky.
  EXPECT_TRUE(near(at2(590, 70), 0x1EAC84)) << std::hex << at2(590, 70);
  // The cube is there, textured (both checker colours appear) and lit (not flat white).
  int red = 0, light = 0;
  for (int y = 120; y < 400; ++y)
    for (int x = 100; x < 370; ++x) {
      uint32_t c = at2(x, y);
      int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 90 && g < 60 && b < 50) ++red;
      if (r > 150 && g > 150 && b > 120) ++light;
    }
  EXPECT_GT(red, 500);
  EXPECT_GT(light, 500);
}

INSTANTIATE_TEST_SUITE_P(Depths, FrameTest, testing::Values(16, 32));

}  // namespace

// A whole frame on the headless host: a loaded bitmap background, blended, keyed and smoothed
// pictures, saturating fills and shadowed text, presented and dumped to PNG. The frame is kept
// in the test's folder (and in QUILLON_DUMP_DIR when set, to look at it).
#include "tests/media/surface/fixture.h"

#include <cmath>
#include <cstdlib>

#include "testkit/bmp.h"
#include "testkit/szdd.h"

namespace {

class Scene : public SurfaceDepthTest {
 protected:
  uint32_t Shown(int x, int y) {
    PixelView v = host_.LastPresented();
    uint32_t p = 0;
    std::memcpy(&p, v.Row(y) + x * 4, 4);
    return p & 0xFFFFFF;
  }
  // A picture of a ball: a shaded disc on black (the key), drawn from a BMP file.
  IDDSurface* LoadBall(const char* name, int r, uint32_t tint) {
    testkit::BmpDesc desc;
    desc.width = desc.height = 2 * r;
    std::vector<uint32_t> px((size_t)4 * r * r, 0);
    for (int y = 0; y < 2 * r; ++y)
      for (int x = 0; x < 2 * r; ++x) {
        const double dx = x - r + 0.5, dy = y - r + 0.5, d = std::sqrt(dx * dx + dy * dy);
        if (d >= r - 0.5) continue;
        const double light = 0.35 + 0.65 * std::max(0.0, 1.0 - std::hypot(dx + r / 3.0, dy + r / 3.0) / (1.4 * r));
        const int cr = (int)(((tint >> 16) & 0xFF) * light), cg = (int)(((tint >> 8) & 0xFF) * light);
        const int cb = (int)((tint & 0xFF) * light);
        px[(size_t)y * 2 * r + x] = (uint32_t)(std::max(cr, 8) << 16 | std::max(cg, 8) << 8 | std::max(cb, 8));
      }
    EXPECT_TRUE(testkit::WriteHostFile(testkit::GameDir() + "/" + name, testkit::WriteBmp(desc, px)));
    IDDSurface* s = nullptr;
    EXPECT_EQ(DD_LoadBitmap(ResolvePath(PATH_ROOT, name), 0, &s), S_OK);
    if (s) made_.push_back(s);
    return s;
  }
};

TEST_P(Scene, AFramePresentedWithEveryKindOfPicture) {
  // Background: a sky-to-ground gradient with a checker band, as a 24-bit bitmap file.
  testkit::BmpDesc desc;
  desc.width = 640;
  desc.height = 480;
  std::vector<uint32_t> px(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t c = y < 300 ? (uint32_t)((40 + y / 6) << 16 | (90 + y / 4) << 8 | (200 - y / 8))
                           : (uint32_t)((60 + (y - 300) / 3) << 16 | (110 - (y - 300) / 4) << 8 | 40);
      if (y >= 420 && ((x / 20 + y / 20) & 1)) c = 0x303030;
      px[(size_t)y * 640 + x] = c;
    }
  ASSERT_TRUE(testkit::WriteHostFile(testkit::GameDir() + "/back.bmp", testkit::WriteBmp(desc, px)));
  IDDSurface* bg = nullptr;
  ASSERT_EQ(DD_LoadBitmap(ResolvePath(PATH_ROOT, "back.bmp"), 0, &bg), S_OK);
  made_.push_back(bg);

  IDDSurface* back = DD_GetBackBuffer();
  ASSERT_EQ(back->BltFast(0, 0, bg, nullptr, DDBLTFAST_WAIT), S_OK);

  IDDSurface* red = LoadBall("red.bmp", 40, 0xFF4030);
  IDDSurface* green = LoadBall("green.bmp", 40, 0x40FF50);
  IDDSurface* blue = LoadBall("blue.bmp", 40, 0x5080FF);
  for (IDDSurface* s : {red, green, blue}) ASSERT_EQ(s->SetColorKeyRGB(0), S_OK);
  // Row 1: keyed copy, mirrored keyed copy, half-transparent, additive, subtractive.
  ASSERT_EQ(back->BltFast(20, 30, red, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), S_OK);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
  RECT whole{0, 0, 80, 80}, at{130, 30, 210, 110};
  ASSERT_EQ(back->Blt(&at, green, &whole, DDBLT_WAIT | DDBLT_KEYSRC | DDBLT_DDFX, &fx), S_OK);
  fx.dwDDFX = 0;
  fx.dwAlphaSrcConst = 127;
  ASSERT_EQ(back->BltAlpha(240, 30, blue, nullptr, &fx), S_OK);
  ASSERT_EQ(back->BltAdd(350, 30, red, nullptr, nullptr), S_OK);
  ASSERT_EQ(back->BltSub(460, 30, green, nullptr, nullptr), S_OK);
  // Off the right edge: clipped.
  ASSERT_EQ(back->BltFast(600, 30, blue, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), S_OK);
  // Row 2: a smoothed staircase picture beside its hard-edged copy.
  IDDSurface* stairs = Make(120, 90);
  FillRaw(stairs, 0);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      if (x < 10 + (y * 4) / 3 && y > 5) SetPx(stairs, x, y, Colour(250, 220, 60));
  stairs->SetColorKeyRGB(0);
  ASSERT_EQ(stairs->CreateAntiMap(), S_OK);
  ASSERT_EQ(back->BltFast(40, 150, stairs, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), S_OK);
  ASSERT_EQ(back->BltFast(200, 150, stairs, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), S_OK);
  ASSERT_EQ(back->BltAnti(200, 150, stairs, nullptr), S_OK);
  // Flashes and shadows: saturating fills.
  RECT flash{360, 150, 480, 240}, shade{500, 150, 620, 240};
  ASSERT_EQ(back->FillAdd(&flash, RGB(96, 96, 96)), S_OK);
  ASSERT_EQ(back->FillSub(&shade, RGB(96, 96, 96)), S_OK);
  // Text with its shadow.
  LOGFONTA lf{};
  lf.lfWeight = 700;
  ASSERT_EQ(back->SetFont(&lf, 24), S_OK);
  back->SetTextColor(RGB(16, 16, 16));
  ASSERT_EQ(IDDSurface::DrawText(back, 42, 272, "%s", "Quillon: keyed, mirrored, alpha, add, sub"), 1);
  back->SetTextColor(RGB(255, 255, 255));
  ASSERT_EQ(IDDSurface::DrawText(back, 40, 270, "%s", "Quillon: keyed, mirrored, alpha, add, sub"), 1);
  back->SetTextColor(RGB(16, 16, 16));
  ASSERT_EQ(IDDSurface::DrawText(back, 42, 312, "%s %d bit", "anti-aliased edge, flash, shade,", Bits()), 1);
  back->SetTextColor(RGB(255, 230, 120));
  ASSERT_EQ(IDDSurface::DrawText(back, 40, 310, "%s %d bit", "anti-aliased edge, flash, shade,", Bits()), 1);
  ASSERT_EQ(back->ReleaseFont(), S_OK);

  ASSERT_EQ(DD_Flip(1), S_OK);
  const std::string png = testkit::TestDir() + "/frame" + std::to_string(Bits()) + ".png";
  ASSERT_TRUE(host_.DumpFrame(png));
  if (const char* dir = std::getenv("QUILLON_DUMP_DIR"))
    host_.DumpFrame(std::string(dir) + "/surface_scene_" + std::to_string(Bits()) + ".png");

  // What the frame must show. The keyed ball leaves the background at its corners (the sky
  // changes only from row to row).
  EXPECT_EQ(Shown(20, 30), Shown(0, 30));
  EXPECT_GT((Shown(60, 70) >> 16) & 0xFF, 0x80u);  // red ball centre
  // The mirrored green ball is lit from the other side: its left part brighter than the right.
  EXPECT_GT((Shown(200, 60) >> 8) & 0xFF, (Shown(140, 60) >> 8) & 0xFF);
  // Alpha at 127 (weight 128): half the ball, half the sky.
  EXPECT_NE(Shown(280, 70), Shown(0, 70));
  if (Bits() == 32) {
    const uint32_t ball = Px(blue, 40, 40), sky = Shown(0, 70), mixed = Shown(280, 70);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ((mixed >> (8 * c)) & 0xFF, (((ball >> (8 * c)) & 0xFF) * 128 + ((sky >> (8 * c)) & 0xFF) * 128) / 256);
  }
  // The flash is brighter and the shade darker than the background beside them.
  EXPECT_GT(Shown(400, 200) & 0xFF, Shown(400, 250) & 0xFF);
  EXPECT_LT((Shown(560, 200) >> 8) & 0xFF, (Shown(560, 250) >> 8) & 0xFF);
  // The smoothed staircase differs from the hard one only on its outline.
  int differ = 0;
  for (int y = 150; y < 240; ++y)
    for (int x = 0; x < 120; ++x) differ += Shown(40 + x, y) != Shown(200 + x, y);
  EXPECT_GT(differ, 60);
  EXPECT_LT(differ, 600);
}

INSTANTIATE_TEST_SUITE_P(Depths, Scene, testing::Values(16, 32));

}  // namespace

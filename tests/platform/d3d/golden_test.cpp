// Whole-scene pictures of the device against reviewed PNGs under tests/golden/: the battle-shaped
// scene over a 2D background, at 16 and 32 bits, on one and on four threads. Set
// QUILLON_UPDATE_GOLDEN=1 to write the pictures anew (then review them before committing).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/raster_scene.h"
#include "platform/host/headless.h"
#include "testkit/testdir.h"

namespace {

// Draws benchmark scenes through the DirectDraw and Direct3D 7 interfaces and checks the resulting
// pixels in two ways. The golden test saves the frame as a PNG, reads it and the stored picture
// back through the same reader, and allows a small difference. The thread-count test needs no
// stored picture: its one-thread run is the reference, and colour and depth memory must match it
// byte for byte. Both make a headless host current before creating the device and clear it after
// the last release.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // In little-endian memory B, G, R, A bytes read as 0xAARRGGBB, so the mask below drops alpha and
  // leaves 0xRRGGBB.
  img.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(img.width * img.height);
  // Row stride 0 means tightly packed rows. The outputs are written only after this succeeds, so a
  // failed read leaves them untouched.
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return false;
  *w = (int)img.width;
  *h = (int)img.height;
  for (uint32_t& p : px) p &= 0xFFFFFF;
  *rgb = std::move(px);
  return true;
}

// A sky gradient with a few hills drawn straight into the surface: the 2D pass under the scene.
void PaintBackground(IDirectDrawSurface7* s) {
  PixelView v;
  ASSERT_TRUE(ddraw::SurfacePixels(s, &v));
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      // At y = 479 this gives 159, 229 and 239, so no channel passes 255 and spills into its
      // neighbour.
      uint32_t r = 40 + y / 4, g = 70 + y / 3, b = 160 + y / 6;
      // y grows downwards, so the hills fill everything below a crest that stays between rows 115
      // and 185.
      bool hill = y > 150 + 25 * std::sin(x * 0.02f) + 10 * std::sin(x * 0.07f);
      if (hill) r = 60, g = 70, b = 110;
      d3d::WriteRaw(v, x, y, d3d::PackPixel(v.kind, 0xFF000000u | r << 16 | g << 8 | b));
    }
}

struct Param {
  PixelKind kind;
  int threads;
  const char* golden;
};

class GoldenTest : public ::testing::TestWithParam<Param> {};

TEST_P(GoldenTest, BattleSceneOverA2DBackground) {
  const Param& p = GetParam();
  host::HeadlessHost host;
  host::SetCurrent(&host);
  IDirectDraw7* dd = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr), DD_OK);
  ASSERT_EQ(dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* target = rasterscene::MakeSurface(dd, 640, 480, p.kind, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  IDirectDrawSurface7* z = rasterscene::MakeSurface(dd, 640, 480, PixelKind::Z16, DDSCAPS_ZBUFFER);
  ASSERT_TRUE(target && z);
  // Direct3D 7 finds the depth buffer through the target's attachment, so this comes before the
  // scene creates its device.
  ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
  rasterscene::BattleScene scene;
  scene.billboards = 400;  // enough to show the blending; the benchmark draws 2,000
  ASSERT_TRUE(scene.Create(dd, target));
  d3d::SetRenderThreads(scene.Device(), p.threads);
  PaintBackground(target);
  scene.Render(false);
  PixelView v;
  ASSERT_TRUE(ddraw::SurfacePixels(target, &v));
  host.Present(v);
  std::string dump = testkit::TestDir() + "/" + p.golden;
  ASSERT_TRUE(host.DumpFrame(dump));
  std::string golden = testkit::GoldenPath(p.golden);
  if (getenv("QUILLON_UPDATE_GOLDEN")) {
    // The dump and the golden then hold the same frame, so the comparison below only shows that
    // both files can be read.
    ASSERT_TRUE(host.DumpFrame(golden));
  }
  int gw = 0, gh = 0, dw = 0, dh = 0;
  std::vector<uint32_t> want, got;
  ASSERT_TRUE(ReadPng(golden, &gw, &gh, &want)) << golden;
  ASSERT_TRUE(ReadPng(dump, &dw, &dh, &got));
  // Equal sizes are required first because the loop indexes both pictures with one counter.
  ASSERT_EQ(gw, dw);
  ASSERT_EQ(gh, dh);
  // At most one level per channel on at most 0.1 % of the pixels.
  size_t off = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == got[i]) continue;
    for (int c = 0; c < 3; ++c) {
      int a = (want[i] >> (c * 8)) & 0xFF, b = (got[i] >> (c * 8)) & 0xFF;
      ASSERT_LE(std::abs(a - b), 1) << "pixel " << i % gw << "," << i / gw;
    }
    ++off;
  }
  // For 640 by 480 pixels the limit is 307.
  EXPECT_LE(off, want.size() / 1000);
  scene.Release();
  target->Release();
  z->Release();
  dd->Release();
  host::SetCurrent(nullptr);
}

// Both 565 cases share one golden, so one and four threads must match the same picture.
INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTest,
                         ::testing::Values(Param{PixelKind::RGB565, 1, "battle_565.png"},
                                           Param{PixelKind::RGB565, 4, "battle_565.png"},
                                           Param{PixelKind::XRGB8888, 4, "battle_8888.png"}),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           // The kind and thread count alone form the name, and names must be
                           // unique within the suite.
                           return std::string(i.param.kind == PixelKind::RGB565 ? "Rgb565" : "Xrgb8888") +
                                  "Threads" + std::to_string(i.param.threads);
                         });

}  // namespace

namespace {

// Each benchmark scene draws the same bytes on every thread count, and only through spans.
template <class Scene>
void ExpectSameOnEveryThreadCount(PixelKind kind, const char* dumpName) {
  host::HeadlessHost host;
  host::SetCurrent(&host);
  IDirectDraw7* dd = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr), DD_OK);
  ASSERT_EQ(dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* target = rasterscene::MakeSurface(dd, 640, 480, kind, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  IDirectDrawSurface7* z = rasterscene::MakeSurface(dd, 640, 480, PixelKind::Z16, DDSCAPS_ZBUFFER);
  ASSERT_TRUE(target && z);
  ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
  Scene scene;
  ASSERT_TRUE(scene.Create(dd, target));
  PixelView v, zv;
  ASSERT_TRUE(ddraw::SurfacePixels(target, &v));
  ASSERT_TRUE(ddraw::SurfacePixels(z, &zv));
  std::vector<uint8_t> first;
  for (int threads : {1, 3, 8, 16}) {
    d3d::SetRenderThreads(scene.Device(), threads);
    // The counter runs on across rounds, so each round compares it with its own starting value.
    const uint64_t before = d3d::GeneralPathPixels();
    // Surfaces are reused, so each call must reach the same result whatever the last round left in
    // them.
    scene.Render();
    EXPECT_EQ(d3d::GeneralPathPixels(), before) << dumpName << ", " << threads << " threads";
    // Whole rows are copied by pitch, including any padding; depth is appended so that a depth
    // difference fails even when the colours agree.
    std::vector<uint8_t> bytes(v.bits, v.bits + (size_t)v.pitch * v.height);
    bytes.insert(bytes.end(), zv.bits, zv.bits + (size_t)zv.pitch * zv.height);
    if (first.empty()) {
      first = bytes;
      host.Present(v);
      ASSERT_TRUE(host.DumpFrame(testkit::TestDir() + "/" + dumpName));  // kept for a look
    } else {
      EXPECT_TRUE(bytes == first) << dumpName << ", " << threads << " threads";
    }
  }
  scene.Release();
  target->Release();
  z->Release();
  dd->Release();
  host::SetCurrent(nullptr);
}

// Hides the base method that takes an argument, so the template can call Render() alike on every
// scene.
struct Battle : rasterscene::BattleScene {
  void Render() { rasterscene::BattleScene::Render(true); }
};

TEST(BenchScenes, SameBytesOnOneThreeEightAndSixteenThreadsAllOnSpans) {
  ExpectSameOnEveryThreadCount<Battle>(PixelKind::RGB565, "battle.png");
  ExpectSameOnEveryThreadCount<rasterscene::FieldScene>(PixelKind::RGB565, "field_565.png");
  ExpectSameOnEveryThreadCount<rasterscene::FieldScene>(PixelKind::XRGB8888, "field_8888.png");
  ExpectSameOnEveryThreadCount<rasterscene::EffectScene>(PixelKind::XRGB8888, "effect.png");
}

}  // namespace

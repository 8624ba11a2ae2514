// A 640 x 480 display on the headless host for the sprite drawing tests, with pixel helpers and
// pictures written into the sprite folder.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "testkit/test_window.h"
#include "tests/media/sprite/fixture.h"

namespace spritetest {

// Channels are 0 to 255 whatever the display depth; Pix narrows them.
struct Rgb {
  int r, g, b;
};

// The test parameter is the display's colour depth in bits, so each test body runs once per depth
// and gets its expected pixels from the helpers below.
class SpriteDisplayTest : public SpriteTest, public testing::WithParamInterface<int> {
 protected:
  host::HeadlessHost host_;
  HWND window_ = nullptr;

  void SetUp() override { Open(GetParam()); }
  void Open(int bits) {
    bits_ = bits;
    window_ = testkit::OpenTestWindow(&host_, bits);
    ASSERT_NE(DD_Init(window_, nullptr), nullptr);
    ASSERT_EQ(DD_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 0), S_OK);
    std::filesystem::create_directories(testkit::GameDir() + "/sprite");
  }
  // The base fixture goes first, while DirectDraw is still up; the window that DD_Init was given
  // closes last.
  void TearDown() override {
    SpriteTest::TearDown();
    DD_Term();
    testkit::CloseTestWindow();
  }

  int bits_ = 16;
  IDDSurface* Back() { return DD_GetBackBuffer(); }

  // The pixel value of a colour in the display format.
  uint32_t Pix(Rgb c) const {
    // Low bits are dropped, not rounded: in 16 bits {200, 96, 48} becomes 25, 24, 6, packed as
    // 0xCB06.
    if (bits_ == 16) return (uint32_t)((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
    return (uint32_t)(c.r << 16 | c.g << 8 | c.b);
  }
  // Channel values of a display pixel at their own widths, and their largest values.
  void Split(uint32_t p, int ch[3], int max[3]) const {
    // Blends have to be computed on these narrowed channels, since 8-bit arithmetic would round
    // differently.
    if (bits_ == 16) {
      ch[0] = (int)(p >> 11) & 31, ch[1] = (int)(p >> 5) & 63, ch[2] = (int)p & 31;
      max[0] = 31, max[1] = 63, max[2] = 31;
    } else {
      ch[0] = (int)(p >> 16) & 255, ch[1] = (int)(p >> 8) & 255, ch[2] = (int)p & 255;
      max[0] = max[1] = max[2] = 255;
    }
  }
  // Reverses Split. Nothing is clamped, so a channel above its largest value would spill into its
  // neighbour.
  uint32_t Join(const int ch[3]) const {
    if (bits_ == 16) return (uint32_t)(ch[0] << 11 | ch[1] << 5 | ch[2]);
    return (uint32_t)(ch[0] << 16 | ch[1] << 8 | ch[2]);
  }

  uint32_t At(int x, int y) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(Back()->surface, &v));
    uint32_t p = 0;
    // A 16-bit pixel fills only the low two bytes; the zeroed rest lets the result compare equal
    // to Pix.
    std::memcpy(&p, v.Row(y) + x * PixelKind_Bytes(v.kind), (size_t)PixelKind_Bytes(v.kind));
    return p;
  }
  void Clear(Rgb c) {
    uint32_t p = Pix(c);
    PixelView v;
    ASSERT_TRUE(ddraw::SurfacePixels(Back()->surface, &v));
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x)
        std::memcpy(v.Row(y) + x * PixelKind_Bytes(v.kind), &p, (size_t)PixelKind_Bytes(v.kind));
  }
};

// `px` runs row by row from the top and is stored as 0xRRGGBB at either display depth.
inline testkit::SpritePicture Picture(int w, int h, const std::vector<Rgb>& px) {
  testkit::SpritePicture p;
  p.width = w;
  p.height = h;
  for (const Rgb& c : px) p.pixels.push_back((uint32_t)(c.r << 16 | c.g << 8 | c.b));
  return p;
}

}  // namespace spritetest

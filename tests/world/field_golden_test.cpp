// Whole field frames against reviewed PNGs under tests/golden/: the small demo map with the
// party standing on the sand path, an item marker, a sign and a bush, with real-time rendering
// and from the cached half-resolution picture, at 32 bits; the field menu's rectangle is left out
// of the comparison. Set QUILLON_UPDATE_GOLDEN=1 to write the pictures anew (then review them).
#include <cstdlib>

#include "tests/world/field_fixture.h"

namespace {

class FieldGoldenTest : public FieldTest {
 protected:
  void Compare(bool rendering, const char* name) {
    Open(32);
    g_NoRendering = !rendering;
    PutKit(std::string("*") + testkit::kDemoSmallMap, 4, 5,
           " sys.FieldAddEventEx 4 4 20 3\n sys.FieldAddEvent 4 3 1 1\n sys.FieldCellSprite 5 6 \"bush\"\n");
    Seed(5);
    EnterAndSettle();
    Frames(20);
    ASSERT_NE(g_FieldMenu, nullptr);
    RECT menu{};
    GetWindowRect(g_FieldMenu->listWindow, &menu);
    menu = RECT{menu.left - FRAME_TILE_WIDTH, menu.top - FRAME_TILE_HEIGHT, menu.right + FRAME_TILE_WIDTH,
                menu.bottom + FRAME_TILE_HEIGHT};
    const std::string dump = testkit::TestDir() + "/" + name;
    ASSERT_TRUE(host_.DumpFrame(dump));
    const std::string golden = testkit::GoldenPath(name);
    if (getenv("QUILLON_UPDATE_GOLDEN")) {
      ASSERT_TRUE(host_.DumpFrame(golden));
    }
    testkit::PngImage want, got;
    ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
    ASSERT_TRUE(testkit::ReadPng(dump, &got));
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    // At most one level per channel on at most 0.1 % of the pixels, outside the menu.
    size_t off = 0;
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x) {
        if (x >= menu.left && x < menu.right && y >= menu.top && y < menu.bottom) continue;
        const uint32_t a = want.At(x, y), b = got.At(x, y);
        if (a == b) continue;
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs((int)((a >> (c * 8)) & 0xFF) - (int)((b >> (c * 8)) & 0xFF)), 1) << x << "," << y;
        ++off;
      }
    EXPECT_LE(off, want.pixels.size() / 1000);
  }
};

TEST_F(FieldGoldenTest, RealTimeFrame) { Compare(true, "field_8888.png"); }
TEST_F(FieldGoldenTest, CachedHalfResolutionFrame) { Compare(false, "field_cached_8888.png"); }

}  // namespace

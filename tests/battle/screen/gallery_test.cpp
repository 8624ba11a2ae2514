// The screen gallery under a drive file at both depths and in both modes: its page is dumped,
// the marker and the title label show where they belong, and the 3D pass draws the image gadgets
// as the 2D pass blits them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sys/types.h"
#include "testkit/app_png.h"
#include "testkit/battle_screen.h"
#include "testkit/drive.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

// Channels within what 565 keeps of them.
bool Near(uint32_t got, uint32_t want) {
  for (int shift : {0, 8, 16})
    if (std::abs((int)(got >> shift & 0xFF) - (int)(want >> shift & 0xFF)) > 7) return false;
  return true;
}

bool DumpPage(int bits, const char* mode, testkit::PngImage* out, const std::string& page = "basic") {
  const std::string png = testkit::TestDir() + "/" + page + std::to_string(bits) + mode + ".png";
  testkit::DriveWriter w;
  w.Limit(5000);
  w.Dump(300, png);
  w.Quit(400);
  const std::string drive = testkit::TestDir() + "/gallery.drive";
  if (!w.Save(drive)) return false;
  const int rc = testkit::RunProgram("quillon-screen-gallery", {std::to_string(bits), mode, page},
                                     {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive});
  EXPECT_EQ(rc, 0);
  return rc == 0 && testkit::ReadPng(png, out);
}

TEST(ScreenGallery, ThePageShowsTheMarkerAndTheLabelsInBothModesAndDepths) {
  for (int bits : {16, 32}) {
    testkit::PngImage flat, quads;
    SCOPED_TRACE(bits);
    ASSERT_TRUE(DumpPage(bits, "2d", &flat));
    ASSERT_TRUE(DumpPage(bits, "3d", &quads));
    for (const testkit::PngImage* page : {&flat, &quads}) {
      ASSERT_EQ(page->width, 640);
      ASSERT_EQ(page->height, 480);
      // The marker's cell lies with its hot spot (24, 40) on (70, 320): its edge and arrow.
      const int mx = 70 - 24, my = 320 - 40;
      EXPECT_TRUE(Near(page->At(mx, my + 20), testkit::kMarkerEdgeColour));
      EXPECT_TRUE(Near(page->At(mx + 24, my + 10), testkit::kMarkerColour));
      EXPECT_TRUE(Near(page->At(mx + 24, my + 30), testkit::kMarkerColour));
      EXPECT_TRUE(Near(page->At(mx + 4, my + 10), testkit::kCellShade));
      // The title label: white text inside its frame, which starts at (8, 0).
      int white = 0;
      for (int y = 26; y < 48; ++y)
        for (int x = 28; x < 560; ++x) white += Near(page->At(x, y), 0xFFFFFF);
      EXPECT_GT(white, 400);
    }
    // The image gadgets' part of the page is the same in both modes.
    int differ = 0;
    for (int y = 270; y < 480; ++y)
      for (int x = 0; x < 300; ++x) differ += flat.At(x, y) != quads.At(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// The second family's pages: the status panels' bars, frames and digits are the same in both
// modes (their ground is not: the 3D panel darkens the page, the 2D one is a frozen copy); the
// other pages show their gadgets' colours.
TEST(ScreenGallery, TheSecondFamilyPagesShowTheirGadgetsInBothModesAndDepths) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    testkit::PngImage flat, quads;
    ASSERT_TRUE(DumpPage(bits, "2d", &flat, "status"));
    ASSERT_TRUE(DumpPage(bits, "3d", &quads, "status"));
    // The first panel's name frame and bars, opaque in both; the fills' tick rows differ, as a
    // part fill stretches its picture in 3D and cuts it in 2D.
    int differ = 0;
    for (const RECT& r : {RECT{122, 20, 186, 52}, RECT{118, 80, 209, 95}, RECT{118, 100, 209, 115}})
      for (LONG y = r.top; y < r.bottom; ++y) {
        if (y == 83 || y == 84 || y == 103 || y == 104) continue;
        for (LONG x = r.left; x < r.right; ++x) differ += flat.At(x, y) != quads.At(x, y);
      }
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(Near(flat.At(118, 86), testkit::kGaugeFrameColour));
    EXPECT_TRUE(Near(quads.At(122, 90), testkit::kGaugeFillColours[0]));
    for (const char* mode : {"2d", "3d"}) {
      SCOPED_TRACE(mode);
      testkit::PngImage numbers, stage, ailments;
      ASSERT_TRUE(DumpPage(bits, mode, &numbers, "numbers"));
      ASSERT_TRUE(DumpPage(bits, mode, &stage, "stage"));
      ASSERT_TRUE(DumpPage(bits, mode, &ailments, "ailments"));
      auto count = [](const testkit::PngImage& p, int x0, int y0, int x1, int y1, uint32_t c) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) n += Near(p.At(x, y), c);
        return n;
      };
      EXPECT_GT(count(numbers, 400, 0, 640, 100, testkit::kHitColour), 500);
      EXPECT_GT(count(numbers, 0, 260, 640, 330, testkit::kNumberInkColours[2]), 10);
      EXPECT_GT(count(stage, 0, 0, 640, 64, testkit::kFightColour), 100);
      // Sprites of the sprite files' first colour: smoke, light and ailment marks.
      EXPECT_GT(count(stage, 0, 300, 640, 420, 0x40F8F8), 20);
      EXPECT_GT(count(ailments, 0, 100, 640, 420, 0x40F8F8), 20);
    }
  }
}

TEST(ScreenGallery, ABadArgumentIsRefused) {
  EXPECT_EQ(testkit::RunProgram("quillon-screen-gallery", {"24"}, {"QUILLON_HOST=headless"}), 2);
}

}  // namespace

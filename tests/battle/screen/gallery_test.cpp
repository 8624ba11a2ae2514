// The screen gallery under a drive file at both depths and in both modes: its page is dumped,
// the marker and the title label show where they belong, and the 3D pass draws the image gadgets
// as the 2D pass blits them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

bool DumpPage(int bits, const char* mode, testkit::PngImage* out) {
  const std::string png = testkit::TestDir() + "/page" + std::to_string(bits) + mode + ".png";
  testkit::DriveWriter w;
  w.Limit(5000);
  w.Dump(300, png);
  w.Quit(400);
  const std::string drive = testkit::TestDir() + "/gallery.drive";
  if (!w.Save(drive)) return false;
  const int rc = testkit::RunProgram("quillon-screen-gallery", {std::to_string(bits), mode},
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

TEST(ScreenGallery, ABadArgumentIsRefused) {
  EXPECT_EQ(testkit::RunProgram("quillon-screen-gallery", {"24"}, {"QUILLON_HOST=headless"}), 2);
}

}  // namespace

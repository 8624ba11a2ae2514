// The screen gallery's command, backdrop and busy pages under a drive file at
// both depths and in both modes: the windows' row colours, the backdrops'
// levels, and the busy page's 3D 16-bit picture against its reviewed PNG
// (QUILLON_UPDATE_GOLDEN=1 writes it anew; then review it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

bool Near(uint32_t got, uint32_t want, int within = 8) {
  for (int shift : {0, 8, 16})
    if (std::abs((int)(got >> shift & 0xFF) - (int)(want >> shift & 0xFF)) >
        within)
      return false;
  return true;
}

bool Dump(int bits, const char *mode, const std::string &page,
          testkit::PngImage *out, int at = 300) {
  const std::string png =
      testkit::TestDir() + "/" + page + std::to_string(bits) + mode + ".png";
  testkit::DriveWriter w;
  w.Limit(8000);
  w.Dump(at, png);
  w.Quit(at + 100);
  const std::string drive = testkit::TestDir() + "/" + page + ".drive";
  if (!w.Save(drive))
    return false;
  const int rc = testkit::RunProgram(
      "quillon-screen-gallery", {std::to_string(bits), mode, page},
      {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive});
  EXPECT_EQ(rc, 0) << page;
  return rc == 0 && testkit::ReadPng(png, out);
}

int CountIn(const testkit::PngImage &p, int x0, int y0, int x1, int y1,
            uint32_t colour, int within = 8) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      n += Near(p.At(x, y), colour, within);
  return n;
}

int Bright(const testkit::PngImage &p) {
  int n = 0;
  for (int y = 0; y < 430; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t c = p.At(x, y);
      n += (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
    }
  return n;
}

TEST(ScreenGalleryPages, CommandWindowsShowTheirRowColours) {
  for (int bits : {16, 32})
    for (const char *mode : {"2d", "3d"}) {
      SCOPED_TRACE(std::to_string(bits) + mode);
      testkit::PngImage one, two;
      ASSERT_TRUE(Dump(bits, mode, "commands", &one));
      ASSERT_TRUE(Dump(bits, mode, "commands2", &two));
      // The inactive command list is all grey, the target list's refused
      // "Change Team" orange, the techniques white with the row beyond the MP
      // orange.
      EXPECT_GT(CountIn(one, 30, 62, 190, 210, 0xA0A0A0), 150);
      EXPECT_EQ(CountIn(one, 30, 62, 190, 210, 0xFFFFFF, 4), 0);
      EXPECT_GT(CountIn(one, 30, 368, 190, 392, 0xFF8000), 60);
      EXPECT_GT(CountIn(one, 336, 62, 510, 184, 0xFFFFFF, 4), 300);
      EXPECT_GT(CountIn(one, 336, 184, 510, 208, 0xFF8000), 60);
      // The note's two lines beside the caption.
      EXPECT_GT(CountIn(one, 410, 8, 630, 28, 0xFFFFFF, 4), 40);
      EXPECT_GT(CountIn(one, 410, 28, 630, 48, 0xFFFFFF, 4), 40);
      // Friends in their element colours; the one beyond the caller's MP
      // orange.
      EXPECT_GT(CountIn(two, 336, 218, 530, 242, 0xFFFFB9, 6),
                40); // the water race: element 1
      EXPECT_GT(CountIn(two, 336, 266, 530, 290, 0xFF8000), 40);
      EXPECT_GT(CountIn(two, 30, 62, 290, 160, 0xA0A0A0),
                150); // the inactive items
    }
}

// Each depth in its own test, so that each stays well within the time-out under
// the sanitizers.
class BackdropPages : public testing::TestWithParam<int> {};

TEST_P(BackdropPages, BackdropsDimWithTheirLevel) {
  const int bits = GetParam();
  for (const char *mode : {"2d", "3d"}) {
    SCOPED_TRACE(std::to_string(bits) + mode);
    testkit::PngImage full, half, none, skyFull, skyHalf, skyNone;
    ASSERT_TRUE(Dump(bits, mode, "stars", &full));
    ASSERT_TRUE(Dump(bits, mode, "stars127", &half));
    ASSERT_TRUE(Dump(bits, mode, "stars0", &none));
    EXPECT_GT(Bright(full), 100);
    EXPECT_EQ(Bright(half), 0);
    EXPECT_EQ(Bright(none), 0);
    int lit = 0;
    for (int y = 0; y < 430; ++y)
      for (int x = 0; x < 640; ++x)
        lit += !Near(half.At(x, y), none.At(x, y), 4);
    EXPECT_GT(lit, 200); // the dimmed stars still show
    ASSERT_TRUE(Dump(bits, mode, "sky", &skyFull));
    ASSERT_TRUE(Dump(bits, mode, "sky127", &skyHalf));
    ASSERT_TRUE(Dump(bits, mode, "sky0", &skyNone));
    // At 0 the page's own ground stays: the same as under the stars at 0.
    int differ = 0;
    for (int y = 0; y < 430; ++y)
      for (int x = 0; x < 640; ++x)
        differ += skyNone.At(x, y) != none.At(x, y);
    EXPECT_EQ(differ, 0);
    // At 127 the 3D fade halves every channel; the bitmaps' software darkening
    // takes 128 off.
    const bool quads = std::string(mode) == "3d";
    for (int y = 20; y < 420; y += 50)
      for (int x = 20; x < 620; x += 75) {
        const uint32_t f = skyFull.At(x, y), h = skyHalf.At(x, y);
        for (int sh : {0, 8, 16}) {
          const int c = (int)(f >> sh & 0xFF);
          EXPECT_NEAR((int)(h >> sh & 0xFF),
                      quads ? c / 2 : std::max(c - 128, 0), 10)
              << x << "," << y;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BackdropPages, testing::Values(16, 32));

TEST(ScreenGalleryPages, TheBusyPageMatchesItsPicture) {
  testkit::PngImage flat;
  ASSERT_TRUE(Dump(32, "2d", "busy", &flat));
  EXPECT_GT(CountIn(flat, 336, 62, 510, 184, 0xFFFFFF, 4),
            300); // the technique rows
  testkit::PngImage got;
  ASSERT_TRUE(Dump(16, "3d", "busy", &got));
  const std::string golden = testkit::GoldenPath("screen_busy_565.png");
  if (getenv("QUILLON_UPDATE_GOLDEN")) {
    std::filesystem::copy_file(
        testkit::TestDir() + "/busy163d.png", golden,
        std::filesystem::copy_options::overwrite_existing);
  }
  testkit::PngImage want;
  ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
  EXPECT_EQ(testkit::GoldenMismatch(want, got), "");
}

} // namespace

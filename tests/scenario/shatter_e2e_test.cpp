// Whole runs of the quillon executable on the headless host through the script's screen shatter:
// a background shown, a click, the shatter of the screen flying apart for a second, then the
// script going on; with real-time rendering off the line wipe stands in for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/settings.h"
#include "testkit/adventure_pictures.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

const char* const kScene =
    "logo:\n"
    " Background \"town\"\n"
    " FadeInBlack 5\n"
    " WaitClick\n"
    " sys.Shatter\n"
    " SetVar 100 7\n"
    " RegSave \"AfterShatter\" 100\n"
    " Background \"sea\"\n"
    " FadeInBlack 5\n"
    " WaitClick\n";

// The picture's share of a dump's pixels that match the background (below the menu bar's rows).
double Matching(const testkit::PngImage& img, const testkit::SpritePicture& pic) {
  int same = 0, n = 0;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4, ++n) {
      const uint32_t a = img.At(x, y + 20), b = pic.pixels[(size_t)y * 640 + x];
      bool near = true;
      for (int s = 0; s < 24; s += 8) near = near && std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) <= 24;
      same += near;
    }
  return (double)same / n;
}

class ShatterE2E : public testing::TestWithParam<bool> {};

TEST_P(ShatterE2E, TheScreenFliesApartAndTheScriptGoesOn) {
  const bool rendering = GetParam();
  ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
  ASSERT_TRUE(testkit::PutBackground("town", 0, "町"));
  ASSERT_TRUE(testkit::PutBackground("sea", 2));
  ASSERT_TRUE(testkit::PutScript("start", kScene));
  ASSERT_TRUE(RegWriteDword("Main", "NoRendering", rendering ? 0 : 1));
  testkit::DriveWriter w;
  w.Limit(12000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  // The click at 3000 starts the shatter in the frame after it.
  const std::map<std::string, uint32_t> dumps = {
      {"before", 2900}, {"at_0", 3040}, {"at_500", 3520}, {"at_1000", 4020}, {"after", 5500}};
  // The drive file's steps go in time order.
  w.Dump(dumps.at("before"), InTest("before.png"));
  w.Click(3000, 320, 240);
  for (const auto& d : {"at_0", "at_500", "at_1000", "after"}) w.Dump(dumps.at(d), InTest(std::string(d) + ".png"));
  w.Quit(6000);
  w.Answer(6200, "YES");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  EXPECT_EQ(RegReadDword("Main", "AfterShatter"), 7u) << "the script resumed";

  std::map<std::string, testkit::PngImage> f;
  const char* keep = std::getenv("QUILLON_FRAME_DUMPS");
  for (const auto& d : dumps) {
    ASSERT_TRUE(testkit::ReadPng(InTest(d.first + ".png"), &f[d.first])) << d.first;
    if (keep)
      std::system(("cp '" + InTest(d.first + ".png") + "' '" + keep + "/shatter_" + (rendering ? "" : "wipe_") +
                   d.first + ".png'").c_str());
  }
  const auto town = testkit::AdventureBackground(0, "町"), sea = testkit::AdventureBackground(2);
  EXPECT_GT(Matching(f["before"], town), 0.95);
  EXPECT_GT(Matching(f["after"], sea), 0.95);
  if (rendering) {
    EXPECT_GT(Matching(f["at_0"], town), 0.9) << "the pieces still in place";
    const double half = Matching(f["at_500"], town);
    EXPECT_LT(half, 0.6) << "flying apart";
    EXPECT_GT(half, 0.02);
    EXPECT_LT(Matching(f["at_1000"], town), half);
  } else {
    // The 300 ms line wipe is long over: the script has gone on to the next background.
    EXPECT_LT(Matching(f["at_500"], town), 0.3);
    EXPECT_LT(Matching(f["at_1000"], town), 0.3);
  }
}

INSTANTIATE_TEST_SUITE_P(Rendering, ShatterE2E, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "RealTime" : "LineWipe"; });

}  // namespace

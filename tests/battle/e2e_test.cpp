// Whole runs of the quillon executable on a battle folder under a drive file: the start script
// fights the battle; frames are dumped in the drop, at the banner and with the units standing
// over their panels; the run quits cleanly. Once with real-time rendering and once without.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings.h"
#include "testkit/app_png.h"
#include "testkit/battle_game.h"
#include "testkit/battle_screen.h"
#include "testkit/drive.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

struct Shot {
  uint32_t at;
  const char* name;
};
// With real-time rendering the camera comes down after the drop before the banner starts.
const Shot kRealTimeShots[] = {{900, "drop"}, {4200, "banner"}, {7000, "standing"}};
const Shot kFlatShots[] = {{900, "drop"}, {1700, "banner"}, {7000, "standing"}};

// Pixels of rows [top, bottom) within 8 levels per channel of the colour.
int Count(const testkit::PngImage& img, int top, int bottom, uint32_t colour) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.At(x, y);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs((int)((p >> shift) & 255) - (int)((colour >> shift) & 255)) <= 8;
      n += near;
    }
  return n;
}

class BattleE2E : public testing::TestWithParam<bool> {};

TEST_P(BattleE2E, TheStartScriptFightsTheBattleOnScreen) {
  const bool realTime = GetParam();
  const Shot* kShots = realTime ? kRealTimeShots : kFlatShots;
  ASSERT_TRUE(testkit::WriteBattleGame());
  RegWriteDword("Main", "NoRendering", realTime ? 0 : 1);
  testkit::DriveWriter w;
  w.Limit(12000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  for (const Shot& s : std::vector<Shot>(kShots, kShots + 3)) w.Dump(s.at, InTest(std::string(s.name) + ".png"));
  w.Quit(8000);
  w.Answer(8200, "YES");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("script:"), std::string::npos) << log;
  EXPECT_EQ(RegReadDword("Main", "SafetyQuit"), 0u);
  if (const char* keep = getenv("QUILLON_DEBUG_DUMP"))
    for (const Shot& s : std::vector<Shot>(kShots, kShots + 3)) {
      std::error_code ec;
      std::filesystem::copy_file(InTest(std::string(s.name) + ".png"),
                                 std::string(keep) + "/" + (realTime ? "rt_" : "2d_") + s.name + ".png",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  testkit::PngImage shots[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(testkit::ReadPng(InTest(std::string(kShots[i].name) + ".png"), &shots[i])) << kShots[i].name;
    ASSERT_EQ(shots[i].width, 640);
    ASSERT_EQ(shots[i].height, 500);  // the menu bar, then the picture
  }
  // The banner crosses the top of the screen; later the first member's figure stands on the
  // stage above the strip, and its status panel's green bar lies in the strip.
  EXPECT_GT(Count(shots[1], 0, 300, testkit::kFightColour), 200);
  EXPECT_EQ(Count(shots[2], 0, 300, testkit::kFightColour), 0);
  EXPECT_GT(Count(shots[2], 20, 356, 0xE04848), 300);
  EXPECT_GT(Count(shots[2], 356, 500, testkit::kGaugeFillColours[0]), 300);
  // In the drop the figures are still above their places.
  EXPECT_LT(Count(shots[0], 20, 356, 0xE04848), Count(shots[2], 20, 356, 0xE04848));
}

INSTANTIATE_TEST_SUITE_P(RealTime, BattleE2E, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "RealTime" : "NoRendering"; });

}  // namespace

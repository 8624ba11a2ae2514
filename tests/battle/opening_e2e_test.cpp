// Whole runs of the quillon executable on battle folders that open with each of the four
// openings (the sky rise in its 2D form): a frame dumped every second (the fade-in more often), the run quits cleanly, the
// first frames are dark where the opening starts black and the last shows the units standing.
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

struct Opening {
  const char* name;
  int flags;
  uint32_t runMs;  // from the start of the run to the units standing after the banner
  uint32_t stepMs;  // between dumps: a second, a quarter of one for the 500 ms fade
  bool realTime;    // the sky's real-time layers cost too much for a whole run: its 2D form
};
const Opening kOpenings[] = {
    {"fade", 0x4, 7000, 250, true},
    {"fly", 0x8, 30000, 1000, true},
    {"sweep", 0x10, 22000, 1000, true},
    {"sky", 0x20, 15000, 1000, false},
};

// Mean brightness of the picture below the menu bar.
double Brightness(const testkit::PngImage& img) {
  double sum = 0;
  for (int y = 20; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.At(x, y);
      sum += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
    }
  return sum / (3.0 * img.width * (img.height - 20));
}

int CountNear(const testkit::PngImage& img, int top, int bottom, uint32_t colour) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.At(x, y);
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs((int)((p >> shift) & 255) - (int)((colour >> shift) & 255)) <= 8;
      n += near;
    }
  return n;
}

class OpeningE2E : public testing::TestWithParam<Opening> {};

TEST_P(OpeningE2E, TheOpeningPlaysAndTheBattleGoesOn) {
  const Opening& o = GetParam();
  testkit::BattleGameSpec spec;
  spec.battleFlags = o.flags;
  ASSERT_TRUE(testkit::WriteBattleGame(spec));
  // The fly-through's stage 31 (the same terrain as stage 1), so its end loads a real map.
  if (o.flags == 0x8)
    std::filesystem::copy_file(testkit::GameDir() + "/map/st01.map", testkit::GameDir() + "/map/st31.map");
  RegWriteDword("Main", "NoRendering", o.realTime ? 0 : 1);
  testkit::DriveWriter w;
  w.Limit(o.runMs + 4000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  const int shots = (int)(o.runMs / o.stepMs);
  for (int i = 1; i <= shots; ++i) w.Dump((uint32_t)i * o.stepMs, InTest("f" + std::to_string(i) + ".png"));
  w.Quit(o.runMs + 500);
  w.Answer(o.runMs + 700, "YES");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  if (const char* keep = getenv("QUILLON_DEBUG_DUMP"))
    for (int i = 1; i <= shots; ++i) {
      std::error_code ec;
      std::filesystem::copy_file(InTest("f" + std::to_string(i) + ".png"),
                                 std::string(keep) + "/" + o.name + "_" + std::to_string(i) + ".png",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  testkit::PngImage first, last;
  ASSERT_TRUE(testkit::ReadPng(InTest("f1.png"), &first));
  ASSERT_TRUE(testkit::ReadPng(InTest("f" + std::to_string(shots) + ".png"), &last));
  // Every opening starts dark and ends on the lit stage with the first member standing.
  EXPECT_LT(Brightness(first), Brightness(last));
  EXPECT_GT(CountNear(last, 20, 356, 0xE04848), 300);
  EXPECT_GT(CountNear(last, 356, 500, testkit::kGaugeFillColours[0]), 300);
}

INSTANTIATE_TEST_SUITE_P(Openings, OpeningE2E, testing::ValuesIn(kOpenings),
                         [](const testing::TestParamInfo<Opening>& i) { return std::string(i.param.name); });

}  // namespace

// Whole runs of the quillon executable on the headless host: the first script enters the field
// walk; scripted clicks walk the party over an item and a sign into an encounter (whose battle
// fails its set-up here: the folder holds no encounter table), the walk goes on, and the field menu's "Status" row runs its label;
// with real-time rendering and without. Every step is dumped.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/field_kit.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_data.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"
#include "ui/frame.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

// The number of pixels that differ between two dumps.
int Changed(const testkit::PngImage& a, const testkit::PngImage& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

class FieldE2E : public testing::TestWithParam<bool> {};

TEST_P(FieldE2E, ClicksWalkThroughAnItemASignAndAnEncounterAndTheMenuRunsStatus) {
  const bool rendering = GetParam();
  ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
  ASSERT_TRUE(testkit::WriteMinimalGameData());
  ASSERT_TRUE(testkit::PutFieldKit("start", std::string("*") + testkit::kDemoSmallMap, 4, 7,
                                   " sys.FieldAddEventEx 4 6 20 5\n sys.FieldAddEvent 4 5 1 1\n"
                                   " sys.FieldEncounter 100 1 \"enc\"\n"));
  testkit::DriveWriter w;
  w.Limit(20000);
  w.Answer(100, "1001");                  // windowed
  if (!rendering) w.Answer(150, "1004");  // no real-time rendering
  w.Answer(200, "1");
  // The party stands at the middle of the screen (the camera follows it); the grid lies
  // diagonally: up and right is row - 1, down and left row + 1.
  const int up[2] = {440, 120}, down[2] = {200, 360};
  uint32_t t = 2000;
  w.Dump(t - 200, InTest("0_entered.png"));
  const char* steps[] = {"1_item", "2_sign", "3_counted", "4_encounter", "5_back"};
  for (int i = 0; i < 5; ++i) {
    const int* p = i < 4 ? up : down;
    w.Move(t, p[0], p[1]);
    w.Click(t + 50, p[0], p[1]);
    w.Dump(t + 1200, InTest(std::string(steps[i]) + ".png"));
    t += 1500;
  }
  // The menu: its one row at the top right, then "Status", the third of the six rows.
  const int menuX = 640 - 3 * FRAME_TILE_WIDTH, statusX = 640 - 4 * FRAME_TILE_WIDTH;
  w.Move(t, menuX, FRAME_TILE_HEIGHT + 12);
  w.Click(t + 50, menuX, FRAME_TILE_HEIGHT + 12);
  w.Dump(t + 500, InTest("6_menu.png"));
  w.Move(t + 600, statusX, 3 * FRAME_TILE_HEIGHT + 12);
  w.Click(t + 650, statusX, 3 * FRAME_TILE_HEIGHT + 12);
  w.Dump(t + 1500, InTest("7_status.png"));
  w.Quit(t + 2000);
  w.Answer(t + 2200, "YES");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);

  const std::string log = testkit::ReadLog();
  EXPECT_EQ(RegReadDword("Main", "NoRendering"), rendering ? 0u : 1u);
  EXPECT_EQ(RegReadDword("Main", "Field_demo_s"), 1u) << log;   // the map's label ran once
  EXPECT_EQ(RegReadDword("Main", "Field_item"), 6u) << log;     // "item05"
  EXPECT_EQ(RegReadDword("Main", "Field_event"), 1u) << log;     // "event01"
  EXPECT_EQ(RegReadDword("Main", "Field_enc"), 100u) << log;    // the failed battle's result
  EXPECT_EQ(RegReadDword("Main", "Field_status"), 1u) << log;
  EXPECT_NE(log.find("Failed load field."), std::string::npos) << log;
  EXPECT_EQ(RegReadDword("Main", "SafetyQuit"), 0u);

  // Every step shows a field picture that moved on from the one before.
  testkit::PngImage prev;
  ASSERT_TRUE(testkit::ReadPng(InTest("0_entered.png"), &prev));
  ASSERT_EQ(prev.width, 640);
  ASSERT_EQ(prev.height, 500);  // the menu bar's rows, then the picture
  for (const char* name : {"1_item", "2_sign", "3_counted", "4_encounter", "5_back", "6_menu"}) {
    testkit::PngImage img;
    ASSERT_TRUE(testkit::ReadPng(InTest(std::string(name) + ".png"), &img)) << name;
    EXPECT_GT(Changed(prev, img), 2000) << name;
    prev = img;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FieldE2E, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "RealTime" : "WithoutRendering");
                         });

}  // namespace

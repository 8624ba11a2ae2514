// A whole run of the quillon executable on the headless host over a testkit game folder: the
// opening logo, the title and its gallery pages, a CG view, the music room, the Load pop-up, a
// new game onto the town map, a place chosen, and the staff roll until a click skips it. Every
// frame is dumped and probed.
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"
#include "scenario/gallery.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_data.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/screen_pictures.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"

namespace {

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

constexpr int kBar = 20;  // the menu bar's rows above the picture in a dumped frame

const char* const kStart = R"(
logo:
  sys.Logo
  sys.Title 0
hold:
  Yield
  Goto "hold"
)";

// The title script: each label presents its page by entering the title again; a new game goes
// on to a day on the town map and then to the staff roll of ending 3.
const char* const kTitle = R"(
start:
change:
change_v:
  sys.Title 0
  Goto "newgame"
cg:
v002b:
  sys.Title 1
  Wait 10
  sys.Title 0
  Goto "newgame"
replay1:
replay2:
replay3:
replay4:
replay5:
replay6:
  sys.Title 0
  Goto "newgame"
newgame:
  SetVar 0, 1
  SetVar Time, 3
  SetVar 18, 2
  sys.TownMapSymbol 120, 200, 1, "宿屋"
  sys.TownMapSymbol 320, 150, 2, "*冒険者ギルド"
  sys.TownMapSymbol 480, 330, 3, "港"
  sys.TownMapSymbol 600, 440, 100, "町の外へ"
  sys.TownMapFace 2, 2
  sys.TownMapFace 3, 2
  sys.TownMapFace 4, 3
  sys.TownMap
  RegSave "Place", 13
  RegSave "Person", 12
  PlayMusic 3, 0
  SetVar 100, 3
  sys.StaffRoll 100
  SetVar 101, 1
  RegSave "RollOver", 101
rest:
  Yield
  Goto "rest"
)";

TEST(ScreensE2E, LogoTitleGalleryTownMapAndStaffRoll) {
  const std::string dir = testkit::GameDir();
  ASSERT_TRUE(testkit::WriteFrameBitmap(dir));
  ASSERT_TRUE(testkit::WriteTitlePictures(dir));
  ASSERT_TRUE(testkit::WriteCgPictures(dir, {"v001a", "v002b", "v006"}));
  ASSERT_TRUE(testkit::WriteScreenSprites(dir));
  ASSERT_TRUE(testkit::WriteMapPlate(dir));
  ASSERT_TRUE(testkit::WriteEndingPictures(dir, 3));
  ASSERT_TRUE(testkit::WriteStaffText(dir, testkit::StaffText(testkit::StaffCredits())));
  for (int n : {1, 3})  // a music room track and a short ending song: the clock carries the rest
    ASSERT_TRUE(testkit::WriteMediaFile(dir + "/music/bgm0" + std::to_string(n) + "a.wav",
                                        testkit::WavBytes(testkit::RampSamples(44100 * 4, 2, 9), 2, 44100)));
  GalleryFlags seen = {};
  for (int i : {0, 2, 3, 6, 13}) seen.cgSeen[i] = 1;
  seen.replaySeen[0][0] = seen.replaySeen[0][3] = 1;
  ASSERT_TRUE(testkit::PutSaveFile(99, testkit::GalleryBytes(seen)));
  testkit::SaveSpec save;
  save.vars[15] = 2;
  ASSERT_TRUE(testkit::PutSaveFile(1, testkit::SaveBytes(save)));
  ASSERT_TRUE(testkit::PutScript("start", kStart));
  ASSERT_TRUE(testkit::PutScript("title", kTitle));

  testkit::DriveWriter w;
  w.Limit(200000);
  w.Answer(100, "1001");  // windowed
  w.Answer(200, "1");
  std::vector<std::string> shots;
  auto dump = [&](uint32_t at, const char* name) {
    w.Dump(at, InTest(std::string(name) + ".png"));
    shots.push_back(name);
  };
  dump(1200, "logo_fade");
  dump(4500, "logo_walk");
  dump(14500, "logo_fall");
  const uint32_t t0 = 21000;  // the logo has handed over to the title
  w.Move(t0 + 300, 400, 28 + 48 * 2 + 10);  // over the CG mode button
  dump(t0 + 400, "title");
  w.Click(t0 + 500, 400, 28 + 48 * 2 + 10);
  w.Move(t0 + 1800, 51 + 112 * 3, 43);  // a seen CG, lit
  dump(t0 + 1900, "cg_page");
  w.Click(t0 + 2000, 275, 43);  // slot 2: its own label views it
  dump(t0 + 2800, "cg_view");
  w.Click(t0 + 4500, 300, 300, "right");  // back to the title
  w.Click(t0 + 5500, 400, 28 + 48 * 3 + 10);  // the replay page
  dump(t0 + 6000, "replay");
  w.Click(t0 + 6500, 300, 300, "right");
  w.Click(t0 + 7500, 400, 28 + 48 * 4 + 10);  // the music room
  w.Click(t0 + 8500, 35, 27);  // track 1
  dump(t0 + 9000, "music");
  w.Click(t0 + 9500, 300, 300, "right");
  w.Click(t0 + 10500, 400, 28 + 48 + 10);  // Load: the pop-up
  dump(t0 + 10900, "load");
  w.Key(t0 + 11200, "ESCAPE");
  w.Click(t0 + 12000, 400, 40);  // a new game
  dump(t0 + 13000, "town");
  w.Move(t0 + 13400, 320, 150);  // over the guild
  dump(t0 + 13600, "town_plate");
  w.Click(t0 + 14000, 320, 150);  // chosen: the staff roll starts
  dump(t0 + 15000, "staff_lead_in");
  dump(t0 + 60000, "staff_middle");
  dump(t0 + 110000, "staff_late");
  w.Click(t0 + 110500, 300, 300);  // a cleared game: the click skips
  dump(t0 + 111000, "staff_skipped");
  w.Quit(t0 + 112000);
  w.Answer(t0 + 112200, "YES");
  ASSERT_TRUE(w.Save(InTest("run.drive")));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + InTest("run.drive")}), 0);

  std::map<std::string, testkit::PngImage> img;
  for (const std::string& s : shots) ASSERT_TRUE(testkit::ReadPng(InTest(s + ".png"), &img[s])) << s;
  auto at = [&](const char* shot, int x, int y) { return img[shot].At(x, y + kBar); };
  // The logo: fading in, the figure walking in, the logo falling out.
  EXPECT_NE(at("logo_fade", 5, 5), 0xFFFFFFu);
  EXPECT_EQ(at("logo_walk", 5, 5), 0xFFFFFFu);
  EXPECT_EQ(at("logo_walk", 320 - 90, 240 - 30), 0x2050C0u);
  EXPECT_EQ(at("logo_fall", 320 - 90, 240 - 30), 0xFFFFFFu);
  // The title page with its buttons.
  EXPECT_EQ(at("title", 380, 28 + 48 * 2 + 3), testkit::kTitleButton);
  // The CG page: seen thumbnails, one lit under the cursor, locked ones.
  EXPECT_EQ(at("cg_page", 48 + 3, 40 + 3), testkit::ThumbColour(0, 0));
  EXPECT_EQ(at("cg_page", 48 + 112 * 3 + 3, 40 + 3), testkit::ThumbColour(0, 3) + 0x404040);
  EXPECT_EQ(at("cg_page", 48 + 112 + 3, 40 + 3), testkit::kLockedSlot);
  // The replay page and the music room with the playing track lit.
  EXPECT_EQ(at("replay", 88 + 3, 32 + 3), testkit::ThumbColour(0, 0));
  EXPECT_EQ(at("replay", 88 + 168 + 3, 32 + 3), testkit::kLockedSlot);
  EXPECT_EQ(at("music", 32 + 3, 24 + 3), testkit::kTrackLit);
  EXPECT_NE(at("music", 32 + 3, 64 + 3), testkit::kTrackLit);
  // The Load pop-up over the title.
  EXPECT_EQ(at("load", 400, 28 + 48 + 10 + 8), 0xD4D0C8u);
  // The town map: the clock at its place, the plate over the guild.
  EXPECT_NE(at("town", 568, 24), 0u);
  EXPECT_EQ(at("town_plate", 320, 150 - 8 - 28 + 1), 0u) << "the plate subtracts from a black map";
  // The staff roll: white strip and side during the lead-in, lines later, the last frame kept.
  EXPECT_EQ(at("staff_lead_in", 480, 240), 0xFFFFFFu);
  bool ink = false;
  for (int y = 0; y < 480 && !ink; ++y)
    for (int x = 320; x < 640; x += 2) ink = ink || (at("staff_middle", x, y) & 0xFF) < 0x40;
  EXPECT_TRUE(ink);
  EXPECT_EQ(at("staff_late", 34, 66), 0x604860u);  // ending 3's third picture, standing
  // The place chosen on the map and the roll's end, as the script kept them.
  EXPECT_EQ(RegReadDword("Main", "Place"), 2u);
  EXPECT_EQ(RegReadDword("Main", "Person"), 10u);
  EXPECT_EQ(RegReadDword("Main", "RollOver"), 1u);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("title:"), std::string::npos) << log;
  EXPECT_EQ(log.find("staff:"), std::string::npos) << log;
}

}  // namespace

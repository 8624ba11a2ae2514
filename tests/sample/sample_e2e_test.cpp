// The sample game played end to end in process on the headless host, from a copy of the folder
// the build wrote: the start-up options, the logo, the title, a new game through the scene (part
// of it with Ctrl held) and its choice, the town map, the field walk into the encounter, the
// battle fought by clicks, a save from the File menu, the staff roll ended by a click, and the saved game
// loaded again from the title. Also: quillon-sample writes the same bytes every time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/host/drive.h"
#include "sample/sample.h"
#include "scenario/scenario_calls.h"
#include "testkit/adventure_pictures.h"
#include "battle/battle.h"
#include "battle/battle_modes.h"
#include "battle/screen/command_gadget.h"
#include "testkit/app_png.h"
#include "testkit/battle_driver.h"
#include "testkit/drive.h"
#include "testkit/run_program.h"
#include "testkit/screen_pictures.h"
#include "testkit/wav.h"
#include "tests/app/app_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
std::string Shot(const std::string& name) { return testkit::TestDir() + "/" + name + ".png"; }

// The game mode of every presented frame, repeats dropped. (A battle's end destroys every task
// of the task pool, so the modes are taken where frames are presented.) The battle is fought
// by the player's hand of testkit::BattleHand, which clicks what the windows offer; a frame is
// dumped at the first window of each kind it clicks, in the middle of the first performance and
// on the result screen.
class ModeHost : public host::HeadlessHost {
 public:
  std::vector<DWORD> modes;
  testkit::BattleHand hand;
  std::vector<std::string> battleShots;
  uint32_t battleStart = 0, battleEnd = 0;  // the host's clock

  void Present(const PixelView& picture) override {
    if (modes.empty() || modes.back() != g_GameMode) modes.push_back(g_GameMode);
    HeadlessHost::Present(picture);
    const uint32_t now = Milliseconds();
    const int mode = g_BattleObject ? g_BattleObject->mode : -1;
    if (mode != battleMode_) {
      if (battleMode_ < 0) battleStart = now;
      if (mode < 0) battleEnd = now;
      battleMode_ = mode;
      modeSince_ = now;
    }
    if (mode == BATTLE_MODE_PERFORM && now - modeSince_ >= 1200) Keep("battle_perform");
    if (mode == BATTLE_MODE_RESULT && now - modeSince_ >= 400) Keep("battle_result");
    const ICommandGadget* w = testkit::TopCommandWindow();
    const int clicks = hand.clicks;
    hand.Step(this);
    if (w && hand.clicks > clicks) {
      static const char* const kNames[] = {"", "battle_confirm", "battle_targets", "battle_menu"};
      const bool selector = w->kind == COMMAND_LIST_TARGETS && !w->GetCaption();
      Keep(selector ? "battle_selector" : w->kind < 4 ? kNames[w->kind] : "battle_list");
    }
  }

 private:
  int battleMode_ = -1;
  uint32_t modeSince_ = 0;
  // The frame just presented, once for each name.
  void Keep(const std::string& name) {
    if (std::find(battleShots.begin(), battleShots.end(), name) != battleShots.end()) return;
    if (DumpFrame(testkit::TestDir() + "/" + name + ".png")) battleShots.push_back(name);
  }
};

bool Near(uint32_t a, uint32_t b, int slack) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > slack) return false;
  return true;
}

class SampleGame : public AppTest {
 protected:
  ModeHost modeHost_;
  std::map<std::string, testkit::PngImage> frames_;

  void SetUp() override {
    AppTest::SetUp();
    host::SetCurrent(&modeHost_);
  }
  // A pixel of the picture (below the menu bar's 20 rows) of a dumped frame.
  uint32_t At(const std::string& shot, int x, int y) { return frames_[shot].At(x, y + 20); }
  int Count(const std::string& shot, int x0, int y0, int x1, int y1, uint32_t colour, int slack) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Near(At(shot, x, y), colour, slack);
    return n;
  }
};

TEST_F(SampleGame, PlaysFromTheLogoToTheStaffRollAndResumesASave) {
  std::error_code ec;
  fs::copy(BuildDir() / "sample-game", testkit::GameDir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(fs::exists(testkit::GameDir() + "/script/start.scr")) << "the build writes the sample game";

  testkit::DriveWriter w;
  w.Limit(150000);
  w.Answer(100, "1001");  // full screen off
  w.Answer(200, "1");     // Start Game
  std::vector<std::string> shots;
  auto dump = [&](uint32_t at, const char* name) {
    w.Dump(at, Shot(name));
    shots.push_back(name);
  };
  uint32_t t = 1500;
  dump(t, "logo");
  t = 21500;  // the logo has handed over to the title
  dump(t, "title");
  w.Click(t += 500, 400, 40);  // a new game
  dump(t = 25000, "scene");
  w.Click(t += 300, 320, 200);
  w.KeyDown(t += 1500, "CTRL");  // skims the next lines
  w.KeyUp(t += 2000, "CTRL");
  for (int i = 0; i < 3; ++i) w.Click(t += 1800, 320, 200);
  dump(t += 1500, "choice");
  w.Move(t += 300, 300, 300);
  w.Click(t += 200, 300, 300);  // the hill road
  w.Click(t += 1500, 320, 200);
  dump(t += 2000, "bay");
  w.Click(t += 300, 320, 200);
  dump(t += 2000, "town");
  w.Move(t += 300, sample::kPlaceGate.x, sample::kPlaceGate.y);
  dump(t += 300, "town_plate");
  w.Click(t += 200, sample::kPlaceGate.x, sample::kPlaceGate.y);
  // The meadow: the party stands in the middle of the screen, facing up the path, so a click up
  // and right goes a cell up: the potion (its message), the sign (its text), a plain step, and
  // the encounter.
  dump(t += 2500, "field");
  const int up[2] = {440, 120};
  for (const char* name : {"field_item", "field_sign", "field_step"}) {
    w.Move(t += 500, up[0], up[1]);
    w.Click(t += 50, up[0], up[1]);
    dump(t += 1500, name);
    if (std::string(name) != "field_step") w.Click(t += 300, 320, 200);
  }
  w.Move(t += 500, up[0], up[1]);
  w.Click(t += 50, up[0], up[1]);
  dump(t += 2000, "encounter");
  w.Click(t += 300, 320, 200);
  // The battle, fought by the host's hand (ModeHost); the road goes on at the inn.
  const uint32_t battleFrom = t, battleUntil = t += 30000;
  dump(t += 2000, "inn");
  w.Click(t += 300, 12, -10);  // File
  w.Move(t += 300, 40, 30);    // Save
  dump(t += 500, "save_menu");
  w.Click(t += 300, 300, 48);  // slot 01
  dump(t += 500, "saved");
  w.Answer(t += 200, "OK");
  for (const char* name : {"after_save", "inn2", "home", "home2"}) {
    dump(t += 1800, name);
    w.Click(t += 300, 320, 200);
  }
  dump(t += 3000, "roll_lead_in");
  dump(t += 32000, "roll");
  w.Click(t += 300, 320, 200);  // the game is cleared: a click ends the roll
  dump(t += 4500, "title_again");
  w.Click(t += 300, 400, 28 + 48 * 2 + 10);  // the CG gallery: the bay is there now
  dump(t += 1500, "cg_page");
  w.Click(t += 300, 300, 300, "right");  // back to the title
  w.Move(t += 300, 400, 86);
  w.Click(t += 300, 400, 86);  // Load: the pop-up of the slots
  dump(t += 500, "load_menu");
  w.Click(t += 300, 500, 116);  // slot 01
  dump(t += 3000, "resumed");
  w.Quit(t += 1000);
  w.Answer(t += 200, "YES");
  host::DriveScript script;
  std::string error;
  ASSERT_TRUE(host::ParseDrive(w.Contents(), &script, &error)) << error;
  modeHost_.LoadDrive(script);

  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);

  // The screens in order, the adventure between them: logo, title, town map, field (whose
  // labels run in the adventure), the battle, staff roll, title, the CG gallery and back, and the
  // loaded game.
  std::vector<DWORD> road;
  for (DWORD m : modeHost_.modes)
    if (m != 10 && (road.empty() || road.back() != m)) road.push_back(m);  // 10: before the first script
  EXPECT_EQ(road, (std::vector<DWORD>{9, 1, 6, 1, 7, 1, 8, 1, 8, 1, 8, 1, 3, 1, 4, 1, 6, 1, 6, 1, 6, 1}));
  // The battle was fought by clicks and won in the time the drive gave it.
  EXPECT_GT(modeHost_.hand.clicks, 6);
  EXPECT_GT(modeHost_.battleStart - host::HeadlessHost::kStartMs, battleFrom);
  EXPECT_LT(modeHost_.battleEnd - host::HeadlessHost::kStartMs, battleUntil);

  // The checkpoints as the save point kept them, and the load's own mark.
  EXPECT_EQ(g_ScriptVars[sample::kVarChoice], 2);
  EXPECT_EQ(g_ScriptVars[sample::kVarPlace], sample::kPlaceGate.id);
  EXPECT_EQ(g_ScriptVars[sample::kVarBattle], BATTLE_WIN);
  EXPECT_EQ(g_ScriptVars[sample::kVarSaved], 1);
  EXPECT_EQ(g_ScriptVars[sample::kVarLoaded], 1);
  EXPECT_EQ(g_ScriptVars[VAR_TIME], 4);
  EXPECT_EQ(g_ScriptVars[sample::kVarItem], 1);
  EXPECT_EQ(g_ScriptVars[sample::kVarSign], 1);
  EXPECT_EQ(g_ScriptVars[sample::kVarItemFlags], 1 << sample::kItemBit) << "the pick-up's flag bit";

  // Slot 1 on disk: chapter 1 at 17:00 with the party block, and the loaded variables in it.
  const std::string save = testkit::ReadGameFile("save/save01.dat");
  ASSERT_GE(save.size(), 1040u + 690u);
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, save.data() + at, 4); return v; };
  auto var = [&](int i) { uint16_t v; std::memcpy(&v, save.data() + 16 + 2 * i, 2); return v; };
  EXPECT_EQ(u32(0), 1040u);
  EXPECT_EQ(u32(4), 1u);
  EXPECT_EQ(u32(8), 4u);
  EXPECT_EQ(u32(12), 690u);
  EXPECT_EQ(var(sample::kVarSaved), 1);
  EXPECT_EQ(var(sample::kVarLoaded), 0);
  EXPECT_EQ(var(sample::kVarPlace), sample::kPlaceGate.id);
  EXPECT_FALSE(fs::exists(testkit::GameDir() + "/save/save00.dat"));
  // The gallery file holds the bay's CG (the first of the table) and the replayed morning.
  const std::string gallery = testkit::ReadGameFile("save/save99.dat");
  ASSERT_EQ(gallery.size(), 696u);
  auto word = [&](size_t i) { uint32_t v; std::memcpy(&v, gallery.data() + 4 * i, 4); return v; };
  EXPECT_EQ(word(0), 1u);
  EXPECT_EQ(word(1), 0u);
  EXPECT_EQ(word(120), 1u);

  // The log: nothing failed.
  std::istringstream log(LogText());
  for (std::string line; std::getline(log, line);) {
    const bool failure = line.find("ailed") != std::string::npos || line.find("refused") != std::string::npos ||
                         line.find("error") != std::string::npos || line.find("did not") != std::string::npos;
    EXPECT_FALSE(failure) << line;
  }

  // The frames, each told apart by what only it shows.
  const char* keep = std::getenv("QUILLON_FRAME_DUMPS");
  shots.insert(shots.end(), modeHost_.battleShots.begin(), modeHost_.battleShots.end());
  for (const std::string& s : shots) {
    ASSERT_TRUE(testkit::ReadPng(Shot(s), &frames_[s])) << s;
    if (keep) fs::copy_file(Shot(s), fs::path(keep) / ("sample_" + s + ".png"), fs::copy_options::overwrite_existing, ec);
  }
  // The logo over white.
  EXPECT_EQ(At("logo", 5, 5), 0xFFFFFFu);
  EXPECT_GT(Count("logo", 220, 200, 420, 280, 0x2050C0, 8), 1000);
  // The title's buttons, before the game and after the roll.
  for (const char* s : {"title", "title_again", "load_menu"}) EXPECT_EQ(At(s, 380, 28 + 3), testkit::kTitleButton) << s;
  // The scene: Lisette in the middle, her name in light cyan, her face, white text.
  EXPECT_TRUE(Near(At("scene", 320, 260), 0xD04070, 24));
  EXPECT_GT(Count("scene", 180, 322, 300, 348, 0x80FFFF, 40), 20);
  EXPECT_TRUE(Near(At("scene", 79, 395), 0xF0C8A0, 48));
  EXPECT_GT(Count("scene", 182, 360, 560, 420, 0xFFFFFF, 40), 200);
  // The choice: both figures, the menu's frame and rows over them.
  EXPECT_TRUE(Near(At("choice", 480, 220), 0x3060D0, 24));
  EXPECT_GT(Count("choice", 172, 252, 458, 322, 0xE0C070, 40), 100);
  EXPECT_GT(Count("choice", 185, 265, 440, 315, 0xFFFFFF, 40), 200);
  // The bay: the CG's own sky.
  const testkit::SpritePicture bay = testkit::AdventureBackground(2);
  EXPECT_TRUE(Near(At("bay", 100, 100), bay.pixels[100 * 640 + 100], 2));
  // The town map: its grass, the clock, and the name plate over the gate.
  EXPECT_EQ(At("town", 10, 10), 0x507850u);
  EXPECT_NE(At("town", 568, 24), 0x507850u);
  EXPECT_NE(At("town_plate", sample::kPlaceGate.x, sample::kPlaceGate.y - 8 - 14), At("town", sample::kPlaceGate.x, sample::kPlaceGate.y - 8 - 14));
  // The meadow: the field's grass and its one-row menu, the potion's one-line message, the
  // sign's text, a step further (the view has followed the party), then the encounter's text
  // over the field's last picture.
  EXPECT_GT(Count("field", 0, 100, 640, 400, 0x264A1B, 12), 20000);  // lit grass
  EXPECT_EQ(Count("town", 0, 100, 640, 400, 0x264A1B, 12), 0);
  EXPECT_GT(Count("field", 540, 10, 640, 80, 0xE0C070, 40), 100);
  EXPECT_GT(Count("field_item", 230, 230, 430, 290, 0xE0C070, 40), 300);
  EXPECT_GT(Count("field_sign", 20, 360, 560, 450, 0xFFFFFF, 40), 200);
  int moved = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 640; ++x) moved += At("field_step", x, y) != At("field_sign", x, y);
  EXPECT_GT(moved, 20000);
  EXPECT_GT(Count("encounter", 20, 360, 560, 420, 0xFFFFFF, 40), 200);
  // The battle on the meadow's grass: the unit selector with the two names, a member's command
  // menu under its caption, the target selector, the confirmation; during the performance no
  // window; the result's line in its frame over the stage.
  for (const char* s : {"battle_selector", "battle_menu", "battle_targets", "battle_confirm", "battle_perform",
                        "battle_result"})
    EXPECT_GT(Count(s, 0, 60, 640, 340, 0x264A1B, 24), 3000) << s;
  EXPECT_GT(Count("battle_selector", 336, 60, 480, 170, 0xFFFFFF, 40), 300);
  EXPECT_GT(Count("battle_menu", 336, 10, 430, 45, 0xFFFFFF, 40), 50);
  EXPECT_GT(Count("battle_menu", 336, 60, 480, 230, 0xFFFFFF, 40), 300);
  EXPECT_GT(Count("battle_confirm", 336, 60, 400, 120, 0xFFFFFF, 40), 50);
  EXPECT_EQ(Count("battle_perform", 336, 60, 480, 170, 0xFFFFFF, 40), 0);
  EXPECT_GT(Count("battle_result", 50, 364, 600, 376, 0xFFFFFF, 40), 40);  // above the panels' place
  EXPECT_EQ(Count("battle_selector", 50, 364, 600, 376, 0xFFFFFF, 40), 0);
  // The inn, with the File menu's Save slots open over it, then the report of the save.
  EXPECT_EQ(At("inn", 10, 100), 0x6A4A30u);
  EXPECT_EQ(At("save_menu", 300, 100), 0xD4D0C8u);
  EXPECT_EQ(At("saved", 320, 230), 0xD4D0C8u);
  EXPECT_NE(At("after_save", 320, 230), 0xD4D0C8u);
  // The evening, then the staff roll: white while it leads in, a picture and lines later.
  EXPECT_TRUE(Near(At("home", 320, 40), testkit::AdventureBackground(3).pixels[40 * 640 + 320], 2));
  EXPECT_EQ(At("roll_lead_in", 480, 240), 0xFFFFFFu);
  EXPECT_EQ(At("roll_lead_in", 160, 240), 0xFFFFFFu);
  EXPECT_NE(At("roll", 160, 240), 0xFFFFFFu);
  EXPECT_GT(Count("roll", 320, 0, 640, 480, 0x000000, 60), 100);
  // The CG gallery: the bay's thumbnail (the first slot) is seen, the second still locked.
  const uint32_t thumb = At("cg_page", 48 + 20, 40 + 10);  // the bay's sky, lit
  EXPECT_GT(thumb & 0xFF, (thumb >> 16) & 0xFF);
  EXPECT_NE(thumb, testkit::kLockedSlot);
  EXPECT_EQ(At("cg_page", 48 + 112 + 3, 40 + 3), testkit::kLockedSlot);
  // The Load pop-up shows slot 1 written; the game resumes at the inn.
  EXPECT_GT(Count("load_menu", 400, 108, 620, 124, 0x000000, 40), 100);
  EXPECT_EQ(At("resumed", 10, 100), 0x6A4A30u);
  EXPECT_GT(Count("resumed", 182, 360, 560, 420, 0xFFFFFF, 40), 200);
}

TEST(SampleGenerator, WritesTheSameBytesEveryTimeAndKeepsAPlayersFiles) {
  const std::string a = testkit::TestDir() + "/a", b = testkit::TestDir() + "/b";
  ASSERT_EQ(testkit::RunProgram("quillon-sample", {a}), 0);
  ASSERT_EQ(testkit::RunProgram("quillon-sample", {b}), 0);
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const fs::path other = fs::path(b) / fs::relative(e.path(), a);
    EXPECT_TRUE(bytes(e.path()) == bytes(other)) << e.path();
  }
  EXPECT_GT(files, 100u);
  EXPECT_FALSE(fs::exists(a + "/qlon.log")) << "the generator's own log stays out of the game";
  // Made again over a played folder: the saves and the log stay, a changed file is made anew.
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/save/save01.dat", {1, 2, 3}));
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/qlon.log", {'l', 'o', 'g'}));
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/script/main.scr", {0}));
  // A file an earlier generator wrote and this one does not goes; a file of the player's stays.
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/data/field009.dat", {9}));
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/notes.txt", {'n'}));
  { std::ofstream(a + "/.sample-files", std::ios::app) << "data/field009.dat\n"; }
  ASSERT_EQ(testkit::RunProgram("quillon-sample", {a}), 0);
  EXPECT_EQ(fs::file_size(a + "/save/save01.dat"), 3u);
  EXPECT_EQ(fs::file_size(a + "/qlon.log"), 3u);
  EXPECT_TRUE(bytes(a + "/script/main.scr") == bytes(b + "/script/main.scr"));
  EXPECT_FALSE(fs::exists(a + "/data/field009.dat"));
  EXPECT_TRUE(fs::exists(a + "/notes.txt"));
  EXPECT_NE(testkit::RunProgram("quillon-sample", {}), 0);  // no folder: the usage
}

}  // namespace

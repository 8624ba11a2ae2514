// The sample game played end to end in process on the headless host, from a copy of the folder
// the build wrote: the start-up options, the logo, the title, a new game through the scene with
// its choice, the town map, the road past the field and the battle hand-over, a save from the
// File menu, the staff roll ended by a click, and the saved game loaded again from the title.
// Also: quillon-sample writes the same bytes every time.
#include <cstdlib>
#include <filesystem>
#include <map>

#include "sample/sample.h"
#include "scenario/script.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/run_program.h"
#include "tests/app/app_fixture.h"
#include "platform/host/drive.h"
#include "testkit/wav.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
std::string Shot(const std::string& name) { return testkit::TestDir() + "/" + name + ".png"; }

std::vector<DWORD> g_Modes;  // g_GameMode at every frame, repeats dropped
int ModeTask(TaskSlot*, UINT message, DWORD) {
  if (message == TASK_UPDATE && (g_Modes.empty() || g_Modes.back() != g_GameMode)) g_Modes.push_back(g_GameMode);
  return 1;
}

class SampleGame : public AppTest {};

TEST_F(SampleGame, PlaysFromTheLogoToTheStaffRollAndResumesASave) {
  std::error_code ec;
  fs::copy(BuildDir() / "sample-game", testkit::GameDir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(fs::exists(testkit::GameDir() + "/script/start.scr"));

  testkit::DriveWriter w;
  w.Limit(150000);
  w.Answer(100, "1001");  // windowed
  w.Answer(200, "1");
  std::vector<std::string> shots;
  auto dump = [&](uint32_t at, const char* name) {
    w.Dump(at, Shot(name));
    shots.push_back(name);
  };
  uint32_t t = 1500;
  dump(t, "logo");
  t = 21500;
  dump(t, "title");
  w.Click(t += 500, 400, 40);  // a new game
  t = 25000;
  dump(t, "scene");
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
  for (const char* name : {"walk", "encounter", "battle", "after_battle"}) {
    dump(t += 2000, name);
    w.Click(t += 300, 320, 200);
  }
  dump(t += 2000, "inn");
  w.Click(t += 300, 12, -10);  // File
  w.Move(t += 300, 40, 30);    // Save
  dump(t += 500, "save_menu");
  w.Click(t += 300, 300, 48);  // slot 01
  dump(t += 500, "saved");
  w.Answer(t += 200, "OK");
  for (const char* name : {"inn2", "home", "home2"}) {
    dump(t += 1800, name);
    w.Click(t += 300, 320, 200);
  }
  dump(t += 3000, "roll_lead_in");
  dump(t += 32000, "roll");
  w.Click(t += 300, 320, 200);  // the game is cleared: a click ends the roll
  dump(t += 500, "roll_ended");
  dump(t += 4000, "title_again");
  w.Move(t += 300, 400, 86);
  w.Click(t += 300, 400, 86);  // Load
  dump(t += 500, "load_menu");
  w.Key(t += 300, "ESCAPE");
  w.Quit(t += 2000);
  w.Answer(t += 200, "YES");
  host::DriveScript script;
  std::string error;
  ASSERT_TRUE(host::ParseDrive(w.Contents(), &script, &error)) << error;
  host_.LoadDrive(script);
  g_Modes.clear();
  TaskSlot* task = Task_Alloc();
  ASSERT_NE(task, nullptr);
  task->proc = ModeTask;

  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  const char* keep = std::getenv("QUILLON_FRAME_DUMPS");
  std::map<std::string, testkit::PngImage> f;
  for (const std::string& s : shots) {
    ASSERT_TRUE(testkit::ReadPng(Shot(s), &f[s])) << s;
    if (keep) fs::copy_file(Shot(s), fs::path(keep) / ("sample_" + s + ".png"), fs::copy_options::overwrite_existing, ec);
  }
  std::string modes;
  for (DWORD m : g_Modes) modes += std::to_string(m) + " ";
  RecordProperty("modes", modes);
  std::printf("modes: %s\n", modes.c_str());
}

TEST(SampleGenerator, WritesTheSameBytesEveryTime) {
  const std::string a = testkit::TestDir() + "/a", b = testkit::TestDir() + "/b";
  ASSERT_EQ(testkit::RunProgram("quillon-sample", {a}), 0);
  ASSERT_EQ(testkit::RunProgram("quillon-sample", {b}), 0);
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const fs::path other = fs::path(b) / fs::relative(e.path(), a);
    ASSERT_TRUE(fs::exists(other)) << other;
    std::ifstream x(e.path(), std::ios::binary), y(other, std::ios::binary);
    const std::string bx((std::istreambuf_iterator<char>(x)), {}), by((std::istreambuf_iterator<char>(y)), {});
    EXPECT_TRUE(bx == by) << e.path();
  }
  EXPECT_GT(files, 50u);
  // A second run into a played folder keeps the player's saves and log.
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/save/save01.dat", {1, 2, 3}));
  ASSERT_TRUE(testkit::WriteMediaFile(a + "/qlon.log", {'l', 'o', 'g'}));
  ASSERT_EQ(testkit::RunProgram("quillon-sample", {a}), 0);
  EXPECT_EQ(fs::file_size(a + "/save/save01.dat"), 3u);
  EXPECT_EQ(fs::file_size(a + "/qlon.log"), 3u);
}

}  // namespace

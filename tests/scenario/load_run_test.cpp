// A headless run of the whole program with three slots on disk: File > Load lists them and
// loading one puts its variables and party in place.
#include <ctime>

#include "platform/host/drive.h"
#include "scenario/party.h"
#include "scenario/save.h"
#include "scenario/scenario_calls.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/game_data.h"
#include "tests/app/app_fixture.h"

namespace {

class LoadRun : public AppTest {};

std::string Frame(const char* name) { return testkit::TestDir() + "/" + name; }

TEST_F(LoadRun, FileLoadListsTheSlotsAndLoadsThePickedOne) {
  setenv("TZ", "UTC", 1);
  ASSERT_TRUE(testkit::WriteMinimalGameData());
  const time_t may19 = 1148043900;  // 2006-05-19 13:05 UTC
  struct Slot {
    int number;
    uint32_t chapter, time;
    uint16_t money;
  } slots[] = {{1, 0, 1, 100}, {4, 3, 4, 4321}, {20, 9, 9, 2000}};
  for (const Slot& s : slots) {
    testkit::SaveSpec save;
    save.chapter = s.chapter;
    save.timeIndex = s.time;
    save.vars[VAR_TIME] = (uint16_t)s.time;
    save.vars[6] = s.money;
    testkit::PlayerBlobSpec party = testkit::MakePlayerBlob();
    party.items[5] = s.money / 100;
    save.party = testkit::PlayerBlobBytes(party);
    ASSERT_TRUE(testkit::PutSaveFile(s.number, testkit::SaveBytes(save), may19 + 60 * s.number));
  }
  g_MenuLoadEnabled = 1;

  testkit::DriveWriter w;
  w.Limit(8000);
  w.Answer(100, "1001");  // windowed
  w.Answer(200, "1");
  w.Click(1000, 12, -10);  // File
  w.Dump(1200, Frame("file.png"));
  w.Move(1300, 30, 10);  // Load
  w.Dump(1500, Frame("load.png"));
  w.Click(1600, 300, 84);  // slot 04, the fifth row
  w.Dump(2000, Frame("loaded.png"));
  w.Quit(4000);
  w.Answer(4200, "YES");
  host::DriveScript script;
  std::string error;
  ASSERT_TRUE(host::ParseDrive(w.Contents(), &script, &error)) << error;
  host_.LoadDrive(script);
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);

  EXPECT_EQ(g_ScriptVars[6], 4321);
  EXPECT_EQ(g_ScriptVars[VAR_TIME], 4);
  EXPECT_EQ(g_ItemCounts[5], 43);
  EXPECT_EQ(g_SaveRecord.chapter, 3u);
  EXPECT_NE(LogText().find("Failed load game. (script Main, label Load)"), std::string::npos);
  // The Load submenu is open over the picture with its rows; the load closed it again.
  testkit::PngImage load, loaded;
  ASSERT_TRUE(testkit::ReadPng(Frame("load.png"), &load));
  ASSERT_TRUE(testkit::ReadPng(Frame("loaded.png"), &loaded));
  ASSERT_EQ(load.width, 640);
  const uint32_t face = 0xD4D0C8;
  EXPECT_EQ(load.At(300, 30), face);
  EXPECT_EQ(load.At(300, 380), face);
  EXPECT_EQ(loaded.At(300, 100), 0x000000u);
}

}  // namespace

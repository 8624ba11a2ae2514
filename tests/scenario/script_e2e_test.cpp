// Whole runs of the quillon executable on the headless host with assembled scripts: the first
// script calls a second, computes, keeps its result in the registry and shows a one-line
// message; a script given on the command line runs off its end and ends the game by itself.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_files.h"
#include "testkit/run_program.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"

namespace {

std::string InTest(const char* name) { return testkit::TestDir() + "/" + name; }

int RunQuillon(const testkit::DriveWriter& w, const std::vector<std::string>& args = {}) {
  const std::string drive = InTest("run.drive");
  EXPECT_TRUE(w.Save(drive));
  return testkit::RunProgram("quillon", args, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive});
}

// The start-up dialog in a window, then the game.
void StartWindowed(testkit::DriveWriter* w) {
  w->Answer(100, "1001");
  w->Answer(200, "1");
}

TEST(ScriptRunE2E, TheFirstScriptCallsComputesSavesAndShowsAMessage) {
  ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
  ASSERT_TRUE(testkit::PutScript("calc", "go:\n SetVar 100 20\n AddVar 100 22\n Return \"*\"\n"));
  ASSERT_TRUE(testkit::PutScript("start",
                                 "logo:\n"
                                 " Call \"calc\" \"go\"\n"
                                 " CmpVar 100 42\n"
                                 " GotoNe \"wrong\"\n"
                                 " RegSave \"TheAnswer\" 100\n"
                                 " sys.MessageBox \"The answer is 42.\"\n"
                                 " Wait 100\n"
                                 "wrong:\n"
                                 " sys.MessageBox \"Something went wrong.\"\n"
                                 " Wait 100\n"));
  testkit::DriveWriter w;
  w.Limit(8000);
  StartWindowed(&w);
  w.Dump(1500, InTest("message.png"));
  w.Quit(2000);
  w.Answer(2200, "YES");
  EXPECT_EQ(RunQuillon(w), 0);
  EXPECT_EQ(RegReadDword("Main", "TheAnswer"), 42u);
  EXPECT_EQ(RegReadDword("Main", "SafetyQuit"), 0u);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("script:"), std::string::npos) << log;
  testkit::PngImage img;
  ASSERT_TRUE(testkit::ReadPng(InTest("message.png"), &img));
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 500);  // the menu bar's 20 rows, then the picture
  // A framed one-row message in the middle of a black screen, with white text in it.
  EXPECT_EQ(img.At(20, 40), 0u);
  EXPECT_EQ(img.At(620, 480), 0u);
  int white = 0, framed = 0;
  for (int y = 220; y < 300; ++y)
    for (int x = 150; x < 490; ++x) {
      const uint32_t p = img.At(x, y);
      white += p == 0xFFFFFF;
      framed += p != 0 && p != 0xFFFFFF;
    }
  EXPECT_GT(white, 50);
  EXPECT_GT(framed, 500);
}

TEST(ScriptRunE2E, ACommandLineScriptStartsAtTestAndItsEndEndsTheGame) {
  ASSERT_TRUE(testkit::PutGameFile("tests/cmdline.scr", testkit::Script("test:\n RegSave \"Ran\" 7\n Wait 2\n")));
  RegWriteDword("Main", "Ran", 9);
  testkit::DriveWriter w;
  w.Limit(8000);
  StartWindowed(&w);
  // Relative to the working folder (the program folder); the program sees its C:\ form.
  EXPECT_EQ(RunQuillon(w, {"tests/cmdline.scr"}), 0);
  EXPECT_EQ(RegReadDword("Main", "Ran"), 0u);  // VAR[7] is 0 at the start of a run
  EXPECT_EQ(RegReadDword("Main", "SafetyQuit"), 0u);
  EXPECT_EQ(testkit::ReadLog().find("Failed to start the script"), std::string::npos) << testkit::ReadLog();
}

}  // namespace

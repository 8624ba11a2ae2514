// A whole run of the real start-up on the headless host, scripted by a drive file: an unclean
// previous run, both start-up dialogs, the first frame, the frame-rate overlay, the sound setup
// with a slider dragged, a stepped frame, and quitting; then the log, the registry and the frames.

#include <cstring>
#include <filesystem>

#include "app_fixture.h"
#include "platform/host/drive.h"
#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/run_program.h"
#include "testkit/wav.h"

namespace {

constexpr uint32_t kFace = 0xD4D0C8;  // the dialogs' and the menu bar's face colour

std::string Frame(const char* name) { return testkit::TestDir() + "/" + name; }

bool HasColour(const testkit::PngImage& img, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1 && y < img.height; ++y)
    for (int x = x0; x < x1 && x < img.width; ++x)
      if (img.At(x, y) == colour) return true;
  return false;
}

TEST_F(AppTest, WholeRunFromAnUncleanExitToQuitting) {
  RegWriteDword("Main", "SafetyQuit", 1);
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/data/emergency.txt",
                                      std::vector<uint8_t>{'T', 'h', 'e', ' ', 'g', 'a', 'm', 'e', ' ', 'e', 'n',
                                                           'd', 'e', 'd', ' ', 'e', 'a', 'r', 'l', 'y', '.'}));
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/sound/se812.wav",
                                      testkit::WavBytes(testkit::RampSamples(4410, 2, 53), 2, 44100)));
  testkit::DriveWriter w;
  w.Limit(10000);
  w.Dump(100, Frame("info.png"));
  w.Answer(200, "1");     // dialog 144: Start Game
  w.Dump(300, Frame("options.png"));
  w.Answer(400, "1001");  // dialog 109: full screen off
  w.Answer(500, "1");     // Start Game
  w.Dump(1000, Frame("first.png"));
  w.KeyDown(1100, "CTRL");
  w.Key(1110, "I");
  w.KeyUp(1120, "CTRL");
  w.Dump(1400, Frame("fps.png"));
  w.Key(1500, "F8");
  w.Dump(1700, Frame("sound.png"));
  // The sound-effect slider's thumb sits at its right end (volume 100); drag it to the middle
  // (client pixels: the 20 rows of the menu bar lie above y = 0).
  w.Down(1800, 481, 206);
  w.Move(1850, 420, 206);
  w.Move(1900, 365, 206);
  w.Dump(1950, Frame("drag.png"));
  w.Up(2000, 365, 206);
  w.Answer(2100, "2");  // Close
  w.Key(2300, "PAUSE");
  w.Key(2400, "SPACE");
  w.Key(2700, "PAUSE");
  w.Quit(3000);
  w.Dump(3200, Frame("quit.png"));
  w.Answer(3300, "YES");
  host::DriveScript script;
  std::string error;
  ASSERT_TRUE(host::ParseDrive(w.Contents(), &script, &error)) << error;
  host_.LoadDrive(script);

  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);

  // The log's sections in the start-up's order, and nothing failing but the absent first script.
  const std::string log = LogText();
  size_t at = 0;
  for (const char* section : {"\r\n[Information]\r\n", "Version: qlon 1.51\r\n", "\r\n[DirectSound]\r\n",
                              "\r\n[DirectDraw]\r\n", "\r\n[Direct3D]\r\n", "Change window mode (640 x 480 x 32bit)",
                              "Failed to start the script"}) {
    size_t found = log.find(section, at);
    ASSERT_NE(found, std::string::npos) << section << "\n" << log;
    at = found;
  }
  EXPECT_EQ(log.rfind("\r\n[Information]", 0), 0u);
  EXPECT_EQ(log.find("ddlib:", log.find("Failed to start the script")), std::string::npos) << log;

  // The registry: the options, the sound setup, the window's place, and a clean quit.
  EXPECT_EQ(Reg("SafetyQuit"), 0u);
  EXPECT_EQ(Reg("FullScreen"), 0u);
  EXPECT_EQ(Reg("UseHighColor"), 1u);
  EXPECT_EQ(Reg("UseEmulation"), 0u);
  EXPECT_EQ(Reg("NoRendering"), 0u);
  EXPECT_EQ(Reg("MusicVolume"), 100u);
  EXPECT_EQ(Reg("MusicMode"), 1u);
  const DWORD effects = Reg("SoundVolume");
  EXPECT_GT(effects, 20u);
  EXPECT_LT(effects, 80u);
  int32_t rect[4] = {};
  ASSERT_TRUE(RegReadValue("Main", "WindowRect", rect, sizeof rect));
  RECT outer = {0, 0, 640, 480};
  AdjustWindowRectEx(&outer, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, TRUE, WS_EX_APPWINDOW);
  EXPECT_EQ(rect[2] - rect[0], outer.right - outer.left);
  EXPECT_EQ(rect[3] - rect[1], outer.bottom - outer.top);

  // The test sound played while the thumb was dragged.
  bool audible = false;
  for (int16_t s : host_.RecordedAudio()) audible |= s != 0;
  EXPECT_TRUE(audible);

  // The stepped frame is on the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  CloseClipboard();

  // The frames: each dialog where it belongs, the overlay only once it is switched on.
  testkit::PngImage info, options, first, fps, sound, drag, quit;
  ASSERT_TRUE(testkit::ReadPng(Frame("info.png"), &info));
  ASSERT_TRUE(testkit::ReadPng(Frame("options.png"), &options));
  ASSERT_TRUE(testkit::ReadPng(Frame("first.png"), &first));
  ASSERT_TRUE(testkit::ReadPng(Frame("fps.png"), &fps));
  ASSERT_TRUE(testkit::ReadPng(Frame("sound.png"), &sound));
  ASSERT_TRUE(testkit::ReadPng(Frame("drag.png"), &drag));
  ASSERT_TRUE(testkit::ReadPng(Frame("quit.png"), &quit));
  // The start-up dialogs have windows of their own, sized to them.
  EXPECT_LT(info.width, 640);
  EXPECT_EQ(info.At(2, info.height - 2), kFace);
  EXPECT_TRUE(HasColour(info, 0, 0, info.width, info.height / 2, 0x000000));  // the emergency text
  EXPECT_LT(options.width, 640);
  // The game's window: the menu bar over a black picture.
  ASSERT_EQ(first.width, 640);
  ASSERT_EQ(first.height, 500);
  EXPECT_EQ(first.At(300, 5), kFace);
  EXPECT_EQ(first.At(320, 260), 0x000000u);
  EXPECT_FALSE(HasColour(first, 0, 20, 60, 40, 0x00FF00));
  EXPECT_TRUE(HasColour(fps, 0, 20, 60, 40, 0x00FF00));
  // The sound setup over the game, the game still around it.
  EXPECT_EQ(sound.At(320, 300), kFace);
  EXPECT_EQ(sound.At(10, 490), 0x000000u);
  EXPECT_NE(drag.pixels, sound.pixels);  // the thumb moved
  EXPECT_EQ(quit.At(320, 300), kFace);
  EXPECT_EQ(quit.At(100, 300), 0x000000u);
}

}  // namespace

namespace {

// The quillon executable itself under a drive file, as a scripted run from outside would start it.
int RunQuillon(const std::string& drive) {
  return testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive});
}

TEST(Quillon, ExecutableStartsPresentsAndQuitsCleanlyUnderADriveFile) {
  testkit::DriveWriter w;
  w.Limit(5000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  w.Dump(800, Frame("exe.png"));
  w.Quit(1000);
  w.Answer(1200, "YES");
  const std::string drive = testkit::TestDir() + "/run.drive";
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(RunQuillon(drive), 0);
  testkit::PngImage img;
  ASSERT_TRUE(testkit::ReadPng(Frame("exe.png"), &img));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 500);  // the menu bar and the picture
  EXPECT_EQ(img.At(300, 5), kFace);
  DWORD safety = 9;
  EXPECT_TRUE(RegReadValue("Main", "SafetyQuit", &safety, sizeof safety));
  EXPECT_EQ(safety, 0u);
}

TEST(Quillon, RunThatDoesNotQuitInTimeFailsAndLeavesTheMarkerSet) {
  testkit::DriveWriter w;
  w.Limit(1500);
  w.Answer(100, "1");
  const std::string drive = testkit::TestDir() + "/run.drive";
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(RunQuillon(drive), 3);
  DWORD safety = 0;
  EXPECT_TRUE(RegReadValue("Main", "SafetyQuit", &safety, sizeof safety));
  EXPECT_EQ(safety, 1u);  // so the next start shows the information dialog
}

}  // namespace

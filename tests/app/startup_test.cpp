// Start-up: the information dialog only after an unclean exit and before anything is logged, the
// options dialog's check-box rules, the colour depth, the display fall-backs, the software
// device, and the main loop's pause, frame stepping and staff-roll exception.
#include <cstring>

#include "app_fixture.h"
#include "core/messages.h"
#include "platform/ddraw/ddraw.h"
#include "platform/host/drive.h"
#include "platform/sys/registry.h"
#include "testkit/drive.h"
#include "testkit/wav.h"

namespace {

void WriteGameFile(const std::string& relative, const std::string& text) {
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/" + relative,
                                      std::vector<uint8_t>(text.begin(), text.end())));
}

void LoadDrive(host::HeadlessHost& host, const testkit::DriveWriter& w) {
  host::DriveScript script;
  std::string error;
  ASSERT_TRUE(host::ParseDrive(w.Contents(), &script, &error)) << error;
  host.LoadDrive(script);
}

// ---- the information dialog (144) ----

struct SafetyCase {
  const char* name;
  DWORD safetyQuit;
  std::vector<int> answers;  // 144 (when shown), then 109
  bool logged;
};
void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

class StartupOrder : public AppTest, public testing::WithParamInterface<SafetyCase> {};

TEST_P(StartupOrder, InformationDialogComesFirstAndOnlyAfterAnUncleanExit) {
  const SafetyCase& c = GetParam();
  RegWriteDword("Main", "SafetyQuit", c.safetyQuit);
  for (int a : c.answers) host_.PushAnswer(a);
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_EQ(LogExists(), c.logged);
  if (c.logged) {
    EXPECT_NE(LogText().find("Version: qlon 1.51\r\n"), std::string::npos);
  }
  // Every answer was taken: dialog 144 took one exactly when the marker was set.
  int left;
  EXPECT_FALSE(host_.TakeScriptedAnswer(&left));
  // Either button of 144 clears the marker; cancelling 109 writes nothing.
  EXPECT_EQ(Reg("SafetyQuit"), 0u);
  EXPECT_EQ(Reg("FullScreen"), 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOrder,
    testing::Values(SafetyCase{"CleanRunCancelledOptions", 0, {2}, true},
                    SafetyCase{"UncleanRunReturnToWindows", 1, {2}, false},
                    SafetyCase{"UncleanRunStartGameThenCancel", 1, {1, 2}, true}),
    [](const testing::TestParamInfo<SafetyCase>& i) { return std::string(i.param.name); });

TEST_F(AppTest, InformationDialogShowsTheEmergencyTextAndPreparesTheSupportMail) {
  WriteGameFile("data/emergency.txt", "The last run ended early.");
  WriteGameFile("data/support.txt", "[support]");
  WriteGameFile("qlon.log", "previous log\r\n");
  std::strcpy(g_SupportMailUrl, "mailto:help@example.org");
  HWND d = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_SAFETYQUIT), nullptr, SafetyQuitDlgProc, 0);
  ASSERT_NE(d, nullptr);
  char text[128];
  GetDlgItemTextA(d, 1152, text, sizeof text);
  EXPECT_STREQ(text, "The last run ended early.");

  SendMessageA(d, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
  ASSERT_FALSE(host_.ClipboardTexts().empty());
  EXPECT_EQ(host_.ClipboardTexts().back(), "previous log\r\n[support]");
  ASSERT_EQ(host_.OpenedAddresses().size(), 1u);
  EXPECT_EQ(host_.OpenedAddresses()[0], "mailto:help@example.org");
  EXPECT_TRUE(IsWindow(d));  // the dialog stays open
  DestroyWindow(d);
}

TEST_F(AppTest, SupportButtonWithoutALogLeavesTheClipboardEmptyAndAnEmptyAddressOpensNothing) {
  HWND d = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_SAFETYQUIT), nullptr, SafetyQuitDlgProc, 0);
  ASSERT_NE(d, nullptr);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  CloseClipboard();
  EXPECT_TRUE(host_.OpenedAddresses().empty());
  EXPECT_NE(LogText().find("No support mail address is set."), std::string::npos);
  DestroyWindow(d);
}

// The support button exists to send the log of the run that ended badly: nothing may write a
// line of the new run (its own complaint about the missing address included) before the report.
TEST_F(AppTest, TheCrashedRunsLogSurvivesTheSupportButtonAndIsWhatTheClipboardGets) {
  const std::string old = "\r\n[Information]\r\nVersion: qlon 1.51\r\nthe last line before the crash\r\n";
  WriteGameFile("qlon.log", old);
  RegWriteDword("Main", "SafetyQuit", 1);
  g_SupportMailUrl[0] = 0;
  for (int a : {3, 3, 2}) host_.PushAnswer(a);  // the button twice, then Return to Windows
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_EQ(LogText(), old);
  ASSERT_EQ(host_.ClipboardTexts().size(), 2u);
  EXPECT_EQ(host_.ClipboardTexts()[1], old);
}

// Lines written before the report (a damaged settings store, here) follow it in the run's log.
TEST_F(AppTest, TheRunsLogStartsWithItsReport) {
  WriteGameFile("qlon.log", "the previous run\r\n");
  ASSERT_TRUE(testkit::WriteMediaFile(sys::RegistryFile(), std::vector<uint8_t>{'[', 'x', '\n'}));
  host_.PushAnswer(2);  // leave at the options dialog
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  const std::string log = LogText();
  EXPECT_EQ(log.rfind("\r\n[Information]\r\n", 0), 0u) << log;
  const size_t version = log.find("Version: qlon 1.51\r\n");
  const size_t store = log.find("registry store");
  ASSERT_NE(version, std::string::npos) << log;
  ASSERT_NE(store, std::string::npos) << log;
  EXPECT_GT(store, version);
  EXPECT_EQ(log.find("the previous run"), std::string::npos);
}

// ---- the options dialog (109) ----

struct OptionsCase {
  const char* name;
  int bits;
  DWORD fullScreen, highColor, emulation, noRendering;
  // expected ticks of 1001..1004, then whether 1001, 1002 and 1004 are enabled
  bool tick[4];
  bool enabled[3];
};
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class StartupOptions : public AppTest, public testing::WithParamInterface<OptionsCase> {};

bool Ticked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
bool Usable(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }

TEST_P(StartupOptions, TicksAndEnablesFromTheSettingsAndTheDesktop) {
  const OptionsCase& c = GetParam();
  g_FullScreen = c.fullScreen;
  g_UseHighColor = c.highColor;
  g_UseEmulation = c.emulation;
  g_NoRendering = c.noRendering;
  HWND d = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_STARTUP), nullptr, StartupDlgProc, c.bits);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Ticked(d, 1001 + i), c.tick[i]) << 1001 + i;
  EXPECT_EQ(Usable(d, 1001), c.enabled[0]);
  EXPECT_EQ(Usable(d, 1002), c.enabled[1]);
  EXPECT_EQ(Usable(d, 1004), c.enabled[2]);
  EXPECT_EQ(g_LowColorDesktop, c.bits < 16 ? 1u : 0u);
  char caption[64];
  GetWindowTextA(d, caption, sizeof caption);
  EXPECT_STREQ(caption, "Quillon ver.1.51");
  DestroyWindow(d);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOptions,
    testing::Values(
        // An 8-bit desktop forces full screen at 16 bits, both ticked and fixed.
        OptionsCase{"Desktop8", 8, 0, 0, 0, 0, {true, true, false, false}, {false, false, true}},
        OptionsCase{"Desktop16FullScreen", 16, 1, 1, 0, 0, {true, true, false, false}, {true, true, true}},
        // 16-bit colour only means something in full screen.
        OptionsCase{"Desktop32Windowed", 32, 0, 1, 0, 0, {false, true, false, false}, {true, false, true}},
        OptionsCase{"Desktop32Emulation", 32, 1, 0, 1, 1, {true, false, true, true}, {true, true, false}}),
    [](const testing::TestParamInfo<OptionsCase>& i) { return std::string(i.param.name); });

TEST_F(AppTest, OptionClicksFollowTheRulesAndStartGameWritesTheFourValues) {
  g_FullScreen = 1;
  g_UseHighColor = 1;
  HWND d = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_STARTUP), nullptr, StartupDlgProc, 32);
  ASSERT_NE(d, nullptr);
  auto click = [&](int id) { SendDlgItemMessageA(d, id, BM_CLICK, 0, 0); };
  click(1001);  // windowed: 16-bit colour no longer applies
  EXPECT_EQ(g_FullScreen, 0u);
  EXPECT_FALSE(Usable(d, 1002));
  click(1003);  // emulation ticks and fixes rendering off
  EXPECT_EQ(g_UseEmulation, 1u);
  EXPECT_TRUE(Ticked(d, 1004));
  EXPECT_FALSE(Usable(d, 1004));
  click(1003);
  EXPECT_TRUE(Usable(d, 1004));
  click(1);
  EXPECT_EQ(Reg("FullScreen"), 0u);
  EXPECT_EQ(Reg("UseHighColor"), 1u);
  EXPECT_EQ(Reg("UseEmulation"), 0u);
  EXPECT_EQ(Reg("NoRendering"), g_NoRendering);
  if (IsWindow(d)) DestroyWindow(d);
}

// ---- the display ----

struct DepthCase {
  const char* name;
  int desktopBits;
  DWORD fullScreen, highColor;
  const char* modeLine;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class StartupDepth : public AppTest, public testing::WithParamInterface<DepthCase> {};

TEST_P(StartupDepth, ColourDepthFollowsTheRuleAndAWindowIsRememberedOnlyWindowed) {
  const DepthCase& c = GetParam();
  host_.SetDesktopMode(1024, 768, c.desktopBits);
  RegWriteDword("Main", "FullScreen", c.fullScreen);
  RegWriteDword("Main", "UseHighColor", c.highColor);
  testkit::DriveWriter w;
  w.Limit(20000);
  w.Answer(0, "1");
  w.Quit(500);
  w.Answer(600, "YES");
  LoadDrive(host_, w);
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  const std::string log = LogText();
  EXPECT_NE(log.find(c.modeLine), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to start the script C:"), std::string::npos);
  EXPECT_NE(log.find("start.scr at logo."), std::string::npos);
  EXPECT_EQ(Reg("SafetyQuit"), 0u);
  BYTE rect[16];
  const bool windowed = std::strstr(c.modeLine, "window") != nullptr;
  EXPECT_EQ(RegReadValue("Main", "WindowRect", rect, sizeof rect) != 0, windowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupDepth,
    testing::Values(DepthCase{"Windowed32", 32, 0, 1, "Change window mode (640 x 480 x 32bit)"},
                    DepthCase{"FullScreenHighColor", 32, 1, 1, "Change fullscreen mode (640 x 480 x 16bit)"},
                    DepthCase{"FullScreenDesktopDepth", 32, 1, 0, "Change fullscreen mode (640 x 480 x 32bit)"},
                    DepthCase{"Desktop16Windowed", 16, 0, 0, "Change window mode (640 x 480 x 16bit)"},
                    DepthCase{"Desktop8ForcesFullScreen16", 8, 0, 0, "Change fullscreen mode (640 x 480 x 16bit)"}),
    [](const testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

TEST_F(AppTest, FullScreenThatCannotBeSetEndsTheStartUpAndLeavesTheMarkerSet) {
  RegWriteDword("Main", "FullScreen", 1);
  ddraw::TestFailModeChanges(1);
  host_.PushAnswer(1);  // Start Game
  host_.PushAnswer(1);  // OK on message 7
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  int left;
  EXPECT_FALSE(host_.TakeScriptedAnswer(&left));
  const std::string log = LogText();
  EXPECT_NE(log.find("Change display mode failed."), std::string::npos);
  EXPECT_EQ(log.find("Failed to start the script"), std::string::npos);
  EXPECT_EQ(Reg("SafetyQuit"), 1u);
}

TEST_F(AppTest, WindowedStartThatFailsFallsBackToFullScreenWithoutSavingIt) {
  RegWriteDword("Main", "FullScreen", 0);
  // No windowed primary can be made: neither the display's first one nor the mode change's.
  ddraw::TestFailWindowedPrimaries(2);
  testkit::DriveWriter w;
  w.Answer(0, "1");  // Start Game with full screen unticked
  w.Quit(300);
  w.Answer(400, "YES");
  LoadDrive(host_, w);
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_EQ(g_FullScreen, 1u);
  const std::string log = LogText();
  EXPECT_EQ(log.find("Change window mode"), std::string::npos);
  EXPECT_NE(log.find("Change fullscreen mode (640 x 480 x 32bit)"), std::string::npos);
  EXPECT_EQ(Reg("FullScreen"), 0u);  // the fall-back is for this run only
  EXPECT_EQ(Reg("SafetyQuit"), 0u);
}

// CD audio is not offered, so a machine without a sound device still shows and keeps PCM.
TEST_F(AppTest, WithoutASoundDeviceTheSoundSetupKeepsPcm) {
  host_.AudioAvailable = false;
  testkit::DriveWriter w;
  w.Limit(20000);
  w.Answer(0, "1");
  w.Key(300, "F8");
  w.Answer(400, "2");  // Close writes the sound settings
  w.Quit(600);
  w.Answer(700, "YES");
  LoadDrive(host_, w);
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_EQ(g_SoundOn, 0u);
  EXPECT_EQ(g_MusicMode, 1u);
  EXPECT_EQ(Reg("MusicMode"), 1u);
}

TEST_F(AppTest, CommandLineScriptRunsFromTheTestLabel) {
  char exe[] = "quillon";
  char script[] = "C:\\tmp\\scene.scr";
  char* argv[] = {exe, script, nullptr};
  g_Argc = 2;
  g_Argv = argv;
  testkit::DriveWriter w;
  w.Answer(0, "1");
  w.Quit(300);
  w.Answer(400, "YES");
  LoadDrive(host_, w);
  WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_NE(LogText().find("Failed to start the script C:\\tmp\\scene.scr at test."), std::string::npos);
}

struct DeviceCase {
  const char* name;
  DWORD noRendering;
  bool software;
  bool told;  // message 19 shown, rendering switched off and saved
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceLimits : public AppTest, public testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceLimits, SoftwareRasteriserTurnsRealTimeRenderingOff) {
  const DeviceCase& c = GetParam();
  StartDisplay();
  if (c.software) g_D3D->caps.deviceGUID = IID_IDirect3DRGBDevice;
  g_D3D->caps.dwTextureOpCaps &= ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
  g_NoRendering = c.noRendering;
  g_AntiAlias = 1;
  g_WaterBump = 1;
  g_WaterReflect = 1;
  host_.PushAnswer(IDOK);
  Main_ApplyDeviceLimits();
  int left;
  EXPECT_EQ(!host_.TakeScriptedAnswer(&left), c.told);
  EXPECT_EQ(Reg("NoRendering"), c.told ? 1u : 0xDEADBEEFu);
  EXPECT_EQ(g_NoRendering, c.noRendering || c.told ? 1u : 0u);
  EXPECT_EQ(g_WaterReflect, g_NoRendering ? 0u : 1u);
  EXPECT_EQ(g_WaterBump, 0u);  // no bump-environment operation on this device
  EXPECT_EQ(g_AntiAlias, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceLimits,
                         testing::Values(DeviceCase{"Hardware", 0, false, false},
                                         DeviceCase{"SoftwareWithRendering", 0, true, true},
                                         DeviceCase{"SoftwareWithoutRendering", 1, true, false}),
                         [](const testing::TestParamInfo<DeviceCase>& i) { return std::string(i.param.name); });

// ---- the main loop ----

TEST_F(AppTest, PauseStopsFramesAndSpaceStepsOne33MsFrameOntoTheClipboard) {
  StartDisplay();
  Watch();
  Main_IdlePass();  // the first pass sets the time base
  host_.AdvanceClock(20);
  Main_IdlePass();
  ASSERT_EQ(s_updates, (std::vector<DWORD>{20}));

  SendMessageA(g_hWndMain, WM_KEYDOWN, VK_PAUSE, 0);
  EXPECT_EQ(g_Paused, 1u);
  host_.AdvanceClock(500);
  Main_IdlePass();
  EXPECT_EQ(s_updates.size(), 1u);

  const BYTE earlier[] = "text copied before";
  ASSERT_TRUE(CopyTextToClipboard(nullptr, earlier, sizeof earlier - 1));
  ASSERT_EQ(host_.DesktopClipboard(), "text copied before");
  SendMessageA(g_hWndMain, WM_KEYDOWN, VK_SPACE, 0);
  host_.AdvanceClock(70);
  Main_IdlePass();
  EXPECT_EQ(s_updates.back(), 33u);
  EXPECT_EQ(g_Paused, 1u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  CloseClipboard();
  // The picture stays inside the game; the desktop no longer offers the text it replaced.
  EXPECT_EQ(host_.DesktopClipboard(), "");

  Main_IdlePass();  // no time passed: no frame
  EXPECT_EQ(s_updates.size(), 2u);
  SendMessageA(g_hWndMain, WM_KEYDOWN, VK_SPACE, 0);  // stepping stays on until Pause
  host_.AdvanceClock(16);
  Main_IdlePass();
  EXPECT_EQ(s_updates.size(), 3u);

  SendMessageA(g_hWndMain, WM_KEYDOWN, VK_PAUSE, 0);
  EXPECT_EQ(g_FrameStep, 0u);
  EXPECT_EQ(g_Paused, 0u);
  host_.AdvanceClock(16);
  Main_IdlePass();
  EXPECT_EQ(s_updates.back(), 16u);
}

TEST_F(AppTest, SpaceWhileRunningDoesNotStep) {
  StartDisplay();
  SendMessageA(g_hWndMain, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(g_FrameStep, 0u);
  EXPECT_EQ(g_Paused, 0u);
}

TEST_F(AppTest, StaffRollFramesGoOnWhilePausedWithTheWholeTime) {
  StartDisplay();
  Watch();
  Main_IdlePass();  // the time base, outside the staff roll
  g_GameMode = MODE_STAFFROLL;
  g_Paused = 1;
  host_.AdvanceClock(250);
  Main_IdlePass();
  ASSERT_EQ(s_updates.size(), 1u);
  EXPECT_EQ(s_updates[0], 250u);  // neither reset nor clamped

  g_GameMode = MODE_NONE;
  host_.AdvanceClock(250);
  Main_IdlePass();
  EXPECT_EQ(s_updates.size(), 1u);
}

}  // namespace

// The settings dialogs: what each shows from the settings, what it changes at once, what it
// writes when closed, the game repainted behind it, the environment read back from the log, the
// voice switches and the hints under the cursor; the colour conversions.
#include <cstring>

#include "app_fixture.h"
#include "core/messages.h"
#include "media/music.h"
#include "media/sound.h"
#include "platform/win/commctrl.h"
#include "scenario/scenario_calls.h"
#include "testkit/wav.h"

namespace {

bool Ticked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
// Reads the control's own enabled state; the dialog's does not count.
bool Usable(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
// Tests the style bit instead of IsWindowVisible, which would also demand that the parent dialog
// be visible.
bool Shown(HWND d, int id) { return (GetWindowLongA(GetDlgItem(d, id), GWL_STYLE) & WS_VISIBLE) != 0; }
// Text beyond 511 characters is cut off, so a longer test log could not be compared whole through
// this helper.
std::string Text(HWND d, int id) {
  char buf[512];
  GetDlgItemTextA(d, id, buf, sizeof buf);
  return buf;
}
int Pos(HWND d, int id) { return (int)SendDlgItemMessageA(d, id, TBM_GETPOS, 0, 0); }
// TBM_SETPOS moves the thumb without telling the parent, so the scroll message is sent by hand,
// with the code in the low word and the position in the high one. The default code is a drag still
// going on; pass TB_ENDTRACK for the release.
void Slide(HWND d, int id, int pos, int code = TB_THUMBTRACK) {
  SendDlgItemMessageA(d, id, TBM_SETPOS, TRUE, pos);
  SendMessageA(d, WM_HSCROLL, MAKEWPARAM(code, pos), (LPARAM)GetDlgItem(d, id));
}
// Notifies the dialog directly and leaves the button's own state alone, so a radio button or check
// box does not change its tick. Toggle goes through the control instead.
void Click(HWND d, int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(d, id)); }
// BM_CLICK makes the control act as if pressed: it flips its tick first and then notifies the
// dialog, which can read the new state.
void Toggle(HWND d, int id) { SendDlgItemMessageA(d, id, BM_CLICK, 0, 0); }

// Modeless, so the call returns at once and the test can drive the dialog step by step; each test
// destroys the window itself.
HWND Open(int id, DLGPROC proc) {
  return CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(id), g_hWndMain, proc, 0);
}

// ---- colours ----

TEST(Colours, RgbToHsvAndBack) {
  // Hue is in degrees, saturation and value run from 0 to 255, and fractions are cut. For RGB(0,
  // 100, 255) the hue is 240 - 60 * 100 / 255, about 216.5, hence 216; for RGB(200, 100, 100) the
  // saturation is 255 * 100 / 200 = 127.5, hence 127.
  struct {
    COLORREF rgb;
    Hsv hsv;
    // False where the cut fraction is lost for good, so the way back gives a neighbouring colour
    // and is not compared.
    bool exact;  // the integer steps give the colour back
  } cases[] = {
      {0x808080, {0, 0, 128}, true},
      {RGB(0, 0, 255), {240, 255, 255}, true},
      {RGB(0, 100, 255), {216, 255, 255}, false},
      {RGB(0, 255, 0), {120, 255, 255}, true},
      {RGB(255, 255, 0), {60, 255, 255}, true},
      {RGB(255, 0, 255), {300, 255, 255}, true},
      {0, {0, 0, 0}, true},
      // Reds whose green and blue are equal lie at hue 0, not 360 (which would be magenta).
      {RGB(255, 0, 0), {0, 255, 255}, true},
      {RGB(200, 100, 100), {0, 127, 200}, false},
  };
  for (const auto& c : cases) {
    Hsv h = RgbToHsv(c.rgb);
    EXPECT_EQ(h.hue, c.hsv.hue) << std::hex << c.rgb;
    EXPECT_EQ(h.saturation, c.hsv.saturation) << std::hex << c.rgb;
    EXPECT_EQ(h.value, c.hsv.value) << std::hex << c.rgb;
    if (c.exact) {
      EXPECT_EQ(HsvToRgb(h.hue, h.saturation, h.value), c.rgb) << std::hex << c.rgb;
    }
  }
  // The last sextant and a half-saturated colour, worked through the integer steps by hand.
  EXPECT_EQ(HsvToRgb(359, 255, 255), RGB(255, 0, 5));
  // Exactly, green would be 149.8 and blue 99.6; both are cut, not rounded.
  EXPECT_EQ(HsvToRgb(30, 128, 200), RGB(200, 149, 99));
  // Without saturation the result is a grey of the given value.
  EXPECT_EQ(HsvToRgb(0, 0, 77), RGB(77, 77, 77));
}

// ---- About (105) ----

TEST_F(AppTest, AboutShowsTheVersion) {
  StartDisplay();
  HWND d = Open(IDD_ABOUT, AboutDlgProc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Text(d, 1000), "Quillon ver.1.51");
  // The template's "#103" picture is the program's own icon.
  EXPECT_EQ((HICON)SendDlgItemMessageA(d, 1001, STM_GETIMAGE, IMAGE_ICON, 0),
            LoadIconA(g_hInstance, MAKEINTRESOURCEA(IDI_MAINICON)));
  // Keeps the comparison above from passing with two null icons.
  EXPECT_NE(SendDlgItemMessageA(d, 1001, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  DestroyWindow(d);
}

// ---- background colour (115) ----

TEST_F(AppTest, BackgroundColourRepaintsLiveOnlyWhenAskedAndCancelRestores) {
  StartDisplay();
  // Watching starts after the display is up, so the start-up's own frames are not in the count.
  Watch();
  // This grey is hue 0, saturation 0, value 128, which the three sliders must show on opening.
  g_WndColor = 0x808080;
  HWND d = Open(IDD_BACKCOLOR, BackColorDlgProc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Pos(d, 1006), 0);
  EXPECT_EQ(Pos(d, 1108), 0);
  EXPECT_EQ(Pos(d, 1009), 128);
  EXPECT_FALSE(Ticked(d, 1008));

  // Hue 0, saturation 255 and value 128 give RGB(128, 0, 0): the colour variable follows at once
  // even while the live box is off.
  Slide(d, 1108, 255);  // red at full saturation, brightness 128
  EXPECT_EQ(g_WndColor, RGB(128, 0, 0));
  EXPECT_EQ(s_draws, 0);  // not applied live
  Toggle(d, 1008);
  EXPECT_EQ(s_draws, 1);  // turning it on repaints
  // Only the hue changes, to 120, so the 128 moves from red to green; with the box on, this one
  // step draws one frame.
  Slide(d, 1006, 120);
  EXPECT_EQ(g_WndColor, RGB(0, 128, 0));
  EXPECT_EQ(s_draws, 2);

  // Button 2 cancels: the colour from before the dialog comes back and is what gets saved, but the
  // state of the live box is kept, as the reopened dialog shows.
  Click(d, 2);
  EXPECT_EQ(g_WndColor, 0x808080u);
  EXPECT_EQ(Reg("WndColor"), 0x808080u);
  EXPECT_EQ(Reg("WndColorApply"), 1u);
  EXPECT_EQ(s_draws, 3);  // the game is repainted as it ends
  // The button may already have destroyed the dialog, so only a window that still exists is
  // destroyed here.
  if (IsWindow(d)) DestroyWindow(d);

  d = Open(IDD_BACKCOLOR, BackColorDlgProc);
  EXPECT_TRUE(Ticked(d, 1008));
  // The sliders start from the restored grey, so hue and saturation are 0 and full brightness
  // gives white; button 1 keeps and saves it.
  Slide(d, 1009, 255);
  Click(d, 1);
  EXPECT_EQ(Reg("WndColor"), 0xFFFFFFu);
  if (IsWindow(d)) DestroyWindow(d);
}

// ---- screen effects (145) ----

TEST_F(AppTest, ScreenEffectsShowTheSettingsAndWriteThemOnClose) {
  StartDisplay();
  Watch();
  g_StandFade = 1;
  g_StandBlend = 1;
  g_StandAnti = 0;
  g_VisualFade = 0;
  g_VisualBlend = 1;
  g_WaterReflect = 0;
  // Deliberately on while reflections are off: the box must show unticked and disabled, yet the
  // stored setting must survive until reflections return.
  g_WaterBump = 1;
  g_NoRendering = 0;
  // Differs from the position the disabled slider will show, so the check after closing can tell
  // the setting from the displayed value.
  g_FieldReso = 3;
  g_AntiAlias = 0;
  // Sets the bump mapping capability by hand, so that the fluctuation box depends on the
  // reflection setting and not on what the headless device reports.
  g_D3D->caps.dwTextureOpCaps |= D3DTEXOPCAPS_BUMPENVMAP;
  HWND d = Open(IDD_SCREENEFFECT, ScreenEffectDlgProc);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(Ticked(d, 1155));  // high-speed change is the inverse of fading
  EXPECT_TRUE(Ticked(d, 1154));
  EXPECT_TRUE(Usable(d, 1154));
  // The same inverse pair as 1155 and 1154, here for the visuals: fading is off, so the high-speed
  // box is ticked and 1157 is disabled.
  EXPECT_TRUE(Ticked(d, 1158));
  EXPECT_FALSE(Usable(d, 1157));
  EXPECT_FALSE(Ticked(d, 1161));  // fluctuations need reflections
  EXPECT_FALSE(Usable(d, 1161));
  // The slider shows 1 although the setting is 3; closing must still write 3.
  EXPECT_EQ(Pos(d, 1165), 1);     // real-time rendering: the map resolution is fixed
  for (int id : {1165, 1167, 1168, 1169}) EXPECT_FALSE(Usable(d, id)) << id;
  EXPECT_EQ(Text(d, 1166), "Use Anti-aliasing");

  // Turning reflections on does not repaint, as the draw count of 1 after the next toggle proves.
  Toggle(d, 1160);  // reflections on: fluctuations become usable and show the setting
  EXPECT_EQ(g_WaterReflect, 1u);
  EXPECT_TRUE(Usable(d, 1161));
  EXPECT_TRUE(Ticked(d, 1161));
  Toggle(d, 1153);  // clean borders apply at once and repaint
  EXPECT_EQ(g_StandAnti, 1u);
  EXPECT_EQ(s_draws, 1);
  // High-speed change switches fading off and disables the blend box, but the blend setting itself
  // stays 1 and is written so.
  Toggle(d, 1155);
  EXPECT_FALSE(Usable(d, 1154));
  // The box was ticked when reflections came on, so this turns the fluctuations off and WaterBump
  // ends as 0.
  Toggle(d, 1161);
  Toggle(d, 1166);
  Click(d, 2);
  // The state after all the toggles. Settings that were not touched, such as VisualBlend, are
  // written as well, so closing saves the whole set.
  const struct {
    const char* name;
    DWORD value;
  } written[] = {{"StandFade", 0}, {"StandBlend", 1},  {"StandAnti", 1}, {"VisualFade", 0}, {"VisualBlend", 1},
                 {"WaterReflect", 1}, {"WaterBump", 0}, {"AntiAlias", 1}, {"FieldReso", 3}};
  for (const auto& w : written) EXPECT_EQ(Reg(w.name), w.value) << w.name;
  if (IsWindow(d)) DestroyWindow(d);
}

TEST_F(AppTest, MapResolutionSliderWorksWithoutRealTimeRendering) {
  StartDisplay();
  Watch();
  // With real-time rendering off the slider is live: it opens at the stored resolution, and one
  // drag step changes the setting and repaints once.
  g_NoRendering = 1;
  g_FieldReso = 2;
  HWND d = Open(IDD_SCREENEFFECT, ScreenEffectDlgProc);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(Usable(d, 1165));
  EXPECT_EQ(Pos(d, 1165), 2);
  Slide(d, 1165, 4);
  EXPECT_EQ(g_FieldReso, 4u);
  EXPECT_EQ(s_draws, 1);
  DestroyWindow(d);
}

// ---- sound (137) ----

TEST_F(AppTest, SoundSetupEnablesByDeviceAndWritesOnlyThroughClose) {
  StartDisplay();
  // The sound device must exist before the dialog opens, since the PCM and voice controls are
  // enabled by it.
  ASSERT_NE(DS_Init(g_hWndMain, nullptr), nullptr);
  g_MusicMode = 1;
  g_MusicVolume = 80;
  g_SoundVolume = 60;
  g_VoiceVolume = 40;
  HWND d = Open(IDD_SOUND, SoundDlgProc);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(Usable(d, 1136));  // CD audio is not offered in this build
  EXPECT_TRUE(Usable(d, 1137));
  EXPECT_TRUE(Ticked(d, 1137));
  EXPECT_TRUE(Usable(d, 1138));
  EXPECT_EQ(Pos(d, 1134), 80);
  EXPECT_EQ(Pos(d, 1135), 60);
  EXPECT_EQ(Pos(d, 1138), 40);
  // Sent as a release, not a drag; the new volume is in the variable straight away, before
  // anything is saved.
  Slide(d, 1134, 30, TB_ENDTRACK);
  EXPECT_EQ(g_MusicVolume, 30u);
  Toggle(d, 1149);
  EXPECT_EQ(g_VoiceSkip, 1u);
  SendMessageA(d, WM_CLOSE, 0, 0);  // closing the window writes nothing
  // The marker is what Reg returns for a value that does not exist, so nothing at all has been
  // written.
  EXPECT_EQ(Reg("MusicVolume"), 0xDEADBEEFu);
  if (IsWindow(d)) DestroyWindow(d);

  // Closing the window did not undo the changes: the variables still hold volume 30 and the voice
  // switch, and button 2 of this second dialog writes them without further input.
  d = Open(IDD_SOUND, SoundDlgProc);
  Click(d, 2);
  const struct {
    const char* name;
    DWORD value;
  } written[] = {{"MusicVolume", 30}, {"SoundVolume", 60}, {"VoiceVolume", 40}, {"MusicMode", 1}, {"VoiceSkip", 1}};
  for (const auto& w : written) EXPECT_EQ(Reg(w.name), w.value) << w.name;
  if (IsWindow(d)) DestroyWindow(d);
}

TEST_F(AppTest, SoundSetupWithoutADeviceDisablesPcmAndVoices) {
  StartDisplay();
  // DS_Init is not called here either, so the dialog opens as on a machine without sound.
  g_SoundOn = 0;
  HWND d = Open(IDD_SOUND, SoundDlgProc);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(Usable(d, 1137));
  EXPECT_FALSE(Usable(d, 1138));
  EXPECT_FALSE(Usable(d, 1149));
  DestroyWindow(d);
}

// A single sample other than zero counts as sound; silence must be exact zeros.
bool Audible(const std::vector<int16_t>& samples) {
  for (int16_t s : samples)
    if (s) return true;
  return false;
}

TEST_F(AppTest, DraggingTheEffectSliderLoopsTheTestSoundUntilReleased) {
  StartDisplay();
  ASSERT_NE(DS_Init(g_hWndMain, nullptr), nullptr);
  // 2205 stereo frames at 44100 Hz last 50 ms, so a sound that did not loop would be over long
  // before the recording below ends.
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/sound/se812.wav",
                                      testkit::WavBytes(testkit::RampSamples(2205, 2, 97), 2, 44100)));
  g_SoundVolume = 100;
  HWND d = Open(IDD_SOUND, SoundDlgProc);
  ASSERT_NE(d, nullptr);
  // Drops whatever was recorded before the drag, so the sizes and samples below belong to the test
  // sound's time alone.
  host_.RecordedAudio().clear();
  Slide(d, 1135, 90);
  host_.AdvanceClock(200);  // four times the file's length: it loops
  const std::vector<int16_t> dragging = host_.RecordedAudio();
  // 200 ms are 8820 frames or 17640 samples; the limit of 16640 allows 500 frames of slack. It
  // must hold before the next line steps back 2000 samples from the end.
  ASSERT_GT(dragging.size(), 4 * 2205u * 2 - 1000);
  // The last 2000 samples are about 23 ms, well after the first 50 ms pass, so they are audible
  // only if the sound was repeated.
  EXPECT_TRUE(Audible(std::vector<int16_t>(dragging.end() - 2000, dragging.end())));

  Slide(d, 1135, 90, TB_ENDTRACK);
  // Cleared after the release, so only what is still playing afterwards would be heard in the next
  // 100 ms.
  host_.RecordedAudio().clear();
  host_.AdvanceClock(100);
  EXPECT_FALSE(Audible(host_.RecordedAudio()));
  DestroyWindow(d);
}

TEST_F(AppTest, CdAudioWithoutADriveFallsBackToPcm) {
  StartDisplay();
  ASSERT_NE(DS_Init(g_hWndMain, nullptr), nullptr);
  // The test starts on PCM, so the mode and device checked at the end are the ones to fall back
  // to.
  g_MusicMode = 1;
  Music_Create(g_hWndMain, MUSIC_DEVICE_PCM);
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/music/bgm02a.wav",
                                      testkit::WavBytes(testkit::RampSamples(44100, 2, 7), 2, 44100)));
  g_ScriptVars[VAR_MUSICNO] = 2;  // the piece playing goes on on the new device
  HWND d = Open(IDD_SOUND, SoundDlgProc);
  ASSERT_NE(d, nullptr);
  // Click does not move the tick, so it is first set on CD audio by hand; the check further down
  // then shows that the dialog itself put it back on PCM.
  CheckRadioButton(d, 1136, 1137, 1136);
  // Queued in advance, because the warning asks for its answer while Click is still running.
  host_.PushAnswer(IDOK);
  Click(d, 1136);
  int left;
  // No answer left in the queue means the message box took the one pushed above.
  EXPECT_FALSE(host_.TakeScriptedAnswer(&left));  // the warning was shown
  EXPECT_EQ(g_MusicMode, 1u);
  EXPECT_TRUE(Ticked(d, 1137));
  EXPECT_EQ(g_MusicDevice, (DWORD)MUSIC_DEVICE_PCM);
  // Music number 2 must have been requested again after the fallback; the request keeps
  // backslashes although the file was written with slashes.
  EXPECT_NE(std::strstr(g_MusicRequestPath, "music\\bgm02a.wav"), nullptr) << g_MusicRequestPath;
  DestroyWindow(d);
  Music_Destroy();
  // The script variables are global, so the number is put back for the tests that follow.
  g_ScriptVars[VAR_MUSICNO] = 0;
}

// ---- operating environment (143) ----

const char kLog[] =
    "\r\n[Information]\r\nCPU Detected: Test CPU\r\nCPU Frequency: 1234.56MHz\r\nOS: Test OS 1.0\r\n"
    "Memory: 2.00GB\r\nDrive List:\r\n  C: HDD 100.00GB(free: 42.00GB)\r\nVersion: qlon 1.51\r\n"
    "\r\n[DirectSound]\r\nSound Driver Name: Test mixer\r\nDriver File Name: \r\nDriver Version: 1.02.03.0004\r\n"
    "\r\n[DirectDraw]\r\nDisplay Driver Name: Test display\r\nDriver Version: 5.06.07.0008\r\n";

TEST_F(AppTest, EnvironmentIsReadBackFromTheLog) {
  StartDisplay();
  // One less than the array's size leaves the terminating zero out of the file.
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/qlon.log", std::vector<uint8_t>(kLog, kLog + sizeof kLog - 1)));
  HWND d = Open(IDD_ENVINFO, EnvInfoDlgProc);
  ASSERT_NE(d, nullptr);
  // The sound and display sections both have a "Driver Version" line, so 1235 and 1233 must each
  // find their own. The drive shows as "C" without its colon, and its total and free sizes are
  // split from one line.
  const struct {
    int id;
    const char* text;
  } shown[] = {{1225, "Test CPU"},    {1236, "1234.56MHz"}, {1229, "Test OS 1.0"},  {1226, "2.00GB"},
               {1228, "C"},           {1230, "100.00GB"},   {1231, "42.00GB"},      {1234, "Test mixer"},
               {1235, "1.02.03.0004"}, {1232, "Test display"}, {1233, "5.06.07.0008"}, {1238, "Direct3D"}};
  for (const auto& s : shown) EXPECT_EQ(Text(d, s.id), s.text) << s.id;
  EXPECT_EQ(Text(d, 1207), kLog);
  EXPECT_FALSE(Shown(d, 1207));
  // The full log is in box 1207 from the start; the check box only shows and hides it.
  Toggle(d, 1227);
  EXPECT_TRUE(Shown(d, 1207));
  Toggle(d, 1227);
  EXPECT_FALSE(Shown(d, 1207));
  Click(d, 1206);
  // Taking the last element of an empty list is undefined, so the test stops here if nothing was
  // copied.
  ASSERT_FALSE(host_.ClipboardTexts().empty());
  EXPECT_EQ(host_.ClipboardTexts().back(), kLog);
  DestroyWindow(d);
}

TEST_F(AppTest, EnvironmentWithoutALogKeepsTheTemplateAndNamesTheMode) {
  StartDisplay();
  RestartLog();
  // Removed after the log restart and before any dialog opens, so there is no file to read.
  std::remove((testkit::GameDir() + "/qlon.log").c_str());
  // Emulation is named first even when rendering is off too; without it, the rendering switch
  // decides between DirectDraw and Direct3D.
  const struct {
    DWORD emulation, noRendering;
    const char* mode;
  } modes[] = {{1, 1, "Software"}, {0, 1, "DirectDraw"}, {0, 0, "Direct3D"}};
  for (const auto& m : modes) {
    g_UseEmulation = m.emulation;
    g_NoRendering = m.noRendering;
    HWND d = Open(IDD_ENVINFO, EnvInfoDlgProc);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d, 1238), m.mode);
    EXPECT_EQ(Text(d, 1225), "Unknown");
    EXPECT_EQ(Text(d, 1207), "");
    DestroyWindow(d);
  }
}

// Each row comes from its own section: a device the log has no line for shows as unknown
// instead of the next device's values.
TEST_F(AppTest, EnvironmentRowsStayInsideTheirOwnSection) {
  StartDisplay();
  // In the first two cases the only "Driver Version" line belongs to the display, so a search of
  // the whole text would credit 5.06.07.0008 to the sound card. The last case lures the display's
  // search past its end, to the 9.9 of a later section.
  const struct {
    const char* name;
    std::string log;
    const char *soundCard, *soundVersion, *videoCard, *videoVersion;
  } cases[] = {
      {"no sound section",
       "\r\n[Information]\r\nCPU Detected: Test CPU\r\n"
       "\r\n[DirectDraw]\r\nDisplay Driver Name: Test display\r\nDriver Version: 5.06.07.0008\r\n",
       "Unknown", "Unknown", "Test display", "5.06.07.0008"},
      {"sound section without a driver",
       "\r\n[Information]\r\n\r\n[DirectSound]\r\nDirectSound: no device\r\n"
       "\r\n[DirectDraw]\r\nDisplay Driver Name: Test display\r\nDriver Version: 5.06.07.0008\r\n",
       "Unknown", "Unknown", "Test display", "5.06.07.0008"},
      {"display section without a version",
       "\r\n[Information]\r\n\r\n[DirectSound]\r\nSound Driver Name: Test mixer\r\n"
       "Driver Version: 1.02.03.0004\r\n\r\n[DirectDraw]\r\nDisplay Driver Name: Test display\r\n"
       "\r\n[Later]\r\nDriver Version: 9.9\r\n",
       "Test mixer", "1.02.03.0004", "Test display", "Unknown"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/qlon.log",
                                        std::vector<uint8_t>(c.log.begin(), c.log.end())));
    // A fresh dialog for each case, opened after the file is written, so that it reads this case's
    // log.
    HWND d = Open(IDD_ENVINFO, EnvInfoDlgProc);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d, 1234), c.soundCard) << c.name;
    EXPECT_EQ(Text(d, 1235), c.soundVersion) << c.name;
    EXPECT_EQ(Text(d, 1232), c.videoCard) << c.name;
    EXPECT_EQ(Text(d, 1233), c.videoVersion) << c.name;
    DestroyWindow(d);
  }
}

TEST_F(AppTest, DetailedLogScrollsWithTheWheelUnderThePointer) {
  StartDisplay();
  std::string log;
  // Enough lines to overflow the box; a log that fitted would leave the wheel nothing to scroll.
  for (int i = 0; i < 80; ++i) log += "line " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/qlon.log", std::vector<uint8_t>(log.begin(), log.end())));
  HWND d = Open(IDD_ENVINFO, EnvInfoDlgProc);
  ASSERT_NE(d, nullptr);
  // The wheel goes to what lies under the pointer, so both the dialog and, by the next toggle, the
  // log box must be visible.
  ShowWindow(d, SW_SHOW);
  Toggle(d, 1227);
  SetFocus(GetDlgItem(d, 1227));  // the check box keeps the focus, as after a click
  Pump();
  HWND box = GetDlgItem(d, 1207);
  RECT r;
  GetWindowRect(box, &r);
  // A modeless dialog has a host window of its own (the first one opened here): its events
  // come in its own client pixels.
  POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(d, &at);
  host::Event e;
  e.type = host::EventType::MouseMove;
  e.window = 1;
  e.x = at.x;
  e.y = at.y;
  // The move comes first so that the pointer is over the box when the wheel turns; the wheel event
  // reuses its window and position.
  host_.PushEvent(e);
  e.type = host::EventType::MouseWheel;
  e.wheel = -1;  // towards the player: later lines
  host_.PushEvent(e);
  Pump();
  EXPECT_GT(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  DestroyWindow(d);
}

// ---- voices (148) ----

const SpeakerEntry kSpeakers[] = {
    {1300, 1, 0, "kai", "Kai"},    // locked and never met: unknown
    {1301, 0, 1, "mina", "Mina"},  // not locked: known from the start
    {1302, 1, 1, "rio", "Rio"},    // locked, but its value exists: known
};

TEST_F(AppTest, VoiceSetupShowsKnownSpeakersAndFollowsTheGroupSwitches) {
  StartDisplay();
  g_SpeakerTable = kSpeakers;
  g_SpeakerCount = 3;
  // Rio and Mina are in group 1, the female switch, which starts off; writing a 0 for Rio also
  // creates the value that makes the speaker known.
  RegWriteDword("Voice", "female", 0);
  RegWriteDword("Voice", "rio", 0);
  HWND d = Open(IDD_VOICE, VoiceDlgProc);
  ASSERT_NE(d, nullptr);
  // The male switch has no stored value and shows as on, so a missing value counts as 1.
  EXPECT_TRUE(Ticked(d, 1214));
  EXPECT_FALSE(Ticked(d, 1217));
  // An unknown speaker's row shows a message text instead of the name and stays disabled whatever
  // its group does.
  EXPECT_EQ(Text(d, 1300), g_MessageText[98]);
  EXPECT_FALSE(Usable(d, 1300));
  EXPECT_EQ(Text(d, 1301), "Mina");
  EXPECT_TRUE(Ticked(d, 1301));
  EXPECT_FALSE(Usable(d, 1301));  // its group is off
  // Known but unticked, because the stored value is 0: its existence decides whether the name
  // shows, its content the tick.
  EXPECT_FALSE(Ticked(d, 1302));

  Toggle(d, 1217);
  EXPECT_EQ(Reg("female", 9, "Voice"), 1u);
  // Male was never touched and had no value, so one group toggle writes both switches; the
  // fallback 9 would show up if it did not.
  EXPECT_EQ(Reg("male", 9, "Voice"), 1u);
  EXPECT_TRUE(Usable(d, 1301));
  EXPECT_TRUE(Usable(d, 1302));
  EXPECT_FALSE(Usable(d, 1300));

  Toggle(d, 1301);
  // Written by the toggle itself, while the dialog is still open.
  EXPECT_EQ(Reg("mina", 9, "Voice"), 0u);
  DestroyWindow(d);
  // The table pointer and count are global and outlive this test, so they are cleared once the
  // dialog is gone.
  g_SpeakerTable = nullptr;
  g_SpeakerCount = 0;
}

TEST_F(AppTest, VoiceSetupMakesRoomForAllSpeakers) {
  StartDisplay();
  std::vector<SpeakerEntry> many;
  // The ids run from 1400 to 1412, so 1412 below is the last row; the groups alternate between 0
  // and 1.
  for (int i = 0; i < 13; ++i) many.push_back(SpeakerEntry{1400 + i, 0, (DWORD)(i % 2), "v", "Speaker"});
  g_SpeakerTable = many.data();
  g_SpeakerCount = (int)many.size();
  HWND d = Open(IDD_VOICE, VoiceDlgProc);
  ASSERT_NE(d, nullptr);
  RECT last, hint, close, dialog;
  GetWindowRect(GetDlgItem(d, 1412), &last);
  GetWindowRect(GetDlgItem(d, 1010), &hint);
  GetWindowRect(GetDlgItem(d, 2), &close);
  GetWindowRect(d, &dialog);
  // From top to bottom the order must be last speaker, hint box, close button, dialog edge. The
  // bottom of a rectangle is exclusive, so equal values mean touching, not overlapping.
  EXPECT_GE(hint.top, last.bottom);
  EXPECT_GE(close.top, hint.bottom);
  EXPECT_LE(close.bottom, dialog.bottom);
  DestroyWindow(d);
  // The table points into the local vector, which dies with this test, so the pointer must not be
  // left behind.
  g_SpeakerTable = nullptr;
  g_SpeakerCount = 0;
}

// Every hint fits its box whole: a box that must scroll hides the hint's last words.
TEST_F(AppTest, EveryHintFitsItsBox) {
  StartDisplay();
  const struct {
    int dialog;
    DLGPROC proc;
    std::vector<int> controls;
  } dialogs[] = {
      {IDD_STARTUP, StartupDlgProc, {1001, 1002, 1003, 1004, 1, 2}},
      {IDD_SOUND, SoundDlgProc, {1136, 1137, 1149, 1134, 1135, 1138, 2}},
      {IDD_SCREENEFFECT, ScreenEffectDlgProc, {1155, 1154, 1153, 1158, 1157, 1160, 1161, 1165, 2}},
      {IDD_VOICE, VoiceDlgProc, {1214, 1217}},
  };
  for (const auto& dc : dialogs) {
    HWND d = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(dc.dialog), g_hWndMain, dc.proc, 32);
    ASSERT_NE(d, nullptr);
    HWND box = GetDlgItem(d, 1010);
    for (int id : dc.controls) {
      // Sent to the control, not the dialog, at a point just inside its corner, as if the cursor
      // had come onto it.
      SendMessageA(GetDlgItem(d, id), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
      // An empty hint would pass the scroll check without proving anything.
      ASSERT_NE(Text(d, 1010), "") << dc.dialog << " " << id;
      // Asks for ten lines of scrolling; a text that fits whole cannot move, so the first visible
      // line stays 0.
      SendMessageA(box, EM_LINESCROLL, 0, 10);
      EXPECT_EQ(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0)
          << dc.dialog << " " << id << ": " << Text(d, 1010);
    }
    DestroyWindow(d);
  }
}

TEST_F(AppTest, HintFollowsTheCursorOntoAndOffAControl) {
  StartDisplay();
  HWND d = Open(IDD_VOICE, VoiceDlgProc);
  ASSERT_NE(d, nullptr);
  HWND male = GetDlgItem(d, 1214);
  SendMessageA(male, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(Text(d, 1010), "Turn all male character voices ON/OFF.");
  // The control takes the mouse capture when the cursor enters, so it also receives the moves
  // outside its area and can notice the cursor leaving.
  EXPECT_EQ(GetCapture(), male);
  // x = -4 is left of the control. It travels as the 16-bit word 0xFFFC and is -4 again only when
  // read as signed.
  SendMessageA(male, WM_MOUSEMOVE, 0, MAKELPARAM(-4, 3));
  EXPECT_EQ(Text(d, 1010), "");
  // The capture must be given up along with the hint, or the control would go on receiving mouse
  // input meant for others.
  EXPECT_NE(GetCapture(), male);
  DestroyWindow(d);
}

}  // namespace

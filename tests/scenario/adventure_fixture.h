// The adventure screen's test fixture: the script engine's fixture at 16 or 32 bits with the
// testkit's adventure pictures in the program folder, the frame's sprite passes around the
// interpreter, colour probes that read either depth as 0xRRGGBB, and frame dumps to look at.
#pragma once

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "media/sprite.h"
#include "platform/host/compose.h"
#include "scenario/adventure.h"
#include "testkit/adventure_pictures.h"
#include "testkit/game_files.h"
#include "testkit/mp3.h"
#include "testkit/wav.h"
#include "tests/scenario/script_fixture.h"

class AdventureTest : public ScriptTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    OpenUi(Bits());
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc));
    s_destroys = 0;
    Reset();
    g_StandAnti = 1;
    g_StandFade = 0;
    g_StandBlend = 1;
    g_VisualFade = 1;
    g_VisualBlend = 1;
    g_WndColor = 0x808080;
    g_VoiceSkip = 0;
    g_SoundOn = 1;
    g_FallCue = 0;
    ASSERT_TRUE(testkit::PutAdventureFiles());
    ClearLog();
  }
  int Bits() const { return GetParam(); }

  // A sound device and voice files of three speakers (Lisette, Arlen, the unnamed men).
  void StartVoices() {
    ASSERT_NE(DS_Init(window_, nullptr), nullptr);
    const std::vector<uint8_t> mp3 = testkit::Mp3Bytes(testkit::RampSamples(22050, 1, 3), 1, 22050);
    ASSERT_FALSE(mp3.empty());
    for (const char* name : {"Li001", "Ar001", "Ar002", "Mm001"})
      ASSERT_TRUE(testkit::PutGameFile(std::string("voice/") + name + ".mp3", mp3));
    g_VoiceVolume = 100;
    LoadVoiceSettings();
  }

  // One frame as the frame routine runs it in game mode 1.
  static void Step(DWORD ms = 16) {
    UpdateAllSprites(ms);
    ScriptRun(ms);
    IFrame::DrawAll(ms);
    DrawAllSprites();
  }
  static void Steps(int n, DWORD ms = 16) {
    for (int i = 0; i < n; ++i) Step(ms);
  }
  // Runs a script in game mode 1 and its first frame.
  void Play(const std::string& source, DWORD ms = 16) {
    g_GameMode = 1;
    Run(source);
    Step(ms);
  }

  // 0xRRGGBB at either depth (16 bits widened by repeating the top bits).
  uint32_t Rgb(IDDSurface* s, int x, int y) const {
    const uint32_t p = Px(s, x, y);
    if (Bits() == 32) return p & 0xFFFFFF;
    const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
  }
  uint32_t Back(int x, int y) const { return Rgb(DD_GetBackBuffer(), x, y); }
  // Whether two colours differ by at most the 16-bit rounding (or exactly at 32 bits).
  bool Near(uint32_t a, uint32_t b, int slack = -1) const {
    if (slack < 0) slack = Bits() == 16 ? 8 : 0;
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > slack)
        return false;
    return true;
  }
  // The back buffer as a PNG below /tmp/i17/frames, for looking at.
  void Dump(const std::string& name) const {
    IDDSurface* back = DD_GetBackBuffer();
    std::vector<uint32_t> px(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) px[static_cast<size_t>(y) * 640 + x] = Rgb(back, x, y);
    const char* dir = std::getenv("QUILLON_FRAME_DUMPS");
    if (dir) host::WritePng((std::string(dir) + "/" + name + "_" + std::to_string(Bits()) + ".png").c_str(), px.data(), 640, 480);
  }
};

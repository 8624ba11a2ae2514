// The title, staff roll and logo tests' fixture: the scenario fixture at 16 or 32 bits, the
// screen pictures and sprites in the program folder, a frame driver over the passes of the
// modes these screens use, and colours in the display's format.
#pragma once

#include "core/app_globals.h"
#include "media/sprite.h"
#include "scenario/logo.h"
#include "scenario/staff_roll.h"
#include "scenario/title.h"
#include "testkit/screen_pictures.h"
#include "tests/scenario/script_fixture.h"

class ScreensTest : public ScriptTest, public testing::WithParamInterface<int> {
 protected:
  int bits_ = 32;

  void SetUp() override {
    bits_ = GetParam();
    OpenUi(bits_);
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc));
    s_destroys = 0;
    Reset();
    ResetTitleState();
    g_CgPage = g_ReplayPage = 0;
    g_MusicTrack = 0;
    g_TitleLastTrack = 0;
    std::memset(&g_GalleryFlags, 0, sizeof g_GalleryFlags);
    ForgetStaffLines();
  }
  void TearDown() override {
    ResetTitleState();
    EndStaffRoll();
    ScriptTest::TearDown();
  }

  // One frame of the passes of the modes these screens use.
  static void Pass(DWORD dt = 16) {
    switch (g_GameMode) {
      case MODE_ADVENTURE: ScriptRun(dt); break;
      case MODE_TITLE: UpdateTitle(dt); break;
      case MODE_STAFFROLL: DrawStaffRoll(); break;
      case MODE_LOGO: PlayOpeningLogo(dt); break;
      default: break;
    }
  }
  // A colour 0xRRGGBB as the display stores it.
  uint32_t Native(uint32_t rgb) const {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (bits_ == 16) return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    return rgb & 0xFFFFFF;
  }
  uint32_t Pixel(IDDSurface* s, int x, int y) const { return Px(s, x, y) & (bits_ == 16 ? 0xFFFFu : 0xFFFFFFu); }
  static bool CursorIs(int id) { return GetCursor() == LoadCursorA(g_hInstance, MAKEINTRESOURCEA(id)); }
};

// The frame routine: the frame-time clamp by mode, the overlay's own unclamped figure, the
// repaint frame, and full screen's inactive and menu-bar states that draw nothing.
#include <cstring>

#include "app_fixture.h"
#include "ui/frame.h"

namespace {

// The back buffer's pixels, row by row.
std::vector<uint8_t> BackPixels() {
  IDDSurface* back = DD_GetBackBuffer();
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  std::vector<uint8_t> out;
  // A failed lock gives an empty vector, and two empty pictures would compare equal, so a caller
  // has to check for that before comparing.
  if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return out;
  // Only the visible bytes of a row are copied, since lPitch may be larger and the padding would
  // upset comparisons; 640 pixels at 32 bits make 2560 bytes.
  const size_t row = (size_t)desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
  for (DWORD y = 0; y < desc.dwHeight; ++y)
    out.insert(out.end(), static_cast<uint8_t*>(desc.lpSurface) + (size_t)y * desc.lPitch,
               static_cast<uint8_t*>(desc.lpSurface) + (size_t)y * desc.lPitch + row);
  back->Unlock(nullptr);
  return out;
}

// Draws the expected figure over black in the same back buffer the frame uses, so the frame's own
// pixels must be read before this is called.
std::vector<uint8_t> OverlayPicture(int fps) {
  IDDSurface* back = DD_GetBackBuffer();
  back->Fill(nullptr, 0);
  DrawShadowText(0, 0, back, &g_TextFont, 12, RGB(0, 255, 0), "FPS=%3d", fps);
  return BackPixels();
}

struct ClampCase {
  DWORD mode, dt, seen;
};

TEST_F(AppTest, FrameTimeIsClampedTo66MsOutsideTheAdventureAndTheStaffRoll) {
  StartDisplay();
  Watch();
  // 66 and 67 sit on either side of the limit: 66 passes unchanged, 67 comes out as 66.
  const ClampCase cases[] = {
      {MODE_ADVENTURE, 200, 200}, {MODE_STAFFROLL, 200, 200}, {MODE_BATTLE, 200, 66},
      {MODE_FIELD, 67, 66},       {MODE_TITLE, 66, 66},       {MODE_NONE, 500, 66},
      {MODE_TOWNMAP, 40, 40},
  };
  for (const ClampCase& c : cases) {
    g_GameMode = c.mode;
    s_updates.clear();
    Main_Frame(c.dt);
    ASSERT_EQ(s_updates.size(), 1u) << c.mode;
    EXPECT_EQ(s_updates[0], c.seen) << "mode " << c.mode << " dt " << c.dt;
  }
}

TEST_F(AppTest, OverlayShowsTheRateOfTheUnclampedFrame) {
  StartDisplay();
  g_ShowFps = 1;
  g_GameMode = MODE_NONE;
  Main_Frame(200);
  const std::vector<uint8_t> shown = BackPixels();
  ASSERT_FALSE(shown.empty());
  // 1000 / 200 gives 5; a figure taken from the clamped 66 ms would be 1000 / 66, or 15.
  EXPECT_TRUE(shown == OverlayPicture(5));
  EXPECT_FALSE(shown == OverlayPicture(15));

  // A repaint draws no figure.
  Main_Frame(0);
  EXPECT_TRUE(BackPixels() == std::vector<uint8_t>(shown.size(), 0));
}

TEST_F(AppTest, RepaintFrameDrawsAndPresentsWithoutUpdating) {
  StartDisplay();
  Watch();
  Main_Frame(0);
  EXPECT_TRUE(s_updates.empty());
  EXPECT_EQ(s_draws, 1);
  EXPECT_TRUE(host_.LastPresented().Valid());
}

TEST_F(AppTest, FullScreenDrawsNothingWhileInactiveOrWithTheMenuBarShown) {
  StartDisplay(true);
  Watch();
  struct {
    DWORD active;
    bool menu;
    bool drawn;
  } cases[] = {{1, false, true}, {0, false, false}, {1, true, false}};
  // Each undrawn case differs from the drawn one in a single condition, so either alone must stop
  // the drawing.
  for (const auto& c : cases) {
    g_AppActive = c.active;
    SetMenu(g_hWndMain, c.menu ? g_hMainMenu : nullptr);
    s_draws = 0;
    Main_Frame(16);
    EXPECT_EQ(s_draws, c.drawn ? 1 : 0) << c.active << c.menu;
  }
}

TEST_F(AppTest, WindowedFramesRunWithTheMenuBarAttached) {
  StartDisplay();
  Watch();
  // Without a menu attached here, the draw below would prove nothing about windowed mode.
  ASSERT_NE(GetMenu(g_hWndMain), nullptr);
  Main_Frame(16);
  EXPECT_EQ(s_draws, 1);
}

}  // namespace

// The display: start-up lines, window and full-screen modes with their fall-back, presentation
// by blit and by flip, minimised windows, lost primaries, memory figures and the driver list.
#include "tests/media/surface/fixture.h"

namespace {

// Drives the display through DD_ChangeDisplayMode, DD_Flip and DD_Init and checks three results:
// the DDState record, the log and the frame the headless host last received. The usual path is to
// fill the back buffer, flip, then read the host's frame with Shown. SetUp has already opened the
// window mode, so a test that wants full screen or a new driver starts by leaving it. After a mode
// change the tests go on with DD_GetBackBuffer's current result.
class Display : public SurfaceDepthTest {
 protected:
  // The host's frame has 4 bytes a pixel at both test depths, so colours come back as 0xRRGGBB
  // with the top byte cut off. Before the first frame the answer is 0, the same as black.
  uint32_t Shown(int x, int y) {
    PixelView v = host_.LastPresented();
    uint32_t p = 0;
    if (v.Valid()) std::memcpy(&p, v.Row(y) + x * 4, 4);
    return p & 0xFFFFFF;
  }
};

TEST_P(Display, WindowModeBuildsTheSurfacesAndPresentsByBlit) {
  DDState* s = DD_GetState();
  EXPECT_EQ(s->fullScreen, 0u);
  EXPECT_EQ(s->width, 640u);
  EXPECT_EQ(s->desktopWidth, 1024u);
  EXPECT_EQ(s->desktopBitsPerPixel, (uint32_t)Bits());
  IDDSurface* back = DD_GetBackBuffer();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 640u);
  EXPECT_EQ(back->refCount, 1u);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(back->GetSurfaceDesc(&d), S_OK);
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, (DWORD)Bits());
  EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
  IDirectDrawClipper* c = nullptr;
  // GetClipper hands out a counted reference, which has to be released here.
  ASSERT_EQ(back->surface->GetClipper(&c), DD_OK);
  c->Release();

  back->Fill(nullptr, RGB(0, 0, 255));
  RECT corner{630, 470, 640, 480};
  back->Fill(&corner, RGB(255, 0, 0));
  ASSERT_EQ(DD_Flip(1), S_OK);
  EXPECT_EQ(Shown(5, 5), 0x0000FFu);
  EXPECT_EQ(Shown(635, 475), 0xFF0000u);
  // The screen rectangle of the client area reads back as the frame the host shows.
  back->Fill(nullptr, RGB(0, 0, 0));
  // The back buffer has just been filled with black, so the red corner can only come from the
  // primary, which still shows the earlier frame.
  IDDSurface* grab = Make(640, 480);
  RECT client{0, 0, 640, 480};
  POINT o{0, 0};
  ClientToScreen(window_, &o);
  RECT onScreen{o.x, o.y, o.x + 640, o.y + 480};
  ASSERT_EQ(grab->surface->Blt(&client, s->primary, &onScreen, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Px(grab, 635, 475), Colour(255, 0, 0));
  EXPECT_EQ(DD_Flip(0), S_OK);  // a window blits also without forceBlit
  EXPECT_EQ(Shown(5, 5), 0u);

  // Minimised: nothing is presented.
  back->Fill(nullptr, RGB(0, 255, 0));
  // The back buffer is green by now; if the flip still presented, Shown would give 0x00FF00 in
  // place of the earlier black.
  ShowWindow(window_, SW_MINIMIZE);
  EXPECT_EQ(DD_Flip(1), S_OK);
  EXPECT_EQ(Shown(5, 5), 0u);
}

TEST_P(Display, RefusedFullScreenFallsBackToTheWindow) {
  ddraw::TestFailModeChanges(1);
  // The call reports the failure although it has put the window mode back, so a caller that gets a
  // negative result still has a back buffer to draw on.
  EXPECT_LT(DD_ChangeDisplayMode(1, 640, 480, (uint32_t)Bits(), 0), 0);
  EXPECT_NE(LogText().find("ddlib: Change display mode failed."), std::string::npos);
  DDState* s = DD_GetState();
  EXPECT_EQ(s->fullScreen, 0u);
  EXPECT_EQ(s->width, 640u);
  ASSERT_NE(DD_GetBackBuffer(), nullptr);
  EXPECT_EQ(DD_GetBackBuffer()->width, 640u);
  EXPECT_FALSE(host_.IsFullScreen());
  // (0, 0) keeps the window's size.
  ASSERT_EQ(DD_ChangeDisplayMode(0, 0, 0, (uint32_t)Bits(), 0), S_OK);
  EXPECT_EQ(DD_GetBackBuffer()->width, 640u);
  EXPECT_EQ(DD_GetBackBuffer()->height, 480u);
}

TEST_P(Display, FullScreenFlipsOrBlitsAndRestoresALostPrimaryAlone) {
  ASSERT_EQ(DD_ChangeDisplayMode(1, 640, 480, (uint32_t)Bits(), 0), S_OK);
  EXPECT_NE(LogText().find("\r\nddlib: Change fullscreen mode (640 x 480 x " + std::to_string(Bits()) + "bit)"),
            std::string::npos);
  DDState* s = DD_GetState();
  EXPECT_EQ(s->fullScreen, 1u);
  EXPECT_EQ(s->fullWidth, 640u);
  EXPECT_TRUE(host_.IsFullScreen());
  IDDSurface* back = DD_GetBackBuffer();
  back->Fill(nullptr, RGB(255, 0, 0));
  // Without forceBlit the full-screen path flips the chain; DD_Flip(1) further down copies
  // instead.
  ASSERT_EQ(DD_Flip(0), S_OK);
  EXPECT_EQ(Shown(1, 1), 0xFF0000u);
  // The program gives the covering window a frameless style; the blit path then shows the
  // whole back buffer on the whole screen.
  SetWindowLongA(window_, GWL_STYLE, (LONG)WS_POPUP);
  // A style set with SetWindowLongA takes effect on the frame only after SWP_FRAMECHANGED, which
  // makes the client area cover all 640 x 480.
  SetWindowPos(window_, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  back->Fill(nullptr, RGB(0, 255, 0));
  // Marks the far corner, so a blit that was offset or cut short would miss blue at (639, 479).
  RECT corner{630, 470, 640, 480};
  back->Fill(&corner, RGB(0, 0, 255));
  ASSERT_EQ(DD_Flip(1), S_OK);
  EXPECT_EQ(host_.LastPresented().width, 640);
  EXPECT_EQ(host_.LastPresented().height, 480);
  EXPECT_EQ(Shown(1, 1), 0x00FF00u);
  EXPECT_EQ(Shown(639, 479), 0x0000FFu);

  // The parameter carries a pointer whole (later callers hand their own records through it).
  int restored = 0;
  IDDSurface* pic = Make(4, 4);
  pic->SetRestoreCallback([](IDDSurface*, uintptr_t counter) { return ++*(int*)counter; },
                          (uintptr_t)&restored);
  ddraw::TestLoseSurfaces(s->directDraw);
  back->surface->Restore();  // the chain comes back with its front only
  EXPECT_EQ(s->primary->IsLost(), DDERR_SURFACELOST);
  // The flip meets the lost primary, restores it and still succeeds; the off-screen picture stays
  // lost.
  EXPECT_EQ(DD_Flip(0), S_OK);
  EXPECT_EQ(s->primary->IsLost(), DD_OK);
  EXPECT_EQ(restored, 0);  // the flip path restores the primary alone
  EXPECT_EQ(pic->IsLost(), DDERR_SURFACELOST);
  // The blit path restores everything.
  ddraw::TestLoseSurfaces(s->directDraw);
  EXPECT_EQ(DD_Flip(1), S_OK);
  EXPECT_EQ(restored, 1);

  // Back to the window.
  ASSERT_EQ(DD_ChangeDisplayMode(0, 640, 480, (uint32_t)Bits(), 0), S_OK);
  EXPECT_FALSE(host_.IsFullScreen());
  EXPECT_EQ(DD_GetState()->fullScreen, 0u);
}

TEST_P(Display, MemoryFiguresAndTheDriverList) {
  uint32_t total = 0, free1 = 0, free2 = 0;
  ASSERT_EQ(DD_GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free1), S_OK);
  EXPECT_EQ(total, ddraw::VideoMemoryBudget());
  // Stays allocated until TearDown, so the second figure must be smaller than the first.
  Make(128, 128);
  ASSERT_EQ(DD_GetAvailableVidMem(DDSCAPS_TEXTURE, nullptr, &free2), S_OK);
  EXPECT_LT(free2, free1);
  // System memory is not a video memory figure: the request fails and leaves a log line.
  EXPECT_LT(DD_GetAvailableVidMem(DDSCAPS_SYSTEMMEMORY, &total, &free2), 0);
  EXPECT_NE(LogText().find("ddlib: "), std::string::npos);

  ClearLog();
  DDDriverRecord* table = nullptr;
  const int n = DD_Enumerate(&table);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, DD_DRIVER_MAX);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0].hardwareCaps.dwSize, 380u);
  EXPECT_EQ(table[0].guid, GUID_QuillonSoftwareDisplay);
  const std::string log = LogText();
  // rfind with position 0 matches at the start only, so the header must be the first thing in the
  // log.
  EXPECT_EQ(log.rfind("\r\n[DirectDrawEmumerate]\r\n", 0), 0u);
  EXPECT_NE(log.find(" is detected."), std::string::npos);
}

TEST_P(Display, InitWithADriverGuidListsTheDriversAndEmulationDoesNot) {
  DD_Term();
  // The first DD_Term closed the display from SetUp; a second one finds nothing open and says so.
  EXPECT_EQ(DD_Term(), E_FAIL);
  ClearLog();
  GUID want = GUID_QuillonSoftwareDisplay;
  ASSERT_NE(DD_Init(window_, &want), nullptr);
  std::string log = LogText();
  EXPECT_NE(log.find("Enumerate Display Drivers.\r\n  Quillon software display(1.51.00.0000)"), std::string::npos);
  EXPECT_NE(log.find("Display Driver Name: "), std::string::npos);
  EXPECT_EQ(log.find("WHQL"), std::string::npos);
  DD_Term();
  ClearLog();
  ASSERT_NE(DD_Init(window_, DD_DRIVER_EMULATION), nullptr);
  log = LogText();
  EXPECT_EQ(log.find("Enumerate Display Drivers."), std::string::npos);
  EXPECT_NE(log.find("(emulation)"), std::string::npos);
  // DD_Init alone makes no back buffer; that comes with DD_ChangeDisplayMode, which this test does
  // not call again.
  EXPECT_EQ(DD_GetBackBuffer(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, Display, testing::Values(16, 32));

}  // namespace

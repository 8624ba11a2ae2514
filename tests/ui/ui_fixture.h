// A display with a main window, the frame bitmap and the cursors, plus input helpers that go
// through the host and the message queue as a player's would.
#pragma once

#include "core/app_globals.h"
#include "res/resources.h"
#include "testkit/frame_bitmap.h"
#include "tests/media/surface/fixture.h"
#include "ui/frame.h"
#include "ui/menu.h"

class UiTest : public SurfaceTest {
 protected:
  void OpenUi(int bits = 32) {
    Open(bits);
    Res_RegisterAll();
    g_hWndMain = window_;
    ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
    IDDSurface* back = DD_GetBackBuffer();
    back->Fill(nullptr, RGB(0x80, 0x80, 0x80));
  }
  void TearDown() override {
    for (IFrame*& f : g_FrameSlots) f = nullptr;
    if (g_FrameBitmap) g_FrameBitmap->Release();
    g_FrameBitmap = nullptr;
    g_hWndMain = nullptr;
    SurfaceTest::TearDown();
  }
  // Delivers everything queued, timers included.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  void Mouse(host::EventType type, int x, int y, int button = host::kLeft) {
    host::Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    host_.PushEvent(e);
    Pump();
  }
  void Move(int x, int y) { Mouse(host::EventType::MouseMove, x, y); }
  void Down(int x, int y, int button = host::kLeft) { Mouse(host::EventType::MouseDown, x, y, button); }
  void Up(int x, int y, int button = host::kLeft) { Mouse(host::EventType::MouseUp, x, y, button); }
  void Wait(uint32_t ms) {
    host_.AdvanceClock(ms);
    Pump();
  }
  static uint32_t BackPx(int x, int y) { return Px(DD_GetBackBuffer(), x, y); }
};

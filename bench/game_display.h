// The game's display on the headless host as the start-up makes it, for the benchmarks of whole
// frames: the test window, Direct3D at 640 × 480, the resources and the main window procedure,
// the messages taken as the game's loop takes them, and the 16 ms frame.
#pragma once

#include "app/app.h"
#include "bench/raster_scene.h"
#include "core/app_globals.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/host/headless.h"
#include "res/resources.h"
#include "testkit/test_window.h"
#include "ui/frame.h"
#include "ui/menu.h"

namespace bench {

// False when the display cannot be made at the depth.
inline bool OpenGameDisplay(host::HeadlessHost* host, HWND* window, int bits, int threads) {
  *window = testkit::OpenTestWindow(host, bits);
  if (!D3D_Init(*window, nullptr) || D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1) != 0) return false;
  g_D3D = D3D_State();
  d3d::SetRenderThreads(g_D3D->device, threads);
  Res_RegisterAll();
  // Every new test window forgets the window classes, while the list menu registers its own
  // once per process (at the first run's menu): from the second run on, give it back.
  static int runs = 0;
  if (runs++ > 0) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = IMenu::WndProc;
    wc.cbWndExtra = 4;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = "IMENU";
    RegisterClassA(&wc);
  }
  g_hWndMain = *window;
  SetWindowLongPtrA(*window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Main_WndProc));
  g_AppActive = 1;
  g_Paused = 0;
  return true;
}

// After the mode's own release: sprites, framed windows, the device and the window.
inline void CloseGameDisplay() {
  ReleaseAllSprites();
  for (IFrame*& f : g_FrameSlots) f = nullptr;
  if (g_FrameBitmap) g_FrameBitmap->Release();
  g_FrameBitmap = nullptr;
  g_hWndMain = nullptr;
  D3D_Term();
  g_D3D = nullptr;
  testkit::CloseTestWindow();
}

inline void PumpMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

inline void GameFrame(host::HeadlessHost* host) {
  host->AdvanceClock(16);
  PumpMessages();
  Main_Frame(16);
}

// A 640 × 480 target of the depth with its depth buffer, for the battle-shaped scene.
struct SceneTarget {
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* target = nullptr;
  IDirectDrawSurface7* z = nullptr;
  explicit SceneTarget(int bits) {
    DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr);
    dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_NORMAL);
    const PixelKind kind = bits == 16 ? PixelKind::RGB565 : PixelKind::XRGB8888;
    target = rasterscene::MakeSurface(dd, 640, 480, kind, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    z = rasterscene::MakeSurface(dd, 640, 480, PixelKind::Z16, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    target->AddAttachedSurface(z);
  }
  ~SceneTarget() {
    target->Release();
    z->Release();
    dd->Release();
  }
};

}  // namespace bench

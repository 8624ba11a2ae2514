// The shared display set-up of the drawing tests.
#include "testkit/test_window.h"

#include "core/files.h"
#include "core/log.h"
#include "platform/win/win.h"

namespace testkit {

HWND OpenTestWindow(host::HeadlessHost* host, int desktopBits, bool framed) {
  host->SetDesktopMode(1024, 768, desktopBits);
  host::SetCurrent(host);
  win::ResetForTests();
  ResetFileState();
  RestartLog();
  SetLogEnabled(1);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "quillon-test";
  RegisterClassA(&wc);
  const DWORD style = framed ? (WS_CAPTION | WS_SYSMENU) : WS_POPUP;
  RECT r = {0, 0, 640, 480};
  if (framed) AdjustWindowRectEx(&r, style, FALSE, 0);
  HWND window = CreateWindowExA(0, "quillon-test", "Test", style, framed ? 100 : 0, framed ? 50 : 0,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  return window;
}

void CloseTestWindow() {
  win::ResetForTests();
  host::SetCurrent(nullptr);
}

}  // namespace testkit

// The viewer programs' main window.
#include "testkit/viewer_window.h"

#include "core/app_globals.h"

namespace testkit {

namespace {

// Closing the window destroys it by default, and PostQuitMessage then queues the WM_QUIT that
// breaks the caller's message loop.
LRESULT ViewerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

HWND OpenViewerWindow(const char* className, const char* title) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ViewerProc;
  wc.hInstance = g_hInstance;
  wc.hCursor = LoadCursorA(g_hInstance, MAKEINTRESOURCEA(123));
  wc.lpszClassName = className;
  // Registering a class name twice in one process fails, so a second call with the same className
  // returns null here.
  if (!RegisterClassA(&wc)) return nullptr;
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r = {0, 0, 640, 480};
  // Grows r around the client area; left and top turn negative, hence the differences below.
  AdjustWindowRectEx(&r, style, FALSE, 0);
  g_hWndMain = CreateWindowExA(0, className, title, style, 40, 40, r.right - r.left, r.bottom - r.top, nullptr,
                               nullptr, g_hInstance, nullptr);
  if (g_hWndMain) ShowWindow(g_hWndMain, SW_SHOW);
  return g_hWndMain;
}

}  // namespace testkit

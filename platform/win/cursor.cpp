// Cursors: the current one shown by the host (its picture from GDI), the pointer's position
// and SetCursorPos's mouse move.
#include <cstring>

#include "platform/win/internal.h"

namespace win {

namespace {

HCURSOR g_current = nullptr;
bool g_currentSet = false;
int g_showCount = 0;

void ShowOnHost() {
  host::Host* h = Host();
  if (!h) return;
  Gdi_CursorImage img;
  if (g_showCount < 0 || !g_current || !Gdi_GetCursorImage(g_current, &img)) {
    h->SetCursorImage(nullptr, 0, 0);
    return;
  }
  h->SetCursorImage(&img.argb, img.hotX, img.hotY);
}

}  // namespace

void ResetCursors() {
  g_current = nullptr;
  g_currentSet = false;
  g_showCount = 0;
}

}  // namespace win

using namespace win;

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_current;
  Gdi_CursorImage img;
  if (cursor && !Gdi_GetCursorImage(cursor, &img)) return old;
  if (g_currentSet && cursor == g_current) return old;
  g_current = cursor;
  g_currentSet = true;
  ShowOnHost();
  return old;
}

HCURSOR GetCursor() { return g_current; }

int ShowCursor(BOOL show) {
  g_showCount += show ? 1 : -1;
  ShowOnHost();
  return g_showCount;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = g_cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  g_cursorPos = POINT{x, y};
  // The pointer moves on the host and the windows hear of it as a mouse move.
  host::Host* h = Host();
  if (!h) return FALSE;
  host::Event e;
  e.type = host::EventType::MouseMove;
  POINT o = g_main ? ClientOrigin(g_main) : POINT{0, 0};
  e.x = x - o.x;
  e.y = y - o.y;
  h->WarpMouse(e.x, e.y);
  InjectInput(e);
  return TRUE;
}

BOOL ClipCursor(LPCRECT) { return TRUE; }


// Cursors: images registered by number, the current cursor shown by the host, the pointer's
// position and SetCursorPos's mouse move.
#include <cstring>
#include <map>

#include "platform/win/internal.h"

namespace win {

namespace {

struct Cursor {
  std::vector<uint32_t> argb;
  int w = 0, h = 0, hotX = 0, hotY = 0;
};

std::vector<std::unique_ptr<Cursor>> g_cursors;
std::map<int, HCURSOR> g_cursorResources;
HCURSOR g_arrow = nullptr;
HCURSOR g_current = nullptr;
bool g_currentSet = false;
int g_showCount = 0;

Cursor* Find(HCURSOR c) {
  for (auto& x : g_cursors)
    if ((HCURSOR)x.get() == c) return x.get();
  return nullptr;
}

// Our plain arrow: black outline, white inside, 12 x 19, hot spot at the tip.
HCURSOR BuiltInArrow() {
  if (g_arrow) return g_arrow;
  static const char* kRows[] = {
      "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
      "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
      "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
      "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   "};
  std::vector<uint32_t> px(12 * 19, 0);
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 12; ++x) {
      char c = kRows[y][x];
      px[(size_t)y * 12 + x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0;
    }
  PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(px.data());
  v.width = 12;
  v.height = 19;
  v.pitch = 48;
  v.kind = PixelKind::ARGB8888;
  g_arrow = CreateCursorFromPixels(v, 0, 0);
  return g_arrow;
}

void ShowOnHost() {
  host::Host* h = Host();
  if (!h) return;
  Cursor* c = Find(g_current);
  if (g_showCount < 0 || !c) {
    h->SetCursorImage(nullptr, 0, 0);
    return;
  }
  PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(c->argb.data());
  v.width = c->w;
  v.height = c->h;
  v.pitch = c->w * 4;
  v.kind = PixelKind::ARGB8888;
  h->SetCursorImage(&v, c->hotX, c->hotY);
}

}  // namespace

HCURSOR CreateCursorFromPixels(const PixelView& argb, int hotX, int hotY) {
  if (!argb.Valid() || argb.kind != PixelKind::ARGB8888) return nullptr;
  auto c = std::make_unique<Cursor>();
  c->w = argb.width;
  c->h = argb.height;
  c->hotX = hotX;
  c->hotY = hotY;
  c->argb.resize((size_t)c->w * c->h);
  for (int y = 0; y < c->h; ++y)
    std::memcpy(&c->argb[(size_t)y * c->w], argb.Row(y), (size_t)c->w * 4);
  HCURSOR h = (HCURSOR)c.get();
  g_cursors.push_back(std::move(c));
  return h;
}

BOOL RegisterCursorResource(int id, const PixelView& argb, int hotX, int hotY) {
  HCURSOR c = CreateCursorFromPixels(argb, hotX, hotY);
  if (!c) return FALSE;
  g_cursorResources[id] = c;
  return TRUE;
}

void ResetCursors() {
  g_cursors.clear();
  g_cursorResources.clear();
  g_arrow = nullptr;
  g_current = nullptr;
  g_currentSet = false;
  g_showCount = 0;
}

}  // namespace win

using namespace win;

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  int id = (int)(ULONG_PTR)name;
  if (!instance && (id == 32512 || id == 32514)) return BuiltInArrow();
  auto it = g_cursorResources.find(id);
  return it == g_cursorResources.end() ? nullptr : it->second;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_current;
  if (cursor && !Find(cursor)) return old;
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

BOOL DestroyCursor(HCURSOR) { return TRUE; }  // cursors live for the whole run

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

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  // Icons are only shown by our own dialogs; any number names one.
  return IS_INTRESOURCE(name) ? (HICON)(ULONG_PTR)(0x1000 + (ULONG_PTR)name) : nullptr;
}

// The player's hand in a battle: the topmost command window, its rows, and mouse clicks on them.
#include "testkit/battle_driver.h"

#include <algorithm>

#include "app/app.h"
#include "battle/battle.h"
#include "battle/battle_modes.h"
#include "battle/screen/command_gadget.h"
#include "core/app_globals.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "ui/frame.h"
#include "ui/menu.h"

namespace testkit {
namespace {

// The caption's band above a command window's menu, and a list row's place inside its menu.
constexpr int kCaptionHeight = 48;
constexpr int kRowInsetX = FRAME_TILE_WIDTH + 16;

const IMenu* MenuOf(const ICommandGadget* w) {
  return w && w->GetMenuGadget() ? w->GetMenuGadget()->GetMenu() : nullptr;
}

// The row's index in the menu, or -1.
LONG RowIndex(const IMenu* m, long value) {
  for (LONG i = 0; m && i < m->count; ++i)
    if ((long)(intptr_t)m->items[i].value == value) return i;
  return -1;
}

bool WindowCentre(HWND w, int* x, int* y) {
  RECT r;
  if (!w || !GetWindowRect(w, &r)) return false;
  POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(g_hWndMain, &p);
  *x = p.x;
  *y = p.y;
  return true;
}

void Queue(host::HeadlessHost* host, host::EventType type, int x, int y, int button) {
  host::Event e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.button = button;
  host->PushEvent(e);
}

void Send(host::HeadlessHost* host, host::EventType type, int x, int y, int button) {
  Queue(host, type, x, y, button);
  PumpGameMessages();
}

// A move to the point, a press and a release of the left button; each taken at once, or only
// queued for the game's loop.
void LeftClick(host::HeadlessHost* host, int x, int y, bool takeNow) {
  for (host::EventType t : {host::EventType::MouseMove, host::EventType::MouseDown, host::EventType::MouseUp})
    (takeNow ? Send : Queue)(host, t, x, y, host::kLeft);
}

}  // namespace

ICommandGadget* TopCommandWindow() {
  if (!g_BattleObject) return nullptr;
  IGadgetList& list = g_BattleObject->gadgets;
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    auto* w = dynamic_cast<ICommandGadget*>(list.GetAt(i));
    if (w && !(w->state & GADGET_DEAD) && MenuOf(w)) return w;
  }
  return nullptr;
}

std::vector<CommandRow> CommandWindowRows(const ICommandGadget* window) {
  std::vector<CommandRow> rows;
  const IMenu* m = MenuOf(window);
  if (!m) return rows;
  for (LONG i = 0; i < m->count; ++i) {
    const MenuItem& it = m->items[i];
    rows.push_back({it.text ? it.text : "", (long)(intptr_t)it.value,
                    window->enabled && !(it.flags & MENUITEM_DISABLED)});
  }
  return rows;
}

bool CommandRowPoint(const ICommandGadget* window, long value, int* x, int* y) {
  const IMenu* m = MenuOf(window);
  if (!m || !m->listWindow) return false;
  const LONG shown = RowIndex(m, value) - m->firstVisible;
  if (RowIndex(m, value) < 0 || shown < 0 || shown >= m->visibleRows) return false;
  RECT r;
  if (!GetWindowRect(m->listWindow, &r)) return false;
  POINT p = {r.left + kRowInsetX - FRAME_TILE_WIDTH, r.top + FRAME_TILE_HEIGHT * shown + FRAME_TILE_HEIGHT / 2};
  ScreenToClient(g_hWndMain, &p);
  *x = p.x;
  *y = p.y;
  return true;
}

void CommandRowPointAt(int windowX, int windowY, bool caption, int row, int* x, int* y) {
  // The list's rows start half a tile below the menu's place.
  const int menuY = windowY + (caption ? kCaptionHeight : 0);
  *x = windowX + kRowInsetX;
  *y = menuY + FRAME_TILE_HEIGHT / 2 + FRAME_TILE_HEIGHT * row + FRAME_TILE_HEIGHT / 2;
}

void CommandScrollPointAt(int windowX, int windowY, bool caption, int longestRow, bool down, int* x, int* y) {
  // The list menus' layout: a frame of (width + 1) / 2 tiles for a width of the longest row
  // plus two, pushed left to fit the screen, half a tile above the window's menu place; the
  // buttons right of it, 26 x 32, 50 apart.
  const int width = longestRow + 2;
  const int ruleWidth = (width / 2 + 2) * FRAME_TILE_WIDTH;
  const int left = std::min(windowX, 640 - ruleWidth);
  const int frameY = windowY + (caption ? kCaptionHeight : 0) - FRAME_TILE_HEIGHT / 2;
  *x = left + 16 + ((width + 1) / 2 + 1) * FRAME_TILE_WIDTH + 13;
  *y = frameY + 16 + (down ? 50 : 0) + 16;
}

void PumpGameMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    if (m.hwnd && m.hwnd == g_hWndMain)
      Main_WndProc(m.hwnd, m.message, m.wParam, m.lParam);
    else
      DispatchMessageA(&m);
  }
}

bool ScrollToCommandRow(host::HeadlessHost* host, long value) {
  const IMenu* m = MenuOf(TopCommandWindow());
  const LONG row = RowIndex(m, value);
  if (row < 0) return false;
  // One press a row; a menu that cannot scroll further leaves the loop through the count.
  for (LONG presses = m->count; presses > 0; --presses) {
    const bool down = row >= m->firstVisible + m->visibleRows;
    if (!down && row >= m->firstVisible) return true;
    int x, y;
    if (!WindowCentre(down ? m->downButton : m->upButton, &x, &y)) return false;
    LeftClick(host, x, y, true);
  }
  return row >= m->firstVisible && row < m->firstVisible + m->visibleRows;
}

bool ClickCommandRow(host::HeadlessHost* host, long value) {
  int x, y;
  if (!ScrollToCommandRow(host, value) || !CommandRowPoint(TopCommandWindow(), value, &x, &y)) return false;
  LeftClick(host, x, y, true);
  return true;
}

void CancelCommandWindow(host::HeadlessHost* host) {
  Send(host, host::EventType::MouseMove, 8, 240, host::kRight);
  Send(host, host::EventType::MouseDown, 8, 240, host::kRight);
  Send(host, host::EventType::MouseUp, 8, 240, host::kRight);
}

void BattleHand::Step(host::HeadlessHost* host) {
  constexpr uint32_t kLookMs = 300, kRetryMs = 2000, kResultPressMs = 900;
  const uint32_t now = host->Milliseconds();
  if (pressed_) {  // the result screen's press is released a frame later
    Queue(host, host::EventType::MouseUp, 320, 300, host::kLeft);
    pressed_ = false;
    return;
  }
  if (!g_BattleObject) {
    window_ = nullptr;
    inResult_ = false;
    return;
  }
  if (g_BattleObject->mode == BATTLE_MODE_RESULT) {
    if (!inResult_) {  // the first page is shown for a while too
      inResult_ = true;
      pressedAt_ = now;
    }
    if (now - pressedAt_ < kResultPressMs) return;
    Queue(host, host::EventType::MouseMove, 320, 300, host::kLeft);
    Queue(host, host::EventType::MouseDown, 320, 300, host::kLeft);
    pressed_ = true;
    pressedAt_ = now;
    return;
  }
  inResult_ = false;
  ICommandGadget* w = TopCommandWindow();
  if (w != window_) {
    window_ = w;
    since_ = now;
    clicked_ = false;
    return;
  }
  // A click the window did not take (it came too early, say) is given again after a while.
  if (!w || now - since_ < kLookMs || (clicked_ && now - clickedAt_ < kRetryMs)) return;
  long value = -1;
  if (w->kind == COMMAND_LIST_COMMANDS) {
    value = COMMAND_ATTACK;
  } else if (w->kind == COMMAND_LIST_CONFIRM) {
    value = 1;
  } else {
    for (const CommandRow& r : CommandWindowRows(w))
      if (r.enabled && (r.value >= 0 || (value < 0 && r.value == COMMAND_ROW_CLOSE))) {
        value = r.value;
        if (value >= 0) break;
      }
  }
  int x, y;
  if (value < 0 || !CommandRowPoint(w, value, &x, &y)) return;
  LeftClick(host, x, y, false);
  clicked_ = true;
  clickedAt_ = now;
  ++clicks;
}

}  // namespace testkit

// List menus: creation, the list and scroll-button windows, drawing and timed messages.
#include "ui/menu.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/app_globals.h"
#include "media/surface.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/sys/text.h"
#include "platform/win/win.h"

// Runs scrolling list menus whose input and picture take separate paths. Child windows receive the
// mouse and change the hover, pressed and scroll fields, while DrawItems, called as the frame's
// handler, paints rows, highlight and scroll buttons from those fields. Each window finds its menu
// through a pointer in its extra bytes, and ignores menu work while that pointer is null. Events
// go to the menu's handler, which may delete the menu at certain points and then returns FALSE, so
// the code after such a call must not touch the menu.
char g_MenuMessageText[80];

namespace {

constexpr int kListExtraMenu = 0;
// Byte offsets into the extra bytes reserved at class registration: 12 for a button's three words,
// 4 for the list window's one. Both kinds keep the menu pointer at offset 0, which the destructor
// relies on.
constexpr int kButtonExtraMenu = 0, kButtonExtraDirection = 4, kButtonExtraState = 8;
// The values also pick the picture column in DrawItems, so their order must match the frame
// bitmap.
constexpr int kButtonIdle = 0, kButtonPressed = 1, kButtonDisabled = 2;
constexpr int kDirectionUp = 0, kDirectionDown = 1;
constexpr UINT_PTR kRepeatTimer = 1;
constexpr int kCursorArrow = 123, kCursorHand = 106;

bool g_ListClassRegistered = false;
bool g_ButtonClassRegistered = false;

void SetCursorResource(int id) { SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(id))); }

LONG FrameTiles(const IMenu* m) { return m->frame.width; }

// What FALSE means depends on the event. After MENU_HOVER the menu is still used and the change is
// undone; after MENU_BEFORE_DRAW or a click it may already be deleted.
BOOL Send(IMenu* m, int event) { return m->handler(m, event, 0, m->user); }

// The signed cast matters under mouse capture, when the pointer can lie left of or above the
// window: 0xFFFB must read as -5, not 65531.
LONG MouseX(LPARAM lp) { return (SHORT)LOWORD(lp); }
LONG MouseY(LPARAM lp) { return (SHORT)HIWORD(lp); }

bool InsideClient(HWND hwnd, LONG x, LONG y) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

void SetButtonState(HWND button, int state) {
  if (button) SetWindowLongPtrA(button, kButtonExtraState, state);
}

int ButtonState(HWND button) { return (int)GetWindowLongPtrA(button, kButtonExtraState); }

// Byte length of the longest prefix of `text` that fits `room` bytes without splitting a
// double-byte character.
size_t FitOnCharacterBoundary(const char* text, size_t room) {
  size_t i = 0;
  while (text[i]) {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // end. With two double-byte characters and room for 3 bytes, the result is 2.
    size_t step = (IsDBCSLeadByte((BYTE)text[i]) && text[i + 1]) ? 2 : 1;
    if (i + step > room) break;
    i += step;
  }
  return i;
}

}  // namespace

// Keeps the text pointer without copying the string, so the text must stay valid while the item
// may still be drawn. A null rendered surface makes DrawItems build the picture.
MenuItem* MenuItem_Init(MenuItem* item, char* text, DWORD flags, COLORREF colour, UINT_PTR value) {
  item->text = text;
  item->flags = flags;
  item->colour = colour;
  item->value = value;
  item->rendered = nullptr;
  return item;
}

MenuItem* MenuItem_InitDefault(MenuItem* item) { return MenuItem_Init(item, nullptr, 0, 0xffffff, 0); }
MenuItem* MenuItem_InitText(MenuItem* item, char* text) { return MenuItem_Init(item, text, 0, 0xffffff, 0); }
MenuItem* MenuItem_InitNoValue(MenuItem* item, char* text, DWORD flags, COLORREF colour) {
  return MenuItem_Init(item, text, flags, colour, 0);
}

IMenu::IMenu()
    : listWindow(nullptr), upButton(nullptr), downButton(nullptr), flags(0), items(nullptr), count(0),
      visibleRows(0), highlightColour(0), highlightPulse(0), hover(-1), previousHover(-1),
      firstVisible(0), leftPressed(-1), rightPressed(-1), handler(nullptr), user(0), closeTime(0) {}

IMenu::~IMenu() {
  for (LONG i = 0; items && i < count; ++i)
    if (items[i].rendered) {
      items[i].rendered->Release();
      items[i].rendered = nullptr;
    }
  // Clear the window words first: destroying a window may still deliver messages to it.
  HWND windows[] = {listWindow, upButton, downButton};
  listWindow = upButton = downButton = nullptr;
  for (HWND w : windows)
    if (w) {
      // With the pointer cleared, messages sent during destruction go to DefWindowProcA instead of
      // reaching a half-destroyed menu.
      SetWindowLongPtrA(w, 0, 0);
      DestroyWindow(w);
    }
  delete[] items;
  items = nullptr;
}

// FALSE covers both a failed set-up, which leaves the object alive, and a refusal by the handler,
// which deletes it. New calls CreateImpl directly to tell the two apart.
BOOL IMenu::Create(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG n,
                   const MenuItem* rowsIn, MenuHandler h) {
  return CreateImpl(parent, x, y, widthChars, rows, n, rowsIn, h, nullptr);
}

// Builds rows, frame and windows in turn, then announces the menu to its handler. An early failure
// leaves the finished parts for the destructor to free. The deleted flag lives with the caller
// because the menu cannot hold it once it is gone.
BOOL IMenu::CreateImpl(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG n,
                       const MenuItem* rowsIn, MenuHandler h, bool* deleted) {
  if (deleted) *deleted = false;
  if (!h) return FALSE;
  count = n > 0 ? n : 0;
  items = count ? new (std::nothrow) MenuItem[(size_t)count] : nullptr;
  if (count && !items) return FALSE;
  for (LONG i = 0; i < count; ++i) {
    MenuItem_InitDefault(&items[i]);
    if (rowsIn) {
      items[i] = rowsIn[i];
      // The picture belongs to one menu; sharing the source row's pointer would release the same
      // surface twice.
      items[i].rendered = nullptr;
    }
  }

  // A width below 1 means automatic: the longest text in bytes plus 2.
  LONG w = widthChars;
  if (w < 1) {
    w = 0;
    for (LONG i = 0; i < count; ++i)
      if (items[i].text) {
        LONG len = (LONG)std::strlen(items[i].text) + 2;
        if (len > w) w = len;
      }
  }
  // The box may be taller than the list: 5 rows asked for 3 items give a box of 5 and 3 visible
  // rows.
  LONG r = rows < 1 ? count : rows;
  visibleRows = r < count ? r : count;
  // Two characters share one 20-pixel tile, and two tiles go to the border. A width of 10 gives
  // 140 pixels, so a negative x centres the menu at 250 on the 640-pixel screen.
  const LONG ruleWidth = (w / 2 + 2) * FRAME_TILE_WIDTH;
  if (x < 0) x = (640 - ruleWidth) / 2;
  if (y < 0) y = (480 - (visibleRows + 2) * FRAME_TILE_HEIGHT) / 2;
  if (x + ruleWidth > 640) x = 640 - ruleWidth;

  frame.Register(x, y, (w + 1) / 2, r);  // all slots taken: the menu works, undrawn
  hover = previousHover = leftPressed = rightPressed = -1;
  firstVisible = 0;
  highlightColour = 0xc04040;
  highlightPulse = 0;
  frame.SetHandler(DrawItems, this);
  // Set before the windows exist, because WndProc calls the handler once the window word points to
  // this menu.
  handler = h;
  user = 0;
  closeTime = 0;

  if (!g_ListClassRegistered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.cbWndExtra = 4;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = "IMENU";
    if (!RegisterClassA(&wc)) return FALSE;
    g_ListClassRegistered = true;
  }
  const LONG tiles = FrameTiles(this);
  HINSTANCE parentInstance = parent ? (HINSTANCE)GetWindowLongPtrA(parent, GWLP_HINSTANCE) : g_hInstance;
  listWindow = CreateWindowExA(0, "IMENU", "", WS_CHILD, x + FRAME_TILE_WIDTH, y + FRAME_TILE_HEIGHT,
                               tiles * FRAME_TILE_WIDTH, r * FRAME_TILE_HEIGHT, parent, nullptr,
                               parentInstance, nullptr);
  if (!listWindow) return FALSE;
  // Until this call the word is zero, so messages sent during window creation get default
  // handling.
  SetWindowLongPtrA(listWindow, kListExtraMenu, (LONG_PTR)this);
  ShowWindow(listWindow, SW_SHOW);
  UpdateWindow(listWindow);

  if (visibleRows < count) {
    if (!g_ButtonClassRegistered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = ButtonWndProc;
      wc.cbWndExtra = 12;
      wc.hInstance = g_hInstance;
      wc.hCursor = LoadCursorA(g_hInstance, MAKEINTRESOURCEA(kCursorHand));
      wc.lpszClassName = "IBUTTON";
      if (!RegisterClassA(&wc)) return FALSE;
      g_ButtonClassRegistered = true;
    }
    const LONG bx = x + 16 + (tiles + 1) * FRAME_TILE_WIDTH;
    for (int dir = kDirectionUp; dir <= kDirectionDown; ++dir) {
      HWND b = CreateWindowExA(0, "IBUTTON", "", WS_CHILD, bx, y + 16 + (dir == kDirectionDown ? 50 : 0),
                               26, 32, parent, nullptr, parentInstance, nullptr);
      if (!b) return FALSE;
      SetWindowLongPtrA(b, kButtonExtraMenu, (LONG_PTR)this);
      SetWindowLongPtrA(b, kButtonExtraDirection, dir);
      // The list starts at its first row, so there is nothing to scroll up to, while rows remain
      // below.
      SetWindowLongPtrA(b, kButtonExtraState, dir == kDirectionUp ? kButtonDisabled : kButtonIdle);
      ShowWindow(b, SW_SHOW);
      (dir == kDirectionUp ? upButton : downButton) = b;
    }
  }

  // Sent last, so the handler sees a complete menu. A refusal deletes it, and no member may be
  // used afterwards.
  if (!Send(this, MENU_CREATED)) {
    if (deleted) *deleted = true;
    Delete(this);
    return FALSE;
  }
  return TRUE;
}

BOOL IMenu::CreateFromStrings(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, char** strings,
                              MenuHandler h) {
  LONG n = 0;
  while (strings && strings[n]) ++n;
  MenuItem* tmp = n ? new (std::nothrow) MenuItem[(size_t)n] : nullptr;
  if (n && !tmp) return FALSE;
  for (LONG i = 0; i < n; ++i) MenuItem_InitText(&tmp[i], strings[i]);
  BOOL ok = Create(parent, x, y, widthChars, rows, n, tmp, h);
  // Create has copied the rows, so the temporary array can go, but the strings remain the
  // caller's. Only locals are used here, since a refusal may have deleted this menu.
  delete[] tmp;
  return ok;
}

IMenu* IMenu::New(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG n, const MenuItem* rowsIn,
                  MenuHandler h) {
  IMenu* m = new (std::nothrow) IMenu;
  if (!m) return nullptr;
  bool deleted = false;
  if (!m->CreateImpl(parent, x, y, widthChars, rows, n, rowsIn, h, &deleted)) {
    if (!deleted) Delete(m);  // a refused menu was freed by its creation already
    return nullptr;
  }
  SetFocus(m->listWindow);
  return m;
}

void IMenu::Delete(IMenu* menu) { delete menu; }

IMenu* IMenu::DeletingDtor(IMenu* menu, unsigned f) {
  menu->~IMenu();
  if (f & 1) ::operator delete(menu);
  return menu;
}

// Disabling forgets hover and presses and gives up the mouse capture, so that no half-finished
// click survives. The frame drops its cached interior either way, and a menu enabled again
// captures the screen afresh.
void IMenu::Enable(BOOL on) {
  if (!on) {
    hover = previousHover = leftPressed = rightPressed = -1;
    if (listWindow && GetCapture() == listWindow) ReleaseCapture();
    SetCursorResource(kCursorArrow);
  }
  if (listWindow) EnableWindow(listWindow, on);
  frame.SetShown(on);
}

// Scrolls one row per press and repeats while the mouse button is held. The state word controls
// the repeat: pressed keeps it going, idle suspends it, and disabled marks the end of the list.
LRESULT IMenu::ButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  IMenu* m = reinterpret_cast<IMenu*>(GetWindowLongPtrA(hwnd, kButtonExtraMenu));
  if (!m) return DefWindowProcA(hwnd, message, wParam, lParam);
  const int dir = (int)GetWindowLongPtrA(hwnd, kButtonExtraDirection);
  int state = ButtonState(hwnd);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (state == kButtonDisabled) break;
      if (dir == kDirectionDown) {
        ++m->firstVisible;
        SetButtonState(m->upButton, kButtonIdle);
        // With 10 items and 4 visible rows, going from first row 5 to 6 makes 6 + 4 equal 10, so
        // the button turns disabled and the list cannot scroll past its end.
        state = (m->firstVisible + m->visibleRows < m->count) ? kButtonPressed : kButtonDisabled;
      } else {
        --m->firstVisible;
        SetButtonState(m->downButton, kButtonIdle);
        state = (m->firstVisible > 0) ? kButtonPressed : kButtonDisabled;
      }
      SetButtonState(hwnd, state);
      if (state == kButtonDisabled) {
        KillTimer(hwnd, kRepeatTimer);
        if (GetCapture() == hwnd) ReleaseCapture();
      } else {
        SetCapture(hwnd);
        SetTimer(hwnd, kRepeatTimer, 500, nullptr);
      }
      break;
    case WM_TIMER:
      if (state == kButtonPressed) {
        // Reuses the press code for the scroll step. That code sets the timer to 500 ms again, so
        // the next line replaces it with 50 ms for a fast repeat, provided the window still exists
        // and the end was not reached.
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        if (IsWindow(hwnd) && ButtonState(hwnd) == kButtonPressed) SetTimer(hwnd, kRepeatTimer, 50, nullptr);
      }
      break;
    case WM_MOUSEMOVE:
      if (state == kButtonDisabled || !(wParam & MK_LBUTTON)) break;
      if (InsideClient(hwnd, MouseX(lParam), MouseY(lParam))) {
        SetButtonState(hwnd, kButtonPressed);
        SetTimer(hwnd, kRepeatTimer, 500, nullptr);
      } else {
        SetButtonState(hwnd, kButtonIdle);
        // Dragging off the button pauses the repeat; coming back with the mouse button held
        // resumes it after 500 ms.
        KillTimer(hwnd, kRepeatTimer);
      }
      break;
    case WM_LBUTTONUP:
      if (state == kButtonDisabled) break;
      SetButtonState(hwnd, kButtonIdle);
      KillTimer(hwnd, kRepeatTimer);
      if (GetCapture() == hwnd) ReleaseCapture();
      break;
    case WM_COMMAND:
      SendMessageA(GetParent(hwnd), message, wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT IMenu::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  IMenu* m = reinterpret_cast<IMenu*>(GetWindowLongPtrA(hwnd, kListExtraMenu));
  if (!m) return DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_MOUSEMOVE: {
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(hwnd, &pt);
      const LONG tiles = FrameTiles(m);
      if (pt.x < 0 || pt.x >= tiles * FRAME_TILE_WIDTH || pt.y < 0 || pt.y >= m->visibleRows * FRAME_TILE_HEIGHT) {
        // While a row is held the capture stays, so that the release outside the window still
        // arrives here.
        if (m->leftPressed == -1 && m->rightPressed == -1 && GetCapture() == hwnd) ReleaseCapture();
        m->hover = -1;
        SetCursorResource(kCursorArrow);
      } else {
        // With first row 4, a pointer at y 50 gives 4 + 50 / 24 = row 6.
        LONG h = m->firstVisible + pt.y / FRAME_TILE_HEIGHT;
        // While a row is pressed no other row can become the hover, so releasing over a different
        // row is no click.
        if ((m->flags & MENU_DISABLED) || h >= m->count || (m->items[h].flags & MENUITEM_DISABLED) ||
            (m->leftPressed != -1 && m->leftPressed != h) || (m->rightPressed != -1 && m->rightPressed != h))
          h = -1;
        m->hover = h;
        // Capture is taken without any press, so that the move which leaves the window is also
        // delivered and clears the hover.
        if (GetCapture() != hwnd) SetCapture(hwnd);
        SetCursorResource(h >= 0 ? kCursorHand : kCursorArrow);
      }
      if (m->hover != m->previousHover) {
        if (!Send(m, MENU_HOVER))
          m->hover = m->previousHover;
        else
          m->highlightPulse = 0;
      }
      m->previousHover = m->hover;
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      const bool left = message == WM_LBUTTONDOWN;
      if (Send(m, left ? MENU_LEFT_DOWN : MENU_RIGHT_DOWN) && m->hover >= 0)
        (left ? m->leftPressed : m->rightPressed) = m->hover;
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const bool left = message == WM_LBUTTONUP;
      if (!Send(m, left ? MENU_LEFT_UP : MENU_RIGHT_UP)) break;
      LONG& pressed = left ? m->leftPressed : m->rightPressed;
      if (m->hover >= 0 && m->hover == pressed) {
        // The reference to the pressed field points into the menu, so it must not be written after
        // a refusal.
        if (!Send(m, left ? MENU_LEFT_CLICK : MENU_RIGHT_CLICK)) return 0;  // the menu is gone
      }
      pressed = -1;
      // A fresh mouse move recomputes the hover now that no row is held.
      POINT pt;
      GetCursorPos(&pt);
      SetCursorPos(pt.x, pt.y);
      break;
    }
    case WM_COMMAND:
      SendMessageA(GetParent(hwnd), message, wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int IMenu::DrawItems(IFrame* frame, IDDSurface* target, DWORD dt, void* context) {
  IMenu* m = static_cast<IMenu*>(context);
  (void)frame;
  if (!Send(m, MENU_BEFORE_DRAW)) return 1;  // the handler may have deleted the menu
  // Tested after the event, so a timed menu can close even when there is no surface to draw on.
  if (!target) return 1;
  const LONG x = m->frame.x, y = m->frame.y, W = m->frame.width;

  if (m->upButton && m->downButton && g_FrameBitmap) {
    const LONG mx = x - 15 + (W + 2) * FRAME_TILE_WIDTH;
    const int upState = ButtonState(m->upButton), downState = ButtonState(m->downButton);
    // Each state's picture is 80 pixels right of the one before: state 2 reads x from 168 to 216.
    RECT up = {8 + 80 * upState, 88, 8 + 80 * upState + 48, 88 + 38};
    RECT down = {8 + 80 * downState, 126, 8 + 80 * downState + 48, 126 + 38};
    target->BltFast(mx, y + 12, g_FrameBitmap, &up, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    target->BltFast(mx, y + 50, g_FrameBitmap, &down, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
  }

  if (m->hover >= 0) {
    m->highlightPulse += dt;
    // A cosine with a period of 1500 ms: the factor is 1 at 0 ms, 0.5 at 375 and 0 at 750, where
    // the bar adds nothing. A new hover resets the pulse and so starts at full brightness.
    const double k = (std::cos(2.0 * M_PI * (double)(m->highlightPulse % 1500) / 1500.0) + 1.0) / 2.0;
    const COLORREF c = m->highlightColour;
    const COLORREF scaled = RGB((BYTE)(GetRValue(c) * k), (BYTE)(GetGValue(c) * k), (BYTE)(GetBValue(c) * k));
    const LONG top = y + FRAME_TILE_HEIGHT + FRAME_TILE_HEIGHT * (m->hover - m->firstVisible);
    RECT bar = {x + FRAME_TILE_WIDTH, top, x + FRAME_TILE_WIDTH + W * FRAME_TILE_WIDTH, top + FRAME_TILE_HEIGHT};
    target->FillAdd(&bar, scaled);
  }

  LOGFONTA font = g_TextFont;
  font.lfWeight = 700;
  for (LONG i = 0; i < m->visibleRows; ++i) {
    const LONG row = m->firstVisible + i;
    if (row < 0 || row >= m->count) continue;
    MenuItem& item = m->items[row];
    if (!item.text) continue;
    // The text is drawn once and its picture reused, so a later change of text or colour shows
    // only after the surface is released and the pointer nulled.
    if (!item.rendered) {
      SIZE size = {0, 0};
      target->SetFont(&font, 20);
      target->GetTextExtent(item.text, &size);
      target->ReleaseFont();
      IDDSurface* s = nullptr;
      // The 2 extra pixels hold the shadow's offset. On failure the row is left out of this frame
      // and tried again at the next.
      if (DD_CreateSurface((uint32_t)(size.cx + 2), (uint32_t)(size.cy + 2), 0, &s) < 0 || !s) continue;
      s->Fill(nullptr, 0);
      // Black is the transparent colour, so only the letters are copied; the shadow's 0x101010
      // differs from it and stays visible.
      s->SetColorKeyRGB(0);
      s->SetBkMode(TRANSPARENT);
      s->SetFont(&font, 20);
      s->SetTextColor(0x101010);
      IDDSurface::DrawText(s, 2, 2, "%s", item.text);
      s->SetTextColor(item.colour);
      IDDSurface::DrawText(s, 0, 0, "%s", item.text);
      s->ReleaseFont();
      item.rendered = s;
    }
    target->BltFast(x + FRAME_TILE_WIDTH, y + 26 + FRAME_TILE_HEIGHT * i, item.rendered, nullptr,
                    DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
  }
  // The result can be ignored because the menu is not touched again.
  Send(m, MENU_AFTER_DRAW);
  return 1;
}

// Creation stores the current time, ShowMessage adds the delay, and the check before each draw
// deletes the menu once that time is reached. A zero closeTime turns the check off.
BOOL IMenu::TimedCloseHandler(IMenu* menu, int event, int, UINT_PTR) {
  if (event == MENU_CREATED) {
    menu->closeTime = timeGetTime();
  } else if (event == MENU_BEFORE_DRAW && menu->closeTime != 0 && timeGetTime() >= menu->closeTime) {
    Delete(menu);
    return FALSE;
  }
  return TRUE;
}

IMenu* IMenu::ShowMessage(HWND parent, LONG x, LONG y, const char* text, DWORD delayMs) {
  const char* src = text ? text : "";
  // The row points into the shared buffer, so the text is cut to 79 bytes plus the terminator, and
  // a later message overwrites it. A row drawn before that keeps its finished picture.
  size_t n = FitOnCharacterBoundary(src, sizeof(g_MenuMessageText) - 1);
  std::memcpy(g_MenuMessageText, src, n);
  g_MenuMessageText[n] = 0;
  MenuItem row;
  MenuItem_Init(&row, g_MenuMessageText, MENUITEM_DISABLED, 0xffffff, 0);
  IMenu* m = New(parent, x, y, -1, 1, 1, &row, TimedCloseHandler);
  if (!m) return nullptr;
  // A menu created at 10000 with a delay of 3000 closes at the first draw from 13000 on; without a
  // delay it stays until something else deletes it.
  if (delayMs > 0)
    m->closeTime += delayMs;
  else
    m->closeTime = 0;
  return m;
}

// The message queue: posted messages, host input routed to windows, WM_QUIT, WM_PAINT and
// WM_TIMER made when nothing else waits, keyboard state, the default window procedure and
// nested modal loops.
#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/win/internal.h"

namespace win {

namespace {

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  uint32_t due;
  TIMERPROC proc;
};

std::deque<MSG> g_posted;
std::deque<host::Event> g_input;  // host input not yet turned into messages
std::vector<Timer> g_timers;
UINT_PTR g_nextTimerId = 0x7F00;
bool g_quitPending = false;
int g_quitCode = 0;
DWORD g_lastTime = 0;
int g_buttons = 0;  // MK_ bits of the mouse buttons held

// The text the host gave for the last key-down retrieved, turned into WM_CHAR by
// TranslateMessage (so typed words follow the player's keyboard layout).
struct KeyText {
  HWND hwnd = nullptr;
  WPARAM vk = 0;
  DWORD time = 0;
  std::string cp932;
  bool valid = false;
} g_keyText;

uint8_t g_asyncDown[256];  // the keys as they are now, before their messages are taken

// Last window the mouse was over, for WM_SETCURSOR.
HWND g_hover = nullptr;

}  // namespace

std::string Utf8ToCp932Lossy(const char* utf8);

uint8_t g_keyDown[256];
uint8_t g_keyToggled[256];
bool g_menuKeyArmed = false;

host::Host* Host() { return host::Current(); }
uint32_t Now() { return Host() ? Host()->Milliseconds() : 0; }

void PostInternal(const MSG& m) { g_posted.push_back(m); }
void InjectInput(const host::Event& e) { g_input.push_back(e); }

void WindowDestroyed(Window* w) {
  HWND h = w->handle;
  g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                [h](const Timer& t) { return t.hwnd == h; }),
                 g_timers.end());
  g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(),
                                [h](const MSG& m) { return m.hwnd == h; }),
                 g_posted.end());
  if (g_hover == h) g_hover = nullptr;
}

void ResetQueue() {
  g_posted.clear();
  g_input.clear();
  g_timers.clear();
  g_quitPending = false;
  g_quitCode = 0;
  g_buttons = 0;
  g_hover = nullptr;
  g_keyText = KeyText();
  std::memset(g_keyDown, 0, sizeof g_keyDown);
  std::memset(g_keyToggled, 0, sizeof g_keyToggled);
  std::memset(g_asyncDown, 0, sizeof g_asyncDown);
  g_menuKeyArmed = false;
}

namespace {

int KeyFlags() {
  int f = g_buttons;
  if (g_keyDown[VK_SHIFT]) f |= MK_SHIFT;
  if (g_keyDown[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

// Screen position of a host event: the main window's client, or an extra host window's.
POINT EventToScreen(const host::Event& e, Window** hostTarget) {
  *hostTarget = nullptr;
  if (e.window) {
    for (Window* t : TopLevels())
      if (t->hostWindow == e.window && !t->dead) {
        *hostTarget = t;
        POINT o = ClientOrigin(t);
        return POINT{o.x + e.x, o.y + e.y};
      }
  }
  if (g_main) {
    POINT o = ClientOrigin(g_main);
    return POINT{o.x + e.x, o.y + e.y};
  }
  return POINT{e.x, e.y};
}

// The key table as of the message being taken: TranslateMessage and GetKeyState read it,
// GetAsyncKeyState reads the live one.
void UpdateKeyState(const host::Event& e) {
  static const int kButtons[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  if (e.type == host::EventType::KeyDown || e.type == host::EventType::KeyUp) {
    bool down = e.type == host::EventType::KeyDown;
    uint32_t vk = e.vk & 0xFF;
    g_asyncDown[vk] = down;
    if (vk == VK_SHIFT) g_asyncDown[VK_LSHIFT] = down;
    if (vk == VK_CONTROL) g_asyncDown[VK_LCONTROL] = down;
    if (vk == VK_MENU) g_asyncDown[VK_LMENU] = down;
  }
  if ((e.type == host::EventType::MouseDown || e.type == host::EventType::MouseUp) &&
      e.button >= 0 && e.button <= 2)
    g_asyncDown[kButtons[e.button]] = e.type == host::EventType::MouseDown;
}

// Also the pointer's position: GetCursorPos answers where it was for the message being taken,
// so scripted input that arrives at once is seen move by move.
void UpdateSyncKeyState(const host::Event& e) {
  if (e.type == host::EventType::MouseMove || e.type == host::EventType::MouseDown ||
      e.type == host::EventType::MouseUp || e.type == host::EventType::MouseWheel) {
    Window* t;
    g_cursorPos = EventToScreen(e, &t);
  }
  if (e.type == host::EventType::KeyDown || e.type == host::EventType::KeyUp) {
    uint32_t vk = e.vk & 0xFF;
    bool down = e.type == host::EventType::KeyDown;
    if (down && !g_keyDown[vk]) g_keyToggled[vk] ^= 1;
    g_keyDown[vk] = down;
    // The left/right forms follow the generic ones the hosts send.
    if (vk == VK_SHIFT) g_keyDown[VK_LSHIFT] = down;
    if (vk == VK_CONTROL) g_keyDown[VK_LCONTROL] = down;
    if (vk == VK_MENU) g_keyDown[VK_LMENU] = down;
  } else if (e.type == host::EventType::MouseDown || e.type == host::EventType::MouseUp) {
    static const int kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static const int kMk[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    if (e.button < 0 || e.button > 2) return;
    bool down = e.type == host::EventType::MouseDown;
    g_keyDown[kVk[e.button]] = down;
    if (down) g_buttons |= kMk[e.button];
    else g_buttons &= ~kMk[e.button];
  }
}

void PumpHost() {
  host::Host* h = Host();
  if (!h) return;
  host::Event e;
  while (h->PollEvent(&e)) {
    UpdateKeyState(e);
    g_input.push_back(e);
  }
}

MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Now();
  m.pt = g_cursorPos;
  return m;
}

bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (lo || hi) {
    if (m.message < lo || m.message > hi) return false;
  }
  if (!filter) return true;
  if (filter == (HWND)-1) return m.hwnd == nullptr;
  Window* f = Lookup(filter);
  Window* w = Lookup(m.hwnd);
  return f && w && IsDescendant(f, w);
}

// Where a mouse event at `screen` goes: the capture, else the window under it. `hit` says
// which part of that window; disabled windows get nothing (null).
Window* RouteMouse(POINT screen, Window* hostTarget, int* hit) {
  *hit = HTCLIENT;
  if (g_capture && !g_capture->dead) return g_capture;
  Window* top = hostTarget ? hostTarget : TopLevelAt(screen);
  if (!top) return nullptr;
  if (top->style & WS_DISABLED) return nullptr;
  RECT c = ClientRectOnScreen(top);
  if (screen.x >= c.left && screen.x < c.right && screen.y >= c.top && screen.y < c.bottom)
    return ChildAt(top, screen);
  int item;
  if (MenuBarHitTest(top, screen, &item)) *hit = HTMENU;
  else {
    RECT r = WindowRectOnScreen(top);
    Frame f = NonClientOf(top);
    int captionBottom = r.top + f.top - (top->menu ? kMenuBarHeight : 0);
    if ((top->style & WS_CAPTION) == WS_CAPTION && screen.y < captionBottom &&
        screen.y >= r.top + f.left) {
      *hit = (top->style & WS_SYSMENU) && screen.x >= r.right - f.right - 18 ? HTCLOSE : HTCAPTION;
    } else {
      *hit = HTBORDER;
    }
  }
  return top;
}

bool SendSetCursor(Window* w, int hit, UINT mouseMsg) {
  // An open menu shows the arrow wherever the pointer is.
  if (MenuLoopActive()) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return true;
  }
  return CallProc(w, WM_SETCURSOR, (WPARAM)w->handle, MAKELPARAM(hit, mouseMsg)) != 0;
}

// Turns one host event into a message; false when it makes none (it is then dropped).
bool InputToMessage(const host::Event& e, MSG* out, bool remove) {
  using host::EventType;
  switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp: {
      Window* target = g_focus ? g_focus : g_active;
      if (!target || target->dead) return false;
      bool down = e.type == EventType::KeyDown;
      uint32_t vk = e.vk & 0xFF;
      bool alt = g_keyDown[VK_MENU] != 0;
      bool sys = vk == VK_F10 || vk == VK_MENU || (alt && !g_keyDown[VK_CONTROL]);
      UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      LPARAM lp = 1;
      if (alt) lp |= (LPARAM)1 << 29;
      if (!down || e.repeat) lp |= (LPARAM)1 << 30;
      if (!down) lp |= (LPARAM)1 << 31;
      *out = Make(target->handle, msg, vk, lp);
      // Any other key pressed meanwhile means Alt or F10 no longer open the menu on release.
      if (remove && down && vk != VK_MENU && vk != VK_F10) g_menuKeyArmed = false;
      if (remove && down) {
        g_keyText = KeyText();
        g_keyText.hwnd = target->handle;
        g_keyText.vk = vk;
        g_keyText.time = out->time;
        g_keyText.valid = true;
        // The host's text for this key follows it.
        while (!g_input.empty() && g_input.front().type == EventType::Text) {
          g_keyText.cp932 += Utf8ToCp932Lossy(g_input.front().text);
          g_input.pop_front();
        }
      }
      return true;
    }
    case EventType::Text: {
      // Text without a key (scripted typing, composed characters): characters at once.
      Window* target = g_focus ? g_focus : g_active;
      if (!target || target->dead) return false;
      std::string s = Utf8ToCp932Lossy(e.text);
      if (s.empty()) return false;
      *out = Make(target->handle, WM_CHAR, (BYTE)s[0], 1);
      if (remove)
        for (size_t i = 1; i < s.size(); ++i) PostInternal(Make(target->handle, WM_CHAR, (BYTE)s[i], 1));
      return true;
    }
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseWheel: {
      Window* hostTarget;
      POINT screen = EventToScreen(e, &hostTarget);
      int hit;
      Window* w = RouteMouse(screen, hostTarget, &hit);
      if (!w) return false;
      UINT msg = WM_MOUSEMOVE;
      if (e.type == EventType::MouseDown || e.type == EventType::MouseUp) {
        static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        if (e.button < 0 || e.button > 2) return false;
        msg = e.type == EventType::MouseDown ? kDown[e.button] : kUp[e.button];
      } else if (e.type == EventType::MouseWheel) {
        msg = WM_MOUSEWHEEL;
      }
      if (msg == WM_MOUSEWHEEL) {
        // The wheel scrolls what lies under the pointer (a log box beside a focused button);
        // children that do not scroll pass it up to their parents.
        *out = Make(w->handle, msg, MAKEWPARAM(KeyFlags(), e.wheel * WHEEL_DELTA),
                    MAKELPARAM(screen.x, screen.y));
        return true;
      }
      if (hit != HTCLIENT) {
        // The non-client part: the menu bar, the caption; never a WM_MOUSEMOVE.
        UINT nc = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP) return false;
        if (remove) {
          g_hover = w->handle;
          if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
            SendSetCursor(w, hit, msg);
          if (!Lookup(w->handle)) return false;
        }
        *out = Make(w->handle, nc, (WPARAM)hit, MAKELPARAM(screen.x, screen.y));
        return true;
      }
      if (remove && !g_capture) {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
          Window* top = TopLevelOf(w);
          if (top != g_active) ActivateWindow(top);
        }
        g_hover = w->handle;
        if (Lookup(w->handle)) SendSetCursor(w, HTCLIENT, msg);
        if (!Lookup(w->handle)) return false;
      }
      POINT o = ClientOrigin(w);
      *out = Make(w->handle, msg, (WPARAM)KeyFlags(),
                  MAKELPARAM(screen.x - o.x, screen.y - o.y));
      return true;
    }
    case EventType::Moved:
      if (remove) MainMovedByHost(e.x, e.y);
      return false;
    case EventType::FocusGained:
      if (remove) {
        // Coming back from the task bar restores a minimised main window.
        if (g_main && g_main->minimised) ShowWindow(g_main->handle, SW_RESTORE);
        Window* a = g_active;
        if (!a || a->dead) a = g_main;
        if (a) ActivateWindow(a);
        ActivateApp(true);
      }
      return false;
    case EventType::FocusLost:
      if (remove) ActivateApp(false);
      return false;
    case EventType::CloseRequest: {
      // The host window's close button reaches the window as the system close command.
      Window* target = g_main;
      if (e.window)
        for (Window* t : TopLevels())
          if (t->hostWindow == e.window) target = t;
      // A disabled window (the owner of a modal dialog) does not answer its close button.
      if (!target || target->dead || (target->style & WS_DISABLED)) return false;
      *out = Make(target->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    }
  }
  return false;
}

Window* FindPaintTarget(Window* w, HWND filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->needPaint) {
    MSG m = Make(w->handle, WM_PAINT, 0, 0);
    if (Matches(m, filter, 0, 0)) return w;
  }
  for (Window* c : w->children)
    if (Window* t = FindPaintTarget(c, filter)) return t;
  return nullptr;
}

bool Peek(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags, bool idle) {
  bool remove = (flags & PM_REMOVE) != 0;
  PumpHost();
  // Posted messages first, in order.
  for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
    if (!Matches(*it, filter, lo, hi)) continue;
    *out = *it;
    if (remove) g_posted.erase(it);
    return true;
  }
  // Then host input, routed now so that capture set by an earlier message counts.
  while (!g_input.empty()) {
    host::Event e = g_input.front();
    MSG m;
    if (!InputToMessage(e, &m, false)) {
      g_input.pop_front();
      UpdateSyncKeyState(e);
      InputToMessage(e, &m, true);  // activation events act without a message
      continue;
    }
    if (!Matches(m, filter, lo, hi)) break;  // input keeps its order: a filter does not skip it
    if (!remove) {
      *out = m;
      return true;
    }
    g_input.pop_front();
    UpdateSyncKeyState(e);
    if (!InputToMessage(e, &m, true)) continue;
    *out = m;
    return true;
  }
  if (g_quitPending && (!filter || filter == (HWND)-1) && (!lo && !hi ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *out = Make(nullptr, WM_QUIT, (WPARAM)g_quitCode, 0);
    if (remove) g_quitPending = false;
    return true;
  }
  if (!lo || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    for (Window* t : TopLevels()) {
      if (t->minimised) continue;
      if (Window* w = FindPaintTarget(t, filter)) {
        *out = Make(w->handle, WM_PAINT, 0, 0);
        return true;
      }
    }
  }
  if (!lo || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    uint32_t now = Now();
    for (Timer& t : g_timers) {
      if ((int32_t)(now - t.due) < 0) continue;
      MSG m = Make(t.hwnd, WM_TIMER, t.id, (LPARAM)t.proc);
      if (!Matches(m, filter, lo, hi)) continue;
      if (remove) t.due = now + t.interval;  // re-armed from when it is taken
      *out = m;
      return true;
    }
  }
  FlushOverlay();
  if (idle && Host()) Host()->Idle();
  return false;
}

}  // namespace

}  // namespace win

using namespace win;

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  MSG m;
  if (!Peek(&m, hwnd, filterMin, filterMax, remove, true)) return FALSE;
  g_lastTime = m.time;
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MSG m;
  for (;;) {
    if (Peek(&m, hwnd, filterMin, filterMax, PM_REMOVE, false)) break;
    host::Host* h = Host();
    // Nothing can ever arrive on a headless host that nobody drives: fail instead of hanging.
    if (!h || !h->Idle()) return -1;
  }
  g_lastTime = m.time;
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  host::Host* h = Host();
  if (!h) return FALSE;
  h->WaitEvent(1);
  return TRUE;
}

namespace {

// Characters of a key that has no host text (scripted keys, Return, Tab, Backspace, Escape).
int CharOfKey(WPARAM vk) {
  bool shift = g_keyDown[VK_SHIFT] != 0;
  bool ctrl = g_keyDown[VK_CONTROL] != 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return (int)(vk - 'A' + 1);
    bool upper = shift != (g_keyToggled[VK_CAPITAL] != 0);
    return upper ? (int)vk : (int)(vk + 32);
  }
  if (ctrl) return -1;
  if (vk >= '0' && vk <= '9' && !shift) return (int)vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return (int)('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
  }
  return -1;
}

}  // namespace

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  if (!Lookup(msg->hwnd)) return FALSE;
  bool sys = msg->message == WM_SYSKEYDOWN;
  UINT charMsg = sys ? WM_SYSCHAR : WM_CHAR;
  std::string chars;
  bool fromHost = g_keyText.valid && g_keyText.hwnd == msg->hwnd && g_keyText.vk == msg->wParam &&
                  g_keyText.time == msg->time;
  if (fromHost && !g_keyText.cp932.empty()) {
    chars = g_keyText.cp932;
  } else {
    int c = CharOfKey(msg->wParam);
    // A host that reports text for printable keys gave none: the key made no character.
    if (c < 0) return FALSE;
    chars.assign(1, (char)c);
  }
  if (fromHost) g_keyText.valid = false;
  for (char c : chars) {
    MSG m = *msg;
    m.message = charMsg;
    m.wParam = (BYTE)c;
    PostInternal(m);
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = (TIMERPROC)msg->lParam;
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  Window* w = Lookup(msg->hwnd);
  if (!w) return 0;
  LRESULT r = CallProc(w, msg->message, msg->wParam, msg->lParam);
  // A paint handler that drew nothing still leaves the window valid, so WM_PAINT cannot
  // starve the idle passes.
  if (msg->message == WM_PAINT)
    if (Window* again = Lookup(msg->hwnd)) again->needPaint = false;
  return r;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !Lookup(hwnd)) return FALSE;
  if (message == WM_QUIT && !hwnd) {
    PostQuitMessage((int)wParam);
    return TRUE;
  }
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Now();
  m.pt = g_cursorPos;
  PostInternal(m);
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  return CallProc(w, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  g_quitPending = true;
  g_quitCode = exitCode;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Lookup(hwnd);
  if (!proc) return 0;
  if (!w) return proc(hwnd, message, wParam, lParam);
  return CallProcWith(proc, w, message, wParam, lParam);
}

DWORD GetMessageTime() { return g_lastTime; }
LONG GetMessagePos() { return MAKELONG(g_cursorPos.x, g_cursorPos.y); }

// ---- timers ---------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (hwnd && !Lookup(hwnd)) return 0;
  if (elapseMs < 10) elapseMs = 10;
  if (!hwnd) {
    // Timers without a window get a fresh id, unless an existing one is named.
    bool known = false;
    for (auto& t : g_timers) known |= (!t.hwnd && t.id == id);
    if (!known) id = g_nextTimerId++;
  }
  uint32_t due = Now() + elapseMs;
  for (auto& t : g_timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = elapseMs;
      t.due = due;
      t.proc = proc;
      return hwnd ? (id ? id : 1) : id;
    }
  g_timers.push_back(Timer{hwnd, id, elapseMs, due, proc});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < g_timers.size(); ++i)
    if (g_timers[i].hwnd == hwnd && g_timers[i].id == id) {
      g_timers.erase(g_timers.begin() + (ptrdiff_t)i);
      return TRUE;
    }
  return FALSE;
}

// ---- keyboard state -------------------------------------------------------------------------

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return g_asyncDown[vk] ? (SHORT)0x8000 : 0;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  int v = (g_keyDown[vk] ? 0x8000 : 0) | (g_keyToggled[vk] ? 1 : 0);
  return (SHORT)v;
}

// ---- painting -------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, LPCRECT, BOOL) {
  if (!hwnd) {
    for (Window* t : TopLevels()) InvalidateRect(t->handle, nullptr, TRUE);
    return TRUE;
  }
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  // A window's children are drawn over it, so they are drawn again after it.
  std::vector<Window*> stack{w};
  while (!stack.empty()) {
    Window* x = stack.back();
    stack.pop_back();
    x->needPaint = true;
    for (Window* c : x->children) stack.push_back(c);
  }
  MarkDrawn(w);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  w->needPaint = false;
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN, UINT flags) {
  if (flags & RDW_FRAME)
    if (Window* w = Lookup(hwnd)) w->needFrame = true;
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, TRUE);
  if (flags & RDW_UPDATENOW) {
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    std::vector<HWND> order;
    std::vector<Window*> stack{w};
    while (!stack.empty()) {
      Window* x = stack.back();
      stack.pop_back();
      order.push_back(x->handle);
      for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(*it);
    }
    for (HWND h : order) UpdateWindow(h);
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (rect) {
    if (w->needPaint) GetClientRect(hwnd, rect);
    else *rect = RECT{0, 0, 0, 0};
  }
  return w->needPaint;
}

// ---- nested loops ---------------------------------------------------------------------------

namespace win {

bool RunModalLoop(bool* done, Window* dialog, bool (*filter)(MSG* m, void* user), void* user,
                  bool (*idle)(void* user)) {
  HWND dh = dialog ? dialog->handle : nullptr;
  while (!*done) {
    MSG m;
    if (Peek(&m, nullptr, 0, 0, PM_REMOVE, false)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage((int)m.wParam);  // for the outer loop
        return false;
      }
      if (filter && filter(&m, user)) continue;
      if (dh && Lookup(dh) && IsDialogMessageA(dh, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    if (idle && idle(user)) continue;
    host::Host* h = Host();
    if (!h || !h->Idle()) return false;  // nothing will ever happen
  }
  return true;
}

}  // namespace win

// ---- the default window procedure -----------------------------------------------------------

namespace win {
LRESULT DefaultTextMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  bool handled = false;
  LRESULT tr = DefaultTextMessage(w, message, wParam, lParam, &handled);
  if (handled) return tr;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETCURSOR: {
      UINT hit = LOWORD(lParam);
      if (w->parent && (w->parent->style & WS_VISIBLE)) {
        if (CallProc(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (!Lookup(hwnd)) return TRUE;
      }
      if (hit == HTCLIENT) {
        if (w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;
      }
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      return 1;
    case WM_MOUSEWHEEL:
      if (w->parent && !(w->style & WS_POPUP)) return CallProc(w->parent, message, wParam, lParam);
      return 0;
    case WM_GETMINMAXINFO:
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTMENU) {
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
      } else if (wParam == HTCLOSE) {
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageA(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        case SC_MOUSEMENU: {
          POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          int item;
          Window* top = TopLevelOf(w);
          if (MenuBarHitTest(top, p, &item)) RunMenuBarLoop(top, item, false, 0);
          return 0;
        }
        case SC_KEYMENU: {
          Window* top = TopLevelOf(w);
          if (top->menu) RunMenuBarLoop(top, -1, true, (WPARAM)lParam);
          return 0;
        }
      }
      return 0;
    case WM_SYSKEYDOWN:
      g_menuKeyArmed = wParam == VK_MENU || wParam == VK_F10;
      if (wParam == VK_F4 && (lParam & ((LPARAM)1 << 29))) {
        Window* top = TopLevelOf(w);
        PostMessageA(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_KEYDOWN:
      g_menuKeyArmed = false;
      return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      // Alt or F10 pressed and released alone opens the menu bar from the keyboard.
      if (g_menuKeyArmed && (wParam == VK_MENU || wParam == VK_F10)) {
        g_menuKeyArmed = false;
        Window* top = TopLevelOf(w);
        if (top->menu) SendMessageA(top->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      if (g_keyDown[VK_MENU]) {
        Window* top = TopLevelOf(w);
        if (top->menu) SendMessageA(top->handle, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wParam);
      }
      return 0;
  }
  return 0;
}

// Window classes and windows: creation and destruction, the tree, geometry, styles and words,
// visibility, enabling, focus, capture and activation.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/win/internal.h"

namespace win {

namespace {

// Holds the class records, which windows point to by raw pointer through `cls`. Each record sits
// behind its own unique_ptr, so its address stays the same when the vector grows or an earlier
// entry is erased.
std::vector<std::unique_ptr<WindowClass>> g_classes;
// Owns the Window records by handle. An entry can outlast its window: a dead one stays while a
// call into its procedure is still running, which is why Lookup tests `dead` and LookupAny does
// not.
std::unordered_map<uintptr_t, Window*> g_handles;
// Kept in z-order from bottom to top, so the last element is the topmost window. Raising a window
// means erasing it and pushing it to the back; hit-testing walks the list from the end. The
// `children` lists use the same order.
std::vector<Window*> g_topLevels;
// Only counts up, in steps of 4, and ResetWindows leaves it alone. A handle kept from a destroyed
// window therefore finds nothing instead of a newer window.
uintptr_t g_nextHandle = 0x10010;
bool g_movingByHost = false;  // a move the host reported is not told back to it

// Folds only the letters A to Z; other bytes, such as those of multi-byte text, must match
// exactly. A null name matches nothing.
bool NameEq(const std::string& a, const char* b) {
  if (!b) return false;
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (char)(y + 32);
    if (x != y) return false;
  }
  return true;
}

WindowClass* FindClass(const char* name) {
  if (!name) return nullptr;
  // A class name may be a small number carried in the pointer, which must be caught before it is
  // read as a string. 0x8002 is turned into the dialog class name; other numbers find no class.
  if (IS_INTRESOURCE(name)) {
    if ((ULONG_PTR)name == 0x8002) name = "#32770";
    else return nullptr;
  }
  for (auto& c : g_classes)
    if (NameEq(c->name, name)) return c.get();
  return nullptr;
}

void FreeWindow(Window* w) { delete w; }

}  // namespace

Window* g_focus = nullptr;
Window* g_capture = nullptr;
Window* g_active = nullptr;
Window* g_main = nullptr;
bool g_appActive = false;
POINT g_cursorPos = {0, 0};

// The check to repeat after each message sent: a handler may destroy the window, so callers keep
// the handle and look it up again before they touch the record. Handle 0 is never in the table and
// gives null.
Window* Lookup(HWND hwnd) {
  auto it = g_handles.find((uintptr_t)hwnd);
  if (it == g_handles.end() || it->second->dead) return nullptr;
  return it->second;
}

Window* LookupAny(HWND hwnd) {
  auto it = g_handles.find((uintptr_t)hwnd);
  return it == g_handles.end() ? nullptr : it->second;
}

std::vector<Window*>& TopLevels() { return g_topLevels; }

// Counts nested calls in `busy` so that a window destroyed from within its own procedure outlives
// the call. With one call running, DestroyWindow sees busy 1 and leaves the record; the count
// drops to 0 here and the record is then erased and freed. Callers must not use `w` afterwards
// without a new Lookup.
LRESULT CallProcWith(WNDPROC proc, Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc || !w) return 0;
  HWND h = w->handle;
  ++w->busy;
  LRESULT r = proc(h, message, wParam, lParam);
  if (--w->busy == 0 && w->dead) {
    g_handles.erase((uintptr_t)h);
    FreeWindow(w);
  }
  return r;
}

// Unlike CallProcWith, this sends nothing to a dead window and answers 0. DestroyTree therefore
// sets `dead` only after its last message.
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!w || w->dead) return 0;
  return CallProcWith(w->proc, w, message, wParam, lParam);
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

bool IsDescendant(Window* ancestor, Window* w) {
  for (; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

bool IsReallyVisible(Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Looks at every ancestor as well, so a control inside a disabled dialog counts as disabled.
// IsWindowEnabled reads only the window's own bit.
bool IsReallyEnabled(Window* w) {
  for (; w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

Frame NonClient(DWORD style, DWORD exStyle, bool child, bool menu) {
  Frame f = {0, 0, 0, 0};
  int edge = 0;
  if (style & WS_THICKFRAME) edge = kThickFrame;
  else if ((style & WS_CAPTION) || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    edge = kDialogFrame;
  else if (style & WS_BORDER) edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  f.left = f.right = f.top = f.bottom = edge;
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; one
  // of them alone adds no caption height.
  if ((style & WS_CAPTION) == WS_CAPTION)
    f.top += (exStyle & WS_EX_TOOLWINDOW) ? kToolCaptionHeight : kCaptionHeight;
  // The menu row lies above the client area and only windows without a parent get one.
  if (menu && !child) f.top += kMenuBarHeight;
  return f;
}

Frame NonClientOf(Window* w) {
  return NonClient(w->style, w->exStyle, w->parent != nullptr, w->menu != nullptr);
}

// A child's `rect` is relative to its parent's client area, a top-level one's to the screen. This
// and ClientOrigin call each other up the tree: with the parent's client origin at (103, 72), a
// child at (10, 10) starts at (113, 82) on the screen.
RECT WindowRectOnScreen(Window* w) {
  RECT r = w->rect;
  if (w->parent) {
    POINT o = ClientOrigin(w->parent);
    r.left += o.x, r.right += o.x, r.top += o.y, r.bottom += o.y;
  }
  return r;
}

POINT ClientOrigin(Window* w) {
  RECT r = WindowRectOnScreen(w);
  Frame f = NonClientOf(w);
  return POINT{r.left + f.left, r.top + f.top};
}

RECT ClientRectOnScreen(Window* w) {
  RECT r = WindowRectOnScreen(w);
  Frame f = NonClientOf(w);
  RECT c = {r.left + f.left, r.top + f.top, r.right - f.right, r.bottom - f.bottom};
  // A frame can be wider than the window. With edges of 3 in a window 4 wide at x 0, left becomes
  // 3 and right 1; right is then set to 3, giving an empty area rather than a negative width.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

void SetFocusTo(Window* w) {
  if (w == g_focus) return;
  Window* old = g_focus;
  // Set before either message, so a handler that asks for the focus sees the new state. If the
  // WM_KILLFOCUS handler moves the focus elsewhere, g_focus no longer equals `w` and the outdated
  // WM_SETFOCUS is not sent.
  g_focus = w;
  if (old) CallProc(old, WM_KILLFOCUS, (WPARAM)(w ? w->handle : nullptr), 0);
  if (w && g_focus == w) CallProc(w, WM_SETFOCUS, (WPARAM)(old ? old->handle : nullptr), 0);
}

void ActivateApp(bool on) {
  if (on == g_appActive) return;
  g_appActive = on;
  // Handles are copied first because a WM_ACTIVATEAPP handler may create or destroy windows, which
  // would change g_topLevels during the loop. Each one is looked up again before its turn.
  std::vector<HWND> tops;
  for (Window* t : g_topLevels) tops.push_back(t->handle);
  for (HWND h : tops)
    if (Window* t = Lookup(h)) CallProc(t, WM_ACTIVATEAPP, on ? 1 : 0, 0);
  if (g_active && !g_active->dead)
    CallProc(g_active, WM_ACTIVATE, on ? WA_ACTIVE : WA_INACTIVE, 0);
}

void ActivateWindow(Window* w) {
  w = TopLevelOf(w);
  if (!w || w == g_active) return;
  // With the application inactive, g_active is set first because ActivateApp sends WM_ACTIVATE to
  // whatever it names. The previously active window gets no WA_INACTIVE on this path;
  // ActivateApp(false) sends that when the application loses activation.
  if (!g_appActive) {
    g_active = w;
    ActivateApp(true);
    if (!g_focus || TopLevelOf(g_focus) != w) SetFocusTo(w);
    return;
  }
  Window* old = g_active;
  g_active = w;
  if (old && !old->dead) CallProc(old, WM_ACTIVATE, WA_INACTIVE, (LPARAM)w->handle);
  if (g_active == w) CallProc(w, WM_ACTIVATE, WA_ACTIVE, (LPARAM)(old ? old->handle : nullptr));
  // Focus already within the window is left alone, for instance when its WM_ACTIVATE handler has
  // put it on a control. Otherwise the top-level window itself receives it.
  if (!g_focus || TopLevelOf(g_focus) != w) SetFocusTo(w);
}

// Deletes the records without sending WM_DESTROY and without looking at `busy`, so it must not run
// while a window procedure is on the stack.
void ResetWindows() {
  for (auto& [h, w] : g_handles) delete w;
  g_handles.clear();
  g_topLevels.clear();
  g_classes.clear();
  g_focus = g_capture = g_active = g_main = nullptr;
  g_appActive = false;
  g_cursorPos = POINT{0, 0};
}

}  // namespace win

using namespace win;

// ---- classes --------------------------------------------------------------------------------

static ATOM RegisterClassCommon(const WNDCLASSA& wc, bool builtIn) {
  RegisterBuiltInClasses();
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !wc.lpfnWndProc) return 0;
  if (FindClass(wc.lpszClassName)) return 0;  // already registered
  auto c = std::make_unique<WindowClass>();
  c->name = wc.lpszClassName;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  // Rounds the extra bytes up to 4-byte steps, with one slot for each step. A request for 6 bytes
  // gives (6 + 3) / 4 = 2 slots, reached by the offsets 0 and 4; GetClassInfoA then reports 8
  // bytes. Negative requests count as none.
  c->extraWords = wc.cbWndExtra > 0 ? (wc.cbWndExtra + 3) / 4 : 0;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->cursor = wc.hCursor;
  // Our own dialogs and controls show the arrow, whatever the game set for its own window.
  if (builtIn && !c->cursor) c->cursor = LoadCursorA(nullptr, IDC_ARROW);
  c->background = wc.hbrBackground;
  c->builtIn = builtIn;
  g_classes.push_back(std::move(c));
  return (ATOM)(0xC000 + g_classes.size());
}

namespace win {
ATOM RegisterBuiltInClass(const WNDCLASSA& wc) { return RegisterClassCommon(wc, true); }
}  // namespace win

ATOM RegisterClassA(const WNDCLASSA* wc) { return wc ? RegisterClassCommon(*wc, false) : 0; }

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc) return 0;
  WNDCLASSA a = {wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,    wc->cbWndExtra,
                 wc->hInstance, wc->hIcon,        wc->hCursor,       wc->hbrBackground,
                 wc->lpszMenuName, wc->lpszClassName};
  return RegisterClassCommon(a, false);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  WindowClass* c = FindClass(className);
  if (!c || c->builtIn) return FALSE;
  // A class cannot go while a live window uses it, since its windows hold a plain pointer to the
  // record. Built-in classes are refused before this scan.
  for (auto& [h, w] : g_handles)
    if (w->cls == c && !w->dead) return FALSE;  // still in use
  for (size_t i = 0; i < g_classes.size(); ++i)
    if (g_classes[i].get() == c) g_classes.erase(g_classes.begin() + (ptrdiff_t)i);
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
  RegisterBuiltInClasses();
  WindowClass* c = FindClass(className);
  if (!c || !out) return FALSE;
  *out = WNDCLASSA{c->style, c->proc,   0,  c->extraWords * 4, c->instance, c->icon, c->cursor,
                   c->background, nullptr, className};
  return TRUE;
}

// ---- creation and destruction ---------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  RegisterBuiltInClasses();
  WindowClass* cls = FindClass(className);
  if (!cls) return nullptr;
  Window* parent = nullptr;
  Window* owner = nullptr;
  if (parentHandle) {
    Window* p = Lookup(parentHandle);
    if (!p) return nullptr;
    // The same argument means two things. With WS_CHILD it is the parent; without it, the window
    // becomes a top-level one owned by the top-level ancestor of what was passed. A dialog opened
    // with a button as its parent is thus owned by the window around that button.
    if (style & WS_CHILD) parent = p;
    else owner = TopLevelOf(p);
  } else if (style & WS_CHILD) {
    return nullptr;  // a child needs a parent
  }
  // Must be read before the next line turns a default x into 0, after which it could not be told
  // from a real 0. A default x also overrides y, and a default width gives 640 by 480 whatever the
  // height says.
  const bool placeKnown = x != CW_USEDEFAULT;
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (width == CW_USEDEFAULT) width = 640, height = 480;
  auto* w = new Window();
  w->placeKnown = placeKnown;
  w->handle = (HWND)g_nextHandle;
  g_nextHandle += 4;
  w->cls = cls;
  w->proc = cls->proc;
  // WS_VISIBLE is held back so that the ShowWindow call at the end finds a real change. With the
  // bit already set it would skip WM_SHOWWINDOW.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parent;
  w->owner = owner;
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->text = title ? title : "";
  w->extra.assign((size_t)cls->extraWords, 0);
  w->instance = instance;
  // For a child, the menu argument carries its numeric id rather than a menu.
  if (parent) w->id = (int)(intptr_t)menu;
  else w->menu = menu;
  // Entered in the table and the lists before the first message, because a WM_NCCREATE handler may
  // already use the handle in other window calls.
  g_handles[(uintptr_t)w->handle] = w;
  if (parent) parent->children.push_back(w);
  else g_topLevels.push_back(w);
  HWND h = w->handle;

  CREATESTRUCTA cs = {param, instance, menu, parentHandle, height, width, y, x,
                      (LONG)style, title, className, exStyle};
  // WM_NCCREATE refuses with 0, WM_CREATE with -1. The handler may also have destroyed the window
  // itself, which the Lookup catches; DestroyWindow then finds no live window and just returns
  // FALSE.
  if (!CallProc(w, WM_NCCREATE, 0, (LPARAM)&cs) || !Lookup(h)) {
    DestroyWindow(h);
    return nullptr;
  }
  if (CallProc(w, WM_CREATE, 0, (LPARAM)&cs) == -1 || !Lookup(h)) {
    DestroyWindow(h);
    return nullptr;
  }
  // A new window hears its size and place once, as after any later move.
  {
    RECT c = ClientRectOnScreen(w);
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    if (!Lookup(h)) return nullptr;
    POINT o = ClientOrigin(w);
    // WM_MOVE reports the client origin relative to the parent's client area. With the window's at
    // (113, 82) and the parent's at (103, 72), the message carries (10, 10). Top-level windows
    // report screen coordinates.
    if (parent) {
      POINT po = ClientOrigin(parent);
      o.x -= po.x, o.y -= po.y;
    }
    CallProc(w, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    if (!Lookup(h)) return nullptr;
  }
  if (!parent) TakeInstanceLock(w);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return Lookup(h) ? h : nullptr;
}

// Sends the messages and marks the records dead, but leaves unlinking and freeing to
// DestroyWindow. For a parent P with one child C the order is WM_DESTROY to P, then to C, then
// WM_NCDESTROY to C and last to P, so P hears of its end only after its children are gone.
static void DestroyTree(Window* w) {
  HWND h = w->handle;
  if (w->dead) return;
  // Owned top-level windows go first, as their owner does.
  std::vector<HWND> owned;
  // Collected as handles first, since each DestroyWindow below removes entries from g_topLevels.
  // The children are copied in the same way after WM_DESTROY, whose handler may already have
  // removed some.
  for (Window* t : g_topLevels)
    if (t->owner == w) owned.push_back(t->handle);
  for (HWND o : owned) DestroyWindow(o);
  if (!Lookup(h)) return;
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    if (!w->parent) MarkOverlayDirty();
  }
  CallProc(w, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = Lookup(k)) DestroyTree(c);
  CallProc(w, WM_NCDESTROY, 0, 0);
  w->dead = true;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  // Parent, focus and activation are noted now because the unlinking below clears all three, and
  // the fallbacks at the end depend on them.
  Window* parent = w->parent;
  bool hadFocus = g_focus && IsDescendant(w, g_focus);
  bool wasActive = g_active == w;
  DestroyTree(w);
  // Unlink every destroyed record of the tree (children were marked dead by DestroyTree).
  std::vector<Window*> dead;
  // Scans the whole table, not just this tree, so it also picks up a window that an earlier
  // DestroyWindow had to leave because it was still in a call.
  for (auto& [h, x] : g_handles)
    if (x->dead) dead.push_back(x);
  for (Window* d : dead) {
    if (g_focus == d) g_focus = nullptr;
    if (g_capture == d) {
      g_capture = nullptr;
    }
    if (g_active == d) g_active = nullptr;
    if (g_main == d) {
      g_main = nullptr;
      if (host::Host* hh = Host()) {
        hh->SetMenuBarHeight(0);
        hh->CloseMainWindow();
      }
    }
    if (d->hostWindow) {
      if (host::Host* hh = Host()) hh->CloseWindow(d->hostWindow);
      d->hostWindow = 0;
    }
    ForgetMenusOf(d);
    DropInstanceLock(d);
    WindowDestroyed(d);
    if (d->parent) {
      auto& v = d->parent->children;
      v.erase(std::remove(v.begin(), v.end(), d), v.end());
      d->parent = nullptr;
    } else {
      g_topLevels.erase(std::remove(g_topLevels.begin(), g_topLevels.end(), d), g_topLevels.end());
    }
    // A window given this owner during the destruction messages would otherwise keep a pointer to
    // a freed record.
    for (Window* t : g_topLevels)
      if (t->owner == d) t->owner = nullptr;
  }
  // Freed only once the whole tree is unlinked; one still being called is freed when its last
  // call returns.
  for (Window* d : dead)
    if (d->busy == 0) {
      g_handles.erase((uintptr_t)d->handle);
      delete d;
    }
  // Keyboard focus falls back to the parent of a destroyed focused window.
  if (hadFocus && !g_focus && parent && !parent->dead) SetFocusTo(parent);
  if (wasActive && !g_active) {
    // Searches from the top of the z-order for the next visible, enabled window. The loop must end
    // right after ActivateWindow, because the handlers that it runs can change the list and
    // invalidate the iterator.
    for (auto it = g_topLevels.rbegin(); it != g_topLevels.rend(); ++it)
      if (((*it)->style & WS_VISIBLE) && !((*it)->style & WS_DISABLED)) {
        ActivateWindow(*it);
        break;
      }
  }
  MarkOverlayDirty();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Lookup(hwnd) != nullptr; }

// ---- showing, enabling, moving --------------------------------------------------------------

static void InvalidateTree(Window* w) {
  w->needPaint = true;
  w->needFrame = true;
  for (Window* c : w->children) InvalidateTree(c);
  MarkDrawn(w);
}

// The first window shown that passes this test becomes g_main and stays so until it is destroyed.
// Dialogs, owned windows and tool windows never take that role.
static bool IsMainCandidate(Window* w) {
  return !w->parent && !w->isDialog && !(w->exStyle & WS_EX_TOOLWINDOW) && !w->owner;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  // Minimising still counts as showing, so the window keeps WS_VISIBLE. Of the three minimising
  // commands only SW_SHOWMINIMIZED also activates.
  bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                  cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE;
  if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
    w->minimised = true;
  } else if (show) {
    w->minimised = false;
  }
  // WM_SHOWWINDOW goes out only on a real change and before the bit is changed, so its handler
  // still sees the old visibility.
  if (show != (bool)wasVisible) {
    CallProc(w, WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (!Lookup(hwnd)) return wasVisible;
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
  }
  if (!w->parent) {
    host::Host* h = Host();
    if (show && !g_main && IsMainCandidate(w)) {
      g_main = w;
      InstallComposer();
      if (h) h->SetTitle(Cp932ToUtf8Lossy(w->text.c_str()).c_str());
    }
    // The host gets the position before it is told to show the window, so that the window appears
    // in the right place.
    if (w == g_main && h && show) PlaceMainOnHost();
    if (w == g_main && h) {
      // Minimised, the main window stays on the desktop's task bar to be restored from there.
      if (show && w->minimised) h->MinimizeMainWindow();
      else h->ShowMainWindow(show);
      UpdateMenuBarHost();
    }
    if (show) {
      EnsureSurface(w);
      // Shown top-level windows come to the top of the z-order.
      auto& v = TopLevels();
      v.erase(std::remove(v.begin(), v.end(), w), v.end());
      v.push_back(w);
    }
  }
  if (show) InvalidateTree(w);
  else MarkOverlayDirty();
  // A hidden window of our own drawing gives back its host window (opened again on show).
  if (!show && w->hostWindow) {
    if (host::Host* hh = Host()) hh->CloseWindow(w->hostWindow);
    w->hostWindow = 0;
  }
  if (!show) {
    // A hidden child hands the focus to its parent. For a top-level window the focus moves with
    // the activation below, when another window can take over.
    if (g_focus && IsDescendant(w, g_focus)) {
      if (w->parent) SetFocusTo(w->parent);
    }
    if (g_active == w) {
      for (auto it = TopLevels().rbegin(); it != TopLevels().rend(); ++it)
        if (*it != w && ((*it)->style & WS_VISIBLE) && !((*it)->style & WS_DISABLED)) {
          ActivateWindow(*it);
          break;
        }
    }
  } else if (activate && !w->parent) {
    ActivateWindow(w);
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (w->needPaint && IsReallyVisible(w)) {
    CallProc(w, WM_PAINT, 0, 0);
    // Cleared even if the handler drew nothing, otherwise the window would stay marked for
    // painting. The new Lookup covers a handler that destroys the window.
    if (Window* again = Lookup(hwnd)) again->needPaint = false;
  }
  FlushOverlay();
  return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && IsReallyVisible(w);
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->minimised;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  // True when the window is already in the wanted state: enabling with wasDisabled 0 compares true
  // with true, and nothing is sent. The result of the call is the earlier disabled state, not
  // success.
  if ((bool)enable == !wasDisabled) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // The disabled bit is already set here, so a handler reacting to the lost focus cannot take it
    // back: SetFocus refuses windows that are not really enabled.
    if (g_focus && IsDescendant(w, g_focus)) SetFocusTo(nullptr);
    if (g_capture && IsDescendant(w, g_capture)) ReleaseCapture();
  }
  if (Lookup(hwnd)) {
    CallProc(w, WM_ENABLE, enable ? 1 : 0, 0);
    if (Lookup(hwnd)) InvalidateTree(w);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  RECT r = w->rect;
  bool moved = false, sized = false;
  if (!(flags & SWP_NOMOVE)) {
    moved = r.left != x || r.top != y;
    int wd = r.right - r.left, ht = r.bottom - r.top;
    r = RECT{x, y, x + wd, y + ht};
  }
  if (!(flags & SWP_NOSIZE)) {
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    sized = (r.right - r.left) != cx || (r.bottom - r.top) != cy;
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  // Stored before any message, so handlers read the new geometry. Moving a window from (10, 10) to
  // (20, 10) at an unchanged size sends WM_WINDOWPOSCHANGED and WM_MOVE but no WM_SIZE; a call
  // that changes nothing sends none of them unless SWP_FRAMECHANGED is given.
  w->rect = r;
  if (!(flags & SWP_NOZORDER)) {
    auto& v = w->parent ? w->parent->children : TopLevels();
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    // The front of the list is the bottom of the z-order. Every value other than HWND_BOTTOM
    // raises the window to the top.
    if (insertAfter == HWND_BOTTOM) v.insert(v.begin(), w);
    else v.push_back(w);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (!Lookup(hwnd)) return TRUE;
  if (!w->parent) EnsureSurface(w);
  if (moved || sized || (flags & SWP_FRAMECHANGED)) {
    CallProc(w, WM_WINDOWPOSCHANGED, 0, 0);
    if (!Lookup(hwnd)) return TRUE;
    if (moved) {
      POINT o = ClientOrigin(w);
      if (w->parent) {
        POINT po = ClientOrigin(w->parent);
        o.x -= po.x, o.y -= po.y;
      }
      CallProc(w, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    }
    // A changed frame can alter the client area while the outer rectangle stays the same, so
    // WM_SIZE is sent for it too.
    if (sized || (flags & SWP_FRAMECHANGED)) {
      RECT c = ClientRectOnScreen(w);
      if (Lookup(hwnd))
        CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    }
    if (Lookup(hwnd)) {
      // A moved child uncovers part of its parent and perhaps its siblings, so the parent's whole
      // tree is drawn again.
      if (w->parent) InvalidateTree(w->parent);
      else InvalidateTree(w);
    }
    if (w == g_main) {
      UpdateMenuBarHost();
      if (!g_movingByHost) PlaceMainOnHost();
    }
  }
  return TRUE;
}

namespace win {

// The host's frame is the menu bar rows and the client picture: it lies at the client origin,
// raised by the bar.
void PlaceMainOnHost() {
  host::Host* h = Host();
  if (!g_main || !h) return;
  POINT o = ClientOrigin(g_main);
  RECT c = ClientRectOnScreen(g_main);
  const int bar = MenuBarHeightOf(g_main);
  // With the client origin at (103, 92), a bar of 20 and a client area of 640 by 480, the host
  // gets (103, 72) and 640 by 500. `placeKnown` is false only until the first placement of a
  // window created with a default x.
  h->PlaceMainWindow(o.x, o.y - bar, c.right - c.left, c.bottom - c.top + bar, g_main->placeKnown);
  g_main->placeKnown = true;
}

void MainMovedByHost(int x, int y) {
  if (!g_main) return;
  POINT o = ClientOrigin(g_main);
  // Reverses PlaceMainOnHost: the reported y is the top of the menu bar, so the bar is added back.
  // For a report of (110, 72), a bar of 20 and a client origin of (103, 92), dx is 7 and dy is 0.
  // Only the difference goes into `rect`, so the frame size drops out.
  const int dx = x - o.x, dy = y + MenuBarHeightOf(g_main) - o.y;
  if (!dx && !dy) return;
  HWND h = g_main->handle;
  RECT r = g_main->rect;
  g_movingByHost = true;
  SetWindowPos(h, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  g_movingByHost = false;
}

}  // namespace win

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  *rect = WindowRectOnScreen(w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = ClientRectOnScreen(w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  Window* w = Lookup(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  Window* w = Lookup(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// A null handle on either side stands for the screen, whose origin is (0, 0). From a client origin
// of (103, 72) to one of (3, 22) the shift is (100, 50), and the point (5, 5) becomes (105, 55).
// The shift is also returned, packed; a bad handle returns 0 and leaves the points unchanged.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a = {0, 0}, b = {0, 0};
  if (from) {
    Window* w = Lookup(from);
    if (!w) return 0;
    a = ClientOrigin(w);
  }
  if (to) {
    Window* w = Lookup(to);
    if (!w) return 0;
    b = ClientOrigin(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) points[i].x += dx, points[i].y += dy;
  return MAKELONG(dx, dy);
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // Uses the same frame calculation as ClientRectOnScreen, so a window created with the enlarged
  // rectangle and the same styles has the client area asked for.
  Frame f = NonClient(style, exStyle, (style & WS_CHILD) != 0, menu != 0);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

HWND GetParent(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->handle;
  return w->owner ? w->owner->handle : nullptr;
}

HWND SetParent(HWND child, HWND parentHandle) {
  Window* w = Lookup(child);
  Window* p = parentHandle ? Lookup(parentHandle) : nullptr;
  // Refuses a parent that lies within the window's own tree, the window itself included. Such a
  // cycle would make the walks up `parent` endless.
  if (!w || (parentHandle && !p) || (p && IsDescendant(w, p))) return nullptr;
  HWND old = w->parent ? w->parent->handle : nullptr;
  if (w->parent) {
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  } else {
    TopLevels().erase(std::remove(TopLevels().begin(), TopLevels().end(), w), TopLevels().end());
  }
  // `rect` keeps its numbers and from here on is read relative to the new parent's client area, or
  // to the screen if there is none.
  w->parent = p;
  if (p) {
    p->children.push_back(w);
    w->style |= WS_CHILD;
  } else {
    TopLevels().push_back(w);
    w->style &= ~WS_CHILD;
  }
  MarkOverlayDirty();
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
  // Children are listed from the top of the z-order, like the sibling commands.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.back()->handle;
  // The list runs from bottom to top, the commands from top to bottom, so the directions are
  // reversed. For [A, B, C], GW_HWNDFIRST gives C, GW_HWNDNEXT of C gives B, and GW_HWNDPREV of C
  // gives null.
  auto& v = w->parent ? w->parent->children : TopLevels();
  auto it = std::find(v.begin(), v.end(), w);
  if (it == v.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return v.back()->handle;
    case GW_HWNDLAST: return v.front()->handle;
    case GW_HWNDNEXT: return it == v.begin() ? nullptr : (*(it - 1))->handle;
    case GW_HWNDPREV: return it + 1 == v.end() ? nullptr : (*(it + 1))->handle;
  }
  return nullptr;
}

HWND GetDesktopWindow() { return nullptr; }

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  // The text goes through the window's procedure, like the two getters below, so a class or a
  // replaced procedure can handle it in its own way.
  return CallProc(w, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR out, int size) {
  Window* w = Lookup(hwnd);
  if (!w || !out || size <= 0) {
    if (out && size > 0) out[0] = 0;
    return 0;
  }
  return (int)CallProc(w, WM_GETTEXT, (WPARAM)size, (LPARAM)out);
}

int GetWindowTextLengthA(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w ? (int)CallProc(w, WM_GETTEXTLENGTH, 0, 0) : 0;
}

int GetClassNameA(HWND hwnd, LPSTR out, int size) {
  Window* w = Lookup(hwnd);
  if (!w || !out || size <= 0) return 0;
  // Leaves room for the terminator: a buffer of 4 receives "But" from "Button" and the result is
  // 3. Size is at least 1 here, so the subtraction cannot wrap.
  int n = (int)std::min<size_t>(w->cls->name.size(), (size_t)size - 1);
  std::memcpy(out, w->cls->name.data(), (size_t)n);
  out[n] = 0;
  return n;
}

namespace win {
// The dialog words live in the dialog's state (dialog.cpp).
bool DialogWord(Window* w, int index, LONG_PTR** slot);
}  // namespace win

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    case GWLP_HWNDPARENT: return (LONG_PTR)(w->owner ? w->owner->handle : nullptr);
    case GWLP_ID: return w->id;
    // The cast to LONG extends the sign, so a style with the top bit set, such as WS_POPUP, comes
    // back negative where LONG_PTR is wider.
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA: return w->userData;
  }
  LONG_PTR* slot = nullptr;
  // Asked before the extra slots, so an index that a dialog claims never reaches them.
  if (DialogWord(w, index, &slot)) return *slot;
  // Offsets count in steps of 4. With two slots, 4 reads slot 1, while 6 is not a multiple of 4
  // and 8 would be slot 2, so both return 0.
  if (index < 0 || index % 4 || index / 4 >= (int)w->extra.size()) return 0;
  return w->extra[(size_t)index / 4];
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = (LONG_PTR)w->proc;
      // A null procedure is ignored and the old one stays. The old value is returned so that a
      // replacement can pass messages on to it.
      if (value) w->proc = (WNDPROC)value;
      return old;
    case GWLP_HINSTANCE:
      old = (LONG_PTR)w->instance;
      w->instance = (HINSTANCE)value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = (int)value;
      return old;
    case GWL_STYLE: {
      old = (LONG_PTR)(LONG)w->style;
      // Visibility and enabling change through their own calls.
      DWORD keep = w->style & (WS_VISIBLE | WS_CHILD);
      // WS_CHILD keeps its value too, since it has to agree with the `parent` link, which
      // SetParent changes together with it.
      w->style = ((DWORD)value & ~(WS_VISIBLE | WS_CHILD)) | keep;
      CallProc(w, WM_STYLECHANGED, (WPARAM)GWL_STYLE, 0);
      return old;
    }
    case GWL_EXSTYLE:
      old = (LONG_PTR)(LONG)w->exStyle;
      w->exStyle = (DWORD)value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
  }
  LONG_PTR* slot = nullptr;
  if (DialogWord(w, index, &slot)) {
    old = *slot;
    *slot = value;
    return old;
  }
  if (index < 0 || index % 4 || index / 4 >= (int)w->extra.size()) return 0;
  old = w->extra[(size_t)index / 4];
  w->extra[(size_t)index / 4] = value;
  return old;
}

// ---- hit-testing ----------------------------------------------------------------------------

static bool Contains(const RECT& r, POINT p) {
  // Right and bottom are exclusive, so a point on the border between two adjoining rectangles
  // belongs to just one of them.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

namespace win {

// Statics and group boxes let the mouse through to what lies beneath, unless they notify.
bool IsTransparentToMouse(Window* w);

// Finds the deepest window at a point by trying the children from the top down and descending
// where the point is in a child's client area. A point on a child's frame yields that child. The
// caller must already know that the point is in the parent's client area, because `parent` is the
// answer when no child matches.
Window* ChildAt(Window* parent, POINT screen) {
  for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE) || !Contains(WindowRectOnScreen(c), screen)) continue;
    if (IsTransparentToMouse(c)) continue;
    if (c->style & WS_DISABLED) return parent;  // a disabled child passes the mouse on
    if (Contains(ClientRectOnScreen(c), screen)) return ChildAt(c, screen);
    return c;
  }
  return parent;
}

Window* TopLevelAt(POINT screen) {
  auto& v = TopLevels();
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    Window* t = *it;
    if (!(t->style & WS_VISIBLE) || t->minimised || t->hostWindow) continue;
    if (t != g_main && !IsComposited(t)) continue;
    if (Contains(WindowRectOnScreen(t), screen)) return t;
  }
  return nullptr;
}

}  // namespace win

HWND WindowFromPoint(POINT screenPt) {
  Window* t = TopLevelAt(screenPt);
  if (!t) return nullptr;
  Window* w = Contains(ClientRectOnScreen(t), screenPt) ? ChildAt(t, screenPt) : t;
  return w->handle;
}

HWND ChildWindowFromPoint(HWND parentHandle, POINT clientPt) {
  Window* p = Lookup(parentHandle);
  if (!p) return nullptr;
  POINT o = ClientOrigin(p);
  POINT s = {clientPt.x + o.x, clientPt.y + o.y};
  // Looks only one level down and, unlike ChildAt, also accepts hidden, disabled and
  // mouse-transparent children.
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
    if (Contains(WindowRectOnScreen(*it), s)) return (*it)->handle;
  RECT c = ClientRectOnScreen(p);
  return Contains(c, s) ? parentHandle : nullptr;
}

// ---- focus, capture, activation -------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
  Window* w = Lookup(hwnd);
  HWND old = g_capture ? g_capture->handle : nullptr;
  if (!w) return old;
  if (g_capture != w) {
    Window* prev = g_capture;
    // Changed before the old holder is told, so its handler already sees the new one. A handle
    // that names no live window leaves the capture as it was; only ReleaseCapture gives it up.
    g_capture = w;
    if (prev && !prev->dead) CallProc(prev, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  }
  return old;
}

BOOL ReleaseCapture() {
  Window* prev = g_capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds no holder and
  // sends nothing more.
  g_capture = nullptr;
  if (prev && !prev->dead) CallProc(prev, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return g_capture ? g_capture->handle : nullptr; }

HWND SetFocus(HWND hwnd) {
  HWND old = g_focus ? g_focus->handle : nullptr;
  if (!hwnd) {
    SetFocusTo(nullptr);
    return old;
  }
  Window* w = Lookup(hwnd);
  if (!w || !IsReallyEnabled(w)) return nullptr;
  Window* top = TopLevelOf(w);
  // Activation may first put the focus on the top-level window itself; SetFocusTo then moves it on
  // to the window asked for.
  if (top != g_active) ActivateWindow(top);
  SetFocusTo(w);
  return old;
}

HWND GetFocus() { return g_focus ? g_focus->handle : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = g_active ? g_active->handle : nullptr;
  Window* w = Lookup(hwnd);
  if (w) ActivateWindow(w);
  return old;
}

// g_active is kept while the application is inactive, so that ActivateApp(true) can notify the
// same window again. Callers get null in the meantime.
HWND GetActiveWindow() { return g_appActive && g_active ? g_active->handle : nullptr; }

BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  ActivateWindow(w);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// ---- metrics --------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  // These values stand when there is no host to ask for the desktop mode.
  int w = 1024, h = 768, bits = 32;
  if (host::Host* hh = Host()) hh->DesktopMode(&w, &h, &bits);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return w;
    case SM_CYSCREEN:
      return h;
    case SM_CYFULLSCREEN:
      return h - kCaptionHeight;
    case SM_CXMAXIMIZED:
      // A maximised window reaches past the screen by one frame width on either side, hence twice
      // the frame.
      return w + 2 * kThickFrame;
    case SM_CYMAXIMIZED:
      return h + 2 * kThickFrame;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CYCAPTION:
      return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CYMENU:
      return kMenuBarHeight;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kThickFrame;
  }
  return 0;
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID out, UINT) {
  // The work area is the whole screen, with nothing taken off for a task bar. Other queries fail
  // and leave `out` untouched.
  if (action == SPI_GETWORKAREA && out) {
    *static_cast<RECT*>(out) = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  return FALSE;
}

// ---- input method editor: accepted, without effect ------------------------------------------

HIMC ImmAssociateContext(HWND, HIMC) { return nullptr; }
HIMC ImmGetContext(HWND) { return nullptr; }
BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }
BOOL ImmSetOpenStatus(HIMC, BOOL) { return TRUE; }
BOOL ImmGetOpenStatus(HIMC) { return FALSE; }

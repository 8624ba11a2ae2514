// Dialogs: templates defined in code, modal dialogs with a nested loop (timers and the owner's
// painting go on while the owner is disabled), modeless dialogs in a host window of their own,
// dialog keys, the dialog words, and scripted answers on the headless host.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/win/commctrl.h"
#include "platform/win/internal.h"

namespace win {

void InstallDCHooks();
void RegisterControlClasses();
bool IsButtonClass(Window* w);

namespace {

// Per-dialog state, owned by Window::dialog and reached through StateOf. It dies with its window,
// so a pointer to it must be fetched again after any call that can run the dialog procedure.
struct DialogState : ControlState {
  DLGPROC proc = nullptr;
  // Cleared before each call of the dialog procedure and returned as the message's answer when the
  // procedure returns nonzero.
  LONG_PTR msgResult = 0;
  LONG_PTR user = 0;
  LONG_PTR procWord = 0;
  bool modal = false;
  bool ended = false;
  // Points at a local of RunModal, and is null until that loop starts, so EndDialog tests it
  // before writing.
  bool* done = nullptr;  // the running modal loop's flag
  INT_PTR result = 0;
  int resourceId = 0;
};

// A deep copy of a registered template: t.items points into items, and the texts point into
// strings, so neither vector may reallocate once the pointers are set.
struct TemplateCopy {
  DialogTemplate t;
  std::vector<DialogItemTemplate> items;
  std::vector<std::string> strings;  // owns every text of t and items
};
std::map<int, std::unique_ptr<TemplateCopy>> g_templates;
bool g_classesRegistered = false;

// Accepts null and windows that are not dialogs, so callers can pass a Lookup result straight in
// and test only the state.
DialogState* StateOf(Window* w) {
  return w && w->isDialog ? static_cast<DialogState*>(w->dialog.get()) : nullptr;
}

// The dialog procedure first; what it leaves goes to the default dialog handling.
LRESULT DialogWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // While CreateWindowExA is still running the state is not attached yet, so creation messages
  // skip the procedure and go to DefDlgProcA.
  Window* w = Lookup(h);
  DialogState* st = StateOf(w);
  if (st && st->proc) {
    // Stops an earlier message's answer from leaking into this one. A message sent to the same
    // dialog from inside the procedure clears it too, so the procedure must set DWLP_MSGRESULT
    // last.
    st->msgResult = 0;
    INT_PTR r = st->proc(h, m, wp, lp);
    // The procedure may have destroyed the dialog, so the window and its state are looked up again
    // before either is used.
    w = Lookup(h);
    st = StateOf(w);
    // WM_INITDIALOG's own answer says whether the focus is ours to set (FALSE: the procedure
    // placed it).
    if (m == WM_INITDIALOG) return r;
    // Nonzero means handled: the answer is the message-result word, or the raw return value when
    // the dialog is already gone.
    if (r) return st ? st->msgResult : r;
    if (!w) return 0;
  }
  return DefDlgProcA(h, m, wp, lp);
}

// Dialog units for a 6 x 13 base: a quarter of the width across, an eighth of the height down.
// Multiplying first keeps precision and the division drops the fraction: 7 units across give 42 /
// 4 = 10 pixels.
int ToPixelsX(int du) { return du * 6 / 4; }
int ToPixelsY(int du) { return du * 13 / 8; }

Window* FirstTabStop(Window* dlg) {
  for (Window* c : dlg->children)
    if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return c;
  return nullptr;
}

// A button styled as default wins over one that merely has the id IDOK, hence two passes. A
// disabled button can be returned; the caller decides what that means.
Window* DefaultButton(Window* dlg) {
  for (Window* c : dlg->children)
    if (IsButtonClass(c) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c;
  for (Window* c : dlg->children)
    if (c->id == IDOK && IsButtonClass(c)) return c;
  return nullptr;
}

// Buttons get BM_CLICK; for other controls the parent is sent the click notification directly. The
// handler may destroy the control or the whole dialog, so callers must not touch `c` afterwards.
void ClickControl(Window* c) {
  HWND ch = c->handle;
  if (IsButtonClass(c)) {
    SendMessageA(ch, BM_CLICK, 0, 0);
    return;
  }
  if (Window* p = c->parent)
    SendMessageA(p->handle, WM_COMMAND, MAKEWPARAM(c->id, BN_CLICKED), (LPARAM)ch);
}

}  // namespace

// The dialog window itself: a client of clientW x clientH pixels placed as `x`, `y` (dialog
// units, relative to the owner's client area) say, or centred over the owner (the screen
// without one) when asked or given no position.
HWND CreateDialogWindow(LPCSTR title, DWORD tstyle, DWORD exStyle, int tx, int ty, int cw, int ch,
                        HWND ownerHandle, DLGPROC proc, bool modal, int resourceId) {
  RegisterBuiltInClasses();
  Window* owner = ownerHandle ? Lookup(ownerHandle) : nullptr;
  // A handle that names no window is an error, unlike a null owner, which is allowed.
  if (ownerHandle && !owner) return nullptr;
  // A control may be passed as owner; its top-level window is used, since that is the one RunModal
  // disables.
  owner = TopLevelOf(owner);
  // WS_VISIBLE is held back so that the dialog is not seen before its controls exist and
  // WM_INITDIALOG has run; FinishDialog shows it.
  DWORD style = (tstyle & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  RECT r = {0, 0, cw, ch};
  // Grows the client rectangle to the full window, which leaves r.left and r.top at minus the
  // frame's size. A 200 x 100 client that becomes {-3, -22, 203, 103} gives a 206 x 125 window.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int ww = r.right - r.left, wh = r.bottom - r.top;
  RECT area;
  if (owner && (owner->style & WS_VISIBLE)) {
    area = ClientRectOnScreen(owner);
  } else if (g_main && (g_main->style & WS_VISIBLE)) {
    area = ClientRectOnScreen(g_main);
  } else {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  int x, y;
  if ((tstyle & DS_CENTER) || (tx == 0 && ty == 0)) {
    x = area.left + ((area.right - area.left) - ww) / 2;
    y = area.top + ((area.bottom - area.top) - wh) / 2;
  } else {
    // Adding the negative frame offset puts the client area, not the frame, at the requested
    // position.
    x = area.left + ToPixelsX(tx) + r.left;
    y = area.top + ToPixelsY(ty) + r.top;
  }
  HWND h = CreateWindowExA(exStyle, "#32770", title ? title : "", style, x, y, ww, wh,
                           owner ? owner->handle : nullptr, nullptr, nullptr, nullptr);
  Window* w = Lookup(h);
  if (!w) return nullptr;
  auto st = std::make_unique<DialogState>();
  st->proc = proc;
  st->procWord = (LONG_PTR)proc;
  st->modal = modal;
  st->resourceId = resourceId;
  w->dialog = std::move(st);
  w->isDialog = true;
  w->ownHostWindow = !modal;
  return h;
}

// Focus and showing after WM_INITDIALOG.
HWND FinishDialog(HWND h, LPARAM param, bool show) {
  Window* w = Lookup(h);
  if (!w) return nullptr;
  Window* first = FirstTabStop(w);
  // The procedure is told which control would get the focus; its answer decides below whether that
  // happens.
  LRESULT focus = SendMessageA(h, WM_INITDIALOG, (WPARAM)(first ? first->handle : nullptr), param);
  w = Lookup(h);
  if (!w) return nullptr;
  // A dialog that showed itself while it was set up (placed and shown without activation)
  // is left as it made itself.
  if (show && !(w->style & WS_VISIBLE)) {
    ShowWindow(h, SW_SHOW);
    if (!Lookup(h)) return nullptr;
  }
  if (focus) {
    // Searched again because WM_INITDIALOG may have hidden, disabled or removed the first
    // candidate. Focus already inside the dialog is left alone, even if the procedure asked for
    // the default.
    Window* f = FirstTabStop(w);
    if (f && (!g_focus || TopLevelOf(g_focus) != w)) SetFocus(f->handle);
  }
  return h;
}

namespace {

// Creates the window, then its controls, then sends WM_INITDIALOG, so the procedure finds every
// created control in place. Returns null if the dialog is destroyed on the way.
HWND Build(HINSTANCE instance, const DialogTemplate* t, int resourceId, HWND ownerHandle, DLGPROC proc,
           LPARAM param, bool modal) {
  HWND h = CreateDialogWindow(t->title, t->style, t->exStyle, t->x, t->y, ToPixelsX(t->cx),
                              ToPixelsY(t->cy), ownerHandle, proc, modal, resourceId);
  if (!h) return nullptr;
  for (int i = 0; i < t->count; ++i) {
    const DialogItemTemplate& it = t->items[i];
    HWND c = CreateWindowExA(it.exStyle, it.className, it.text ? it.text : "",
                             it.style | WS_CHILD | WS_VISIBLE, ToPixelsX(it.x), ToPixelsY(it.y),
                             ToPixelsX(it.cx), ToPixelsY(it.cy), h, (HMENU)(intptr_t)it.id,
                             instance,  // "#n" pictures of static controls are the module's
                             nullptr);
    // A control that cannot be created is reported and skipped; the rest of the dialog is still
    // built.
    if (!c)
      std::fprintf(stderr, "dialog %d: control %d of class %s not created\n", resourceId, it.id,
                   it.className ? it.className : "(null)");
    // Creating a control can send messages to the dialog, whose procedure may destroy it.
    if (!Lookup(h)) return nullptr;
  }
  // Modal dialogs are shown whatever the template says; modeless ones only if it carries
  // WS_VISIBLE.
  return FinishDialog(h, param, (t->style & WS_VISIBLE) || modal);
}

// Only integer resource names are known; a string name finds nothing. The returned pointer lasts
// until the same id is registered again or ResetDialogs runs.
const DialogTemplate* FindTemplate(LPCSTR name, int* id) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  *id = (int)(ULONG_PTR)name;
  auto it = g_templates.find(*id);
  return it == g_templates.end() ? nullptr : &it->second->t;
}

}  // namespace

// Hands out the address of the word itself, so the caller can read or write it; it is valid only
// while the dialog lives. False means no dialog or an index that is not a dialog word.
bool DialogWord(Window* w, int index, LONG_PTR** slot) {
  DialogState* st = StateOf(w);
  if (!st) return false;
  switch (index) {
    case DWLP_MSGRESULT: *slot = &st->msgResult; return true;
    case DWLP_DLGPROC: *slot = &st->procWord; return true;
    case DWLP_USER: *slot = &st->user; return true;
  }
  return false;
}

// A scripted answer clicks the control of that id; IDCANCEL without such a control cancels.
bool TakeAnswerForDialog(Window* dlg) {
  // True means an answer was taken from the host, even one that matched nothing, so the modal loop
  // counts it as progress.
  host::Host* h = Host();
  int answer;
  if (!h || !h->TakeScriptedAnswer(&answer)) return false;
  HWND dh = dlg->handle;
  for (Window* c : dlg->children)
    if (c->id == answer && !c->dead) {
      // The click can destroy the dialog and its child list, so the loop must be left at once.
      ClickControl(c);
      return true;
    }
  if (answer == IDCANCEL || answer == IDOK) {
    SendMessageA(dh, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    return true;
  }
  std::fprintf(stderr, "dialog: scripted answer %d names no control; ignored\n", answer);
  return true;
}

// Runs its body once until ResetDialogs lowers the flag; CreateDialogWindow calls it each time
// because "#32770" must exist first.
void RegisterBuiltInClasses() {
  if (g_classesRegistered) return;
  g_classesRegistered = true;
  InstallDCHooks();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DialogWndProc;
  wc.lpszClassName = "#32770";
  RegisterBuiltInClass(wc);
  RegisterControlClasses();
}

void ResetDialogs() {
  g_templates.clear();
  g_classesRegistered = false;
}

// Runs a dialog that Build made modal, until EndDialog; the owner stays disabled meanwhile.
INT_PTR RunModal(HWND h, bool (*idle)(void*), void* user, INT_PTR fallback) {
  // `idle`, if given, replaces the scripted answers. `fallback` is the result when the loop can go
  // no further and the procedure does not end the dialog itself; -1 means the dialog vanished.
  Window* w = Lookup(h);
  DialogState* st = StateOf(w);
  if (!st) return -1;
  Window* owner = w->owner;
  HWND oh = owner ? owner->handle : nullptr;
  // Only an owner that was enabled is enabled again, so one already disabled by an outer dialog
  // stays disabled.
  bool ownerWasEnabled = owner && !(owner->style & WS_DISABLED);
  if (ownerWasEnabled) EnableWindow(oh, FALSE);
  bool done = false;
  struct Ctx {
    HWND h;
    bool* done;
    bool (*idle)(void*);
    void* user;
  } ctx{h, &done, idle, user};
  // Called from the modal loop with its state in `ctx`. The dialog is looked up before and after
  // acting, since the action itself may end or destroy it; the return value says whether anything
  // was done.
  auto check = [](void* p) -> bool {
    Ctx* c = static_cast<Ctx*>(p);
    Window* d = Lookup(c->h);
    DialogState* s = StateOf(d);
    if (!s || s->ended) {
      *c->done = true;
      return true;
    }
    bool acted = c->idle ? c->idle(c->user) : TakeAnswerForDialog(d);
    d = Lookup(c->h);
    s = StateOf(d);
    if (!s || s->ended) *c->done = true;
    return acted;
  };
  // Lets EndDialog stop this loop. The flag lives on this stack frame, and the dialog is destroyed
  // before the function returns.
  st->done = &done;
  while (!done) {
    bool progressed = RunModalLoop(&done, Lookup(h), nullptr, &ctx, check);
    Window* d = Lookup(h);
    DialogState* s = StateOf(d);
    if (!s || s->ended) break;
    if (!progressed) {
      // Nothing will ever answer (a headless host that nobody drives, or the quit message):
      // the dialog gets what Escape would give it, then ends.
      std::fprintf(stderr, "dialog: ended by the quit message or with no answer possible; cancelled\n");
      // The procedure gets the chance to end the dialog with a result of its own; `fallback`
      // applies only if it does not.
      SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      d = Lookup(h);
      s = StateOf(d);
      if (s && !s->ended) {
        s->ended = true;
        s->result = fallback;
      }
      break;
    }
  }
  w = Lookup(h);
  st = StateOf(w);
  // Read before DestroyWindow frees the state.
  INT_PTR result = st ? st->result : -1;
  // The owner is enabled before the dialog is destroyed, the usual Win32 order, so that a usable
  // window is there to take the activation. It is checked by handle because it may have gone
  // during the loop.
  if (ownerWasEnabled && Lookup(oh)) EnableWindow(oh, TRUE);
  if (w) DestroyWindow(h);
  if (Lookup(oh)) {
    SetActiveWindow(oh);
    InvalidateRect(oh, nullptr, FALSE);
  }
  return result;
}


}  // namespace win

using namespace win;

BOOL RegisterDialogResource(int id, const DialogTemplate* tmpl) {
  if (!tmpl || tmpl->count < 0 || (tmpl->count > 0 && !tmpl->items)) return FALSE;
  auto c = std::make_unique<TemplateCopy>();
  c->t = *tmpl;
  c->items.assign(tmpl->items, tmpl->items + tmpl->count);
  // Room for title, font name and two texts per item, so 3 items reserve 8. Growth would move the
  // strings, and short ones keep their characters inside the object, which would leave the saved
  // c_str pointers dangling.
  c->strings.reserve((size_t)tmpl->count * 2 + 2);
  auto keep = [&](LPCSTR s) -> LPCSTR {
    if (!s) return nullptr;
    c->strings.emplace_back(s);
    return c->strings.back().c_str();
  };
  c->t.title = keep(tmpl->title);
  c->t.fontName = keep(tmpl->fontName);
  for (auto& it : c->items) {
    it.className = keep(it.className);
    it.text = keep(it.text);
  }
  c->t.items = c->items.data();
  // Registering an id again frees the earlier copy. Moving the unique_ptr leaves the copy where it
  // is, so its inner pointers stay valid.
  g_templates[id] = std::move(c);
  return TRUE;
}

// Returns -1 when the template is unknown or the dialog does not survive its setup; otherwise
// whatever EndDialog was given, or IDCANCEL if the loop had to give up.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  int id = 0;
  const DialogTemplate* t = FindTemplate(name, &id);
  if (!t) return -1;
  HWND h = Build(instance, t, id, owner, proc, param, true);
  if (!h) return -1;
  return RunModal(h, nullptr, nullptr, IDCANCEL);
}

// Returns without running a loop, so the caller's message loop must pass messages to
// IsDialogMessageA for the dialog keys to work.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  int id = 0;
  const DialogTemplate* t = FindTemplate(name, &id);
  if (!t) return nullptr;
  return Build(instance, t, id, owner, proc, param, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = Lookup(dialog);
  DialogState* st = StateOf(w);
  if (!st) return FALSE;
  // For a modal dialog this only records the end; RunModal reads the result and destroys the
  // window. That also covers a call during WM_INITDIALOG, before the loop exists.
  st->ended = true;
  st->result = result;
  if (st->done) *st->done = true;
  // A modeless dialog has no loop to end: it goes away at once.
  if (!st->modal) {
    ShowWindow(dialog, SW_HIDE);
    DestroyWindow(dialog);
  }
  return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Lookup(dialog);
  if (!w) return 0;
  switch (message) {
    case WM_ERASEBKGND:
      // Claims the erase as done, because WM_PAINT fills the whole client area.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(dialog, &ps);
      Canvas c = CanvasForChild(w);
      RECT cr;
      GetClientRect(dialog, &cr);
      PaintRect(c, 0, 0, cr.right, cr.bottom, kFace);
      EndPaint(dialog, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Closing a dialog is its cancel button.
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   (LPARAM)GetDlgItem(dialog, IDCANCEL));
      return 0;
    case WM_INITDIALOG:
      // From DialogWndProc this is reached only without a dialog procedure; the 1 lets
      // FinishDialog set the focus.
      return 1;
    case WM_NEXTDLGCTL: {
      // With lParam nonzero, wParam is the control to focus; otherwise wParam is a direction,
      // nonzero meaning backwards.
      HWND target = lParam ? (HWND)wParam : nullptr;
      if (!target) {
        std::vector<Window*> stops;
        for (Window* c : w->children)
          if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(c);
        if (stops.empty()) return 0;
        size_t at = 0;
        // Going back adds size - 1 instead of subtracting, so the index never drops below zero:
        // with 4 stops, back from 0 gives 3, and forward from 3 gives 4 % 4 = 0. If no stop holds
        // the focus, the first one is taken.
        for (size_t i = 0; i < stops.size(); ++i)
          if (g_focus && IsDescendant(stops[i], g_focus)) at = i + (wParam ? stops.size() - 1 : 1);
        target = stops[at % stops.size()]->handle;
      }
      SetFocus(target);
      return 0;
    }
  }
  return DefWindowProcA(dialog, message, wParam, lParam);
}

// TRUE means the message is used up, including the ordinary ones translated and dispatched at the
// end; the caller dispatches only on FALSE.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  Window* d = Lookup(dialog);
  Window* t = msg ? Lookup(msg->hwnd) : nullptr;
  if (!d || !t || !IsDescendant(d, t)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The control says which keys it wants for itself; those fall through to normal dispatch.
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, (LPARAM)msg);
    if (!Lookup(dialog)) return TRUE;
    if (!(code & DLGC_WANTALLKEYS)) {
      switch (msg->wParam) {
        case VK_TAB:
          if (!(code & DLGC_WANTTAB)) {
            SendMessageA(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
            return TRUE;
          }
          break;
        case VK_ESCAPE:
          SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       (LPARAM)GetDlgItem(dialog, IDCANCEL));
          return TRUE;
        case VK_RETURN:
          if (Window* b = DefaultButton(d)) {
            // A disabled default button still swallows Enter; no IDOK is sent in its place.
            if (!(b->style & WS_DISABLED)) ClickControl(b);
          } else {
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }
          return TRUE;
      }
    }
  }
  // Access keys: Alt and the underlined letter of a control (the letter alone while the focus
  // is on a control that takes no characters) click or focus that control.
  if (msg->message == WM_SYSCHAR || msg->message == WM_CHAR) {
    bool plain = msg->message == WM_CHAR;
    LRESULT code = plain ? SendMessageA(msg->hwnd, WM_GETDLGCODE, 0, (LPARAM)msg) : 0;
    if (!Lookup(dialog)) return TRUE;
    char want = (char)msg->wParam;
    if (want >= 'a' && want <= 'z') want = (char)(want - 32);
    if (!plain || !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) {
      for (Window* c : d->children) {
        if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
        const std::string& t = c->text;
        // Doubled ampersands are literal text and are skipped: in "R&&D &Save" the search passes
        // the pair and stops before the S.
        size_t amp = t.find('&');
        while (amp != std::string::npos && amp + 1 < t.size() && t[amp + 1] == '&') amp = t.find('&', amp + 2);
        if (amp == std::string::npos || amp + 1 >= t.size()) continue;
        char k = t[amp + 1];
        if (k >= 'a' && k <= 'z') k = (char)(k - 32);
        if (k != want) continue;
        if (IsButtonClass(c) && (c->style & BS_TYPEMASK) != BS_GROUPBOX) {
          if (c->style & WS_TABSTOP) SetFocus(c->handle);
          ClickControl(c);
        } else {
          // A label's key goes to the control after it.
          auto& v = d->children;
          // The search starts at the control itself, so a tab stop keeps its own key while a plain
          // label or group box passes it on.
          for (auto it = std::find(v.begin(), v.end(), c); it != v.end(); ++it)
            if (((*it)->style & WS_TABSTOP) && !((*it)->style & WS_DISABLED)) {
              SetFocus((*it)->handle);
              break;
            }
        }
        return TRUE;
      }
      // An Alt letter that matches nothing ends here; a plain character goes on to the focused
      // control.
      if (!plain) return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

// Searches direct children only; with duplicate ids the first live one wins.
HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Lookup(dialog);
  if (!w) return nullptr;
  for (Window* c : w->children)
    if (c->id == id && !c->dead) return c->handle;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && w->parent ? w->id : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves the caller an empty string rather than stale contents when the control is missing.
    if (out && size > 0) out[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextA(c, out, size);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char buf[16];
  if (isSigned) std::snprintf(buf, sizeof buf, "%d", (int)value);
  else std::snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemTextA(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
  char buf[32];
  if (ok) *ok = FALSE;
  if (!GetDlgItemTextA(dialog, id, buf, sizeof buf)) return 0;
  char* end = nullptr;
  long long v = std::strtoll(buf, &end, 10);
  // The whole text must be a number: leading blanks pass, but "12a" is refused. Zero is also the
  // failure value, so only `ok` tells them apart.
  if (end == buf || *end) return 0;
  if (!isSigned && v < 0) return 0;
  // Also catches overflow, since strtoll then returns its extreme values. An accepted negative
  // wraps in the cast: -5 comes back as 4294967291.
  if (v > 0xFFFFFFFFll || v < -0x80000000ll) return 0;
  if (ok) *ok = TRUE;
  return (UINT)v;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? (UINT)SendMessageA(c, BM_GETCHECK, 0, 0) : 0;
}

// Sets the chosen control and clears the others in the id range; a `checkId` outside the range
// clears them all.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  Window* w = Lookup(dialog);
  if (!w) return FALSE;
  for (Window* c : w->children)
    if (c->id >= firstId && c->id <= lastId)
      SendMessageA(c->handle, BM_SETCHECK, c->id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

// Converts in place from dialog units to pixels: {0, 0, 40, 16} becomes {0, 0, 60, 26}.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!Lookup(dialog) || !rect) return FALSE;
  rect->left = ToPixelsX(rect->left);
  rect->right = ToPixelsX(rect->right);
  rect->top = ToPixelsY(rect->top);
  rect->bottom = ToPixelsY(rect->bottom);
  return TRUE;
}

// Must agree with the 6 and 13 in ToPixelsX and ToPixelsY, or callers doing their own conversion
// would get different sizes.
LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }

// Message boxes: text, caption, icon and the buttons of their type, run as modal dialogs (on
// the headless host answered from the script queue with one of the buttons it offers).
#include <algorithm>
#include <cstdio>

#include "platform/win/internal.h"

namespace win {

HWND CreateDialogWindow(LPCSTR title, DWORD tstyle, DWORD exStyle, int tx, int ty, int cw, int ch,
                        HWND owner, DLGPROC proc, bool modal, int resourceId);
HWND FinishDialog(HWND h, LPARAM param, bool show);
INT_PTR RunModal(HWND h, bool (*idle)(void*), void* user, INT_PTR fallback);
std::vector<std::string> WrapForControls(const std::string& text, int width);

namespace {

constexpr int kButtonW = 76, kButtonH = 24, kGap = 8, kIcon = 32;
constexpr int kIconId = 0xFFF0;

// One call's choices, held as a local in MessageBoxA and reached by BoxProc and TakeAnswer through
// DWLP_USER. The order of buttons is also their left-to-right order on screen, def is one of them,
// and an icon of 0 means no icon.
struct Box {
  std::vector<int> buttons;
  int def = IDOK;
  UINT icon = 0;
};

// Fills a disc one row at a time: hw grows until the next step would leave the radius. With r = 14
// the middle row is 29 pixels wide and the top and bottom rows are 1.
void CircleRows(const Canvas& c, int cx, int cy, int r, uint32_t rgb) {
  for (int dy = -r; dy <= r; ++dy) {
    int hw = 0;
    while ((hw + 1) * (hw + 1) + dy * dy <= r * r) ++hw;
    PaintRect(c, cx - hw, cy + dy, 2 * hw + 1, 1, rgb);
  }
}

LRESULT IconProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_PAINT) return DefWindowProcA(h, m, wp, lp);
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint stay paired even when Lookup finds no window; only the drawing is
  // skipped.
  BeginPaint(h, &ps);
  Window* w = Lookup(h);
  if (w) {
    Canvas c = CanvasForChild(w);
    PaintRect(c, 0, 0, kIcon, kIcon, kFace);
    // The kind is the MB_ICON value that MessageBoxA puts in GWLP_USERDATA; any value without its
    // own branch draws the "i" disc.
    UINT kind = (UINT)w->userData;
    const char* glyph = "i";
    uint32_t fill = 0x2050C0, fg = 0xFFFFFF;
    if (kind == MB_ICONHAND) {
      fill = 0xC02020;
      CircleRows(c, 15, 15, 14, fill);
      // Three copies of each diagonal, shifted by one pixel, give the cross its thickness.
      for (int k = -1; k <= 1; ++k) {
        PaintLine(c, 9 + k, 9, 21 + k, 21, fg);
        PaintLine(c, 21 + k, 9, 9 + k, 21, fg);
      }
      glyph = nullptr;
    } else if (kind == MB_ICONEXCLAMATION) {
      for (int y = 2; y < 30; ++y) {
        // The triangle widens by one pixel per side every two rows: 3 pixels at y = 2, 29 at y =
        // 29.
        int hw = (y - 2) / 2 + 1;
        PaintRect(c, 15 - hw, y, 2 * hw + 1, 1, 0xF0C020);
      }
      fg = 0;
      glyph = "!";
    } else {
      CircleRows(c, 15, 15, 14, fill);
      if (kind == MB_ICONQUESTION) glyph = "?";
    }
    if (glyph) {
      int tw = TextWidth(glyph, 1);
      int ty = kind == MB_ICONEXCLAMATION ? 13 : 9;
      PaintText(c, 15 - tw / 2, ty, glyph, 1, fg, true);
    }
  }
  EndPaint(h, &ps);
  return 0;
}

bool Offers(const Box* b, int id) {
  return std::find(b->buttons.begin(), b->buttons.end(), id) != b->buttons.end();
}

// DWLP_USER is filled only after the window exists, so a command arriving during creation finds a
// null b and is left unhandled. IDCANCEL on a box with several buttons but no Cancel, such as
// Yes/No, is swallowed and the box stays open.
INT_PTR BoxProc(HWND h, UINT m, WPARAM wp, LPARAM) {
  Box* b = (Box*)GetWindowLongPtrA(h, DWLP_USER);
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND || !b) return FALSE;
  int id = LOWORD(wp);
  if (Offers(b, id)) {
    EndDialog(h, id);
  } else if (id == IDCANCEL && b->buttons.size() == 1) {
    EndDialog(h, b->buttons[0]);  // Escape or the close box on a one-button box
  }
  return TRUE;
}

// Scripted answers: a button the box offers ends it; anything else is reported and dropped.
bool TakeAnswer(void* user) {
  HWND h = (HWND)user;
  Box* b = (Box*)GetWindowLongPtrA(h, DWLP_USER);
  host::Host* host = Host();
  int answer;
  // The pointer checks come first so that no answer is taken from the queue unless there is a box
  // to apply it to.
  if (!b || !host || !host->TakeScriptedAnswer(&answer)) return false;
  if (Offers(b, answer)) EndDialog(h, answer);
  else std::fprintf(stderr, "message box: scripted answer %d is not one of its buttons; ignored\n", answer);
  return true;
}

const char* ButtonText(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
  }
  return "";
}

}  // namespace

void RegisterMessageBoxClasses() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = IconProc;
  wc.lpszClassName = "QnMessageIcon";
  RegisterBuiltInClass(wc);
}

}  // namespace win

using namespace win;

// Picks the buttons, measures the text to size the window, creates the children, then runs the
// modal loop until BoxProc or TakeAnswer ends it with a button id. Returns 0 if the dialog can't
// be created or finished.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  RegisterBuiltInClasses();
  if (owner && !Lookup(owner)) owner = nullptr;  // a stale owner: the box still shows
  Box box;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: box.buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: box.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: box.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: box.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: box.buttons = {IDRETRY, IDCANCEL}; break;
    default: box.buttons = {IDOK}; break;
  }
  // The default-button bits shift down to a zero-based index, clamped to the last button:
  // MB_DEFBUTTON3 gives 2, which on an OK/Cancel box becomes 1, Cancel.
  size_t defIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, box.buttons.size() - 1);
  box.def = box.buttons[defIndex];
  box.icon = type & MB_ICONMASK;

  std::string body = text ? text : "";
  auto lines = WrapForControls(body, 420);
  int lh = TextHeight() + 2;
  int textW = 0;
  for (auto& l : lines) textW = std::max(textW, TextWidth(l.c_str(), (int)l.size()));
  int textH = (int)lines.size() * lh;
  int textX = box.icon ? 16 + kIcon + 12 : 16;
  int top = 16;
  int contentBottom = std::max(top + textH, box.icon ? top + kIcon : 0);
  int buttonsW = (int)box.buttons.size() * kButtonW + ((int)box.buttons.size() - 1) * kGap;
  // The widest of text, button row and a 180 minimum wins. Three buttons take 3 * 76 + 2 * 8 =
  // 244, so that box is at least 276 wide.
  int cw = std::max({textX + textW + 20, buttonsW + 32, 180});
  int buttonY = contentBottom + 16;
  int ch = buttonY + kButtonH + 12;
  // Text shorter than the icon is centred beside it; taller text starts level with its top.
  int textY = box.icon && textH < kIcon ? top + (kIcon - textH) / 2 : top;

  // The close box appears only where BoxProc can turn IDCANCEL into a result: a lone button or a
  // Cancel button. Yes/No and Abort/Retry/Ignore go without.
  bool noClose = !(box.buttons.size() == 1 || std::find(box.buttons.begin(), box.buttons.end(), IDCANCEL) != box.buttons.end());
  DWORD style = WS_POPUP | WS_CAPTION | (noClose ? 0 : WS_SYSMENU) | DS_MODALFRAME | DS_CENTER;
  HWND h = CreateDialogWindow(caption ? caption : "Error", style, 0, 0, 0, cw, ch, owner, BoxProc,
                              true, 0);
  if (!h) return 0;
  // This stores the address of a local, so the dialog must not use it after this function returns.
  SetWindowLongPtrA(h, DWLP_USER, (LONG_PTR)&box);
  if (box.icon)
    if (HWND ic = CreateWindowExA(0, "QnMessageIcon", "", WS_CHILD | WS_VISIBLE, 16, top, kIcon,
                                  kIcon, h, (HMENU)(intptr_t)kIconId, nullptr, nullptr))
      SetWindowLongPtrA(ic, GWLP_USERDATA, (LONG_PTR)box.icon);
  CreateWindowExA(0, "Static", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, textX, textY,
                  textW + 4, textH, h, (HMENU)0xFFFF, nullptr, nullptr);
  int bx = (cw - buttonsW) / 2;
  HWND defButton = nullptr;
  for (int id : box.buttons) {
    DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == box.def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowExA(0, "Button", ButtonText(id), bs, bx, buttonY, kButtonW, kButtonH, h,
                             (HMENU)(intptr_t)id, nullptr, nullptr);
    if (id == box.def) defButton = b;
    bx += kButtonW + kGap;
  }
  if (!FinishDialog(h, 0, true)) return 0;
  if (defButton) SetFocus(defButton);
  return (int)RunModal(h, &TakeAnswer, (void*)h, box.def);
}

BOOL MessageBeep(UINT) { return TRUE; }

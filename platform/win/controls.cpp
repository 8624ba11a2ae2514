// The plain controls: push buttons, check boxes, radio buttons and group boxes; static text,
// pictures and lines; single-line and multi-line edit boxes (read-only ones scroll).
#include <algorithm>
#include <cstring>

#include "platform/win/commctrl.h"
#include "platform/win/internal.h"

namespace win {

// Turns window messages into state changes and pixels for the Button, Static and Edit classes.
// RegisterControlClasses gives each class its procedure, which looks up the Window, keeps its own
// state in w->control (created on first use) and mostly answers a message by changing that state
// or w->text and invalidating; the drawing itself waits for WM_PAINT. Parents hear of user actions
// through Notify. Button clicks from mouse, space bar and BM_CLICK all meet in Click, while typed
// edits go through Replace and then EditChanged. Text positions are byte offsets into double-byte
// text, so they must stay on character boundaries.
void RegisterTrackbarClass();
void RegisterListViewClass();
void RegisterMessageBoxClasses();

namespace {

// ---- shared drawing -------------------------------------------------------------------------

void Raised(const Canvas& c, int x, int y, int w, int h, bool pressed) {
  PaintRect(c, x, y, w, h, kFace);
  // Swapping the two edge colours is what makes the same box look pushed in. The bottom and right
  // lines are painted last and so own the corners they share with the top and left ones.
  uint32_t tl = pressed ? kDark : kLight, br = pressed ? kLight : kDark;
  PaintRect(c, x, y, w, 1, tl);
  PaintRect(c, x, y, 1, h, tl);
  PaintRect(c, x, y + h - 1, w, 1, br);
  PaintRect(c, x + w - 1, y, 1, h, br);
  if (!pressed) {
    PaintRect(c, x + 1, y + h - 2, w - 2, 1, kShadow);
    PaintRect(c, x + w - 2, y + 1, 1, h - 2, kShadow);
  } else {
    PaintRect(c, x + 1, y + 1, w - 2, 1, kShadow);
    PaintRect(c, x + 1, y + 1, 1, h - 2, kShadow);
  }
}

// The top and left edges are two pixels thick and the bottom and right edges one, so a 13-pixel
// box keeps columns 2 to 11 for its contents.
void Sunken(const Canvas& c, int x, int y, int w, int h, uint32_t inside) {
  PaintRect(c, x, y, w, h, inside);
  PaintRect(c, x, y, w, 1, kShadow);
  PaintRect(c, x, y, 1, h, kShadow);
  PaintRect(c, x + 1, y + 1, w - 2, 1, kDark);
  PaintRect(c, x + 1, y + 1, 1, h - 2, kDark);
  PaintRect(c, x, y + h - 1, w, 1, kLight);
  PaintRect(c, x + w - 1, y, 1, h, kLight);
}

// A client rectangle starts at 0,0, so callers use right and bottom directly as width and height.
RECT ClientOf(Window* w) {
  RECT r;
  GetClientRect(w->handle, &r);
  return r;
}

// The parent handles the message before this returns and may change or even destroy the control.
// Keep the call as the last use of w, as Click and EditChanged do.
void Notify(Window* w, WORD code) {
  if (!w->parent) return;
  SendMessageA(w->parent->handle, WM_COMMAND, MAKEWPARAM(w->id, code), (LPARAM)w->handle);
}

// Lines of text broken at CR/LF and, when `width` > 0, between words (or anywhere in a long
// word) so that each fits; double-byte characters are never split.
std::vector<std::string> WrapText(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string cur;
  // A lead byte with nothing after it counts as one byte, so the walk cannot run past the end of
  // the text.
  auto charLen = [&](size_t i) -> size_t {
    unsigned char b = (unsigned char)text[i];
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return lead && i + 1 < text.size() ? 2 : 1;
  };
  for (size_t i = 0; i < text.size();) {
    char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(cur);
      cur.clear();
      // CR LF is one break, while a lone CR or LF is a break as well.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      continue;
    }
    size_t n = charLen(i);
    std::string next = cur + text.substr(i, n);
    // The test for an empty line lets a character wider than the whole width through. Without it
    // such a character would be put off for ever and the loop would not advance.
    if (width > 0 && !cur.empty() && TextWidth(next.c_str(), (int)next.size()) > width) {
      size_t sp = cur.find_last_of(' ');
      // With "one two" in cur and an overflowing 'x', "one" is finished and the new line goes on
      // as "twox". Without a usable space the line is cut right before the character. An
      // overflowing space ends the line and is dropped, so the next line does not begin with it.
      if (sp != std::string::npos && sp > 0 && ch != ' ') {
        lines.push_back(cur.substr(0, sp));
        cur = cur.substr(sp + 1);
      } else {
        lines.push_back(cur);
        cur.clear();
      }
      if (ch == ' ') {
        i += n;
        continue;
      }
      next = cur + text.substr(i, n);
    }
    cur = next;
    i += n;
  }
  // The last line is added even when empty: empty text gives one empty line, and "a\r\n" gives "a"
  // and an empty one. Callers can rely on at least one line.
  lines.push_back(cur);
  return lines;
}

// ---- buttons --------------------------------------------------------------------------------

struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;   // drawn pressed
  bool tracking = false;  // the left button went down on it
};

// The cast is unchecked, so this may be called only for windows of the Button class; on another
// class it would read a foreign state object as a ButtonState.
ButtonState* BS(Window* w) {
  if (!w->control) w->control = std::make_unique<ButtonState>();
  return static_cast<ButtonState*>(w->control.get());
}

// The type is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared for equality.
UINT TypeOf(Window* w) { return w->style & BS_TYPEMASK; }
bool IsCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

void PaintButton(Window* w) {
  Canvas c = CanvasForChild(w);
  RECT r = ClientOf(w);
  ButtonState* st = BS(w);
  UINT t = TypeOf(w);
  bool disabled = (w->style & WS_DISABLED) != 0;  // its own state: a disabled owner does not grey it
  uint32_t text = disabled ? kGreyText : kText;
  int th = TextHeight();
  if (t == BS_GROUPBOX) {
    PaintRect(c, 0, 0, r.right, r.bottom, kFace);
    // The frame runs through the middle of the caption's height. The caption then clears a gap in
    // it, two pixels wider than the text on either side, before it is drawn.
    int top = th / 2;
    PaintFrame(c, 0, top, r.right - 1, r.bottom - top - 1, kShadow);
    PaintFrame(c, 1, top + 1, r.right - 1, r.bottom - top - 1, kLight);
    if (!w->text.empty()) {
      int tw = MnemonicTextWidth(w->text.c_str());
      PaintRect(c, 6, 0, tw + 4, th + 1, kFace);
      DrawMnemonicText(c, 8, 0, w->text.c_str(), text);
    }
    return;
  }
  if (IsCheck(t) || IsRadio(t)) {
    PaintRect(c, 0, 0, r.right, r.bottom, kFace);
    int box = 13, by = (r.bottom - box) / 2;
    uint32_t inside = st->pushed || disabled ? kFace : kWindowBg;
    if (IsRadio(t)) {
      // A round box: the rows of a 13-pixel circle.
      static const int kHalf[13] = {2, 4, 5, 5, 6, 6, 6, 6, 6, 5, 5, 4, 2};
      for (int y = 0; y < box; ++y) {
        // Row 0 has half-width 2 and covers columns 4 to 8; row 6 has 6 and covers 0 to 12. The
        // inside is two pixels narrower, which leaves one outline pixel at each end, and the first
        // and last rows stay all outline.
        int hw = kHalf[y];
        PaintRect(c, 6 - hw, by + y, 2 * hw + 1, 1, y < 7 ? kShadow : kDark);
        if (y > 0 && y < box - 1) PaintRect(c, 6 - hw + 1, by + y, 2 * hw - 1, 1, inside);
      }
      if (st->check == BST_CHECKED)
        for (int y = 4; y <= 8; ++y) {
          int hw = (y == 4 || y == 8) ? 1 : 2;
          PaintRect(c, 6 - hw, by + y, 2 * hw + 1, 1, text);
        }
    } else {
      Sunken(c, 0, by, box, box, inside);
      if (st->check == BST_CHECKED || st->check == BST_INDETERMINATE) {
        uint32_t m = st->check == BST_INDETERMINATE ? kShadow : text;
        // The tick is drawn three times, each a pixel lower, to make its two strokes thick.
        for (int k = 0; k < 3; ++k) {
          PaintLine(c, 3, by + 5 + k, 5, by + 7 + k, m);
          PaintLine(c, 5, by + 7 + k, 9, by + 3 + k, m);
        }
      }
    }
    DrawMnemonicText(c, box + 5, (r.bottom - th) / 2, w->text.c_str(), text);
    if (disabled) return;
    if (g_focus == w) PaintFrame(c, box + 3, (r.bottom - th) / 2 - 1, MnemonicTextWidth(w->text.c_str()) + 4, th + 3, kShadow);
    return;
  }
  // Push buttons: raised, pressed while held; the default one has a dark outline.
  bool def = t == BS_DEFPUSHBUTTON;
  // The default button's outline takes the outermost pixel, so its face is drawn one pixel smaller
  // on every side.
  int inset = def ? 1 : 0;
  if (def) PaintFrame(c, 0, 0, r.right, r.bottom, kDark);
  Raised(c, inset, inset, r.right - 2 * inset, r.bottom - 2 * inset, st->pushed);
  int tw = MnemonicTextWidth(w->text.c_str());
  int off = st->pushed ? 1 : 0;
  int tx = (r.right - tw) / 2 + off, ty = (r.bottom - th) / 2 + off;
  // The light copy goes down first, one pixel right and below, so that the grey text over it looks
  // engraved.
  if (disabled) DrawMnemonicText(c, tx + 1, ty + 1, w->text.c_str(), kLight);
  DrawMnemonicText(c, tx, ty, w->text.c_str(), text);
  if (g_focus == w) PaintFrame(c, 4, 4, r.right - 8, r.bottom - 8, kShadow);
}

// The check state is brought up to date before the parent is told, so a BN_CLICKED handler that
// asks with BM_GETCHECK gets the new value. Only the AUTO types change by themselves; for the
// others the parent has to set the check.
void Click(Window* w) {
  HWND h = w->handle;
  ButtonState* st = BS(w);
  UINT t = TypeOf(w);
  if (t == BS_AUTOCHECKBOX) st->check = st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  // Cycles unchecked, checked, indeterminate and back, as those states are numbered 0, 1 and 2.
  if (t == BS_AUTO3STATE) st->check = (st->check + 1) % 3;
  if (t == BS_AUTORADIOBUTTON) {
    // The group: this button's neighbours up to the next WS_GROUP.
    if (Window* p = w->parent) {
      auto& v = p->children;
      auto me = std::find(v.begin(), v.end(), w);
      // Walks back to the nearest control with WS_GROUP, this button included, and forward to just
      // before the next one. For children A (group), B, C, D (group), a click on C gives the range
      // A to C. At either end of the list the walk simply stops.
      size_t start = (size_t)(me - v.begin()), end = start;
      while (start > 0 && !(v[start]->style & WS_GROUP)) --start;
      while (end + 1 < v.size() && !(v[end + 1]->style & WS_GROUP)) ++end;
      // The class name must be checked before the type: other classes use the same low style bits
      // for their own types, and BS would misread their state.
      for (size_t i = start; i <= end; ++i)
        if (v[i] != w && v[i]->cls->name == "Button" && TypeOf(v[i]) == BS_AUTORADIOBUTTON &&
            BS(v[i])->check) {
          BS(v[i])->check = BST_UNCHECKED;
          InvalidateRect(v[i]->handle, nullptr, TRUE);
        }
    }
    st->check = BST_CHECKED;
  }
  InvalidateRect(h, nullptr, TRUE);
  Notify(w, BN_CLICKED);
}

LRESULT ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Lookup(h);
  if (!w) return 0;
  ButtonState* st = BS(w);
  UINT t = TypeOf(w);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      PaintButton(w);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (t == BS_GROUPBOX) return 0;
      // tracking records that the press began here, pushed whether the pointer is over the button
      // at the moment. Dragging off and back changes only pushed, so the user can still abandon a
      // click by releasing outside.
      st->tracking = st->pushed = true;
      SetCapture(h);
      if (w->style & WS_TABSTOP) SetFocus(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (st->tracking) {
        RECT r = ClientOf(w);
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        bool in = x >= 0 && y >= 0 && x < r.right && y < r.bottom;
        if (in != st->pushed) {
          st->pushed = in;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!st->tracking) return 0;
      bool in = st->pushed;
      // The result is saved and both flags are cleared before the capture is released, because
      // ReleaseCapture sends WM_CAPTURECHANGED back here. With tracking already false, that
      // message has nothing to cancel.
      st->tracking = st->pushed = false;
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, TRUE);
      if (in) Click(w);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window abandons the press without a click. The button's own
      // SetCapture, which names this window as the new owner, must not do that.
      if (st->tracking && (HWND)lp != h) {
        st->tracking = st->pushed = false;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && t != BS_GROUPBOX) {
        Click(w);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return 0;
    case BM_GETCHECK:
      return IsCheck(t) || IsRadio(t) ? st->check : 0;
    case BM_SETCHECK:
      if (IsCheck(t) || IsRadio(t)) {
        UINT v = (UINT)wp;
        // The indeterminate state is accepted only by the 3-state types: a value of 2 sent to a
        // plain check box leaves it unchecked. Setting a check by message neither notifies the
        // parent nor clears the other radio buttons of the group.
        st->check = v == BST_CHECKED ? BST_CHECKED : (v == BST_INDETERMINATE && (t == BS_3STATE || t == BS_AUTO3STATE)) ? BST_INDETERMINATE : BST_UNCHECKED;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case BM_GETSTATE:
      return (LRESULT)(st->check | (st->pushed ? BST_PUSHED : 0) | (g_focus == w ? BST_FOCUS : 0));
    case BM_SETSTATE:
      st->pushed = wp != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // Only the type bits are replaced; WS_TABSTOP, WS_GROUP and the other styles survive.
      w->style = (w->style & ~BS_TYPEMASK) | ((DWORD)wp & BS_TYPEMASK);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      // A message can reach a disabled button, so the disabled state has to be tested here.
      if (!(w->style & WS_DISABLED) && t != BS_GROUPBOX) Click(w);
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// ---- statics --------------------------------------------------------------------------------

struct StaticState : ControlState {
  HANDLE image = nullptr;  // bitmap or icon
  UINT imageType = 0;
};

StaticState* SS(Window* w) {
  if (!w->control) w->control = std::make_unique<StaticState>();
  return static_cast<StaticState*>(w->control.get());
}

void LoadStaticImage(Window* w) {
  UINT t = w->style & SS_TYPEMASK;
  if ((t != SS_BITMAP && t != SS_ICON) || w->text.empty()) return;
  int id = 0;
  // The window text names the resource: "#12" loads number 12. Text without the '#', or with no
  // number after it, leaves id at 0 and loads nothing.
  if (w->text[0] == '#') id = std::atoi(w->text.c_str() + 1);
  if (id <= 0) return;
  StaticState* st = SS(w);
  if (t == SS_BITMAP) {
    st->image = LoadBitmapA(w->instance, MAKEINTRESOURCEA(id));
    st->imageType = IMAGE_BITMAP;
  } else {
    st->image = LoadIconA(w->instance, MAKEINTRESOURCEA(id));
    st->imageType = IMAGE_ICON;
  }
}

void PaintStatic(Window* w) {
  Canvas c = CanvasForChild(w);
  RECT r = ClientOf(w);
  UINT t = w->style & SS_TYPEMASK;
  PaintRect(c, 0, 0, r.right, r.bottom, kFace);
  StaticState* st = SS(w);
  if (t == SS_ETCHEDHORZ) {
    PaintRect(c, 0, 0, r.right, 1, kShadow);
    PaintRect(c, 0, 1, r.right, 1, kLight);
    return;
  }
  if (t == SS_BLACKRECT) {
    PaintRect(c, 0, 0, r.right, r.bottom, 0);
    return;
  }
  if (t == SS_BITMAP || t == SS_ICON) {
    if (!st->image) return;
    if (st->imageType == IMAGE_BITMAP) {
      BITMAP bm = {};
      if (!GetObjectA(st->image, sizeof bm, &bm)) return;
      HDC dst = CreateCanvasDC(c, w);
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(src, st->image);
      // A bitmap larger than the control gets a negative origin, so its middle shows: 100 pixels
      // in a width of 60 start at -20. Without SS_CENTERIMAGE it sits at the top left.
      int x = (w->style & SS_CENTERIMAGE) ? (r.right - bm.bmWidth) / 2 : 0;
      int y = (w->style & SS_CENTERIMAGE) ? (r.bottom - bm.bmHeight) / 2 : 0;
      BitBlt(dst, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
      // The old bitmap goes back in before the DC is deleted, so that the control's image is no
      // longer selected anywhere and can be used again at the next paint.
      SelectObject(src, old);
      DeleteDC(src);
      DestroyCanvasDC(dst);
    } else {
      Gdi_CursorImage img;
      if (!Gdi_GetIconImage((HICON)st->image, &img)) return;
      // Icons blend over the face with their alpha.
      for (int y = 0; y < img.argb.height; ++y)
        for (int x = 0; x < img.argb.width; ++x) {
          uint32_t p;
          std::memcpy(&p, img.argb.Row(y) + x * 4, 4);
          uint32_t a = p >> 24;
          if (a == 0) continue;
          // Each channel is mixed separately: source 200 with alpha 128 over 100 gives (200 * 128
          // + 100 * 127) / 255 = 150. Mixing with the constant kFace instead of reading pixels
          // back works because the whole control was just filled with it.
          uint32_t out = 0;
          for (int sh = 0; sh < 24; sh += 8) {
            uint32_t s = (p >> sh) & 0xFF, d = (kFace >> sh) & 0xFF;
            out |= ((s * a + d * (255 - a)) / 255) << sh;
          }
          PaintRect(c, x, y, 1, 1, out);
        }
    }
    return;
  }
  bool disabled = (w->style & WS_DISABLED) != 0;  // its own state: a disabled owner does not grey it
  int th = TextHeight() + 2;
  auto lines = WrapText(w->text, r.right);
  int y = 0;
  for (const std::string& line : lines) {
    if (y >= r.bottom) break;
    int tw = MnemonicTextWidth(line.c_str());
    int x = t == SS_CENTER ? (r.right - tw) / 2 : t == SS_RIGHT ? r.right - tw : 0;
    if (disabled) DrawMnemonicText(c, x + 1, y + 1, line.c_str(), kLight);
    DrawMnemonicText(c, x, y, line.c_str(), disabled ? kGreyText : kText);
    y += th;
  }
}

LRESULT StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Lookup(h);
  if (!w) return 0;
  switch (m) {
    case WM_CREATE:
      // The image is looked up once, at creation, so the text must hold the resource number by
      // then; a later change of text does not load another picture.
      LoadStaticImage(w);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      PaintStatic(w);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      StaticState* st = SS(w);
      // The previous handle is returned and never deleted here, so whoever set an image remains
      // responsible for freeing it.
      HANDLE old = st->image;
      // The two messages carry the handle in different places: STM_SETICON in wParam, STM_SETIMAGE
      // in lParam with the image type in wParam.
      st->image = (HANDLE)(m == STM_SETICON ? wp : lp);
      st->imageType = m == STM_SETICON ? IMAGE_ICON : (UINT)wp;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case STM_GETIMAGE:
      return (LRESULT)SS(w)->image;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      if (w->style & SS_NOTIFY) Notify(w, m == WM_LBUTTONUP ? 0 : 0);
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// ---- edit boxes -----------------------------------------------------------------------------

struct EditState : ControlState {
  size_t caret = 0;
  // Byte offsets with selStart <= selEnd; equal values mean that nothing is selected.
  size_t selStart = 0, selEnd = 0;
  size_t limit = 30000;
  int firstLine = 0;   // multi-line: the line at the top
  size_t firstByte = 0;  // single-line: the byte at the left edge
  bool readOnly = false;
  BYTE pendingLead = 0;  // the lead byte of a double-byte character still waiting for its trail
};

EditState* ES(Window* w) {
  if (!w->control) {
    // The style decides only the initial value. Later changes come through EM_SETREADONLY, which
    // updates flag and style together.
    auto s = std::make_unique<EditState>();
    s->readOnly = (w->style & ES_READONLY) != 0;
    w->control = std::move(s);
  }
  return static_cast<EditState*>(w->control.get());
}

bool Multi(Window* w) { return (w->style & ES_MULTILINE) != 0; }
constexpr int kScrollBar = 16;
constexpr int kEditPad = 3;

int LineHeight() { return TextHeight() + 2; }

// The width left for text: a client width of 200 with a scroll bar gives 200 - 16 - 6 = 178. Very
// narrow controls give 0, which WrapText takes as no wrapping.
int TextArea(Window* w) {
  RECT r = ClientOf(w);
  int right = r.right - ((w->style & WS_VSCROLL) ? kScrollBar : 0);
  return std::max(0, right - 2 * kEditPad);
}

// The lines are worked out afresh on each call, so they always match the current text and size, at
// the price of measuring the whole text every time.
std::vector<std::string> EditLines(Window* w) {
  return WrapText(w->text, (w->style & ES_AUTOHSCROLL) ? 0 : TextArea(w));
}

int VisibleLines(Window* w) {
  RECT r = ClientOf(w);
  // At least one line counts as visible even in a box too low for it, so paging always moves and
  // the thumb calculation has a sensible value.
  return std::max(1, (int)(r.bottom - 2 * kEditPad) / LineHeight());
}

void ClampScroll(Window* w) {
  EditState* st = ES(w);
  int n = (int)EditLines(w).size();
  // Ten lines with four visible allow a first line of at most 6, which keeps the last page full.
  // When everything fits, the only position is 0.
  int maxFirst = std::max(0, n - VisibleLines(w));
  st->firstLine = std::clamp(st->firstLine, 0, maxFirst);
}

// Walks from the start of the text because a trail byte can have the same value as a lead byte, so
// looking backwards from `at` could not tell where a character begins. For two double-byte
// characters and at = 4 it returns 2; for at = 0 it returns 0.
size_t PrevChar(const std::string& s, size_t at) {
  size_t i = 0, prev = 0;
  while (i < at) {
    prev = i;
    unsigned char b = (unsigned char)s[i];
    bool lead = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < s.size();
    i += lead ? 2 : 1;
  }
  return prev;
}

size_t NextChar(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  unsigned char b = (unsigned char)s[at];
  bool lead = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && at + 1 < s.size();
  return at + (lead ? 2 : 1);
}

// The longest prefix of at most `limit` bytes that ends between characters.
size_t PrefixLen(const std::string& s, size_t limit) {
  // With one single-byte and one double-byte character and a limit of 2, the result is 1: the
  // second character would end at 3.
  size_t i = 0;
  while (i < s.size()) {
    size_t n = NextChar(s, i);
    if (n > limit) break;
    i = n;
  }
  return i;
}

void PaintEdit(Window* w) {
  Canvas c = CanvasForChild(w);
  RECT r = ClientOf(w);
  EditState* st = ES(w);
  bool disabled = (w->style & WS_DISABLED) != 0;  // its own state: a disabled owner does not grey it
  uint32_t bg = (st->readOnly || disabled) ? kFace : kWindowBg;
  PaintRect(c, 0, 0, r.right, r.bottom, bg);
  int th = TextHeight();
  if (!Multi(w)) {
    // Scrolled so that the caret shows.
    int area = TextArea(w);
    // Painting itself moves the view: left at once when the caret is before it, otherwise right by
    // whole characters until the caret fits. The two pixels held back leave room for the caret
    // line.
    if (st->caret < st->firstByte) st->firstByte = st->caret;
    while (st->firstByte < st->caret &&
           TextWidth(w->text.c_str() + st->firstByte, (int)(st->caret - st->firstByte)) > area - 2)
      st->firstByte = NextChar(w->text, st->firstByte);
    const char* s = w->text.c_str() + st->firstByte;
    int len = (int)(w->text.size() - st->firstByte);
    int ty = (r.bottom - th) / 2;
    if (st->selEnd > st->selStart && g_focus == w) {
      // The selection may begin left of the visible text, so its start is moved to the first
      // visible byte; one that lies wholly to the left is not drawn.
      size_t a = std::max(st->selStart, st->firstByte), b = st->selEnd;
      if (b > a) {
        int x0 = kEditPad + TextWidth(s, (int)(a - st->firstByte));
        int x1 = kEditPad + TextWidth(s, (int)(b - st->firstByte));
        PaintRect(c, x0, ty - 1, x1 - x0, th + 2, kHighlight);
      }
    }
    PaintText(c, kEditPad, ty, s, len, disabled ? kGreyText : kText);
    if (st->selEnd > st->selStart && g_focus == w) {
      // The selected part is painted a second time in the highlight colour, after the whole text,
      // which would otherwise cover it in the normal colour.
      size_t a = std::max(st->selStart, st->firstByte), b = st->selEnd;
      if (b > a) {
        int x0 = kEditPad + TextWidth(s, (int)(a - st->firstByte));
        PaintText(c, x0, ty, w->text.c_str() + a, (int)(b - a), kHighlightText);
      }
    }
    if (g_focus == w && !st->readOnly) {
      int cx = kEditPad + TextWidth(s, (int)(st->caret - st->firstByte));
      PaintRect(c, cx, ty - 1, 1, th + 2, kText);
    }
  } else {
    // The text or the box may have changed since firstLine was set, so it is brought into range
    // before it is used as an index.
    ClampScroll(w);
    auto lines = EditLines(w);
    int lh = LineHeight(), vis = VisibleLines(w);
    for (int i = 0; i < vis && st->firstLine + i < (int)lines.size(); ++i) {
      const std::string& line = lines[(size_t)(st->firstLine + i)];
      PaintText(c, kEditPad, kEditPad + i * lh, line.c_str(), (int)line.size(), disabled ? kGreyText : kText);
    }
    if (w->style & WS_VSCROLL) {
      // The scroll bar: arrows at the ends, a thumb for the visible part.
      int x = r.right - kScrollBar, h = r.bottom;
      PaintRect(c, x, 0, kScrollBar, h, 0xE8E8E8);
      Raised(c, x, 0, kScrollBar, kScrollBar, false);
      Raised(c, x, h - kScrollBar, kScrollBar, kScrollBar, false);
      // Rows of 1, 3, 5 and 7 pixels build a triangle: downward from its tip for the upper arrow,
      // upward for the lower one.
      for (int k = 0; k < 4; ++k) {
        PaintRect(c, x + 8 - k, 5 + k, 2 * k + 1, 1, kText);
        PaintRect(c, x + 8 - k, h - 5 - k, 2 * k + 1, 1, kText);
      }
      int n = (int)lines.size();
      int track = h - 2 * kScrollBar;
      if (n > vis && track > 8) {
        int thumb = std::max(8, track * vis / n);
        int pos = kScrollBar + (track - thumb) * st->firstLine / std::max(1, n - vis);
        Raised(c, x, pos, kScrollBar, thumb, false);
      }
    }
  }
  if (w->style & WS_BORDER) PaintFrame(c, 0, 0, r.right, r.bottom, kDark);
}

void EditChanged(Window* w) {
  InvalidateRect(w->handle, nullptr, TRUE);
  Notify(w, EN_CHANGE);
}

void Replace(Window* w, const std::string& with) {
  EditState* st = ES(w);
  // The offsets are clamped to the text before use, since substr throws for a start past the end.
  size_t a = std::min(st->selStart, w->text.size()), b = std::min(st->selEnd, w->text.size());
  if (b < a) std::swap(a, b);
  std::string t = with;
  // The selected bytes count as free: limit 10, text 8 and selection 3 leave 5 bytes of room. The
  // comparison comes first because the unsigned subtraction would wrap when the text is already
  // longer than the limit.
  size_t room = st->limit > w->text.size() - (b - a) ? st->limit - (w->text.size() - (b - a)) : 0;
  if (t.size() > room) t.resize(PrefixLen(t, room));
  w->text = w->text.substr(0, a) + t + w->text.substr(b);
  // The caret ends up behind the inserted text with nothing selected. Redrawing and notifying are
  // left to the caller, normally through EditChanged.
  st->caret = st->selStart = st->selEnd = a + t.size();
}

void ScrollLines(Window* w, int delta) {
  ES(w)->firstLine += delta;
  ClampScroll(w);
  InvalidateRect(w->handle, nullptr, TRUE);
}

LRESULT EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Lookup(h);
  if (!w) return 0;
  EditState* st = ES(w);
  switch (m) {
    case WM_CREATE:
      st->caret = st->selStart = st->selEnd = 0;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      PaintEdit(w);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      const char* t = (const char*)lp;
      w->text = t ? t : "";
      // Offsets into the old text could lie past the end of the new one, so all of them go back to
      // 0. The parent gets no EN_CHANGE for this.
      st->caret = st->selStart = st->selEnd = 0;
      st->firstLine = 0;
      st->firstByte = 0;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETDLGCODE:
      if (Multi(w) && (w->style & ES_WANTRETURN)) return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS:
      if (!Multi(w)) {
        // Gaining the focus selects the whole line, so that typing replaces it.
        st->selStart = 0;
        st->selEnd = st->caret = w->text.size();
      }
      InvalidateRect(h, nullptr, TRUE);
      Notify(w, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      Notify(w, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      // This comes before the caret is placed: taking the focus selects the whole text, and the
      // click position set below must replace that selection.
      SetFocus(h);
      if (!Multi(w)) {
        // The caret goes to the character boundary nearest the click.
        int x = GET_X_LPARAM(lp) - kEditPad;
        size_t at = st->firstByte;
        while (at < w->text.size()) {
          size_t n = NextChar(w->text, at);
          // The middle of each character decides. With characters 8 pixels wide and x = 13, the
          // middles 4 and 12 are passed and 20 is not, so the caret lands after the second
          // character.
          int mid = TextWidth(w->text.c_str() + st->firstByte, (int)(at - st->firstByte)) +
                    TextWidth(w->text.c_str() + at, (int)(n - at)) / 2;
          if (mid > x) break;
          at = n;
        }
        st->caret = st->selStart = st->selEnd = at;
        InvalidateRect(h, nullptr, TRUE);
      } else if (w->style & WS_VSCROLL) {
        RECT r = ClientOf(w);
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        if (x >= r.right - kScrollBar) {
          // Clicks on the end buttons move one line; elsewhere on the bar the half of the box that
          // was hit, not the thumb's position, decides the direction of a page.
          if (y < kScrollBar) ScrollLines(w, -1);
          else if (y >= r.bottom - kScrollBar) ScrollLines(w, 1);
          else ScrollLines(w, y < r.bottom / 2 ? -VisibleLines(w) : VisibleLines(w));
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (Multi(w)) ScrollLines(w, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -3 : 3);
      return 0;
    case WM_VSCROLL:
      switch (LOWORD(wp)) {
        case 0: ScrollLines(w, -1); break;  // line up
        case 1: ScrollLines(w, 1); break;   // line down
        case 2: ScrollLines(w, -VisibleLines(w)); break;
        case 3: ScrollLines(w, VisibleLines(w)); break;
      }
      return 0;
    case WM_KEYDOWN: {
      size_t n = w->text.size();
      switch (wp) {
        case VK_LEFT:
          if (!Multi(w)) st->caret = PrevChar(w->text, std::min(st->caret, n));
          break;
        case VK_RIGHT:
          if (!Multi(w)) st->caret = NextChar(w->text, st->caret);
          break;
        case VK_HOME:
          if (Multi(w)) st->firstLine = 0;
          st->caret = 0;
          break;
        case VK_END:
          // A value far beyond the end, which the ClampScroll after the switch cuts down to the
          // last full page.
          if (Multi(w)) st->firstLine = 1 << 20;
          st->caret = n;
          break;
        case VK_UP:
          if (Multi(w)) ScrollLines(w, -1);
          return 0;
        case VK_DOWN:
          if (Multi(w)) ScrollLines(w, 1);
          return 0;
        case VK_PRIOR:
          if (Multi(w)) ScrollLines(w, -VisibleLines(w));
          return 0;
        case VK_NEXT:
          if (Multi(w)) ScrollLines(w, VisibleLines(w));
          return 0;
        case VK_DELETE:
          if (!st->readOnly && st->caret < n) {
            if (st->selEnd <= st->selStart) {
              st->selStart = st->caret;
              st->selEnd = NextChar(w->text, st->caret);
            }
            Replace(w, "");
            EditChanged(w);
          }
          return 0;
        default:
          return 0;
      }
      // Only caret keys get this far, and they drop the selection; the scrolling keys have
      // returned already.
      st->selStart = st->selEnd = st->caret;
      ClampScroll(w);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_CHAR: {
      if (st->readOnly) return 0;
      BYTE c = (BYTE)wp;
      if (c == 8) {
        // With nothing selected, the character before the caret becomes the selection, so both
        // cases are one deletion in Replace and a double-byte character goes as a whole.
        if (st->selEnd <= st->selStart) {
          if (st->caret == 0) return 0;
          st->selEnd = st->caret;
          st->selStart = PrevChar(w->text, st->caret);
        }
        Replace(w, "");
        EditChanged(w);
        return 0;
      }
      if (c == '\r' && Multi(w) && (w->style & ES_WANTRETURN)) {
        Replace(w, "\r\n");
        EditChanged(w);
        return 0;
      }
      // Drops the remaining control characters, among them Tab, Escape and an Enter that the style
      // does not ask for.
      if (c < 0x20) return 0;
      if ((w->style & ES_NUMBER) && !(c >= '0' && c <= '9')) return 0;
      // A double-byte character arrives as two characters: the lead waits for its trail.
      std::string s(1, (char)c);
      // The waiting lead is tested first, because a trail byte can itself lie in the lead range.
      // 0x82 followed by 0xA0 thus goes in as one two-byte string, and the limit in Replace
      // accepts or refuses it whole.
      if (st->pendingLead) {
        s.insert(s.begin(), (char)st->pendingLead);
        st->pendingLead = 0;
      } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        st->pendingLead = c;
        return 0;
      }
      Replace(w, s);
      EditChanged(w);
      return 0;
    }
    case EM_GETSEL:
      if (wp) *(DWORD*)wp = (DWORD)st->selStart;
      if (lp) *(DWORD*)lp = (DWORD)st->selEnd;
      // The return value has only 16 bits for each position; for longer text the full values come
      // through the two pointers.
      return MAKELONG(st->selStart, st->selEnd);
    case EM_SETSEL: {
      long a = (long)(int)wp, b = (long)(int)lp;
      size_t n = w->text.size();
      // A negative start drops the selection and leaves the caret in place; a negative end means
      // the end of the text, so 0, -1 selects everything. Reversed positions are put in order,
      // with the caret at the higher one.
      if (a < 0) {
        st->selStart = st->selEnd = st->caret;
      } else {
        if (b < 0 || (size_t)b > n) b = (long)n;
        if ((size_t)a > n) a = (long)n;
        st->selStart = (size_t)std::min(a, b);
        st->selEnd = st->caret = (size_t)std::max(a, b);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      // Read-only stops the user's typing, not the program: this message still changes the text,
      // within the limit.
      Replace(w, lp ? (const char*)lp : "");
      EditChanged(w);
      return 0;
    case EM_LIMITTEXT:
      // Zero lifts the limit for practical purposes. Text already in the box is not shortened.
      st->limit = wp ? (size_t)wp : 0x7FFFFFFE;
      return 0;
    case EM_SETREADONLY:
      st->readOnly = wp != 0;
      if (st->readOnly) w->style |= ES_READONLY;
      else w->style &= ~ES_READONLY;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case EM_GETLINECOUNT:
      return Multi(w) ? (LRESULT)EditLines(w).size() : 1;
    case EM_GETFIRSTVISIBLELINE:
      return Multi(w) ? st->firstLine : 0;
    case EM_LINESCROLL:
      if (Multi(w)) ScrollLines(w, (int)lp);
      return TRUE;
    case EM_SCROLLCARET:
      return TRUE;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

bool IsButtonClass(Window* w) { return w && w->cls && w->cls->name == "Button"; }

// Labels without SS_NOTIFY and group boxes count as transparent. A group box usually surrounds
// other controls, so taking the mouse itself would keep clicks from them.
bool IsTransparentToMouse(Window* w) {
  if (!w->cls) return false;
  if (w->cls->name == "Static") return !(w->style & SS_NOTIFY);
  if (w->cls->name == "Button") return (w->style & BS_TYPEMASK) == BS_GROUPBOX;
  return false;
}

std::vector<std::string> WrapForControls(const std::string& text, int width) { return WrapText(text, width); }

void RegisterControlClasses() {
  // One zeroed structure serves all three classes; only the procedure and the name change between
  // the calls.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ButtonProc;
  wc.lpszClassName = "Button";
  RegisterBuiltInClass(wc);
  wc.lpfnWndProc = StaticProc;
  wc.lpszClassName = "Static";
  RegisterBuiltInClass(wc);
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = "Edit";
  RegisterBuiltInClass(wc);
  RegisterTrackbarClass();
  RegisterListViewClass();
  RegisterMessageBoxClasses();
}

// The drawing helpers are local to this file's unnamed namespace; these wrappers lend them to the
// other controls so that all edges look alike.
void PaintRaised(const Canvas& c, int x, int y, int w, int h, bool pressed) { Raised(c, x, y, w, h, pressed); }
void PaintSunken(const Canvas& c, int x, int y, int w, int h, uint32_t inside) { Sunken(c, x, y, w, h, inside); }

}  // namespace win

void InitCommonControls() { win::RegisterBuiltInClasses(); }

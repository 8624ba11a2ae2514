// The non-client parts we draw: the frame and caption of our own top-level windows (dialogs,
// message boxes) and the borders of child windows.
#include <algorithm>

#include "platform/win/internal.h"

namespace win {

void ResetAccelerators();
void ResetText();

namespace {

Canvas WholeSurface(Window* top) {
  Canvas c = CanvasOf(top);
  return c;
}

}  // namespace

void DrawNonClient(Window* w) {
  if (w->parent || w == g_main || w->surface.empty()) return;
  Canvas c = WholeSurface(w);
  int W = w->surfaceW, H = w->surfaceH;
  Frame f = NonClientOf(w);
  int edge = f.left;
  // The frame: a raised edge around the face colour.
  if (edge > 0) {
    PaintRect(c, 0, 0, W, edge, kFace);
    PaintRect(c, 0, H - edge, W, edge, kFace);
    PaintRect(c, 0, 0, edge, H, kFace);
    PaintRect(c, W - edge, 0, edge, H, kFace);
    PaintRect(c, 0, 0, W, 1, kFace);
    PaintRect(c, 1, 1, W - 2, 1, kLight);
    PaintRect(c, 1, 1, 1, H - 2, kLight);
    PaintRect(c, 0, H - 1, W, 1, kDark);
    PaintRect(c, W - 1, 0, 1, H, kDark);
    PaintRect(c, 1, H - 2, W - 2, 1, kShadow);
    PaintRect(c, W - 2, 1, 1, H - 2, kShadow);
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int ch = (w->exStyle & WS_EX_TOOLWINDOW) ? kToolCaptionHeight : kCaptionHeight;
    int x = edge, y = edge, cw = W - 2 * edge;
    PaintRect(c, x, y, cw, ch - 1, kCaption);
    PaintRect(c, x, y + ch - 1, cw, 1, kFace);
    int th = TextHeight();
    int closeW = (w->style & WS_SYSMENU) ? 18 : 0;
    Canvas cc = c;
    cc.clip.right = std::min<LONG>(c.clip.right, x + cw - closeW - 4);
    // Bold like a caption, except Japanese titles, whose strokes run together at this size.
    bool ascii = std::all_of(w->text.begin(), w->text.end(), [](char ch) { return (unsigned char)ch < 0x80; });
    PaintText(cc, x + 6, y + (ch - 1 - th) / 2, w->text.c_str(), (int)w->text.size(), kHighlightText, ascii);
    if (closeW) {
      int bx = x + cw - closeW, by = y + 2, bw = 16, bh = ch - 5;
      PaintRect(c, bx, by, bw, bh, kFace);
      PaintRect(c, bx, by, bw, 1, kLight);
      PaintRect(c, bx, by, 1, bh, kLight);
      PaintRect(c, bx, by + bh - 1, bw, 1, kDark);
      PaintRect(c, bx + bw - 1, by, 1, bh, kDark);
      int cx = bx + 4, cy = by + (bh - 8) / 2;
      for (int k = 0; k < 2; ++k) {
        PaintLine(c, cx + k, cy, cx + 7 + k, cy + 7, kText);
        PaintLine(c, cx + 7 + k, cy, cx + k, cy + 7, kText);
      }
    }
  }
}

// Borders of a child window, in the non-client ring around its client area.
void DrawChildFrame(Window* w) {
  if (!w->parent) return;
  bool edge = (w->exStyle & WS_EX_CLIENTEDGE) != 0;
  bool border = (w->style & WS_BORDER) != 0;
  if (!edge && !border) return;
  Window* top = TopLevelOf(w);
  EnsureSurface(top);
  Canvas c = CanvasOf(top);
  POINT base = top == g_main ? ClientOrigin(top)
                             : POINT{WindowRectOnScreen(top).left, WindowRectOnScreen(top).top};
  RECT r = WindowRectOnScreen(w);
  int x = r.left - base.x, y = r.top - base.y, ww = r.right - r.left, hh = r.bottom - r.top;
  // Clipped to the parent's client area like the child's own drawing.
  RECT pc = ClientRectOnScreen(w->parent);
  c.clip = RECT{std::max<LONG>(0, pc.left - base.x), std::max<LONG>(0, pc.top - base.y),
                std::min<LONG>(c.w, pc.right - base.x), std::min<LONG>(c.h, pc.bottom - base.y)};
  if (c.clip.right < c.clip.left || c.clip.bottom < c.clip.top) return;
  if (border) {
    PaintFrame(c, x, y, ww, hh, kDark);
    if (!edge) return;
    ++x, ++y, ww -= 2, hh -= 2;
  }
  PaintRect(c, x, y, ww, 1, kShadow);
  PaintRect(c, x, y, 1, hh, kShadow);
  PaintRect(c, x + 1, y + 1, ww - 2, 1, kDark);
  PaintRect(c, x + 1, y + 1, 1, hh - 2, kDark);
  PaintRect(c, x, y + hh - 1, ww, 1, kLight);
  PaintRect(c, x + ww - 1, y, 1, hh, kLight);
  PaintRect(c, x + 1, y + hh - 2, ww - 2, 1, kFace);
  PaintRect(c, x + ww - 2, y + 1, 1, hh - 2, kFace);
}

void ResetForTests() {
  ResetPainting();
  ResetWindows();
  ResetQueue();
  ResetCursors();
  ResetInstanceLocks();
  ResetMenus();
  ResetAccelerators();
  ResetText();
  ResetDialogs();
}

}  // namespace win

// The trackbar (slider): range, position, tick frequency, page and line sizes, and the
// WM_HSCROLL notifications sent while the thumb is dragged, paged or moved by keys, and at the
// end of each move.
#include <algorithm>

#include "platform/win/commctrl.h"
#include "platform/win/internal.h"

namespace win {

void PaintRaised(const Canvas& c, int x, int y, int w, int h, bool pressed);
void PaintSunken(const Canvas& c, int x, int y, int w, int h, uint32_t inside);

namespace {

constexpr int kMargin = 8;  // from the control's edges to the ends of the channel
constexpr int kThumbW = 10;
constexpr int kThumbH = 18;

// The handlers keep min <= pos <= max. At most one of dragging and paging is set, from button down
// until release or loss of capture.
struct TrackState : ControlState {
  int min = 0, max = 100, pos = 0;
  int tickFreq = 1;
  int page = 20, line = 1;
  // Set once TBM_SETPAGESIZE has come; from then on a new range no longer recomputes the page.
  bool pageSet = false;
  bool dragging = false;
  bool paging = false;
  // Distance from the thumb's centre to the point where it was grabbed.
  int dragOffset = 0;
};

// Creates the state on first use, so any message may come first. The cast relies on w->control
// holding nothing but a TrackState for this class.
TrackState* TS(Window* w) {
  if (!w->control) w->control = std::make_unique<TrackState>();
  return static_cast<TrackState*>(w->control.get());
}

RECT Client(Window* w) {
  RECT r;
  GetClientRect(w->handle, &r);
  return r;
}

// Never below 1, because PosAt divides by it.
int ChannelLength(Window* w) { return std::max<int>(1, Client(w).right - 2 * kMargin); }

// Maps the position to a pixel: a control 216 wide has a channel of 200, so position 25 of 0 to
// 100 lies at 8 + 50 = 58. The span of at least 1 covers an empty range.
int ThumbCentre(Window* w) {
  TrackState* st = TS(w);
  int span = std::max(1, st->max - st->min);
  return kMargin + (int)((long long)(st->pos - st->min) * ChannelLength(w) / span);
}

// The inverse of ThumbCentre, rounded to the nearest position by adding len / 2. With the same
// 200-pixel channel, x = 59 gives (51 * 100 + 100) / 200 = 26. The clamp holds the thumb at an end
// when the mouse goes past it.
int PosAt(Window* w, int x) {
  TrackState* st = TS(w);
  int len = ChannelLength(w);
  long long span = st->max - st->min;
  long long p = st->min + ((long long)(x - kMargin) * span + len / 2) / len;
  return (int)std::clamp<long long>(p, st->min, st->max);
}

// Only the two thumb codes carry the position, in the 16 bits of the high word. For the others the
// parent has to ask with TBM_GETPOS, so callers set the position before they send.
void Send(Window* w, int code, int pos) {
  if (!w->parent) return;
  UINT msg = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  WPARAM wp = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? MAKEWPARAM(code, pos) : (WPARAM)code;
  SendMessageA(w->parent->handle, msg, wp, (LPARAM)w->handle);
}

// Returns whether the clamped position differs from the old one. It notifies nobody, which keeps
// TBM_SETPOS silent towards the parent.
bool SetPos(Window* w, int pos) {
  TrackState* st = TS(w);
  pos = std::clamp(pos, st->min, st->max);
  if (pos == st->pos) return false;
  st->pos = pos;
  InvalidateRect(w->handle, nullptr, TRUE);
  return true;
}

void Paint(Window* w) {
  Canvas c = CanvasForChild(w);
  RECT r = Client(w);
  TrackState* st = TS(w);
  PaintRect(c, 0, 0, r.right, r.bottom, kFace);
  int cy = std::min<int>(kThumbH / 2 + 2, r.bottom / 2);
  PaintSunken(c, kMargin - 2, cy - 2, ChannelLength(w) + 4, 4, kWindowBg);
  if (!(w->style & TBS_NOTICKS) && st->tickFreq > 0 && st->max > st->min) {
    int ty = cy + kThumbH / 2 + 2;
    for (long long v = st->min; v <= st->max; v += st->tickFreq) {
      int x = kMargin + (int)((v - st->min) * ChannelLength(w) / (st->max - st->min));
      PaintRect(c, x, ty, 1, 3, kText);
      if (st->max - st->min > 2000 && v > st->min + 2000) break;  // no forest of ticks
    }
    // The end of the range gets its own tick, since the steps may miss it: 0 to 100 by 30 stops at
    // 90.
    PaintRect(c, kMargin + ChannelLength(w), ty, 1, 3, kText);
  }
  int tx = ThumbCentre(w) - kThumbW / 2;
  PaintRaised(c, tx, cy - kThumbH / 2, kThumbW, kThumbH, st->dragging);
  if (g_focus == w) PaintFrame(c, 1, 1, r.right - 2, r.bottom - 2, kShadow);
}

LRESULT TrackProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Lookup(h);
  if (!w) return 0;
  TrackState* st = TS(w);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      Paint(w);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (w->style & WS_TABSTOP) SetFocus(h);
      int x = GET_X_LPARAM(lp);
      int centre = ThumbCentre(w);
      // With the capture, moves and the release still arrive when the mouse leaves the control.
      SetCapture(h);
      if (std::abs(x - centre) <= kThumbW / 2) {
        st->dragging = true;
        // Kept so that the thumb does not jump under the mouse: grabbed 3 pixels right of its
        // centre, it stays 3 pixels to the left of the pointer.
        st->dragOffset = x - centre;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        // A click beside the thumb moves it a page towards the click.
        st->paging = true;
        bool up = x < centre;
        SetPos(w, st->pos + (up ? -st->page : st->page));
        // Sent even when the thumb was already at the end and did not move.
        Send(w, up ? TB_PAGEUP : TB_PAGEDOWN, 0);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st->dragging) {
        int p = PosAt(w, GET_X_LPARAM(lp) - st->dragOffset);
        // Mouse moves that stay within one position send nothing.
        if (SetPos(w, p)) Send(w, TB_THUMBTRACK, st->pos);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->dragging) {
        // Cleared before the capture is released, so that a WM_CAPTURECHANGED caused by the
        // release finds no move in progress and sends no second TB_ENDTRACK.
        st->dragging = false;
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, TRUE);
        Send(w, TB_THUMBPOSITION, st->pos);
        Send(w, TB_ENDTRACK, 0);
      } else if (st->paging) {
        st->paging = false;
        if (GetCapture() == h) ReleaseCapture();
        Send(w, TB_ENDTRACK, 0);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture in mid-move, so no button release will come; the move ends
      // here and keeps the position reached.
      if ((st->dragging || st->paging) && (HWND)lp != h) {
        st->dragging = st->paging = false;
        InvalidateRect(h, nullptr, TRUE);
        Send(w, TB_ENDTRACK, 0);
      }
      return 0;
    case WM_KEYDOWN: {
      int code = -1, to = st->pos;
      switch (wp) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; to -= st->line; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; to += st->line; break;
        case VK_PRIOR: code = TB_PAGEUP; to -= st->page; break;
        case VK_NEXT: code = TB_PAGEDOWN; to += st->page; break;
        case VK_HOME: code = TB_TOP; to = st->min; break;
        case VK_END: code = TB_BOTTOM; to = st->max; break;
      }
      // Other keys go on to DefWindowProcA.
      if (code < 0) break;
      SetPos(w, to);
      Send(w, code, 0);
      return 0;
    }
    case WM_KEYUP:
      switch (wp) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          // A held key repeats WM_KEYDOWN, so the move counts as ended only when the key comes up.
          Send(w, TB_ENDTRACK, 0);
          return 0;
      }
      break;
    case WM_GETDLGCODE:
      // Asks the dialog code to leave the arrow keys to this control instead of moving the focus
      // with them.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETPOS:
      return st->pos;
    case TBM_GETRANGEMIN:
      return st->min;
    case TBM_GETRANGEMAX:
      return st->max;
    case TBM_SETPOS:
      SetPos(w, (int)lp);
      return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      if (m == TBM_SETRANGE) {
        // Both ends are read as signed 16-bit values, so a low word of 0xFFCE is -50. The two
        // single-ended messages take the full int.
        st->min = (SHORT)LOWORD(lp);
        st->max = (SHORT)HIWORD(lp);
      } else if (m == TBM_SETRANGEMIN) {
        st->min = (int)lp;
      } else {
        st->max = (int)lp;
      }
      // A minimum above the maximum pulls the maximum up: minimum 150 on 0 to 100 leaves 150 to
      // 150, and the position follows to 150.
      if (st->max < st->min) st->max = st->min;
      // A fifth of the range by default: 0 to 10 gives 2, and 0 to 3 gives 1 through the lower
      // bound.
      if (!st->pageSet) st->page = std::max(1, (st->max - st->min) / 5);
      st->pos = std::clamp(st->pos, st->min, st->max);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case TBM_SETTICFREQ:
      // Paint steps through the ticks by this value; a step of 0 would never reach the end.
      st->tickFreq = std::max(1, (int)wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = st->page;
      st->page = std::max(1, (int)lp);
      st->pageSet = true;
      return old;
    }
    case TBM_GETPAGESIZE:
      return st->page;
    case TBM_SETLINESIZE: {
      int old = st->line;
      st->line = std::max(1, (int)lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return st->line;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

void RegisterTrackbarClass() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = TrackProc;
  wc.lpszClassName = TRACKBAR_CLASSA;
  RegisterBuiltInClass(wc);
}

}  // namespace win

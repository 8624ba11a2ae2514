// The list view in report mode: columns with a header, rows of item and sub-item texts, one
// selected row, vertical scrolling, and label editing through an edit box with its begin and
// end notifications to the parent.
#include <algorithm>
#include <cstring>

#include "platform/win/commctrl.h"
#include "platform/win/internal.h"

namespace win {

// Runs list windows from a ListState kept on the window record: ListProc changes it in answer to
// messages and invalidates, and Paint later draws the whole control from it. Selection has no
// index of its own; it lives in the state bits of the rows. A label edit goes from BeginEdit
// through LabelEditProc to EndEdit, with the parent asked at both ends. The parent's handler may
// destroy the list, so the edit code keeps the handle and looks the window up again after each of
// those two notifications.
void PaintRaised(const Canvas& c, int x, int y, int w, int h, bool pressed);

namespace {

// Pixel sizes shared by painting and hit-testing; changing one moves both together.
constexpr int kHeader = 20;
constexpr int kRow = 16;
// Width of the scroll bar, and also the height of its two end buttons.
constexpr int kBar = 16;
constexpr int kCellPad = 4;

struct Column {
  std::string text;
  // Used when the inserting program leaves out LVCF_WIDTH.
  int width = 60;
  int fmt = LVCFMT_LEFT;
};

struct Row {
  // May be shorter than the column list; a missing text paints as blank and reads back as empty.
  std::vector<std::string> texts;  // item, then sub-items
  LPARAM param = 0;
  // LVIS_ bits; the selected row is found by searching for LVIS_SELECTED.
  UINT state = 0;
};

struct ListState : ControlState {
  std::vector<Column> columns;
  std::vector<Row> rows;
  // Clamp keeps it between 0 and the row count less the visible rows.
  int top = 0;  // first visible row
  // Null when no label is being edited; BeginEdit refuses to start a second edit while it is set.
  HWND edit = nullptr;
  int editRow = -1;
  // The edit box's own procedure, to which LabelEditProc forwards what it does not handle.
  WNDPROC editProc = nullptr;
  // Set while an edit is being closed, so that a focus loss caused by the closing does not start
  // EndEdit again.
  bool ending = false;
};

// Creates the state on first use. The cast is unchecked, so w must be a list view window.
ListState* LS(Window* w) {
  if (!w->control) w->control = std::make_unique<ListState>();
  return static_cast<ListState*>(w->control.get());
}

RECT Client(Window* w) {
  RECT r;
  GetClientRect(w->handle, &r);
  return r;
}

// Counts whole rows only: a client height of 110 gives (110 - 20) / 16 = 5. The minimum of 1 keeps
// page steps and scrolling moving in a tiny window.
int VisibleRows(Window* w) { return std::max(1, (int)(Client(w).bottom - kHeader) / kRow); }

bool NeedsBar(Window* w) { return (int)LS(w)->rows.size() > VisibleRows(w); }

// With 12 rows and 5 visible, top may be 0 to 7; when all rows fit it becomes 0. Needed after the
// rows, the size or top itself change.
void Clamp(Window* w) {
  ListState* st = LS(w);
  int maxTop = std::max(0, (int)st->rows.size() - VisibleRows(w));
  st->top = std::clamp(st->top, 0, maxTop);
}

// The lowest row with the bit wins, -1 means none. Since the bit travels with its row, inserting
// or erasing rows needs no index correction.
int Selected(ListState* st) {
  for (size_t i = 0; i < st->rows.size(); ++i)
    if (st->rows[i].state & LVIS_SELECTED) return (int)i;
  return -1;
}

// The message is sent, not posted, so info and the buffers it points to may live on the caller's
// stack. Without a parent the answer is 0: a beginning edit goes ahead and an ended one is not
// stored.
LRESULT NotifyParent(Window* w, UINT code, NMLVDISPINFOA* info) {
  if (!w->parent) return 0;
  info->hdr.hwndFrom = w->handle;
  info->hdr.idFrom = (UINT_PTR)w->id;
  info->hdr.code = code;
  return SendMessageA(w->parent->handle, WM_NOTIFY, (WPARAM)w->id, (LPARAM)info);
}

// Moves the single selection; -1 clears it without notifying. Choosing the row already selected
// does nothing, so the parent hears only of changes. The notification comes last because its
// handler may alter or destroy the list.
void Select(Window* w, int row) {
  ListState* st = LS(w);
  int old = Selected(st);
  if (old == row) return;
  for (Row& r : st->rows) r.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
  if (row >= 0 && row < (int)st->rows.size()) st->rows[(size_t)row].state |= LVIS_SELECTED | LVIS_FOCUSED;
  InvalidateRect(w->handle, nullptr, TRUE);
  if (w->parent && row >= 0) {
    NMLISTVIEW n = {};
    n.hdr.hwndFrom = w->handle;
    n.hdr.idFrom = (UINT_PTR)w->id;
    n.hdr.code = LVN_ITEMCHANGED;
    n.iItem = row;
    n.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
    n.uChanged = LVIF_STATE;
    SendMessageA(w->parent->handle, WM_NOTIFY, (WPARAM)w->id, (LPARAM)&n);
  }
}

// Scrolls by the least amount: with 5 visible rows and top 0, row 7 gives top 3, which shows rows
// 3 to 7.
void EnsureVisible(Window* w, int row) {
  ListState* st = LS(w);
  int vis = VisibleRows(w);
  if (row < st->top) st->top = row;
  if (row >= st->top + vis) st->top = row - vis + 1;
  Clamp(w);
  InvalidateRect(w->handle, nullptr, TRUE);
}

void EndEdit(Window* w, bool accept);

// The edit box of a label edit: Return keeps, Escape drops, leaving it keeps.
LRESULT LabelEditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* e = Lookup(h);
  if (!e) return 0;
  Window* list = e->parent;
  ListState* st = list ? LS(list) : nullptr;
  WNDPROC base = st ? st->editProc : nullptr;
  // Without a list or a saved procedure there is nothing to forward to.
  if (!st || !base) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_GETDLGCODE:
      // Asks a surrounding dialog to leave Return and Escape to the box, where they end the edit.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_ESCAPE) {
        // EndEdit destroys this box, so the key must not be forwarded afterwards.
        EndEdit(list, wp == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      // The same two keys arrive again as characters and are swallowed here.
      if (wp == '\r' || wp == 27) return 0;
      break;
    case WM_KILLFOCUS:
      if (!st->ending) {
        // The base procedure sees the focus loss first, while the box still exists; EndEdit then
        // destroys it.
        LRESULT r = CallWindowProcA(base, h, m, wp, lp);
        if (Lookup(list->handle)) EndEdit(list, true);
        return r;
      }
      break;
  }
  return CallWindowProcA(base, h, m, wp, lp);
}

// The edit box exists while the parent hears of the beginning, so it can take it with
// LVM_GETEDITCONTROL; a parent that refuses (nonzero) gets it destroyed again.
void BeginEdit(Window* w, int row) {
  ListState* st = LS(w);
  if (row < 0 || row >= (int)st->rows.size() || st->edit) return;
  // The handle outlives the pointer: w is fetched again from it after the parent has been called.
  HWND lh = w->handle;
  std::string text = st->rows[(size_t)row].texts.empty() ? "" : st->rows[(size_t)row].texts[0];
  // Scrolling must come first, because the box's y below depends on top.
  EnsureVisible(w, row);
  int width = st->columns.empty() ? Client(w).right : st->columns[0].width;
  // Row 5 with top 3 lies at 20 + 2 * 16 = 52; the box starts at 51 and is 18 high, one pixel over
  // the row on both sides.
  int y = kHeader + (row - st->top) * kRow;
  HWND e = CreateWindowExA(0, "Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                           0, y - 1, std::max(width, 40), kRow + 2, lh, (HMENU)1, nullptr, nullptr);
  if (!e) return;
  st->edit = e;
  st->editRow = row;
  st->editProc = (WNDPROC)SetWindowLongPtrA(e, GWLP_WNDPROC, (LONG_PTR)LabelEditProc);
  // Leaves room for the terminator in the 264-byte buffer that EndEdit reads into.
  SendMessageA(e, EM_LIMITTEXT, 260, 0);
  NMLVDISPINFOA info = {};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = row;
  // Points at a local copy, so writing through it does not change the row.
  info.item.pszText = text.data();
  info.item.lParam = st->rows[(size_t)row].param;
  LRESULT refused = NotifyParent(w, LVN_BEGINLABELEDITA, &info);
  w = Lookup(lh);
  if (!w) return;
  st = LS(w);
  // Besides refusing, the parent may have ended this edit or destroyed the box during the
  // notification.
  if (refused || st->edit != e || !Lookup(e)) {
    // Cleared only if it still names this box; the handler may have started another edit
    // meanwhile.
    if (st->edit == e) {
      st->edit = nullptr;
      st->editRow = -1;
    }
    if (Lookup(e)) {
      // Keeps the destruction from being taken as a focus loss that accepts the text.
      st->ending = true;
      DestroyWindow(e);
      st->ending = false;
    }
    InvalidateRect(lh, nullptr, TRUE);
    return;
  }
  // Focus comes only after the parent has agreed; selecting everything lets typing replace the old
  // label.
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, -1);
}

void EndEdit(Window* w, bool accept) {
  ListState* st = LS(w);
  if (!st->edit || st->ending) return;
  // Set before the parent is asked: if its handler takes the focus, say with a message box,
  // LabelEditProc must not end the edit twice.
  st->ending = true;
  HWND lh = w->handle, e = st->edit;
  int row = st->editRow;
  char buf[264] = {};
  // Read now, since the box is gone by the time the text is stored.
  GetWindowTextA(e, buf, sizeof buf);
  NMLVDISPINFOA info = {};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = row;
  // A null text tells the parent that the edit was cancelled.
  info.item.pszText = accept ? buf : nullptr;
  info.item.cchTextMax = (int)sizeof buf;
  LRESULT keep = NotifyParent(w, LVN_ENDLABELEDITA, &info);
  w = Lookup(lh);
  if (!w) return;
  st = LS(w);
  // The parent's nonzero answer takes the edited text as the label.
  if (accept && keep && row >= 0 && row < (int)st->rows.size()) {
    if (st->rows[(size_t)row].texts.empty()) st->rows[(size_t)row].texts.resize(1);
    st->rows[(size_t)row].texts[0] = buf;
  }
  // Cleared before the destruction, so messages arriving during it find no edit in progress.
  st->edit = nullptr;
  st->editRow = -1;
  // Must be read before DestroyWindow; the list takes the focus back only if its box had it.
  bool hadFocus = g_focus && Lookup(e) && g_focus->handle == e;
  DestroyWindow(e);
  if (Lookup(lh)) {
    st->ending = false;
    if (hadFocus) SetFocus(lh);
    InvalidateRect(lh, nullptr, TRUE);
  }
}

void Paint(Window* w) {
  Canvas c = CanvasForChild(w);
  RECT r = Client(w);
  ListState* st = LS(w);
  // Rows or size may have changed since top was set, so it is brought into range before use.
  Clamp(w);
  PaintRect(c, 0, 0, r.right, r.bottom, kWindowBg);
  int right = r.right - (NeedsBar(w) ? kBar : 0);
  int th = TextHeight();
  int x = 0;
  for (const Column& col : st->columns) {
    PaintRaised(c, x, 0, col.width, kHeader, false);
    Canvas cc = c;
    // A copy of the canvas with a narrower clip cuts a long title two pixels before the column
    // ends.
    cc.clip.right = std::min<LONG>(c.clip.right, c.ox + x + col.width - 2);
    PaintText(cc, x + kCellPad, (kHeader - th) / 2, col.text.c_str(), (int)col.text.size(), kText);
    x += col.width;
  }
  // Extends the header over the space after the last column.
  if (x < right) PaintRaised(c, x, 0, right - x, kHeader, false);
  bool focused = g_focus && IsDescendant(w, g_focus);
  int vis = VisibleRows(w);
  for (int i = 0; i < vis && st->top + i < (int)st->rows.size(); ++i) {
    const Row& row = st->rows[(size_t)(st->top + i)];
    int y = kHeader + i * kRow;
    bool sel = (row.state & LVIS_SELECTED) != 0;
    uint32_t fg = kText;
    x = 0;
    for (size_t k = 0; k < st->columns.size(); ++k) {
      int cw = st->columns[k].width;
      if (sel && k == 0) {
        const std::string& t = row.texts.empty() ? std::string() : row.texts[0];
        // Only the label is highlighted, not the row: a 30-pixel text gets a 38-pixel bar, cut at
        // the column width.
        int tw = std::min(TextWidth(t.c_str(), (int)t.size()) + 2 * kCellPad, cw);
        PaintRect(c, x, y, tw, kRow, focused ? kHighlight : kFace);
        fg = focused ? kHighlightText : kText;
      } else {
        fg = kText;
      }
      if (k < row.texts.size()) {
        const std::string& t = row.texts[k];
        Canvas cc = c;
        cc.clip.right = std::min<LONG>(c.clip.right, c.ox + std::min(x + cw - 2, right));
        int tw = TextWidth(t.c_str(), (int)t.size());
        // For a 60-pixel column at 0 and a 20-pixel text, x is 36 right-aligned, 20 centred and 4
        // left-aligned.
        int tx = st->columns[k].fmt == LVCFMT_RIGHT ? x + cw - kCellPad - tw
                 : st->columns[k].fmt == LVCFMT_CENTER ? x + (cw - tw) / 2 : x + kCellPad;
        PaintText(cc, tx, y + (kRow - th) / 2, t.c_str(), (int)t.size(), fg);
      }
      x += cw;
    }
  }
  if (NeedsBar(w)) {
    int bx = r.right - kBar, h = r.bottom;
    PaintRect(c, bx, 0, kBar, h, 0xE8E8E8);
    PaintRaised(c, bx, 0, kBar, kBar, false);
    PaintRaised(c, bx, h - kBar, kBar, kBar, false);
    // Rows of 1, 3, 5 and 7 pixels make each arrow; the lower one is built upwards from its tip.
    for (int k = 0; k < 4; ++k) {
      PaintRect(c, bx + 8 - k, 5 + k, 2 * k + 1, 1, kText);
      PaintRect(c, bx + 8 - k, h - 5 - k, 2 * k + 1, 1, kText);
    }
    int n = (int)st->rows.size(), track = h - 2 * kBar;
    if (track > 8) {
      // Height 100 leaves a track of 68. With 20 rows and 5 visible the thumb is 17 high, and at
      // the last top, 15, it starts at 16 + 51 = 67 and ends at 84, where the lower button begins.
      int thumb = std::max(8, track * vis / n);
      int pos = kBar + (track - thumb) * st->top / std::max(1, n - vis);
      PaintRaised(c, bx, pos, kBar, thumb, false);
    }
  }
}

// Any delta will do, as Clamp stops at both ends.
void Scroll(Window* w, int delta) {
  LS(w)->top += delta;
  Clamp(w);
  InvalidateRect(w->handle, nullptr, TRUE);
}

// Cuts the text to size - 1 bytes and always terminates it; false means there was no room even for
// the terminator.
bool CopyText(const std::string& s, char* out, int size) {
  if (!out || size <= 0) return false;
  size_t n = std::min(s.size(), (size_t)size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return true;
}

// Fills skipped sub-items with empty texts and ignores indexes outside 0 to 255. A null text is
// stored as empty.
void SetText(Row& row, int sub, const char* text) {
  if (sub < 0 || sub > 255) return;
  if ((int)row.texts.size() <= sub) row.texts.resize((size_t)sub + 1);
  row.texts[(size_t)sub] = text ? text : "";
}

LRESULT ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = Lookup(h);
  if (!w) return 0;
  ListState* st = LS(w);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      Paint(w);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SIZE:
      Clamp(w);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      RECT r = Client(w);
      // A click in the list keeps the text being edited. The parent is notified, so the list may
      // be gone afterwards.
      if (st->edit) EndEdit(w, true);
      if (!Lookup(h)) return 0;
      SetFocus(h);
      if (NeedsBar(w) && x >= r.right - kBar) {
        if (y < kBar) Scroll(w, -1);
        else if (y >= r.bottom - kBar) Scroll(w, 1);
        else Scroll(w, y < r.bottom / 2 ? -VisibleRows(w) : VisibleRows(w));
        return 0;
      }
      if (y < kHeader) return 0;
      // The inverse of the row position in Paint: y = 52 with top 3 is row 5.
      int row = st->top + (y - kHeader) / kRow;
      if (row >= (int)st->rows.size()) return 0;
      bool onLabel = st->columns.empty() || x < st->columns[0].width;
      // A click on the label of the row already selected edits it.
      if (row == Selected(st) && onLabel && (w->style & LVS_EDITLABELS)) {
        BeginEdit(w, row);
        return 0;
      }
      Select(w, row);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Three rows per message, whatever the size of the wheel delta.
      Scroll(w, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -3 : 3);
      return 0;
    case WM_KEYDOWN: {
      int sel = Selected(st), n = (int)st->rows.size();
      // With no selection sel is -1, so both Up and Down arrive at row 0.
      int to = sel;
      switch (wp) {
        case VK_UP: to = std::max(0, sel - 1); break;
        case VK_DOWN: to = std::min(n - 1, sel + 1); break;
        case VK_PRIOR: to = std::max(0, sel - VisibleRows(w)); break;
        case VK_NEXT: to = std::min(n - 1, sel + VisibleRows(w)); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_F2:
          if (sel >= 0 && (w->style & LVS_EDITLABELS)) BeginEdit(w, sel);
          return 0;
        default:
          return 0;
      }
      if (n > 0 && to >= 0) {
        Select(w, to);
        // Select notifies the parent, which may have destroyed the list.
        if (Lookup(h)) EnsureVisible(w, to);
      }
      return 0;
    }
    case WM_GETDLGCODE:
      // Only arrows are claimed; Return, Escape and Tab stay with the dialog.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The colour of the selected label depends on the focus.
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LVM_GETITEMCOUNT:
      return (LRESULT)st->rows.size();
    case LVM_INSERTCOLUMNA: {
      const LVCOLUMNA* c = (const LVCOLUMNA*)lp;
      if (!c) return -1;
      Column col;
      if (c->mask & LVCF_TEXT) col.text = c->pszText ? c->pszText : "";
      if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
      if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
      // An index past the end appends, and the caller gets back the place really used.
      size_t at = std::min((size_t)std::max<WPARAM>(wp, 0), st->columns.size());
      st->columns.insert(st->columns.begin() + (ptrdiff_t)at, col);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)at;
    }
    case LVM_SETCOLUMNA: {
      const LVCOLUMNA* c = (const LVCOLUMNA*)lp;
      if (!c || wp >= st->columns.size()) return FALSE;
      Column& col = st->columns[wp];
      if (c->mask & LVCF_TEXT) col.text = c->pszText ? c->pszText : "";
      if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
      if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_INSERTITEMA: {
      const LVITEMA* it = (const LVITEMA*)lp;
      if (!it || it->iSubItem != 0) return -1;
      Row row;
      if (it->mask & LVIF_TEXT) SetText(row, 0, it->pszText);
      if (it->mask & LVIF_PARAM) row.param = it->lParam;
      if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
      // A negative index appends, as does one past the end.
      size_t at = it->iItem < 0 ? st->rows.size() : std::min((size_t)it->iItem, st->rows.size());
      st->rows.insert(st->rows.begin() + (ptrdiff_t)at, row);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)at;
    }
    case LVM_SETITEMA: {
      const LVITEMA* it = (const LVITEMA*)lp;
      if (!it || it->iItem < 0 || it->iItem >= (int)st->rows.size()) return FALSE;
      Row& row = st->rows[(size_t)it->iItem];
      if (it->mask & LVIF_TEXT) SetText(row, it->iSubItem, it->pszText);
      if (it->mask & LVIF_PARAM) row.param = it->lParam;
      // Only bits in stateMask change: state 3 with mask 2 and new state 0 becomes 1.
      if (it->mask & LVIF_STATE) row.state = (row.state & ~it->stateMask) | (it->state & it->stateMask);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETITEMTEXTA: {
      const LVITEMA* it = (const LVITEMA*)lp;
      if (!it || (int)wp < 0 || wp >= st->rows.size()) return FALSE;
      SetText(st->rows[wp], it->iSubItem, it->pszText);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      LVITEMA* it = (LVITEMA*)lp;
      if (!it || (int)wp < 0 || wp >= st->rows.size() || it->iSubItem < 0) return 0;
      const Row& row = st->rows[wp];
      std::string t = (size_t)it->iSubItem < row.texts.size() ? row.texts[(size_t)it->iSubItem] : "";
      if (!CopyText(t, it->pszText, it->cchTextMax)) return 0;
      // The length actually copied, without the terminator.
      return (LRESULT)std::min(t.size(), (size_t)it->cchTextMax - 1);
    }
    case LVM_GETITEMA: {
      LVITEMA* it = (LVITEMA*)lp;
      if (!it || it->iItem < 0 || it->iItem >= (int)st->rows.size()) return FALSE;
      const Row& row = st->rows[(size_t)it->iItem];
      if (it->mask & LVIF_TEXT) {
        std::string t = it->iSubItem >= 0 && (size_t)it->iSubItem < row.texts.size()
                            ? row.texts[(size_t)it->iSubItem] : "";
        CopyText(t, it->pszText, it->cchTextMax);
      }
      if (it->mask & LVIF_PARAM) it->lParam = row.param;
      if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
      return TRUE;
    }
    case LVM_DELETEITEM:
      if (wp >= st->rows.size()) return FALSE;
      // The edit is dropped before the rows shift, because editRow is a plain index.
      if (st->edit) EndEdit(w, false);
      st->rows.erase(st->rows.begin() + (ptrdiff_t)wp);
      Clamp(w);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_DELETEALLITEMS:
      if (st->edit) EndEdit(w, false);
      st->rows.clear();
      st->top = 0;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETNEXTITEM: {
      int from = (int)wp;
      // Searches after the given row, so -1 starts at row 0. Without LVNI_SELECTED it simply gives
      // the next row.
      for (int i = from + 1; i < (int)st->rows.size(); ++i)
        if (!(lp & LVNI_SELECTED) || (st->rows[(size_t)i].state & LVIS_SELECTED)) return i;
      return -1;
    }
    case LVM_SETITEMSTATE: {
      const LVITEMA* it = (const LVITEMA*)lp;
      if (!it) return FALSE;
      if ((it->stateMask & LVIS_SELECTED) && (it->state & LVIS_SELECTED)) {
        // Selecting goes through Select, which clears the other rows and notifies the parent;
        // other state bits are written directly below.
        Select(w, (int)wp);
        return TRUE;
      }
      if ((int)wp < 0 || wp >= st->rows.size()) return FALSE;
      st->rows[wp].state = (st->rows[wp].state & ~it->stateMask) | (it->state & it->stateMask);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_ENSUREVISIBLE:
      if (wp < st->rows.size()) EnsureVisible(w, (int)wp);
      return TRUE;
    case LVM_EDITLABELA:
      // A negative index cancels the running edit.
      if ((int)wp < 0) {
        if (st->edit) EndEdit(w, false);
        return 0;
      }
      if (wp < st->rows.size()) {
        if (st->edit) EndEdit(w, true);
        BeginEdit(w, (int)wp);
      }
      // Null when the parent refused the edit or the list did not survive the notifications.
      return Lookup(h) ? (LRESULT)LS(w)->edit : 0;
    case LVM_GETEDITCONTROL:
      return (LRESULT)st->edit;
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

void RegisterListViewClass() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ListProc;
  wc.lpszClassName = WC_LISTVIEWA;
  RegisterBuiltInClass(wc);
}

}  // namespace win

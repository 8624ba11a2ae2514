// Menus: menu resources, run-time changes, the menu bar we draw above the client area, the
// menu loop with its messages and keyboard access, and pop-up menus at the cursor.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/win/internal.h"

namespace win {

namespace {

// Keeps menus in one table by handle and runs the open ones through a single loop state, g_loop.
// Popups are linked by handle, so a destroyed menu is looked up and found missing. RunLoop
// notifies the owner, opens the first popup or marks the bar, and lets LoopFilter pass input to
// the mouse and key handlers. These move the hot item, grow or shrink the popup stack, and set
// done and chosen; the command goes out only after the loop has ended. Painting reads the same
// state, so changes are followed by MarkOverlayDirty.
struct Item {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
  UINT id = 0;
  // Set only for submenu entries, whose id then stays 0.
  HMENU popup = nullptr;
  std::string text;
};

struct Menu {
  HMENU handle = nullptr;
  bool bar = false;
  std::vector<Item> items;
};

// Owns the menus; code that may run the program's handlers keeps the handle and calls Get again.
std::unordered_map<uintptr_t, std::unique_ptr<Menu>> g_menus;
// Handles are not reused, even after ResetMenus, so an old one finds nothing instead of a newer
// menu.
uintptr_t g_nextMenu = 0x20010;
// The text pointers in items refer to the strings in texts. Moving a Resource keeps them valid;
// copying one would leave the copy pointing into the original.
struct Resource {
  std::vector<MenuTemplateItem> items;
  std::vector<std::string> texts;
};
std::map<int, Resource> g_resources;

constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kPopupBorder = 3;
constexpr int kLeftMargin = 20;   // room for the check mark
constexpr int kRightMargin = 20;  // room for the submenu arrow
constexpr int kShortcutGap = 24;
constexpr int kBarPad = 8;

// Null for a null, unknown or destroyed handle; callers rely on this as their validity test.
Menu* Get(HMENU h) {
  auto it = g_menus.find((uintptr_t)h);
  return it == g_menus.end() ? nullptr : it->second.get();
}

// The handle is saved before the menu moves into the table, since m is empty afterwards.
HMENU New(bool bar) {
  auto m = std::make_unique<Menu>();
  m->handle = (HMENU)g_nextMenu;
  g_nextMenu += 4;
  m->bar = bar;
  HMENU h = m->handle;
  g_menus[(uintptr_t)h] = std::move(m);
  return h;
}

void Destroy(HMENU h) {
  Menu* m = Get(h);
  if (!m) return;
  // The submenu handles are collected first because erasing the menu frees its items. As the menu
  // leaves the table before the recursion, a repeated handle ends at the lookup above.
  std::vector<HMENU> subs;
  for (Item& it : m->items)
    if (it.popup) subs.push_back(it.popup);
  g_menus.erase((uintptr_t)h);
  for (HMENU s : subs) Destroy(s);
}

// The item named by position or by command (searched through the popups too).
bool Find(HMENU h, UINT item, UINT flags, Menu** menu, int* index) {
  Menu* m = Get(h);
  if (!m) return false;
  // A position counts only in the given menu and does not reach into its popups.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *menu = m;
    *index = (int)item;
    return true;
  }
  // By command the search is depth first and the first match wins. Popup entries and separators
  // cannot match, and the outputs are written only on success.
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.popup) {
      if (Find(it.popup, item, flags, menu, index)) return true;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      *menu = m;
      *index = (int)i;
      return true;
    }
  }
  return false;
}

Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Item it;
  // Flags that only steer the call, such as MF_BYPOSITION, are not stored.
  it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
  if (flags & MF_POPUP) it.popup = (HMENU)idOrPopup;
  else it.id = (UINT)idOrPopup;
  if (text && !(flags & MF_SEPARATOR)) it.text = text;
  return it;
}

// Either flag makes an entry both look grey and refuse to be chosen.
bool Greyed(const Item& it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

// "&Load\tCtrl+L": label and shortcut parts.
void SplitText(const std::string& t, std::string* label, std::string* shortcut) {
  // Without a tab the whole text is the label and the shortcut is empty.
  size_t tab = t.find('\t');
  *label = t.substr(0, tab);
  *shortcut = tab == std::string::npos ? "" : t.substr(tab + 1);
}

// Gives the letter in upper case, to compare directly with a virtual key code: "A&&B &x" gives
// 'X', since the doubled ampersand is skipped. 0 means no access key.
char Mnemonic(const std::string& t) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '&') continue;
    if (t[i + 1] == '&') {
      ++i;
      continue;
    }
    char c = t[i + 1];
    return (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return 0;
}

// ---- layout ---------------------------------------------------------------------------------

struct BarItem {
  // x is relative to the left edge of the bar.
  int x, w;
};

// Computed afresh for drawing, hit-testing and opening, so all three agree after a text changes. A
// 30-pixel label takes 46 pixels with its padding.
std::vector<BarItem> LayoutBar(Menu* m) {
  std::vector<BarItem> v;
  int x = 0;
  for (Item& it : m->items) {
    std::string label, sc;
    SplitText(it.text, &label, &sc);
    int w = MnemonicTextWidth(label.c_str()) + 2 * kBarPad;
    v.push_back(BarItem{x, w});
    x += w;
  }
  return v;
}

// The bar is the strip right above the client area and as wide as it.
RECT BarRectOnScreen(Window* w) {
  POINT o = ClientOrigin(w);
  RECT c = ClientRectOnScreen(w);
  return RECT{o.x, o.y - kMenuBarHeight, c.right, o.y};
}

struct Popup {
  HMENU menu;
  RECT rect;  // screen
  // -1 when no entry is highlighted.
  int hot = -1;
  std::vector<int> tops;  // item tops relative to rect.top
  int width = 0;
};

void LayoutPopup(Popup* p, int x, int y, RECT bounds) {
  Menu* m = Get(p->menu);
  p->tops.clear();
  int labelW = 0, shortW = 0, h = kPopupBorder;
  for (Item& it : m->items) {
    // Separators get a top too, so tops can be indexed by item number. Item, separator, item gives
    // 3, 21, 29 and a height of 50.
    p->tops.push_back(h);
    if (it.flags & MF_SEPARATOR) {
      h += kSeparatorHeight;
      continue;
    }
    std::string label, sc;
    SplitText(it.text, &label, &sc);
    labelW = std::max(labelW, MnemonicTextWidth(label.c_str()));
    if (!sc.empty()) shortW = std::max(shortW, TextWidth(sc.c_str(), (int)sc.size()));
    h += kItemHeight;
  }
  h += kPopupBorder;
  // The gap is added only if some entry has a shortcut: label 60 and shortcut 40 give 6 + 20 + 60
  // + 24 + 40 + 20 = 170.
  int w = 2 * kPopupBorder + kLeftMargin + labelW + (shortW ? kShortcutGap + shortW : 0) + kRightMargin;
  // Kept inside the main picture: moved left or up when it would pass an edge.
  if (x + w > bounds.right) x = std::max<int>(bounds.left, bounds.right - w);
  if (y + h > bounds.bottom) y = std::max<int>(bounds.top, bounds.bottom - h);
  p->rect = RECT{x, y, x + w, y + h};
  p->width = w;
}

// Gives an item index, -1 for a border or separator, or -2 outside. HandleMouse needs the
// difference: -1 still belongs to this popup, -2 lets it try the one below.
int PopupItemAt(const Popup& p, POINT s) {
  if (s.x < p.rect.left || s.x >= p.rect.right || s.y < p.rect.top || s.y >= p.rect.bottom)
    return -2;  // outside
  Menu* m = Get(p.menu);
  int y = s.y - p.rect.top;
  for (size_t i = 0; i < m->items.size(); ++i) {
    int h = (m->items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    if (y >= p.tops[i] && y < p.tops[i] + h) return (m->items[i].flags & MF_SEPARATOR) ? -1 : (int)i;
  }
  return -1;
}

// ---- the menu loop --------------------------------------------------------------------------

struct Loop {
  bool active = false;
  // Becomes null when the owner is destroyed during the loop.
  Window* owner = nullptr;
  HMENU bar = nullptr;  // null for a pop-up menu at the cursor
  // The highlighted bar entry; it can be set with no popup open.
  int barHot = -1;
  // Outermost popup first; each further one was opened from the one before it.
  std::vector<Popup> stack;
  // The modal loop watches this flag through its address.
  bool done = false;
  // 0 means that the menu was left without a command.
  UINT chosen = 0;
  bool tracking = false;
  bool rightButton = false;
} g_loop;

RECT Bounds() {
  if (g_main) {
    RECT c = ClientRectOnScreen(g_main);
    // The bar belongs to the picture as well, so a tall popup may move up over it.
    c.top -= MenuBarHeightOf(g_main);
    return c;
  }
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  return RECT{0, 0, w, h};
}

void OpenPopup(HMENU menu, int index, int x, int y) {
  if (!Get(menu) || !g_loop.owner) return;
  // Kept because the owner may be destroyed by the message below.
  HWND oh = g_loop.owner->handle;
  // The program updates the entries (greys, checks) as the popup opens.
  SendMessageA(oh, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(index, FALSE));
  // The handler may have destroyed the owner or the menu; the whole loop then ends.
  if (!Lookup(oh) || !Get(menu)) {
    g_loop.done = true;
    return;
  }
  Popup p;
  p.menu = menu;
  // Measured after the message, so texts the program has just changed get the right size.
  LayoutPopup(&p, x, y, Bounds());
  g_loop.stack.push_back(p);
  MarkOverlayDirty();
}

void OpenBarPopup(int index) {
  Menu* bar = Get(g_loop.bar);
  // At most one bar popup is open, so the old chain closes first. An entry without a popup is then
  // only highlighted.
  g_loop.stack.clear();
  g_loop.barHot = index;
  MarkOverlayDirty();
  if (!bar || index < 0 || index >= (int)bar->items.size()) return;
  Item& it = bar->items[(size_t)index];
  if (!it.popup) return;
  auto items = LayoutBar(bar);
  RECT br = BarRectOnScreen(g_loop.owner);
  OpenPopup(it.popup, index, br.left + items[(size_t)index].x, br.bottom);
}

void OpenSubmenu(size_t level, int index) {
  Popup& p = g_loop.stack[level];
  Menu* m = Get(p.menu);
  if (!m || index < 0 || index >= (int)m->items.size()) return;
  Item& it = m->items[(size_t)index];
  // Closes deeper popups even when the new entry opens none. It only shrinks the stack, so p stays
  // valid.
  g_loop.stack.resize(level + 1);
  if (!it.popup || Greyed(it)) return;
  // Overlaps the parent's border by 3 pixels and lines up the submenu's first entry with the one
  // that opened it. The values are taken before OpenPopup, whose push may move the stack and leave
  // p dangling.
  int x = p.rect.right - kPopupBorder, y = p.rect.top + p.tops[(size_t)index] - kPopupBorder;
  OpenPopup(it.popup, index, x, y);
}

void Choose(size_t level, int index) {
  Menu* m = Get(g_loop.stack[level].menu);
  if (!m || index < 0 || index >= (int)m->items.size()) return;
  Item& it = m->items[(size_t)index];
  if (it.flags & MF_SEPARATOR) return;
  if (Greyed(it)) return;  // a greyed entry is refused: the menu stays open
  if (it.popup) {
    OpenSubmenu(level, index);
    // The submenu may not have opened, so the stack is checked before its first entry is marked.
    if (g_loop.stack.size() > level + 1) g_loop.stack.back().hot = 0;
    return;
  }
  // Only recorded here; the callers of RunLoop deliver the command when the loop is over.
  g_loop.chosen = it.id;
  g_loop.done = true;
}

int NextSelectable(Menu* m, int from, int step) {
  int n = (int)m->items.size();
  for (int k = 1; k <= n; ++k) {
    // Wraps at both ends: with 3 items, from 0 by step -1 gives 2. Greyed entries are stopped at,
    // separators are not, and a menu of separators alone gives -1.
    int i = ((from + step * k) % n + n) % n;
    if (!(m->items[(size_t)i].flags & MF_SEPARATOR)) return i;
  }
  return -1;
}

int BarItemAt(POINT s) {
  if (!g_loop.bar || !g_loop.owner) return -1;
  int item;
  return MenuBarHitTest(g_loop.owner, s, &item) ? item : -1;
}

bool HandleMouse(const MSG& m) {
  POINT s = m.pt;
  bool down = m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
              m.message == WM_RBUTTONDOWN || m.message == WM_NCRBUTTONDOWN;
  // A right-button release chooses only if the caller passed TPM_RIGHTBUTTON.
  bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP ||
            (g_loop.rightButton && (m.message == WM_RBUTTONUP || m.message == WM_NCRBUTTONUP));
  // From the innermost popup outwards, since a submenu overlaps and covers its parent.
  for (size_t level = g_loop.stack.size(); level-- > 0;) {
    Popup& p = g_loop.stack[level];
    int at = PopupItemAt(p, s);
    if (at == -2) continue;
    if (at != p.hot) {
      p.hot = at;
      MarkOverlayDirty();
    }
    if (at >= 0) {
      Menu* mm = Get(p.menu);
      if (mm && mm->items[(size_t)at].popup) {
        // Skipped when this submenu is already open, or each mouse move would reopen it and send
        // WM_INITMENUPOPUP again.
        if (g_loop.stack.size() <= level + 1 || g_loop.stack[level + 1].menu != mm->items[(size_t)at].popup)
          OpenSubmenu(level, at);
      } else if (g_loop.stack.size() > level + 1) {
        // Hovering over a plain entry closes the submenus beyond it.
        g_loop.stack.resize(level + 1);
        MarkOverlayDirty();
      }
      // Uses level and index, not p, because OpenSubmenu may have moved the stack. Choosing on
      // release lets one drag from the bar pick an entry.
      if (up) Choose(level, at);
    }
    return true;
  }
  int bi = BarItemAt(s);
  if (bi >= 0) {
    if (down && bi == g_loop.barHot && !g_loop.stack.empty()) {
      g_loop.done = true;  // a second click on the open item closes the menu
    } else if (bi != g_loop.barHot || (down && g_loop.stack.empty())) {
      // With a popup open, moving along the bar switches popups; with none open it only moves the
      // highlight until a press.
      if (!g_loop.stack.empty() || down) OpenBarPopup(bi);
      else {
        g_loop.barHot = bi;
        MarkOverlayDirty();
      }
    }
    return true;
  }
  if (down) g_loop.done = true;  // a click anywhere else ends the menu without a command
  return true;
}

bool HandleKey(const MSG& m) {
  // Key releases and characters are swallowed, so they do not reach the program while the menu is
  // open.
  if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return true;
  WPARAM vk = m.wParam;
  Menu* bar = Get(g_loop.bar);
  size_t levels = g_loop.stack.size();
  Popup* top = levels ? &g_loop.stack.back() : nullptr;
  Menu* tm = top ? Get(top->menu) : nullptr;
  switch (vk) {
    case VK_ESCAPE:
      // Escape goes back one step: a submenu closes, then the bar's popup, then the bar itself.
      // For a pop-up at the cursor, closing the last level ends the loop.
      if (levels > 1 || (levels == 1 && !bar)) {
        g_loop.stack.pop_back();
        if (g_loop.stack.empty()) g_loop.done = true;
      } else if (levels == 1) {
        g_loop.stack.clear();
      } else {
        g_loop.done = true;
      }
      MarkOverlayDirty();
      return true;
    case VK_MENU:
    case VK_F10:
      g_loop.done = true;
      return true;
    case VK_UP:
    case VK_DOWN:
      // With only the bar active, either key opens the popup and marks its first selectable entry.
      if (!tm && bar && g_loop.barHot >= 0) {
        OpenBarPopup(g_loop.barHot);
        if (!g_loop.stack.empty() && (tm = Get(g_loop.stack.back().menu)))
          g_loop.stack.back().hot = NextSelectable(tm, -1, 1);
      } else if (tm && !tm->items.empty()) {
        // With nothing marked, Down starts from -1 and reaches the first entry, while Up starts
        // from 0 and wraps to the last.
        top->hot = NextSelectable(tm, top->hot < 0 ? (vk == VK_DOWN ? -1 : 0) : top->hot,
                                  vk == VK_DOWN ? 1 : -1);
      }
      MarkOverlayDirty();
      return true;
    case VK_RIGHT:
      // Right enters a submenu if the marked entry has one, otherwise it moves along the bar.
      if (tm && top->hot >= 0 && tm->items[(size_t)top->hot].popup) {
        Choose(levels - 1, top->hot);
      } else if (bar && !bar->items.empty()) {
        bool wasOpen = levels > 0;
        int next = (g_loop.barHot + 1) % (int)bar->items.size();
        OpenBarPopup(next);
        // If no popup was open before, the one just opened is closed again and only the highlight
        // moves.
        if (!wasOpen) g_loop.stack.clear();
        else if (!g_loop.stack.empty()) g_loop.stack.back().hot = 0;
      }
      MarkOverlayDirty();
      return true;
    case VK_LEFT:
      if (levels > 1) {
        g_loop.stack.pop_back();
      } else if (bar && !bar->items.empty()) {
        bool wasOpen = levels > 0;
        int n = (int)bar->items.size();
        // Adding n keeps the result positive: from item 0 of 4 it goes to 3.
        OpenBarPopup((g_loop.barHot - 1 + n) % n);
        if (!wasOpen) g_loop.stack.clear();
        else if (!g_loop.stack.empty()) g_loop.stack.back().hot = 0;
      }
      MarkOverlayDirty();
      return true;
    case VK_RETURN:
      if (tm && top->hot >= 0) Choose(levels - 1, top->hot);
      else if (bar && g_loop.barHot >= 0) {
        OpenBarPopup(g_loop.barHot);
        if (!g_loop.stack.empty()) g_loop.stack.back().hot = 0;
      }
      MarkOverlayDirty();
      return true;
  }
  // Access keys: the underlined letter of an entry of the open popup, or of the bar.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    if (tm) {
      for (size_t i = 0; i < tm->items.size(); ++i)
        if (Mnemonic(tm->items[i].text) == (char)vk) {
          // Marked before Choose, which may push a popup and invalidate top. A greyed entry is
          // thus marked but the menu stays open.
          top->hot = (int)i;
          Choose(levels - 1, (int)i);
          break;
        }
    } else if (bar) {
      for (size_t i = 0; i < bar->items.size(); ++i)
        if (Mnemonic(bar->items[i].text) == (char)vk) {
          OpenBarPopup((int)i);
          if (!g_loop.stack.empty()) g_loop.stack.back().hot = 0;
          break;
        }
    }
    MarkOverlayDirty();
  }
  return true;
}

bool LoopFilter(MSG* m, void*) {
  // The owner can vanish between messages; nothing may touch it after that.
  if (!g_loop.owner || !Lookup(g_loop.owner->handle)) {
    g_loop.done = true;
    return true;
  }
  UINT msg = m->message;
  if ((msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCRBUTTONUP))
    return HandleMouse(*m);
  // Swallowed, so the wheel does not scroll the window behind the menu.
  if (msg == WM_MOUSEWHEEL) return true;
  if (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) return HandleKey(*m);
  // Anything else, painting and timers included, is left to the modal loop.
  return false;
}

UINT RunLoop(Window* owner, HMENU bar, int barItem, HMENU popup, int x, int y, UINT flags,
             bool byKeyboard, WPARAM mnemonic) {
  // There is one loop state, so a second menu is refused and reported as nothing chosen.
  if (g_loop.active) return 0;
  HWND oh = owner->handle;
  g_loop = Loop();
  g_loop.active = true;
  g_loop.owner = owner;
  g_loop.bar = bar;
  g_loop.tracking = popup != nullptr;
  g_loop.rightButton = (flags & TPM_RIGHTBUTTON) != 0;
  SendMessageA(oh, WM_ENTERMENULOOP, g_loop.tracking ? 1 : 0, 0);
  if (Lookup(oh)) SendMessageA(oh, WM_INITMENU, (WPARAM)(bar ? bar : popup), 0);
  // Either handler may have destroyed the owner.
  if (!Lookup(oh)) {
    g_loop = Loop();
    return 0;
  }
  if (popup) {
    OpenPopup(popup, 0, x, y);
  } else if (byKeyboard) {
    g_loop.barHot = 0;
    // Replayed as a key press, so Alt with a letter takes the same path as a letter typed in the
    // bar: 'f' becomes 'F'.
    if (mnemonic) {
      MSG k = {};
      k.message = WM_KEYDOWN;
      k.wParam = (WPARAM)((mnemonic >= 'a' && mnemonic <= 'z') ? mnemonic - 32 : mnemonic);
      HandleKey(k);
    }
  } else {
    OpenBarPopup(barItem);
  }
  MarkOverlayDirty();
  // Opening the first popup may already have ended the loop.
  if (!g_loop.done) RunModalLoop(&g_loop.done, nullptr, &LoopFilter, nullptr, nullptr);
  // Copied out before the reset wipes it.
  UINT chosen = g_loop.chosen;
  // Reset before WM_EXITMENULOOP, so its handler finds no active loop and can open another menu.
  g_loop = Loop();
  MarkOverlayDirty();
  if (Lookup(oh)) SendMessageA(oh, WM_EXITMENULOOP, popup ? 1 : 0, 0);
  return chosen;
}

// ---- drawing --------------------------------------------------------------------------------

Canvas FrameCanvas(const PixelView& frame) {
  Canvas c;
  c.px = reinterpret_cast<uint32_t*>(frame.bits);
  // The stride in pixels, which may exceed the visible width: pitch 2560 and width 637 give 640,
  // while the clip stops at 637.
  c.w = frame.pitch / 4;
  c.h = frame.height;
  c.clip = RECT{0, 0, frame.width, frame.height};
  return c;
}

// The shortcut is measured so that it ends at rightEdge. The light emboss is left out on a
// highlighted entry.
void PaintItemText(const Canvas& c, int x, int y, int rightEdge, const Item& it, bool hot) {
  std::string label, sc;
  SplitText(it.text, &label, &sc);
  uint32_t col = hot ? kHighlightText : kText;
  if (Greyed(it)) {
    // Greyed entries: grey text with a light emboss, as players expect of unavailable items.
    if (!hot) DrawMnemonicText(c, x + 1, y + 1, label.c_str(), kLight);
    DrawMnemonicText(c, x, y, label.c_str(), kGreyText);
    if (!sc.empty()) {
      int sw = TextWidth(sc.c_str(), (int)sc.size());
      if (!hot) PaintText(c, rightEdge - sw + 1, y + 1, sc.c_str(), (int)sc.size(), kLight);
      PaintText(c, rightEdge - sw, y, sc.c_str(), (int)sc.size(), kGreyText);
    }
    return;
  }
  DrawMnemonicText(c, x, y, label.c_str(), col);
  if (!sc.empty()) {
    int sw = TextWidth(sc.c_str(), (int)sc.size());
    PaintText(c, rightEdge - sw, y, sc.c_str(), (int)sc.size(), col);
  }
}

void Paint3DBox(const Canvas& c, int x, int y, int w, int h) {
  PaintRect(c, x, y, w, h, kFace);
  PaintRect(c, x, y, w, 1, kFace);
  PaintRect(c, x + 1, y + 1, w - 2, 1, kLight);
  PaintRect(c, x + 1, y + 1, 1, h - 2, kLight);
  // Drawn after the light edges, so the dark ones win where they meet in the corners.
  PaintRect(c, x, y + h - 1, w, 1, kDark);
  PaintRect(c, x + w - 1, y, 1, h, kDark);
  PaintRect(c, x + 1, y + h - 2, w - 2, 1, kShadow);
  PaintRect(c, x + w - 2, y + 1, 1, h - 2, kShadow);
}

void PaintPopup(const Canvas& c, const Popup& p, int ox, int oy) {
  Menu* m = Get(p.menu);
  if (!m) return;
  // ox and oy turn the popup's screen position into frame pixels.
  int x = p.rect.left + ox, y = p.rect.top + oy;
  int w = p.rect.right - p.rect.left, h = p.rect.bottom - p.rect.top;
  Paint3DBox(c, x, y, w, h);
  int th = TextHeight();
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    int iy = y + p.tops[i];
    if (it.flags & MF_SEPARATOR) {
      PaintRect(c, x + kPopupBorder + 1, iy + kSeparatorHeight / 2 - 1, w - 2 * kPopupBorder - 2, 1, kShadow);
      PaintRect(c, x + kPopupBorder + 1, iy + kSeparatorHeight / 2, w - 2 * kPopupBorder - 2, 1, kLight);
      continue;
    }
    bool hot = (int)i == p.hot;
    if (hot) PaintRect(c, x + kPopupBorder, iy, w - 2 * kPopupBorder, kItemHeight, kHighlight);
    uint32_t mark = hot ? kHighlightText : (Greyed(it) ? kGreyText : kText);
    if (it.flags & MF_CHECKED) {
      // A tick in the left margin.
      int cx = x + kPopupBorder + 6, cy = iy + kItemHeight / 2;
      // The tick is drawn twice, one pixel apart, to make it thicker.
      for (int k = 0; k < 2; ++k) {
        PaintLine(c, cx, cy - 1 + k, cx + 2, cy + 1 + k, mark);
        PaintLine(c, cx + 2, cy + 1 + k, cx + 7, cy - 4 + k, mark);
      }
    }
    if (it.popup) {
      int ax = x + w - kPopupBorder - 10, ay = iy + kItemHeight / 2;
      // Columns 7, 5, 3 and 1 pixels high form an arrow pointing right.
      for (int k = 0; k < 4; ++k) PaintRect(c, ax + k, ay - 3 + k, 1, 7 - 2 * k, mark);
    }
    PaintItemText(c, x + kPopupBorder + kLeftMargin, iy + (kItemHeight - th) / 2,
                  x + w - kPopupBorder - kRightMargin, it, hot);
  }
}

}  // namespace

bool MenuLoopActive() { return g_loop.active; }

// A stale menu handle counts as no bar, so it takes no height.
int MenuBarHeightOf(Window* w) { return w && w->menu && Get(w->menu) ? kMenuBarHeight : 0; }

// True with item -1 means the point is on the bar but beyond its last entry.
bool MenuBarHitTest(Window* w, POINT s, int* item) {
  if (!w || !w->menu) return false;
  Menu* m = Get(w->menu);
  if (!m) return false;
  RECT br = BarRectOnScreen(w);
  if (s.x < br.left || s.x >= br.right || s.y < br.top || s.y >= br.bottom) return false;
  auto items = LayoutBar(m);
  *item = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (s.x - br.left >= items[i].x && s.x - br.left < items[i].x + items[i].w) *item = (int)i;
  return true;
}

void RunMenuBarLoop(Window* w, int item, bool byKeyboard, WPARAM mnemonic) {
  if (!w || !Get(w->menu)) return;
  if (!byKeyboard && item < 0) return;
  HWND h = w->handle;
  UINT chosen = RunLoop(w, w->menu, item, nullptr, 0, 0, 0, byKeyboard, mnemonic);
  // Posted, so the command is handled from the queue and not inside the menu code.
  if (chosen && Lookup(h)) PostMessageA(h, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

void PaintMenuBar(Window* w, const PixelView& frame, int x, int y) {
  Menu* m = Get(w->menu);
  if (!m) return;
  Canvas c = FrameCanvas(frame);
  int width = frame.width;
  PaintRect(c, x, y, width, kMenuBarHeight, kFace);
  PaintRect(c, x, y + kMenuBarHeight - 1, width, 1, kShadow);
  auto items = LayoutBar(m);
  int th = TextHeight();
  // Only the bar that runs the loop shows a highlight, not those of other windows.
  bool loopHere = g_loop.active && g_loop.owner == w && g_loop.bar == w->menu;
  for (size_t i = 0; i < items.size(); ++i) {
    bool hot = loopHere && (int)i == g_loop.barHot;
    if (hot) PaintRect(c, x + items[i].x, y + 1, items[i].w, kMenuBarHeight - 3, kHighlight);
    PaintItemText(c, x + items[i].x + kBarPad, y + (kMenuBarHeight - th) / 2, 0, m->items[i], hot);
  }
}

void PaintOpenMenus(const PixelView& frame, int ox, int oy) {
  if (!g_loop.active) return;
  Canvas c = FrameCanvas(frame);
  // Outermost first, so each submenu is painted over its parent.
  for (const Popup& p : g_loop.stack) PaintPopup(c, p, ox, oy);
}

void ForgetMenusOf(Window* w) {
  if (g_loop.active && g_loop.owner == w) {
    // Lets the loop finish at its next check without touching the destroyed owner.
    g_loop.done = true;
    g_loop.owner = nullptr;
  }
}

void ResetMenus() {
  g_menus.clear();
  g_resources.clear();
  g_loop = Loop();
}

bool MenuItemGreyed(HWND hwnd, UINT id) {
  Window* w = Lookup(hwnd);
  w = TopLevelOf(w);
  if (!w || !w->menu) return false;
  Menu* m;
  int i;
  // An id that is not in the menu counts as not greyed.
  if (!Find(w->menu, id, MF_BYCOMMAND, &m, &i)) return false;
  return Greyed(m->items[(size_t)i]);
}

}  // namespace win

using namespace win;

BOOL RegisterMenuResource(int id, const MenuTemplateItem* items, int count) {
  if (!items || count <= 0) return FALSE;
  Resource r;
  r.texts.reserve((size_t)count);
  for (int i = 0; i < count; ++i) {
    r.texts.push_back(items[i].text ? items[i].text : "");
    r.items.push_back(items[i]);
  }
  // Pointers are set only once all strings are in place, because short texts are stored inside the
  // string objects and would move with them. The move below keeps the elements where they are.
  for (int i = 0; i < count; ++i) r.items[(size_t)i].text = r.texts[(size_t)i].c_str();
  g_resources[id] = std::move(r);
  return TRUE;
}

// Reads the flat table through one shared cursor: a popup's entries follow it directly, and MF_END
// marks the last entry of its level. File (popup), Open, Exit with MF_END, Help with MF_END gives
// a bar of File and Help, with Open and Exit inside File.
static bool BuildLevel(HMENU into, const std::vector<MenuTemplateItem>& items, size_t* at) {
  while (*at < items.size()) {
    const MenuTemplateItem& t = items[(*at)++];
    UINT flags = t.flags & ~MF_END;
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      // The cursor returns just behind the submenu's last entry, so this level continues from
      // there.
      if (!BuildLevel(sub, items, at)) return false;
      AppendMenuA(into, flags, (UINT_PTR)sub, t.text);
    } else {
      AppendMenuA(into, flags, t.id, t.text);
    }
    if (t.flags & MF_END) return true;
  }
  return true;  // a table that ends without its last MF_END still gives what it holds
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
  // Only integer resource ids are known here, not names.
  if (!IS_INTRESOURCE(name)) return nullptr;
  auto it = g_resources.find((int)(ULONG_PTR)name);
  if (it == g_resources.end()) return nullptr;
  // Each call builds a new tree, so changes to one loaded menu do not show in another.
  HMENU bar = CreateMenu();
  size_t at = 0;
  BuildLevel(bar, it->second.items, &at);
  return bar;
}

HMENU CreateMenu() { return New(true); }
HMENU CreatePopupMenu() { return New(false); }

BOOL DestroyMenu(HMENU menu) {
  if (!Get(menu)) return FALSE;
  for (Window* t : TopLevels())
    if (t->menu == menu) t->menu = nullptr;
  Destroy(menu);
  UpdateMenuBarHost();
  return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Lookup(hwnd);
  if (!w || w->parent || (menu && !Get(menu))) return FALSE;
  // Nothing changes, so no WM_SIZE is sent. When the menu does change, the old one is not
  // destroyed and stays with the program.
  if (w->menu == menu) return TRUE;
  w->menu = menu;
  w->needFrame = true;
  if (w == g_main) UpdateMenuBarHost();
  InvalidateRect(hwnd, nullptr, TRUE);
  RECT c = ClientRectOnScreen(w);
  // The bar takes its height from the client area, so the program must hear of a new client size
  // although the outer rectangle stays the same.
  CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && Get(w->menu) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  MarkOverlayDirty();
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int pos) {
  Menu* m = Get(menu);
  if (!m || pos < 0 || pos >= (int)m->items.size()) return nullptr;
  return m->items[(size_t)pos].popup;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = Get(menu);
  return m ? (int)m->items.size() : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  Menu* m = Get(menu);
  // A popup entry has no id and gives -1, like a bad position.
  if (!m || pos < 0 || pos >= (int)m->items.size() || m->items[(size_t)pos].popup) return (UINT)-1;
  return m->items[(size_t)pos].id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Menu* m;
  int i;
  if (!Find(menu, item, flags, &m, &i)) return (UINT)-1;
  return m->items[(size_t)i].flags;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR out, int size, UINT flags) {
  Menu* m;
  int i;
  if (!Find(menu, item, flags, &m, &i)) return 0;
  const std::string& t = m->items[(size_t)i].text;
  // Without a buffer the full length is returned, so callers can measure first. With size 4,
  // "&Load" is cut to "&Lo" and gives 3.
  if (!out || size <= 0) return (int)t.size();
  size_t n = std::min(t.size(), (size_t)size - 1);
  std::memcpy(out, t.data(), n);
  out[n] = 0;
  return (int)n;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Menu* m = Get(menu);
  // A submenu must exist when it is attached. From then on, destroying this menu destroys it too.
  if (!m || ((flags & MF_POPUP) && !Get((HMENU)idOrPopup))) return FALSE;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  MarkOverlayDirty();
  return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  if ((flags & MF_POPUP) && !Get((HMENU)idOrPopup)) return FALSE;
  Menu* m;
  int i;
  if (position == (UINT)-1 && (flags & MF_BYPOSITION)) return AppendMenuA(menu, flags, idOrPopup, text);
  // A position past the end appends, but an unknown command id fails. A known id inserts before
  // that entry, in whichever popup holds it.
  if (!Find(menu, position, flags, &m, &i)) {
    if ((flags & MF_BYPOSITION) && Get(menu) && position >= Get(menu)->items.size())
      return AppendMenuA(menu, flags, idOrPopup, text);
    return FALSE;
  }
  m->items.insert(m->items.begin() + i, MakeItem(flags, idOrPopup, text));
  MarkOverlayDirty();
  return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Menu* m;
  int i;
  if (!Find(menu, position, flags, &m, &i)) return FALSE;
  // Checked before the old submenu is destroyed, so a refused call changes nothing.
  if ((flags & MF_POPUP) && !Get((HMENU)idOrPopup)) return FALSE;
  Item& it = m->items[(size_t)i];
  // The replaced submenu has no other owner here and is destroyed, unless the same handle is being
  // set again.
  if (it.popup && it.popup != (HMENU)idOrPopup) Destroy(it.popup);
  it = MakeItem(flags, idOrPopup, text);
  MarkOverlayDirty();
  return TRUE;
}

static BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  Menu* m;
  int i;
  if (!Find(menu, position, flags, &m, &i)) return FALSE;
  // Read before the erase. DeleteMenu destroys the submenu with its entry, while RemoveMenu leaves
  // it to the caller.
  HMENU sub = m->items[(size_t)i].popup;
  m->items.erase(m->items.begin() + i);
  if (destroy && sub) Destroy(sub);
  MarkOverlayDirty();
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Menu* m;
  int i;
  // One argument carries both the way to find the item and its new state; neither bit set means
  // enabled. The result is the previous state, or -1 if nothing was found.
  if (!Find(menu, item, enable, &m, &i)) return (UINT)-1;
  Item& it = m->items[(size_t)i];
  UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  MarkOverlayDirty();
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Menu* m;
  int i;
  if (!Find(menu, item, check, &m, &i)) return (DWORD)-1;
  Item& it = m->items[(size_t)i];
  DWORD old = it.flags & MF_CHECKED;
  // Replaces just the check bit, so a greyed entry stays grey.
  it.flags = (it.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  MarkOverlayDirty();
  return old;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, LPCRECT) {
  Window* w = Lookup(hwnd);
  Menu* m = Get(menu);
  if (!w || !m || m->items.empty()) return FALSE;
  UINT chosen = RunLoop(w, nullptr, -1, menu, x, y, flags, false, 0);
  // The id goes back to the caller and nothing is posted; 0 means the menu was cancelled.
  if (flags & TPM_RETURNCMD) return (BOOL)chosen;
  if (chosen && !(flags & TPM_NONOTIFY) && Lookup(hwnd))
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

HMENU GetSystemMenu(HWND, BOOL) { return nullptr; }

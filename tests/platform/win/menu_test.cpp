// Menus and accelerators: the bar as non-client area, the menu loop, greyed entries,
// keyboard access, pop-up menus, run-time changes and accelerator routing.
#include "tests/platform/win/win_fixture.h"

namespace {

// A flattened tree: the entries after an MF_POPUP are its children, and MF_END marks the last one
// of a level. File holds Open, Grey, the separator, Sub and Quit; Deep is inside Sub; Help closes
// the bar and holds About.
const MenuTemplateItem kMenu[] = {
    {MF_POPUP, 0, "&File"},
    {0, 100, "&Open"},
    {MF_GRAYED, 101, "&Grey"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "&Sub"},
    {MF_END, 201, "&Deep"},
    {MF_END, 102, "&Quit\tAlt+F4"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_END, 300, "&About"},
};

// Client y of popup entry i (below the bar: border, then 18-pixel rows; separators 8).
int EntryY(int i) {
  // Adds up the rows above entry i and then half a row to hit its middle. Index 2 is the separator
  // of the File popup, so entry 4 is at 3 + 18 + 18 + 8 + 18 + 9 = 74. Changing that popup in
  // kMenu means changing this too.
  int y = 3;
  for (int k = 0; k < i; ++k) y += k == 2 ? 8 : 18;
  return y + 9;
}

// Each test starts with a main window that already carries the menu. Tests queue input first and
// then pump; the messages recorded in seen_ are what they check.
class MenuTest : public WinTest {
 protected:
  HWND main_ = nullptr;
  HMENU bar_ = nullptr;
  void SetUp() override {
    WinTest::SetUp();
    ASSERT_TRUE(RegisterMenuResource(102, kMenu, (int)std::size(kMenu)));
    main_ = MakeMain();
    bar_ = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
    ASSERT_NE(bar_, nullptr);
    ASSERT_TRUE(SetMenu(main_, bar_));
    Pump();
    // Drops the messages caused by creating the window and attaching the menu, so the tests see
    // only their own.
    seen_.clear();
  }
  // Coordinates are relative to the client area, so a negative y such as -10 lands on the bar
  // above it.
  void Click(int x, int y) {
    Mouse(host::EventType::MouseMove, x, y);
    Mouse(host::EventType::MouseDown, x, y);
    Mouse(host::EventType::MouseUp, x, y);
  }
  // Returns the complete wParam: the high word is 0 for a command from a menu and 1 for one from
  // an accelerator.
  std::vector<WPARAM> Commands(HWND h) const {
    std::vector<WPARAM> v;
    for (const Seen& s : seen_)
      if (s.hwnd == h && s.msg == WM_COMMAND) v.push_back(s.wp);
    return v;
  }
};

}  // namespace

TEST_F(MenuTest, ResourceBuildsPopupsWithTheirStates) {
  EXPECT_EQ(GetMenuItemCount(bar_), 2);
  HMENU file = GetSubMenu(bar_, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  EXPECT_EQ(GetMenuItemID(file, 3), (UINT)-1);  // a popup
  // Lookup by command searches nested popups too, so the bar's handle is enough to reach an entry
  // of File.
  EXPECT_EQ(GetMenuState(bar_, 101, MF_BYCOMMAND) & MF_GRAYED, (UINT)MF_GRAYED);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(file, 3), 0), 201u);
  char text[32];
  // The count excludes the terminating zero but includes the ampersand and the tab: 5 + 1 + 6 =
  // 12.
  EXPECT_EQ(GetMenuStringA(bar_, 102, text, sizeof text, MF_BYCOMMAND), 12);
  EXPECT_STREQ(text, "&Quit\tAlt+F4");
  EXPECT_EQ(GetMenu(main_), bar_);
}

TEST_F(MenuTest, RunTimeChangesAnswerPreviousStatesAndStaleHandlesFail) {
  // The return value is the state before the change, so two calls in a row check each other: the
  // second reports what the first one set.
  EXPECT_EQ(EnableMenuItem(bar_, 101, MF_BYCOMMAND | MF_ENABLED), (UINT)MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar_, 101, MF_BYCOMMAND | MF_GRAYED), (UINT)MF_ENABLED);
  EXPECT_EQ(CheckMenuItem(bar_, 100, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(bar_, 100, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
  HMENU file = GetSubMenu(bar_, 0);
  EXPECT_EQ(EnableMenuItem(file, 3, MF_BYPOSITION | MF_GRAYED), (UINT)0);  // the submenu entry
  EXPECT_TRUE(ModifyMenuA(bar_, 100, MF_BYCOMMAND | MF_STRING, 110, "Re&named"));
  EXPECT_EQ(GetMenuItemID(file, 0), 110u);
  // Everything in File moves down by one until entry 120 is deleted again. Only then is Sub back
  // at position 3, where it is fetched below.
  EXPECT_TRUE(InsertMenuA(file, 0, MF_BYPOSITION, 120, "First"));
  EXPECT_EQ(GetMenuItemID(file, 0), 120u);
  EXPECT_TRUE(DeleteMenu(bar_, 120, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(EnableMenuItem(bar_, 999, MF_BYCOMMAND), (UINT)-1);
  EXPECT_EQ(GetMenuState(bar_, 9, MF_BYPOSITION), (UINT)-1);
  // Fetched before the destruction, since afterwards the bar can no longer be asked for it. The
  // stale handle then shows that the nested popup is gone as well.
  HMENU sub = GetSubMenu(file, 3);
  EXPECT_TRUE(DestroyMenu(bar_));  // takes its popups with it
  EXPECT_EQ(GetMenuItemCount(sub), -1);
  EXPECT_EQ(GetMenu(main_), nullptr);
  EXPECT_FALSE(AppendMenuA(bar_, 0, 1, "x"));
  EXPECT_FALSE(SetMenu(main_, bar_));
}

TEST_F(MenuTest, TheBarIsNonClientAndClientRowZeroIsBelowIt) {
  Mouse(host::EventType::MouseMove, 10, -10);
  Pump();
  EXPECT_TRUE(MessagesTo(main_, WM_MOUSEMOVE, WM_MOUSEMOVE).empty());
  EXPECT_EQ(MessagesTo(main_, WM_NCMOUSEMOVE, WM_NCMOUSEMOVE).size(), 1u);
  Mouse(host::EventType::MouseMove, 10, 0);
  seen_.clear();
  Pump();
  ASSERT_EQ(MessagesTo(main_, WM_MOUSEMOVE, WM_MOUSEMOVE).size(), 1u);
  for (const Seen& s : seen_) {
    if (s.msg == WM_MOUSEMOVE) {
      EXPECT_EQ(GET_Y_LPARAM(s.lp), 0);
    }
  }
  // The full-screen test below finds the bar to be 20 rows high (480 - 460), which leaves 480 of
  // these 500 for the client area.
  EXPECT_EQ(host_.LastFrame().height, 500);  // the frame carries the bar's rows
}

TEST_F(MenuTest, ClickingAnEntryRunsTheMenuLoopAndPostsItsCommand) {
  Click(10, -10);           // File
  Click(10, EntryY(0));     // Open
  Pump();
  std::vector<UINT> order;
  for (const Seen& s : seen_)
    if (s.hwnd == main_ && (s.msg == WM_ENTERMENULOOP || s.msg == WM_INITMENU ||
                            s.msg == WM_INITMENUPOPUP || s.msg == WM_EXITMENULOOP ||
                            s.msg == WM_COMMAND)) {
      order.push_back(s.msg);
    }
  std::vector<UINT> want = {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP,
                            WM_COMMAND};
  // The command comes after the end of the menu loop, so a handler runs when the menu has already
  // closed.
  EXPECT_EQ(order, want);
  EXPECT_EQ(Commands(main_), (std::vector<WPARAM>{100}));
}

// wParam is the popup about to open, so the change takes effect before the user can choose from
// it. Passing the message on to RecordProc keeps seen_ complete.
static LRESULT GreyOnOpenProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITMENUPOPUP) EnableMenuItem((HMENU)w, 100, MF_BYCOMMAND | MF_GRAYED);
  return WinTest::RecordProc(h, m, w, l);
}

TEST_F(MenuTest, GreyedEntriesAreRefusedAlsoWhenGreyedAsThePopupOpens) {
  SetWindowLongPtrA(main_, GWLP_WNDPROC, (LONG_PTR)GreyOnOpenProc);
  Click(10, -10);
  Click(10, EntryY(1));  // greyed in the resource
  Click(10, EntryY(0));  // greyed by the program when the popup opened
  Click(10, EntryY(4));  // Quit: still open, so this one counts
  Pump();
  // The refused clicks neither send a command nor close the popup; otherwise the click on Quit
  // would have missed it.
  EXPECT_EQ(Commands(main_), (std::vector<WPARAM>{102}));
}

TEST_F(MenuTest, KeyboardAccessThroughAltLettersAndArrows) {
  Key(host::EventType::KeyDown, VK_MENU);
  Key(host::EventType::KeyDown, 'F');  // Alt+F opens File
  Key(host::EventType::KeyUp, 'F');
  Key(host::EventType::KeyUp, VK_MENU);
  Key(host::EventType::KeyDown, VK_DOWN);   // Grey
  Key(host::EventType::KeyDown, VK_DOWN);   // Sub (the separator is skipped)
  Key(host::EventType::KeyDown, VK_RIGHT);  // opens Sub on Deep
  Key(host::EventType::KeyDown, VK_RETURN);
  Pump();
  EXPECT_EQ(Commands(main_), (std::vector<WPARAM>{201}));
  // Alt pressed and released alone selects the bar; Right moves to Help, Down opens it.
  seen_.clear();
  Key(host::EventType::KeyDown, VK_MENU);
  Key(host::EventType::KeyUp, VK_MENU);
  Key(host::EventType::KeyDown, VK_RIGHT);
  Key(host::EventType::KeyDown, VK_DOWN);
  Key(host::EventType::KeyDown, 'A');
  Pump();
  EXPECT_EQ(Commands(main_), (std::vector<WPARAM>{300}));
}

TEST_F(MenuTest, PopupMenuAtTheCursorReturnsTheChosenCommand) {
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 7, "Seven");
  AppendMenuA(pop, MF_STRING | MF_GRAYED, 8, "Eight");
  POINT at = {200, 100};
  ClientToScreen(main_, &at);
  // Queued before TrackPopupMenu, which blocks until a choice is made. The popup opens at client
  // (200, 100), so its rows are centred at y 112 and 130.
  Click(210, 100 + 3 + 18 + 9);  // Eight: refused
  Click(210, 100 + 3 + 9);       // Seven
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, at.x, at.y, 0, main_, nullptr), 7);
  // TPM_RETURNCMD hands the choice back as the result instead of posting it.
  EXPECT_TRUE(Commands(main_).empty());
}

TEST_F(MenuTest, AcceleratorsReachTheFocusedChildAsCommandsBeforeTheMenuKey) {
  const ACCEL keys[] = {{FVIRTKEY, VK_F10, 40090},
                        {FVIRTKEY | FCONTROL, 'I', 40091},
                        {FVIRTKEY | FALT, VK_F4, 40001},
                        {FVIRTKEY, VK_F3, 101}};  // the greyed entry
  ASSERT_TRUE(RegisterAcceleratorResource(104, keys, 4));
  HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(104));
  ASSERT_NE(table, nullptr);
  HWND child = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main_,
                               (HMENU)5, nullptr, nullptr);
  SetFocus(child);
  // Keys go up in reverse order, so a modifier is still held when its letter is released, as in
  // real typing.
  auto press = [&](std::vector<uint32_t> vks) {
    for (uint32_t vk : vks) Key(host::EventType::KeyDown, vk);
    for (auto it = vks.rbegin(); it != vks.rend(); ++it) Key(host::EventType::KeyUp, *it);
  };
  press({VK_F10});
  press({VK_CONTROL, 'I'});
  press({VK_MENU, VK_F4});
  press({VK_F3});
  press({'I'});
  seen_.clear();
  MSG m;
  int idle = 0;
  // Ends at the second empty poll; the count is not reset when more messages turn up in between.
  while (idle < 2) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      ++idle;
      continue;
    }
    // Must come before TranslateMessage: a key taken as an accelerator then produces no character.
    // m.hwnd is the focused child, which therefore receives the command.
    if (TranslateAcceleratorA(m.hwnd, table, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // F3 is missing because its command, 101, is greyed in the main window's menu. The 1 in the high
  // word marks an accelerator.
  EXPECT_EQ(Commands(child), (std::vector<WPARAM>{MAKEWPARAM(40090, 1), MAKEWPARAM(40091, 1),
                                                 MAKEWPARAM(40001, 1)}));
  // F10 and Alt+F4 were taken as commands: no menu loop, no close.
  EXPECT_TRUE(MessagesTo(main_, WM_ENTERMENULOOP, WM_ENTERMENULOOP).empty());
  EXPECT_TRUE(MessagesTo(main_, WM_CLOSE, WM_CLOSE).empty());
  EXPECT_TRUE(IsWindow(main_));
  // The plain I typed a character; Ctrl+I made none.
  std::string chars;
  for (const Seen& s : seen_)
    if (s.msg == WM_CHAR) chars += (char)s.wp;
  EXPECT_EQ(chars, "i");
}

TEST_F(MenuTest, InFullScreenTheBarCoversTheTopRowsAndGoesWithSetMenu) {
  // The full-screen style: a pop-up at the screen's corner, the picture 640 x 480.
  SetWindowLongPtrA(main_, GWL_STYLE, (LONG_PTR)WS_POPUP);
  // SWP_FRAMECHANGED makes the window work out its client area again after the change of style.
  SetWindowPos(main_, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_FRAMECHANGED);
  host_.SetFullScreen(true);
  EXPECT_EQ(host_.LastFrame().height, 480);
  RECT c;
  GetClientRect(main_, &c);
  EXPECT_EQ(c.bottom, 460);  // the bar takes its rows from the client area
  // Only detaches the menu; bar_ remains valid and is attached again further down.
  SetMenu(main_, nullptr);
  GetClientRect(main_, &c);
  EXPECT_EQ(c.bottom, 480);
  // Without the bar the top row is client row 0 and moves there reach the window.
  Mouse(host::EventType::MouseMove, 100, 0);
  seen_.clear();
  Pump();
  EXPECT_EQ(MessagesTo(main_, WM_MOUSEMOVE, WM_MOUSEMOVE).size(), 1u);
  SetMenu(main_, bar_);
  Pump();
  PixelView f = host_.LastFrame();
  ASSERT_EQ(f.height, 480);
  uint32_t barPixel, below;
  // Each pixel takes 4 bytes. Row 2 lies within the bar's 20 rows and row 40 below them, and x =
  // 300 is well to the right of the two short titles, so the bar's plain background is read.
  memcpy(&barPixel, f.Row(2) + 300 * 4, 4);
  memcpy(&below, f.Row(40) + 300 * 4, 4);
  EXPECT_EQ(barPixel, 0xD4D0C8u);
  EXPECT_NE(below, 0xD4D0C8u);
}

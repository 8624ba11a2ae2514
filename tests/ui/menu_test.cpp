// List menus under the mouse: the numbered events and what a 0 result stops, hover rules,
// scroll buttons with their repeat timing, drawing, and timed messages.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"

namespace {

std::vector<int> g_events;
std::map<int, BOOL> g_results;  // per event; missing means 1
bool g_deleteOnClick = false;

BOOL Handler(IMenu* m, int event, int reserved, UINT_PTR) {
  EXPECT_EQ(reserved, 0);
  if (event != MENU_BEFORE_DRAW && event != MENU_AFTER_DRAW) g_events.push_back(event);
  if (event == MENU_LEFT_CLICK && g_deleteOnClick) {
    IMenu::Delete(m);
    return FALSE;
  }
  auto it = g_results.find(event);
  return it == g_results.end() ? TRUE : it->second;
}

char kRow0[] = "First", kRow1[] = "Second", kRow2[] = "Third";

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    OpenUi(32);
    g_events.clear();
    g_results.clear();
    g_deleteOnClick = false;
  }
  void TearDown() override {
    IMenu::Delete(menu_);
    menu_ = nullptr;
    UiTest::TearDown();
  }
  // Frame at (100, 100), 5 tiles wide; rows start at client y 124 and are 24 pixels high.
  IMenu* MakeThree(LONG rows = 5) {
    MenuItem items[3];
    MenuItem_InitText(&items[0], kRow0);
    MenuItem_InitText(&items[1], kRow1);
    MenuItem_InitText(&items[2], kRow2);
    menu_ = IMenu::New(window_, 100, 100, 10, rows, 3, items, Handler);
    return menu_;
  }
  static int RowY(int i) { return 124 + 24 * i + 10; }
  IMenu* menu_ = nullptr;
};

TEST_F(MenuTest, LayoutFollowsTheCharacterWidthAndCentringRules) {
  char yes[] = "Yes", no[] = "No";
  MenuItem items[2];
  MenuItem_InitText(&items[0], yes);
  MenuItem_InitText(&items[1], no);
  menu_ = IMenu::New(window_, -1, -1, -1, -1, 2, items, Handler);
  ASSERT_NE(menu_, nullptr);
  EXPECT_EQ(menu_->frame.width, 3);  // w = 5 characters
  EXPECT_EQ(menu_->frame.height, 2);
  EXPECT_EQ(menu_->frame.x, (640 - (5 / 2 + 2) * 20) / 2);
  EXPECT_EQ(menu_->frame.y, (480 - (2 + 2) * 24) / 2);
  EXPECT_EQ(menu_->upButton, nullptr);
  EXPECT_EQ(GetFocus(), menu_->listWindow);
  IMenu::Delete(menu_);

  // A frame that would pass the right edge is moved left by the rule's width.
  menu_ = IMenu::New(window_, 600, 10, 9, 1, 2, items, Handler);
  ASSERT_NE(menu_, nullptr);
  EXPECT_EQ(menu_->frame.x, 640 - (9 / 2 + 2) * 20);
}

TEST_F(MenuTest, ClickOnARowSendsDownUpAndClick) {
  ASSERT_NE(MakeThree(), nullptr);
  Move(150, RowY(1));
  EXPECT_EQ(menu_->hover, 1);
  Down(150, RowY(1));
  Up(150, RowY(1));
  EXPECT_EQ(g_events, (std::vector<int>{MENU_CREATED, MENU_HOVER, MENU_LEFT_DOWN, MENU_LEFT_UP, MENU_LEFT_CLICK}));
  g_events.clear();
  Down(150, RowY(1), host::kRight);
  Up(150, RowY(1), host::kRight);
  EXPECT_EQ(g_events, (std::vector<int>{MENU_RIGHT_DOWN, MENU_RIGHT_UP, MENU_RIGHT_CLICK}));
}

TEST_F(MenuTest, ReleaseOnAnotherRowIsNoClick) {
  ASSERT_NE(MakeThree(), nullptr);
  Move(150, RowY(1));
  Down(150, RowY(1));
  Move(150, RowY(2));
  EXPECT_EQ(menu_->hover, -1);  // another row than the pressed one is not hovered while held
  Up(150, RowY(2));
  EXPECT_EQ(g_events, (std::vector<int>{MENU_CREATED, MENU_HOVER, MENU_LEFT_DOWN, MENU_HOVER, MENU_LEFT_UP, MENU_HOVER}));
  EXPECT_EQ(menu_->leftPressed, -1);
  EXPECT_EQ(menu_->hover, 2);  // the fresh mouse move after the release hovers again
}

TEST_F(MenuTest, ZeroResultsStopTheMenusOwnWork) {
  struct Case {
    int refused;
    std::vector<int> expected;
    LONG hover, leftPressed;
  } cases[] = {
      // The release re-sends a mouse move, which asks again for the refused hover.
      {MENU_HOVER, {MENU_CREATED, MENU_HOVER, MENU_LEFT_DOWN, MENU_LEFT_UP, MENU_HOVER}, -1, -1},
      {MENU_LEFT_DOWN, {MENU_CREATED, MENU_HOVER, MENU_LEFT_DOWN, MENU_LEFT_UP}, 1, -1},
      {MENU_LEFT_UP, {MENU_CREATED, MENU_HOVER, MENU_LEFT_DOWN, MENU_LEFT_UP}, 1, 1},
  };
  for (const Case& c : cases) {
    g_events.clear();
    g_results.clear();
    g_results[c.refused] = FALSE;
    ASSERT_NE(MakeThree(), nullptr);
    Move(150, RowY(1));
    Down(150, RowY(1));
    Up(150, RowY(1));
    EXPECT_EQ(g_events, c.expected) << "refused " << c.refused;
    EXPECT_EQ(menu_->hover, c.hover) << "refused " << c.refused;
    EXPECT_EQ(menu_->leftPressed, c.leftPressed) << "refused " << c.refused;
    IMenu::Delete(menu_);
    menu_ = nullptr;
  }
}

TEST_F(MenuTest, HandlerMayDeleteTheMenuOnAClick) {
  ASSERT_NE(MakeThree(), nullptr);
  g_deleteOnClick = true;
  Move(150, RowY(0));
  Down(150, RowY(0));
  Up(150, RowY(0));  // the sanitizer build catches any touch of the freed menu
  menu_ = nullptr;
  EXPECT_EQ(g_events.back(), MENU_LEFT_CLICK);
  for (IFrame* f : g_FrameSlots) EXPECT_EQ(f, nullptr);
}

TEST_F(MenuTest, RefusedCreationFreesTheMenuOnce) {
  g_results[MENU_CREATED] = FALSE;
  EXPECT_EQ(MakeThree(), nullptr);
  EXPECT_EQ(g_events, std::vector<int>{MENU_CREATED});
  for (IFrame* f : g_FrameSlots) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(IMenu::New(window_, 0, 0, 5, 1, 0, nullptr, nullptr), nullptr);
}

TEST_F(MenuTest, DisabledRowsAndMenusHoverNothing) {
  char a[] = "A", b[] = "B";
  MenuItem items[2];
  MenuItem_InitText(&items[0], a);
  MenuItem_InitNoValue(&items[1], b, MENUITEM_DISABLED, 0xffffff);
  menu_ = IMenu::New(window_, 100, 100, 10, 5, 2, items, Handler);
  Move(150, RowY(1));
  EXPECT_EQ(menu_->hover, -1);
  Down(150, RowY(1));
  Up(150, RowY(1));
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), MENU_LEFT_CLICK), 0);
  Move(150, RowY(0));
  EXPECT_EQ(menu_->hover, 0);
  menu_->flags |= MENU_DISABLED;
  Move(151, RowY(0));
  EXPECT_EQ(menu_->hover, -1);
  // Below the last row of a frame taller than its rows nothing is hovered either.
  menu_->flags = 0;
  Move(150, RowY(3));
  EXPECT_EQ(menu_->hover, -1);
}

TEST_F(MenuTest, HeldScrollButtonStepsAtOnceAfter500AndEvery50) {
  static char names[12][4];
  MenuItem items[12];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(names[i], sizeof names[i], "R%d", i);
    MenuItem_InitText(&items[i], names[i]);
  }
  menu_ = IMenu::New(window_, 100, 100, 10, 5, 12, items, Handler);
  ASSERT_NE(menu_->downButton, nullptr);
  auto state = [](HWND b) { return GetWindowLongPtrA(b, 8); };
  EXPECT_EQ(state(menu_->upButton), 2);
  EXPECT_EQ(state(menu_->downButton), 0);
  // The down button lies at x = 100 + 16 + 6 * 20, y = 100 + 16 + 50, 26 x 32.
  const int bx = 236 + 10, by = 166 + 10;
  Down(bx, by);
  EXPECT_EQ(menu_->firstVisible, 1);
  EXPECT_EQ(state(menu_->upButton), 0);
  struct Step {
    uint32_t waitMs;
    LONG first;
  } steps[] = {{499, 1}, {1, 2}, {49, 2}, {1, 3}, {50, 4}, {50, 5}, {50, 6}, {50, 7}, {500, 7}};
  for (const Step& s : steps) {
    Wait(s.waitMs);
    EXPECT_EQ(menu_->firstVisible, s.first) << "after " << s.waitMs;
  }
  EXPECT_EQ(state(menu_->downButton), 2);  // at the end: disabled, no more steps
  Up(bx, by);
  EXPECT_EQ(menu_->firstVisible, 7);
}

TEST_F(MenuTest, TimedMessageClosesAtItsDelay) {
  IMenu* m = IMenu::ShowMessage(window_, -1, -1, "Saved.", 2000);
  ASSERT_NE(m, nullptr);
  IMenu* stay = IMenu::ShowMessage(window_, 10, 10, "Stays", 0);
  ASSERT_NE(stay, nullptr);
  auto listed = [](IMenu* x) {
    for (IFrame* f : g_FrameSlots)
      if (f == &x->frame) return true;
    return false;
  };
  Wait(1999);
  IFrame::DrawAll(16);
  EXPECT_TRUE(listed(m));
  Wait(1);
  IFrame::DrawAll(16);  // m is gone: never touch it again
  EXPECT_EQ(g_FrameSlots[0], nullptr);
  Wait(100000);
  IFrame::DrawAll(16);
  EXPECT_TRUE(listed(stay));
  IMenu::Delete(stay);
}

TEST_F(MenuTest, MessageTextIsCutOnACharacterBoundary) {
  std::string text(78, 'a');
  text += "\x82\xa0";  // a double-byte character at bytes 78 and 79: it does not fit
  text += "tail";
  IMenu* m = IMenu::ShowMessage(window_, 0, 0, text.c_str(), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::strlen(g_MenuMessageText), 78u);
  IMenu::Delete(m);
}

TEST_F(MenuTest, RowsDrawWithHighlightUnlessBeforeDrawIsRefused) {
  ASSERT_NE(MakeThree(3), nullptr);
  Move(150, RowY(1));
  IFrame::DrawAll(16);
  // The highlight adds over row 1 only; text is drawn over both rows.
  const uint32_t plain = BackPx(205, RowY(0)), lit = BackPx(205, RowY(1));
  EXPECT_GT(lit & 0xff, plain & 0xff);
  g_results[MENU_BEFORE_DRAW] = FALSE;
  IDDSurface* back = DD_GetBackBuffer();
  back->Fill(nullptr, RGB(0x80, 0x80, 0x80));
  menu_->frame.SetShown(TRUE);
  IFrame::DrawAll(16);
  // The frame itself is drawn, but neither the highlight nor the rows.
  EXPECT_EQ(BackPx(205, RowY(1)), BackPx(205, RowY(0)));
}

}  // namespace

namespace {

// The scene a player sees: a framed window and a list menu of ten rows showing three, scrolled
// with a held button, a click on a row and a timed message; frames are presented and dumped
// (kept with QUILLON_KEEP_TEST_DIRS=1 for a look).
TEST_F(MenuTest, ScrolledMenuClickAndMessageOnScreen) {
  IFrame panel;
  panel.Register(40, 40, 8, 3);
  static char names[10][16];
  MenuItem items[10];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(names[i], sizeof names[i], "Row %d", i + 1);
    MenuItem_InitText(&items[i], names[i]);
  }
  menu_ = IMenu::New(window_, 300, 120, 12, 3, 10, items, Handler);
  ASSERT_NE(menu_, nullptr);
  auto frame = [&](const char* name) {
    IDDSurface* back = DD_GetBackBuffer();
    back->Fill(nullptr, RGB(0x30, 0x50, 0x80));
    RECT band = {0, 300, 640, 480};
    back->Fill(&band, RGB(0x90, 0x70, 0x40));
    IFrame::DrawAll(16);
    DD_Flip(1);
    EXPECT_TRUE(host_.DumpFrame(testkit::TestDir() + "/" + name + ".png"));
  };
  frame("1-open");
  const int bx = 300 + 16 + 7 * 20 + 10, by = 120 + 16 + 50 + 10;  // the down button
  Down(bx, by);
  Wait(500);
  frame("2-scrolling");
  Up(bx, by);
  EXPECT_EQ(menu_->firstVisible, 2);
  const int rowY = 120 + 24 + 24 * 1 + 10;
  Move(340, rowY);
  Down(340, rowY);
  Up(340, rowY);
  EXPECT_EQ(g_events.back(), MENU_LEFT_CLICK);
  EXPECT_EQ(menu_->hover, 3);
  frame("3-hover");
  IMenu::ShowMessage(window_, -1, 360, "Row 4 chosen.", 2000);
  frame("4-message");
  Wait(2000);
  frame("5-closed");
  for (int i = 0; i < FRAME_SLOT_COUNT; ++i) {
    if (g_FrameSlots[i]) {
      EXPECT_TRUE(g_FrameSlots[i] == &panel || g_FrameSlots[i] == &menu_->frame);
    }
  }
}

}  // namespace

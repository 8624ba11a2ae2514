// The adventure's input: clicks, Enter and Space against click waits, a hidden window, message
// pop-ups, script menus, movies and VoiceSkip, with the cursor they leave; the choice menu.
#include <gtest/gtest.h>

#include "tests/scenario/adventure_fixture.h"

namespace {

// Drives the adventure through window messages sent to the main window and checks the globals it
// leaves behind. The fixture puts the adventure's handler in front of the recording one. The first
// test then forces one combination of wait, window, pop-up, menu, movie and voice per table row,
// sends a single input and compares the outcome. The second opens a real choice from a script,
// picks a row with the mouse and lets the script branch on the result. Both need the script's
// first frame to have run before they touch that state.
enum Input { LEFT, RIGHT, ENTER, SPACE };

// Rows are filled in by position, so the order of the fields is the order of the table's columns:
// the state before the input, then the state after it.
struct InputCase {
  const char* name;
  Input input;
  bool clickWait, shown;
  // 2 stands for a page under way; 0 is a fresh page, on which a right click does not hide the
  // window.
  int pos;  // g_MessagePos
  bool popup, menu, movie, voiceSkip;
  // Expected afterwards.
  bool clickWaitAfter, shownAfter;
  // -1 where the click turned the page, otherwise the same value as pos.
  int posAfter;
  // voiceAfter is false where VoiceSkip is on and where a right click or Space hides or shows the
  // window.
  bool popupAfter, voiceAfter;
  int cursor;  // 123 pointer, 101 none
};

class AdventureInputTest : public AdventureTest {
 protected:
  // The main window hands its messages to the adventure first, as the game's does in mode 1.
  static LRESULT AdventureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A result of 0 means the adventure consumed the message; anything else goes on to the
    // recording procedure.
    if (AdventureOnMessage(hwnd, message, wParam, lParam) == 0) return 0;
    return RecordingProc(hwnd, message, wParam, lParam);
  }
  static BOOL Quiet(IMenu*, int, int, UINT_PTR) { return 1; }
  void SetUp() override {
    AdventureTest::SetUp();
    // Must follow the base SetUp, which installs RecordingProc on the same window and would
    // replace this one.
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AdventureProc));
    StartVoices();
  }
  void TearDown() override {
    // The last row leaves its voice playing, so it is stopped while the fixture is still up.
    StopVoice();
    AdventureTest::TearDown();
  }
  static HCURSOR Cursor(int id) { return LoadCursorA(g_hInstance, MAKEINTRESOURCEA(id)); }
};

TEST_P(AdventureInputTest, MessagesChangeThePageAsTheTableSays) {
  const InputCase cases[] = {
      {"left ends the wait", LEFT, true, true, 2, false, false, false, false, false, false, -1, false, true, 101},
      {"left shows a hidden window and ends the wait", LEFT, true, false, 2, false, false, false, false, false, false, -1, false, true, 101},
      {"left without a wait", LEFT, false, true, 2, false, false, false, false, false, true, 2, false, true, 101},
      {"left with VoiceSkip stops the voice", LEFT, true, true, 2, false, false, false, true, false, false, -1, false, false, 101},
      {"Enter is a left click", ENTER, true, true, 2, false, false, false, false, false, false, -1, false, true, 101},
      {"left closes a pop-up only", LEFT, true, true, 2, true, false, false, false, true, true, 2, false, true, 123},
      {"left under a script menu", LEFT, true, true, 2, false, true, false, false, true, true, 2, false, true, 123},
      {"left over a movie", LEFT, true, true, 2, false, false, true, false, false, false, -1, false, true, 101},
      {"right hides the window", RIGHT, true, true, 2, false, false, false, false, true, false, 2, false, false, 123},
      {"right shows it again", RIGHT, true, false, 2, false, false, false, false, true, true, 2, false, false, 123},
      {"Space is a right click", SPACE, true, true, 2, false, false, false, false, true, false, 2, false, false, 123},
      {"right on a new page", RIGHT, true, true, 0, false, false, false, false, true, true, 0, false, true, 123},
      {"right without a wait", RIGHT, false, true, 2, false, false, false, false, false, true, 2, false, true, 101},
      {"right over a movie", RIGHT, true, true, 2, false, false, true, false, true, true, 2, false, true, 101},
      {"right closes a pop-up", RIGHT, true, true, 2, true, false, false, false, true, true, 2, false, true, 123},
      {"right under a script menu", RIGHT, true, true, 2, false, true, false, false, true, true, 2, false, true, 123},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    g_GameMode = 1;
    Run("start:\n \"テスト\"\n WaitClick\n");
    Step();
    // Set after the first frame, so that the row's values replace whatever the script's text and
    // WaitClick left.
    g_ClickWait = c.clickWait;
    g_MessageShown = c.shown;
    g_MessagePos = c.pos;
    ASSERT_TRUE(PlayVoice("Li001"));
    ASSERT_TRUE(IsVoicePlaying());
    g_VoiceSkip = c.voiceSkip;
    // Switched on beforehand so that the check below can see the click switch it off.
    g_SkipMode = 1;
    if (c.popup) g_MessageMenu = IMenu::ShowMessage(g_hWndMain, -1, -1, "x", 0);
    if (c.menu) {
      const char* rows[] = {"a", "b"};
      DWORD ms = 0;
      OP_Choice(2, rows, &ms);
      ASSERT_NE(g_ScriptMenu, nullptr);
    }
    int fakeMovie = 0;
    // Only a non-null stream is wanted. It points at a local int, so no frame may run until it is
    // cleared again at the end of the row.
    if (c.movie) g_ScriptMovie.stream = reinterpret_cast<PAVISTREAM>(&fakeMovie);
    // A non-zero fill lets the pixel check tell a cleared page from an untouched one.
    g_MessageSurface->Fill(nullptr, 0x404040);
    switch (c.input) {
      case LEFT: SendMessageA(g_hWndMain, WM_LBUTTONDOWN, MK_LBUTTON, 0); break;
      case RIGHT: SendMessageA(g_hWndMain, WM_RBUTTONDOWN, MK_RBUTTON, 0); break;
      case ENTER: SendMessageA(g_hWndMain, WM_KEYDOWN, VK_RETURN, 0); break;
      case SPACE: SendMessageA(g_hWndMain, WM_KEYDOWN, VK_SPACE, 0); break;
    }
    EXPECT_EQ(g_ClickWait != 0, c.clickWaitAfter);
    EXPECT_EQ(g_MessageShown != 0, c.shownAfter);
    EXPECT_EQ(g_MessagePos, c.posAfter);
    EXPECT_EQ(g_MessageMenu != nullptr, c.popupAfter);
    EXPECT_EQ(IsVoicePlaying() != 0, c.voiceAfter);
    EXPECT_EQ(Px(g_MessageSurface, 0, 0) == 0, c.posAfter == -1);  // a turned page is cleared
    // Together with the !c.menu below, this limits the skip check to rows with neither a pop-up
    // nor a menu.
    const bool consumedByOther = c.popup || (c.menu && c.input != RIGHT && c.input != SPACE);
    if (!consumedByOther && !c.menu) EXPECT_EQ(g_SkipMode, 0u);  // every click switches dialog skip off
    if (!c.popup) EXPECT_EQ(GetCursor(), Cursor(c.cursor));
    if (c.movie) g_ScriptMovie.stream = nullptr;
    // Each row expects its pop-up to be gone, so this frees one only after a failed expectation,
    // before the next row starts.
    if (g_MessageMenu) IMenu::Delete(g_MessageMenu);
    g_MessageMenu = nullptr;
  }
}

TEST_P(AdventureInputTest, AChoiceIsCentredAndItsRowGivesSelect) {
  g_GameMode = 1;
  // Variable 100 tells the branches apart: 9 if the script runs on past Switch, 2 if the second
  // row's label is taken.
  Run("start:\n Background \"forest\"\n \"どちらへ行きますか？\"\n"
      " Choice \"0123456789\" \"01234567890123\" \"012345\"\n Switch \"*\" \"*\" \"two\"\n SetVar 100 9\n Yield\n"
      "two:\n SetVar 100 2\n Yield\n");
  Step();
  ASSERT_NE(g_ScriptMenu, nullptr);
  EXPECT_EQ(g_ScriptMenu->frame.x, 229);
  EXPECT_EQ(g_ScriptMenu->frame.y, 240);
  MenuItem probe[1];
  MenuItem_InitText(&probe[0], const_cast<char*>("x"));
  // A reference menu made 15 characters wide, one more than the longest row's 14, gives the
  // expected width without repeating the frame arithmetic.
  IMenu* same = IMenu::New(g_hWndMain, 0, 0, 15, -1, 1, probe, Quiet);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(g_ScriptMenu->frame.width, same->frame.width);  // 15 characters
  IMenu::Delete(same);
  EXPECT_EQ(g_ScriptMenu->count, 3);
  Step();
  Dump("choice");
  // Frame top 240, 24 down to the first row, one row of 24 skipped and 10 into the next: y = 298,
  // in the second row.
  const int rowY = 240 + 24 + 24 * 1 + 10;
  Move(300, rowY);
  Down(300, rowY);
  Up(300, rowY);
  EXPECT_EQ(g_ScriptMenu, nullptr);
  // Select counts from 1, so the second row gives 2.
  EXPECT_EQ(Var(VAR_SELECT), 2);
  EXPECT_EQ(g_MessagePos, -1);
  Step();
  EXPECT_EQ(Var(100), 2);
}

INSTANTIATE_TEST_SUITE_P(Depths, AdventureInputTest, testing::Values(32));

}  // namespace

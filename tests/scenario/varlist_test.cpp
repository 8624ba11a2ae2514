// The variable list: opened by the typed word only in a window, edits stored as 16-bit values at
// once, and the interpreter's changes shown without any action of the player.
#include <cstring>

#include "app/app.h"
#include "platform/win/commctrl.h"
#include "tests/scenario/script_fixture.h"

namespace {

class VarListTest : public ScriptTest {
 protected:
  static void Type(const char* word) { std::strcpy(g_TypedChars, word); }
  static std::string Cell(int row, int column) {
    char text[32] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(g_VarListView, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // Edits row's value the way a player does: the label editor, new text, Return.
  void Edit(int row, const char* text) {
    SendMessageA(g_VarListView, LVM_EDITLABELA, static_cast<WPARAM>(row), 0);
    ASSERT_NE(g_VarListEdit, nullptr);
    HWND edit = g_VarListEdit;
    SetWindowTextA(edit, text);
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
  }
};

TEST_F(VarListTest, TheTypedWordOpensItInAWindowWithEveryNamedVariable) {
  g_ScriptVars[VAR_MONEY] = 250;
  Run("start:\n Wait 100\n");
  Type("xxtolbrinX");
  Frame(16);
  EXPECT_EQ(g_VarListDialog, nullptr);
  Type("tolbrine");
  Frame(16);
  ASSERT_NE(g_VarListDialog, nullptr);
  EXPECT_EQ(g_TypedChars[0], 0);  // the word was taken
  EXPECT_EQ(SendMessageA(g_VarListView, LVM_GETITEMCOUNT, 0, 0), VAR_NAME_COUNT);
  EXPECT_EQ(Cell(6, 0), "250");
  EXPECT_EQ(Cell(6, 1), "Money");
  EXPECT_EQ(Cell(18, 1), "JobWorking");
  EXPECT_EQ(Cell(21, 1), "G_Leak");
  EXPECT_EQ(Cell(255, 1), "LastBattle");
  EXPECT_EQ(Cell(264, 1), "");
  EXPECT_EQ(GetActiveWindow(), g_hWndMain);
  // Its own window, 110 x 328 dialog units: 165 pixels wide and a little over 500 high.
  Pump();
  InvalidateRect(g_VarListDialog, nullptr, TRUE);
  UpdateWindow(g_VarListDialog);  // presented last, so that the dump shows it
  Pump();
  ASSERT_TRUE(host_.DumpFrame(testkit::TestDir() + "/varlist.png"));
  const PixelView shown = host_.LastFrame();
  EXPECT_GE(shown.width, 165);
  EXPECT_LT(shown.width, 200);
  EXPECT_GT(shown.height, 500);
  // Closing it lets the word open a new one.
  SendMessageA(g_VarListDialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(g_VarListDialog, nullptr);
  Type("tolbrine");
  Frame(16);
  EXPECT_NE(g_VarListDialog, nullptr);
}

TEST_F(VarListTest, EditsAreStoredAtOnceAsSixteenBitValues) {
  Run("start:\n Wait 1\n CmpVar Money 500\n Yield\n");
  Type("tolbrine");
  Frame(16);
  ASSERT_NE(g_VarListDialog, nullptr);
  Edit(VAR_MONEY, "500");
  EXPECT_EQ(Var(VAR_MONEY), 500);
  Frame(100);
  EXPECT_TRUE(g_CompareEqual);  // the next command that reads Money sees it
  Edit(100, "70000");
  EXPECT_EQ(Var(100), 4464);
  EXPECT_EQ(Cell(100, 0), "4464");
  Edit(101, "  -1x");
  EXPECT_EQ(Var(101), 65535);
  Edit(102, "none");
  EXPECT_EQ(Var(102), 0);
}

TEST_F(VarListTest, CommandsThatChangeVariablesShowTheNewValues) {
  Run("start:\n Wait 1\n SetVar 20 1\n AddVar 21 3\n Yield\n");
  Type("tolbrine");
  Frame(16);
  ASSERT_NE(g_VarListDialog, nullptr);
  EXPECT_EQ(Cell(20, 0), "0");
  Frame(100);
  EXPECT_EQ(Cell(20, 0), "1");
  EXPECT_EQ(Cell(21, 0), "3");
}

TEST_F(VarListTest, InFullScreenTheWordDoesNothing) {
  ASSERT_EQ(DD_ChangeDisplayMode(1, 640, 480, 32, 0), S_OK);
  ASSERT_TRUE(DD_IsFullScreen());
  Run("start:\n Wait 100\n");
  Type("tolbrine");
  Frame(16);
  EXPECT_EQ(g_VarListDialog, nullptr);
}

}  // namespace

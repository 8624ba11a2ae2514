// The field menu: "Menu" opens the six rows and "Close" the one row, every click sounds, and an
// entry's label runs at the end of the frame, after the sprites are drawn.
#include "core/messages.h"
#include "tests/world/field_fixture.h"

namespace {

class FieldMenuTest : public FieldTest {
 protected:
  void OpenField() {
    Open();
    ASSERT_NE(DS_Init(window_, nullptr), nullptr);
    PutKit(testkit::kDemoSmallMap, 4, 1);
    EnterAndSettle();
    Frames(2);
    ASSERT_NE(g_FieldMenu, nullptr);
  }
  // The centre of row i of the field menu (right-aligned at the top, a frame tile round it).
  static POINT Row(int i) {
    RECT r{};
    GetWindowRect(g_FieldMenu->listWindow, &r);
    return POINT{(r.left + r.right) / 2, r.top + FRAME_TILE_HEIGHT * i + FRAME_TILE_HEIGHT / 2};
  }
  // Clicks row i and tells whether the click sound played.
  bool ClickRow(int i) {
    const POINT p = Row(i);
    host_.RecordedAudio().clear();
    Move(p.x, p.y);
    Click(p.x, p.y);
    host_.AdvanceClock(20);
    for (int16_t s : host_.RecordedAudio())
      if (s != 0) return true;
    return false;
  }
};

TEST_F(FieldMenuTest, MenuOpensSixRowsCloseBringsBackOneAndEveryClickSounds) {
  OpenField();
  EXPECT_EQ(g_FieldMenu->count, 1);
  EXPECT_STREQ(g_FieldMenu->items[0].text, g_MessageText[55]);
  EXPECT_TRUE(g_FieldMenu->frame.IsShown());
  ASSERT_TRUE(ClickRow(0));
  ASSERT_NE(g_FieldMenu, nullptr);
  ASSERT_EQ(g_FieldMenu->count, 6);
  const int rows[6] = {58, 48, 56, 59, 51, 57};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(g_FieldMenu->items[i].text, g_MessageText[rows[i]]) << i;
  Frame();
  Dump("menu_open.png");
  EXPECT_TRUE(ClickRow(0));  // "Close"
  ASSERT_NE(g_FieldMenu, nullptr);
  EXPECT_EQ(g_FieldMenu->count, 1);
  EXPECT_EQ(g_FieldPendingLabel, nullptr);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_FIELD);
}

TEST_F(FieldMenuTest, EachEntryRunsItsLabelAfterTheSpritesAreDrawn) {
  OpenField();
  struct Case {
    int row;
    const char* label;
    int var;
  } cases[] = {{1, "item", testkit::kFieldVarItemMenu},
               {2, "status", testkit::kFieldVarStatus},
               {3, "equip", testkit::kFieldVarEquip},
               {4, "form", testkit::kFieldVarForm},
               {5, "evacuate", testkit::kFieldVarEvacuate}};
  for (const Case& c : cases) {
    ASSERT_NE(g_FieldMenu, nullptr) << c.label;
    ASSERT_TRUE(ClickRow(0));
    ASSERT_TRUE(ClickRow(c.row)) << c.label;
    EXPECT_EQ(g_FieldMenu, nullptr);
    ASSERT_NE(g_FieldPendingLabel, nullptr);
    EXPECT_STREQ(g_FieldPendingLabel, c.label);
    EXPECT_EQ(g_GameMode, (DWORD)MODE_FIELD);  // nothing runs before the frame's end
    g_FieldParty->drawnFlag = 0;
    EXPECT_EQ(FieldFrame(), 1);
    EXPECT_TRUE(g_FieldParty->drawnFlag);  // drawn first, then the script took over
    EXPECT_FALSE(g_FieldParty->IsVisible());
    EXPECT_EQ(g_FieldPendingLabel, nullptr);
    EXPECT_EQ(g_FieldPendingFile, nullptr);
    EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
    EXPECT_EQ(g_FieldMenu, nullptr);  // no field menu while the script runs
    for (int i = 0; i < 20 && g_GameMode != MODE_FIELD; ++i) Frame();
    EXPECT_EQ(g_ScriptVars[c.var], 1) << c.label;
    Frame();  // back in the field: the one-row menu again
    ASSERT_NE(g_FieldMenu, nullptr);
    EXPECT_EQ(g_FieldMenu->count, 1);
  }
}

}  // namespace

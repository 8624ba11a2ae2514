// Entering and leaving the field: the facing of a "*" entry, the refused entries that change
// nothing, the events that survive a change of map, and the first frame's map label.
#include "tests/world/field_fixture.h"

namespace {

TEST_F(FieldTest, AStarEntryFacesAwayFromTheNearestEdge) {
  Open();
  PutSpritesAndTextures();
  PutMap("grid", FlatMap(20, 20));
  struct Case {
    int column, row, facing;
  } cases[] = {{0, 5, 90}, {19, 10, 270}, {10, 19, 0}, {5, 0, 180}};
  for (const Case& c : cases) {
    g_FieldFacing = 45;  // none of the four: every case must set it
    ASSERT_TRUE(Field_Load("*grid", c.column, c.row)) << LogText();
    EXPECT_EQ(g_FieldFacing, c.facing) << c.column << "," << c.row;
    EXPECT_EQ(g_FieldCell[0], c.column);
    EXPECT_EQ(g_FieldCell[1], c.row);
    EXPECT_STREQ(g_FieldLabel, "grid");
  }
  // Without "*" the facing stays.
  g_FieldFacing = 270;
  ASSERT_TRUE(Field_Load("grid", 0, 5));
  EXPECT_EQ(g_FieldFacing, 270);
  // The party stands on its cell's centre lifted by 0.1, hidden, with the camera on it.
  Vec3 p;
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.1f);
  EXPECT_FLOAT_EQ(p.z, -5.5f);
  EXPECT_FALSE(g_FieldParty->IsVisible());
  EXPECT_FLOAT_EQ(g_FieldCamAt.z, -5.5f);
  EXPECT_TRUE(g_FieldLabelRequest);
  EXPECT_TRUE(g_FieldRefresh);
}

TEST_F(FieldTest, ARefusedEntryLogsAndLeavesTheFieldAsItWas) {
  Open();
  PutSpritesAndTextures();
  PutMap("grid", FlatMap(20, 20));
  ASSERT_TRUE(Field_Load("grid", 3, 4));
  g_GameMode = MODE_FIELD;
  IMap* map = g_FieldMap;
  ISprite* party = g_FieldParty;
  struct Case {
    const char* name;
    int column, row;
    const char* logged;
  } cases[] = {
      {"missing", 1, 1, "did not load"},
      {"grid", -1, 0, "outside"},
      {"grid", 20, 0, "outside"},
      {"grid", 0, 20, "outside"},
      {"*grid", 0, -1, "outside"},
      {"*abcdefghijklmnopqrstuvwxyz012345", 1, 1, "over 31"},
  };
  for (const Case& c : cases) {
    ClearLog();
    EXPECT_FALSE(Field_Load(c.name, c.column, c.row)) << c.name;
    EXPECT_TRUE(Logged(c.logged)) << c.name << "\n" << LogText();
    EXPECT_EQ(g_FieldMap, map);
    EXPECT_EQ(g_FieldParty, party);
    EXPECT_STREQ(g_FieldLabel, "grid");
    EXPECT_EQ(g_FieldCell[0], 3);
    EXPECT_EQ(g_FieldCell[1], 4);
    EXPECT_EQ(g_GameMode, (DWORD)MODE_FIELD);
  }
  // A 31-character name is within the limit (the map file just does not exist).
  ClearLog();
  EXPECT_FALSE(Field_Load("abcdefghijklmnopqrstuvwxyz01234", 1, 1));
  EXPECT_TRUE(Logged("did not load"));
}

TEST_F(FieldTest, EventsOutliveAChangeOfMapUntilTheyAreRemoved) {
  Open();
  PutSpritesAndTextures();
  testkit::MapWriter a = FlatMap(4, 4), b = FlatMap(6, 6);
  b.Cell(5, 5).Heights(2, 2, 2, 2);
  PutMap("a", a);
  PutMap("b", b);
  ASSERT_TRUE(Field_Load("a", 0, 0));
  Field_AddEvent(2, 2, 7, 1);
  Field_AddEvent(5, 5, 8, 1);  // outside this map's grid: not placed
  ASSERT_NE(g_FieldEvents[0].marker, nullptr);
  ASSERT_NE(g_FieldEvents[1].marker, nullptr);
  Vec3 p;
  g_FieldEvents[0].marker->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 2.5f);
  EXPECT_FLOAT_EQ(p.z, -2.5f);

  ASSERT_TRUE(Field_Load("b", 0, 0));  // frees the old field with 0
  ASSERT_EQ(g_FieldEvents[1].id, 8);
  g_FieldEvents[1].marker->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 5.5f);
  EXPECT_FLOAT_EQ(p.y, 2.1f);
  EXPECT_FLOAT_EQ(p.z, -5.5f);
  EXPECT_STREQ(g_FieldEvents[1].marker->GetAnimName(), "event");
  EXPECT_FALSE(g_FieldEvents[1].marker->IsVisible());

  Field_Free(0);
  EXPECT_EQ(g_FieldMap, nullptr);
  EXPECT_EQ(g_FieldParty, nullptr);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_FieldEvents[0].id, 7);
  Field_Free(1);
  for (const FieldEvent& e : g_FieldEvents) EXPECT_EQ(e.id, 0);
  Field_Free(1);  // nothing left: safe
}

TEST_F(FieldTest, TheFirstFrameRunsTheMapLabelAndDeclinesTheFlip) {
  Open();
  PutKit(testkit::kDemoSmallMap, 4, 1);
  Enter();
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarMapLabel], 0);
  EXPECT_EQ(FieldFrame(), 0);  // the label starts: the frame is not presented
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_FALSE(g_FieldLabelRequest);
  Frames(3);
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarMapLabel], 1);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_FIELD);
  EXPECT_EQ(FieldFrame(), 1);
  ASSERT_NE(g_FieldMenu, nullptr);  // the one-row menu
  EXPECT_EQ(g_FieldMenu->count, 1);
  // Asking to leave runs the label again at the end of the next frame.
  Field_RequestLeave();
  EXPECT_EQ(FieldFrame(), 0);
  Frames(3);
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarMapLabel], 2);
}

TEST_F(FieldTest, WithoutThePartySpriteTheFirstFrameLeavesTheField) {
  Open();
  ASSERT_TRUE(testkit::PutWorldDemo());
  ASSERT_TRUE(Field_Load(testkit::kDemoSmallMap, 1, 1));
  EXPECT_EQ(g_FieldParty, nullptr);
  g_GameMode = MODE_FIELD;
  EXPECT_EQ(FieldFrame(), 0);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
}

}  // namespace

// The party's steps: refused targets, the path over the shared edge for each facing, the climb at
// the edge, and continuing or standing at the arrival.
#include "tests/world/field_fixture.h"

namespace {

class FieldStepTest : public FieldTest {
 protected:
  // A 3 × 3 map: the middle cell's corners at 1, 2, 3, 4, every other cell's at 10, 20, 30, 40,
  // the corner (0, 0) unwalkable. The party stands in the middle.
  void OpenGrid() {
    Open();
    PutSpritesAndTextures();
    testkit::MapWriter m = FlatMap(3, 3);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.Cell(c, r).Heights(10, 20, 30, 40);
    m.Cell(1, 1).Heights(1, 2, 3, 4);
    m.Cell(0, 0).walkable = 0;
    PutMap("grid", m);
    ASSERT_TRUE(Field_Load("grid", 1, 1));
  }
};

TEST_F(FieldStepTest, EachFacingWalksOverTheMidpointOfTheSharedEdge) {
  OpenGrid();
  struct Case {
    int facing, column, row;
    Vec3 p1, p2;
  } cases[] = {
      {0, 1, 0, Vec3(1.5f, 3, -1), Vec3(1.5f, 20, -1)},
      {90, 2, 1, Vec3(2, 3.5f, -1.5f), Vec3(2, 15, -1.5f)},
      {180, 1, 2, Vec3(1.5f, 2, -2), Vec3(1.5f, 30, -2)},
      {270, 0, 1, Vec3(1, 1.5f, -1.5f), Vec3(1, 35, -1.5f)},
  };
  for (const Case& c : cases) {
    g_FieldCell[0] = g_FieldCell[1] = 1;
    g_FieldFacing = c.facing;
    ASSERT_EQ(Field_TryStep(), 1) << c.facing;
    EXPECT_EQ(g_FieldCell[0], c.column);
    EXPECT_EQ(g_FieldCell[1], c.row);
    EXPECT_EQ(g_FieldPrevCell[0], 1);
    EXPECT_EQ(g_FieldPrevCell[1], 1);
    const Vec3* p = g_FieldWalkPath;
    EXPECT_FLOAT_EQ(p[0].x, 1.5f);
    EXPECT_FLOAT_EQ(p[0].y, 2.5f + 0.05f);  // the centre height, lifted
    EXPECT_FLOAT_EQ(p[0].z, -1.5f);
    for (int k = 1; k <= 2; ++k) {
      const Vec3& want = k == 1 ? c.p1 : c.p2;
      EXPECT_FLOAT_EQ(p[k].x, want.x) << c.facing << " P" << k;
      EXPECT_FLOAT_EQ(p[k].y, want.y + 0.05f) << c.facing << " P" << k;
      EXPECT_FLOAT_EQ(p[k].z, want.z) << c.facing << " P" << k;
    }
    EXPECT_FLOAT_EQ(p[3].x, c.column + 0.5f);
    EXPECT_FLOAT_EQ(p[3].y, 25.05f);
    EXPECT_FLOAT_EQ(p[3].z, -(c.row + 0.5f));
  }
}

TEST_F(FieldStepTest, AStepOffTheGridOrOntoAnUnwalkableCellIsRefused) {
  OpenGrid();
  struct Case {
    int column, row, facing;
  } cases[] = {{1, 0, 0}, {2, 1, 90}, {1, 2, 180}, {0, 1, 270}, {1, 0, 270}, {0, 1, 0}};
  for (const Case& c : cases) {
    g_FieldCell[0] = c.column;
    g_FieldCell[1] = c.row;
    g_FieldFacing = c.facing;
    g_FieldParty->SetAnimation("stand4a", FIELD_ANIM_FLAGS, 0);
    Field_StartWalk();
    EXPECT_EQ(g_FieldCell[0], c.column) << c.column << "," << c.row << " facing " << c.facing;
    EXPECT_EQ(g_FieldCell[1], c.row);
    EXPECT_FALSE(g_FieldWalking);
    EXPECT_EQ(g_FieldParty->endProc, nullptr);
    EXPECT_EQ(g_FieldParty->updateProc, nullptr);
    EXPECT_STREQ(g_FieldParty->GetAnimName(), "stand4a");
  }
}

TEST_F(FieldStepTest, TheStepClimbsAtTheEdgeAtHalfTime) {
  Open();
  PutSpritesAndTextures();
  testkit::MapWriter m = FlatMap(2, 1);
  m.Cell(1, 0).Heights(1, 1, 1, 1);
  PutMap("edge", m);
  ASSERT_TRUE(Field_Load("edge", 0, 0));
  g_FieldFacing = 90;
  Field_StartWalk();
  ASSERT_TRUE(g_FieldWalking);
  EXPECT_EQ(g_FieldParty->updateProc, &Field_WalkTask);
  EXPECT_EQ(g_FieldParty->endProc, &Field_EnterCell);
  EXPECT_EQ(std::string(g_FieldParty->GetAnimName()).substr(0, 4), "walk");
  Vec3 p;
  g_FieldParty->Animate(60);
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 0.75f);
  EXPECT_FLOAT_EQ(p.y, 0.05f);
  g_FieldParty->Animate(59);  // t = 119
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.y, 0.05f);
  g_FieldParty->Animate(1);  // t = 120: over the edge, at the new height
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 1.05f);
  g_FieldParty->Animate(60);
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 1.25f);
  EXPECT_FLOAT_EQ(p.y, 1.05f);
  // The cycle ends after 240 ms: the arrival puts the party on the path's end and stands it.
  g_FieldParty->Animate(61);
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 1.5f);
  EXPECT_FLOAT_EQ(p.y, 1.05f);
  EXPECT_FALSE(g_FieldWalking);
  EXPECT_EQ(g_FieldParty->endProc, nullptr);
  EXPECT_EQ(g_FieldParty->updateProc, nullptr);
  EXPECT_EQ(std::string(g_FieldParty->GetAnimName()).substr(0, 5), "stand");
  EXPECT_TRUE(g_FieldRefresh);
}

TEST_F(FieldTest, AHeldButtonWalksOnAndAReleasedOneStands) {
  Open();
  PutKit(testkit::kDemoSmallMap, 4, 1);
  EnterAndSettle();
  Frames(2);
  // Down toward facing 180 (row + 1) and held: one cell per 240 ms.
  const POINT t = Toward(180);
  Move(t.x, t.y);
  Down(t.x, t.y);
  EXPECT_TRUE(g_FieldWalking);
  EXPECT_EQ(g_FieldFacing, 180);
  EXPECT_EQ(g_FieldCell[1], 2);
  Frames(16);  // 256 ms: the first arrival continues
  EXPECT_TRUE(g_FieldWalking);
  EXPECT_EQ(g_FieldCell[1], 3);
  EXPECT_TRUE(g_FieldFootToggle);
  EXPECT_STREQ(g_FieldParty->GetAnimName(), "walk5a");  // yaw 315, facing 180: view 5
  Up(t.x, t.y);
  EXPECT_FALSE(g_FieldLeftHeld);
  Frames(16);  // the second arrival stands
  EXPECT_FALSE(g_FieldWalking);
  EXPECT_EQ(g_FieldCell[1], 3);
  EXPECT_FALSE(g_FieldFootToggle);
  EXPECT_EQ(std::string(g_FieldParty->GetAnimName()).substr(0, 5), "stand");
  Vec3 p;
  g_FieldParty->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.z, -3.5f);
}

}  // namespace

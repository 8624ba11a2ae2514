// The field camera and input: drags within their limits, the yaw's wrap, easing, the turn, the
// party's eight views and their phase, and which mouse messages the field consumes.
#include <cmath>
#include <limits>

#include "tests/world/field_fixture.h"

namespace {

constexpr float kDegree = 3.14159265f / 180;

class FieldCameraTest : public FieldTest {
 protected:
  void OpenField() {
    Open();
    PutKit(testkit::kDemoSmallMap, 4, 1);
    EnterAndSettle();
    Frames(2);
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Down(x0, y0, host::kRight);
    Mouse(host::EventType::MouseMove, x1, y1, host::kRight);
    Up(x1, y1, host::kRight);
  }
};

TEST_F(FieldCameraTest, DragsTurnAndTiltTheGoalWithinTheirLimits) {
  OpenField();
  Drag(320, 40, 320, 440);  // +50 degrees, stopped at 40
  EXPECT_NEAR(g_FieldGoalPitch, 40 * kDegree, 1e-6);
  Drag(320, 440, 320, 40);  // -50 degrees, stopped at 10
  EXPECT_NEAR(g_FieldGoalPitch, 10 * kDegree, 1e-6);
  const float yaw = g_FieldGoalYaw;
  Drag(300, 200, 304, 200);
  EXPECT_NEAR(g_FieldGoalYaw, yaw - kDegree, 1e-6);
  EXPECT_FALSE(g_FieldDragging);
  // The current values ease toward the goals by a quarter each frame.
  const float before = g_FieldCamPitch;
  Frame();
  EXPECT_NEAR(g_FieldCamPitch, before + (10 * kDegree - before) / 4, 1e-5);
}

TEST_F(FieldCameraTest, ANegativeGoalYawWrapsTogetherWithTheCurrentYaw) {
  OpenField();
  g_FieldGoalYaw = -0.1f;
  g_FieldCamYaw = 0.2f;
  Field_UpdateCamera(16);
  const float twoPi = 2 * 3.14159265f;
  EXPECT_NEAR(g_FieldGoalYaw, twoPi - 0.1f, 1e-5);
  EXPECT_NEAR(g_FieldCamYaw, twoPi + 0.2f + (-0.3f) / 4, 1e-5);  // the short way round
  Field_UpdateCamera(0);  // no time: no easing, no wrap
  EXPECT_NEAR(g_FieldCamYaw, twoPi + 0.2f - 0.075f, 1e-5);
}

TEST_F(FieldCameraTest, WithoutRealTimeRenderingEveryChangeIsImmediate) {
  OpenField();
  g_NoRendering = 1;
  g_FieldGoalPitch = 20 * kDegree;
  g_FieldGoalDist = 60;
  Field_UpdateCamera(16);
  EXPECT_EQ(g_FieldEasing[0], 1);
  EXPECT_EQ(g_FieldEasing[1], 1);
  EXPECT_EQ(g_FieldEasing[2], 1);
  EXPECT_FLOAT_EQ(g_FieldCamPitch, 20 * kDegree);
  EXPECT_FLOAT_EQ(g_FieldCamDist, 60);
  g_NoRendering = 0;
  Field_UpdateCamera(16);
  EXPECT_EQ(g_FieldEasing[1], 1);  // they keep that value
  Field_SetCameraEasing(2, 3, 5);
  EXPECT_EQ(g_FieldEasing[0], 2);
  EXPECT_EQ(g_FieldEasing[1], 3);
  EXPECT_EQ(g_FieldEasing[2], 5);
}

TEST_F(FieldCameraTest, TheDirectionDigitFollowsYawAndFacing) {
  OpenField();
  // Facing 0: the yaw 45k - 100 degrees gives view k.
  for (int k = 0; k < 8; ++k) {
    g_FieldFacing = 0;
    Field_SetCameraYaw(45 * k - 100);
    Field_UpdateCamera(0);
    EXPECT_EQ(g_FieldParty->GetAnimName()[5], '0' + k) << k << " " << g_FieldParty->GetAnimName();
  }
  struct Case {
    int yaw, facing;
    char digit;
  } cases[] = {{315, 0, '1'}, {315, 180, '5'}, {-180, 0, '6'}, {0, 270, '0'}};
  for (const Case& c : cases) {
    g_FieldFacing = c.facing;
    Field_SetCameraYaw(c.yaw);
    EXPECT_FLOAT_EQ(g_FieldGoalYaw, g_FieldCamYaw);
    Field_UpdateCamera(0);
    EXPECT_EQ(g_FieldParty->GetAnimName()[5], c.digit) << c.yaw << " " << c.facing;
  }
  // A quarter turn from 270 brings the facing round to 0 and turns the camera with it.
  g_FieldFacing = 270;
  Field_SetCameraYaw(0);
  Field_TurnCamera(90);
  EXPECT_EQ(g_FieldFacing, 0);
  EXPECT_NEAR(g_FieldCamYaw, 90 * kDegree, 1e-6);
  EXPECT_FLOAT_EQ(g_FieldGoalYaw, g_FieldCamYaw);
  Field_TurnCamera(-90);
  EXPECT_EQ(g_FieldFacing, 270);
}

TEST_F(FieldCameraTest, AViewChangeKeepsTheAnimationsPhase) {
  OpenField();
  g_FieldFacing = 90;
  Field_StartWalk();
  ASSERT_TRUE(g_FieldWalking);
  Field_UpdateCamera(0);  // now that a step is marked, the foot letter follows the toggle
  EXPECT_EQ(g_FieldParty->GetAnimName()[5], 'b');
  g_FieldParty->Animate(100);
  const std::string before = g_FieldParty->GetAnimName();
  const int pattern = g_FieldParty->pattern;
  Field_SetCameraYaw(315 - 90);
  Field_UpdateCamera(0);
  EXPECT_NE(before, g_FieldParty->GetAnimName());
  EXPECT_EQ(g_FieldParty->GetAnimTime(), 100u);
  // The same pose of the other view: three patterns per view.
  EXPECT_EQ((g_FieldParty->pattern - 1) % 3, (pattern - 1) % 3);
  EXPECT_NE(g_FieldParty->pattern, pattern);
}

TEST_F(FieldCameraTest, TheFieldConsumesItsMouseMessagesButNotDoubleClicksOrPaints) {
  OpenField();
  EXPECT_EQ(Field_OnMessage(window_, WM_LBUTTONDBLCLK, MK_LBUTTON, 0), 1);
  EXPECT_EQ(Field_OnMessage(window_, WM_KEYDOWN, VK_SPACE, 0), 1);
  // The left button captures the mouse and walks.
  const POINT t = Toward(90);
  Move(t.x, t.y);
  Down(t.x, t.y);
  EXPECT_EQ(GetCapture(), window_);
  EXPECT_TRUE(g_FieldLeftHeld);
  EXPECT_TRUE(g_FieldWalking);
  Up(t.x, t.y);
  EXPECT_EQ(GetCapture(), nullptr);
  Frames(20);
  ASSERT_FALSE(g_FieldWalking);
  // A right drag asks for the picture again at the press and at each move.
  g_FieldRefresh = 0;
  Down(300, 300, host::kRight);
  EXPECT_TRUE(g_FieldRefresh);
  EXPECT_TRUE(g_FieldDragging);
  g_FieldRefresh = 0;
  Mouse(host::EventType::MouseMove, 310, 300, host::kRight);
  EXPECT_TRUE(g_FieldRefresh);
  Up(310, 300, host::kRight);
  EXPECT_FALSE(g_FieldDragging);
  // While the map's label is asked for, every message is consumed and changes nothing.
  g_FieldLabelRequest = 1;
  const int cell = g_FieldCell[0], facing = g_FieldFacing;
  for (UINT m : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_KEYDOWN})
    EXPECT_EQ(Field_OnMessage(window_, m, MK_LBUTTON | MK_RBUTTON, 0), 0) << m;
  EXPECT_FALSE(g_FieldWalking);
  EXPECT_FALSE(g_FieldDragging);
  EXPECT_FALSE(g_FieldLeftHeld);
  EXPECT_EQ(g_FieldCell[0], cell);
  EXPECT_EQ(g_FieldFacing, facing);
  // Except a paint: the window procedure validates the window, and the frame it draws carries
  // out the request (a consumed paint would come back for ever and no frame would run).
  EXPECT_EQ(Field_OnMessage(window_, WM_PAINT, 0, 0), 1);
  const int runs = g_ScriptVars[testkit::kFieldVarMapLabel];
  InvalidateRect(window_, nullptr, FALSE);
  Pump();
  EXPECT_FALSE(g_FieldLabelRequest);
  Frames(3);
  EXPECT_EQ(g_ScriptVars[testkit::kFieldVarMapLabel], runs + 1);
}

}  // namespace

namespace {

TEST(SpritePosInt, TruncatesTowardZeroAndKeepsAnyProjectionInRange) {
  ISprite s;
  s.Zero();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float v;
    int32_t want;
  } cases[] = {{12.9f, 12},       {-12.9f, -12},       {0.0f, 0},        {std::nanf(""), 0}, {inf, 0},
               {-inf, 0},         {3e9f, INT32_MAX},   {-3e9f, INT32_MIN}, {2147483520.0f, 2147483520}};
  for (const Case& c : cases) {
    s.screenPos = Vec3(c.v, -c.v, 0);
    int32_t x = 7, y = 7;
    EXPECT_EQ(Sprite_GetPosInt(&s, &x, &y), 1);
    EXPECT_EQ(x, c.want) << c.v;
    EXPECT_EQ(y, c.want == INT32_MIN ? INT32_MAX : c.want == INT32_MAX ? INT32_MIN : -c.want) << c.v;
  }
  int32_t x = 7, y = 7;
  EXPECT_EQ(Sprite_GetPosInt(nullptr, &x, &y), 0);
  EXPECT_EQ(x, 7);
}

}  // namespace

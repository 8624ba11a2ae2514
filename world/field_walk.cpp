// The field's mouse input and the party's steps: the walking direction from the cursor, the
// camera drag, the test and path of one step and the movement along it.
#include <cmath>

#include "core/app_globals.h"
#include "media/sprite.h"
#include "world/field.h"
#include "world/map.h"

namespace {

// Turns mouse messages into steps and camera drags. A move sets g_FieldFacing, a press calls
// Field_StartWalk, and Field_TryStep checks the neighbour cell and lays a four-point path that
// Field_WalkTask follows by animation time. The logical cell changes when the step begins, while
// the sprite arrives later; g_FieldWalking keeps a second step from starting meanwhile. Drags
// write the camera's goals and leave its current values alone.
constexpr float kPi = 3.14159265358979f;

POINT CursorOnScreen() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return p;
}

LRESULT LeftDown(HWND hwnd) {
  if (!g_FieldWalking) Field_StartWalk();
  SetCapture(hwnd);
  g_FieldLeftHeld = 1;
  // Without real-time rendering a repaint has to be asked for, or the step would not show.
  if (!Field_RenderingOn()) InvalidateRect(g_hWndMain, nullptr, FALSE);
  return 0;
}

}  // namespace

void Field_DirectionFromCursor() {
  if (!g_FieldParty) return;
  POINT cursor = CursorOnScreen();
  ScreenToClient(g_hWndMain, &cursor);
  int32_t px = 0, py = 0;
  Sprite_GetPosInt(g_FieldParty, &px, &py);
  const int32_t dx = cursor.x - px;
  // The ground is foreshortened on screen by the sine of the pitch. At 30 degrees a cursor 50
  // pixels below the party counts as 100. A zero sine or a value beyond int32_t falls back to 0.
  const double foreshortened = (cursor.y - py) / std::sin((double)g_FieldCamPitch);
  const int32_t dy = std::isfinite(foreshortened) && std::fabs(foreshortened) < 2e9 ? (int32_t)foreshortened : 0;
  const int32_t a = (int32_t)(std::atan2((double)dx, (double)dy) * 180 / kPi);
  // 180 - a measures clockwise from screen up, the yaw turns it into map directions, and adding 45
  // before the division rounds to a quarter turn. At yaw 315 degrees, up and to the right gives a
  // = 135, so 45 - 45 + 45 = 45, which becomes facing 0.
  const int32_t facing = (int32_t)(((180 - a) + (270 - g_FieldCamYaw * 180 / kPi) + 45) / 90) * 90;
  g_FieldFacing = Field_Wrap360(facing);
}

int32_t Field_TryStep() {
  const int32_t c = g_FieldCell[0], r = g_FieldCell[1];
  int32_t tc = c, tr = r;
  switch (Field_Wrap360(g_FieldFacing) / 90) {
    case 0: tr = r - 1; break;
    case 1: tc = c + 1; break;
    case 2: tr = r + 1; break;
    default: tc = c - 1; break;
  }
  const MapCell* old = Field_Cell(c, r);
  const MapCell* target = Field_Cell(tc, tr);
  // Returning here leaves cells and path as they were. Only the target's walkable field decides; a
  // height difference does not stop the step.
  if (!old || !target || !target->walkable) return 0;
  const float* o = old->cornerHeight;
  const float* n = target->cornerHeight;
  Vec3* path = g_FieldWalkPath;
  path[0] = Field_CellCentre(c, r, 0);
  path[3] = Field_CellCentre(tc, tr, 0);
  // Points 1 and 2 share the border's middle but take their heights from the two cells' own edges.
  // With edges at 1 and 2 the party climbs a ledge of 1 there at once. From row 4 to row 3 the
  // border is z = -4.
  switch (Field_Wrap360(g_FieldFacing) / 90) {
    case 0:
      path[1] = Vec3(path[0].x, (o[1] + o[3]) / 2, (float)-r);
      path[2] = Vec3(path[0].x, (n[0] + n[2]) / 2, (float)-r);
      break;
    case 1:
      path[1] = Vec3((float)(c + 1), (o[2] + o[3]) / 2, path[0].z);
      path[2] = Vec3((float)(c + 1), (n[0] + n[1]) / 2, path[0].z);
      break;
    case 2:
      path[1] = Vec3(path[0].x, (o[0] + o[2]) / 2, (float)-(r + 1));
      path[2] = Vec3(path[0].x, (n[1] + n[3]) / 2, (float)-(r + 1));
      break;
    default:
      path[1] = Vec3((float)c, (o[0] + o[1]) / 2, path[0].z);
      path[2] = Vec3((float)c, (n[2] + n[3]) / 2, path[0].z);
      break;
  }
  g_FieldPrevCell[0] = c;
  g_FieldPrevCell[1] = r;
  g_FieldCell[0] = tc;
  g_FieldCell[1] = tr;
  // The points were built with lift 0, so one pass raises them all alike.
  for (Vec3& p : g_FieldWalkPath) p.y += FIELD_PATH_LIFT;
  return 1;
}

void Field_StartWalk() {
  // The party is tested first because Field_TryStep already moves the logical cell.
  if (!g_FieldParty || !Field_TryStep()) return;
  if (Field_RenderingOn()) {
    g_FieldParty->SetUpdateCallback(Field_WalkTask, 0);
    g_FieldParty->SetEndCallback(Field_EnterCell, 0);
    g_FieldParty->SetAnimation("walk0a", FIELD_ANIM_FLAGS, 0);
  } else {
    // Without real-time rendering the party jumps when one standing cycle ends.
    g_FieldParty->SetEndCallback(Field_EnterCell, 0);
    g_FieldParty->SetAnimation("stand4a", FIELD_ANIM_FLAGS, 0);
  }
  Field_UpdateCamera(0);
  g_FieldWalking = 1;
}

BOOL Field_WalkTask(ISprite* sprite, DWORD, DWORD_PTR) {
  // Working from the animation's time keeps the pace independent of the frame rate. The second
  // half starts at point 2, not point 1, which makes the jump at a ledge.
  const float t = (float)sprite->GetAnimTime();
  const Vec3* p = g_FieldWalkPath;
  if (t < FIELD_HALF_STEP_MS)
    sprite->SetPosition(p[0] + (p[1] - p[0]) * (t / FIELD_HALF_STEP_MS));
  else
    sprite->SetPosition(p[2] + (p[3] - p[2]) * ((t - FIELD_HALF_STEP_MS) / FIELD_HALF_STEP_MS));
  return 1;
}

LRESULT Field_OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  // A paint must reach the window procedure, which validates the window: one left unvalidated
  // comes back at once and keeps the frame that carries out the request from ever running.
  if (g_FieldLabelRequest) return message == WM_PAINT ? 1 : 0;
  switch (message) {
    case WM_MOUSEMOVE: {
      SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(123)));
      // A button released unnoticed elsewhere is caught here from the message's key state.
      if (!(wParam & MK_LBUTTON)) g_FieldLeftHeld = 0;
      if (!(wParam & MK_RBUTTON)) g_FieldDragging = 0;
      if (g_FieldDragging) {
        const POINT p = CursorOnScreen();
        // Four pixels turn the yaw by one degree and eight the pitch: 40 right and 40 down give
        // -10 and +5 degrees. Pitch is held between 10 and 40 degrees.
        g_FieldGoalYaw -= (p.x - g_FieldDragLast.x) * kPi / 180 / 4;
        float pitch = g_FieldGoalPitch + (p.y - g_FieldDragLast.y) * kPi / 180 / 8;
        if (pitch > 0.6981317f) pitch = 0.6981317f;
        if (pitch < 0.17453294f) pitch = 0.17453294f;
        g_FieldGoalPitch = pitch;
        g_FieldDragLast = p;
        g_FieldRefresh = 1;
        return 0;
      }
      if (g_FieldParty && !g_FieldWalking) Field_DirectionFromCursor();
      // Moving with the button held starts the next step once the last one is over.
      if (g_FieldLeftHeld && !g_FieldWalking) return LeftDown(hwnd);
      return 0;
    }
    case WM_LBUTTONDOWN: return LeftDown(hwnd);
    case WM_LBUTTONUP:
      if (g_FieldLeftHeld) {
        ReleaseCapture();
        g_FieldLeftHeld = 0;
      }
      return 0;
    case WM_RBUTTONDOWN:
      SetCapture(hwnd);
      // Without a fresh starting point the first move would jump by the distance since the last
      // drag.
      g_FieldDragLast = CursorOnScreen();
      g_FieldDragging = 1;
      g_FieldRefresh = 1;
      return 0;
    case WM_RBUTTONUP:
      // The left button may still need the capture.
      if (!g_FieldLeftHeld) ReleaseCapture();
      g_FieldDragging = 0;
      return 0;
    default: return 1;
  }
}

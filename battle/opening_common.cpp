// The steps the battle openings share: the saved view and its return, the stage camera, the hand
// back to the set-up, the units shown or hidden, and the time curves drawn from their tables.
#include <cstdlib>
#include <cstring>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/opening.h"
#include "battle/screen/path_curve.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/stage.h"
#include "media/sprite.h"
#include "platform/sys/clock.h"

namespace {

// Carries an opening from its first frame to the set-up. Enter routines put a zeroed block in the
// battle's mode data, fix the view the camera must end on and show the units; the timed flights
// then turn the clock into a curve position and write the curve values to the global camera and
// colour. An exit restores the view before it hands back, because the hand-back reads those
// globals. Stage angles are in degrees, the globals in radians.
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;

BattleSetupRecord* SetupRecord() {
  return static_cast<BattleSetupRecord*>(g_BattleObject->modeData[BATTLE_MODE_SETUP]);
}

}  // namespace

const MapInfoRecord* OpeningStage() {
  BattleSetupRecord* r = g_BattleObject ? SetupRecord() : nullptr;
  return r ? r->stage : nullptr;
}

void SetOpeningColour(float v) { g_BattleColorScale[0] = g_BattleColorScale[1] = g_BattleColorScale[2] = v; }

// Colour, depth range, field of view and ease are fixed resting values, not those in force. With a
// stage the camera is the stage's, so the view is where the opening must end; a yaw of 90 becomes
// about 1.571.
void OpeningSaveView(OpeningView* view) {
  for (float& c : view->colour) c = 1.0f;
  view->nearZ = 0.1f;
  view->farZ = 9999.0f;
  view->fov = kPi / 16.0f;
  for (int32_t& e : view->ease) e = 4;
  if (const MapInfoRecord* s = OpeningStage()) {
    view->lookAt = view->lookAtGoal = Vec3(s->lookAt.x, s->lookAt.y, s->lookAt.z);
    view->yaw = view->yawGoal = s->yaw * kDegrees;
    view->pitch = view->pitchGoal = s->pitch * kDegrees;
    view->distance = view->distanceGoal = s->distance;
  } else {
    view->lookAt = g_BattleLookAt;
    view->lookAtGoal = g_BattleLookAtGoal;
    view->yaw = g_BattleCamYaw;
    view->yawGoal = g_BattleCamYawGoal;
    view->pitch = g_BattleCamPitch;
    view->pitchGoal = g_BattleCamPitchGoal;
    view->distance = g_BattleCamDistance;
    view->distanceGoal = g_BattleCamDistanceGoal;
  }
}

void OpeningRestoreView(const OpeningView* view, BOOL camera) {
  if (!view) return;
  std::memcpy(g_BattleColorScale, view->colour, sizeof g_BattleColorScale);
  g_BattleNearZ = view->nearZ;
  g_BattleFarZ = view->farZ;
  g_BattleFov = view->fov;
  for (int i = 0; i < 3; ++i) g_BattleCamEase[i] = view->ease[i];
  if (camera) OpeningSetCamera(view);
}

// Null means the stage's resting camera, and without a stage nothing changes. Goal and current
// value are set as a pair, so no gap is left between them.
void OpeningSetCamera(const OpeningView* view) {
  if (view) {
    g_BattleLookAt = view->lookAt;
    g_BattleCamYaw = view->yaw;
    g_BattleCamPitch = view->pitch;
    g_BattleCamDistance = view->distance;
    g_BattleLookAtGoal = view->lookAtGoal;
    g_BattleCamYawGoal = view->yawGoal;
    g_BattleCamPitchGoal = view->pitchGoal;
    g_BattleCamDistanceGoal = view->distanceGoal;
    return;
  }
  const MapInfoRecord* s = OpeningStage();
  if (!s) return;
  g_BattleLookAt = g_BattleLookAtGoal = Vec3(s->lookAt.x, s->lookAt.y, s->lookAt.z);
  g_BattleCamYaw = g_BattleCamYawGoal = s->yaw * kDegrees;
  g_BattleCamPitch = g_BattleCamPitchGoal = s->pitch * kDegrees;
  g_BattleCamDistance = g_BattleCamDistanceGoal = s->distance;
}

// Call it with the view already restored: the effect camera takes its defaults from the globals as
// they stand.
void OpeningFinish() {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  b->mode = BATTLE_MODE_SETUP;
  b->frame = b->frameRoutines[BATTLE_MODE_SETUP];
  if (BattleSetupRecord* r = SetupRecord()) {
    r->state = 5;
    // The effects return to the battle's own view, not the opening's flight.
    FxCam_SetBattleDefaults(&g_BattleLookAt.x, g_BattleCamYaw, g_BattleCamPitch, g_BattleCamDistance);
  }
  SetOpeningColour(1.0f);
}

void OpeningShowUnits(DWORD fadeMs) {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    ISprite* s = u->sprite;
    if (!UnitIsPresent(u) || !s) continue;
    // Zero shows the unit opaque at once. A fade starts at alpha 0, and its times are 16 bits
    // wide, so fadeMs must not exceed 65535.
    if (fadeMs == 0) {
      s->SetBlendMode(0);
      s->SetAlpha(255);
    } else {
      const bool add = u->raceId == 3 || std::strcmp(s->GetAnimName(), "FREEZE") == 0;
      s->SetBlendMode(add ? SPRITE_BLEND_ADD : SPRITE_BLEND_ALPHA);
      s->SetAlpha(0);
      u->fadeTime[0] = u->shadowFadeTime[0] = (uint16_t)fadeMs;
      u->fadeElapsed[0] = u->shadowFadeElapsed[0] = 0;
    }
    bool moving = false;
    if (fadeMs > 0 && UnitCanAct(u, FALSE, 0) && UnitSetActionMotion(s, 9, UnitIsPartySide(u) ? 0 : 1, 0)) {
      s->user = 2;
      s->SetEndCallback(UnitLandingEnd, 25);
      moving = true;
    }
    if (!moving) {
      s->user = 0;
      // A unit with no idle motion is left without callback, shadow and position here, though its
      // blend and alpha are already set.
      if (!UnitSetIdleMotion(u, 25, FALSE)) continue;
    }
    s->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(u));
    if (b->shadowGadget && u->shadowEntry)
      b->shadowGadget->ShowEntry(static_cast<ShadowEntry*>(u->shadowEntry), 1, nullptr, 1.0f, 1.0f);
    UnitSetPosition(u, nullptr);
  }
}

void OpeningSetUnitsVisible(BOOL shown) {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    if (u->sprite) u->sprite->SetVisible(shown);
    if (b->shadowGadget && u->shadowEntry)
      b->shadowGadget->ShowEntry(static_cast<ShadowEntry*>(u->shadowEntry), shown, nullptr, 1.0f, 1.0f);
  }
}

// Zeroing lets an exit run on a half-filled block, since null curves are skipped. On failure the
// mode's slot keeps its old value.
void* AllocOpeningBlock(int mode, size_t size) {
  void* block = std::calloc(1, size);
  if (block) g_BattleObject->modeData[mode] = block;
  return block;
}

// The null argument makes the exit skip the block but still hand back to the set-up.
BOOL OpeningAllocFailed(void (*exitFn)(void*)) {
  OpeningSetCamera(nullptr);
  OpeningShowUnits(0);
  SetOpeningColour(1.0f);
  exitFn(nullptr);
  return FALSE;
}

// Unlike OpeningFinish, this leaves the set-up record's state and the colour alone.
BOOL OpeningRefuse() {
  BattleObject* b = g_BattleObject;
  b->mode = BATTLE_MODE_SETUP;
  b->frame = b->frameRoutines[BATTLE_MODE_SETUP];
  return FALSE;
}

// x is time in hundredths of a second and y a scaled whole number, since GDI takes integers. The
// caller owns the curve; where null comes back, that value is simply not driven.
IPathCurve* BuildOpeningCurve(const CurveTable& table) {
  IPathCurve* c = IPathCurve::Begin(nullptr);
  if (!c) return nullptr;
  for (int i = 0; i < table.count; ++i) {
    const CurveStep& s = table.steps[i];
    switch (s.op) {
      case CURVE_MOVE: MoveToEx(c->dc, s.p[0].x, s.p[0].y, nullptr); break;
      case CURVE_LINE: LineTo(c->dc, s.p[0].x, s.p[0].y); break;
      case CURVE_BEZIER: PolyBezier(c->dc, s.p, 4); break;
      case CURVE_BEZIER_TO: PolyBezierTo(c->dc, s.p, 3); break;
    }
  }
  if (!c->End()) {
    c->Destroy();
    return nullptr;
  }
  return c;
}

void DestroyOpeningCurves(IPathCurve** curves, int count) {
  for (int i = 0; i < count; ++i) {
    if (curves[i]) curves[i]->Destroy();
    curves[i] = nullptr;
  }
}

// Unsigned subtraction keeps t right across a wrap of the millisecond counter. x counts 10 ms
// steps: 12340 gives 1234, and from endMs on it stays at lastX. On false, t and x are unset and
// the caller must skip the frame.
bool OpeningClock(uint32_t start, uint32_t endMs, float lastX, uint32_t* t, float* x) {
  const DWORD now = timeGetTime();
  if (now == 0) return false;
  *t = (uint32_t)(now - start);
  *x = *t >= endMs ? lastX : (float)(*t / 10u);
  return true;
}

bool OpeningCurveY(IPathCurve* curve, float x, float* y) { return curve && curve->GetY(x, y); }

// Undoes the scaling in the tables: 14000 is 14.0, while distance uses 100, so 2000 is 20.0. A
// curve without a value at x leaves its global alone.
void DriveCameraCurves(IPathCurve* const* curves, float x) {
  float y;
  if (OpeningCurveY(curves[CURVE_LOOK_X], x, &y)) g_BattleLookAt.x = g_BattleLookAtGoal.x = y / 1000.0f;
  if (OpeningCurveY(curves[CURVE_LOOK_Y], x, &y)) g_BattleLookAt.y = g_BattleLookAtGoal.y = y / 1000.0f;
  if (OpeningCurveY(curves[CURVE_LOOK_Z], x, &y)) g_BattleLookAt.z = g_BattleLookAtGoal.z = y / 1000.0f;
  if (OpeningCurveY(curves[CURVE_YAW], x, &y)) g_BattleCamYaw = g_BattleCamYawGoal = y / 1000.0f;
  if (OpeningCurveY(curves[CURVE_PITCH], x, &y)) g_BattleCamPitch = g_BattleCamPitchGoal = y / 1000.0f;
  if (OpeningCurveY(curves[CURVE_DISTANCE], x, &y))
    g_BattleCamDistance = g_BattleCamDistanceGoal = y / 100.0f;
  if (OpeningCurveY(curves[CURVE_COLOUR], x, &y)) SetOpeningColour(y / 1000.0f);
}

bool OpeningMayEnd(uint32_t t, uint32_t endMs) { return t >= endMs && !g_BattleObject->reactivated; }

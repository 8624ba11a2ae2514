// The camera flights on the system clock: the fly-through (mode 8, 24 s, then the battle on stage
// 31), the sweep (mode 9, 16 s, the units after 13 s) and the sky rise (mode 10, the clock 2 s in).
#include <new>

#include "battle/battle_modes.h"
#include "battle/opening.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/path_curve.h"
#include "battle/stage.h"
#include "core/files.h"
#include "media/sprite.h"
#include "platform/sys/clock.h"
#include "world/map.h"

namespace {

// Flies the camera along curves timed by the system clock. An enter routine saves the final view
// first, moves the camera to its start, builds curves that end on that view and sets the start
// time last. The frame routines look the curves up at the present time and write camera, colour,
// unit height or sky scroll; at the end they free the mode data, which runs the exit. An exit
// frees the curves, restores the view and hands back to the set-up, and it also runs with null
// after a failed allocation.
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kThirdPi = 1.0471976f;
constexpr float kTwentyDegrees = 0.34906587f;

// The last x sits one step inside tables that end at 2400, 1600 and 1200, so a late frame still
// looks up a point on the curve.
constexpr uint32_t kFlyEnd = 23999, kSweepEnd = 15999, kSkyEnd = 11999;
constexpr float kFlyLastX = 2399.0f, kSweepLastX = 1599.0f, kSkyLastX = 1199.0f;

CurveStep Move(LONG x, LONG y) { return {CURVE_MOVE, {{x, y}}}; }
CurveStep Line(LONG x, LONG y) { return {CURVE_LINE, {{x, y}}}; }
CurveStep Bezier(POINT a, POINT b, POINT c, POINT d) { return {CURVE_BEZIER, {a, b, c, d}}; }
CurveStep BezierTo(POINT a, POINT b, POINT c) { return {CURVE_BEZIER_TO, {a, b, c}}; }

void BuildCurves(const CurveTable* tables, int count, IPathCurve** out) {
  for (int i = 0; i < count; ++i) out[i] = tables[i].count ? BuildOpeningCurve(tables[i]) : nullptr;
}

void SetStartCamera(Vec3 lookAt, float yaw, float pitch, float distance) {
  g_BattleLookAt = g_BattleLookAtGoal = lookAt;
  g_BattleCamYaw = g_BattleCamYawGoal = yaw;
  g_BattleCamPitch = g_BattleCamPitchGoal = pitch;
  g_BattleCamDistance = g_BattleCamDistanceGoal = distance;
  SetOpeningColour(0.0f);
}

// Every present unit's sprite at world height y, x and z kept.
void SetUnitsHeight(float y) {
  BattleObject* b = g_BattleObject;
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    if (!UnitIsPresent(u) || !u->sprite) continue;
    u->sprite->SetPos(u->sprite->worldPos.x, y, u->sprite->worldPos.z);
  }
}

}  // namespace

// ---- fly-through ----

BOOL OpeningFlyEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  if (!b->realTime3D) return OpeningRefuse();
  auto* k = static_cast<OpeningFlyBlock*>(AllocOpeningBlock(BATTLE_MODE_OPENING_FLY, sizeof(OpeningFlyBlock)));
  if (!k) return OpeningAllocFailed(OpeningFlyExit);
  // A reference, so v holds the final view once the next line has filled it. The camera globals
  // are overwritten below, v is not.
  const OpeningView& v = k->view;
  OpeningSaveView(&k->view);
  OpeningSetCamera(&k->view);
  OpeningShowUnits(0);
  // The start is 18.3 lower, 60 degrees of yaw short and 40 further out than the final view.
  SetStartCamera(Vec3(14.0f, v.lookAt.y - 18.3f, 14.0f), v.yaw - kThirdPi, 0.0f, v.distance + 40.0f);

  // The factors must match the divisors in DriveCameraCurves: 1000, but 100 for distance.
  const LONG X = CurveY(v.lookAt.x, 1000), Y = CurveY(v.lookAt.y, 1000), Z = CurveY(v.lookAt.z, 1000);
  const LONG A = CurveY(v.yaw, 1000), P = CurveY(v.pitch, 1000), D = CurveY(v.distance, 100);
  const LONG Y0 = CurveY(v.lookAt.y - 18.3f, 1000), A0 = CurveY(v.yaw - kThirdPi, 1000);
  const LONG D0 = CurveY(v.distance + 40.0f, 100);
  // Entries stand in the order of the curve indices. The first holds x at 14.0 for 12 s, then
  // eases to the final x at 24 s.
  const CurveTable tables[CAMERA_CURVE_COUNT] = {
      {3, {Move(0, 14000), Line(1200, 14000), BezierTo({1370, 14000}, {2229, X}, {2400, X})}},
      {1, {Bezier({0, Y0}, {171, Y0}, {2229, Y}, {2400, Y})}},
      {3, {Move(0, 14000), Line(1200, 14000), BezierTo({1370, 14000}, {2229, Z}, {2400, Z})}},
      {2, {Bezier({0, A0}, {1029, A}, {1029, A}, {1714, A}), Line(2400, A)}},
      {2, {Bezier({0, 0}, {343, 0}, {686, P}, {1543, P}), Line(2400, P)}},
      {2, {Bezier({0, D0}, {686, D}, {1543, D}, {1714, D}), Line(2400, D)}},
      {2, {Bezier({171, 0}, {343, 0}, {343, 1000}, {514, 1000}), Line(2400, 1000)}},
  };
  BuildCurves(tables, CAMERA_CURVE_COUNT, k->curves);

  // The opening's own stage object; it plays on whatever the load gives.
  k->map = new (std::nothrow) IMap;
  if (k->map) k->map->Load(ResolvePath(PATH_MAP, "st31"), 0, 0.0f);
  if (IImageRef* fight = g_ImageCache.Load(0x10000, ResolvePath(PATH_BMP, "fight"), 0)) fight->Destroy();
  // Taken after the loads, so their time does not come out of the flight.
  k->start = timeGetTime();
  return TRUE;
}

void OpeningFlyFrame() {
  BattleObject* b = g_BattleObject;
  auto* k = static_cast<OpeningFlyBlock*>(b->modeData[BATTLE_MODE_OPENING_FLY]);
  if (!k) return;
  uint32_t t;
  float x;
  if (!OpeningClock(k->start, kFlyEnd, kFlyLastX, &t, &x)) return;
  DriveCameraCurves(k->curves, x);
  if (!OpeningMayEnd(t, kFlyEnd)) return;
  // This runs the exit and frees k, so only b and the stage are used from here on.
  FreeBattleModeData(BATTLE_MODE_OPENING_FLY);
  if (const MapInfoRecord* s = OpeningStage()) {
    const float angle = s->angle * kDegrees;
    auto* r = static_cast<BattleSetupRecord*>(b->modeData[BATTLE_MODE_SETUP]);
    // Map 31 is tried first, then the encounter's own map if that fails. r needs no test, as
    // OpeningStage found the stage through the same record.
    if (!LoadBattleMap(31, angle)) LoadBattleMap(r->encounter.group.mapNumber, angle);
  }
}

void OpeningFlyExit(void* data) {
  g_BattleObject->stageComposition = 0;
  if (auto* k = static_cast<OpeningFlyBlock*>(data)) {
    DestroyOpeningCurves(k->curves, CAMERA_CURVE_COUNT);
    SafeDeleteMap(&k->map);
    OpeningRestoreView(&k->view, TRUE);
  }
  OpeningFinish();
}

// ---- sweep ----

BOOL OpeningSweepEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  if (!b->realTime3D) return OpeningRefuse();
  auto* k =
      static_cast<OpeningSweepBlock*>(AllocOpeningBlock(BATTLE_MODE_OPENING_SWEEP, sizeof(OpeningSweepBlock)));
  if (!k) return OpeningAllocFailed(OpeningSweepExit);
  const OpeningView& v = k->view;
  OpeningSaveView(&k->view);
  OpeningSetCamera(&k->view);
  OpeningShowUnits(0);
  OpeningSetUnitsVisible(0);
  // Covers the sprites as well as the shadows, since the line above has hidden both.
  k->shadowsPending = 1;
  SetStartCamera(Vec3(1.0f, 5.0f, 17.5f), 0.0f, 0.0f, 20.0f);

  const LONG X = CurveY(v.lookAt.x, 1000), Y = CurveY(v.lookAt.y, 1000), Z = CurveY(v.lookAt.z, 1000);
  // One full turn less than the final yaw, so the camera swings round from 0 and ends on the same
  // heading: a yaw of 0.5 becomes about -5783 instead of 500.
  const LONG A2 = CurveY(v.yaw - 2.0f * kPi, 1000), P = CurveY(v.pitch, 1000), D = CurveY(v.distance, 100);
  // The second entry keeps the height at 5.0 for 10 s, climbs to 10.0 by 13.5 s and reaches the
  // final height at 16 s.
  const CurveTable tables[CAMERA_CURVE_COUNT] = {
      {4, {Move(0, 1000), Line(660, 1000), BezierTo({1140, 1000}, {1140, X}, {1360, X}), Line(1600, X)}},
      {4,
       {Move(0, 5000), Line(1000, 5000), BezierTo({1200, 5000}, {1200, 10000}, {1350, 10000}),
        BezierTo({1550, 10000}, {1500, Y}, {1600, Y})}},
      {4, {Move(0, 17500), Line(1000, 17500), BezierTo({1250, 17500}, {1250, Z}, {1500, Z}), Line(1600, Z)}},
      {2, {Bezier({1000, 0}, {1280, 0}, {1280, A2}, {1440, A2}), Line(1600, A2)}},
      {2, {Bezier({900, 0}, {1200, 0}, {1300, P}, {1500, P}), Line(1600, P)}},
      {2, {Bezier({0, 2000}, {650, 2000}, {650, D}, {1300, D}), Line(1600, D)}},
      {2, {Bezier({0, 0}, {100, 0}, {100, 1000}, {200, 1000}), Line(1600, 1000)}},
  };
  BuildCurves(tables, CAMERA_CURVE_COUNT, k->curves);
  k->start = timeGetTime();
  return TRUE;
}

void OpeningSweepFrame() {
  BattleObject* b = g_BattleObject;
  auto* k = static_cast<OpeningSweepBlock*>(b->modeData[BATTLE_MODE_OPENING_SWEEP]);
  if (!k) return;
  uint32_t t;
  float x;
  if (!OpeningClock(k->start, kSweepEnd, kSweepLastX, &t, &x)) return;
  DriveCameraCurves(k->curves, x);
  // A set reactivated flag holds back both the showing of the units and the end.
  if (t <= 13000 || b->reactivated) return;
  // Comes before the end test, so a late frame that jumps past both times still shows the units.
  if (k->shadowsPending) {
    k->shadowsPending = 0;
    OpeningSetUnitsVisible(1);
  }
  if (t >= kSweepEnd) FreeBattleModeData(BATTLE_MODE_OPENING_SWEEP);
}

void OpeningSweepExit(void* data) {
  g_BattleObject->stageComposition = 0;
  if (auto* k = static_cast<OpeningSweepBlock*>(data)) {
    DestroyOpeningCurves(k->curves, CAMERA_CURVE_COUNT);
    OpeningRestoreView(&k->view, TRUE);
  }
  OpeningFinish();
}

// ---- sky rise ----

BOOL OpeningSkyEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  if (!b->backdrop) return OpeningRefuse();
  auto* k = static_cast<OpeningSkyBlock*>(AllocOpeningBlock(BATTLE_MODE_OPENING_SKY, sizeof(OpeningSkyBlock)));
  if (!k) return OpeningAllocFailed(OpeningSkyExit);
  const OpeningView& v = k->view;
  OpeningSaveView(&k->view);
  OpeningSetCamera(&k->view);
  OpeningShowUnits(0);
  OpeningSetUnitsVisible(1);
  SetOpeningColour(0.0f);
  g_BattleCamPitch = g_BattleCamPitchGoal = v.pitch + kTwentyDegrees;
  // The battle keeps ownership of the backdrop. One of another kind gives null here; the scroll
  // table is then empty, its curve null, and the frame does no scrolling.
  k->sky = dynamic_cast<ISkyBackdrop*>(b->backdrop);
  if (k->sky) k->sky->SetFollowCamera(0);  // the opening scrolls it itself
  // The height curve begins at the same -14000, but only at 6 s, so the units need this starting
  // height.
  SetUnitsHeight(-14.0f);

  const LONG P20 = CurveY(v.pitch + kTwentyDegrees, 1000), P = CurveY(v.pitch, 1000);
  // Scroll is held in tenths: 3200 to 400 means 320 to 40 in 3D, and 2900 to 0 means 290 to 0 in
  // 2D.
  const LONG top = b->realTime3D ? 3200 : 2900, rest = b->realTime3D ? 400 : 0;
  const CurveTable tables[SKY_CURVE_COUNT] = {
      {k->sky ? 1 : 0, {Bezier({0, top}, {600, top}, {1000, rest}, {1200, rest})}},
      {1, {Bezier({600, -14000}, {950, 0}, {950, 0}, {1200, 0})}},
      {1, {Bezier({700, P20}, {950, P20}, {950, P}, {1200, P})}},
      {2, {Bezier({200, 0}, {350, 0}, {350, 1000}, {600, 1000}), Line(1200, 1000)}},
  };
  BuildCurves(tables, SKY_CURVE_COUNT, k->curves);
  // The first frame falls at about x 200, where the colour curve begins, so the 12 s opening lasts
  // about 10.
  k->start = timeGetTime() - 2000;
  return TRUE;
}

void OpeningSkyFrame() {
  BattleObject* b = g_BattleObject;
  auto* k = static_cast<OpeningSkyBlock*>(b->modeData[BATTLE_MODE_OPENING_SKY]);
  if (!k) return;
  uint32_t t;
  float x, y;
  if (!OpeningClock(k->start, kSkyEnd, kSkyLastX, &t, &x)) return;
  if (OpeningCurveY(k->curves[SKY_CURVE_PITCH], x, &y)) g_BattleCamPitch = g_BattleCamPitchGoal = y / 1000.0f;
  if (OpeningCurveY(k->curves[SKY_CURVE_COLOUR], x, &y)) SetOpeningColour(y / 1000.0f);
  if (OpeningCurveY(k->curves[SKY_CURVE_SCROLL], x, &y)) SetBackdropScrollY(k->sky, (int)(y / 10.0f));
  if (OpeningCurveY(k->curves[SKY_CURVE_HEIGHT], x, &y)) SetUnitsHeight(y / 1000.0f);
  if (!OpeningMayEnd(t, kSkyEnd)) return;
  if (k->sky) {
    // The last x is 1199, just short of the curve's end, so the resting scroll is set exactly. It
    // must come before the free, which takes k away.
    SetBackdropScrollY(k->sky, b->realTime3D ? 40 : 0);
    k->sky->SetFollowCamera(b->realTime3D);
  }
  FreeBattleModeData(BATTLE_MODE_OPENING_SKY);
  // Must follow the free, because the exit sets the composition to 0.
  b->stageComposition = b->realTime3D ? 2 : 0;  // the 2D battle draws its map picture
}

void OpeningSkyExit(void* data) {
  g_BattleObject->stageComposition = 0;
  // Done even with null data, so the units do not stay at the lowered height.
  SetUnitsHeight(0.0f);
  if (auto* k = static_cast<OpeningSkyBlock*>(data)) {
    DestroyOpeningCurves(k->curves, SKY_CURVE_COUNT);
    OpeningRestoreView(&k->view, TRUE);
  }
  OpeningFinish();
}

// Timed changes of the battle camera and scene colour: eased camera moves (one at a time), the
// jitter move, two keyframes and blends between them, decaying shakes of the camera or of the
// units, and colour fades. Each move, shake and fade is a task of its own.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "battle/stage.h"
#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "media/sprite.h"

// Runs camera moves, shakes and colour fades as tasks that write the battle's camera and colour
// globals at each update. Camera values are written to both the current variable and its goal, so
// the two agree while an effect is in charge. A starter takes a task slot and then a record,
// giving the slot back if the record cannot be had; the procedure returns 0 when its time is over
// and frees the record on the destroy message. Moves and shakes meet in g_FxCamMoveTask, which
// tells a shake whether a move is steering the look-at point.
TaskSlot* g_FxCamMoveTask = nullptr;
// Shared by all shakes: the resting look-at point and unit positions are kept here once, not in
// each task's record.
FxShakeState g_FxShake = {};

namespace {
constexpr float kPi = 3.14159265358979f;

// Holds the same view twice, as angles with a distance and as an eye point, because the blend
// modes need one or the other. SetKey and SetKeyLookAt each work out the half they were not given.
struct CamKey {
  Vec3 target;
  float yaw, pitch, distance;
  Vec3 eye;
};
// Angles are in radians: a yaw of 315 degrees and a pitch of 30. The second key is copied from
// this one, so it must be defined after it.
CamKey g_keyA = {Vec3(0, 0, 0), 7 * kPi / 4, kPi / 6, 40.0f, Vec3(0, 0, 0)};
CamKey g_keyB = g_keyA;

struct ShakeRecord {
  DWORD durationMs;
  float amplitude;
};
struct FadeRecord {
  DWORD durationMs;
  float from[4], to[4];
};

// Neither limits t nor wraps angles, so a yaw from 350 to 10 degrees turns back through 180
// instead of going the short way over 0.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
Vec3 LerpV(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// Eased progress of a move's elapsed time.
float MoveProgress(const CamMoveRecord* r, DWORD elapsed) {
  // Late updates are held at the full duration: at 516 of 500 ms the easing gets exactly 1. The
  // duration must not be zero, which MoveMessage sees to before calling.
  const DWORD e = elapsed < r->durationMs ? elapsed : r->durationMs;
  return Fx_Ease(r->curve, (float)e / (float)r->durationMs);
}

void WriteAngles(const CamMoveRecord* r, float e) {
  g_BattleCamYawGoal = g_BattleCamYaw = Lerp(r->startYaw, r->endYaw, e);
  g_BattleCamPitchGoal = g_BattleCamPitch = Lerp(r->startPitch, r->endPitch, e);
  g_BattleCamDistanceGoal = g_BattleCamDistance = Lerp(r->startDistance, r->endDistance, e);
}

int EndMoveTask(TaskSlot* task) {
  std::free(reinterpret_cast<void*>(task->user));
  task->user = 0;
  // A cancelled move may be destroyed after its successor has been registered, so the pointer is
  // cleared only if it still names this task.
  if (g_FxCamMoveTask == task) g_FxCamMoveTask = nullptr;
  return 0;
}

// The messages both move procedures share: the destroy, a draw, a cancelled move. -1 leaves
// an update to the procedure with the record and the eased progress, the angles written.
int MoveMessage(TaskSlot* task, UINT message, CamMoveRecord** record, float* e) {
  CamMoveRecord* r = reinterpret_cast<CamMoveRecord*>(task->user);
  if (message == TASK_DESTROY) return EndMoveTask(task);
  if (message != TASK_UPDATE || !r) return 1;
  // A duration of zero marks a cancelled move. It ends before anything is written, so it cannot
  // disturb the move that took its place. A move started with 0 ms ends the same way, leaving the
  // camera where it was.
  if (r->durationMs == 0) return 0;
  *record = r;
  *e = MoveProgress(r, task->elapsed);
  WriteAngles(r, *e);
  return -1;
}

int MoveProc(TaskSlot* task, UINT message, DWORD) {
  CamMoveRecord* r = nullptr;
  float e = 0;
  const int result = MoveMessage(task, message, &r, &e);
  if (result >= 0) return result;
  g_BattleLookAtGoal = g_BattleLookAt = LerpV(r->startTarget, r->endTarget, e);
  // The move ends on the first update past its duration. By then the capped progress has already
  // written the final view.
  return task->elapsed <= r->durationMs ? 1 : 0;
}

int JitterProc(TaskSlot* task, UINT message, DWORD) {
  CamMoveRecord* r = nullptr;
  float e = 0;
  const int result = MoveMessage(task, message, &r, &e);
  if (result >= 0) return result;
  // The last update puts the look-at point exactly on its target, without an offset; MoveMessage
  // has already written the final angles.
  if (task->elapsed > r->durationMs) {
    g_BattleLookAtGoal = g_BattleLookAt = r->endTarget;
    return 0;
  }
  Vec3 dir;
  Fx_RandomDirection(&dir);
  // The size is drawn afresh at each update and does not fade over time, which is why the exact
  // end position above is needed.
  const float amount = r->amplitude * Fx_Random01();
  g_BattleLookAtGoal = g_BattleLookAt = LerpV(r->startTarget, r->endTarget, e) + dir * amount;
  return 1;
}

TaskSlot* StartMove(TaskProc proc, DWORD ms, float amplitude, const Vec3* target, float yaw, float pitch,
                    float distance, DWORD curve) {
  TaskSlot* t = Task_Alloc();
  if (!t) return nullptr;
  CamMoveRecord* r = static_cast<CamMoveRecord*>(std::calloc(1, sizeof(CamMoveRecord)));
  if (!r) {
    // Clearing active gives back the slot that was just taken, so a failed start does not use one
    // up.
    t->active = 0;
    return nullptr;
  }
  // Comes after both allocations, so a failed start leaves the running move alone, and before the
  // new task is registered, since it would otherwise cancel that one.
  FxCam_CancelMove();
  r->durationMs = ms;
  // Starting from the camera as it is now lets a new move take over halfway through an old one
  // without a jump.
  r->startTarget = g_BattleLookAt;
  r->startYaw = g_BattleCamYaw;
  r->startPitch = g_BattleCamPitch;
  r->startDistance = g_BattleCamDistance;
  // A null target keeps the present look-at point, so only the angles and the distance change.
  r->endTarget = target ? *target : g_BattleLookAt;
  r->endYaw = yaw;
  r->endPitch = pitch;
  r->endDistance = distance;
  r->curve = curve;
  r->amplitude = amplitude;
  t->user = (DWORD_PTR)r;
  t->proc = proc;
  g_FxCamMoveTask = t;
  return t;
}
}  // namespace

// Frees nothing: the record belongs to its task, which sees the zero duration at its next update
// and ends itself. The camera stays where the move had brought it.
void FxCam_CancelMove() {
  if (g_FxCamMoveTask && g_FxCamMoveTask->user)
    reinterpret_cast<CamMoveRecord*>(g_FxCamMoveTask->user)->durationMs = 0;
}

TaskSlot* FxCam_MoveTo(DWORD ms, const Vec3* target, float yaw, float pitch, float distance, DWORD curve) {
  return StartMove(MoveProc, ms, 0.0f, target, yaw, pitch, distance, curve);
}

TaskSlot* FxCam_MoveJitter(DWORD ms, float amplitude, const Vec3* target, float yaw, float pitch, float distance,
                           DWORD curve) {
  return StartMove(JitterProc, ms, amplitude, target, yaw, pitch, distance, curve);
}

TaskSlot* FxCam_MoveLookFromTo(DWORD ms, const Vec3* target, const Vec3* eye, DWORD curve) {
  float yaw = g_BattleCamYaw, pitch = g_BattleCamPitch, distance = 0;
  // The eye point is turned into angles and a distance, so the camera swings around its target
  // instead of travelling in a straight line between the two eye points.
  FxCam_AnglesFromEye(target, eye, &yaw, &pitch, &distance);
  return FxCam_MoveTo(ms, target, yaw, pitch, distance, curve);
}

// ---- keyframes ----

static void SetKey(CamKey* k, const Vec3* target, float yaw, float pitch, float distance) {
  // A null target means the origin here, unlike in the timed moves, where it means the present
  // look-at point.
  k->target = target ? *target : Vec3(0, 0, 0);
  k->yaw = yaw;
  k->pitch = pitch;
  k->distance = distance;
  k->eye = FxCam_EyeFromAngles(k->target, yaw, pitch, distance);
}
static void SetKeyLookAt(CamKey* k, const Vec3* target, const Vec3* eye) {
  k->target = *target;
  k->eye = *eye;
  FxCam_AnglesFromEye(target, eye, &k->yaw, &k->pitch, &k->distance);
}
void FxCam_SetKeyA(const Vec3* target, float yaw, float pitch, float distance) { SetKey(&g_keyA, target, yaw, pitch, distance); }
void FxCam_SetKeyB(const Vec3* target, float yaw, float pitch, float distance) { SetKey(&g_keyB, target, yaw, pitch, distance); }
void FxCam_SetKeyALookAt(const Vec3* target, const Vec3* eye) { SetKeyLookAt(&g_keyA, target, eye); }
void FxCam_SetKeyBLookAt(const Vec3* target, const Vec3* eye) { SetKeyLookAt(&g_keyB, target, eye); }
void FxCam_GetKeyEyeA(Vec3* out) {
  if (out) *out = g_keyA.eye;
}

// Each part has a progress of its own, so the target can arrive before the turn is finished, for
// example. The values are used at once and no task is started.
void FxCam_BlendKeys(float tTarget, float tYaw, float tPitch, float tDistance) {
  g_BattleLookAtGoal = g_BattleLookAt = LerpV(g_keyA.target, g_keyB.target, tTarget);
  g_BattleCamYawGoal = g_BattleCamYaw = Lerp(g_keyA.yaw, g_keyB.yaw, tYaw);
  g_BattleCamPitchGoal = g_BattleCamPitch = Lerp(g_keyA.pitch, g_keyB.pitch, tPitch);
  g_BattleCamDistanceGoal = g_BattleCamDistance = Lerp(g_keyA.distance, g_keyB.distance, tDistance);
}

// Mode 0 blends angles and distance, which carries the eye around on an arc. Mode 1 blends the two
// eye points in a straight line and lets the view follow from them. Other modes change nothing.
void FxCam_BlendKeysMode(int mode, float tTarget, float t) {
  if (mode == 0) {
    FxCam_BlendKeys(tTarget, t, t, t);
  } else if (mode == 1) {
    const Vec3 target = LerpV(g_keyA.target, g_keyB.target, tTarget), eye = LerpV(g_keyA.eye, g_keyB.eye, t);
    FxCam_SnapLookAt(&target, &eye);
  }
}

void FxCam_BlendKeysSimple(int mode, float t) {
  if (mode == 0)
    FxCam_BlendKeys(t, t, t, t);
  else if (mode == 1)
    FxCam_BlendKeysMode(1, t, t);
}

// ---- shakes ----

static int ShakeProc(TaskSlot* task, UINT message, DWORD ms) {
  ShakeRecord* r = reinterpret_cast<ShakeRecord*>(task->user);
  FxShakeState& s = g_FxShake;
  if (message == TASK_DESTROY) {
    s.running = 0;
    // With a move running the look-at point belongs to that move, and putting back the saved one
    // would pull the camera away from it.
    if (!g_FxCamMoveTask) {
      g_BattleLookAt = s.savedLookAt;
      g_BattleLookAtGoal = s.savedLookAtGoal;
    }
    // Units are set back to their saved places, so no offset remains after a units shake.
    if (s.mode == 1)
      for (int i = 0; i < s.unitCount; ++i)
        if (s.units[i]) s.units[i]->SetPosition(s.unitPositions[i]);
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  if (task->elapsed > r->durationMs) return 0;
  // Updates in which no tick of 10 was crossed keep the last offset, so a high frame rate does not
  // make the shake more frantic.
  if (Fx_TicksCrossed(10, task->elapsed, ms) == 0) return 1;
  const float a = (float)Random(360) * kPi / 180, b = (float)Random(360) * kPi / 180;
  const float radius = (float)Random(100) * r->amplitude / 100;
  // Updates past the duration have already returned, so this runs from 1 down to 0.
  const float decay = 1.0f - (float)task->elapsed / (float)r->durationMs;
  // The two angles make a vector of length 1, so radius times decay is the full length of the
  // offset: with amplitude 2, a draw of 50 and half the time gone, it is 1 * 0.5 = 0.5.
  const Vec3 offset = Vec3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)) * (radius * decay);
  // A units shake moves the sprites only without Direct3D; with it, the camera shakes instead.
  // Offsets are added to the saved positions, not the current ones, so they do not pile up.
  if (s.mode == 1 && !Fx_Is3D()) {
    for (int i = 0; i < s.unitCount; ++i)
      if (s.units[i]) s.units[i]->SetPosition(s.unitPositions[i] + offset);
  } else {
    // During a move the offset goes on top of the look-at point the move has written; otherwise it
    // goes on the saved one, so the view does not drift.
    g_BattleLookAt = (g_FxCamMoveTask ? g_BattleLookAt : s.savedLookAt) + offset;
    g_BattleLookAtGoal = g_BattleLookAt;
  }
  return 1;
}

static TaskSlot* StartShake(DWORD ms, float amplitude, int mode, ISprite** units, int n) {
  TaskSlot* t = Task_Alloc();
  if (!t) return nullptr;
  ShakeRecord* r = static_cast<ShakeRecord*>(std::calloc(1, sizeof(ShakeRecord)));
  if (!r) {
    t->active = 0;
    return nullptr;
  }
  r->durationMs = ms;
  r->amplitude = amplitude;
  FxShakeState& s = g_FxShake;
  // While another shake runs, the look-at point already carries its offset, so the resting values
  // are taken only when none is running.
  if (!s.running) {
    s.savedLookAt = g_BattleLookAt;
    s.savedLookAtGoal = g_BattleLookAtGoal;
    s.unitCount = 0;
  }
  // A units shake that joins a camera shake saves its units now: nothing saved them before.
  if (mode == 1 && (!s.running || s.unitCount == 0)) {
    if (n > FX_SHAKE_UNITS) n = FX_SHAKE_UNITS;
    s.unitCount = 0;
    // A null array leaves the count at zero. Null entries keep their place in the list and are
    // passed over when units are moved or put back.
    for (int i = 0; units && i < n; ++i) {
      s.units[i] = units[i];
      s.unitPositions[i] = Vec3(0, 0, 0);
      if (units[i]) units[i]->GetPosition(&s.unitPositions[i]);
      s.unitCount = i + 1;
    }
  }
  s.mode = mode;
  s.running = 1;
  t->user = (DWORD_PTR)r;
  t->proc = ShakeProc;
  return t;
}

TaskSlot* FxCam_Shake(DWORD ms, float amplitude) {
  // A camera shake has no meaning without Direct3D and is refused before a task is taken; a units
  // shake works either way.
  if (!Fx_Is3D()) return nullptr;
  return StartShake(ms, amplitude, 0, nullptr, 0);
}

TaskSlot* FxCam_ShakeUnits(DWORD ms, float amplitude, ISprite** units, int n) {
  return StartShake(ms, amplitude, 1, units, n);
}

// ---- fades ----

static int FadeProc(TaskSlot* task, UINT message, DWORD) {
  FadeRecord* r = reinterpret_cast<FadeRecord*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  // A fade of no time is at its colour at once.
  const float t = r->durationMs ? (float)(task->elapsed < r->durationMs ? task->elapsed : r->durationMs) / (float)r->durationMs
                                : 1.0f;
  // Red, green and blue are blended; the fourth component of the scale stays as it is.
  for (int i = 0; i < 3; ++i) g_BattleColorScale[i] = Lerp(r->from[i], r->to[i], t);
  // The update that ends the fade has already written the full target colour, because the progress
  // is capped at 1.
  return task->elapsed > r->durationMs ? 0 : 1;
}

TaskSlot* FxScene_FadeColorFromTo(DWORD ms, float fr, float fg, float fb, float fa, float tr, float tg, float tb,
                                  float ta) {
  TaskSlot* t = Task_Alloc();
  if (!t) return nullptr;
  FadeRecord* r = static_cast<FadeRecord*>(std::calloc(1, sizeof(FadeRecord)));
  if (!r) {
    t->active = 0;
    return nullptr;
  }
  *r = {ms, {fr, fg, fb, fa}, {tr, tg, tb, ta}};
  t->user = (DWORD_PTR)r;
  t->proc = FadeProc;
  return t;
}

TaskSlot* FxScene_FadeColor4(DWORD ms, float r, float g, float b, float a) {
  const float* c = g_BattleColorScale;
  // The present colour is copied as the starting point, so a fade begun during another one
  // continues from the shade reached so far.
  return FxScene_FadeColorFromTo(ms, c[0], c[1], c[2], c[3], r, g, b, a);
}

TaskSlot* FxScene_FadeColor(DWORD ms, float r, float g, float b) { return FxScene_FadeColor4(ms, r, g, b, g_BattleColorScale[3]); }

// The effect camera and scene colour: access to the battle's camera globals, conversions between
// a camera by angles and one by eye point, the saved copies an effect takes at its start and
// the battle's default camera it returns to.
#include <cmath>
#include <cstring>

#include "battle/stage.h"
#include "effects/toolkit/fx_core.h"

namespace {
// Reads and writes the battle camera's globals, which hold two sets of values: the current camera
// and its goal. Setting a goal leaves the current camera alone, while a snap writes both. The
// saved copies have one slot per kind and do not nest, so a second save replaces the first.
// Colour, projection, camera and chase divisors can be saved singly or together, and need saving
// before an effect changes them.
constexpr float kPi = 3.14159265358979f;

// Angles are in radians. The brace initialisers in this file rely on this field order.
struct CamValues {
  Vec3 target;
  float yaw, pitch, distance;
};

float g_savedColor[4] = {1, 1, 1, 1};
float g_savedNear = 0.1f, g_savedFar = 9999.0f, g_savedFov = kPi / 16;
CamValues g_savedCamera = {Vec3(0, 0, 0), 7 * kPi / 4, kPi / 6, 40.0f};
// Distance is 0 until a goal is first saved, so FxCam_SaveGoal or FxCam_SaveCamera has to come
// before a restore.
CamValues g_savedGoal = {Vec3(0, 0, 0), 0, 0, 0};
int g_savedDivisors[3] = {4, 4, 4};

CamValues Current() { return {g_BattleLookAt, g_BattleCamYaw, g_BattleCamPitch, g_BattleCamDistance}; }
CamValues Goal() { return {g_BattleLookAtGoal, g_BattleCamYawGoal, g_BattleCamPitchGoal, g_BattleCamDistanceGoal}; }
void SetCurrent(const CamValues& c) {
  g_BattleLookAt = c.target;
  g_BattleCamYaw = c.yaw;
  g_BattleCamPitch = c.pitch;
  g_BattleCamDistance = c.distance;
}
void SetGoal(const CamValues& c) {
  g_BattleLookAtGoal = c.target;
  g_BattleCamYawGoal = c.yaw;
  g_BattleCamPitchGoal = c.pitch;
  g_BattleCamDistanceGoal = c.distance;
}
}  // namespace

FxCamDefaults g_FxCamDefaults = {Vec3(0, 0, 0), 7 * kPi / 4, kPi / 6, 40.0f};

void FxCam_SetBattleDefaults(const float* lookAt, float yaw, float pitch, float distance) {
  if (lookAt) g_FxCamDefaults.lookAt = Vec3(lookAt[0], lookAt[1], lookAt[2]);
  g_FxCamDefaults.yaw = yaw;
  g_FxCamDefaults.pitch = pitch;
  g_FxCamDefaults.distance = distance;
}
void FxCam_GetBattleTarget(Vec3* out) {
  if (out) *out = g_FxCamDefaults.lookAt;
}
float FxCam_GetBattleYaw() { return g_FxCamDefaults.yaw; }
float FxCam_GetBattlePitch() { return g_FxCamDefaults.pitch; }
float FxCam_GetBattleDistance() { return g_FxCamDefaults.distance; }

// Mixes two sources: the camera comes from g_FxCamDefaults, but colour, projection and divisors
// come from the saved copies. Current and goal get the same values, which leaves no distance
// between them to ease over.
void FxCam_ResetToBattle() {
  FxScene_RestoreColor();
  FxCam_RestoreProjection();
  const CamValues d = {g_FxCamDefaults.lookAt, g_FxCamDefaults.yaw, g_FxCamDefaults.pitch, g_FxCamDefaults.distance};
  SetCurrent(d);
  SetGoal(d);
  FxCam_RestoreDivisors();
}

void FxScene_ShowField(BOOL show) { g_BattleMap.SetDrawFlag(show ? 1 : 0); }
// Leaves the fourth component as it is; FxScene_SetColor4 sets that too.
void FxScene_SetColor(float r, float g, float b) {
  g_BattleColorScale[0] = r;
  g_BattleColorScale[1] = g;
  g_BattleColorScale[2] = b;
}
void FxScene_GetColor(float* out4) {
  if (out4) std::memcpy(out4, g_BattleColorScale, sizeof g_BattleColorScale);
}
void FxScene_SetColor4(float r, float g, float b, float a) {
  FxScene_SetColor(r, g, b);
  g_BattleColorScale[3] = a;
}

void FxCam_SetProjection(float nearZ, float farZ, float fov) {
  g_BattleNearZ = nearZ;
  g_BattleFarZ = farZ;
  g_BattleFov = fov;
}
float FxCam_GetNear() { return g_BattleNearZ; }
float FxCam_GetFar() { return g_BattleFarZ; }
float FxCam_GetFov() { return g_BattleFov; }

void FxCam_GetTarget(Vec3* out) {
  if (out) *out = g_BattleLookAt;
}
float FxCam_GetYaw() { return g_BattleCamYaw; }
float FxCam_GetPitch() { return g_BattleCamPitch; }
float FxCam_GetDistance() { return g_BattleCamDistance; }

// Yaw turns from +x towards +z and pitch lifts towards +y. The default camera, yaw 7 * pi / 4,
// pitch pi / 6 and distance 40, puts the eye at about (24.5, 20, -24.5) from the target.
Vec3 FxCam_EyeFromAngles(const Vec3& target, float yaw, float pitch, float distance) {
  return target + Vec3(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)) * distance;
}

// Inverse of FxCam_EyeFromAngles; no pointer may be null. An eye 5 straight above the target gives
// distance 5, pitch pi / 2 and yaw atan2(0, 0) = 0.
void FxCam_AnglesFromEye(const Vec3* target, const Vec3* eye, float* yaw, float* pitch, float* distance) {
  const Vec3 d = *eye - *target;
  const float len = Vec3_Length(d);
  *distance = len;
  if (!(len > 0.0f)) return;  // no direction: the angles stay as they are
  float s = d.y / len;
  // Rounding can push the quotient just past 1, where asin would return NaN.
  s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
  *pitch = std::asin(s);
  *yaw = std::atan2(d.z, d.x);
}

void FxCam_GetEye(Vec3* out) {
  if (out) *out = FxCam_EyeFromAngles(g_BattleLookAt, g_BattleCamYaw, g_BattleCamPitch, g_BattleCamDistance);
}

void FxCam_Get(Vec3* outTarget, float* outYaw, float* outPitch, float* outDistance) {
  if (outTarget) *outTarget = g_BattleLookAt;
  if (outYaw) *outYaw = g_BattleCamYaw;
  if (outPitch) *outPitch = g_BattleCamPitch;
  if (outDistance) *outDistance = g_BattleCamDistance;
}

void FxCam_SetGoal(const Vec3* target, float yaw, float pitch, float distance) {
  SetGoal({target ? *target : g_BattleLookAtGoal, yaw, pitch, distance});
}

// The running move is cancelled first so that it cannot write over the new camera. Current is then
// copied from the goal, so a null target means the goal's target for both.
void FxCam_Snap(const Vec3* target, float yaw, float pitch, float distance) {
  FxCam_CancelMove();
  FxCam_SetGoal(target, yaw, pitch, distance);
  SetCurrent(Goal());
}

// The angles start from the goal's because FxCam_AnglesFromEye leaves them untouched when the eye
// lies on the target.
void FxCam_SnapLookAt(const Vec3* target, const Vec3* eye) {
  float yaw = g_BattleCamYawGoal, pitch = g_BattleCamPitchGoal, distance = 0;
  FxCam_AnglesFromEye(target, eye, &yaw, &pitch, &distance);
  FxCam_Snap(target, yaw, pitch, distance);
}

void FxCam_SetGoalLookFromTo(const Vec3* target, const Vec3* eye) {
  float yaw = g_BattleCamYawGoal, pitch = g_BattleCamPitchGoal, distance = 0;
  FxCam_AnglesFromEye(target, eye, &yaw, &pitch, &distance);
  FxCam_SetGoal(target, yaw, pitch, distance);
}

void FxCam_SetChaseDivisors(int lookAt, int angles, int distance) {
  g_BattleCamEase[0] = lookAt;
  g_BattleCamEase[1] = angles;
  g_BattleCamEase[2] = distance;
}

// Moves o->x along the horizontal axis at right angles to the view and ignores o->z. At yaw 0 an x
// of 2 becomes a z of 2.
void FxCam_ViewOffset(Vec3* out, const Vec3* o) {
  *out = Vec3(-std::sin(g_BattleCamYaw) * o->x, std::cos(g_BattleCamPitch) * o->y, std::cos(g_BattleCamYaw) * o->x);
}

// Multiplies v, component by component, with the direction from target to eye. Equal components
// therefore give a step along that line: (5, 5, 5) lies 5 units towards the eye.
void FxCam_ScaleByViewDir(Vec3* out, const Vec3* v) {
  const float cp = std::cos(g_BattleCamPitch);
  *out = Vec3(std::cos(g_BattleCamYaw) * cp * v->x, std::sin(g_BattleCamPitch) * v->y,
              std::sin(g_BattleCamYaw) * cp * v->z);
}

// ---- saved copies ----

void FxScene_SaveColor() { std::memcpy(g_savedColor, g_BattleColorScale, sizeof g_savedColor); }
void FxScene_RestoreColor() { std::memcpy(g_BattleColorScale, g_savedColor, sizeof g_savedColor); }
void FxCam_SaveProjection() {
  g_savedNear = g_BattleNearZ;
  g_savedFar = g_BattleFarZ;
  g_savedFov = g_BattleFov;
}
void FxCam_RestoreProjection() { FxCam_SetProjection(g_savedNear, g_savedFar, g_savedFov); }
void FxCam_SaveGoal() { g_savedGoal = Goal(); }
void FxCam_RestoreGoal() { SetGoal(g_savedGoal); }
// Also replaces a goal saved earlier with FxCam_SaveGoal, just as FxCam_RestoreCamera writes the
// goal back too.
void FxCam_SaveCamera() {
  g_savedCamera = Current();
  FxCam_SaveGoal();
}
void FxCam_RestoreCamera() {
  SetCurrent(g_savedCamera);
  FxCam_RestoreGoal();
}
void FxCam_SaveDivisors() { std::memcpy(g_savedDivisors, g_BattleCamEase, sizeof g_savedDivisors); }
void FxCam_RestoreDivisors() { std::memcpy(g_BattleCamEase, g_savedDivisors, sizeof g_savedDivisors); }

void FxCam_SaveAll() {
  FxScene_SaveColor();
  FxCam_SaveProjection();
  FxCam_SaveCamera();
  FxCam_SaveDivisors();
}
void FxCam_RestoreAll() {
  FxScene_RestoreColor();
  FxCam_RestoreProjection();
  FxCam_RestoreCamera();
  FxCam_RestoreDivisors();
}

// The getters from here on read the saved copies and leave the live camera alone; a null output is
// skipped.
void FxScene_GetSavedColor(float* out4) {
  if (out4) std::memcpy(out4, g_savedColor, sizeof g_savedColor);
}
void FxCam_GetSavedTarget(Vec3* out) {
  if (out) *out = g_savedCamera.target;
}
float FxCam_GetSavedYaw() { return g_savedCamera.yaw; }
float FxCam_GetSavedPitch() { return g_savedCamera.pitch; }
float FxCam_GetSavedDistance() { return g_savedCamera.distance; }
void FxCam_GetSavedProjection(float* nearZ, float* farZ, float* fov) {
  if (nearZ) *nearZ = g_savedNear;
  if (farZ) *farZ = g_savedFar;
  if (fov) *fov = g_savedFov;
}
void FxCam_GetSavedGoal(Vec3* target, float* yaw, float* pitch, float* distance) {
  if (target) *target = g_savedGoal.target;
  if (yaw) *yaw = g_savedGoal.yaw;
  if (pitch) *pitch = g_savedGoal.pitch;
  if (distance) *distance = g_savedGoal.distance;
}
void FxCam_GetSavedDivisors(int* out3) {
  if (out3) std::memcpy(out3, g_savedDivisors, sizeof g_savedDivisors);
}

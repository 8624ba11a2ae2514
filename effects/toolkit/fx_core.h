// The effect toolkit's core: effect flags, the step timer, unit labels, self-freeing sprites and
// screen flashes, the effect camera with its moves, shakes and fades, positional sound, the
// small utilities and the effect model object.
#pragma once

#include <cstdint>

#include "battle/effect_calls.h"
#include "media/d3d_state.h"
#include "media/d3dmath.h"
#include "platform/dsound/dsound.h"
#include "platform/sys/types.h"
#include "world/model.h"

class ISprite;
struct TaskSlot;

// ---- flags ----

extern DWORD g_Fx3D, g_FxPaused, g_FxMoviePlaying;
void Fx_SetRunning(BOOL value);
BOOL Fx_Is3D();
BOOL Fx_IsPaused();
void Fx_SetPaused(BOOL value);
void Fx_SetMoviePlaying(BOOL value);

// ---- work records and the step timer ----

// The timing words that head every effect's work record; records that keep only these (the
// screen shatter's) are this alone.
struct EffectTiming {
  DWORD totalMs;  // since the effect started
  DWORD stepMs;   // since the current step started
  DWORD step;     // from 0
};

// The head of a technique's work record: the timing words, then the starter's six arguments.
struct EffectScript : EffectTiming {
  ISprite** targets;
  DWORD nTargets;
  DWORD targetIndex;  // always 0
  ISprite** casters;
  DWORD nCasters;
  DWORD casterPair;  // acting caster in the low 16 bits, combination partner in the high 16
};

// 0 while the step is shorter than ms; else closes the step (keeping the overshoot only while an
// effect movie plays) and returns 1.
int Fx_StepWait(EffectTiming* record, DWORD ms);
void Fx_NextStep(EffectTiming* record);

// ---- unit labels and motions ----

#define FX_SAVED_LABELS 12
#define FX_LABEL_SIZE 32
extern char g_FxSavedTargetLabels[FX_SAVED_LABELS][FX_LABEL_SIZE];
extern char g_FxSavedCasterLabels[FX_SAVED_LABELS][FX_LABEL_SIZE];
// Per class 1..8 and chant slot 1..10: aria number << 16 | aria loops << 8 | cast loops.
extern const uint32_t ChantTable[8][10];
// "FAINT", "FREEZE", "STONE", then null.
extern const char* const g_FxAilmentLabels[4];

#define FX_FLAGS_LOOP 0x19  // visible, animating, looping
#define FX_FLAGS_ONCE 0x09  // visible, animating, played once

void Fx_SaveUnitLabels(ISprite** targets, int nTargets, ISprite** casters, int nCasters);
void Fx_RestoreTargetLabels(ISprite** targets, int n);
void Fx_RestoreCasterLabels(ISprite** casters, int n);
void Fx_RestoreUnitLabels(ISprite** targets, int nTargets, ISprite** casters, int nCasters);
void Fx_ResetUnitDraw(ISprite** targets, int nTargets, ISprite** casters, int nCasters);
int Fx_PlayTargetLabel(const char* label, ISprite** targets, int i);
int Fx_PlayCasterLabel(const char* label, ISprite** casters, int i);
void Fx_ShowUnits(BOOL show, ISprite** units, int n);
void Fx_PlayAria(ISprite* unit, int slot);
void Fx_PlayCast(ISprite* unit, int slot);
int Fx_PlayLabel(ISprite* unit, const char* label, BOOL loop);
BOOL Fx_StopAtAnimEnd(ISprite* sprite, DWORD ms, DWORD_PTR parameter);
// Average position of n units, and the largest distance from it when outRadius is given. With
// no units: the battle's default target and radius 0.
void Fx_GetGroupCenter(Vec3* outCenter, float* outRadius, ISprite** units, int n);
ISprite* Fx_SpawnLabelled(const char* spriteFile, const char* label, const Vec3* position);
BOOL Fx_DeleteAtAnimEnd(ISprite* sprite, DWORD ms, DWORD_PTR parameter);

// ---- records of self-freeing sprites ----

// One block per sprite pool slot, zeroed when taken, so that a sprite's record never outlives
// the sprite on the heap; later kinds of self-freeing sprites keep their records here too.
#define FX_SPRITE_RECORD_BYTES 128
void* Fx_TakeSpriteRecord(ISprite* sprite);
// Gives a record back; a parameter that is not one of the table's blocks is a heap block.
void Fx_FreeSpriteRecord(DWORD_PTR parameter);
// Whether a sprite carries one of the toolkit's self-freeing callbacks.
BOOL Fx_OwnsSprite(const ISprite* sprite);
int Fx_CountOwnedSprites();

// ---- sprite movers and flashes ----

typedef void (*MoverEndFn)(ISprite* sprite, DWORD ms, struct MoverRecord* record);
struct MoverRecord {
  DWORD durationMs;
  DWORD elapsedMs;
  Vec3 position;
  Vec3 velocity;      // units per second
  Vec3 acceleration;  // units per second squared
  MoverEndFn endFn;   // timed kind only; may be null
};

ISprite* Fx_SpawnTimed(const char* spriteFile, const char* label, DWORD durationMs, const Vec3* position,
                       MoverEndFn endFn);
ISprite* Fx_SpawnTimed0(const char* spriteFile, const char* label, DWORD durationMs, const Vec3* position);
BOOL Fx_TimedSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record);
ISprite* Fx_SpawnMoving(const char* spriteFile, const char* label, const Vec3* position, float vx, float vy,
                        float vz, float ax, float ay, float az);
BOOL Fx_MovingSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record);
ISprite* Fx_SpawnMovingTimed(const char* spriteFile, const char* label, DWORD durationMs, const Vec3* position,
                             float vx, float vy, float vz, float ax, float ay, float az);
BOOL Fx_MovingTimedSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record);
// Colours the whole screen for this frame (a saturating add in two dimensions, an alpha quad in
// three); called from an effect's draw message.
void Fx_ScreenFlash(DWORD argb);
struct LightFlashRecord {
  DWORD totalMs, riseMs;
  int32_t light;
  float r, g, b, a;
};
TaskSlot* Fx_LightFlash(DWORD totalMs, DWORD riseMs, float x, float y, float z, float range, float r, float g,
                        float b, float a);

// ---- effect camera and scene ----

void FxCam_GetBattleTarget(Vec3* out);
float FxCam_GetBattleYaw();
float FxCam_GetBattlePitch();
float FxCam_GetBattleDistance();
void FxCam_ResetToBattle();
void FxScene_ShowField(BOOL show);
void FxScene_SetColor(float r, float g, float b);
void FxScene_GetColor(float* out4);
void FxScene_SetColor4(float r, float g, float b, float a);
void FxCam_SetProjection(float nearZ, float farZ, float fov);
float FxCam_GetNear();
float FxCam_GetFar();
float FxCam_GetFov();
void FxCam_GetTarget(Vec3* out);
float FxCam_GetYaw();
float FxCam_GetPitch();
float FxCam_GetDistance();
void FxCam_GetEye(Vec3* out);
void FxCam_Get(Vec3* outTarget, float* outYaw, float* outPitch, float* outDistance);
void FxCam_Snap(const Vec3* target, float yaw, float pitch, float distance);
void FxCam_SnapLookAt(const Vec3* target, const Vec3* eye);
void FxCam_SetGoal(const Vec3* target, float yaw, float pitch, float distance);
void FxCam_SetGoalLookFromTo(const Vec3* target, const Vec3* eye);
void FxCam_SetChaseDivisors(int lookAt, int angles, int distance);
void FxCam_ViewOffset(Vec3* out, const Vec3* offset);
void FxCam_ScaleByViewDir(Vec3* out, const Vec3* v);
// Yaw, pitch and distance of an eye about a target; an eye on the target keeps yaw and pitch
// as they come in and gives distance 0.
void FxCam_AnglesFromEye(const Vec3* target, const Vec3* eye, float* yaw, float* pitch, float* distance);
Vec3 FxCam_EyeFromAngles(const Vec3& target, float yaw, float pitch, float distance);

void FxCam_SaveAll();
void FxCam_RestoreAll();
void FxScene_SaveColor();
void FxScene_RestoreColor();
void FxCam_SaveProjection();
void FxCam_RestoreProjection();
void FxCam_SaveCamera();
void FxCam_RestoreCamera();
void FxCam_SaveGoal();
void FxCam_RestoreGoal();
void FxCam_SaveDivisors();
void FxCam_RestoreDivisors();
void FxScene_GetSavedColor(float* out4);
void FxCam_GetSavedTarget(Vec3* out);
float FxCam_GetSavedYaw();
float FxCam_GetSavedPitch();
float FxCam_GetSavedDistance();
void FxCam_GetSavedProjection(float* nearZ, float* farZ, float* fov);
void FxCam_GetSavedGoal(Vec3* target, float* yaw, float* pitch, float* distance);
void FxCam_GetSavedDivisors(int* out3);

// ---- camera moves, keyframes, shakes and fades ----

struct CamMoveRecord {
  DWORD durationMs;
  Vec3 startTarget;
  float startYaw, startPitch, startDistance;
  Vec3 endTarget;
  float endYaw, endPitch, endDistance;
  DWORD curve;
  float amplitude;  // the jitter move's
};
// The task of the move that runs now, or null.
extern TaskSlot* g_FxCamMoveTask;

TaskSlot* FxCam_MoveTo(DWORD ms, const Vec3* target, float yaw, float pitch, float distance, DWORD curve);
TaskSlot* FxCam_MoveJitter(DWORD ms, float amplitude, const Vec3* target, float yaw, float pitch, float distance,
                           DWORD curve);
TaskSlot* FxCam_MoveLookFromTo(DWORD ms, const Vec3* target, const Vec3* eye, DWORD curve);
// Sets the running move's duration to 0, so that it ends at its next update without writing.
void FxCam_CancelMove();

void FxCam_SetKeyA(const Vec3* target, float yaw, float pitch, float distance);
void FxCam_SetKeyB(const Vec3* target, float yaw, float pitch, float distance);
void FxCam_SetKeyALookAt(const Vec3* target, const Vec3* eye);
void FxCam_SetKeyBLookAt(const Vec3* target, const Vec3* eye);
void FxCam_GetKeyEyeA(Vec3* out);
void FxCam_BlendKeys(float tTarget, float tYaw, float tPitch, float tDistance);
void FxCam_BlendKeysMode(int mode, float tTarget, float t);
void FxCam_BlendKeysSimple(int mode, float t);

// The units a shake saves: every unit of a battle.
#define FX_SHAKE_UNITS 56
struct FxShakeState {
  BOOL running;
  int mode;  // 0 camera only, 1 units
  Vec3 savedLookAt, savedLookAtGoal;
  ISprite* units[FX_SHAKE_UNITS];
  int unitCount;
  Vec3 unitPositions[FX_SHAKE_UNITS];
};
extern FxShakeState g_FxShake;
TaskSlot* FxCam_Shake(DWORD ms, float amplitude);
TaskSlot* FxCam_ShakeUnits(DWORD ms, float amplitude, ISprite** units, int n);

TaskSlot* FxScene_FadeColor4(DWORD ms, float r, float g, float b, float a);
TaskSlot* FxScene_FadeColorFromTo(DWORD ms, float fr, float fg, float fb, float fa, float tr, float tg, float tb,
                                  float ta);

// ---- positional sound ----

extern LPDIRECTSOUND3DLISTENER g_FxListener;
LPDIRECTSOUND3DLISTENER FxSnd_CreateListener();
void FxSnd_ReleaseListener();
int FxSnd_UpdateListener();
void FxSnd_ResetVelocity();
void FxSnd_SetDistanceFactor(float value);
void FxSnd_SetRolloffFactor(float value);
void FxSnd_SetDopplerFactor(float value);
void FxSnd_SetFactors(float distance, float rolloff, float doppler);
// Hundredths of a decibel of a sound at `percent` under the sound-effect volume setting.
LONG FxSnd_Volume(DWORD percent);

class ISound3D {
 public:
  LPDIRECTSOUNDBUFFER buffer;
  LPDIRECTSOUND3DBUFFER buffer3D;
  float minDistance;
  float maxDistance;
  DWORD volume;
  DWORD positionReset;

  ISound3D();
  int Load(const char* name);
  void Play(BOOL loop);
  void SetPosition(const Vec3* position);
  void SetPositionXYZ(float x, float y, float z);
  void SetVolume(DWORD percent);
  void SetMinDistance(float value);
  void SetMaxDistance(float value);
  void Silence();
  // Stops the sound, gives its buffers back and frees the object.
  int Release();
};
int FxSnd_Create(const char* name, ISound3D** out);
void FxSnd_PlayAt(const char* name, const Vec3* position);
// Live ISound3D objects (tests).
int FxSnd_LiveCount();

// ---- utilities ----

void Fx_SetBlendMode(int preset, BOOL zEnable);
int Fx_GetBlendMode();
void Fx_RestoreRenderStates();
DWORD Fx_ElementColour(int element, float alpha);
float Fx_Random01();
void Fx_RandomDirection(Vec3* out);
void Fx_RandomAxisDirection(Vec3* out, BOOL useX, BOOL useY, BOOL useZ);
float Fx_Ease(DWORD curve, float t);
DWORD Fx_TicksCrossed(DWORD period, DWORD totalMs, DWORD ms);
void Fx_RandomSpread(DWORD* times, DWORD spanMs, int n);
int Fx_TakeDueTime(DWORD* times, int i, DWORD nowMs);
int Fx_RotationBetween(Vec3* outAxis, float* outAngle, const Vec3* from, const Vec3* to);
void Fx_RotationMatrixBetween(D3DMATRIX* out, const Vec3* from, const Vec3* to);
int Fx_OrthoBasis(Vec3* outDir, Vec3* outUp, const Vec3* dir, const Vec3* up);
void Fx_OrientMatrix(D3DMATRIX* out, const Vec3* modelForward, const Vec3* modelUp, const Vec3* direction,
                     const Vec3* up);
void Fx_AxisAngleMatrix(D3DMATRIX* out, const Vec3* translation, const Vec3* axis, float angle, const Vec3* scale);
// Screen pixels of a world point; 0 (out and depth zero) when the point lies at or behind the
// eye or the result is not finite, and callers skip it.
BOOL Fx_ProjectToScreen(Vec3* out, const Vec3* point, const D3DMATRIX* world, float* outDepth);
void Fx_ScreenScale(float* out, const D3DMATRIX* projection);

// ---- effect model ----

class IEffectModel {
 public:
  IModelBase base;
  Vec3 position;
  Vec3 scale;
  D3DMATRIX matrix;

  IEffectModel();
  void Delete();
  int Draw();
  void GetPosition(Vec3* out) const;
  void SetPosition(float x, float y, float z);
  void SetPositionXYZ(float x, float y, float z);
  void GetScale(Vec3* out) const;
  void SetScale(float x, float y, float z);
  void SetScaleXYZ(float x, float y, float z);
  void AddScale(float x, float y, float z);
  void GrowScale(const Vec3* v);
  void GetMatrix(float* out16) const;
  void SetMatrix(const float* m16);
  void RotateAxis(const Vec3* axis, float angle);
  void SetRotationVectors(const Vec3* modelForward, const Vec3* modelUp, const Vec3* direction, const Vec3* up);
  void Rotate(BOOL post, const Vec3* axis, float angle);
  void Orient(BOOL post, const Vec3* modelForward, const Vec3* modelUp, const Vec3* direction, const Vec3* up);
  void TransformVector(Vec3* out, float x, float y, float z) const;
  void Move(BOOL world, const Vec3* v);
  void MoveXYZ(BOOL world, float x, float y, float z);
};
int Fx_CreateModel(const char* name, IEffectModel** out);

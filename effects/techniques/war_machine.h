// WarMachine (effect id 18): the two-caster technique whose scene is a machine of models in a
// forest that fires missiles, shells and a cannon, then a rain of missiles on the targets; its
// record, the starter and frame procedure, and the scene parts they call.
#pragma once

#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "platform/dsound/dsound.h"

class ISprite;
class IEffectModel;
struct IDDSurface;
struct EffectPrimitive;

#define WAR_MACHINE_PARTS 17
#define WAR_MACHINE_TREES 48
#define WAR_MACHINE_SHOTS 8
#define WAR_MACHINE_RAIN 16

// The part slots in drawing order.
enum WarMachinePart {
  WM_FEELER, WM_EYE1, WM_EYE2, WM_BODY, WM_BODY2, WM_WING1, WM_WING2, WM_LEG1, WM_LEG2,
  WM_GUN_RIGHT, WM_GUN_LEFT, WM_CANNON_A, WM_CANNON_B, WM_POD_RIGHT_1, WM_POD_RIGHT_2, WM_POD_LEFT_1, WM_POD_LEFT_2,
};

// The shots of one kind: count is the index of the last shot fired (0 when empty); entries
// 0 .. min(count, 8) - 1 are live. Each stands for a pair of shots, the second at x negated.
struct TechWarMachineShotList {
  DWORD count;
  Vec3 position[WAR_MACHINE_SHOTS];
  Vec3 velocity[WAR_MACHINE_SHOTS];
};

struct TechWarMachineRecord : EffectScript {
  Vec3 cannonSlideA, cannonSlideB;
  Vec3 chargePos, chargeSize;
  float chargeLevel;  // 0 hides the ball
  IDDSurface* chargeTexture;
  TechWarMachineShotList missiles, shells;
  IDDSurface* shellTexture;
  DWORD counter;  // once-flag of a step, then the index of the next shot
  IEffectModel* parts[WAR_MACHINE_PARTS];
  IEffectModel* flyingMissile;
  IEffectModel *sky, *backdrop, *tree, *forest;
  float backdropDepth[WAR_MACHINE_TREES], backdropYaw[WAR_MACHINE_TREES];
  Vec3 farTreePos[WAR_MACHINE_TREES];
  float farTreeYaw[WAR_MACHINE_TREES];
  DWORD nearTreeFallen[WAR_MACHINE_TREES];
  Vec3 nearTreePos[WAR_MACHINE_TREES];
  int32_t nearTreeAngle[WAR_MACHINE_TREES];  // whole degrees
  float nearTreeYaw[WAR_MACHINE_TREES], nearTreeTilt[WAR_MACHINE_TREES], nearTreeFallSpeed[WAR_MACHINE_TREES];
  IDDSurface* crossTexture;
  ISprite* lightSprite;
  Vec3 lightStart;
  LPDIRECTSOUNDBUFFER loopSoundA, loopSoundB;
  IDDSurface* preloadTextures[4];
  ISprite* preloadSprites[3];
  // The missile sprites of the rain still falling, by index - 1; each clears its own entry when
  // it bursts, and destroy releases those left.
  ISprite* rain[WAR_MACHINE_RAIN];
};

// A falling missile sprite's record, in its sprite's block of the toolkit's table.
struct WarMachineRainData {
  TechWarMachineRecord* record;  // the owner, whose slot the burst clears
  DWORD elapsedMs;
  DWORD index;   // 1 .. 16
  DWORD damage;  // the first of the rain makes the targets play their damage motion
};

TechWarMachineRecord* TechWarMachineRecord_Init(TechWarMachineRecord* r);
TaskSlot* TechWarMachine_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                               int casterPair);
int TechWarMachine_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechWarMachine_PlayChargeSounds();

// ---- machine ----

void TechWarMachine_DrawScene(TechWarMachineRecord* r, Vec3 p);
void TechWarMachine_UnfoldWings(TechWarMachineRecord* r, float t);
void TechWarMachine_ReleaseModels(TechWarMachineRecord* r);
// A model of the model folder, null when it does not load.
IEffectModel* TechWarMachine_LoadModel(const char* name);

// ---- backdrop and forest ----

void TechWarMachine_SpawnBackdrop(TechWarMachineRecord* r);
void TechWarMachine_DrawBackdrop(TechWarMachineRecord* r);
void TechWarMachine_SpawnForest(TechWarMachineRecord* r);
void TechWarMachine_DrawForest(TechWarMachineRecord* r);
void TechWarMachine_FellTrees(TechWarMachineRecord* r, DWORD stepMs, DWORD dtMs);

// ---- smoke ----

TaskSlot* TechWarMachine_SpawnSmoke(DWORD ms, Vec3 position, float s);
TaskSlot* TechWarMachine_SpawnDebris(DWORD ms, Vec3 position, Vec3 velocity, float s);
int TechWarMachine_SmokeUpdate(TaskSlot* task, EffectPrimitive* billboard, DWORD dtMs);

// ---- shots ----

void TechWarMachine_LaunchMissile(TechWarMachineRecord* r, DWORD k);
void TechWarMachine_FireShell(TechWarMachineRecord* r, DWORD k);
void TechWarMachine_UpdateMissiles(TechWarMachineRecord* r, DWORD stepMs, DWORD dtMs);
void TechWarMachine_UpdateShells(TechWarMachineRecord* r, DWORD dtMs);
void TechWarMachine_DrawMissiles(TechWarMachineRecord* r, Vec3 p);
void TechWarMachine_DrawShells(TechWarMachineRecord* r, Vec3 p);
void TechWarMachine_DrawStreak(Vec3 p, Vec3 v, Vec3 eye);

// ---- charge and cannon ----

void TechWarMachine_StartCharge(TechWarMachineRecord* r, DWORD ms, Vec3 position);
void TechWarMachine_DrawCharge(TechWarMachineRecord* r, Vec3 p);
void TechWarMachine_FireCannon(TechWarMachineRecord* r, Vec3 p);

// ---- missile rain ----

ISprite* TechWarMachine_SpawnMissileSprite(TechWarMachineRecord* r, DWORD k);
BOOL TechWarMachine_MissileSpriteUpdate(ISprite* sprite, DWORD dtMs, DWORD_PTR data);
// Releases the rain's sprites still falling with their records (the effect's destroy).
void TechWarMachine_ReleaseRain(TechWarMachineRecord* r);

// ---- glint ----

void TechWarMachine_DrawGlint(TechWarMachineRecord* r, Vec3 position, float w, float t);
void TechWarMachine_RotateVectorZ(Vec3* out, const Vec3* v, float angle);

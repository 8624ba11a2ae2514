// The effect toolkit's and the technique effects' operations that the battle calls; they are
// defined above the battle, in the effect folders.
#pragma once

#include "media/d3dmath.h"
#include "platform/sys/types.h"

class ISprite;
struct TaskSlot;

// 1 while a technique effect runs; the battle waits on it.
extern DWORD g_FxRunning;
BOOL Fx_IsRunning();
// The effects draw through Direct3D (1) or take their two-dimensional paths (0).
void Fx_Set3D(BOOL on);
// 1 while an effect movie overlay is open.
BOOL Fx_IsMoviePlaying();
// The battle's default camera, to which the effects return.
struct FxCamDefaults {
  Vec3 lookAt;
  float yaw, pitch, distance;
};
extern FxCamDefaults g_FxCamDefaults;
void FxCam_SetBattleDefaults(const float* lookAt, float yaw, float pitch, float distance);
// Fades the colour scale's r, g and b to the values over ms; the task or null.
TaskSlot* FxScene_FadeColor(DWORD ms, float r, float g, float b);
// What outlives an effect's tasks: releases every self-freeing effect sprite, clears the running,
// paused and movie flags, the camera move handle and the shake state, and releases the sound
// listener. The camera is left to the next set-up. EndBattle calls it after Task_DestroyAll.
void Fx_ReleaseAll();

// The effect parts the battle starts itself; each returns its task, or null when nothing started.
// Smoke puffs from one point to the other; mode 1 is the reversed, sweeping stream.
TaskSlot* Fx_SmokeRed(Vec3 from, Vec3 to, int mode);
TaskSlot* Fx_SmokeGreen(Vec3 from, Vec3 to, int mode);
TaskSlot* Fx_SmokeGrey(Vec3 from, Vec3 to, int mode);
TaskSlot* Fx_SmokePurple(Vec3 from, Vec3 to, int mode);
// An explosion shot flying from one point to the other.
TaskSlot* Fx_Boom(Vec3 from, Vec3 to);
// An element aura 0.4 above the unit's sprite.
TaskSlot* Fx_ElementAuraAtUnit(ISprite* unit, int colour);
// A shock ring expanding from the point round the direction; (0, 0, 0) faces the camera.
TaskSlot* Fx_SpawnFlashRing(float x, float y, float z, float dx, float dy, float dz, float vOuter, int colour);
// A branching electric arc at the point for ms milliseconds.
TaskSlot* Fx_SpawnElectricArc(DWORD ms, Vec3 pos, float size);

// The technique effects the battle starts directly (ids 200 to 203, the spell hit, the hit
// spark); null makes the battle perform the plain action.
TaskSlot* Tech200_Start(ISprite** targets, int nTargets, Vec3 side);
TaskSlot* Tech201_Start(ISprite** targets, int nTargets, ISprite* actor);
TaskSlot* TechIceWallUnit_Start(ISprite* target);
TaskSlot* TechUnitRing_Start(ISprite* target);
TaskSlot* TechSpellHit_Start(float x, float y, float z, int colour);
void Fx_HitSparkAtUnit(ISprite* unit, int colour);

// The battle's count of a hit the running effect shows; effects call it once per hit.
void EffectImpact();

// The technique starters: entries 0 to 20 serve effect ids 1 to 21 (targets, count, 0, casters,
// count, caster pair), entries 21 to 41 the ids 100 to 120 (units, count).
typedef TaskSlot* (*TechStart6)(ISprite** targets, int nTargets, int targetIndex, ISprite** casters,
                                int nCasters, int casterPair);
typedef TaskSlot* (*TechStart2)(ISprite** units, int nUnits);
#define TECHNIQUE_TABLE_SIZE 42
struct TechniqueEffectEntry {
  TechStart6 six;
  TechStart2 two;
};
extern TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE];

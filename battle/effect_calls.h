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
void Fx_SpawnFlashRing(float x, float y, float z, float ax, float ay, float az, float scale, int colour);
void Fx_SpawnElectricArc(DWORD ms, float x, float y, float z, float scale);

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

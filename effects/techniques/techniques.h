// The technique effects' starters and frame procedures, and the pieces that more than one
// technique shares.
#pragma once

#include "effects/techniques/protocol.h"

struct IDDSurface;

// ---- the effect table's six-argument techniques ----

// Light burst (effect id 1).
TaskSlot* Tech01_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair);
int Tech01_Frame(TaskSlot* task, UINT message, DWORD ms);
// Electric burst (effect id 4).
TaskSlot* Tech04_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair);
int Tech04_Frame(TaskSlot* task, UINT message, DWORD ms);
// Thunderstorm (effect id 5).
TaskSlot* Tech05_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair);
int Tech05_Frame(TaskSlot* task, UINT message, DWORD ms);
// Crimson burst (effect id 9).
TaskSlot* Tech09_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair);
int Tech09_Frame(TaskSlot* task, UINT message, DWORD ms);
// The caster's end callback while it fades: it stays on the fade's last pattern.
BOOL Tech09_HoldAtEnd(ISprite* sprite, DWORD ms, DWORD_PTR parameter);
// Spark bolt (effect id 12).
TaskSlot* TechSparkBolt_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                              int casterPair);
int TechSparkBolt_Frame(TaskSlot* task, UINT message, DWORD ms);
// Radiant blast (effect id 13).
TaskSlot* Tech13_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair);
int Tech13_Frame(TaskSlot* task, UINT message, DWORD ms);

// The vector member of the spark techniques' records (4, 5 and 9), zeroed.
void SparkRecord_Init(Vec3* member);

// ---- the spell hit and the hit spark ----

struct SpellHitRecord : EffectTiming {
  Vec3 point;
  DWORD colour;
  DWORD shakeStarted;
  DWORD flashSounds;  // 0 to 3 of the white flashes' sounds played
  LPDIRECTSOUNDBUFFER loopBuffer;
  ISprite* lightKeeper;
  ISprite* explosionKeeper;
  DWORD arcShake;  // the long light shake of step 1 started
};
void SpellHitRecord_Init(Vec3* member);
int TechSpellHit_Frame(TaskSlot* task, UINT message, DWORD ms);
// A staged sphere growing from 1.5 to 3.0 over half of ms, holding a quarter, shrinking to 0;
// null without Direct3D.
TaskSlot* Fx_SpawnSpellSphere(DWORD ms, float x, float y, float z, float scroll, DWORD colour, int blend,
                              const char* texture);
// One frame (t of T, dt long) of a field of explosions swelling out of the point.
void Fx_SpawnExplosionSphere(DWORD T, DWORD t, DWORD dt, float x, float y, float z, int size);
// A white screen flash rising and falling inside the window (from, to) at t; draw message only.
void Fx_FlashWindow(DWORD from, DWORD to, DWORD t);
void Fx_HitSpark(float x, float y, float z, int colour);

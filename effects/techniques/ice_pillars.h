// The growing ice and earth pillars, the sprites in their place without Direct3D and the element
// light sprites, shared by the ice, earth and element techniques.
#pragma once

#include "core/task.h"
#include "effects/toolkit/fx_core.h"

class ISprite;
struct IDDSurface;
struct EffectPrimitive;
struct SphereRecord;

// How a pillar grows: scale per second and the scale growth stops at; scroll 0 leaves the
// texture and the vertex alpha alone; soundFlag makes the end loud (set per pillar).
struct PillarPreset {
  Vec3 speed;
  Vec3 maxSize;
  float scroll;
  DWORD soundFlag;
};
extern PillarPreset g_PillarPresetXS, g_PillarPresetS, g_PillarPresetM, g_PillarPresetL;
// Alternate pillars of the trail and the field play their sound; the value carries over to the
// next use.
extern int g_IceTrailSoundToggle;
extern int g_IceFieldSoundToggle;

// A pillar along the axis for lifetimeMs; the preset is copied.
void Fx_IcePillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs,
                  const PillarPreset* preset, DWORD soundFlag);
void Fx_RockPillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs,
                   const PillarPreset* preset, DWORD soundFlag);
int Fx_PillarUpdate(TaskSlot* task, EffectPrimitive* sphere, DWORD dtMs);
// Moves the texture up the pillar by scroll per second and fades the vertices toward its foot.
void Fx_ScrollPillarTexture(SphereRecord* sphere, DWORD dtMs, float scroll);

void Fx_FreezeSprite(DWORD durationMs, float x, float y, float z, DWORD big);
void Fx_RockSprite(DWORD durationMs, float x, float y, float z, DWORD big);
void Fx_FreezeEndSmall(ISprite* sprite, DWORD ms, MoverRecord* record);
void Fx_FreezeEndBig(ISprite* sprite, DWORD ms, MoverRecord* record);
void Fx_RockEndSmall(ISprite* sprite, DWORD ms, MoverRecord* record);
void Fx_RockEndBig(ISprite* sprite, DWORD ms, MoverRecord* record);

// The light of element 0..8 playing "L" at the position (8 subtractive, the rest additive); the
// caller releases it. Null for another element or when it fails to load.
ISprite* Fx_ElementLightSprite(float x, float y, float z, DWORD element, int alpha);
void Fx_MoveLightSprite(ISprite* sprite, float x, float y, float z, int alpha);

// The work record of the ice trail and the ice field.
struct IceTrailRecord : EffectScript {
  DWORD counter;     // pillar or tick counter of the step
  DWORD travelMs;    // of the travel step
  ISprite* light;    // the field's chant light
  IDDSurface* texture;  // the pillars' texture, held so that they find it cached
  ISprite* preload[4];
};

// The work record of the ice prison: its unit lists stay empty.
struct IceWallUnitRecord : EffectScript {
  DWORD counter;
  ISprite* target;
  IDDSurface* texture;
  ISprite* preload[5];
};

TaskSlot* TechIceTrail_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                             int casterPair);
int TechIceTrail_Frame(TaskSlot* task, UINT message, DWORD ms);
TaskSlot* TechIceField_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                             int casterPair);
int TechIceField_Frame(TaskSlot* task, UINT message, DWORD ms);
// TechIceWallUnit_Start is the battle's call (battle/effect_calls.h).
int TechIceWallUnit_Frame(TaskSlot* task, UINT message, DWORD ms);

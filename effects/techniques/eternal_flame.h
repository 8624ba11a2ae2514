// EternalFlame (effect id 8): two casters' combination in which a flaming phoenix flies through
// cloud layers, climbs, rolls, turns over and dives through the camera onto the targets; the
// record, the score and the sky scene's parts (sheath, flame puffs, wing ribbons, star rain,
// fall cone).
#pragma once

#include "effects/techniques/cloud_ring.h"
#include "effects/techniques/protocol.h"

#define PHOENIX_GHOSTS 6
#define PHOENIX_WING_POINTS 6

struct TechEternalFlameRecord : EffectScript {
  Vec3 ghostPos[PHOENIX_GHOSTS];  // slot 0 the newest afterimage
  D3DMATRIX ghostMatrix[PHOENIX_GHOSTS];
  DWORD ghostStamp[PHOENIX_GHOSTS];  // totalMs of the slot's last sample; 0 while empty
  float diveSpeed;                   // units per ms of the dive
  float savedYaw, savedPitch;        // the camera's at the end of the cruise
  IEffectModel* phoenix;
  TaskSlot* sheath;
  TaskSlot* clouds[4];
  TaskSlot* starRain;
  TaskSlot* fallCone;
  ISound3D* loopSounds[3];   // the wind, then the two dive roars
  IDDSurface* textures[3];   // held so that the shared parts find them loaded
  ISprite* preloaded[2];     // the same, hidden
};
// Constructs the vector and matrix members (zeroed).
void TechEternalFlameRecord_Init(TechEternalFlameRecord* r);

TaskSlot* TechEternalFlame_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                 int casterPair);
int TechEternalFlame_Frame(TaskSlot* task, UINT message, DWORD ms);
// Flame columns and bands at the centre, and the landing's sounds.
void TechEternalFlame_Impact(DWORD ms, Vec3 centre, int colourA, int colourB);

// ---- the phoenix's parts ----

// The wing points in model units before the scale: right inner, middle, outer (the left wing is
// the same with x negated); the phoenix's scale.
extern const Vec3 g_PhoenixWingModelPoints[3];
extern const Vec3 g_PhoenixScale;
// Wing-ribbon state: the clock summed by _ModelFlames, its value at the previous call (0 after a
// reset) and the wing points of that call. One effect runs at a time.
extern DWORD g_PhoenixWingClock;
extern DWORD g_PhoenixWingLastClock;
extern Vec3 g_PhoenixWingPrev[PHOENIX_WING_POINTS];

// An additive orange sphere of "effect06.bmp" (rings 0 to 10 of 16) stretched along the flight.
TaskSlot* TechEternalFlame_CreateSheath(Vec3 position, Vec3 direction, Vec3 scale);
int TechEternalFlame_SheathUpdate(TaskSlot* task, EffectPrimitive* sphere, DWORD ms);
// Puts the sheath behind the phoenix along its forward direction; nothing for a null sheath.
void TechEternalFlame_FollowModel(IEffectModel* phoenix, TaskSlot* sheath);
// Seven flame puffs per 10 ms of the step from the wing edges (Direct3D only).
void TechEternalFlame_FlameTrail(TechEternalFlameRecord* r, DWORD stepMs, DWORD ms);
// A random point on a wing edge in scaled model units, not yet turned.
Vec3* TechEternalFlame_RandomWingPoint(Vec3* out);
// The six wing points' world positions, in the order right inner, middle, outer, left ones.
void TechEternalFlame_WingPoints(const IEffectModel* phoenix, Vec3* out6);
// Ribbons of fading flame between this call's wing points and the previous call's (Direct3D).
void TechEternalFlame_ModelFlames(TechEternalFlameRecord* r, DWORD ms);
void TechEternalFlame_ResetWingTrail();
void TechEternalFlame_WingQuad(Vec3 a, Vec3 b, Vec3 previousA, Vec3 previousB);
int TechEternalFlame_WingQuadUpdate(TaskSlot* task, EffectPrimitive* triangle, DWORD ms);

// ---- the sky's parts ----

// A 3000 x 3000 grid of "star02.bmp", unlit, transparent until a cloud-ring level is set.
TaskSlot* TechEternalFlame_StarRain(Vec3 position, float repeat, Vec3 direction);
int TechEternalFlame_StarRainUpdate(TaskSlot* task, EffectPrimitive* grid, DWORD ms);
// A cone of "fall.bmp" from the eye along the view, fading in while its streaks flow (once per
// update) toward the viewer.
TaskSlot* TechEternalFlame_Fall(DWORD ms, float height, float radius, float flow);
int TechEternalFlame_FallUpdate(TaskSlot* task, EffectPrimitive* ring, DWORD ms);
// Adds the offset to a grid's position; nothing for a null task or one that is no grid.
void TechEternalFlame_MoveGrid(TaskSlot* grid, Vec3 offset);
// The same, then the cloud layer's alpha at the level.
void TechEternalFlame_MoveCloudFade(TaskSlot* grid, Vec3 offset, float level);

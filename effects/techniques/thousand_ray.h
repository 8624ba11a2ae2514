// ThousandRay (effect id 7): two casters' combination in which a storm of bolts gathers on a
// glowing point between cloud layers, a ribbon of light and twelve spiralling comets shoot out of
// it, and falling strikes burst on the targets; the record, the score and the storm's own parts
// (glyph squares, in-flying rays, the growing flash, beams, strikes, burst spheres and the
// steering of the ribbon and the comets).
#pragma once

#include "effects/techniques/cloud_ring.h"
#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx_strike.h"

#define THOUSAND_RAY_BOLTS 8
#define THOUSAND_RAY_BIG_BOLTS 4
#define THOUSAND_RAY_CONVERGING 6
#define THOUSAND_RAY_STRIKES 12
#define THOUSAND_RAY_COMETS 12
#define THOUSAND_RAY_TEXTURES 5

struct TechThousandRayRecord : EffectScript {
  // Step milliseconds at which each part of the storm and each strike fires; 0 once fired.
  DWORD boltTimes[THOUSAND_RAY_BOLTS];
  DWORD bigBoltTimes[THOUSAND_RAY_BIG_BOLTS];
  DWORD convergeTimes[THOUSAND_RAY_CONVERGING];
  DWORD strikeTimes[THOUSAND_RAY_STRIKES];
  Vec3 centre;  // of the sky scene
  TaskSlot* clouds[4];
  TaskSlot* ribbon;
  TaskSlot* comets[THOUSAND_RAY_COMETS];
  ISound3D* windSound;
  ISound3D* ribbonSound;
  ISound3D* cometSounds[THOUSAND_RAY_COMETS];
  IDDSurface* textures[THOUSAND_RAY_TEXTURES];  // held so that the shared parts find them loaded
  ISprite* preloaded[2];                        // the same, hidden
};
// Constructs the vector member (zeroed).
void TechThousandRayRecord_Init(TechThousandRayRecord* r);

TaskSlot* TechThousandRay_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                int casterPair);
int TechThousandRay_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- glyphs: a fading square of "9++.bmp" flat in the x-z plane where a bolt cracks out ----

struct TechThousandRayGlyphRecord {
  DWORD lifetimeMs;
  Vec3 position;
  float halfSize;
  IDDSurface* texture;
};
void TechThousandRayGlyphRecord_Init(TechThousandRayGlyphRecord* g);
// Null when no task is free or the record cannot be had.
TaskSlot* TechThousandRay_SpawnGlyph(DWORD ms, Vec3 position, float halfSize);
// Updates do nothing; the draw ends the task once its elapsed time passes the lifetime.
int TechThousandRay_GlyphProc(TaskSlot* task, UINT message, DWORD ms);
// The glyph's four vertices (a strip) at its age: white, its alpha falling linearly to 0.
void TechThousandRay_BuildGlyph(D3DLVERTEX v[4], const TechThousandRayGlyphRecord* g, DWORD elapsedMs);

// ---- billboards ----

// A spark of "05.bmp" flying from a random point of the sphere of radius r about c into c.
void TechThousandRay_SpawnInRay(DWORD ms, Vec3 c, float radius, float size);
int TechThousandRay_InRayUpdate(TaskSlot* task, EffectPrimitive* billboard, DWORD ms);
// A glow of "05.bmp" at p whose scale grows linearly from `from` to `to` over its life.
void TechThousandRay_SpawnGrowFlash(DWORD ms, Vec3 p, Vec3 from, Vec3 to);
int TechThousandRay_GrowFlashUpdate(TaskSlot* task, EffectPrimitive* billboard, DWORD ms);
// A pillar of light w wide and h high standing on p; "05a.bmp" without Direct3D.
void TechThousandRay_SpawnBeam(DWORD ms, Vec3 p, float w, float h);
// The beam's width opens to 0.8 in the first eighth of its life, widens to 0.9 by the half, then
// jumps to full and narrows to nothing; its texture scrolls with Direct3D.
int TechThousandRay_BeamUpdate(TaskSlot* task, EffectPrimitive* billboard, DWORD ms);
// The beam's width factor at e of a life of L milliseconds.
float TechThousandRay_BeamWidth(DWORD e, DWORD L);

// ---- strikes and spheres ----

// A comet falling from f onto s along d with Direct3D; without, the burst at s at once.
void TechThousandRay_StrikeBolt(Vec3 from, Vec3 to, Vec3 direction);
// Null without Direct3D; else a staged sphere of "effect06.bmp" swelling at p.
TaskSlot* TechThousandRay_SpawnBurstSphere(DWORD ms, Vec3 p, float scroll, DWORD colour);

// ---- steering of the ribbon and the comets (0 ends the flight) ----

// The comets' state: homing point h, axis point a, chaser c and the chaser's direction e.
struct WobbleState {
  Vec3 h, a, c, e;
};
void WobbleState_Init(WobbleState* w);
// Flies the head at 100 units a second, turning toward the target point; over 4100 ms it ends.
int TechThousandRay_HomingUpdate(TaskSlot* task, RibbonRecord* ribbon, DWORD ms);
// The homing flight with the head displaced by a chaser that circles a point drifting along the
// start-to-target axis: the comet spirals about its path.
int TechThousandRay_WobbleUpdate(TaskSlot* task, RibbonRecord* comet, DWORD ms);
// Falls one direction length per 10 ms; bursts in the update that reaches the target's height
// and ends, with its sounds, in the next.
int TechThousandRay_StrikeUpdate(TaskSlot* task, RibbonRecord* comet, DWORD ms);

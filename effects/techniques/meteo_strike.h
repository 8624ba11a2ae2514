// The falling-model strikes (effect ids 6 and 16): a model falling through a starry sky, then
// through two discs of cloud, onto the targets; without Direct3D a movie stands in for the scene.
#pragma once

#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"

#define METEO_CLOUD_RINGS 5
#define METEO_TEXTURES 5

struct TechMeteoStrikeRecord : EffectScript {
  char modelName[32];        // the sky fall's model
  char secondModelName[32];  // the model that replaces it at the landing
  float sizeFactor;          // scales the funnel's radius
  IEffectModel* faller;
  IEffectModel* orb;
  TaskSlot* skySphere;
  TaskSlot* spiral;
  TaskSlot* cloudDisc[METEO_CLOUD_RINGS];
  TaskSlot* upperCloudDisc[METEO_CLOUD_RINGS];
  float spiralAlpha;
  ISound3D* windSound;
  ISound3D* landingSound;
  IDDSurface* textures[METEO_TEXTURES];
  ISprite* preloaded;
};

// Set once the wind has been raised to full volume in step 10; one effect runs at a time.
extern DWORD g_MeteoWindRaised;

TaskSlot* TechMeteoStrike_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                int casterPair);
TaskSlot* TechMonsterStrike_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters,
                                  int nCasters, int casterPair);
int TechMeteoStrike_Frame(TaskSlot* task, UINT message, DWORD ms);
// The star sphere's update: it lives until FxPrim_Stop.
int TechMeteoStrike_SphereAlive(TaskSlot* task, EffectPrimitive* sphere, DWORD ms);
// Spins and moves the faller by v (units per second) over ms; with `trail` the funnel follows
// it and flame puffs burst from it (Direct3D only).
void TechMeteoStrike_Fall(TechMeteoStrikeRecord* r, Vec3 v, DWORD stepMs, DWORD ms, int trail);
void TechMeteoStrike_CreateCloudDisc(TaskSlot** h, Vec3 centre, float size, float grey);
void TechMeteoStrike_DrawCloudDisc(TaskSlot** h);
void TechMeteoStrike_GrowCloudDisc(TaskSlot** h, DWORD ms, Vec3 centre, float rate);
void TechMeteoStrike_CollapseCloudDisc(TaskSlot** h, DWORD ms, Vec3 centre, float closeRate, float growthRate);
// Moves one ring and fades its edges by their height about y0; the inner radius less the outer
// (1.0 for a null task). A ring whose result is 0 or more ends at its next update.
float TechMeteoStrike_UpdateCloudRing(TaskSlot* task, float y0, float dy, float dInnerHeight, float dInnerRadius,
                                      float dGrowth);

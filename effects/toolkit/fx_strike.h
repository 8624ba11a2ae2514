// The parts of the heavy strikes: spheres that burst into shards, the amulet chain, staged
// spheres of light and the sparkle, ground shadows, dust clouds, the great impact flash, the
// explosion field, and comets and ribbons flown by a mover of the caller's.
#pragma once

#include <cstdint>

#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_prim.h"

class ISprite;
struct TaskSlot;

// ---- sphere shatter ----

#define FX_SHATTER_INDEX_MAX 3072

// The triangle list of the last sphere shape shattered, shared by every shatter.
struct ShatterIndexTable {
  uint16_t indices[FX_SHATTER_INDEX_MAX];
  uint16_t count;
  int32_t segments, rings, firstRing, lastRing;  // (17, 17, 17, 17) until the first build
};
extern ShatterIndexTable g_ShatterIndices;

// User data of a shard triangle.
struct ShardData {
  Vec3 velocity;  // units per millisecond
  Vec3 spin;      // per millisecond
  float alpha;    // the sphere's colour alpha / 255
};

// A flying, tumbling triangle for every face of the sphere's mesh; 0 when its vertex buffer
// cannot be locked.
int FxPrim_ShatterSphere(SphereRecord* sphere);
int Fx_ShardTriangleMove(TaskSlot* task, EffectPrimitive* triangle, DWORD dtMs);

// ---- amulet chain ----

struct AmuletLinkRecord {
  ISprite* sprite;
  Vec3 from, to;
  DWORD index, count;
  DWORD lifetime;  // ms
  DWORD spawner;   // the head of a trail: only it spawns the links behind it
};
void AmuletLinkRecord_Init(AmuletLinkRecord* r);
struct AmuletThrowRecord {
  ISprite* unit;
  Vec3 corners[4];
  DWORD linksThrown, boltsDrawn;
};

TaskSlot* Fx_SpawnAmuletLink(Vec3 from, Vec3 to, DWORD index, DWORD count, DWORD lifetime);
int Fx_AmuletLinkTask(TaskSlot* task, UINT message, DWORD ms);
TaskSlot* Fx_AmuletThrowStart(ISprite* unit, Vec3 direction);
int Fx_AmuletThrowTask(TaskSlot* task, UINT message, DWORD ms);

// ---- staged spheres and sparkle ----

#define FX_SPHERE_FADE 1     // cubic fade-out during stage 3
#define FX_SPHERE_SHATTER 2  // bursts into shards when it ends

// User data of a sphere driven by Fx_StagedSphereUpdate (ten 32-bit fields).
struct StagedSphereData {
  DWORD stage1Ms, stage2Ms, stage3Ms;
  float scale0, scale1, scale2;
  float scrollSpeedV;  // texture v per second
  float alphaTop, alphaBottom;  // alpha factors at local height +1 and -1
  DWORD sphereFlags;
};
static_assert(sizeof(StagedSphereData) == 40, "ten words");

// params->user is a malloc'd StagedSphereData (taken over, freed with the sphere).
TaskSlot* Fx_SpawnEffectSphere(const SphereParams* params, const char* texture);
TaskSlot* Fx_SpawnEffectSphereWith(SphereParams* params, const StagedSphereData* data, const char* texture);
TaskSlot* Fx_SpawnEffect06Sphere(const SphereParams* params);
TaskSlot* Fx_SpawnEffect06SphereWith(SphereParams* params, const StagedSphereData* data);
// Colour codes 0 to 7 of the flash table; another code makes nothing.
TaskSlot* Fx_SpawnEffect06Rise(float x, float y, float z, Vec3 direction, int colour);
TaskSlot* Fx_SpawnEffect06RiseAtUnit(ISprite* unit, Vec3 direction, int colour);
TaskSlot* Fx_SpawnEffect06BallAtUnit(ISprite* unit, int colour);
// Lives until FxPrim_Stop.
TaskSlot* Fx_SpawnEffect06Spiral(float x, float y, float z, float dx, float dy, float dz, float radius, float depth,
                                 DWORD colour);
// Fades rings 9 to 16 of a 16 x 16 sphere toward the bottom pole, never above their alpha.
void Fx_FadeSphereBottom(SphereRecord* sphere);
int Fx_StagedSphereUpdate(TaskSlot* task, EffectPrimitive* sphere, DWORD dtMs);
int Fx_Effect06SpiralUpdate(TaskSlot* task, EffectPrimitive* sphere, DWORD dtMs);

#define FX_SPARKLE_COUNT 64
struct SparkleRecord {
  Vec3 centre;
  struct {
    ISprite* sprite;
    float azimuth, elevation;  // radians
    float radius;
  } lights[FX_SPARKLE_COUNT];
};
TaskSlot* Fx_Sparkle(ISprite* unit);
int Fx_SparkleTask(TaskSlot* task, UINT message, DWORD ms);

// ---- strike helpers ----

// A ground shadow's extra data.
struct MotionPair {
  Vec3 velocity;      // units per second
  Vec3 acceleration;  // units per second squared
};
struct DustCloudData {
  float size;    // the reference radius S
  float growth;  // g
  float spinInner, spinOuter;  // radians
};

TaskSlot* Fx_SpawnShadow(DWORD ms, Vec3 position, Vec3 velocity, float ax, float ay, float az, float scale,
                         DWORD colour);
int Fx_ShadowUpdate(TaskSlot* task, EffectPrimitive* billboard, DWORD dtMs);
TaskSlot* Fx_SpawnDustCloud(float x, float y, float z, float size, float innerRadius, float outerRadius,
                            float innerGrey, float outerGrey);
void Fx_MoveDustCloud(TaskSlot* task, float dGrowth, float dSpinInner, float dSpinOuter);
void Fx_UpdateDustCloud(RingRecord* ring, float dGrowth, float dSpinInner, float dSpinOuter, int fade);
void Fx_BuildDustCloud(TaskSlot* task, float dGrowth);
int Fx_KeepAliveUpdate(TaskSlot* task, EffectPrimitive* ring, DWORD dtMs);
void Fx_SpawnImpactFlash(DWORD ms, float x, float y, float z);
TaskSlot* Fx_SpawnFlashSphere(DWORD ms, float x, float y, float z, float scrollSpeedV, DWORD colour,
                              const char* texture);
// One frame of an explosion field of duration T at elapsed t with frame dt.
void Fx_SpawnExplosion(DWORD T, DWORD t, DWORD dt, Vec3 position, int size);

// ---- ribbons ----

#define FX_RIBBON_SHARDS 256

struct RibbonRecord;
// Moves the head; 0 ends the flight.
typedef int (*RibbonMover)(TaskSlot* task, RibbonRecord* record, DWORD dtMs);

// The trail's user data (zero-filled, freed with the trail).
struct RibbonRecord {
  Vec3 start, velocity;
  Vec3 acceleration;  // a ribbon's: the direction d its shards face away from
  RibbonMover mover;
  void* moverData;  // malloc'd, freed when the flight ends
  Vec3 head;
  FxPrimRef shards[FX_RIBBON_SHARDS];  // a ribbon's; zero where none was made
  FxPrimRef headBillboard;             // a comet's; zero when none was made
};
void RibbonRecord_Init(RibbonRecord* r);
struct CometDesc {
  Vec3 start, velocity, acceleration;
  RibbonMover mover;
  void* moverData;
};

TaskSlot* Fx_SpawnRibbon(Vec3 start, Vec3 velocity, float dx, float dy, float dz, float size, const char* texture,
                         RibbonMover mover, void* moverData);
TaskSlot* Fx_SpawnComet(Vec3 start, Vec3 velocity, float ax, float ay, float az, float width, float size,
                        const char* texture, RibbonMover mover, void* moverData);
TaskSlot* Fx_SpawnCometSameSize(Vec3 start, Vec3 velocity, float ax, float ay, float az, float width,
                                const char* texture, RibbonMover mover, void* moverData);
TaskSlot* Fx_SpawnCometFromDesc(const CometDesc* desc, float width, float size, const char* texture);
TaskSlot* Fx_SpawnCometFromDescSameSize(const CometDesc* desc, float width, const char* texture);
TaskSlot* Fx_SpawnRibbonShard(float x, float y, float z, float size);
int Fx_RibbonTrailUpdate(TaskSlot* task, EffectPrimitive* trail, DWORD dtMs);
int Fx_CometTrailUpdate(TaskSlot* task, EffectPrimitive* trail, DWORD dtMs);
int Fx_RibbonShardKeepAlive(TaskSlot* task, EffectPrimitive* triangle, DWORD dtMs);
int Fx_CometHeadKeepAlive(TaskSlot* task, EffectPrimitive* billboard, DWORD dtMs);

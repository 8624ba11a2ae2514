// The effect toolkit's ready-made parts: particle spawners, smoke streams and boom shots, element
// lights and auras, hit sparks, the thunder toolkit and the textured flashes. Each returns the
// task (or sprite) it started, or null when nothing started; all of them free themselves.
#pragma once

#include <cstdint>

#include "battle/effect_calls.h"
#include "platform/sys/types.h"

class ISprite;
struct TaskSlot;
struct EffectPrimitive;
struct TriangleParams;
struct LightningParams;

// ---- particle spawners ----

#define FX_TWINKLE_COUNT 28
#define FX_SPRITE_BURST_COUNT 6
#define FX_TWINKLE_SPOT_COUNT 4

struct TwinkleBurstParticle {
  ISprite* sprite;
  float azimuth, elevation;  // radians
  float reach;
  DWORD startMs, endMs;
};
struct TwinkleBurstRecord {
  Vec3 centre;
  DWORD totalMs;  // 2200
  DWORD flyIn;
  float spin;  // factor of 130 degrees per second
  int colour;
  TwinkleBurstParticle particles[FX_TWINKLE_COUNT];
};

struct TwinkleRingParticle {
  ISprite* sprite;
  float angle;  // radians
  DWORD startMs, endMs;
};
// The twinkle ring's and the spark ring's record.
struct TwinkleRingRecord {
  Vec3 centre;
  DWORD totalMs;  // 2800
  DWORD flyDown;
  float spin;  // factor of 150 degrees per second
  float radius, rise;
  int colour;
  DWORD sparks;  // 1: light-spark sprites of the spark ring
  TwinkleRingParticle particles[FX_TWINKLE_COUNT];
};

struct TwinkleSpotRecord {
  Vec3 centre;
  float spread;
  char label[32];
  DWORD startMs[FX_TWINKLE_SPOT_COUNT];
  DWORD spawned;  // bit i: twinkle i is out
  int colour;
};

struct SpriteBurstParticle {
  ISprite* sprite;
  DWORD startMs;
  DWORD started;
};
struct SpriteBurstRecord {
  Vec3 centre;
  DWORD totalMs;  // 1800
  float radius;
  Vec3 velocity;  // units per second
  SpriteBurstParticle particles[FX_SPRITE_BURST_COUNT];
};

// Twinkles flying out of the point and fading (flyIn 0) or coming in and appearing (flyIn 1).
TaskSlot* Fx_SpawnTwinkleBurst(float x, float y, float z, BOOL flyIn, float spin, int colour);
void Fx_SpawnTwinkleBurstAtUnit(ISprite* unit, BOOL flyIn, float spin, int colour);
// Four twinkles popping at random around the point.
TaskSlot* Fx_SpawnTwinkleSpot(float x, float y, float z, float spread, int colour);
// Twinkles rising (or with flyDown falling) 2.2 units around the point on a circle.
TaskSlot* Fx_SpawnTwinkleRingAt(float x, float y, float z, BOOL flyDown, float spin, float radius, int colour);
void Fx_SpawnTwinkleRing(float x, float y, float z, BOOL flyDown, float spin, int colour);
void Fx_SpawnTwinkleRingAtSprite(ISprite* sprite, BOOL flyDown, float spin, int colour);
// Six puffs of the sprite's label at random points around the centre, drifting by the velocity.
TaskSlot* Fx_SpawnSpriteBurst(const char* spriteFile, const char* label, float x, float y, float z, float vx,
                              float vy, float vz, float radius);
TaskSlot* Fx_SpawnSmoke(float x, float y, float z, float vx, float vy, float vz);
// Sets the blend override and alpha of a burst's six puffs; returns the task.
TaskSlot* Fx_SetSpriteBurstBlend(TaskSlot* burst, DWORD blend, int alpha);
// A glowing light sprite thrown with a velocity and an acceleration; size 0..3 picks SS, S, M, L.
ISprite* Fx_SpawnLightSpark(DWORD durationMs, const Vec3* position, float vx, float vy, float vz, float ax, float ay,
                            float az, int colour, int size);
BOOL Fx_LightSparkUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record);
// A ring of light sparks rising by `rise` around the point.
TaskSlot* Fx_SpawnSparkEmitter(float x, float y, float z, float radius, float rise, BOOL flyDown, float spin,
                               int colour);
// Twelve climbing, turning rings of "effect07.bmp"; without Direct3D two spark rings and null.
TaskSlot* Fx_SpawnFlashRing7(float x, float y, float z, int colour);
TaskSlot* Fx_SpawnFlashRing7B(float x, float y, float z, int colour);
void Fx_SpawnFlashRing7AtSprite(ISprite* sprite, int colour);
int Fx_FlashRing7Update(TaskSlot* task, EffectPrimitive* ring, DWORD ms);
struct FlashRing7Data {
  float uSpeed;  // texture u per second
  float rise;    // units per second
  DWORD rgb;
};
// A stream of twinkles from a screen point along a screen direction (its own camera).
TaskSlot* Fx_SpawnScreenTwinkleStream(DWORD totalMs, float screenX, float screenY, float dirX, float dirY);
// A thin random shard leaning toward d (more as |d| grows to 1); the caller sets position,
// scale and lifetime.
TriangleParams* Fx_RandomShardParams(TriangleParams* out, const Vec3* d);
// The rotation that turns direction a onto direction b.
void Fx_AxisAngleBetween(Vec3* axis, float* angle, const Vec3* a, const Vec3* b);
// 64 shards of "tes.bmp" at the sprite for 2000 ms; the last triangle task.
TaskSlot* Fx_SpawnTriangleBurst(ISprite* sprite);
int Fx_TriangleAgeUpdate(TaskSlot* task, EffectPrimitive* triangle, DWORD ms);

int Fx_TwinkleBurstTask(TaskSlot* task, UINT message, DWORD ms);
int Fx_TwinkleRingTask(TaskSlot* task, UINT message, DWORD ms);
int Fx_TwinkleSpotTask(TaskSlot* task, UINT message, DWORD ms);
int Fx_SpriteBurstTask(TaskSlot* task, UINT message, DWORD ms);
int Fx_ScreenTwinkleTask(TaskSlot* task, UINT message, DWORD ms);
BOOL Fx_ScreenTwinkleUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record);

// Twinkle label of a colour code 0..8, null above.
const char* Fx_TwinkleLabel(int colour);
// Light sprite file of a colour code 0..9 as the light sparks take them, null above.
const char* Fx_LightSparkFile(int colour);

// ---- smoke streams and boom shots ----

struct SmokePuffRecord {
  DWORD total;  // 1800, or 2500 sweeping
  Vec3 emitter, A, B;
  float distance;  // |emitter - A|
  DWORD mode;      // 0 fixed, else sweeping
  Vec3 left, right;
  char spriteFile[32];
  DWORD alpha;
  DWORD soundPlayed;
  ISprite* keeper;  // keeps the smoke file loaded while puffs come and go
};
struct BoomRecord {
  DWORD duration;
  Vec3 A, B, current, back;
  float spread;
};
void SmokePuffRecord_Init(SmokePuffRecord* r);
void BoomRecord_Init(BoomRecord* r);
// Refused (null) while an effect runs; holds the effect-running flag until it ends.
TaskSlot* Fx_SmokePuffs(Vec3 a, Vec3 b, int mode, int colour);
int Fx_SmokePuffTask(TaskSlot* task, UINT message, DWORD ms);
int Fx_BoomTask(TaskSlot* task, UINT message, DWORD ms);
// The puff period of a stream of the given length, 5 ms at least and the stream's life at most.
DWORD Fx_SmokePeriod(float distance, DWORD totalMs);

// ---- element lights and auras ----

struct ElementLightData {
  DWORD duration, elapsed;
  DWORD kind;  // 2, or 3 for the darkening colour 8
};
struct AuraRayData {
  float widen;  // x and z scale per second
  float turn;   // radians per second
  DWORD colour;
};
ISprite* Fx_ElementLight(DWORD ms, float x, float y, float z, int colour);
ISprite* Fx_ElementLightAtUnit(DWORD ms, ISprite* unit, int colour);
TaskSlot* Fx_ElementAura(float x, float y, float z, int colour);
TaskSlot* Fx_ElementAuraEx(DWORD ms, float x, float y, float z, int colour);
BOOL Fx_ElementLightMove(ISprite* sprite, DWORD ms, DWORD_PTR data);
int Fx_ElementAuraParticle(TaskSlot* task, EffectPrimitive* ray, DWORD ms);

// ---- hit sparks ----

#define FX_HIT_SPARKS 16
struct HitSparkKind {
  const char* spriteFile;
  float baseDistance, spread;
  DWORD durationMs;
  float r, g, b, a;
};
extern const HitSparkKind g_HitSparkKinds[2];
struct HitSpark {
  ISprite* sprite;
  Vec3 target;
};
struct HitSparkRecord {
  Vec3 centre;
  ISprite* unit;
  ISprite* centreSprite;
  DWORD duration;
  float colour[4];
  int32_t light;  // -1: no light
  HitSpark sparks[FX_HIT_SPARKS];
};
struct Vec4Slot {
  DWORD word;
  float v[4];
};
void HitSparkRecord_Init(HitSparkRecord* r);
inline Vec4Slot* Vec4Slot_Init(Vec4Slot* s) {
  s->v[0] = s->v[1] = s->v[2] = s->v[3] = 0.0f;
  return s;
}
TaskSlot* Fx_HitSparks(ISprite* unit, int kind);
int Fx_HitSparksTask(TaskSlot* task, UINT message, DWORD ms);

// ---- thunder toolkit ----

struct ThunderBoltData {
  float spin;  // radians per second
};
struct ArcGrowth {
  float rate[6];  // per second, one per point of a five-segment bolt
};
TaskSlot* Fx_SpawnThunder(DWORD ms, float startAngle, float spin, Vec3 pos, float widthFactor, float radius,
                          float height, float turns);
TaskSlot* Fx_SpawnThunderRandom(DWORD ms, float x, float y, float z, float radius, float height, float turns);
TaskSlot* Fx_SpawnThunderBolt(DWORD ms, float spin, Vec3 start, Vec3 mid, Vec3 end, float widthFactor, int flicker,
                              float jitterFactor);
TaskSlot* Fx_SpawnArcBolt(DWORD ms, Vec3 a, Vec3 b, Vec3 c, float width, const float growth[6]);
TaskSlot* Fx_SpawnThunderStrip(const LightningParams* params);
TaskSlot* Fx_SpawnBoltVia(DWORD ms, Vec3 start, Vec3 via, Vec3 end, float widthFactor, int flicker);
TaskSlot* Fx_SpawnLightningBolt(DWORD ms, Vec3 a, Vec3 b, float widthFactor, int flicker, float jitterFactor);
TaskSlot* Fx_SpawnShock(float x, float y, float z);
TaskSlot* Fx_SpawnExplosion3(float x, float y, float z);
TaskSlot* Fx_SpawnThunderStrike(float x, float y, float z);
int Fx_ThunderBoltUpdate(TaskSlot* task, EffectPrimitive* bolt, DWORD ms);
int Fx_ArcBoltUpdate(TaskSlot* task, EffectPrimitive* bolt, DWORD ms);
int Fx_LightningFade(TaskSlot* task, EffectPrimitive* bolt, DWORD ms);

// ---- textured flashes ----

struct FlashRingData {
  DWORD faceCamera;
  DWORD pulse;
  float scaleFrom, scaleTo;
  float scrollInnerU, scrollOuterU, scrollV;
  float heightFrom, heightTo;
};
// RGB of the colour codes: Fx_SpawnFlash's (0..7), Fx_SpawnFlashRing's (0..8) and the columns'
// (Fx_SpawnFlashRing12, 24 and 6, 0..8).
extern const DWORD g_FxFlashColours[8];
extern const DWORD g_FxFlashRingColours[9];
extern const DWORD g_FxFlashColumnColours[9];
BOOL Vec3_Equal(Vec3 a, Vec3 b);
TaskSlot* Fx_SpawnFlash(float x, float y, float z, int shrink, float size, int colour);
TaskSlot* Fx_SpawnFlashAtUnit(ISprite* unit, int shrink, float size, int colour);
TaskSlot* Fx_SpawnFlashRingAtUnit(ISprite* unit, float dx, float dy, float dz, float vOuter, int colour);
TaskSlot* Fx_SpawnFlashRing12(DWORD ms, float x, float y, float z, float dx, float dy, float dz, float scaleFrom,
                              float scaleTo, int colour);
TaskSlot* Fx_SpawnFlashRing24(DWORD ms, float x, float y, float z, float height, float speed, float scaleFrom,
                              float scaleTo, int colour);
TaskSlot* Fx_SpawnFlashRing6(DWORD ms, float x, float y, float z, float scaleFrom, float scaleTo, float speed,
                             float heightFrom, float heightTo, int colour);
TaskSlot* Fx_SpawnFlashRing6Unit(DWORD ms, float x, float y, float z, float speed, float heightFrom, float heightTo,
                                 int colour);
int Fx_FlashRingUpdate(TaskSlot* task, EffectPrimitive* ring, DWORD ms);

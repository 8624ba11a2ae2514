// The target-list effects 100 to 109, 115, 116, 119 and 120, the Arhat, Angel and Flame
// techniques, the flame rays and the screen shatter that nothing starts; with the spawners of
// theirs that other techniques share (the fire-spark source, the bouncing sprite).
#pragma once

#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"

class ISprite;
struct TaskSlot;

// ---- shared spawners ----

// One frame of a fire-spark source at p: a spark per period crossed, and with smoke a dark puff
// every 200 ms, both counted on the caller's step time.
void Fx_SpawnSmokePuffs(DWORD ms, Vec3 p, DWORD period, DWORD stepMs, DWORD dt, int smoke);
// The bouncing sprite's record, in the sprite's own block of the toolkit's sprite records.
struct BouncerRecord {
  DWORD durationMs;  // 4000; the bounces end the sprite, not the time
  DWORD elapsedMs;
  Vec3 position;
  Vec3 velocity;  // units per second
};
// A looping sprite flying under gravity that bounces on the ground (y = 0) until its rebound is
// slower than 2 units per second; it frees itself.
ISprite* Fx_SpawnBouncingSprite(const char* spriteFile, const char* label, const Vec3* position,
                                const Vec3* velocity);
BOOL Fx_BouncingSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record);

// ---- twinkle spiral and spiral pop (100, 101) ----

// A comet's mover data, owned by the comet.
struct SpiralData {
  float angle;  // radians
  float radius;
};
TaskSlot* TechTwinkleSpiral_Start(ISprite** units, int n);
TaskSlot* TechSpiralPop_Start(ISprite** units, int n);
TaskSlot* TechTwinkleSpiral_Create(const Vec3* positions, int n);
TaskSlot* TechSpiralPop_Create(const Vec3* positions, int n);
int TechTwinkleSpiral_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechSpiralPop_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechTwinkleSpiral_SpawnComets(float x, float y, float z, RibbonMover mover);
int TechTwinkleSpiral_CometMover(TaskSlot* task, RibbonRecord* comet, DWORD ms);
int TechSpiralPop_CometMover(TaskSlot* task, RibbonRecord* comet, DWORD ms);
// The comets' shared flight: two comets of "24.bmp" on opposite sides of p (its mover data a
// SpiralData, the velocity word the centre they circle, the acceleration its climb per second);
// the climb of one update, 0 once the comet is 1.6 s old; the twinkles shed along the way.
void TechSpiral_SpawnPair(const Vec3& p, RibbonMover mover);
int TechSpiral_Climb(TaskSlot* task, RibbonRecord* comet, DWORD ms);
void TechSpiral_ShedTwinkles(TaskSlot* task, RibbonRecord* comet, DWORD ms);

// ---- spark bursts (102, 119) ----

TaskSlot* TechSparkBurst_Start(ISprite** units, int n);
TaskSlot* TechWhiteSparkBurst_Start(ISprite** units, int n);
TaskSlot* TechSparkBurst_Create(const Vec3* positions, int n);
TaskSlot* TechWhiteSparkBurst_Create(const Vec3* positions, int n);
int TechSparkBurst_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechWhiteSparkBurst_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- twinkle rings, twin columns, falling twinkles (103, 104, 107) ----

TaskSlot* TechTwinkleRings_Start(ISprite** units, int n);
TaskSlot* TechTwinColumns_Start(ISprite** units, int n);
TaskSlot* TechFallingTwinkles_Start(ISprite** units, int n);
TaskSlot* TechTwinkleRings_Create(const Vec3* positions, int n);
TaskSlot* TechTwinColumns_Create(const Vec3* positions, int n);
TaskSlot* TechFallingTwinkles_Create(const Vec3* positions, int n);
int TechTwinkleRings_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechTwinColumns_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechFallingTwinkles_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- poison, smoke, hearts, blue shower (105, 106, 108, 109) ----

TaskSlot* TechPoison_Start(ISprite** units, int n);
TaskSlot* TechSmoke_Start(ISprite** units, int n);
TaskSlot* TechHeart_Start(ISprite** units, int n);
TaskSlot* TechBlueShower_Start(ISprite** units, int n);
TaskSlot* TechPoison_Create(const Vec3* positions, int n);
TaskSlot* TechSmoke_Create(const Vec3* positions, int n);
TaskSlot* TechHeart_Create(const Vec3* positions, int n);
TaskSlot* TechBlueShower_Create(const Vec3* positions, int n);
int TechPoison_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechSmoke_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechHeart_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechBlueShower_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- smoke screen, flash burst, rising spiral (115, 116, 120); the screen shatter ----

TaskSlot* TechSmokeScreen_Start(ISprite** units, int n);
TaskSlot* TechFlashBurst_Start(ISprite** units, int n);
TaskSlot* TechRisingSpiral_Start(ISprite** units, int n);
TaskSlot* TechSmokeScreen_Create(const Vec3* positions, int n);
TaskSlot* TechFlashBurst_Create(const Vec3* positions, int n);
TaskSlot* TechRisingSpiral_Create(const Vec3* positions, int n);
int TechSmokeScreen_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechFlashBurst_Frame(TaskSlot* task, UINT message, DWORD ms);
int TechRisingSpiral_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechRisingSpiral_SpawnComets(float x, float y, float z, RibbonMover mover);
int TechRisingSpiral_CometMover(TaskSlot* task, RibbonRecord* comet, DWORD ms);
// Shatters the live screen with targets, casters and stage hidden; nothing starts it.
TaskSlot* TechScreenShatter_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                  int casterPair);
int TechScreenShatter_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- the one-caster techniques' chant (14, 17, 21) ----

// The opening of a chant: the casting sounds, the scene darkened to 0.35 and the camera moved
// to the caster over 500 ms; the caster's motion and aura are the technique's.
void TechSolo_BeginChant(ISprite* caster);

// ---- Arhat (21) ----

struct TechArhatRecord : EffectScript {
  DWORD flag;  // one-shot of steps 1 and 2
  Vec3 aimPoint;
  ISprite* ghost1;
  ISprite* ghost2;
  Vec3 orbPos[10];
  Vec3 orbDir[10];
  DWORD orbTime[10];  // wound up so far
  DWORD orbLit[10];   // lighting sound, later launching sound, played
  DWORD orbHit[10];   // burst
  DWORD hitCount;
  ISprite* preloaded[3];
};
TechArhatRecord* TechArhatRecord_Init(TechArhatRecord* r);
TaskSlot* TechArhat_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                          int casterPair);
int TechArhat_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechArhat_AimOrbs(TechArhatRecord* r, Vec3 centre);
void TechArhat_OrbGlow(TechArhatRecord* r, int colour, DWORD elapsedMs, DWORD ms);
void TechArhat_SparkPuffs(DWORD durationMs, Vec3 position, DWORD periodMs, int colour, DWORD elapsedMs, DWORD ms);
void TechArhat_UpdateOrbs(TechArhatRecord* r, DWORD stepMs, DWORD ms);
void TechArhat_PulseGhost(TechArhatRecord* r, DWORD periodMs, DWORD limitMs, DWORD nowMs);
void TechArhat_RotateY(Vec3* out, const Vec3* v, float angle);

// ---- Angel (17) ----

struct TechAngelRecord : EffectScript {
  Vec3 spot;  // where the angel stands; from step 2's close where it settled
  ISprite* angel;
  ISprite* halo;
  DWORD lightsShown;
  LPDIRECTSOUNDBUFFER chime;
  ISprite* preloaded;
};
TaskSlot* TechAngel_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                          int casterPair);
int TechAngel_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechAngel_SpawnTwinkle(DWORD ms, Vec3 position, Vec3 velocity, Vec3 acceleration, int kind);

// ---- Flame (14) ----

struct TechFlameRecord : EffectScript {
  DWORD firstLanding;  // step time of ball 0's landing
  DWORD lastLanding;   // of ball 11's
  DWORD kind[12];      // 0 heart, else fireball
  DWORD whooshPlayed[12];
  DWORD launchMs[12];
  DWORD flightMs[12];  // 0 once landed
  Vec3 pos[12];
  Vec3 start;
  Vec3 apex[12];
  Vec3 dest[12];
  ISprite* preloaded[4];
};
// Set when the targets' "DAMAGE" has played; the destroy message clears it.
extern DWORD g_FlameDamageShown;
TechFlameRecord* TechFlameRecord_Init(TechFlameRecord* r);
TaskSlot* TechFlame_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                          int casterPair);
int TechFlame_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechFlame_MoveProjectiles(TechFlameRecord* r, DWORD stepMs, DWORD ms);

// ---- flame rays (2) ----

struct FlameRaysRecord : EffectScript {
  Vec3 home;  // the caster's place before it moves
  IDDSurface* texture;
  ISprite* preloaded[3];  // without Direct3D only
};
TaskSlot* TechFlameRays_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                              int casterPair);
int TechFlameRays_Frame(TaskSlot* task, UINT message, DWORD ms);
// Two flash rings and `count` bands running 16 units out from the point; the last triangle's
// task, or null.
TaskSlot* Fx_FlameRays(DWORD lifetimeMs, float x, float y, float z, DWORD count);
TaskSlot* Fx_FlameBandPath(DWORD lifetimeMs, Vec3 a, Vec3 b, float height, DWORD colour);
TaskSlot* Fx_FlameBand(DWORD lifetimeMs, Vec3 s, Vec3 e, float height, DWORD colour);
int Fx_FlameBandUpdate(TaskSlot* task, EffectPrimitive* triangle, DWORD ms);

// ChaoticGate (effect id 19), the two-caster technique whose scene of its own hangs above the
// battlefield: its work record, starter and frame procedure, and the scene's parts (vortex of
// cloud rings, purple puff emitters, magic circle, light columns, demon picture, light funnel,
// the burst at the targets).
#pragma once

#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"

class ISprite;
struct IDDSurface;
struct TaskSlot;
struct EffectPrimitive;

#define CHAOTIC_GATE_CIRCLES 6
#define CHAOTIC_GATE_RINGS 5
#define CHAOTIC_GATE_PUFF_RGB 0xB24CFFu

// Every task field is a primitive handle: FxPrim_Stop ends the primitive and clears it, and the
// scene parts ignore a cleared one.
struct TechChaoticGateRecord : EffectScript {
  IDDSurface* circleTexture;
  Vec3 centre;  // C
  float puffScale;
  Vec3 outerOffsets[CHAOTIC_GATE_CIRCLES];
  Vec3 innerOffsets[CHAOTIC_GATE_CIRCLES];
  float rise;  // column height gathered while the gate falls
  TaskSlot* outerColumns[CHAOTIC_GATE_CIRCLES];
  TaskSlot* innerColumns[CHAOTIC_GATE_CIRCLES];
  TaskSlot* centreColumn;
  TaskSlot* vortexA[CHAOTIC_GATE_RINGS];
  TaskSlot* vortexB[CHAOTIC_GATE_RINGS];
  TaskSlot* cloudA;
  TaskSlot* cloudB;
  TaskSlot* funnel;
  IDDSurface* demonTextures[4];
  LPDIRECTSOUNDBUFFER gateSound;
  IDDSurface* preloadTextures[3];
  ISprite* preloadSprites[3];
};
TechChaoticGateRecord* TechChaoticGateRecord_Init(TechChaoticGateRecord* r);

TaskSlot* TechChaoticGate_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                int casterPair);
int TechChaoticGate_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- vortex and clouds ----

// Five dust clouds at one point, banded [0, 2], [2, 4], [4, 8], [8, 16], [16, size].
void TechChaoticGate_SpawnVortex(TaskSlot* rings[CHAOTIC_GATE_RINGS], Vec3 position, float size, float grey);
void TechChaoticGate_DrawVortex(TaskSlot* const rings[CHAOTIC_GATE_RINGS]);
// All rings grow by g; each ring's edges turn by their own share of w, the outermost edge not.
void TechChaoticGate_TurnVortex(TaskSlot* const rings[CHAOTIC_GATE_RINGS], float growth, float twist);
// The vortices and clouds at brightness b of their greys.
void TechChaoticGate_SetVortexLight(TechChaoticGateRecord* r, float brightness);
// Recolours a dust cloud's edges with their greys and the alpha of how far the cloud has grown.
void TechChaoticGate_SetRingShade(TaskSlot* ring, float innerGrey, float outerGrey);

// ---- puffs and emitters ----

// A rising billboard of "shadow.bmp"; colour 0 to 8 by the toolkit's table (8 darkening), other
// values as 0xRRGGBB.
TaskSlot* TechChaoticGate_SpawnPuff(DWORD ms, Vec3 position, Vec3 velocity, Vec3 acceleration, DWORD colour,
                                    float size);
int TechChaoticGate_PuffUpdate(TaskSlot* task, EffectPrimitive* billboard, DWORD dtMs);
// One puff for every period crossed in this update.
void TechChaoticGate_EmitPuffs(Vec3 point, float scale, DWORD colour, DWORD period, DWORD stepMs, DWORD dtMs);
// The circle of radius r closing over 2000 ms of stepMs; the number of points this update.
int TechChaoticGate_EmitCircle(Vec3 centre, float scale, float r, DWORD stepMs, DWORD dtMs);
// Six vertex points, the edges filling in between 1000 and 1900 ms; the number of points.
int TechChaoticGate_EmitHexagram(Vec3 centre, float scale, float r, DWORD stepMs, DWORD dtMs);

// ---- magic circle ----

#define CHAOTIC_GATE_QUADS 13
// The quads present at stepMs, packed, with their indices; the quad count.
int TechChaoticGate_BuildMagicCircle(D3DLVERTEX vertices[4 * CHAOTIC_GATE_QUADS],
                                     WORD indices[6 * CHAOTIC_GATE_QUADS], Vec3 centre, float r, DWORD stepMs);
void TechChaoticGate_DrawMagicCircle(IDDSurface* texture, Vec3 centre, float r, DWORD stepMs);

// ---- light columns ----

TaskSlot* TechChaoticGate_SpawnColumn(Vec3 position, float radius, float height, DWORD argb);
int TechChaoticGate_ColumnUpdate(TaskSlot* task, EffectPrimitive* ring, DWORD dtMs);
void TechChaoticGate_SetColumn(TaskSlot* column, Vec3 position, float height);
void TechChaoticGate_SpawnOuterColumns(TaskSlot* columns[CHAOTIC_GATE_CIRCLES], Vec3 offsets[CHAOTIC_GATE_CIRCLES],
                                       Vec3 centre, float r);
void TechChaoticGate_SpawnInnerColumns(TaskSlot* columns[CHAOTIC_GATE_CIRCLES], Vec3 offsets[CHAOTIC_GATE_CIRCLES],
                                       Vec3 centre, float r);
void TechChaoticGate_SpawnCentreColumn(TaskSlot** column, Vec3 centre, float r);

// ---- demon picture ----

// The four tiles' strips: s wide and high, P at the middle of the bottom edge.
void TechChaoticGate_BuildDemon(D3DLVERTEX vertices[4][4], Vec3 p, float size, float alpha);
void TechChaoticGate_DrawDemon(IDDSurface* const textures[4], Vec3 p, float size, float alpha);

// ---- funnel and burst ----

// A cone of "fall.bmp" with its base of radius R at the position and its apex h along the axis.
TaskSlot* TechChaoticGate_SpawnFunnel(DWORD ms, Vec3 position, Vec3 axis, float height, float radius, float speed);
int TechChaoticGate_FunnelUpdate(TaskSlot* task, EffectPrimitive* ring, DWORD dtMs);
// Flash columns on the magic circle's pattern around c (twinkle rings without Direct3D), and the
// burst's sounds.
void TechChaoticGate_Burst(DWORD ms, Vec3 c, float s);

// AnotherDimension (effect id 20): the two-caster technique that leaves the battle for a star
// sky with a rushing line grid, sends sixteen groups of clones dashing through the targets over
// a frozen picture of that sky and brings the stage back for a storm; its score, its clones and
// its scenery (the grid and its two drawings, the effect's own camera matrices, the sky capture,
// the star field, the hum and the ease curve).
#pragma once

#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"

struct IDirect3DVertexBuffer7;

#define AD_CLONE_GROUPS 16
#define AD_CLONE_IMAGES 4  // a leader and three after-images
#define AD_STARS 64
#define AD_STAR_SOUNDS 32

struct TechAnotherDimensionRecord : EffectScript {
  Vec3 savedTargetPos[TECH_MAX_POSITIONS];  // two-dimensional path: where the targets stood
  D3DMATRIX view, projection;               // the effect's own camera
  ISprite* clones[AD_CLONE_GROUPS][AD_CLONE_IMAGES];
  int32_t cloneStart[AD_CLONE_GROUPS];  // step ms of the dash's start, -1 idle
  DWORD cloneTarget[AD_CLONE_GROUPS];
  DWORD cloneHit[AD_CLONE_GROUPS];
  IDDSurface* capture;  // the frozen sky, 640 x 480
  IDirect3DVertexBuffer7* grid;
  Vec3 gridPos;
  float gridSpeed;         // units per second along z
  float gridAngle;         // radians
  float gridAngularSpeed;  // radians per second
  Vec3 gridAxis;
  TaskSlot* sphere;
  IEffectModel* starModel;
  Vec3 starPos[AD_STARS];
  float starSpeed[AD_STARS], starAngle[AD_STARS], starSpin[AD_STARS];
  ISound3D* starSounds[AD_STAR_SOUNDS];
  ISound3D* hum;
  IDDSurface* thunder;  // kept loaded for the bolts, which draw the same picture
  ISprite* preloaded[3];
};
TechAnotherDimensionRecord* TechAnotherDimensionRecord_Init(TechAnotherDimensionRecord* r);

TaskSlot* TechAnotherDimension_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters,
                                     int nCasters, int casterPair);
int TechAnotherDimension_Frame(TaskSlot* task, UINT message, DWORD ms);
// The storm's opening: bolt spirals (Direct3D only) and the thunder sounds.
void TechAnotherDimension_Impact(DWORD ms, Vec3 centre);
// One update of the ring of lightning bolts walking round the centre (two-dimensional storm).
void TechAnotherDimension_BoltRing(DWORD span, DWORD now, DWORD ms, Vec3 c);

// ---- clones ----

void TechAnotherDimension_CreateClones(TechAnotherDimensionRecord* r, const Vec3* position);
void TechAnotherDimension_FreeClones(TechAnotherDimensionRecord* r);
// 1 when the idle group starts its dash, 0 when it is busy.
int TechAnotherDimension_LaunchClone(TechAnotherDimensionRecord* r, DWORD startMs, DWORD target, int group,
                                     int kind);
// At most 64 random draws; then the first idle group. Nothing when every group dashes.
void TechAnotherDimension_LaunchRandomClone(TechAnotherDimensionRecord* r, DWORD nowMs);
void TechAnotherDimension_UpdateClone(TechAnotherDimensionRecord* r, DWORD nowMs, int group);
// The group's dash direction in the world, keeping its direction on the screen.
void TechAnotherDimension_CloneDirection(Vec3* out, int group);
void TechAnotherDimension_RotateY(Vec3* out, const Vec3* v, float angle);

// ---- scenery ----

// 8 (n + 1) white-or-coloured lit vertices in pairs: n + 1 lines each way on the planes y = 1
// and y = -1 over a square of side n; null on failure.
IDirect3DVertexBuffer7* Fx_CreateLineGrid(int n, DWORD colour);
// Both wrap *pos by one cell of the scale first (x and z).
void TechAnotherDimension_DrawLines3D(IDirect3DVertexBuffer7* grid, Vec3* pos, Vec3 axis, Vec3 scale);
void TechAnotherDimension_DrawLinesGDI(IDirect3DVertexBuffer7* grid, Vec3* pos, Vec3 axis, Vec3 scale,
                                       const D3DMATRIX* projection, const D3DMATRIX* view);
// Through world and the context's view; cuts at depth 1 and projects to screen pixels. 0 when
// the segment lies wholly nearer than depth 1.
int Fx_ClipLineNear(Vec3* a, Vec3* b, const D3DMATRIX* world);
// Cohen-Sutherland against 640 x 480 in at most 8 passes; 1 with the ends in outA and outB.
int Fx_ClipLineScreen(POINT* outA, POINT* outB, Vec3* a, Vec3* b);
HRESULT TechAnotherDimension_ProjectionMatrix(D3DMATRIX* m, float nearZ, float farZ, float fov);
void TechAnotherDimension_OrbitViewMatrix(D3DMATRIX* m, const Vec3* target, float yaw, float pitch, float distance);
int TechAnotherDimension_LookAtMatrix(D3DMATRIX* m, const Vec3* eye, const Vec3* at, const Vec3* up);
HRESULT TechAnotherDimension_CaptureSky(TechAnotherDimensionRecord* r);
int TechAnotherDimension_SphereAlive(TaskSlot* task, EffectPrimitive* primitive, DWORD ms);
void TechAnotherDimension_InitStars(TechAnotherDimensionRecord* r);
void TechAnotherDimension_UpdateStars(TechAnotherDimensionRecord* r, DWORD ms);
void TechAnotherDimension_DrawStars(TechAnotherDimensionRecord* r);
void TechAnotherDimension_FreeStars(TechAnotherDimensionRecord* r);
void TechAnotherDimension_PlaceHum(TechAnotherDimensionRecord* r);
// Through a at t = 0, b at 0.5 and c at 1 (square in, fourth power out).
float Fx_EaseThrough(float a, float b, float c, float t);

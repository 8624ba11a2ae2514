// The effect primitives: trail strips, billboards, bare callbacks, flat grids, lightning strips,
// ring bands, spheres and triangles, each made from a parameter block, an update function and a
// texture name, living on the task pool until its update function or its own rules end it.
#pragma once

#include <cstdint>

#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "platform/d3d/d3d.h"

struct IDDSurface;
struct EffectPrimitive;

// Called once per update with the frame's milliseconds; 0 ends the primitive. The primitive's age
// is the task's elapsed word (for the pooled types the shared task's word holds the record's own
// age during the call).
typedef int (*FxPrimFn)(TaskSlot* task, EffectPrimitive* record, DWORD dtMs);

enum FxPrimType : DWORD {
  FX_PRIM_TRAIL = 0,
  FX_PRIM_BILLBOARD = 1,
  FX_PRIM_CALLBACK = 2,
  FX_PRIM_GRID = 3,
  FX_PRIM_LIGHTNING = 4,
  FX_PRIM_RING = 5,
  FX_PRIM_SPHERE = 6,
  FX_PRIM_TRIANGLE = 7,
};

// The head of every primitive record. For the pooled types a non-zero tag also marks the record in
// use. The callback primitive has no texture (its word stays null).
struct EffectPrimitive {
  DWORD type;
  DWORD shown;  // the sphere's: while 0 its task does not draw it
  FxPrimFn fn;
  IDDSurface* texture;
};

// Every block's user pointer is a malloc'd block of the caller's, freed (std::free) with the
// primitive; a creator takes it over even when it returns null (it is then freed at once). _InitDefault zero-fills a block; _Init takes its fields in order, each Vec3 as three
// floats.

// ---- trail strip (type 0) ----

#define FX_TRAIL_POINTS 129

struct TrailParams {
  DWORD lifetimeMs;  // of each point
  Vec3 first;
  float width;
  DWORD colour;  // RGB of the strip; the alpha is computed per point
  float uLeft;   // u of the second edge
  float vStart;
  float uRight;  // u of the first edge
  float vEnd;    // v runs by vEnd - vStart per second and, scaled, along the length
  DWORD blend;   // preset 0 to 3
  DWORD zEnable;
  DWORD keepAlive;  // 1 from the creator, 0 after FxPrim_Stop; the trail does not read it
  void* user;
  // Gives back what the user block holds, just before the trail frees the block; null for none.
  void (*releaseUser)(void* user);
};
void TrailParams_Init(TrailParams* p, DWORD lifetimeMs, float x, float y, float z, float width, DWORD colour,
                      float uLeft, float vStart, float uRight, float vEnd, DWORD blend, DWORD zEnable,
                      DWORD keepAlive, void* user);
void TrailParams_InitDefault(TrailParams* p);

struct TrailRecord : EffectPrimitive {
  TrailParams params;
  Vec3 newest;
  DWORD newestIndex;  // the trail holds newestIndex + 1 points, oldest first
  DWORD ages[FX_TRAIL_POINTS];
  Vec3 points[FX_TRAIL_POINTS];
  float v[FX_TRAIL_POINTS];
};

TaskSlot* FxPrim_CreateTrail(const TrailParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_AddTrailPoint(TrailRecord* trail, const Vec3* point);
int FxPrim_TrailProc(TaskSlot* task, UINT message, DWORD argument);
void FxPrim_DrawTrail(TrailRecord* trail);
void FxPrim_FreeTrail(TrailRecord* trail);

// ---- billboards (type 1), one pool driven by one shared task ----

#define FX_BILLBOARD_POOL 2048
#define FX_PRIM_TEXTURES 16

struct BillboardParams {
  DWORD colour;  // ARGB; the alpha is also the blit alpha without Direct3D
  DWORD specular;
  float uLeft, vTop, uRight, vBottom;
  DWORD blend;  // preset 0 to 3
  DWORD zEnable;
  float width, height;  // world units
  Vec3 position;
  Vec3 scale;  // x times the width, y times the height
  DWORD lifetimeMs;
  void* user;
};
void BillboardParams_Init(BillboardParams* p, DWORD colour, DWORD specular, float uLeft, float vTop, float uRight,
                          float vBottom, DWORD blend, DWORD zEnable, float width, float height, float x, float y,
                          float z, float sx, float sy, float sz, DWORD lifetimeMs, void* user);
void BillboardParams_InitDefault(BillboardParams* p);

struct Billboard : EffectPrimitive {
  BillboardParams params;
  DWORD slot;
  DWORD serial;   // of its creation, for FxPrim_PoolRef
  DWORD grouped;  // holds a use of a texture table entry (a seventeenth texture does not)
};

struct BillboardSlot {
  Billboard* record;  // null when free
  DWORD age;
};
struct FxPrimTextureEntry {
  IDDSurface* texture;
  DWORD uses;  // 0: the entry is free
};
extern BillboardSlot g_BillboardPool[FX_BILLBOARD_POOL];
extern DWORD g_BillboardCount;
extern FxPrimTextureEntry g_BillboardTextures[FX_PRIM_TEXTURES];
extern TaskSlot* g_BillboardTask;

// The shared task, whose user word is the billboard created last; null when none can be made.
TaskSlot* FxPrim_CreateBillboard(const BillboardParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_BillboardProc(TaskSlot* task, UINT message, DWORD argument);
Billboard* FxPrim_AllocBillboard();
void FxPrim_RemoveBillboard(Billboard* b);
void FxPrim_FreeBillboard(Billboard* b);
void FxPrim_AddBillboardTexture(IDDSurface* texture);
void FxPrim_ReleaseBillboardTexture(IDDSurface* texture);
void FxPrim_BuildBillboardQuad(Billboard* b);
void FxPrim_BlitBillboards(IDDSurface* texture);
DWORD FxPrim_CountBillboardUses();

// ---- bare callback (type 2) ----

struct CallbackParams {
  Vec3 position;
  DWORD lifetimeMs;
  void* user;
};
void CallbackParams_Init(CallbackParams* p, float x, float y, float z, DWORD lifetimeMs, void* user);
void CallbackParams_InitDefault(CallbackParams* p);

struct CallbackPrimRecord : EffectPrimitive {
  CallbackParams params;
};

TaskSlot* FxPrim_CreateCallback(const CallbackParams* params, FxPrimFn fn);
int FxPrim_CallbackProc(TaskSlot* task, UINT message, DWORD argument);
void FxPrim_FreeCallback(CallbackPrimRecord* record);

// ---- flat grid (type 3) ----

#define FX_GRID_MAX 32

struct GridParams {
  int32_t columns, rows;  // 1 to 32 (more become 32)
  float width, depth;     // along the grid's own x and z
  DWORD colour, specular;
  float uOrigin, vOrigin, uStep, vStep;  // re-read at every draw
  DWORD blend, zEnable;
  Vec3 position;
  Vec3 direction;  // the grid's own y axis (its normal) is turned onto it
  Vec3 scale;
  DWORD lifetimeMs;
  void* user;
};
void GridParams_Init(GridParams* p, int32_t columns, int32_t rows, float width, float depth, DWORD colour,
                     DWORD specular, float uOrigin, float vOrigin, float uStep, float vStep, DWORD blend,
                     DWORD zEnable, float x, float y, float z, float dx, float dy, float dz, float sx, float sy,
                     float sz, DWORD lifetimeMs, void* user);
void GridParams_InitDefault(GridParams* p);

struct GridRecord : EffectPrimitive {
  IDirect3DVertexBuffer7* vb;
  GridParams params;
  DWORD lighting;  // the lighting state while the grid draws, 1 at creation
};

TaskSlot* FxPrim_CreateGrid(const GridParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_GridProc(TaskSlot* task, UINT message, DWORD argument);
void FxPrim_SetGridLighting(GridRecord* grid, BOOL on);
void FxPrim_SetGridLightingOfTask(TaskSlot* task, BOOL on);
IDirect3DVertexBuffer7* FxPrim_BuildGrid(const GridParams* params);
void FxPrim_RenderGrid(GridRecord* grid);
void FxPrim_FreeGrid(GridRecord* grid);

// ---- lightning strip (type 4) ----

#define FX_LIGHTNING_POINTS 33

struct LightningParams {
  Vec3 start, control, end;  // a quadratic curve
  float halfWidth;
  float jitter;        // the largest sideways throw of an inner point
  int32_t segments;    // 4 to 32
  DWORD intervalMs;    // of the re-jitter; 0 becomes 1
  DWORD colour;        // ARGB; the alpha is also the blit alpha without Direct3D
  float uLeft, vStart, uRight, vEnd;  // v grows by vEnd - vStart per segment
  DWORD blend, zEnable;
  DWORD lifetimeMs;
  void* user;
  DWORD local;  // the three points are local, placed by the transform below
  Vec3 position;
  Vec3 direction;  // the local y axis is turned onto it
  float spin;      // about the local y axis, radians
  Vec3 scale;
};
// Fills the fields up to the user pointer and clears the local flag.
void LightningParams_Init(LightningParams* p, float sx, float sy, float sz, float cx, float cy, float cz, float ex,
                          float ey, float ez, float halfWidth, float jitter, int32_t segments, DWORD intervalMs,
                          DWORD colour, float uLeft, float vStart, float uRight, float vEnd, DWORD blend,
                          DWORD zEnable, DWORD lifetimeMs, void* user);
void LightningParams_InitDefault(LightningParams* p);
void LightningParams_SetTransform(LightningParams* p, const Vec3* position, const Vec3* direction, float spin,
                                  const Vec3* scale);

struct LightningRecord : EffectPrimitive {
  LightningParams params;
  Vec3 curve[FX_LIGHTNING_POINTS];
  float amplitude[FX_LIGHTNING_POINTS];
  float angle[FX_LIGHTNING_POINTS];  // radians
  Vec3 jittered[FX_LIGHTNING_POINTS];
  float v[FX_LIGHTNING_POINTS];
};

TaskSlot* FxPrim_CreateLightning(const LightningParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_LightningProc(TaskSlot* task, UINT message, DWORD argument);
void FxPrim_SetLightningTransform(LightningRecord* record, const Vec3* position, const Vec3* direction, float spin,
                                  const Vec3* scale);
void FxPrim_SetLightningTransformOfTask(TaskSlot* task, const Vec3* position, const Vec3* direction, float spin,
                                        const Vec3* scale);
void FxPrim_JitterLightning(LightningRecord* record);
void FxPrim_RenderLightning(LightningRecord* record);
void FxPrim_BlitLightning(LightningRecord* record);
void FxPrim_FreeLightning(LightningRecord* record);

// ---- ring band (type 5) ----

#define FX_RING_MAX_SEGMENTS 1024

struct RingParams {
  int32_t segments;  // 1 to 1024
  float height;      // of the inner edge; the outer edge lies at y = 0
  float innerRadius, outerRadius;
  DWORD innerColour, outerColour;
  float uStart, vInner, uEnd, vOuter;
  DWORD blend, zEnable;
  Vec3 position;
  Vec3 direction;  // the ring's own y axis is turned onto it
  float spin;      // about its own y axis, radians
  Vec3 scale;
  DWORD lifetimeMs;
  void* user;
};
void RingParams_Init(RingParams* p, int32_t segments, float height, float innerRadius, float outerRadius,
                     DWORD innerColour, DWORD outerColour, float uStart, float vInner, float uEnd, float vOuter,
                     DWORD blend, DWORD zEnable, float x, float y, float z, float dx, float dy, float dz, float spin,
                     float sx, float sy, float sz, DWORD lifetimeMs, void* user);
void RingParams_InitDefault(RingParams* p);

struct RingRecord : EffectPrimitive {
  IDirect3DVertexBuffer7* vb;  // 2n + 2 pre-lit vertices, inner then outer per step
  RingParams params;
};

TaskSlot* FxPrim_CreateRing(const RingParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_RingProc(TaskSlot* task, UINT message, DWORD argument);
// Draws the task's ring now, besides its task's own drawing; a null task does nothing.
void FxPrim_DrawRing(TaskSlot* task);
void FxPrim_DrawRingRecord(RingRecord* ring);
void FxPrim_RenderRing(RingRecord* ring);
IDirect3DVertexBuffer7* FxPrim_BuildRing(const RingParams* params);
void FxPrim_FreeRing(RingRecord* ring);

// ---- sphere mesh (type 6) ----

#define FX_SPHERE_MAX 16

struct SphereParams {
  int32_t segments;   // around, 1 to 16 (more become 16)
  int32_t rings;      // pole to pole, 1 to 16 (more become 16)
  int32_t firstRing;  // 0 = the top pole
  int32_t lastRing;   // rings = the bottom pole; 0 at creation means rings
  float radius;
  DWORD colour, specular;
  float uStart, vStart, uEnd, vEnd;
  DWORD blend, zEnable;
  Vec3 position;
  Vec3 direction;  // the pole axis is turned onto it
  Vec3 scale;
  DWORD lifetimeMs;
  void* user;
};
void SphereParams_Init(SphereParams* p, int32_t segments, int32_t rings, int32_t firstRing, int32_t lastRing,
                       float radius, DWORD colour, DWORD specular, float uStart, float vStart, float uEnd, float vEnd,
                       DWORD blend, DWORD zEnable, float x, float y, float z, float dx, float dy, float dz, float sx,
                       float sy, float sz, DWORD lifetimeMs, void* user);
void SphereParams_InitDefault(SphereParams* p);

struct SphereRecord : EffectPrimitive {
  IDirect3DVertexBuffer7* vb;
  SphereParams params;  // segment and ring words as corrected at creation
};

TaskSlot* FxPrim_CreateSphere(const SphereParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_SphereProc(TaskSlot* task, UINT message, DWORD argument);
// Draws the task's sphere now whatever its shown flag (callers pass flags 0).
void FxPrim_DrawSphere(TaskSlot* task, DWORD drawFlags);
void FxPrim_DrawSphereRecord(SphereRecord* sphere, DWORD drawFlags);
void FxPrim_RenderSphere(SphereRecord* sphere, DWORD drawFlags);
IDirect3DVertexBuffer7* FxPrim_BuildSphere(const SphereParams* params);
void FxPrim_FreeSphere(SphereRecord* sphere);

// ---- triangles (type 7), one pool driven by one shared task ----

#define FX_TRIANGLE_POOL 512

struct TriangleParams {
  Vec3 corner[3];  // in the triangle's own coordinates
  DWORD colour[3];
  DWORD specular;
  float uv[3][2];
  DWORD blend, zEnable;
  Vec3 position;
  Vec3 direction;  // the triangle's own y axis is turned onto it
  Vec3 scale;
  DWORD lifetimeMs;
  void* user;
};
void TriangleParams_Init(TriangleParams* p, float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                         float y2, float z2, DWORD colour0, DWORD colour1, DWORD colour2, DWORD specular, float u0,
                         float v0, float u1, float v1, float u2, float v2, DWORD blend, DWORD zEnable, float x,
                         float y, float z, float dx, float dy, float dz, float sx, float sy, float sz,
                         DWORD lifetimeMs, void* user);
void TriangleParams_InitDefault(TriangleParams* p);

struct TriangleRecord : EffectPrimitive {
  TriangleParams params;
  DWORD slot;
  DWORD serial;   // of its creation, for FxPrim_PoolRef
  DWORD grouped;  // holds a use of a texture table entry
};

struct TriangleSlot {
  TriangleRecord* record;
  DWORD age;
};
extern TriangleSlot g_TrianglePool[FX_TRIANGLE_POOL];
extern DWORD g_TriangleCount;
extern FxPrimTextureEntry g_TriangleTextures[FX_PRIM_TEXTURES];
extern TaskSlot* g_TriangleTask;

TaskSlot* FxPrim_CreateTriangle(const TriangleParams* params, FxPrimFn fn, const char* textureName);
int FxPrim_TriangleProc(TaskSlot* task, UINT message, DWORD argument);
TriangleRecord* FxPrim_AllocTriangle();
void FxPrim_RemoveTriangle(TriangleRecord* t);
void FxPrim_FreeTriangle(TriangleRecord* t);
void FxPrim_AddTriangleTexture(IDDSurface* texture);
void FxPrim_ReleaseTriangleTexture(IDDSurface* texture);
void FxPrim_BuildTriangle(TriangleRecord* t);
DWORD FxPrim_CountTriangles();
DWORD FxPrim_CountTriangleUses();

// ---- common operations ----

// Clears the stop word of the primitive the handle's task drives (for a pool the one created
// last, while it lives) so that its own update ends it, then nulls the task pointer. A task that
// no longer drives a live primitive is not touched.
void FxPrim_Stop(TaskSlot** handle);
// The position of the task's primitive, (0, 0, 0) for a null task or one that drives none.
Vec3* FxPrim_GetPosition(Vec3* out, TaskSlot* task);

// A pooled record kept across frames: the shared task's record of the moment, with its pool slot
// and creation serial. Whoever keeps a billboard or triangle keeps one of these.
struct FxPrimRef {
  DWORD serial;  // 0: none
  uint16_t type;
  uint16_t slot;
};
// Taken right after a creation: the record the shared task names now; a zero ref otherwise.
FxPrimRef FxPrim_PoolRef(TaskSlot* sharedTask);
// The record while that creation lives (Billboard or TriangleRecord), else null.
EffectPrimitive* FxPrim_PoolGet(FxPrimRef ref);

// ---- shared by the primitive files ----

// A texture below the texture folder through Direct3D; null for no name or one that does not load
// (the loader's empty record is released).
IDDSurface* FxPrim_LoadTexture(const char* name);
// As FxPrim_LoadTexture with Direct3D; without, the live surface of that name with one more
// reference or the picture loaded into system memory. Either gets black as its source colour key.
IDDSurface* FxPrim_LoadKeyedTexture(const char* name);
// The end of a creation with a task of its own: given the task, the record and what it needs
// (`built`), the task drives the record; otherwise all is given back, the user block too (null).
TaskSlot* FxPrim_Attach(TaskSlot* task, EffectPrimitive* record, BOOL built, void* user, FxPrimFn fn, DWORD type,
                        TaskProc proc);
// Frees a block's user data and nulls the pointer.
void FxPrim_FreeUser(void** user);
// While effects are paused an own-task primitive gives its update's milliseconds back.
BOOL FxPrim_PausedGiveBack(TaskSlot* task, DWORD dt);
// Screen x, y, z and depth w of a world point (through `world` when given); false when it lies
// at or behind the eye or the result is not finite.
BOOL FxPrim_Project(Vec3* out, float* w, const Vec3* point, const D3DMATRIX* world);
// A vertex buffer of `count` pre-lit vertices, locked for writing (the caller unlocks it); in
// system memory unless the device transforms in hardware. Null when it cannot be made or locked.
IDirect3DVertexBuffer7* FxPrim_CreateLitBuffer(DWORD count, D3DLVERTEX** locked);
// Releases a buffer and nulls the pointer.
void FxPrim_ReleaseBuffer(IDirect3DVertexBuffer7** vb);
// World matrix of a turned primitive: its own y axis turned onto the direction, scaled along its
// own axes, then placed at the position.
void FxPrim_WorldMatrix(D3DMATRIX* out, const Vec3* position, const Vec3* direction, const Vec3* scale);
// The same with a spin about the own y axis first: scaling, spin, turn, translation.
void FxPrim_SpinMatrix(D3DMATRIX* out, const Vec3* position, const Vec3* direction, float spin, const Vec3* scale);
// A screen-facing strip through n projected points (x - d.y, y + d.x at uRight, then x + d.y,
// y - d.x at uLeft), d being the point's direction scaled by halfPixels / w. A point that did not
// project splits the strip into runs drawn apart; `centred` takes each direction from the
// previous to the next point, else to the next (the last from the previous).
void FxPrim_DrawStrip(const Vec3* screen, const float* w, const BOOL* valid, int n, float halfPixels,
                      const DWORD* colours, DWORD colour, const float* v, float uLeft, float uRight, BOOL centred);
// A use of a texture in a pool's table: the entry of that texture, else the first free one;
// false when all 16 hold others. Release gives one back; an entry at 0 forgets its texture.
BOOL FxPrim_TableAdd(FxPrimTextureEntry* table, IDDSurface* texture);
void FxPrim_TableRelease(FxPrimTextureEntry* table, IDDSurface* texture);
DWORD FxPrim_TableUses(const FxPrimTextureEntry* table);
// The pools' last creations, while their shared task's user word names them.
FxPrimRef FxPrim_BillboardLastRef(const TaskSlot* task);
FxPrimRef FxPrim_TriangleLastRef(const TaskSlot* task);
// The next creation serial of the pools (never 0).
DWORD FxPrim_NextSerial();

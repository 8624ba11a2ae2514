// Bodies of the effect primitives still being built: each makes and draws nothing.
#include "effects/toolkit/fx_prim.h"

// Answers calls on the effect primitives with fixed results and keeps no state of its own between
// them. Creators, allocators and vertex buffer builders return null, while procedures and counts
// return 0, so a caller goes down the same path as when creation fails. The params functions leave
// the caller's struct as they found it. A null task passed to FxPrim_PoolRef becomes a zero
// reference, which FxPrim_PoolGet turns into a null record, so code that chains the three needs
// just one null test at the end. The globals after the functions have the shapes that FxPool binds
// by reference.
void TrailParams_Init(TrailParams*, DWORD, float, float, float, float, DWORD, float, float, float, float, DWORD, DWORD, DWORD, void*) {}
void TrailParams_InitDefault(TrailParams*) {}
// A null here sends Fx_SpawnComet and Fx_SpawnRibbon into their failure branch: they end the head
// or shards, free the mover's data and return null to their own caller.
TaskSlot* FxPrim_CreateTrail(const TrailParams*, FxPrimFn, const char*) { return 0; }
// The result carries no signal for the comet and ribbon updates, which drop it and keep flying on
// the mover's verdict alone.
int FxPrim_AddTrailPoint(TrailRecord*, const Vec3*) { return 0; }
// By the convention of FxPrim_OwnTaskProc, 0 in reply to TASK_UPDATE ends the task, while a live
// primitive answers TASK_DRAW with 1.
int FxPrim_TrailProc(TaskSlot*, UINT, DWORD) { return 0; }
void FxPrim_DrawTrail(TrailRecord*) {}
void FxPrim_FreeTrail(TrailRecord*) {}
void BillboardParams_Init(BillboardParams*, DWORD, DWORD, float, float, float, float, DWORD, DWORD, float, float, float, float, float, float, float, float, DWORD, void*) {}
void BillboardParams_InitDefault(BillboardParams*) {}
// Callers may pass the null result straight to FxPrim_PoolRef, as Fx_SpawnComet does, without
// testing it first.
TaskSlot* FxPrim_CreateBillboard(const BillboardParams*, FxPrimFn, const char*) { return 0; }
int FxPrim_BillboardProc(TaskSlot*, UINT, DWORD) { return 0; }
// Null is also what FxPool::Alloc returns for a full pool or failed memory, so a caller has to
// test the result before writing to the record.
Billboard* FxPrim_AllocBillboard() { return 0; }
void FxPrim_RemoveBillboard(Billboard*) {}
void FxPrim_FreeBillboard(Billboard*) {}
void FxPrim_AddBillboardTexture(IDDSurface*) {}
void FxPrim_ReleaseBillboardTexture(IDDSurface*) {}
void FxPrim_BuildBillboardQuad(Billboard*) {}
void FxPrim_BlitBillboards(IDDSurface*) {}
DWORD FxPrim_CountBillboardUses() { return 0; }
void CallbackParams_Init(CallbackParams*, float, float, float, DWORD, void*) {}
void CallbackParams_InitDefault(CallbackParams*) {}
TaskSlot* FxPrim_CreateCallback(const CallbackParams*, FxPrimFn) { return 0; }
int FxPrim_CallbackProc(TaskSlot*, UINT, DWORD) { return 0; }
void FxPrim_FreeCallback(CallbackPrimRecord*) {}
void GridParams_Init(GridParams*, int32_t, int32_t, float, float, DWORD, DWORD, float, float, float, float, DWORD, DWORD, float, float, float, float, float, float, float, float, float, DWORD, void*) {}
void GridParams_InitDefault(GridParams*) {}
TaskSlot* FxPrim_CreateGrid(const GridParams*, FxPrimFn, const char*) { return 0; }
int FxPrim_GridProc(TaskSlot*, UINT, DWORD) { return 0; }
void FxPrim_SetGridLighting(GridRecord*, BOOL) {}
void FxPrim_SetGridLightingOfTask(TaskSlot*, BOOL) {}
// With a null buffer there is no COM reference for the caller to release.
IDirect3DVertexBuffer7* FxPrim_BuildGrid(const GridParams*) { return 0; }
void FxPrim_RenderGrid(GridRecord*) {}
void FxPrim_FreeGrid(GridRecord*) {}
void LightningParams_Init(LightningParams*, float, float, float, float, float, float, float, float, float, float, float, int32_t, DWORD, DWORD, float, float, float, float, DWORD, DWORD, DWORD, void*) {}
void LightningParams_InitDefault(LightningParams*) {}
void LightningParams_SetTransform(LightningParams*, const Vec3*, const Vec3*, float, const Vec3*) {}
TaskSlot* FxPrim_CreateLightning(const LightningParams*, FxPrimFn, const char*) { return 0; }
int FxPrim_LightningProc(TaskSlot*, UINT, DWORD) { return 0; }
void FxPrim_SetLightningTransform(LightningRecord*, const Vec3*, const Vec3*, float, const Vec3*) {}
void FxPrim_SetLightningTransformOfTask(TaskSlot*, const Vec3*, const Vec3*, float, const Vec3*) {}
void FxPrim_JitterLightning(LightningRecord*) {}
void FxPrim_RenderLightning(LightningRecord*) {}
void FxPrim_BlitLightning(LightningRecord*) {}
void FxPrim_FreeLightning(LightningRecord*) {}
void RingParams_Init(RingParams*, int32_t, float, float, float, DWORD, DWORD, float, float, float, float, DWORD, DWORD, float, float, float, float, float, float, float, float, float, float, DWORD, void*) {}
void RingParams_InitDefault(RingParams*) {}
TaskSlot* FxPrim_CreateRing(const RingParams*, FxPrimFn, const char*) { return 0; }
int FxPrim_RingProc(TaskSlot*, UINT, DWORD) { return 0; }
void FxPrim_DrawRing(TaskSlot*) {}
void FxPrim_DrawRingRecord(RingRecord*) {}
void FxPrim_RenderRing(RingRecord*) {}
IDirect3DVertexBuffer7* FxPrim_BuildRing(const RingParams*) { return 0; }
void FxPrim_FreeRing(RingRecord*) {}
void SphereParams_Init(SphereParams*, int32_t, int32_t, int32_t, int32_t, float, DWORD, DWORD, float, float, float, float, DWORD, DWORD, float, float, float, float, float, float, float, float, float, DWORD, void*) {}
void SphereParams_InitDefault(SphereParams*) {}
TaskSlot* FxPrim_CreateSphere(const SphereParams*, FxPrimFn, const char*) { return 0; }
int FxPrim_SphereProc(TaskSlot*, UINT, DWORD) { return 0; }
void FxPrim_DrawSphere(TaskSlot*, DWORD) {}
void FxPrim_DrawSphereRecord(SphereRecord*, DWORD) {}
void FxPrim_RenderSphere(SphereRecord*, DWORD) {}
IDirect3DVertexBuffer7* FxPrim_BuildSphere(const SphereParams*) { return 0; }
void FxPrim_FreeSphere(SphereRecord*) {}
void TriangleParams_Init(TriangleParams*, float, float, float, float, float, float, float, float, float, DWORD, DWORD, DWORD, DWORD, float, float, float, float, float, float, DWORD, DWORD, float, float, float, float, float, float, float, float, float, DWORD, void*) {}
void TriangleParams_InitDefault(TriangleParams*) {}
// Fx_SpawnRibbonShard hands this result on unchanged, so null there can mean either no triangle or
// a shard rejected for its angle.
TaskSlot* FxPrim_CreateTriangle(const TriangleParams*, FxPrimFn, const char*) { return 0; }
int FxPrim_TriangleProc(TaskSlot*, UINT, DWORD) { return 0; }
TriangleRecord* FxPrim_AllocTriangle() { return 0; }
void FxPrim_RemoveTriangle(TriangleRecord*) {}
void FxPrim_FreeTriangle(TriangleRecord*) {}
void FxPrim_AddTriangleTexture(IDDSurface*) {}
void FxPrim_ReleaseTriangleTexture(IDDSurface*) {}
void FxPrim_BuildTriangle(TriangleRecord*) {}
DWORD FxPrim_CountTriangles() { return 0; }
DWORD FxPrim_CountTriangleUses() { return 0; }
// Takes the address of the caller's handle so that it can clear the caller's own copy; a null
// address is accepted. The task itself is not touched.
void FxPrim_Stop(TaskSlot** handle) { if (handle) *handle = nullptr; }
// Writes the origin whatever the task, null included. The out pointer is written without a test,
// so it must be valid; it is also returned, which lets the call stand inside an expression.
Vec3* FxPrim_GetPosition(Vec3* out, TaskSlot*) { *out = Vec3(0, 0, 0); return out; }
// The value-initialised reference has serial 0, which FxPool::LastRef treats as no creation at
// all.
FxPrimRef FxPrim_PoolRef(TaskSlot*) { return FxPrimRef{}; }
// Holders keep a reference instead of a pointer because a pooled record can be freed between two
// updates; they must look it up again at each use and accept null.
EffectPrimitive* FxPrim_PoolGet(FxPrimRef) { return 0; }

// Static storage starts zeroed, so all slots begin with a null record, which agrees with FxPool's
// firstFree starting at 0.
BillboardSlot g_BillboardPool[FX_BILLBOARD_POOL];
// In FxPool the count must equal the number of occupied slots: Alloc refuses at the limit, and
// both Update and DrawGroups use it to stop their scans early.
DWORD g_BillboardCount;
// An entry with zero uses is skipped by FxPool::DrawGroups, so the zeroed table means no groups to
// draw.
FxPrimTextureEntry g_BillboardTextures[FX_PRIM_TEXTURES];
// Null means no shared task is running; FxPool::Finish then allocates one, and DestroyAll clears
// the pointer again.
TaskSlot* g_BillboardTask;
// Separate from the billboard pool, so filling one kind leaves the other's slots free.
TriangleSlot g_TrianglePool[FX_TRIANGLE_POOL];
DWORD g_TriangleCount;
FxPrimTextureEntry g_TriangleTextures[FX_PRIM_TEXTURES];
// Billboards and triangles have a shared task each, so one kind's task can end while the other's
// runs on.
TaskSlot* g_TriangleTask;

// The ring band: a textured band between two concentric circles (a funnel when the inner edge is
// raised), built once into a vertex buffer and placed, spun, turned and scaled at every draw.
#include <cmath>
#include <cstdlib>

#include "effects/toolkit/fx_prim_rules.h"

// Builds a band of paired inner and outer vertices once and draws it as a triangle strip for as
// long as its task lives. FxPrim_CreateRing copies the parameters into a zeroed record, and
// FxPrim_RingProc passes the draw and free functions for that record to the shared task procedure.
// Radii, height, colours and texture coordinates are fixed in the vertices at build time, while
// position, direction, spin, scale and blend are read from the record at each draw.
void RingParams_Init(RingParams* p, int32_t segments, float height, float innerRadius, float outerRadius,
                     DWORD innerColour, DWORD outerColour, float uStart, float vInner, float uEnd, float vOuter,
                     DWORD blend, DWORD zEnable, float x, float y, float z, float dx, float dy, float dz, float spin,
                     float sx, float sy, float sz, DWORD lifetimeMs, void* user) {
  *p = RingParams{segments, height,  innerRadius,   outerRadius,      innerColour, outerColour,      uStart,
                  vInner,   uEnd,    vOuter,        blend,            zEnable,     Vec3(x, y, z),    Vec3(dx, dy, dz),
                  spin,     Vec3(sx, sy, sz), lifetimeMs, user};
}

void RingParams_InitDefault(RingParams* p) { *p = RingParams{}; }

TaskSlot* FxPrim_CreateRing(const RingParams* params, FxPrimFn fn, const char* textureName) {
  const bool valid = params->segments >= 1 && params->segments <= FX_RING_MAX_SEGMENTS;
  TaskSlot* task = valid ? Task_Alloc() : nullptr;
  RingRecord* r = task ? static_cast<RingRecord*>(std::calloc(1, sizeof(RingRecord))) : nullptr;
  if (r) {
    r->params = *params;
    r->vb = FxPrim_BuildRing(&r->params);
  }
  // Called even when a step above failed, with the third argument false. The next line uses r
  // unchecked, so a true result has to mean that the record and its buffer exist.
  if (!FxPrim_Attach(task, r, r && r->vb, params->user, fn, FX_PRIM_RING, FxPrim_RingProc)) return nullptr;
  r->texture = FxPrim_LoadTexture(textureName);
  return task;
}

IDirect3DVertexBuffer7* FxPrim_BuildRing(const RingParams* p) {
  const int n = p->segments;
  if (n < 1 || n > FX_RING_MAX_SEGMENTS) return nullptr;
  D3DLVERTEX* v = nullptr;
  // One pair more than there are segments: 32 segments give 66 vertices, which a strip turns into
  // 64 triangles.
  IDirect3DVertexBuffer7* vb = FxPrim_CreateLitBuffer((DWORD)(2 * n + 2), &v);
  if (!vb) return nullptr;
  // The loop includes i == n. That last pair lies on the first one but carries uEnd instead of
  // uStart, so the texture runs right up to the seam; with n = 4 and u from 0 to 1 the pairs get
  // 0, 0.25, 0.5, 0.75 and 1.
  for (int i = 0; i <= n; ++i) {
    const float a = (float)i * 2 * 3.14159265358979f / (float)n;
    const float u = (float)i * (p->uEnd - p->uStart) / (float)n + p->uStart;
    const float c = std::cos(a), s = std::sin(a);
    // Even indices are the inner edge at the given height, odd ones the outer edge at 0.
    // Fx_FlashRing7Update relies on this order when it rewrites the vertices.
    v[2 * i] = D3DLVERTEX{c * p->innerRadius, p->height, s * p->innerRadius, 0, p->innerColour, 0, u, p->vInner};
    v[2 * i + 1] = D3DLVERTEX{c * p->outerRadius, 0, s * p->outerRadius, 0, p->outerColour, 0, u, p->vOuter};
  }
  vb->Unlock();
  return vb;
}

int FxPrim_RingProc(TaskSlot* task, UINT message, DWORD argument) {
  return FxPrim_OwnTaskProc<RingRecord>(task, message, argument, true, FxPrim_DrawRingRecord, FxPrim_FreeRing);
}

void FxPrim_DrawRing(TaskSlot* task) {
  // The procedure is compared first because user may be cast to RingRecord only for a ring task.
  if (task && task->active && task->proc == FxPrim_RingProc && task->user)
    FxPrim_DrawRingRecord(reinterpret_cast<RingRecord*>(task->user));
}

void FxPrim_DrawRingRecord(RingRecord* r) {
  D3D_SetTexture(0, r->texture);
  Fx_SetBlendMode((int)r->params.blend, r->params.zEnable);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  FxPrim_RenderRing(r);
  D3D_SetTexture(0, nullptr);
}

void FxPrim_RenderRing(RingRecord* r) {
  IDirect3DDevice7* device = D3D_State()->device;
  if (!device || !r->vb) return;
  const RingParams& p = r->params;
  D3DMATRIX world, saved;
  FxPrim_SpinMatrix(&world, &p.position, &p.direction, p.spin, &p.scale);
  // Stands as the value to restore should the query below leave it untouched.
  DWORD cull = D3DCULL_CCW;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_GetRenderState(D3DRENDERSTATE_CULLMODE, &cull);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  // Both faces must show, since the ring can be tilted or seen from below; the old mode and world
  // matrix are put back after the draw.
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // The count is worked out again from segments, so that field must not change once the buffer is
  // built.
  device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, r->vb, 0, (DWORD)(2 * p.segments + 2), 0);
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, cull);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
}

// The user data, texture and buffer are reached through the record, so the record itself goes
// last.
void FxPrim_FreeRing(RingRecord* r) {
  if (!r) return;
  FxPrim_FreeUser(&r->params.user);
  SafeReleaseSurface(&r->texture);
  FxPrim_ReleaseBuffer(&r->vb);
  std::free(r);
}

// The triangle pool: up to 512 single triangles placed, turned and scaled in the world, driven by
// one shared task and drawn one indexed call per texture.
#include "effects/toolkit/fx_prim_rules.h"

// Draws many loose triangles cheaply by keeping them in one fixed pool behind a single shared
// task. Creation takes a slot, copies the parameters and loads the texture; the shared task then
// updates the whole pool and draws it grouped by texture. While drawing, triangles are projected
// on the CPU into one vertex array, which is sent and emptied after each group. The pool's slots,
// live count, texture table and task are globals that the pool object works on by reference.
TriangleSlot g_TrianglePool[FX_TRIANGLE_POOL];
DWORD g_TriangleCount;
FxPrimTextureEntry g_TriangleTextures[FX_PRIM_TEXTURES];
TaskSlot* g_TriangleTask;

namespace {

FxPool<TriangleSlot, FX_TRIANGLE_POOL> g_pool{g_TrianglePool, g_TriangleCount, g_TriangleTextures, g_TriangleTask};
// Sized for the whole pool, so even a group holding all 512 triangles fits.
D3DTLVERTEX g_vertices[FX_TRIANGLE_POOL * 3];
WORD g_indices[FX_TRIANGLE_POOL * 3];
// Triangles built for the group being drawn, reset after each flush; not to be confused with
// g_TriangleCount, the number in the pool.
WORD g_triangleCount;
bool g_indicesFilled;

void Draw() {
  IDirect3DDevice7* device = D3D_State()->device;
  if (!device) return;
  D3DMATRIX world;
  // Starts at the Direct3D default, so the restore below has a sound value should the query fail
  // to write one.
  DWORD cull = D3DCULL_CCW;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  D3D_GetRenderState(D3DRENDERSTATE_CULLMODE, &cull);
  // A tumbling triangle shows either side, and culling would make it vanish for half of its turn.
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  g_triangleCount = 0;
  g_pool.DrawGroups([](TriangleRecord* t) { Fx_SetBlendMode((int)t->params.blend, t->params.zEnable); },
                    FxPrim_BuildTriangle, [&](const FxPrimTextureEntry& e) {
                      // Stays 0 when no triangle of the group could be projected, and then no call
                      // is issued.
                      if (g_triangleCount > 0) {
                        D3D_SetTexture(0, e.texture);
                        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, g_vertices,
                                                     g_triangleCount * 3u, g_indices, g_triangleCount * 3u, 0);
                        D3D_SetTexture(0, nullptr);
                      }
                      g_triangleCount = 0;
                    });
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, cull);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
}

}  // namespace

void TriangleParams_Init(TriangleParams* p, float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                         float y2, float z2, DWORD colour0, DWORD colour1, DWORD colour2, DWORD specular, float u0,
                         float v0, float u1, float v1, float u2, float v2, DWORD blend, DWORD zEnable, float x,
                         float y, float z, float dx, float dy, float dz, float sx, float sy, float sz,
                         DWORD lifetimeMs, void* user) {
  *p = TriangleParams{{Vec3(x0, y0, z0), Vec3(x1, y1, z1), Vec3(x2, y2, z2)},
                      {colour0, colour1, colour2},
                      specular,
                      {{u0, v0}, {u1, v1}, {u2, v2}},
                      blend,
                      zEnable,
                      Vec3(x, y, z),
                      Vec3(dx, dy, dz),
                      Vec3(sx, sy, sz),
                      lifetimeMs,
                      user};
}

void TriangleParams_InitDefault(TriangleParams* p) { *p = TriangleParams{}; }

TaskSlot* FxPrim_CreateTriangle(const TriangleParams* params, FxPrimFn fn, const char* textureName) {
  if (!g_indicesFilled) {
    // The indices simply count up, three per triangle, and do not change afterwards, so one fill
    // serves all draws. The highest is 1535, well within a WORD.
    for (int i = 0; i < FX_TRIANGLE_POOL * 3; ++i) g_indices[i] = (WORD)i;
    g_indicesFilled = true;
  }
  TriangleRecord* t = g_pool.Alloc();
  if (!t) {
    // The user block is freed when the pool is full too, so the caller must not touch or free it
    // after a failed call.
    std::free(params->user);
    return nullptr;
  }
  t->params = *params;
  t->texture = FxPrim_LoadTexture(textureName);
  // Success returns the shared task, the same for all triangles, so the result tells that one was
  // made but not which.
  return g_pool.Finish(t, fn, FX_PRIM_TRIANGLE, FxPrim_TriangleProc) ? g_TriangleTask : nullptr;
}

int FxPrim_TriangleProc(TaskSlot* task, UINT message, DWORD argument) {
  switch (message) {
    // Returning 1 while paused keeps the task alive without passing the time on to the triangles.
    case TASK_UPDATE: return Fx_IsPaused() ? 1 : g_pool.Update(task, argument, false);
    case TASK_DRAW:
      if (!Fx_IsPaused() && !Fx_IsMoviePlaying()) Draw();
      return 1;
    case TASK_DESTROY: g_pool.DestroyAll(task); return 0;
    default: return 1;
  }
}

TriangleRecord* FxPrim_AllocTriangle() { return g_pool.Alloc(); }

void FxPrim_RemoveTriangle(TriangleRecord* t) { g_pool.Remove(t); }

void FxPrim_FreeTriangle(TriangleRecord* t) { g_pool.Free(t); }

void FxPrim_AddTriangleTexture(IDDSurface* texture) { FxPrim_TableAdd(g_TriangleTextures, texture); }

void FxPrim_ReleaseTriangleTexture(IDDSurface* texture) { FxPrim_TableRelease(g_TriangleTextures, texture); }

FxPrimRef FxPrim_TriangleLastRef(const TaskSlot* task) { return g_pool.LastRef(task); }

DWORD FxPrim_CountTriangles() { return g_TriangleCount; }

DWORD FxPrim_CountTriangleUses() { return FxPrim_TableUses(g_TriangleTextures); }

void FxPrim_BuildTriangle(TriangleRecord* t) {
  const TriangleParams& p = t->params;
  D3DMATRIX world;
  FxPrim_WorldMatrix(&world, &p.position, &p.direction, &p.scale);
  Vec3 s[3];
  float w[3];
  // All three corners are projected before an entry is claimed, so a triangle with one bad corner
  // leaves no half-filled vertices behind.
  for (int k = 0; k < 3; ++k)
    if (!FxPrim_Project(&s[k], &w[k], &p.corner[k], &world)) return;  // skipped this frame
  D3DTLVERTEX* v = &g_vertices[3 * g_triangleCount++];
  for (int k = 0; k < 3; ++k)
    v[k] = D3DTLVERTEX{s[k].x, s[k].y, s[k].z, w[k], p.colour[k], p.specular, p.uv[k][0], p.uv[k][1]};
}

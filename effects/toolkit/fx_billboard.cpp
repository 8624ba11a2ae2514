// The billboard pool: up to 2048 camera-facing quads driven by one shared task, drawn one indexed
// call per texture, or blitted onto the back buffer when effects draw without Direct3D.
#include <cstdlib>

#include "effects/toolkit/fx_prim_rules.h"

// Runs all billboards from one fixed pool behind one task. FxPrim_CreateBillboard fills a slot and
// hands it to the pool, and FxPrim_BillboardProc passes the task's update, draw and destroy
// messages on to the pool as a whole. A draw gathers quads in g_quadVertices and empties them
// texture by texture, through Direct3D or through blits. Building and blitting share g_quadCount,
// g_pixelScale and the current blend mode, so they depend on the order that Draw sets up.
BillboardSlot g_BillboardPool[FX_BILLBOARD_POOL];
DWORD g_BillboardCount;
FxPrimTextureEntry g_BillboardTextures[FX_PRIM_TEXTURES];
TaskSlot* g_BillboardTask;

namespace {

FxPool<BillboardSlot, FX_BILLBOARD_POOL> g_pool{g_BillboardPool, g_BillboardCount, g_BillboardTextures,
                                                g_BillboardTask};
D3DTLVERTEX g_quadVertices[FX_BILLBOARD_POOL * 4];
WORD g_quadIndices[FX_BILLBOARD_POOL * 6];
WORD g_quadCount;
bool g_indicesFilled;
float g_pixelScale;

// The index pattern is the same for each quad, so it is written once and draw calls use as much of
// it as they need. The two triangles share the edge between corners 1 and 2: quad 1 gets 4, 5, 6
// and 6, 5, 7.
void FillIndices() {
  if (g_indicesFilled) return;
  for (int q = 0; q < FX_BILLBOARD_POOL; ++q) {
    const WORD b = (WORD)(4 * q);
    const WORD six[6] = {b, (WORD)(b + 1), (WORD)(b + 2), (WORD)(b + 2), (WORD)(b + 1), (WORD)(b + 3)};
    for (int k = 0; k < 6; ++k) g_quadIndices[6 * q + k] = six[k];
  }
  g_indicesFilled = true;
}

void Draw() {
  const BOOL threeD = Fx_Is3D();
  // Stays 1 when there is nothing to undo: without Direct3D, when the query fails, or when colour
  // keying was already on. If 0 is read, the end of Draw switches keying off again.
  DWORD colourKey = 1;
  if (threeD && SUCCEEDED(D3D_GetRenderState(D3DRENDERSTATE_COLORKEYENABLE, &colourKey)) && !colourKey)
    D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
  Fx_ScreenScale(&g_pixelScale, &D3D_State()->projection);
  IDirect3DDevice7* device = D3D_State()->device;
  if (!threeD && device) d3d::FlushDevice(device);  // queued 3D work lands before the blits
  g_quadCount = 0;
  g_pool.DrawGroups([](Billboard* b) { Fx_SetBlendMode((int)b->params.blend, b->params.zEnable); },
                    FxPrim_BuildBillboardQuad, [&](const FxPrimTextureEntry& e) {
                      if (threeD && g_quadCount > 0 && device) {
                        D3D_SetTexture(0, e.texture);
                        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, g_quadVertices,
                                                     g_quadCount * 4u, g_quadIndices, g_quadCount * 6u, 0);
                        D3D_SetTexture(0, nullptr);
                      } else if (!threeD && e.texture) {
                        FxPrim_BlitBillboards(e.texture);
                      }
                      // Runs even when nothing was drawn, so that the next texture's quads start
                      // at vertex 0 again.
                      g_quadCount = 0;
                    });
  if (threeD && !colourKey) D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
}

}  // namespace

void BillboardParams_Init(BillboardParams* p, DWORD colour, DWORD specular, float uLeft, float vTop, float uRight,
                          float vBottom, DWORD blend, DWORD zEnable, float width, float height, float x, float y,
                          float z, float sx, float sy, float sz, DWORD lifetimeMs, void* user) {
  *p = BillboardParams{colour, specular, uLeft,        vTop,           uRight,     vBottom, blend, zEnable, width,
                       height, Vec3(x, y, z), Vec3(sx, sy, sz), lifetimeMs, user};
}

void BillboardParams_InitDefault(BillboardParams* p) { *p = BillboardParams{}; }

// When no slot is free, params->user is released here, so it must be null or come from malloc. The
// task returned on success is the pool's shared one: destroying it ends the other billboards too.
TaskSlot* FxPrim_CreateBillboard(const BillboardParams* params, FxPrimFn fn, const char* textureName) {
  FillIndices();
  Billboard* b = g_pool.Alloc();
  if (!b) {
    std::free(params->user);
    return nullptr;
  }
  b->params = *params;
  b->texture = FxPrim_LoadKeyedTexture(textureName);
  return g_pool.Finish(b, fn, FX_PRIM_BILLBOARD, FxPrim_BillboardProc) ? g_BillboardTask : nullptr;
}

int FxPrim_BillboardProc(TaskSlot* task, UINT message, DWORD argument) {
  switch (message) {
    case TASK_UPDATE: return Fx_IsPaused() ? 1 : g_pool.Update(task, argument, true);
    case TASK_DRAW:
      if (!Fx_IsPaused() && !Fx_IsMoviePlaying()) Draw();
      return 1;
    case TASK_DESTROY: g_pool.DestroyAll(task); return 0;
    default: return 1;
  }
}

Billboard* FxPrim_AllocBillboard() { return g_pool.Alloc(); }

void FxPrim_RemoveBillboard(Billboard* b) { g_pool.Remove(b); }

void FxPrim_FreeBillboard(Billboard* b) { g_pool.Free(b); }

void FxPrim_AddBillboardTexture(IDDSurface* texture) { FxPrim_TableAdd(g_BillboardTextures, texture); }

void FxPrim_ReleaseBillboardTexture(IDDSurface* texture) { FxPrim_TableRelease(g_BillboardTextures, texture); }

FxPrimRef FxPrim_BillboardLastRef(const TaskSlot* task) { return g_pool.LastRef(task); }

DWORD FxPrim_CountBillboardUses() { return FxPrim_TableUses(g_BillboardTextures); }

// The size is added after projection, which keeps the quad facing the camera. Width 2, scale 1,
// g_pixelScale 500 and w 10 give 2 / 2 * 1 * 500 / 10 = 50 pixels on either side of the centre.
void FxPrim_BuildBillboardQuad(Billboard* b) {
  Vec3 s;
  float w = 0;
  if (!FxPrim_Project(&s, &w, &b->params.position, nullptr)) return;  // skipped this frame
  const BillboardParams& p = b->params;
  const float ox = p.width / 2 * p.scale.x * g_pixelScale / w, oy = p.height / 2 * p.scale.y * g_pixelScale / w;
  D3DTLVERTEX* v = &g_quadVertices[4 * g_quadCount++];
  const float xy[4][2] = {{s.x - ox, s.y - oy}, {s.x + ox, s.y - oy}, {s.x - ox, s.y + oy}, {s.x + ox, s.y + oy}};
  const float uv[4][2] = {{p.uLeft, p.vTop}, {p.uRight, p.vTop}, {p.uLeft, p.vBottom}, {p.uRight, p.vBottom}};
  for (int k = 0; k < 4; ++k)
    v[k] = D3DTLVERTEX{xy[k][0], xy[k][1], s.z, w, p.colour, p.specular, uv[k][0], uv[k][1]};
}

// Corners 0 and 3 of a quad are its top left and bottom right, enough to describe the rectangle. A
// blend preset outside 0 to 3 draws nothing.
void FxPrim_BlitBillboards(IDDSurface* texture) {
  IDDSurface* back = DD_GetBackBuffer();
  const int preset = Fx_GetBlendMode();
  if (!back || !texture || preset < 0 || preset > 3) return;
  const float tw = (float)texture->width, th = (float)texture->height;
  for (int q = 0; q < g_quadCount; ++q) {
    const D3DTLVERTEX& a = g_quadVertices[4 * q];
    const D3DTLVERTEX& d = g_quadVertices[4 * q + 3];
    RECT dst{(LONG)a.sx, (LONG)a.sy, (LONG)d.sx, (LONG)d.sy};
    RECT src{(LONG)(tw * a.tu), (LONG)(th * a.tv), (LONG)(tw * d.tu), (LONG)(th * d.tv)};
    if (preset == 0) {
      back->Blt(&dst, texture, &src, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
      continue;
    }
    // The blended blits take a top-left point instead of a destination rectangle, so the source is
    // centred on the quad: a quad from 100 to 200 with a source 64 wide starts at 150 - 32 = 118.
    const LONG x = (dst.left + dst.right) / 2 - (src.right - src.left) / 2;
    const LONG y = (dst.top + dst.bottom) / 2 - (src.bottom - src.top) / 2;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwAlphaSrcConst = a.color >> 24;
    if (preset == 1)
      back->BltAlpha(x, y, texture, &src, &fx);
    else if (preset == 2)
      back->BltAdd(x, y, texture, &src, &fx);
    else
      back->BltSub(x, y, texture, &src, &fx);
  }
}

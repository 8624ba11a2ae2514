// The sphere mesh: a textured latitude-longitude sphere, or a band or cap of one, built once into
// a vertex buffer and placed, turned and scaled at every draw, seen from inside and outside.
#include <cmath>
#include <cstdlib>

#include "effects/toolkit/fx_prim_rules.h"

namespace {

// Turns a block of sphere parameters into a vertex buffer of latitude rings and draws it as an
// indexed triangle list. Creation corrects a copy of the parameters, builds the buffer from it and
// attaches both to a task, whose procedure then draws the record and frees it. The vertices stay
// in local coordinates, so place, direction and scale can change between draws through the world
// matrix. The ring and segment numbers must stay as they were at building, because the indices are
// worked out from them at every draw.
constexpr float kPi = 3.14159265358979f;

// Segments and rings within 1..16, a last ring of 0 meaning the bottom pole, and a ring range
// first < last within the poles; false for a block no sphere can be built from.
bool Correct(SphereParams* p) {
  // Only the upper bounds are clamped. With rings 40 and a last ring of 0 both become 16, but a
  // last ring of 20 is then refused.
  if (p->segments > FX_SPHERE_MAX) p->segments = FX_SPHERE_MAX;
  if (p->rings > FX_SPHERE_MAX) p->rings = FX_SPHERE_MAX;
  if (p->lastRing == 0) p->lastRing = p->rings;
  return p->segments >= 1 && p->rings >= 1 && p->firstRing >= 0 && p->firstRing < p->lastRing &&
         p->lastRing <= p->rings;
}

}  // namespace

void SphereParams_Init(SphereParams* p, int32_t segments, int32_t rings, int32_t firstRing, int32_t lastRing,
                       float radius, DWORD colour, DWORD specular, float uStart, float vStart, float uEnd, float vEnd,
                       DWORD blend, DWORD zEnable, float x, float y, float z, float dx, float dy, float dz, float sx,
                       float sy, float sz, DWORD lifetimeMs, void* user) {
  *p = SphereParams{segments, rings,   firstRing,     lastRing,         radius,           colour,     specular,
                    uStart,   vStart,  uEnd,          vEnd,             blend,            zEnable,    Vec3(x, y, z),
                    Vec3(dx, dy, dz), Vec3(sx, sy, sz), lifetimeMs, user};
}

void SphereParams_InitDefault(SphereParams* p) { *p = SphereParams{}; }

TaskSlot* FxPrim_CreateSphere(const SphereParams* params, FxPrimFn fn, const char* textureName) {
  SphereParams corrected = *params;
  // No step returns early: each later one is skipped on null, and FxPrim_Attach gets whatever was
  // obtained. Its result alone decides between success and failure.
  TaskSlot* task = Correct(&corrected) ? Task_Alloc() : nullptr;
  SphereRecord* r = task ? static_cast<SphereRecord*>(std::calloc(1, sizeof(SphereRecord))) : nullptr;
  if (r) {
    r->params = corrected;
    r->vb = FxPrim_BuildSphere(&r->params);
  }
  if (!FxPrim_Attach(task, r, r && r->vb, params->user, fn, FX_PRIM_SPHERE, FxPrim_SphereProc)) return nullptr;
  r->texture = FxPrim_LoadTexture(textureName);
  r->shown = 1;
  return task;
}

IDirect3DVertexBuffer7* FxPrim_BuildSphere(const SphereParams* params) {
  SphereParams p = *params;
  if (!Correct(&p)) return nullptr;
  const int s = p.segments, rings = p.rings, first = p.firstRing, last = p.lastRing;
  D3DLVERTEX* v = nullptr;
  // Each ring has one vertex more than it has segments, the last on the first's position but with
  // its own tu, so the texture closes at the seam. A full 16 by 16 sphere takes 17 * 17 = 289
  // vertices.
  IDirect3DVertexBuffer7* vb = FxPrim_CreateLitBuffer((DWORD)((s + 1) * (last - first + 1)), &v);
  if (!vb) return nullptr;
  for (int k = first; k <= last; ++k) {
    const float lat = (90.0f - (float)k * 180.0f / (float)rings) * kPi / 180.0f;
    // The cosine of a rounded 90 degrees is not exactly zero, so the pole radius is forced.
    const float r = k == 0 || k == rings ? 0.0f : std::cos(lat) * p.radius;
    const float y = std::sin(lat) * p.radius;
    // The texture range spans the rings built, not the whole sphere: for rings 4 to 12, ring 8
    // gets the middle v. Correct has made the divisor at least 1.
    const float tv = (float)(k - first) * (p.vEnd - p.vStart) / (float)(last - first) + p.vStart;
    for (int j = 0; j <= s; ++j) {
      const float a = (float)j * 2 * kPi / (float)s;
      const float tu = (float)j * (p.uEnd - p.uStart) / (float)s + p.uStart;
      *v++ = D3DLVERTEX{std::cos(a) * r, y, std::sin(a) * r, 0, p.colour, p.specular, tu, tv};
    }
  }
  vb->Unlock();
  return vb;
}

int FxPrim_SphereProc(TaskSlot* task, UINT message, DWORD argument) {
  auto draw = [](SphereRecord* r) {
    if (r->shown) FxPrim_DrawSphereRecord(r, 0);
  };
  return FxPrim_OwnTaskProc<SphereRecord>(task, message, argument, true, draw, FxPrim_FreeSphere);
}

void FxPrim_DrawSphere(TaskSlot* task, DWORD drawFlags) {
  // The procedure identifies the record type before the cast. The shown flag is not consulted
  // here, only in the task's own drawing.
  if (task && task->active && task->proc == FxPrim_SphereProc && task->user)
    FxPrim_DrawSphereRecord(reinterpret_cast<SphereRecord*>(task->user), drawFlags);
}

void FxPrim_DrawSphereRecord(SphereRecord* r, DWORD drawFlags) {
  D3D_SetTexture(0, r->texture);
  Fx_SetBlendMode((int)r->params.blend, r->params.zEnable);
  DWORD lighting = 0;
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  if (lighting) D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  FxPrim_RenderSphere(r, drawFlags);
  if (lighting) D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, lighting);
  D3D_SetTexture(0, nullptr);
}

void FxPrim_RenderSphere(SphereRecord* r, DWORD drawFlags) {
  IDirect3DDevice7* device = D3D_State()->device;
  const SphereParams& p = r->params;
  const int s = p.segments, rings = p.rings, first = p.firstRing, last = p.lastRing;
  // Ring words an update function changed would index outside the buffer as built.
  SphereParams c = p;
  // Correct works on a copy, so a difference from the record reveals a value that needed clamping.
  // The vertex count then ties the rings to the buffer.
  D3DVERTEXBUFFERDESC desc{sizeof desc, 0, 0, 0};
  if (!device || !r->vb || !Correct(&c) || c.segments != s || c.rings != rings || c.lastRing != last ||
      FAILED(r->vb->GetVertexBufferDesc(&desc)) || desc.dwNumVertices != (DWORD)((s + 1) * (last - first + 1)))
    return;
  D3DMATRIX world, saved;
  FxPrim_WorldMatrix(&world, &p.position, &p.direction, &p.scale);
  // Every triangle in both windings, so the mesh shows from both sides whatever the cull mode.
  WORD idx[FX_SPHERE_MAX * FX_SPHERE_MAX * 12];
  // A full 16 by 16 sphere fills 2880 of the 3072 entries: 96 for each cap and 2688 for the 14
  // bands between.
  int n = 0;
  auto tri = [&](int a, int b, int c) { idx[n++] = (WORD)a, idx[n++] = (WORD)b, idx[n++] = (WORD)c; };
  if (first == 0)
    for (int j = 0; j < s; ++j) tri(j, s + 2 + j, s + 1 + j), tri(j, s + 1 + j, s + 2 + j);
  // The bands touching a pole are left to the caps, which need one triangle per segment, not two.
  // Index bases count from the first ring built, so for first 4, ring 5 starts at 17.
  for (int k = first > 1 ? first : 1; k < (last < rings - 1 ? last : rings - 1); ++k) {
    const int b = (s + 1) * (k - first);
    for (int j = 0; j < s; ++j) {
      tri(b + j, b + 1 + j, b + s + 1 + j), tri(b + 1 + j, b + s + 2 + j, b + s + 1 + j);
      tri(b + 1 + j, b + j, b + s + 1 + j), tri(b + 1 + j, b + s + 1 + j, b + s + 2 + j);
    }
  }
  if (last == rings) {
    const int b = (s + 1) * (last - first);
    for (int j = 0; j < s; ++j) tri(b + j, b - (s + 1) + j, b - s + j), tri(b + j, b - s + j, b - (s + 1) + j);
  }
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, r->vb, 0, (DWORD)((s + 1) * (last - first + 1)), idx, (DWORD)n,
                                 drawFlags);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
}

void FxPrim_FreeSphere(SphereRecord* r) {
  if (!r) return;
  // What the record owns goes before the record itself, since the pointers are read from it.
  FxPrim_FreeUser(&r->params.user);
  SafeReleaseSurface(&r->texture);
  FxPrim_ReleaseBuffer(&r->vb);
  std::free(r);
}

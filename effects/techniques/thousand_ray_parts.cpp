// ThousandRay's own parts: the glyph squares under the bolts, the in-flying rays, the growing
// flash, the beams, the falling strikes, the burst spheres and the steering of the ribbon and
// the comets.
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/thousand_ray.h"
#include "effects/toolkit/fx_parts.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;
// The sky parts' flights are cut into slices of this many milliseconds.
constexpr DWORD kSliceMs = 10;
constexpr DWORD kFlightMs = 4100;

struct VecPair {
  Vec3 from, to;
};

VecPair* NewPair(const Vec3& from, const Vec3& to) {
  VecPair* p = static_cast<VecPair*>(std::malloc(sizeof(VecPair)));
  if (p) {
    new (&p->from) Vec3(from);
    new (&p->to) Vec3(to);
  }
  return p;
}

// A white additive billboard of the "05.bmp" glow quarter, one unit square before its scale.
void Glow(DWORD ms, const Vec3& at, const Vec3& scale, void* user, FxPrimFn fn) {
  BillboardParams b;
  BillboardParams_Init(&b, 0xFFFFFFFF, 0, 0.5f, 0, 1, 0.5f, 2, 0, 1, 1, at.x, at.y, at.z, scale.x, scale.y, scale.z,
                       ms, user);
  FxPrim_CreateBillboard(&b, fn, "05.bmp");
}

// A beam billboard of the left half of the beam texture; without Direct3D "05a.bmp", blitted.
void BeamAt(DWORD ms, const Vec3& at, float w, float h) {
  const bool threeD = Fx_Is3D() != 0;
  BillboardParams b;
  BillboardParams_Init(&b, 0xFFFFFFFF, 0, 0, 0, 0.5f, 1, threeD ? 2 : 0, 0, w, h, at.x, at.y, at.z, 1, 1, 1, ms,
                       nullptr);
  FxPrim_CreateBillboard(&b, TechThousandRay_BeamUpdate, threeD ? "05.bmp" : "05a.bmp");
}

float Fraction(DWORD e, DWORD L) { return L ? (float)e / (float)L : 1.0f; }

// A billboard's field moved from the pair's first vector to its second over the billboard's life.
int LerpOverLife(TaskSlot* task, EffectPrimitive* prim, Vec3 BillboardParams::*field) {
  BillboardParams& p = static_cast<Billboard*>(prim)->params;
  const DWORD e = task->elapsed;
  if (e > p.lifetimeMs) return 0;
  if (const VecPair* v = static_cast<const VecPair*>(p.user))
    p.*field = v->from + (v->to - v->from) * Fraction(e, p.lifetimeMs);
  return 1;
}

// The strike's burst where it meets the ground.
void StrikeBurst(const Vec3& at) {
  Fx_SpawnFlashRing(at.x, at.y, at.z, 0, 1, 0, 1.0f, 6);
  Fx_SpawnSpriteBurst("explode02.spk", "EXPLODE", at.x, at.y, at.z, 0, 0, 0, 0.4f);
  Fx_SpawnLabelled("thunder3.spk", "THUNDER3", &at);
  FxCam_Shake(400, 0.4f);
}

void StrikeSounds() {
  Tech_PlaySound("se934");
  Tech_PlaySound("se062");
}

// One slice of the homing flight: on by the direction scaled, turned toward the target by k / 90.
void Home(Vec3* H, Vec3* d, const Vec3& u, float k) {
  *H += *d * (k / (float)kSliceMs);
  *d = Vec3_Normalize(*d + Vec3_Normalize(u) * (k / 90.0f));
}

// One slice of the chaser about the axis point.
void Chase(WobbleState* w, const Vec3& axis, float k) {
  w->a += axis * (k / 60.0f);
  w->c += w->e * (k * 5 / 60.0f);
  w->e = Vec3_Normalize(w->e + Vec3_Normalize(w->a - w->c) * (k / 90.0f));
}

}  // namespace

// ---- glyphs ----

void TechThousandRayGlyphRecord_Init(TechThousandRayGlyphRecord* g) { new (&g->position) Vec3(0, 0, 0); }

TaskSlot* TechThousandRay_SpawnGlyph(DWORD ms, Vec3 p, float s) {
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* g = static_cast<TechThousandRayGlyphRecord*>(std::calloc(1, sizeof(TechThousandRayGlyphRecord)));
  if (!g) {
    task->active = 0;
    return nullptr;
  }
  TechThousandRayGlyphRecord_Init(g);
  g->lifetimeMs = ms;
  g->position = p;
  g->halfSize = s;
  g->texture = Tech_LoadTexture("9++.bmp");
  task->user = reinterpret_cast<DWORD_PTR>(g);
  task->proc = TechThousandRay_GlyphProc;
  return task;
}

void TechThousandRay_BuildGlyph(D3DLVERTEX v[4], const TechThousandRayGlyphRecord* g, DWORD elapsed) {
  const float s = g->halfSize;
  const float left = g->lifetimeMs ? 1.0f - (float)elapsed / (float)g->lifetimeMs : 0.0f;
  const DWORD alpha = left > 0 ? (DWORD)(255.0f * left) : 0;
  const DWORD colour = alpha << 24 | 0xFFFFFF;
  const float corner[4][4] = {{-s, -s, 0, 0}, {s, -s, 1, 0}, {-s, s, 0, 1}, {s, s, 1, 1}};
  for (int i = 0; i < 4; ++i)
    v[i] = D3DLVERTEX{corner[i][0], 0, corner[i][1], 0, colour, 0, corner[i][2], corner[i][3]};
}

int TechThousandRay_GlyphProc(TaskSlot* task, UINT message, DWORD) {
  auto* g = reinterpret_cast<TechThousandRayGlyphRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (g) {
      Tech_Release(&g->texture);
      std::free(g);
    }
    task->user = 0;
    return 0;
  }
  if (message != TASK_DRAW || !g) return 1;
  if (task->elapsed > g->lifetimeMs) return 0;
  D3DState* d = D3D_State();
  if (!d || !d->device) return 1;
  D3DLVERTEX v[4];
  TechThousandRay_BuildGlyph(v, g, task->elapsed);
  D3DMATRIX saved, world;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  Mat_TranslationV(&world, &g->position);
  DWORD lighting = 0;
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  Fx_SetBlendMode(2, 0);  // no z test or write, added by its alpha
  D3D_SetTexture(0, g->texture);
  d->device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0);
  D3D_SetTexture(0, nullptr);
  Fx_RestoreRenderStates();
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, lighting);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  return 1;
}

// ---- billboards ----

void TechThousandRay_SpawnInRay(DWORD ms, Vec3 c, float r, float size) {
  const float a = (float)Random(360) * kDeg, b = (float)Random(360) * kDeg;
  const Vec3 start = c + Vec3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)) * r;
  Glow(ms, start, Vec3(size, size, size), NewPair(start, c), TechThousandRay_InRayUpdate);
}

int TechThousandRay_InRayUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD) {
  return LerpOverLife(task, prim, &BillboardParams::position);
}

void TechThousandRay_SpawnGrowFlash(DWORD ms, Vec3 p, Vec3 from, Vec3 to) {
  Glow(ms, p, from, NewPair(from, to), TechThousandRay_GrowFlashUpdate);
}

int TechThousandRay_GrowFlashUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD) {
  return LerpOverLife(task, prim, &BillboardParams::scale);
}

void TechThousandRay_SpawnBeam(DWORD ms, Vec3 p, float w, float h) { BeamAt(ms, Vec3(p.x, p.y + h / 2, p.z), w, h); }

float TechThousandRay_BeamWidth(DWORD e, DWORD L) {
  const DWORD half = L >> 1, eighth = L >> 3, rest = (L >> 2) * 3;
  // An odd life ends a shade past twice its half: no negative width.
  if (e > half) return half ? std::fmax(1.0f - (float)(e - half) / (float)half, 0.0f) : 0.0f;
  if (e > eighth) return rest ? (float)(e - eighth) / (float)rest * 0.2f + 0.8f : 0.9f;
  return eighth ? (float)e / (float)eighth * 0.8f : 0.8f;
}

int TechThousandRay_BeamUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD ms) {
  BillboardParams& p = static_cast<Billboard*>(prim)->params;
  const DWORD e = task->elapsed;
  if (e > p.lifetimeMs) return 0;
  p.scale.x = TechThousandRay_BeamWidth(e, p.lifetimeMs);
  if (Fx_Is3D()) {
    p.vTop += (float)ms / 1000.0f;
    p.vBottom += (float)ms / 1000.0f;
  }
  return 1;
}

// ---- strikes and spheres ----

void TechThousandRay_StrikeBolt(Vec3 f, Vec3 s, Vec3 d) {
  if (Fx_Is3D()) {
    Fx_SpawnComet(f, s, d.x, d.y, d.z, 1.0f, 5.0f, "24.bmp", TechThousandRay_StrikeUpdate, nullptr);
    return;
  }
  StrikeBurst(s);
  StrikeSounds();
  // The beam stands on the strike's point from there up to where it fell from.
  const float h = f.y - s.y;
  BeamAt(200, Vec3(s.x, s.y + h / 2, s.z), 1, h);
}

int TechThousandRay_StrikeUpdate(TaskSlot*, RibbonRecord* comet, DWORD ms) {
  Vec3& H = comet->head;
  const Vec3& d = comet->acceleration;
  const Vec3& s = comet->velocity;
  if (H.y <= s.y) {
    StrikeSounds();
    return 0;
  }
  for (; ms > kSliceMs; ms -= kSliceMs) H += d;
  H += d * ((float)ms / (float)kSliceMs);
  if (H.y <= s.y) {
    // Back along the fall to where it crossed the target's height, so that the burst stands on
    // the target point.
    const float dy = std::fabs(d.y);
    if (dy > 0) H -= d * ((s.y - H.y) / dy);
    H.y = s.y;
    StrikeBurst(H);
  }
  return 1;
}

TaskSlot* TechThousandRay_SpawnBurstSphere(DWORD ms, Vec3 p, float scroll, DWORD colour) {
  if (!Fx_Is3D()) return nullptr;
  const StagedSphereData data = {ms / 2, 0, ms / 2, 0.1f, 8, 10, scroll, 1, 0.4f, FX_SPHERE_FADE};
  const float r = (float)Random(100) / 100.0f;
  SphereParams sp;
  SphereParams_Init(&sp, 16, 16, 0, 16, 1.0f, colour, 0, 0, r, 1.0f, r + 2, 2, 0, p.x, p.y, p.z, 0, 1, 0, 0.1f, 0.1f,
                    0.1f, ms, nullptr);
  return Fx_SpawnEffect06SphereWith(&sp, &data);
}

// ---- steering ----

void WobbleState_Init(WobbleState* w) {
  for (Vec3* v : {&w->h, &w->a, &w->c, &w->e}) new (v) Vec3(0, 0, 0);
}

int TechThousandRay_HomingUpdate(TaskSlot* task, RibbonRecord* ribbon, DWORD ms) {
  if (task->elapsed > kFlightMs) return 0;
  const Vec3& g = ribbon->velocity;
  for (; ms > kSliceMs; ms -= kSliceMs) Home(&ribbon->head, &ribbon->acceleration, g - ribbon->head, (float)kSliceMs);
  Home(&ribbon->head, &ribbon->acceleration, g - ribbon->head, (float)ms);
  return 1;
}

int TechThousandRay_WobbleUpdate(TaskSlot* task, RibbonRecord* comet, DWORD ms) {
  WobbleState* w = static_cast<WobbleState*>(comet->moverData);
  if (!w || task->elapsed > kFlightMs) return 0;
  const Vec3& g = comet->velocity;
  const Vec3 axis = Vec3_Normalize(g - comet->start);
  for (; ms > kSliceMs; ms -= kSliceMs) {
    Chase(w, axis, (float)kSliceMs);
    Home(&w->h, &comet->acceleration, g - w->h, (float)kSliceMs);
  }
  Chase(w, axis, (float)ms);
  Home(&w->h, &comet->acceleration, g - w->h, (float)ms);
  comet->head = w->h + (w->c - w->a);
  return 1;
}

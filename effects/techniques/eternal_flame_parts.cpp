// The phoenix's and the sky's parts of EternalFlame: the flame sheath, the flame puffs from the
// wing edges, the wing ribbons, the star rain, the fall cone and the grid movers.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/eternal_flame.h"
#include "effects/toolkit/fx_strike.h"

// Creates the phoenix's and the sky's effect tasks and animates them. Each creator fills a
// parameter record, sometimes with heap data behind its user pointer, and names an update
// callback, whose zero return ends the task. The wing ribbons alone share state between calls: two
// clocks and the last wing points, which TechEternalFlame_ModelFlames reads before it replaces
// them. The movers reach a running sheath or grid through RecordOf.
const Vec3 g_PhoenixWingModelPoints[3] = {Vec3(4.5f, 2, -16), Vec3(25, 4.5f, -24), Vec3(40, -1.5f, -38)};
const Vec3 g_PhoenixScale(0.3f, 0.5f, 0.3f);
DWORD g_PhoenixWingClock = 0;
DWORD g_PhoenixWingLastClock = 0;
Vec3 g_PhoenixWingPrev[PHOENIX_WING_POINTS] = {};

namespace {

Vec3 Scaled(const Vec3& w) { return Vec3(w.x * g_PhoenixScale.x, w.y * g_PhoenixScale.y, w.z * g_PhoenixScale.z); }

Vec3 Forward(const IEffectModel* m) {
  Vec3 f;
  m->TransformVector(&f, 0, 0, 1);
  return f;
}

template <class R>
R* RecordOf(TaskSlot* task, TaskProc proc) {
  // The slot may have ended or gone to another task, so proc must match before user is read as an
  // R.
  return task && task->active && task->proc == proc ? reinterpret_cast<R*>(task->user) : nullptr;
}

DWORD WithAlpha(DWORD colour, float alpha01) {
  // Clamped before the conversion, since a negative float has no defined DWORD value and one above
  // 1 would lose bits in the shift.
  const float a = std::fmin(std::fmax(alpha01, 0.0f), 1.0f);
  return (DWORD)(255.0f * a) << 24 | (colour & 0xFFFFFF);
}

// The vertices of a primitive's buffer for rewriting, with their count; null when it does not lock.
D3DLVERTEX* LockVertices(IDirect3DVertexBuffer7* vb, DWORD* count) {
  D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
  void* data = nullptr;
  if (!vb || FAILED(vb->GetVertexBufferDesc(&desc)) || FAILED(vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data)
    return nullptr;
  *count = desc.dwNumVertices;
  return static_cast<D3DLVERTEX*>(data);
}

}  // namespace

// ---- the sheath ----

TaskSlot* TechEternalFlame_CreateSheath(Vec3 position, Vec3 direction, Vec3 scale) {
  SphereParams p;
  // The colour carries no alpha because the update writes one into each vertex. The lifetime of 1
  // is no duration: the update returns it unchanged, so the sheath lasts until it is set to 0.
  SphereParams_Init(&p, 16, 16, 0, 10, 1.0f, 0xB26633, 0, 0, 0, 1.0f, 2.0f, 2, 0, position.x, position.y, position.z,
                    direction.x, direction.y, direction.z, scale.x, scale.y, scale.z, 1, nullptr);
  return FxPrim_CreateSphere(&p, TechEternalFlame_SheathUpdate, "effect06.bmp");
}

int TechEternalFlame_SheathUpdate(TaskSlot*, EffectPrimitive* prim, DWORD ms) {
  SphereRecord* s = static_cast<SphereRecord*>(prim);
  DWORD n = 0;
  if (D3DLVERTEX* v = LockVertices(s->vb, &n)) {
    const float radius = s->params.radius != 0 ? s->params.radius : 1.0f;
    for (DWORD i = 0; i < n; ++i) {
      v[i].tv -= (float)ms / 1000.0f;
      // Opaque at the head, gone a little below the equator: the flame trails off behind.
      const float y = v[i].y / radius;
      // The factor is 1 at y = 1, about 0.2 at y = 0 and 0 at y = -0.25 (0.375 * 1.6 - 0.6);
      // further back it is negative and gets clamped.
      v[i].color = WithAlpha(s->params.colour, ((y + 1) / 2) * 1.6f - 0.6f);
    }
    s->vb->Unlock();
  }
  return (int)s->params.lifetimeMs;
}

void TechEternalFlame_FollowModel(IEffectModel* phoenix, TaskSlot* sheath) {
  SphereRecord* s = RecordOf<SphereRecord>(sheath, FxPrim_SphereProc);
  if (!s || !phoenix) return;
  const Vec3 f = Forward(phoenix);
  // With scale.y at 20 the centre lies 16 units behind the phoenix; below 4 it would move ahead of
  // it.
  s->params.position = phoenix->position - f * (s->params.scale.y - 4);
  s->params.direction = f;
}

// ---- flame puffs ----

Vec3* TechEternalFlame_RandomWingPoint(Vec3* out) {
  const bool right = Random(2) != 0;
  const float r = Fx_Random01();
  const bool innerHalf = Random(2) != 0;
  const Vec3& a = g_PhoenixWingModelPoints[innerHalf ? 0 : 1];
  const Vec3& b = g_PhoenixWingModelPoints[innerHalf ? 1 : 2];
  // The inner half at r = 0.5 gives (14.75, 3.25, -20), scaled to (4.425, 1.625, -6); the left
  // wing only flips x.
  Vec3 w = a + (b - a) * r;
  if (!right) w.x = -w.x;
  *out = Scaled(w);
  return out;
}

void TechEternalFlame_FlameTrail(TechEternalFlameRecord* r, DWORD stepMs, DWORD ms) {
  if (!Fx_Is3D() || !r->phoenix) return;
  const IEffectModel* m = r->phoenix;
  const Vec3 f = Forward(m);
  // Counting 10 ms ticks ties the puffs to time instead of to the frame rate: three ticks give 21
  // puffs.
  const DWORD n = Fx_TicksCrossed(10, stepMs, ms);
  for (DWORD k = 0; k < 7 * n; ++k) {
    Vec3 d, w, wing;
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    m->TransformVector(&d, d.x, d.y, d.z);
    TechEternalFlame_RandomWingPoint(&wing);
    m->TransformVector(&w, wing.x, wing.y, wing.z);
    const Vec3 a = d * -8.0f - f * 25.0f;
    const float size = 1 + Fx_Random01();
    Fx_SpawnShadow(3000, m->position + w, d * 10.0f + f * 30.0f, a.x, a.y, a.z, size, 0xFFFF9933);
  }
}

// ---- wing ribbons ----

void TechEternalFlame_WingPoints(const IEffectModel* phoenix, Vec3* out) {
  for (int k = 0; k < PHOENIX_WING_POINTS; ++k) {
    Vec3 w = Scaled(g_PhoenixWingModelPoints[k % 3]);
    if (k >= 3) w.x = -w.x;
    phoenix->TransformVector(&out[k], w.x, w.y, w.z);
    out[k] += phoenix->position;
  }
}

// Needed before a new flight: with the last clock at 0 the next TechEternalFlame_ModelFlames only
// records its points, so no ribbon stretches from where the previous phoenix was.
void TechEternalFlame_ResetWingTrail() { g_PhoenixWingClock = g_PhoenixWingLastClock = 0; }

void TechEternalFlame_ModelFlames(TechEternalFlameRecord* r, DWORD ms) {
  if (!Fx_Is3D() || !r->phoenix) return;
  Vec3 w[PHOENIX_WING_POINTS];
  TechEternalFlame_WingPoints(r->phoenix, w);
  // The clock moves on before the quads and the last clock after them, because
  // TechEternalFlame_WingQuad takes the older edge's age from their difference.
  g_PhoenixWingClock += ms;
  if (g_PhoenixWingLastClock != 0) {
    const Vec3* p = g_PhoenixWingPrev;
    // Points 2 and 3 are never joined, as that strip would run from the right wing's tip to the
    // left wing's root.
    TechEternalFlame_WingQuad(w[0], w[1], p[0], p[1]);
    TechEternalFlame_WingQuad(w[1], w[2], p[1], p[2]);
    TechEternalFlame_WingQuad(w[3], w[4], p[3], p[4]);
    TechEternalFlame_WingQuad(w[4], w[5], p[4], p[5]);
  }
  g_PhoenixWingLastClock = g_PhoenixWingClock;
  for (int k = 0; k < PHOENIX_WING_POINTS; ++k) g_PhoenixWingPrev[k] = w[k];
}

namespace {

void WingTriangle(const Vec3& a, const Vec3& b, const Vec3& c, DWORD ca, DWORD cb, DWORD cc, float wa, float wb,
                  float wc) {
  // The weights live on the heap because the update reads them after this call has returned. If
  // the allocation fails, it takes 1 for each corner.
  float* weights = static_cast<float*>(std::malloc(3 * sizeof(float)));
  if (weights) {
    weights[0] = wa;
    weights[1] = wb;
    weights[2] = wc;
  }
  TriangleParams p;
  TriangleParams_Init(&p, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, ca, cb, cc, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0,
                      0, 1, 0, 1, 1, 1, 1000, weights);
  FxPrim_CreateTriangle(&p, TechEternalFlame_WingQuadUpdate, nullptr);
}

}  // namespace

void TechEternalFlame_WingQuad(Vec3 a, Vec3 b, Vec3 pa, Vec3 pb) {
  // The newer edge is opaque; the older one fades by the time between the two calls.
  const float f = std::fmax(0.0f, 1.0f - (float)(g_PhoenixWingClock - g_PhoenixWingLastClock) / 1000.0f);
  // For calls 20 ms apart f is 0.98 and the old edge's alpha 249; from 1000 ms on it is 0.
  const DWORD c = 0xFFFF7F19, old = (DWORD)(255.0f * f) << 24 | (c & 0xFFFFFF);
  WingTriangle(a, b, pb, c, c, old, 1, 1, f);
  WingTriangle(a, pb, pa, c, old, old, 1, f, f);
}

int TechEternalFlame_WingQuadUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD) {
  TriangleRecord* t = static_cast<TriangleRecord*>(prim);
  const DWORD elapsed = task->elapsed, life = t->params.lifetimeMs;
  if (elapsed > life) return 0;
  const float* weights = static_cast<const float*>(t->params.user);
  const float fade = life ? 1.0f - (float)elapsed / (float)life : 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float w = weights ? weights[k] : 1.0f;
    // Alpha is worked out anew from the corner's weight and the age, never from the previous
    // alpha: weight 0.98 at 500 of 1000 ms gives 124.
    t->params.colour[k] = (DWORD)(int)(255.0f * w * fade) << 24 | (t->params.colour[k] & 0xFFFFFF);
  }
  return 1;
}

// ---- star rain, fall cone, grid movers ----

TaskSlot* TechEternalFlame_StarRain(Vec3 position, float repeat, Vec3 direction) {
  TaskSlot* task =
      Fx_SpawnSkyLayer(position, 3000.0f, repeat, direction, nullptr, TechEternalFlame_StarRainUpdate, "star02.bmp");
  FxPrim_SetGridLightingOfTask(task, 0);
  return task;
}

int TechEternalFlame_StarRainUpdate(TaskSlot*, EffectPrimitive* prim, DWORD) {
  // As with the sheath, the grid runs on until lifetimeMs becomes 0.
  return (int)static_cast<GridRecord*>(prim)->params.lifetimeMs;
}

TaskSlot* TechEternalFlame_Fall(DWORD ms, float height, float radius, float flow) {
  // The radius must not be 0. Height 300 and radius 50 give r = 2, and a flow of 0.7 is then
  // stored as 1.4.
  const float r = height / (radius * 3);
  float* user = static_cast<float*>(std::malloc(sizeof(float)));
  if (user) *user = flow * r;
  Vec3 eye, target;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&target);
  const Vec3 d = target - eye;
  RingParams p;
  RingParams_Init(&p, 32, height, 0, radius, 0xFFFFFF, 0xFFFFFF, 0, 0, r, r, 2, 0, eye.x, eye.y, eye.z, d.x, d.y, d.z,
                  0, 1, 1, 1, ms, user);
  return FxPrim_CreateRing(&p, TechEternalFlame_FallUpdate, "fall.bmp");
}

int TechEternalFlame_FallUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD) {
  RingRecord* ring = static_cast<RingRecord*>(prim);
  const DWORD elapsed = task->elapsed, life = ring->params.lifetimeMs;
  if (elapsed > life) return 0;
  Vec3 eye, target;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&target);
  // The cone is put back on the eye at each update, so it stays with the viewer while the camera
  // moves.
  ring->params.position = eye;
  ring->params.direction = target - eye;
  const float u = life ? (float)elapsed / (float)life : 1.0f;
  const DWORD alpha = (DWORD)(255.0f * std::fmin(std::fmax(Fx_Ease(2, u), 0.0f), 1.0f));
  // Without the stored value the streaks stand still, but the cone still fades in.
  const float flow = ring->params.user ? *static_cast<const float*>(ring->params.user) : 0.0f;
  // Once per update, not per millisecond: the streaks speed up with the frame rate, as they did.
  const float s = Fx_Ease(1, u) / 7 * flow;
  DWORD n = 0;
  if (D3DLVERTEX* v = LockVertices(ring->vb, &n)) {
    for (DWORD i = 0; i < n; ++i) {
      v[i].tv += s;
      v[i].color = alpha << 24 | (v[i].color & 0xFFFFFF);
    }
    ring->vb->Unlock();
  }
  return 1;
}

void TechEternalFlame_MoveGrid(TaskSlot* grid, Vec3 offset) {
  // The offset adds up over the calls, so it is a step's movement and not a destination.
  if (GridRecord* g = RecordOf<GridRecord>(grid, FxPrim_GridProc)) g->params.position += offset;
}

void TechEternalFlame_MoveCloudFade(TaskSlot* grid, Vec3 offset, float level) {
  TechEternalFlame_MoveGrid(grid, offset);
  Fx_UpdateCloudRing(grid, level);
}

// Staged spheres of light (three timed scale stages, a texture scroll, a height-dependent
// transparency, a fade or a burst at the end), the funnel-shaped spiral, the fade of a sphere's
// lower half and the sparkle of light sprites circling a unit.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sprite.h"

namespace {
// Animates spheres by changing their scale and rewriting their vertices in place, and circles a
// set of sprites round a point. The staged spawners copy a timing block into the sphere's user
// pointer, and the update reads it each frame to choose the scale, scroll the texture and
// recompute the colours. The spiral reshapes the lower half of an ordinary sphere once and
// afterwards only scrolls it. Vertex rewriting goes through one lock helper, and a successful lock
// must be matched by an unlock before the sphere is drawn.
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr int kRingVertices = 17;  // a 16-segment sphere's

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The sphere's vertices for rewriting; null (nothing to do) when the buffer does not lock.
D3DLVERTEX* LockSphere(SphereRecord* s, DWORD* count) {
  D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
  void* data = nullptr;
  if (!s->vb || FAILED(s->vb->GetVertexBufferDesc(&desc)) || FAILED(s->vb->Lock(DDLOCK_WAIT, &data, nullptr)))
    return nullptr;
  *count = desc.dwNumVertices;
  return static_cast<D3DLVERTEX*>(data);
}

// The sphere needs its own heap copy, because the presets pass a block from the stack that is gone
// when they return. FxPrim_FreeSphere later hands the pointer to FxPrim_FreeUser.
StagedSphereData* CopyData(const StagedSphereData* d) {
  StagedSphereData* c = static_cast<StagedSphereData*>(std::malloc(sizeof(StagedSphereData)));
  if (c) *c = *d;
  return c;
}

// A 16 x 16 sphere of "effect06.bmp" of a colour code of the flash table, at full alpha.
TaskSlot* Effect06Staged(int colour, float x, float y, float z, Vec3 direction, int lastRing, float vStart,
                         const StagedSphereData& data) {
  // The code indexes the colour table below, so it is checked first.
  if (colour < 0 || colour > 7) return nullptr;
  SphereParams p;
  SphereParams_Init(&p, 16, 16, 0, lastRing, 1.0f, 0xFF000000 | g_FxFlashColours[colour], 0xFF191919, 0.0f, vStart,
                    1.0f, vStart + 2.0f, 2, 0, x, y, z, direction.x, direction.y, direction.z, data.scale0,
                    data.scale0, data.scale0, data.stage1Ms + data.stage2Ms + data.stage3Ms, nullptr);
  return Fx_SpawnEffect06SphereWith(&p, &data);
}

}  // namespace

int Fx_StagedSphereUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD dt) {
  SphereRecord* s = static_cast<SphereRecord*>(prim);
  const StagedSphereData* d = static_cast<const StagedSphereData*>(s->params.user);
  if (!d) return 0;
  const DWORD t = task->elapsed, T = s->params.lifetimeMs;
  if (t > T) {
    // The burst happens while the sphere still exists, since the shards are cut from its buffer;
    // returning 0 then ends the sphere.
    if (d->sphereFlags & FX_SPHERE_SHATTER) FxPrim_ShatterSphere(s);
    return 0;
  }
  float scale, p = 0;
  if (t < d->stage1Ms) {
    // With stages of 150, 0 and 1500 ms and scales 0.1, 2.0 and 2.4, time 75 gives 1.05 and time
    // 900, halfway through stage 3, gives 2.2. A stage of no length is never entered here, so it
    // does not divide.
    scale = d->scale0 + (d->scale1 - d->scale0) * (float)t / (float)d->stage1Ms;
  } else if (t < d->stage1Ms + d->stage2Ms) {
    scale = d->scale1;
  } else {
    // A stage 3 of no length is over as soon as it begins.
    p = d->stage3Ms ? (float)(t - d->stage1Ms - d->stage2Ms) / (float)d->stage3Ms : 1.0f;
    scale = d->scale1 + (d->scale2 - d->scale1) * p;
  }
  s->params.scale = Vec3(scale, scale, scale);
  const bool fade = (d->sphereFlags & FX_SPHERE_FADE) != 0;
  // Without a scroll or a fade the buffer is left as built, and the height-dependent alpha is not
  // applied either.
  if (!((d->scrollSpeedV != 0 && s->texture) || fade)) return 1;
  const float ds = (float)dt * d->scrollSpeedV / 1000.0f;
  // Progress is zero before stage 3, so the fade belongs to that stage. The cube holds it back:
  // halfway through, 0.875 is still kept.
  const float keep = fade ? 1.0f - p * p * p : 1.0f, A = 255.0f * keep;
  // Colours are recomputed from the parameters each time and do not drift, whereas the texture
  // offset accumulates in the vertices.
  const DWORD colour = s->params.colour;
  const float radius = s->params.radius > 0 ? s->params.radius : 1.0f;
  DWORD n = 0;
  D3DLVERTEX* v = LockSphere(s, &n);
  if (!v) return 1;
  float rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = (float)((colour >> (16 - 8 * i)) & 0xFF) / 255.0f * keep;
  for (DWORD i = 0; i < n; ++i) {
    v[i].tv += ds;
    const float y = v[i].y / radius;
    // Height runs from -1 at the bottom pole to 1 at the top. The two alphas may lie outside 0 to
    // 1: with 1 at the top and -1 at the bottom, everything from the equator down is transparent.
    const float k = Clamp01((y + 1.0f) / 2.0f * (d->alphaTop - d->alphaBottom) + d->alphaBottom);
    if (s->params.blend == 3)  // darkening: the colour is scaled, not made transparent
      v[i].color = (DWORD)(A / 255.0f * k * 255.0f) << 24 | (DWORD)(rgb[0] * k * 255.0f) << 16 |
                   (DWORD)(rgb[1] * k * 255.0f) << 8 | (DWORD)(rgb[2] * k * 255.0f);
    else
      v[i].color = (DWORD)(A * k) << 24 | (colour & 0xFFFFFF);
  }
  s->vb->Unlock();
  return 1;
}

TaskSlot* Fx_SpawnEffectSphere(const SphereParams* params, const char* texture) {
  SphereParams p = *params;
  // The stage lengths override the caller's lifetime, so the sphere ends exactly when its last
  // stage does.
  if (const StagedSphereData* d = static_cast<const StagedSphereData*>(p.user))
    p.lifetimeMs = d->stage1Ms + d->stage2Ms + d->stage3Ms;
  return FxPrim_CreateSphere(&p, Fx_StagedSphereUpdate, texture);
}

TaskSlot* Fx_SpawnEffectSphereWith(SphereParams* params, const StagedSphereData* data, const char* texture) {
  // This overwrites the user pointer in the caller's block. When the copy fails, nothing has been
  // created yet.
  params->user = data ? CopyData(data) : nullptr;
  if (data && !params->user) return nullptr;
  return Fx_SpawnEffectSphere(params, texture);
}

TaskSlot* Fx_SpawnEffect06Sphere(const SphereParams* params) { return Fx_SpawnEffectSphere(params, "effect06.bmp"); }

TaskSlot* Fx_SpawnEffect06SphereWith(SphereParams* params, const StagedSphereData* data) {
  return Fx_SpawnEffectSphereWith(params, data, "effect06.bmp");
}

TaskSlot* Fx_SpawnEffect06Rise(float x, float y, float z, Vec3 direction, int colour) {
  if (!Fx_Is3D()) return nullptr;
  // A last ring of 10 out of 16 leaves the sphere open a little below its equator.
  const StagedSphereData d = {100, 1100, 0, 0.1f, 1.5f, 1.5f, -1.0f, 1.0f, -0.6f, 0};
  return Effect06Staged(colour, x, y, z, direction, 10, 0.0f, d);
}

TaskSlot* Fx_SpawnEffect06RiseAtUnit(ISprite* unit, Vec3 direction, int colour) {
  if (!unit) return nullptr;
  Vec3 at;
  unit->GetPosition(&at);
  return Fx_SpawnEffect06Rise(at.x, at.y + 0.4f, at.z, direction, colour);
}

TaskSlot* Fx_SpawnEffect06BallAtUnit(ISprite* unit, int colour) {
  if (!unit || colour < 0 || colour > 7) return nullptr;
  Vec3 at;
  unit->GetPosition(&at);
  const StagedSphereData d = {150, 0, 1500, 0.1f, 2.0f, 2.4f, 0.8f, 1.0f, 0.4f, FX_SPHERE_SHATTER};
  // The random texture start, 0.37 for a draw of 37, keeps balls from looking alike.
  return Effect06Staged(colour, at.x, at.y, at.z, Vec3(0, 1, 0), 16, (float)Random(100) / 100.0f, d);
}

TaskSlot* Fx_SpawnEffect06Spiral(float x, float y, float z, float dx, float dy, float dz, float radius, float depth,
                                 DWORD colour) {
  SphereParams p;
  // The lifetime of 1 is not a time here: the spiral's update returns it, so the sphere lives
  // until somebody sets it to 0.
  SphereParams_Init(&p, 16, 16, 0, 16, radius, colour, 0, 0.0f, 0.0f, 1.0f, 4.0f, 2, 1, x, y, z, dx, dy, dz, 1.0f,
                    1.0f, 1.0f, 1, nullptr);
  TaskSlot* task = FxPrim_CreateSphere(&p, Fx_Effect06SpiralUpdate, "effect06.bmp");
  if (!task) return nullptr;
  SphereRecord* s = reinterpret_cast<SphereRecord*>(task->user);
  DWORD n = 0;
  D3DLVERTEX* v = LockSphere(s, &n);
  if (!v) {
    s->params.lifetimeMs = 0;  // its next update ends it
    return nullptr;
  }
  // The lower half, faded toward the bottom pole, is drawn down into a funnel.
  for (int ring = 9; ring <= 16; ++ring)
    for (int j = 0; j < kRingVertices; ++j) {
      const DWORD i = (DWORD)(ring * kRingVertices + j);
      if (i >= n) break;
      // The alpha comes from the spherical height, so it must be read before y is overwritten
      // below. Ring 12 lies at 0.707 of the radius, which gives 180 and an alpha of 75.
      const float h = radius != 0 ? std::fabs(v[i].y / radius) * 255.0f : 255.0f;
      const DWORD alpha = 255 - (h >= 255.0f ? 255u : (DWORD)h);
      v[i].color = alpha << 24 | (v[i].color & 0xFFFFFF);
      // Depth grows evenly from an eighth at ring 9 to the full depth at the pole, while x and z
      // keep narrowing as on the sphere.
      v[i].y = -depth * (float)(ring - 8) / 8.0f;
      v[i].tv = (float)(2 * ring - 6) * 4.0f / 16.0f;
    }
  s->vb->Unlock();
  return task;
}

int Fx_Effect06SpiralUpdate(TaskSlot*, EffectPrimitive* prim, DWORD dt) {
  SphereRecord* s = static_cast<SphereRecord*>(prim);
  DWORD n = 0;
  if (D3DLVERTEX* v = LockSphere(s, &n)) {
    for (DWORD i = 0; i < n; ++i) v[i].tv += -1.0f * (float)dt / 1000.0f;
    s->vb->Unlock();
  }
  // A failed lock only skips one scroll step; whether the task goes on depends on the lifetime
  // alone.
  return (int)s->params.lifetimeMs;
}

void Fx_FadeSphereBottom(SphereRecord* sphere) {
  if (!sphere) return;
  DWORD n = 0;
  D3DLVERTEX* v = LockSphere(sphere, &n);
  if (!v) return;
  for (int ring = 9; ring <= 16; ++ring) {
    const float f = 1.0f + std::cos((float)ring * kPi / 16.0f);  // below 1 past the equator, 0 at the pole
    for (int j = 0; j < kRingVertices; ++j) {
      // This numbering holds only for a sphere of 16 segments built from ring 0. A sphere with
      // fewer rings stops at the count check.
      const DWORD i = (DWORD)(ring * kRingVertices + j);
      if (i >= n) break;
      // Ring 12 has a factor of 0.293, turning 255 into 75. The current alpha is the input, so a
      // second call fades further.
      const DWORD a = v[i].color >> 24, faded = (DWORD)((float)a * f + 0.5f);
      v[i].color = (faded < a ? faded : a) << 24 | (v[i].color & 0xFFFFFF);
    }
  }
  sphere->vb->Unlock();
}

// ---- sparkle ----

TaskSlot* Fx_Sparkle(ISprite* unit) {
  if (!unit) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  SparkleRecord* r = static_cast<SparkleRecord*>(std::calloc(1, sizeof(SparkleRecord)));
  if (!r) {
    task->active = 0;
    return nullptr;
  }
  Vec3 at;
  unit->GetPosition(&at);
  // The centre is taken once, so the lights do not follow a unit that moves.
  r->centre = at + Vec3(0, 1.0f, 0);
  for (auto& l : r->lights) {
    l.sprite = LoadSprite("light.spk", 1);
    // A light that fails to load keeps its place in the array with a null sprite, hence the checks
    // here and in the task.
    if (l.sprite) l.sprite->SetAnimation("light", FX_FLAGS_LOOP, 0);
    l.radius = (float)Random(10) / 5.0f + 3.0f;
    l.azimuth = (float)Random(360) * kDegrees;
    l.elevation = (float)(Random(180) - 90) * kDegrees;
    if (l.sprite) l.sprite->SetPosition(r->centre);
  }
  task->user = (DWORD_PTR)r;
  task->proc = Fx_SparkleTask;
  return task;
}

int Fx_SparkleTask(TaskSlot* task, UINT message, DWORD ms) {
  SparkleRecord* r = reinterpret_cast<SparkleRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (r)
      for (auto& l : r->lights)
        if (l.sprite) l.sprite->Release();
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (!r) return 0;
  if (message == TASK_UPDATE)
    for (auto& l : r->lights) {
      // Azimuth and elevation become a point on a sphere of the light's radius. Elevation and
      // radius never change, so each light keeps to a level circle.
      if (l.sprite)
        l.sprite->SetPosition(r->centre + Vec3(std::cos(l.azimuth) * std::cos(l.elevation), std::sin(l.elevation),
                                               std::sin(l.azimuth) * std::cos(l.elevation)) *
                                              l.radius);
      // An eighth of a degree per millisecond makes a full turn in 2880 ms. No time limit is
      // tested, so the sparkle runs until the task is destroyed from outside.
      l.azimuth += (float)ms / 8.0f * kDegrees;
    }
  return 1;
}

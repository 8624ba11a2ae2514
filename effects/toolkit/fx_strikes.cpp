// The heavy strikes' building blocks: a drifting ground shadow, a dust cloud the technique grows
// frame by frame, the great impact flash and the explosion field thrown on a widening circle.
#include <cmath>
#include <cstdlib>

#include "core/files.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/task.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sound.h"

namespace {
// Drives the ground and flash effects of the heavy strikes on top of the billboard, ring and
// sphere primitives. A shadow runs by itself: it carries a malloc'd motion block, and its update
// moves and fades it. A dust cloud has no motion of its own; the caller passes in growth and spin
// steps, which add up in the ring's user data and are written straight into its vertex buffer. The
// impact flash is a single call, while the explosion field keeps no state between calls and needs
// one call per frame with the elapsed time and frame length.
constexpr float kPi = 3.14159265358979f;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The level is clamped before the cast so that one channel cannot spill into the next; 0.5 gives
// 127 and so 0xFF7F7F7F.
DWORD Grey(float level) {
  const DWORD g = (DWORD)(Clamp01(level) * 255.0f);
  return 0xFF000000 | g << 16 | g << 8 | g;
}

// The texture repeat of a dust cloud of reference radius S.
float Repeat(float size) { return size / 50.0f > 1.0f ? size / 50.0f : 1.0f; }

// The procedure is compared before the cast because user may be read as a RingRecord only for a
// ring task. Any other task gives null, which Fx_UpdateDustCloud ignores.
RingRecord* DustRing(TaskSlot* task) {
  if (!task || !task->active || task->proc != FxPrim_RingProc || !task->user) return nullptr;
  return reinterpret_cast<RingRecord*>(task->user);
}

}  // namespace

// ---- ground shadow ----

TaskSlot* Fx_SpawnShadow(DWORD ms, Vec3 position, Vec3 velocity, float ax, float ay, float az, float scale,
                         DWORD colour) {
  MotionPair* m = static_cast<MotionPair*>(std::malloc(sizeof(MotionPair)));
  if (!m) return nullptr;
  m->velocity = velocity;
  m->acceleration = Vec3(ax, ay, az);
  BillboardParams p;
  BillboardParams_Init(&p, colour, 0, 0, 0, 1, 1, 2, 0, 1.0f, 1.0f, position.x, position.y, position.z, scale, scale,
                       scale, ms, m);
  return FxPrim_CreateBillboard(&p, Fx_ShadowUpdate, "shadow.bmp");
}

int Fx_ShadowUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD dt) {
  BillboardParams& p = static_cast<Billboard*>(prim)->params;
  const DWORD t = task->elapsed, life = p.lifetimeMs;
  if (t > life) return 0;
  // The 64-bit product keeps t * 255 from wrapping in long lifetimes. At t = 250 of 1000 the alpha
  // is 255 - 63 = 192; a lifetime of 0 gives 0 without a division.
  const DWORD alpha = life ? 255 - (DWORD)((uint64_t)t * 255 / life) : 0;
  p.colour = alpha << 24 | (p.colour & 0xFFFFFF);
  if (MotionPair* m = static_cast<MotionPair*>(p.user)) {
    // Velocity advances before position, so this frame's step already uses the new velocity. Both
    // rates are per second while dt is in milliseconds.
    m->velocity += m->acceleration * ((float)dt / 1000.0f);
    p.position += m->velocity * ((float)dt / 1000.0f);
  }
  return 1;
}

// ---- dust cloud ----

int Fx_KeepAliveUpdate(TaskSlot*, EffectPrimitive* prim, DWORD) {
  // Elapsed time plays no part: a non-zero lifetime keeps the ring running until something else
  // ends it.
  return (int)static_cast<RingRecord*>(prim)->params.lifetimeMs;
}

TaskSlot* Fx_SpawnDustCloud(float x, float y, float z, float size, float innerRadius, float outerRadius,
                            float innerGrey, float outerGrey) {
  DustCloudData* d = static_cast<DustCloudData*>(std::calloc(1, sizeof(DustCloudData)));
  if (!d) return nullptr;
  d->size = size;
  const float k = Repeat(size);
  RingParams p;
  RingParams_Init(&p, 32, 0, innerRadius, outerRadius, Grey(innerGrey), Grey(outerGrey), 0, 0, k, k, 2, 1, x, y, z, 0,
                  1, 0, 0, 1, 1, 1, 1, d);
  TaskSlot* task = FxPrim_CreateRing(&p, Fx_KeepAliveUpdate, "cloud.bmp");
  // Writes the starting mapping and the unfaded colours, so the cloud is complete before the first
  // Fx_MoveDustCloud.
  if (task) Fx_BuildDustCloud(task, 0);
  return task;
}

// The steps accumulate in the user data, but the radii and colours in params stay as spawned: the
// mesh keeps its shape and only texture mapping and alpha change.
void Fx_UpdateDustCloud(RingRecord* ring, float dG, float dA, float dB, int fade) {
  if (!ring || !ring->vb) return;
  DustCloudData* d = static_cast<DustCloudData*>(ring->params.user);
  if (!d) return;
  d->growth += dG;
  d->spinInner += dA;
  d->spinOuter += dB;
  const RingParams& p = ring->params;
  const int n = p.segments;
  D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
  void* data = nullptr;
  // n segments need n + 1 vertex pairs, 66 vertices for 32 segments. The steps are already added
  // by now, so a failed lock loses no motion.
  if (FAILED(ring->vb->GetVertexBufferDesc(&desc)) || desc.dwNumVertices < (DWORD)(2 * n + 2) ||
      FAILED(ring->vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data)
    return;
  // A cloud of no size is clear at once.
  const float fi = d->size > 0 ? (p.innerRadius + d->growth) / d->size : 1.0f;
  const float fo = d->size > 0 ? (p.outerRadius + d->growth) / d->size : 1.0f;
  DWORD ci = p.innerColour, co = p.outerColour;
  if (fade) {
    // Radius 10, growth 15 and size 50 give a ratio of 0.5 and alpha 127; from the full size on,
    // alpha is 0.
    ci = (DWORD)((1.0f - Clamp01(fi)) * 255.0f) << 24 | (ci & 0xFFFFFF);
    co = (DWORD)((1.0f - Clamp01(fo)) * 255.0f) << 24 | (co & 0xFFFFFF);
  }
  const float k = Repeat(d->size);
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  // The pair at i = n repeats the first angle to close the strip.
  for (int i = 0; i <= n; ++i) {
    const float a = (float)i * 2 * kPi / (float)n, c = std::cos(a), s = std::sin(a);
    v[2 * i] = D3DLVERTEX{p.innerRadius * c, p.height, p.innerRadius * s, 0, ci, 0,
                          std::cos(a + d->spinInner) * k * fi, std::sin(a + d->spinInner) * k * fi};
    v[2 * i + 1] = D3DLVERTEX{p.outerRadius * c, 0, p.outerRadius * s, 0, co, 0,
                              std::cos(a + d->spinOuter) * k * fo, std::sin(a + d->spinOuter) * k * fo};
  }
  ring->vb->Unlock();
}

void Fx_MoveDustCloud(TaskSlot* task, float dG, float dA, float dB) { Fx_UpdateDustCloud(DustRing(task), dG, dA, dB, 1); }

void Fx_BuildDustCloud(TaskSlot* task, float dG) { Fx_UpdateDustCloud(DustRing(task), dG, 0, 0, 0); }

// ---- impact flash ----

TaskSlot* Fx_SpawnFlashSphere(DWORD ms, float x, float y, float z, float scrollSpeedV, DWORD colour,
                              const char* texture) {
  if (!Fx_Is3D()) return nullptr;
  const DWORD first = ms / 8;
  // For 3000 ms the stages last 375, 0 and 2625 ms. The lifetime below is their sum, so an ms that
  // is no multiple of 8 is rounded down.
  const StagedSphereData d = {first, 0, first * 7, 1.5f, 5.0f, 7.0f, scrollSpeedV, 1.0f, 0.4f, FX_SPHERE_FADE};
  const float r = (float)Random(100) / 100.0f;
  SphereParams p;
  SphereParams_Init(&p, 16, 16, 0, 16, 1.0f, colour, 0, 0.0f, r, 1.0f, r + 2.0f, 2, 0, x, y, z, 0, 1, 0, 1.5f, 1.5f,
                    1.5f, d.stage1Ms + d.stage2Ms + d.stage3Ms, nullptr);
  // d lives on the stack, so it goes through the variant that takes separate data;
  // Fx_SpawnEffectSphere would take over a malloc'd block.
  return Fx_SpawnEffectSphereWith(&p, &d, texture);
}

// ms times only the four rings; the two spheres last 3000 ms whatever the caller passes.
void Fx_SpawnImpactFlash(DWORD ms, float x, float y, float z) {
  Fx_SpawnFlashSphere(3000, x, y, z, 0.4f, 0xFFFFFFFF, "effect02.bmp");
  Fx_SpawnFlashSphere(3000, x, y, z, 0.8f, 0xFF4C4C4C, "effect06.bmp");
  static const float kBands[4][3] = {{5.0f, 0.0f, 6.0f}, {4.0f, 1.0f, 7.0f}, {3.0f, 2.0f, 9.0f}, {1.0f, 2.0f, 10.0f}};
  for (const auto& b : kBands) Fx_SpawnFlashRing12(ms, x, y + b[0], z, 0, 1, 0, b[1], b[2], 5);
  // At the full sound-effect volume, played at once.
  const LONG volume = (LONG)g_SoundVolume * 100 - 10000;
  for (const char* name : {"se929", "se937", "se062", "se077", "se078", "se079"})
    DS_PlayFile(ResolvePath(PATH_SOUND, name), volume, nullptr, nullptr);
}

// ---- explosion field ----

void Fx_SpawnExplosion(DWORD T, DWORD t, DWORD dt, Vec3 position, int size) {
  const char* file = size == 2 ? "explode02.spk" : size == 4 ? "explode04.spk" : "explode00.spk";
  // At t = 500 of 2000, k is 0.25: bursts start 0.75 units out and drift at 0.75, and the other
  // sprites appear 1.5 units out. By the end the drift has dropped to 0.
  const float k = T ? (float)t / (float)T : 1.0f;
  for (DWORD n = Fx_TicksCrossed(100, t, dt); n; --n) {
    const float a = (float)Random(360) * kPi / 180.0f;
    const Vec3 d(std::cos(a), 0, std::sin(a));
    const Vec3 at = position + d * (3.0f * k), drift = d * (1.0f - k);
    Fx_SpawnSpriteBurst(file, "EXPLODE", at.x, at.y, at.z, drift.x, drift.y, drift.z, 0.4f);
  }
  for (DWORD n = Fx_TicksCrossed(30, t, dt); n; --n)
    for (int i = 0; i < 4; ++i) {
      const float a = (float)Random(360) * kPi / 180.0f;
      const Vec3 at = position + Vec3(std::cos(a), 0, std::sin(a)) * (6.0f * k);
      Fx_SpawnLabelled(file, "EXPLODE", &at);
    }
}

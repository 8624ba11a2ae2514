// The effect primitives' scenes on the effect stage: one per type and one of all eight, and the
// benchmark's busy effect frame.
#include "testkit/prim_scenes.h"

#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace testkit {

namespace {

constexpr float kPi = 3.14159265358979f;
const Vec3 kCentre(7.0f, 1.0f, -5.0f);  // between the two units
const char* const kGlows[4] = {"fxglow_w.bmp", "fxglow_r.bmp", "fxglow_b.bmp", "fxglow_y.bmp"};

// The stage camera's screen-right and toward-the-eye directions (yaw 60 degrees).
const Vec3 kRight(-0.8660254f, 0.0f, 0.5f), kToward(0.5f, 0.0f, 0.8660254f);
// A point x to the right of the centre on the screen, y above it, z nearer the eye.
Vec3 Across(float x, float y, float z = 0) { return kCentre + kRight * x + Vec3(0, y, 0) + kToward * z; }

DWORD WithAlpha(DWORD argb, DWORD a) { return a << 24 | (argb & 0xFFFFFF); }

DWORD* ColourWord(EffectPrimitive* r) {
  switch (r->type) {
    case FX_PRIM_BILLBOARD: return &static_cast<Billboard*>(r)->params.colour;
    case FX_PRIM_LIGHTNING: return &static_cast<LightningRecord*>(r)->params.colour;
    default: return nullptr;
  }
}

DWORD Lifetime(EffectPrimitive* r) {
  switch (r->type) {
    case FX_PRIM_BILLBOARD: return static_cast<Billboard*>(r)->params.lifetimeMs;
    case FX_PRIM_CALLBACK: return static_cast<CallbackPrimRecord*>(r)->params.lifetimeMs;
    case FX_PRIM_GRID: return static_cast<GridRecord*>(r)->params.lifetimeMs;
    case FX_PRIM_LIGHTNING: return static_cast<LightningRecord*>(r)->params.lifetimeMs;
    case FX_PRIM_RING: return static_cast<RingRecord*>(r)->params.lifetimeMs;
    case FX_PRIM_SPHERE: return static_cast<SphereRecord*>(r)->params.lifetimeMs;
    case FX_PRIM_TRIANGLE: return static_cast<TriangleRecord*>(r)->params.lifetimeMs;
    default: return 0;
  }
}

// The trail's head runs round a circle of radius 2.5 about the centre, rising and falling.
int TrailHead(TaskSlot* task, EffectPrimitive* r, DWORD) {
  TrailRecord* t = static_cast<TrailRecord*>(r);
  if (t->params.keepAlive == 0 || task->elapsed > 1500) return 0;
  const float a = (float)task->elapsed / 300.0f + (float)(task - g_TaskPool);
  const Vec3 p = Across(std::cos(a) * 2.5f, 2.0f + std::sin(a) * 1.5f, std::sin(a * 2) * 0.5f);
  return FxPrim_AddTrailPoint(t, &p);
}

// A ring that widens by half its size per 100 ms.
int RingGrow(TaskSlot* task, EffectPrimitive* r, DWORD) {
  RingRecord* g = static_cast<RingRecord*>(r);
  if (task->elapsed >= g->params.lifetimeMs) return 0;
  const float s = 0.5f + (float)task->elapsed / 400.0f;
  g->params.scale = Vec3(s, 1, s);
  g->params.spin = (float)task->elapsed / 500.0f;
  return 1;
}

// A sphere that turns its pole axis round.
int SphereTurn(TaskSlot* task, EffectPrimitive* r, DWORD) {
  SphereRecord* s = static_cast<SphereRecord*>(r);
  if (task->elapsed >= s->params.lifetimeMs) return 0;
  const float a = (float)task->elapsed / 700.0f;
  s->params.direction = Vec3(std::sin(a), std::cos(a), 0.3f);
  return 1;
}

// A grid whose texture scrolls by a column per 250 ms.
int GridScroll(TaskSlot* task, EffectPrimitive* r, DWORD) {
  GridRecord* g = static_cast<GridRecord*>(r);
  if (task->elapsed >= g->params.lifetimeMs) return 0;
  g->params.uOrigin = (float)task->elapsed / 1000.0f;
  return 1;
}

// A triangle of the fan: it turns about the centre and fades.
int TriangleTurn(TaskSlot* task, EffectPrimitive* r, DWORD dt) {
  TriangleRecord* t = static_cast<TriangleRecord*>(r);
  if (task->elapsed >= t->params.lifetimeMs) return 0;
  // Turns in the screen's plane: the direction's right and up parts rotate.
  const float a = (float)dt / 600.0f, h = Vec3_Dot(t->params.direction, kRight), u = t->params.direction.y;
  const float r2 = h * std::cos(a) - u * std::sin(a), u2 = h * std::sin(a) + u * std::cos(a);
  t->params.direction = kRight * r2 + Vec3(0, u2, 0);
  const DWORD alpha = 255 - 255 * task->elapsed / t->params.lifetimeMs;
  for (DWORD& c : t->params.colour) c = WithAlpha(c, alpha);
  return 1;
}

// The callback drops a small fading glow at its point every 80 ms while it runs (a texture no
// other piece of the page loads through Direct3D, so that the 2D page blits it too).
int CallbackDrops(TaskSlot* task, EffectPrimitive* r, DWORD dt) {
  CallbackPrimRecord* c = static_cast<CallbackPrimRecord*>(r);
  if (task->elapsed >= c->params.lifetimeMs) return 0;
  c->params.position = c->params.position + kRight * ((float)dt / 250.0f);
  if (Fx_TicksCrossed(80, task->elapsed, dt)) {
    BillboardParams b;
    const Vec3& p = c->params.position;
    BillboardParams_Init(&b, 0xFFFFFFFF, 0, 0, 0, 1, 1, 2, 1, 0.6f, 0.6f, p.x, p.y, p.z, 1, 1, 1, 600, nullptr);
    FxPrim_CreateBillboard(&b, PrimFadeByAge, "fxglow_r.bmp");
  }
  return 1;
}

bool Trails(int n, DWORD lifetimeMs) {
  for (int i = 0; i < n; ++i) {
    TrailParams p;
    const Vec3 at = Across(2.5f, 2.0f);
    TrailParams_Init(&p, lifetimeMs, at.x, at.y, at.z, 0.4f, i % 2 ? 0x60A0FF : 0xFFD040, 0, 0.5f, 1, 0.5f, 2, 1, 1,
                     nullptr);
    if (!FxPrim_CreateTrail(&p, TrailHead, "fxglow_w.bmp")) return false;
  }
  return true;
}

// Rows of billboards in presets 0 to 3 from the top, a texture per row (a texture's group takes
// the preset of its first billboard), growing to the right and overlapping the stage.
bool BillboardRows(int firstPreset = 0, int lastPreset = 3, float top = 3.4f) {
  for (int preset = firstPreset; preset <= lastPreset; ++preset)
    for (int k = 0; k < 6; ++k) {
      BillboardParams b;
      const Vec3 at = Across((float)k - 2.5f, top - (float)(preset - firstPreset) * 1.25f, 1.0f);
      const float s = 0.8f + 0.12f * (float)k;
      BillboardParams_Init(&b, 0xC0FFFFFF, 0, 0, 0, 1, 1, (DWORD)preset, 1, 1.0f, 1.0f, at.x, at.y, at.z, s, s, 1,
                           4000, nullptr);
      if (!FxPrim_CreateBillboard(&b, PrimFadeByAge, kGlows[preset])) return false;
    }
  return true;
}

// A thin bolt of the flat texture down onto the enemy and a wide glowing one onto the party
// member, its v jumping along the glow at each throw.
bool Bolts(DWORD lifetimeMs) {
  LightningParams p;
  Vec3 a = Across(-1.0f, 4.5f), c = Across(-2.5f, 2.5f, 1.0f);
  LightningParams_Init(&p, a.x, a.y, a.z, c.x, c.y, c.z, 5.0f, 0.6f, -5.0f, 0.28f, 0.35f, 16, 50, 0xFFFFFFFF, 0, 0,
                       1, 1, 2, 1, lifetimeMs, nullptr);
  if (!FxPrim_CreateLightning(&p, PrimFadeByAge, "fxbolt.bmp")) return false;
  a = Across(1.5f, 4.5f), c = Across(3.0f, 2.5f, -1.0f);
  LightningParams_Init(&p, a.x, a.y, a.z, c.x, c.y, c.z, 9.0f, 0.6f, -5.0f, 0.85f, 0.5f, 32, 80, 0xFFFFFFFF, 0, 0.5f,
                       1, 0.5f, 2, 1, lifetimeMs, nullptr);
  return FxPrim_CreateLightning(&p, PrimFadeByAge, "fxglow_b.bmp") != nullptr;
}

bool Rings(DWORD lifetimeMs) {
  RingParams p;
  RingParams_Init(&p, 32, 0, 1.0f, 2.0f, 0xFFFFFFFF, 0x00FFFFFF, 0, 0, 4, 1, 2, 1, kCentre.x, 0.1f, kCentre.z, 0,
                  1, 0, 0, 1, 1, 1, lifetimeMs, nullptr);
  if (!FxPrim_CreateRing(&p, RingGrow, "fxband.bmp")) return false;
  // A funnel standing up, its axis along z.
  RingParams_Init(&p, 24, 1.2f, 0.3f, 1.4f, 0xFFFFFFFF, 0x80FFFFFF, 0, 0, 2, 1, 2, 1, kCentre.x, kCentre.y + 2.6f,
                  kCentre.z, 0, 0, 1, 0, 1, 1, 1, lifetimeMs, nullptr);
  return FxPrim_CreateRing(&p, PrimFadeByAge, "fxband.bmp") != nullptr;
}

bool Spheres(DWORD lifetimeMs, float scale = 1.5f) {
  SphereParams p;
  SphereParams_Init(&p, 16, 16, 0, 0, 1.2f, 0xC0FFFFFF, 0, 0, 0, 4, 2, 2, 1, kCentre.x, kCentre.y + 1.5f, kCentre.z,
                    0, 1, 0, scale, scale, scale, lifetimeMs, nullptr);
  if (!FxPrim_CreateSphere(&p, SphereTurn, "fxband.bmp")) return false;
  // The upper hemisphere: a translucent dome with an open rim over the enemy.
  SphereParams_Init(&p, 16, 16, 0, 8, 1.1f, 0x90FFFFFF, 0, 0, 0, 2, 1, 1, 1, 5.0f, 0.0f, -5.0f, 0, 1, 0, 1, 1, 1,
                    lifetimeMs, nullptr);
  return FxPrim_CreateSphere(&p, PrimFadeByAge, "fxflash.bmp") != nullptr;
}

bool Grids(DWORD lifetimeMs) {
  GridParams p;
  GridParams_Init(&p, 8, 8, 5.0f, 5.0f, 0xC0FFFFFF, 0, 0, 0, 0.25f, 0.25f, 2, 1, kCentre.x, 0.05f, kCentre.z, 0, 1,
                  0, 1, 1, 1, lifetimeMs, nullptr);
  if (!FxPrim_CreateGrid(&p, GridScroll, "fxband.bmp")) return false;
  // Standing up behind the centre, facing along z, lit off.
  const Vec3 at = Across(0, 2.5f, -1.0f);
  GridParams_Init(&p, 4, 4, 2.0f, 2.0f, 0xFFFFFFFF, 0, 0, 0, 0.25f, 0.25f, 2, 1, at.x, at.y, at.z, 0, 0, 1, 1, 1, 1,
                  lifetimeMs, nullptr);
  TaskSlot* t = FxPrim_CreateGrid(&p, PrimFadeByAge, "fxglow_y.bmp");
  FxPrim_SetGridLightingOfTask(t, 0);
  return t != nullptr;
}

bool Triangles(int n, DWORD lifetimeMs) {
  for (int i = 0; i < n; ++i) {
    // A fan in the screen's plane.
    const float a = (float)i * 2 * kPi / (float)n;
    const Vec3 d = Vec3(0, std::cos(a), 0) + kRight * std::sin(a), at = Across(0, 1.8f);
    TriangleParams p;
    TriangleParams_Init(&p, -0.25f, 0, 0, 0.25f, 0, 0, 0, 1.8f, 0, 0xFFFF4040, 0xFF40FF40, 0xFF4060FF, 0, 0, 1, 1, 1,
                        0.5f, 0, 2, 1, at.x, at.y, at.z, d.x, d.y, d.z, 1, 1, 1, lifetimeMs, nullptr);
    if (!FxPrim_CreateTriangle(&p, TriangleTurn, i % 2 ? "fxglow_w.bmp" : "fxband.bmp")) return false;
  }
  return true;
}

bool Callback(DWORD lifetimeMs) {
  CallbackParams p;
  const Vec3 at = Across(-3.0f, 4.0f, 1.0f);
  CallbackParams_Init(&p, at.x, at.y, at.z, lifetimeMs, nullptr);
  return FxPrim_CreateCallback(&p, CallbackDrops) != nullptr;
}

// ---- the busy frame: everything lives until the battle ends ----

// A billboard bobbing about its place.
int BusyBob(TaskSlot* task, EffectPrimitive* r, DWORD) {
  Billboard* b = static_cast<Billboard*>(r);
  b->params.position.y += std::sin((float)(task->elapsed + b->slot * 37) / 200.0f) * 0.002f;
  return 1;
}

int BusyTrail(TaskSlot* task, EffectPrimitive* r, DWORD) {
  TrailRecord* t = static_cast<TrailRecord*>(r);
  const float k = (float)(task - g_TaskPool);
  const float a = (float)task->elapsed / 400.0f + k;
  const Vec3 p = kCentre + Vec3(std::cos(a) * (1.5f + 0.3f * k), 0.5f + 0.4f * k, std::sin(a) * (1.5f + 0.3f * k));
  return FxPrim_AddTrailPoint(t, &p);
}

int BusyKeep(TaskSlot*, EffectPrimitive*, DWORD) { return 1; }

// About 60 smoke puffs alive: one every 30 ms, each living its 1,800 ms animation.
int BusySmoke(TaskSlot* task, UINT message, DWORD dt) {
  if (message != TASK_UPDATE) return 1;
  for (DWORD n = Fx_TicksCrossed(30, task->elapsed, dt); n > 0; --n) {
    const float a = (float)Random(360) * kPi / 180, e = (float)Random(360) * kPi / 180;
    const Vec3 from(9.0f, 0.8f, -5.0f), to(5.0f, 0.8f, -5.0f);
    const float d = Vec3_Length(to - from);
    const Vec3 q = to + Vec3(std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e)) * (0.2f * d);
    const Vec3 v = (q - from) * 1.5f;
    const Vec3 acc = Vec3_Normalize(v) * (-0.6f * d) + Vec3(0, 0.5f * d, 0);
    if (ISprite* s = Fx_SpawnMoving("smoke_s.spk", "SMOKE", &from, v.x, v.y, v.z, acc.x, acc.y, acc.z))
      s->SetAlpha(240);
  }
  return 1;
}

}  // namespace

void AddBusyFrameAssets(EffectAssetManifest* m) { m->sprites.push_back({"smoke_s.spk", 8, 32, {{"SMOKE", 18, 100}}}); }

bool StartBusyEffectFrame() {
  uint32_t seed = 12345;
  auto unit = [&] { return (float)((seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF) / 65535.0f; };
  for (int i = 0; i < FX_BILLBOARD_POOL; ++i) {
    BillboardParams b;
    const float size = 0.1f + 0.4f * unit();
    BillboardParams_Init(&b, 0x80FFFFFF, 0, 0, 0, 1, 1, 2, 1, size, size, 1.0f + 12.0f * unit(), 5.0f * unit(),
                         -8.0f + 6.0f * unit(), 1, 1, 1, 0xFFFFFFFF, nullptr);
    if (!FxPrim_CreateBillboard(&b, BusyBob, kGlows[i % 4])) return false;
  }
  for (int i = 0; i < 8; ++i) {
    TrailParams p;
    TrailParams_Init(&p, 3000, kCentre.x, kCentre.y, kCentre.z, 0.3f, 0xFFD040, 0, 0.5f, 1, 0.5f, 2, 1, 1, nullptr);
    if (!FxPrim_CreateTrail(&p, BusyTrail, "fxglow_w.bmp")) return false;
  }
  for (int i = 0; i < 4; ++i) {
    LightningParams p;
    const float x = 1.0f + 4.0f * (float)i;
    LightningParams_Init(&p, x, 16.0f, -5.0f, x + 1.5f, 8.0f, -4.0f, x, -1.0f, -5.0f, i % 2 ? 0.85f : 0.28f, 0.4f, 32,
                         50, 0xC0FFFFFF, 0, 0, 1, 1, 2, 1, 0xFFFFFFFF, nullptr);
    if (!FxPrim_CreateLightning(&p, BusyKeep, "fxbolt.bmp")) return false;
  }
  for (int i = 0; i < 2; ++i) {
    SphereParams p;
    SphereParams_Init(&p, 16, 16, 0, 0, 1.0f, 0x80FFFFFF, 0, 0, 0, 4, 2, 2, 1, 4.0f + 6.0f * (float)i, 2.0f, -5.0f, 0,
                      1, 0, 1.5f, 1.5f, 1.5f, 0xFFFFFFFF, nullptr);
    if (!FxPrim_CreateSphere(&p, BusyKeep, "fxband.bmp")) return false;
  }
  TaskSlot* smoke = Task_Alloc();
  if (!smoke) return false;
  smoke->proc = BusySmoke;
  return true;
}

int PrimFadeByAge(TaskSlot* task, EffectPrimitive* r, DWORD) {
  const DWORD life = Lifetime(r);
  if (task->elapsed >= life) return 0;
  if (DWORD* c = ColourWord(r)) *c = WithAlpha(*c, 255 - 255 * task->elapsed / life);
  return 1;
}

const std::vector<std::string>& PrimPageNames() {
  static const std::vector<std::string> names = {"trail", "billboards", "lightning", "ring",
                                                 "sphere", "grid",       "triangles", "prims"};
  return names;
}

bool StartPrimPage(const std::string& name) {
  if (name == "trail") return Trails(2, 600);
  if (name == "billboards") return BillboardRows();
  if (name == "lightning") return Bolts(3000);
  if (name == "ring") return Rings(3000);
  if (name == "sphere") return Spheres(3000);
  if (name == "grid") return Grids(3000);
  if (name == "triangles") return Triangles(24, 3000);
  if (name == "prims")
    return Grids(3000) && Rings(3000) && Spheres(3000, 0.6f) && Trails(1, 600) && Bolts(3000) && Triangles(12, 3000) &&
           BillboardRows(2, 2, -0.3f) && Callback(3000);
  return false;
}

std::vector<DWORD> PrimPageShots(const std::string& name) {
  if (name == "billboards") return {16, 500};
  if (name == "trail") return {300, 800};
  if (name == "lightning") return {96, 192};
  if (name == "prims") return {496};
  return {96, 496};
}

}  // namespace testkit

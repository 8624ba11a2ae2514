// The thunder toolkit: spirals of bolts winding up a vertical axis, small branching electric arcs,
// straight bolts and bolts through a point, and three strikes that drop a bolt from the sky.
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "effects/toolkit/fx_prim.h"

using namespace fxparts;

namespace {

// Builds lightning effects from one primitive, the three-point bolt. The spawners choose start,
// control and end points, derive width, jitter and segment count from the bolt's length, and hand
// over a shape that gets the common look and an update function. That update then runs per frame,
// fading the colour by age and, depending on the kind of bolt, swelling and spinning it or
// spreading its points. Spirals and arcs are chains of such bolts whose ends meet, built around a
// local origin and then moved to their world position.
constexpr DWORD kBoltColour = 0xFFB2B2FF;

struct BoltShape {
  Vec3 start, control, end;
  float width, jitter;
  int segments;
  DWORD periodMs;
  float vEnd;
};

// A bolt of the toolkit's common look: pale violet-white, additive, z off.
TaskSlot* SpawnBolt(DWORD ms, const BoltShape& s, void* user, FxPrimFn fn, const char* texture) {
  LightningParams p;
  LightningParams_InitDefault(&p);
  p.start = s.start;
  p.control = s.control;
  p.end = s.end;
  p.halfWidth = s.width;
  p.jitter = s.jitter;
  p.segments = s.segments;
  p.intervalMs = s.periodMs;
  p.colour = kBoltColour;
  p.uLeft = 0, p.vStart = 0, p.uRight = 0.25f, p.vEnd = s.vEnd;
  p.blend = 2;
  p.zEnable = 0;
  p.lifetimeMs = ms;
  p.user = user;
  p.local = 0;
  return FxPrim_CreateLightning(&p, fn, texture);
}

// The primitive keeps 4 to 32 segments; a length beyond that (or not a number) must not reach
// the integer conversion.
int Segments(float length) { return length < 64.0f ? (int)length : 64; }

// Without flicker the period is the whole lifetime. With it, 1000 ms and divisor 50 give 20 ms,
// while 4000 ms would give 80 and is capped at 25.
DWORD FlickerPeriod(BOOL flicker, DWORD ms, DWORD divisor) {
  if (!flicker) return ms;
  const DWORD p = ms / divisor;
  return p < 25 ? p : 25;
}

// (1 - t / T) x 255 into the colour's alpha byte.
void FadeColour(LightningParams* p, DWORD t) {
  // At 100 of 400 ms this is 191. The alpha byte is replaced, not scaled, so any alpha the colour
  // started with is lost.
  const float a = (1.0f - (float)t / (float)p->lifetimeMs) * 255.0f;
  p->colour = (DWORD)(a < 0 ? 0 : a) << 24 | (p->colour & 0xFFFFFF);
}

// The height of 8.5 is half the 17 units the strikes drop from. With n = 400 and m = 2 the
// sideways offset runs from -2 to about 2, so n has to be 200 times m to stay centred.
Vec3 StrikeVia(const Vec3& at, int n, float m) {
  const float x = (float)Random(n) / 100.0f - m;
  const float z = (float)Random(n) / 100.0f - m;
  return at + Vec3(x, 8.5f, z);
}

}  // namespace

// The update reads the spin rate from a calloc'd block passed as the bolt's user data; without
// that block no bolt is made.
TaskSlot* Fx_SpawnThunderBolt(DWORD ms, float spin, Vec3 start, Vec3 mid, Vec3 end, float widthFactor, int flicker,
                              float jitterFactor) {
  const float L = Vec3_Length(end - start) * jitterFactor;
  ThunderBoltData* d = static_cast<ThunderBoltData*>(std::calloc(1, sizeof(ThunderBoltData)));
  if (!d) return nullptr;
  d->spin = spin;
  const BoltShape s = {start, mid, end, L / 60 * widthFactor, L / 40 * jitterFactor, Segments(L),
                       FlickerPeriod(flicker, ms, 50), 0.2f};
  return SpawnBolt(ms, s, d, Fx_ThunderBoltUpdate, "Thunder.bmp");
}

TaskSlot* Fx_SpawnThunder(DWORD ms, float startAngle, float spin, Vec3 pos, float widthFactor, float radius,
                          float height, float turns) {
  // Whole bolts of half a turn each, the last one ending on the axis even for fractional turns.
  const int count = turns > 0 ? (int)std::ceil(2.0f * turns) : 0;
  if (count <= 0) return nullptr;
  // A bolt covers two quarter turns, so the height is split into four steps per turn. Two turns
  // over a height of 8 give four bolts and steps of 1: the last bolt bends at height 7 and ends on
  // the axis at 8.
  const float step = height / turns / 4.0f;
  float y = 0, a = startAngle;
  Vec3 previous(0, 0, 0);
  TaskSlot* last = nullptr;
  const Vec3 up(0, 1, 0), flat(0, 0, 0);
  for (int i = 0; i < count; ++i) {
    const Vec3 start = previous;
    y += step;
    // The angle advances before its first use, so the first bend lies a quarter turn past
    // startAngle; the spiral itself begins on the axis at height 0.
    a += kPi / 2;
    const Vec3 middle(radius * std::cos(a), y, radius * std::sin(a));
    Vec3 end(0, height, 0);
    if (i != count - 1) {
      y += step;
      a += kPi / 2;
      end = Vec3(radius * std::cos(a), y, radius * std::sin(a));
    }
    // Stored before the spawn, so a bolt that cannot be made leaves a gap but the next one still
    // starts in the right place.
    previous = end;
    TaskSlot* t = Fx_SpawnThunderBolt(ms, spin, start, middle, end, height / 5 * widthFactor, 1, radius / 2);
    if (!t) continue;
    FxPrim_SetLightningTransformOfTask(t, &pos, &up, 0, &flat);  // the update sets the scale
    last = t;
  }
  return last;
}

TaskSlot* Fx_SpawnThunderRandom(DWORD ms, float x, float y, float z, float radius, float height, float turns) {
  // A rate of 4 pi is two full turns per second.
  return Fx_SpawnThunder(ms, RandomRadians(360), 4 * kPi, Vec3(x, y, z), 1.0f, radius, height, turns);
}

// The bolt grows quickly, swells slowly and then collapses toward its axis. For 2000 ms the scale
// is 0.4 at 125 ms, 0.8 at 250, 0.9 at 625, 1 at 1000 and 0.5 at 1500.
int Fx_ThunderBoltUpdate(TaskSlot* task, EffectPrimitive* bolt, DWORD ms) {
  LightningParams& p = static_cast<LightningRecord*>(bolt)->params;
  const ThunderBoltData* d = static_cast<const ThunderBoltData*>(p.user);
  const DWORD t = task->elapsed, T = p.lifetimeMs;
  if (t > T) return 0;
  FadeColour(&p, t);
  // The swell's eighth and half in whole milliseconds; a phase of 0 ms is skipped.
  const DWORD e8 = T / 8, h2 = T / 2;
  float s;
  if (e8 > 0 && t <= e8)
    s = 0.8f * (float)t / (float)e8;
  else if (h2 > e8 && t <= h2)
    s = 0.8f + 0.2f * (float)(t - e8) / (float)(h2 - e8);
  else if (h2 > 0)
    s = 1.0f - (float)(t - h2) / (float)h2;
  else
    s = 0.0f;
  // Height stays at full scale; only the distance from the axis changes, so the bolts of a spiral
  // stay joined while it swells.
  p.scale = Vec3(s, 1.0f, s);
  if (d) p.spin += (float)ms * d->spin / 1000.0f;
  return 1;
}

// Five segments have six points, one growth rate for each. A null growth array gives rates of 0,
// so the bolt only fades.
TaskSlot* Fx_SpawnArcBolt(DWORD ms, Vec3 a, Vec3 b, Vec3 c, float width, const float growth[6]) {
  ArcGrowth* g = static_cast<ArcGrowth*>(std::calloc(1, sizeof(ArcGrowth)));
  if (!g) return nullptr;
  for (int i = 0; i < 6; ++i) g->rate[i] = growth ? growth[i] : 0.0f;
  const BoltShape s = {a, b, c, width / 80, 0.02f, 5, ms, 0.2f};
  return SpawnBolt(ms, s, g, Fx_ArcBoltUpdate, "Thunder.bmp");
}

TaskSlot* Fx_SpawnElectricArc(DWORD ms, Vec3 pos, float size) {
  float a = RandomRadians(360);
  const float b = RandomRadians(360);
  // Captures a by reference, so the turns added between the calls fan the points out: 0, 20, 60,
  // 100 and 120 degrees from the first.
  auto at = [&](int range, float base) { return Direction(a, b) * ((float)Random(range) / 100.0f + base); };
  const Vec3 up(0, 1, 0), one(1, 1, 1);

  const Vec3 p1 = at(40, 0.01f);
  a += Radians(20);
  const Vec3 p2 = at(60, 0.11f);
  a += Radians(40);
  const Vec3 p3 = at(60, 0.21f);
  float g[6];
  // Rates rise toward the joint: a roll of 50 gives 0.1 per second at the first point and 0.6 at
  // the last. The second bolt mirrors this with falling rates.
  for (int i = 0; i < 6; ++i) g[i] = (float)(i + 1) * (float)Random(100) * 0.2f / 100.0f;
  if (TaskSlot* t = Fx_SpawnArcBolt(ms, p1 * size, p2 * size, p3 * size, 3 * size, g))
    FxPrim_SetLightningTransformOfTask(t, &pos, &up, 0, &one);

  a += Radians(40);
  const Vec3 q2 = at(60, 0.11f);
  a += Radians(20);
  const Vec3 q3 = at(40, 0.01f);
  float h[6];
  for (int i = 0; i < 6; ++i) h[i] = (float)(6 - i) * (float)Random(100) * 0.2f / 100.0f;
  h[0] = g[5];  // the joint moves as one point
  // Starts at p3, where the first bolt ended. Only this second bolt is returned, so a caller gets
  // null when it fails even if the first one was made.
  TaskSlot* t = Fx_SpawnArcBolt(ms, p3 * size, q2 * size, q3 * size, 3 * size, h);
  if (t) FxPrim_SetLightningTransformOfTask(t, &pos, &up, 0, &one);
  return t;
}

int Fx_ArcBoltUpdate(TaskSlot* task, EffectPrimitive* bolt, DWORD ms) {
  LightningRecord* r = static_cast<LightningRecord*>(bolt);
  LightningParams& p = r->params;
  const ArcGrowth* g = static_cast<const ArcGrowth*>(p.user);
  const DWORD t = task->elapsed;
  if (t > p.lifetimeMs) return 0;
  FadeColour(&p, t);
  // The factor is applied to the stored points themselves, so growth compounds from frame to
  // frame. Points move away from the local origin, which lies at the arc's position.
  for (int i = 0; i < 6 && g; ++i) r->jittered[i] *= 1.0f + (float)ms / 1000.0f * g->rate[i];
  Vec3 eye;
  FxCam_GetEye(&eye);
  // Turned toward the eye anew in each update, so the strip keeps facing a moving camera.
  p.direction = eye - p.position;
  return 1;
}

int Fx_LightningFade(TaskSlot* task, EffectPrimitive* bolt, DWORD) {
  LightningParams& p = static_cast<LightningRecord*>(bolt)->params;
  const DWORD t = task->elapsed;
  if (t > p.lifetimeMs) return 0;
  FadeColour(&p, t);
  return 1;
}

// Shape and timing are the caller's, but Fx_LightningFade overwrites the alpha of the given
// colour.
TaskSlot* Fx_SpawnThunderStrip(const LightningParams* params) {
  if (!params) return nullptr;
  return FxPrim_CreateLightning(params, Fx_LightningFade, "thunder.bmp");
}

// L is the straight distance from start to end, not the way through via. A drop of 17 units with
// widthFactor 3 gives a half width of 0.85 and a jitter of 0.425. widthFactor also divides the
// texture length, so it must not be 0.
TaskSlot* Fx_SpawnBoltVia(DWORD ms, Vec3 start, Vec3 via, Vec3 end, float widthFactor, int flicker) {
  const float L = Vec3_Length(end - start);
  const BoltShape s = {start, via, end, L / 60 * widthFactor, L / 40, Segments(L), FlickerPeriod(flicker, ms, 100),
                       0.2f / widthFactor};
  return SpawnBolt(ms, s, nullptr, Fx_LightningFade, "thunder.bmp");
}

TaskSlot* Fx_SpawnLightningBolt(DWORD ms, Vec3 a, Vec3 b, float widthFactor, int flicker, float jitterFactor) {
  const float L = Vec3_Length(b - a);
  // The midpoint as control keeps the bolt straight apart from its jitter.
  const BoltShape s = {a, (a + b) * 0.5f, b, L / 60 * widthFactor, L / 40 * jitterFactor, Segments(L),
                       FlickerPeriod(flicker, ms, 100), 0.2f};
  return SpawnBolt(ms, s, nullptr, Fx_LightningFade, "thunder.bmp");
}

// The returned task is that of the bolt; the sprite is started separately and is not reachable
// through it. The same holds for the two larger strikes below.
TaskSlot* Fx_SpawnShock(float x, float y, float z) {
  const Vec3 at(x, y, z), via = StrikeVia(at, 400, 2);
  Fx_SpawnLabelled("shock.spk", "SHOCK", &at);
  return Fx_SpawnBoltVia(400, at + Vec3(0, 17, 0), via, at, 0.4f, 0);
}

TaskSlot* Fx_SpawnExplosion3(float x, float y, float z) {
  const Vec3 at(x, y, z), via = StrikeVia(at, 800, 4);
  Fx_SpawnLabelled("explode3.spk", "EXPLODE", &at);
  return Fx_SpawnBoltVia(800, at + Vec3(0, 17, 0), via, at, 1.0f, 0);
}

TaskSlot* Fx_SpawnThunderStrike(float x, float y, float z) {
  const Vec3 at(x, y, z), via = StrikeVia(at, 1400, 7);
  // Without Direct3D the flash ring and the shake make nothing by themselves.
  Fx_SpawnFlashRing(x, y, z, 0, 1, 0, 1.0f, 6);
  Fx_SpawnSpriteBurst("explode2.spk", "EXPLODE", x, y, z, 0, 0, 0, 0.4f);
  Fx_SpawnLabelled("thunder3.spk", "THUNDER3", &at);
  FxCam_Shake(500, 0.5f);
  return Fx_SpawnBoltVia(1200, at + Vec3(0, 17, 0), via, at, 3.0f, 0);
}

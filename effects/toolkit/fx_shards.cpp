// Random shards leaning toward a direction, the burst of 64 shards at a sprite, the rotation
// between two directions, and flash ring 7: twelve climbing, turning rings of light (two spark
// rings without Direct3D).
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "effects/toolkit/fx_prim.h"
#include "media/sprite.h"

using namespace fxparts;

// Makes random shard triangles and the twelve flash rings out of toolkit primitives whose update
// callbacks return 0 once the lifetime has passed. Fx_AxisAngleBetween supplies the axis and angle
// with which Fx_RandomShardParams leans each corner, and Fx_SpawnTriangleBurst places 64 such
// shards at a sprite. Each flash ring carries its own data block, from which Fx_FlashRing7Update
// moves and recolours the ring's vertices in place. The axis returned here is not normalised.
void Fx_AxisAngleBetween(Vec3* axis, float* angle, const Vec3* a, const Vec3* b) {
  const Vec3 na = Vec3_Normalize(*a), nb = Vec3_Normalize(*b);
  Vec3 x = Vec3_Cross(na, nb);
  float ang = 0.0f;
  const float len2 = Vec3_Dot(x, x);
  if (len2 == 0.0f) {
    // Parallel: any axis across na will do.
    x = std::fabs(na.y) == 1.0f ? Vec3(na.y, 0, 0) : Vec3_Cross(Vec3(0, 1, 0), na);
  } else {
    const float len = std::sqrt(len2);
    // Rounding can push the length of the cross product slightly above 1, where asin would give
    // NaN.
    ang = std::asin(len > 1.0f ? 1.0f : len);
  }
  // asin reaches only a quarter turn, so the sign of the dot product picks the other half. At 150
  // degrees the cross length is 0.5, asin gives 30 and this turns it into 150; opposite vectors
  // get pi.
  if (Vec3_Dot(na, nb) < 0.0f) ang = kPi - ang;
  *axis = x;
  *angle = ang;
}

// Turns the point about its own axis toward d by min(angle L, pi) / -pi radians.
static void LeanToward(Vec3* corner, const Vec3& axis, float angle, float length) {
  // A right angle with length 1 gives -0.5 radians. The cap holds the turn at -1 radian however
  // long the direction is.
  const float turn = (angle * length < kPi ? angle * length : kPi) / -kPi;
  D3DMATRIX m;
  D3D_SetRotationMatrix(&m, &axis, turn);
  D3D_TransformCoord(corner, corner, &m);
}

// Starts from a thin triangle: one corner out along a random direction, the other two a tenth of a
// unit either side of the origin. A null or near-zero d skips the stretch and the lean.
TriangleParams* Fx_RandomShardParams(TriangleParams* out, const Vec3* d) {
  if (!out) return out;
  TriangleParams_InitDefault(out);
  const float a = RandomRadians(360), b = RandomRadians(360);
  Vec3* c = out->corner;
  c[0] = Direction(a, b);
  c[1] = Vec3_Normalize(Direction(a + kPi / 2, b + kPi / 2)) * 0.1f;
  c[2] = -c[1];
  const Vec3 dir = d ? *d : Vec3(0, 0, 0);
  const float length = Vec3_Length(dir);
  if (length > 0.000001f) {
    Vec3 axis0;
    float angle0 = 0;
    Fx_AxisAngleBetween(&axis0, &angle0, &c[0], &dir);
    // Stretches shards that already point along d and shortens those pointing away. With length 1
    // the factor is about 2.57 at 0 degrees, 1 at 90 and 0.48 at 120; lengths above 1 count as 1.
    const float k = (kPi / 2 - angle0) * (length < 1.0f ? length : 1.0f) + 1.0f;
    c[0] *= k;
    c[1] *= k;
    c[2] = -c[1];
    LeanToward(&c[0], axis0, angle0, length);
    // Corners 1 and 2 lie opposite each other and so stand at different angles to d; each needs an
    // axis and turn of its own.
    for (int i = 1; i < 3; ++i) {
      Vec3 axis;
      float angle = 0;
      Fx_AxisAngleBetween(&axis, &angle, &c[i], &dir);
      LeanToward(&c[i], axis, angle, length);
    }
  }
  for (DWORD& colour : out->colour) colour = 0x7FFFFFFF;
  out->specular = 0;
  const float uv[3][2] = {{0.5f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  for (int i = 0; i < 3; ++i) out->uv[i][0] = uv[i][0], out->uv[i][1] = uv[i][1];
  out->blend = 2;
  out->zEnable = 0;
  out->position = Vec3(0, 0, 0);
  out->direction = Vec3(0, 1, 0);
  out->scale = Vec3(1, 1, 1);
  // Fx_TriangleAgeUpdate gives 0 as soon as the age passes this, so a caller using it has to set a
  // real lifetime, as the burst does.
  out->lifetimeMs = 0;
  out->user = nullptr;
  return out;
}

int Fx_TriangleAgeUpdate(TaskSlot* task, EffectPrimitive* triangle, DWORD) {
  return task->elapsed <= static_cast<TriangleRecord*>(triangle)->params.lifetimeMs ? 1 : 0;
}

// Returns the last shard that could be created, so the result gives no access to the other tasks.
// Failed shards are skipped.
TaskSlot* Fx_SpawnTriangleBurst(ISprite* sprite) {
  if (!sprite) return nullptr;
  Vec3 at;
  sprite->GetPosition(&at);
  const Vec3 up(0, 1, 0);
  TaskSlot* last = nullptr;
  for (int i = 0; i < 64; ++i) {
    TriangleParams p;
    Fx_RandomShardParams(&p, &up);
    // Set after the call above, which puts position, scale and lifetime back to its own defaults.
    p.position = at;
    p.scale = Vec3(2, 2, 2);
    p.lifetimeMs = 2000;
    if (TaskSlot* t = FxPrim_CreateTriangle(&p, Fx_TriangleAgeUpdate, "tes.bmp")) last = t;
  }
  return last;
}

// ---- flash ring 7 ----

static const DWORD kFlashRing7Colours[9] = {0xFF6666, 0x4CCC4C, 0x3333FF, 0xCCCC4C, 0xFF66FF,
                                            0xFFB266, 0xFFFFFF, 0x3366FF, 0x000000};

// Null does not always mean that nothing appeared: without Direct3D two spark emitters are started
// and null is returned as well.
TaskSlot* Fx_SpawnFlashRing7(float x, float y, float z, int colour) {
  if (colour < 0 || colour > 8) return nullptr;
  if (!Fx_Is3D()) {
    Fx_SpawnSparkEmitter(x, y, z, 1.0f, 2.0f, 0, 6.0f, colour);
    Fx_SpawnSparkEmitter(x, y, z, 1.3f, 2.6f, 0, -4.0f, colour);
    return nullptr;
  }
  const DWORD rgb = kFlashRing7Colours[colour];
  RingParams p;
  RingParams_InitDefault(&p);
  p.segments = 32;
  p.height = 0;
  p.innerColour = 0xFF000000;
  p.outerColour = rgb;
  p.uStart = 0, p.uEnd = 1, p.vInner = 0, p.vOuter = 1;
  p.blend = 2;
  p.zEnable = 0;
  p.direction = Vec3(0, 1, 0);
  p.spin = 0;
  p.scale = Vec3(1, 1, 1);
  p.lifetimeMs = 2400;
  struct Set {
    int count;
    float outer;
    int riseRange;
    float uSpeed, rise;
  };
  // Five wide rings and seven narrow ones, whose textures run in opposite directions because the
  // signs of uSpeed differ.
  const Set sets[2] = {{5, 1.8f, 10, 9.0f, 0.85f}, {7, 1.2f, 20, -14.0f, 0.3f}};
  TaskSlot* last = nullptr;
  for (const Set& s : sets)
    for (int i = 0; i < s.count; ++i) {
      p.innerRadius = 0.4f;
      p.outerRadius = s.outer;
      p.position = Vec3(x, y + (float)Random(s.riseRange) / 20.0f, z);
      // Every ring needs its own block, because FxPrim_FreeRing passes params.user on to be freed
      // for each record; a shared one would be passed on once per ring.
      FlashRing7Data* d = static_cast<FlashRing7Data*>(std::calloc(1, sizeof(FlashRing7Data)));
      if (!d) return last;
      *d = {s.uSpeed, s.rise, rgb};
      p.user = d;
      if (TaskSlot* t = FxPrim_CreateRing(&p, Fx_FlashRing7Update, "effect07.bmp")) last = t;
    }
  return last;
}

TaskSlot* Fx_SpawnFlashRing7B(float x, float y, float z, int colour) { return Fx_SpawnFlashRing7(x, y, z, colour); }

void Fx_SpawnFlashRing7AtSprite(ISprite* sprite, int colour) {
  if (!sprite) return;
  Vec3 p;
  sprite->GetPosition(&p);
  Fx_SpawnFlashRing7(p.x, p.y, p.z, colour);
}

int Fx_FlashRing7Update(TaskSlot* task, EffectPrimitive* ring, DWORD ms) {
  RingRecord* r = static_cast<RingRecord*>(ring);
  const FlashRing7Data* d = static_cast<const FlashRing7Data*>(r->params.user);
  const float L = (float)r->params.lifetimeMs, a = (float)task->elapsed;
  if (task->elapsed > r->params.lifetimeMs || !d) return 0;
  float k, f;
  // With a lifetime of 2400 ms, k climbs from 0 to 1 by 1200 ms and falls back to 0, while f
  // begins at 0.7. At 600 ms k is 0.5 and f is 0.85; at 1800 ms both are 0.5.
  if (a < L / 2) {
    k = a / (L / 2);
    f = 0.3f * k + 0.7f;
  } else {
    k = f = (L - a) / (L / 2);
  }
  int pairs = 0;
  D3DLVERTEX* v = LockRingPairs(r, &pairs);
  // A failed lock skips this step only; returning 1 keeps the ring going.
  if (!v) return 1;
  // The steps add up in the vertices themselves, not in params.position. For rise 0.85 and a step
  // of 50 ms the ring climbs 0.0425.
  const float dy = d->rise * (float)ms / 1000.0f, du = d->uSpeed * (float)ms / 1000.0f * f;
  // The alpha peaks at 76 of 255, when k is 1. The mask keeps the colour out of the alpha byte.
  const DWORD outer = (DWORD)(255.0f * k * 0.3f) << 24 | (d->rgb & 0xFFFFFF);
  for (int i = 0; i < pairs; ++i) {
    D3DLVERTEX& in = v[2 * i];
    D3DLVERTEX& out = v[2 * i + 1];
    in.y += dy, out.y += dy;
    in.tu += du, out.tu += du;
    in.color = 0;
    out.color = outer;
  }
  r->vb->Unlock();
  return 1;
}

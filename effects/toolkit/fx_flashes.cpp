// Textured flashes: flash discs, shock rings and glowing columns, each a ring band with a fixed
// parameter set animated by one shared update (scale, alpha envelope, scroll and spin, height).
// They exist only with Direct3D.
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "effects/toolkit/fx_prim.h"
#include "media/sprite.h"

using namespace fxparts;

// Each spawner translates its arguments into a fixed ring shape and a block of animation values,
// and SpawnFlashRing turns both into a ring primitive. From then on Fx_FlashRingUpdate derives
// scale, opacity and height from the elapsed time and rewrites the ring's vertices each frame.
// Texture scroll and spin work differently: they add up from frame to frame. The animation values
// travel as a heap copy in the ring's user pointer, and the ring ends once its lifetime has
// passed.
const DWORD g_FxFlashColours[8] = {0xCC3333, 0x197F19, 0x3333CC, 0x7F7F19, 0x993399, 0xB26633, 0x999999, 0x000000};
const DWORD g_FxFlashRingColours[9] = {0xFF6666, 0x4CCC4C, 0x3333FF, 0xCCCC4C, 0xFF66FF,
                                       0xFFB266, 0xFFFFFF, 0x3366FF, 0xFFFFFF};
const DWORD g_FxFlashColumnColours[9] = {0xFF6666, 0x4CCC4C, 0x6666FF, 0xCCCC4C, 0xFF66FF,
                                         0xFFB266, 0xFFFFFF, 0x3366FF, 0x000000};

// Exact comparison without tolerance. That suits its use here, recognising an all-zero direction
// passed as a marker.
BOOL Vec3_Equal(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace {

// The battle's default field of view, at which a ring's nominal scale is drawn as it stands.
constexpr float kDefaultFov = 0.19634955f;

// A code of the table, or above the last code a plain 0xRRGGBB.
DWORD TableColour(const DWORD* table, int last, int colour) {
  // Codes 0 to last are looked up, so colours with those few values cannot be given directly.
  // Negative codes are masked too: -1 becomes 0xFFFFFF.
  return colour >= 0 && colour <= last ? table[colour] : (DWORD)colour & 0xFFFFFF;
}

// The spawners fill this by position, so a change in field order must be carried into each of
// their initialisers.
struct FlashShape {
  float height, inner, outer;
  float uEnd, vInner, vOuter;
  Vec3 direction;
  float spin;
  float scale;
  DWORD lifetimeMs;
  DWORD blend;
};

TaskSlot* SpawnFlashRing(const Vec3& at, const FlashShape& shape, DWORD rgb, const FlashRingData& data,
                         const char* texture) {
  if (!Fx_Is3D()) return nullptr;
  RingParams p;
  RingParams_InitDefault(&p);
  p.segments = 32;
  p.height = shape.height;
  p.innerRadius = shape.inner;
  p.outerRadius = shape.outer;
  // The colour has no alpha yet; the update adds it to the vertices every frame.
  p.innerColour = p.outerColour = rgb;
  p.uStart = 0;
  p.uEnd = shape.uEnd;
  p.vInner = shape.vInner;
  p.vOuter = shape.vOuter;
  p.blend = shape.blend;
  p.zEnable = 0;
  p.position = at;
  p.direction = shape.direction;
  p.spin = shape.spin;
  p.scale = Vec3(shape.scale, shape.scale, shape.scale);
  p.lifetimeMs = shape.lifetimeMs;
  // The spawner's data is a local variable, while the update needs it for the ring's whole life,
  // hence the heap copy.
  FlashRingData* d = static_cast<FlashRingData*>(std::calloc(1, sizeof(FlashRingData)));
  if (!d) return nullptr;
  *d = data;
  p.user = d;
  return FxPrim_CreateRing(&p, Fx_FlashRingUpdate, texture);
}

Vec3 SpritePosition(ISprite* unit) {
  Vec3 p;
  unit->GetPosition(&p);
  return p;
}

}  // namespace

TaskSlot* Fx_SpawnFlash(float x, float y, float z, int shrink, float size, int colour) {
  // Only table codes are accepted here, unlike the ring spawners, which also take plain RGB
  // values.
  if (colour < 0 || colour > 7) return nullptr;
  FlashRingData d = {};
  d.pulse = 1;
  d.scaleFrom = shrink ? 1.0f : 0.0f;
  d.scaleTo = shrink ? 0.0f : 1.0f;
  d.scrollInnerU = 0.1f * size;
  d.scrollOuterU = 0.3f * size;
  const FlashShape s = {0, 0.5f, 4.0f, 1, 0, 1, Vec3(0, 1, 0), 0, d.scaleFrom, 1500, 2};
  return SpawnFlashRing(Vec3(x, y, z), s, g_FxFlashColours[colour], d, "effect06.bmp");
}

TaskSlot* Fx_SpawnFlashAtUnit(ISprite* unit, int shrink, float size, int colour) {
  if (!unit) return nullptr;
  const Vec3 p = SpritePosition(unit);
  return Fx_SpawnFlash(p.x, p.y, p.z, shrink, size, colour);
}

TaskSlot* Fx_SpawnFlashRing(float x, float y, float z, float dx, float dy, float dz, float vOuter, int colour) {
  const Vec3 dir(dx, dy, dz);
  FlashRingData d = {};
  // A zero direction asks for a ring turned toward the camera; the update then replaces it every
  // frame.
  d.faceCamera = Vec3_Equal(dir, Vec3(0, 0, 0));
  d.scaleFrom = 0;
  d.scaleTo = 10;
  // Code 8 selects blend 3, the others blend 2. The same white passed as 0xFFFFFF therefore blends
  // differently from code 8.
  const FlashShape s = {0, 0.6f, 2.2f, 1, 0, vOuter, dir, 0, 0, 400, colour == 8 ? 3u : 2u};
  return SpawnFlashRing(Vec3(x, y, z), s, TableColour(g_FxFlashRingColours, 8, colour), d, "effect06.bmp");
}

TaskSlot* Fx_SpawnFlashRingAtUnit(ISprite* unit, float dx, float dy, float dz, float vOuter, int colour) {
  if (!unit) return nullptr;
  const Vec3 p = SpritePosition(unit);
  return Fx_SpawnFlashRing(p.x, p.y, p.z, dx, dy, dz, vOuter, colour);
}

TaskSlot* Fx_SpawnFlashRing12(DWORD ms, float x, float y, float z, float dx, float dy, float dz, float scaleFrom,
                              float scaleTo, int colour) {
  if (!Fx_Is3D()) return nullptr;
  Vec3 dir(dx, dy, dz);
  // A direction of practically no length cannot orient the ring, so it points up instead.
  if (Vec3_Length(dir) < 0.000001f) dir = Vec3(0, 1, 0);
  FlashRingData d = {};
  d.pulse = 1;
  d.scaleFrom = scaleFrom;
  d.scaleTo = scaleTo;
  // The update rewrites the inner edge's height every frame, so the height has to be given here as
  // well as in the shape; with zeros the band would collapse.
  d.heightFrom = d.heightTo = 0.3f;
  const FlashShape s = {0.3f, 1, 1, 1, 0.25f, 0.5f, dir, RandomRadians(360), scaleFrom, ms, 2};
  return SpawnFlashRing(Vec3(x, y, z), s, TableColour(g_FxFlashColumnColours, 8, colour), d, "effect12.bmp");
}

TaskSlot* Fx_SpawnFlashRing24(DWORD ms, float x, float y, float z, float height, float speed, float scaleFrom,
                              float scaleTo, int colour) {
  if (!Fx_Is3D()) return nullptr;
  FlashRingData d = {};
  d.pulse = 1;
  d.scaleFrom = scaleFrom;
  d.scaleTo = scaleTo;
  d.scrollInnerU = d.scrollOuterU = 2 * speed;
  d.scrollV = speed;
  d.heightFrom = d.heightTo = height;
  // The texture's repeats follow the mean of both scales: from 2 to 6 gives 8 / 4 = 2 repeats
  // around the ring. Its v range equals the height, so a taller column shows more texture instead
  // of stretching it.
  const FlashShape s = {height, 1, 1, (scaleFrom + scaleTo) / 4, 0, height, Vec3(0, 1, 0), RandomRadians(360),
                        scaleFrom, ms, 2};
  return SpawnFlashRing(Vec3(x, y, z), s, TableColour(g_FxFlashColumnColours, 8, colour), d, "effect24.bmp");
}

TaskSlot* Fx_SpawnFlashRing6(DWORD ms, float x, float y, float z, float scaleFrom, float scaleTo, float speed,
                             float heightFrom, float heightTo, int colour) {
  if (!Fx_Is3D()) return nullptr;
  FlashRingData d = {};
  d.pulse = 1;
  d.scaleFrom = scaleFrom;
  d.scaleTo = scaleTo;
  // Only the inner edge scrolls, so the texture is progressively slanted across the band.
  d.scrollInnerU = speed / 10;
  d.heightFrom = heightFrom;
  d.heightTo = heightTo;
  const FlashShape s = {heightFrom, 1, 1, 0.5f, 0, 0.3f, Vec3(0, 1, 0), RandomRadians(360), scaleFrom, ms, 2};
  return SpawnFlashRing(Vec3(x, y, z), s, TableColour(g_FxFlashColumnColours, 8, colour), d, "effect06.bmp");
}

TaskSlot* Fx_SpawnFlashRing6Unit(DWORD ms, float x, float y, float z, float speed, float heightFrom, float heightTo,
                                 int colour) {
  return Fx_SpawnFlashRing6(ms, x, y, z, 1.0f, 1.0f, speed, heightFrom, heightTo, colour);
}

// Returning 0 ends the ring, once its lifetime is exceeded or if it has no animation data; 1 keeps
// it.
int Fx_FlashRingUpdate(TaskSlot* task, EffectPrimitive* ring, DWORD ms) {
  RingRecord* r = static_cast<RingRecord*>(ring);
  RingParams& p = r->params;
  FlashRingData* d = static_cast<FlashRingData*>(p.user);
  const DWORD t = task->elapsed, T = p.lifetimeMs;
  if (t > T || !d) return 0;
  const float ft = (float)t, fT = (float)T;
  if (d->faceCamera) {
    Vec3 eye, target;
    FxCam_GetEye(&eye);
    FxCam_GetTarget(&target);
    p.direction = eye - target;
  }

  float s = d->scaleFrom;
  if (d->scaleFrom != d->scaleTo) {
    // Linear over the lifetime: from 0 to 10 in 400 ms gives 2.5 at t = 100. The check below
    // catches rounding past the end value and then pins the scale there.
    s = d->scaleFrom + (d->scaleTo - d->scaleFrom) * ft / fT;
    const bool growing = d->scaleTo > d->scaleFrom;
    if ((growing && s > d->scaleTo) || (!growing && s < d->scaleTo)) {
      s = d->scaleTo;
      d->scaleFrom = d->scaleTo;
    }
  }
  // A wider field of view makes things look smaller, so the scale grows in proportion to keep the
  // ring's apparent size.
  const float k = s * FxCam_GetFov() / kDefaultFov;
  p.scale = Vec3(k, k, k);

  // Phases of 0 ms (lifetimes too short to halve or quarter) are skipped.
  const DWORD half = T / 2, threeQuarters = 3 * T / 4;
  float a;
  if (!d->pulse)
    a = 1.0f - ft / fT;
  else if (t < half)
    a = ft / (float)half;
  else if (t < threeQuarters)
    a = 1.0f;
  else
    a = (float)(T - t) / (float)(T - threeQuarters);
  float alpha = a * 255.0f;
  // Clamped before the conversion, because a value past 255 would overflow the alpha byte.
  if (alpha > 255.0f) alpha = 255.0f;
  if (alpha < 0.0f) alpha = 0.0f;
  const DWORD colour = (DWORD)alpha << 24 | (p.outerColour & 0xFFFFFF);

  float e = 0;
  if (d->scrollInnerU != 0 || d->scrollOuterU != 0 || d->scrollV != 0) {
    float envelope = 0;
    if (t < half)
      envelope = 0.7f + 0.3f * ft / (float)half;
    else if (half)
      envelope = (float)(T - t) / (float)half;
    // This is the scroll for one frame, scaled by its duration so that speed does not depend on
    // the frame rate. The envelope rises from 0.7 to 1 by half-time and then falls to 0, so the
    // motion runs out with the ring. At full envelope the spin is half a turn per second, and
    // rings without scroll do not spin.
    e = envelope * (float)ms / 1000.0f;
    p.spin += d->scrollOuterU >= 0 ? -e * kPi : e * kPi;
  }
  const float h = d->heightFrom + (d->heightTo - d->heightFrom) * ft / fT;

  int pairs = 0;
  D3DLVERTEX* v = LockRingPairs(r, &pairs);
  // If the vertices cannot be locked, the ring skips this frame but stays alive.
  if (!v) return 1;
  // Vertices alternate between inner and outer edge. Height and colour are set outright, and only
  // the inner edge is raised; texture coordinates are added to, so they keep their progress
  // between frames.
  for (int i = 0; i < pairs; ++i) {
    D3DLVERTEX& in = v[2 * i];
    D3DLVERTEX& out = v[2 * i + 1];
    in.y = h;
    in.color = out.color = colour;
    in.tu += e * d->scrollInnerU;
    out.tu += e * d->scrollOuterU;
    in.tv += e * d->scrollV;
    out.tv += e * d->scrollV;
  }
  r->vb->Unlock();
  return 1;
}

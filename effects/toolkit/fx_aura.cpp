// Element lights (a coloured glow sprite that swells in and out once) and element auras: the
// light with a starburst of 32 thin rays that face the camera, open out, turn and fade; without
// Direct3D two twinkle bursts stand in for the rays.
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "effects/toolkit/fx_prim.h"
#include "media/sprite.h"

using namespace fxparts;

static_assert(sizeof(ElementLightData) <= FX_SPRITE_RECORD_BYTES, "a light's data fits its block");

namespace {

const char* const kLightFiles[9] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                    "light_o.spk", "light_w.spk", "light_s.spk", "light_w.spk"};
const DWORD kRayColours[9] = {0xCC3333, 0x197F19, 0x3333CC, 0x7F7F19, 0x993399,
                              0xB26633, 0x7F7F7F, 0x194CCC, 0xFFFFFFFF};
const DWORD kRayColoursEx[9] = {0xCC3333, 0x197F19, 0x3333CC, 0x7F7F19, 0x993399,
                                0xB26633, 0x4C4C4C, 0x194CCC, 0x4C4C4C};

// Above the last code the value is a plain 0xRRGGBB.
DWORD RayColour(const DWORD* table, int colour) {
  return colour >= 0 && colour <= 8 ? table[colour] : (DWORD)colour & 0xFFFFFF;
}

struct AuraStyle {
  const DWORD* colours;
  DWORD lightMs, rayMs;
  bool ex;  // faster widening, slower turning
};

TaskSlot* SpawnAura(const AuraStyle& style, float x, float y, float z, int colour) {
  Fx_ElementLight(style.lightMs, x, y, z, colour);
  if (!Fx_Is3D()) {
    Fx_SpawnTwinkleBurst(x, y, z, 0, 0.0f, colour);
    return Fx_SpawnTwinkleBurst(x, y, z, 0, 0.0f, colour);
  }
  const DWORD c = RayColour(style.colours, colour);
  TaskSlot* last = nullptr;
  for (int i = 0; i < 32; ++i) {
    const float a = RandomRadians(360);
    const float b = a + Radians((float)(7 + Random(13)));
    TriangleParams p;
    TriangleParams_InitDefault(&p);
    p.corner[0] = Vec3(0, 0, 0);
    p.corner[1] = Vec3(std::cos(a), 0, std::sin(a)) * 0.1f;
    p.corner[2] = Vec3(std::cos(b), 0, std::sin(b)) * 0.1f;
    p.colour[0] = p.colour[1] = p.colour[2] = c;
    p.blend = colour == 8 ? 3 : 2;
    p.zEnable = 0;
    p.position = Vec3(x, y, z);
    p.direction = Vec3(0, 1, 0);
    p.scale = Vec3(1, 1, 1);
    p.lifetimeMs = style.rayMs;
    AuraRayData* d = static_cast<AuraRayData*>(std::calloc(1, sizeof(AuraRayData)));
    if (!d) break;
    if (style.ex) {
      d->widen = (float)(Random(60) + 40);
      d->turn = Radians((float)(Random(20) - 10));
    } else {
      d->widen = (float)(Random(60) + 40) * 0.5f;
      d->turn = Radians((float)(Random(40) - 20));
    }
    d->colour = (DWORD)colour;
    p.user = d;
    // The pool frees the data with a triangle it could not keep.
    if (TaskSlot* t = FxPrim_CreateTriangle(&p, Fx_ElementAuraParticle, nullptr)) last = t;
  }
  return last;
}

}  // namespace

ISprite* Fx_ElementLight(DWORD ms, float x, float y, float z, int colour) {
  if (colour < 0 || colour > 8) return nullptr;
  ISprite* s = LoadSprite(kLightFiles[colour], 1);
  if (!s) return nullptr;
  // Without its label the light would never run its update, and so never free itself.
  if (!s->SetAnimation("L", FX_FLAGS_LOOP, 0)) {
    s->Release();
    return nullptr;
  }
  s->SetPosition(Vec3(x, y, z));
  s->SetAlpha(0);
  ElementLightData* d = static_cast<ElementLightData*>(Fx_TakeSpriteRecord(s));
  d->duration = ms;
  d->kind = 2;
  if (colour == 8) {
    s->SetBlendMode(SPRITE_BLEND_SUB);
    d->kind = 3;
  }
  s->SetUpdateCallback(Fx_ElementLightMove, (DWORD_PTR)d);
  return s;
}

ISprite* Fx_ElementLightAtUnit(DWORD ms, ISprite* unit, int colour) {
  if (!unit) return nullptr;
  Vec3 p;
  unit->GetPosition(&p);
  return Fx_ElementLight(ms, p.x, p.y + 0.4f, p.z, colour);
}

BOOL Fx_ElementLightMove(ISprite* sprite, DWORD ms, DWORD_PTR data) {
  ElementLightData* d = reinterpret_cast<ElementLightData*>(data);
  d->elapsed += ms;
  if (d->elapsed > d->duration) {
    Fx_FreeSpriteRecord(data);
    sprite->Release();
    return 0;
  }
  const int64_t peak = d->kind == 3 ? 240 : 255, h = d->duration / 2, e = d->elapsed;
  // A half of 0 ms (a life under 2 ms) is skipped: the light stands at its peak.
  if (h == 0)
    sprite->SetAlpha((INT)peak);
  else
    sprite->SetAlpha((INT)(e <= h ? peak * e / h : peak - peak * (e - h) / h));
  return 1;
}

TaskSlot* Fx_ElementAura(float x, float y, float z, int colour) {
  return SpawnAura({kRayColours, 2000, 1800, false}, x, y, z, colour);
}

TaskSlot* Fx_ElementAuraEx(DWORD ms, float x, float y, float z, int colour) {
  return SpawnAura({kRayColoursEx, 1800, ms, true}, x, y, z, colour);
}

TaskSlot* Fx_ElementAuraAtUnit(ISprite* unit, int colour) {
  if (!unit) return nullptr;
  Vec3 p;
  unit->GetPosition(&p);
  return Fx_ElementAura(p.x, p.y + 0.4f, p.z, colour);
}

int Fx_ElementAuraParticle(TaskSlot* task, EffectPrimitive* ray, DWORD ms) {
  TriangleRecord* r = static_cast<TriangleRecord*>(ray);
  TriangleParams& p = r->params;
  const AuraRayData* d = static_cast<const AuraRayData*>(p.user);
  const DWORD t = task->elapsed, T = p.lifetimeMs, h = T / 2;
  if (t > T || !d) return 0;
  Vec3 eye, target;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&target);
  p.direction = eye - target;
  const float grow = (float)ms * d->widen / 1000.0f;
  p.scale.x += grow;
  p.scale.z += grow;
  // Halves of 0 ms (a life under 2 ms) are skipped: no fading, no slowing.
  const DWORD left = T - (t < T ? t : T);
  const float f = h ? (float)(left < h ? left : h) / (float)h : 1.0f;
  const float slow = t < h || !h ? 1.0f : (float)(T - t) / (float)h;
  const float w = (float)ms * d->turn / 1000.0f * slow, cw = std::cos(w), sw = std::sin(w);
  for (int i = 1; i < 3; ++i) {
    Vec3& c = p.corner[i];
    c = Vec3(c.x * cw - c.z * sw, c.y, c.x * sw + c.z * cw);
  }
  const DWORD k = (DWORD)(255.0f * f);
  if (d->colour == 8) {
    p.colour[0] = k << 24 | k << 16 | k << 8 | k;
    p.colour[1] = p.colour[2] = 0;
  } else {
    p.colour[0] = k << 24 | (p.colour[0] & 0xFFFFFF);
    p.colour[1] = p.colour[2] = k << 24;
  }
  return 1;
}

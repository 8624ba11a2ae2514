// Ice and earth pillars grown out of the ground, the sprites that stand in for them without
// Direct3D, the element light sprites, and the three ice-pillar techniques: the ice trail (3), the
// ice field (10) and the ice prison around one unit (202).
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sprite.h"

PillarPreset g_PillarPresetXS = {Vec3(50, 200, 50), Vec3(1.5f, 4, 1.5f), 0.04f, 0};
PillarPreset g_PillarPresetS = {Vec3(50, 200, 50), Vec3(2, 6, 2), 0.04f, 0};
PillarPreset g_PillarPresetM = {Vec3(50, 200, 50), Vec3(3, 8, 3), 0.04f, 0};
// Of the presets here only this one lets scale.y pass 10, which brings the fuller ending in
// Fx_PillarUpdate; M stops at 8.8 at the most.
PillarPreset g_PillarPresetL = {Vec3(50, 200, 50), Vec3(4, 12, 4), 0.04f, 0};
int g_IceTrailSoundToggle = 0;
int g_IceFieldSoundToggle = 0;

namespace {

void Pillar(const Vec3& p, const Vec3& axis, DWORD lifetimeMs, const PillarPreset* preset, DWORD soundFlag,
            bool rock) {
  // Each pillar gets its own copy, so soundFlag can differ between pillars that share a preset.
  // Without memory no pillar is made.
  auto* copy = static_cast<PillarPreset*>(std::malloc(sizeof(PillarPreset)));
  if (copy) *copy = *preset, copy->soundFlag = soundFlag;
  SphereParams s;
  // Blend mode 0 for rock and 2 for ice is also how Fx_PillarUpdate later tells the two apart.
  SphereParams_Init(&s, 6, 3, 0, 2, 0.3f, rock ? 0xFF994C00 : 0xCCFFFFFF, rock ? 0xFF000000 : 0, 0, 0, 1, 1,
                    rock ? 0 : 2, rock ? 1 : 0, p.x, p.y, p.z, axis.x, axis.y, axis.z, 1, 1, 1, lifetimeMs, copy);
  if (copy) FxPrim_CreateSphere(&s, Fx_PillarUpdate, rock ? "frame.bmp" : "ice_10.bmp");
}

void TwinklePair(const Vec3& p, float scale) {
  Fx_SpawnTwinkleSpot(p.x, p.y, p.z, scale, 2);
  Fx_SpawnTwinkleSpot(p.x, p.y, p.z, scale, 6);
}

void Explosion(const Vec3& p) { Fx_SpawnSpriteBurst("explode00.spk", "EXPLODE", p.x, p.y, p.z, 0, 0, 0, 0.4f); }

}  // namespace

// ---- pillars ----

void Fx_IcePillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs,
                  const PillarPreset* preset, DWORD soundFlag) {
  Pillar(Vec3(x, y, z), Vec3(ax, ay, az), lifetimeMs, preset, soundFlag, false);
}

void Fx_RockPillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs,
                   const PillarPreset* preset, DWORD soundFlag) {
  Pillar(Vec3(x, y, z), Vec3(ax, ay, az), lifetimeMs, preset, soundFlag, true);
}

void Fx_ScrollPillarTexture(SphereRecord* sphere, DWORD dtMs, float scroll) {
  void* data = nullptr;
  DWORD size = 0;
  if (!sphere->vb || FAILED(sphere->vb->Lock(0, &data, &size)) || !data) return;
  auto* v = static_cast<D3DLVERTEX*>(data);
  // Alpha starts from the sphere's colour each time and not from the vertex, so repeated calls do
  // not wear it down.
  const DWORD a = sphere->params.colour >> 24;
  for (DWORD i = 0; i < size / sizeof(D3DLVERTEX); ++i) {
    v[i].tv += (float)dtMs * scroll / 1000.0f;
    // Here y is in model units before scaling. For ice (alpha 204) y = 0 gives 0.39 and alpha 79,
    // and y = 0.3 gives 0.69 and alpha 140, so the lower end is fainter.
    float k = v[i].y + 0.39f;
    k = k < 0 ? 0 : k > 1 ? 1 : k;
    v[i].color = (v[i].color & 0x00FFFFFF) | ((DWORD)(k * (float)a) << 24);
  }
  sphere->vb->Unlock();
}

int Fx_PillarUpdate(TaskSlot* task, EffectPrimitive* record, DWORD dtMs) {
  auto* sphere = static_cast<SphereRecord*>(record);
  SphereParams& p = sphere->params;
  const PillarPreset* preset = static_cast<const PillarPreset*>(p.user);
  if (!preset) return 0;
  if (task->elapsed <= p.lifetimeMs) {
    float* scale[3] = {&p.scale.x, &p.scale.y, &p.scale.z};
    const float speed[3] = {preset->speed.x, preset->speed.y, preset->speed.z};
    const float maxSize[3] = {preset->maxSize.x, preset->maxSize.y, preset->maxSize.z};
    for (int i = 0; i < 3; ++i)
      if (*scale[i] < maxSize[i]) *scale[i] += (float)dtMs * speed[i] / 1000.0f;
    // A long step can overshoot: 7.9 plus 16 ms at 200 per second is 11.1 against a limit of 8. It
    // is reset to between 1.0 and 1.099 times the limit, which neither grows again nor passes 1.1,
    // so the size then holds.
    for (int i = 0; i < 3; ++i)
      if (*scale[i] > 1.1f * maxSize[i]) *scale[i] = (1.0f + (float)Random(100) / 1000.0f) * maxSize[i];
    if (preset->scroll != 0) Fx_ScrollPillarTexture(sphere, dtMs, preset->scroll);
    return 1;
  }
  FxPrim_ShatterSphere(sphere);
  const bool rock = p.blend == 0;
  const bool loud = preset->soundFlag != 0;
  if (rock) {
    if (loud) Explosion(p.position);
  } else {
    TwinklePair(p.position, 1.0f);
  }
  // A tall pillar sounds even without the sound flag, which only adds a further sound; a short one
  // is silent without it.
  if (p.scale.y > 10) {
    const Vec3 top = p.position + Vec3(0, 0.5f, 0);
    if (rock) {
      if (loud) Tech_PlaySound("se062");
      Tech_PlaySound("se060");
      Tech_PlaySound("se061");
    } else {
      for (float s : {1.8f, 2.3f, 2.8f}) TwinklePair(top, s);
      if (loud) Tech_PlaySound("se112");
      Tech_PlaySound("se050");
      Tech_PlaySound("se093");
    }
  } else if (loud) {
    Tech_PlaySound(rock ? "se061" : "se093");
  }
  return 0;
}

// ---- sprites in the pillars' place ----

void Fx_FreezeEndSmall(ISprite*, DWORD, MoverRecord* r) {
  TwinklePair(r->position, 1.0f);
  Tech_PlaySound("se093");
}
// Plays the same sounds as a tall ice pillar whose sound flag is set.
void Fx_FreezeEndBig(ISprite*, DWORD, MoverRecord* r) {
  TwinklePair(r->position, 1.0f);
  Tech_PlaySound("se112");
  Tech_PlaySound("se050");
  Tech_PlaySound("se093");
}
void Fx_RockEndSmall(ISprite*, DWORD, MoverRecord*) { Tech_PlaySound("se061"); }
void Fx_RockEndBig(ISprite*, DWORD, MoverRecord* r) {
  Explosion(r->position);
  Tech_PlaySound("se062");
  Tech_PlaySound("se060");
  Tech_PlaySound("se061");
}

void Fx_FreezeSprite(DWORD durationMs, float x, float y, float z, DWORD big) {
  const Vec3 p(x, y, z);
  Fx_SpawnTimed("freeze.spk", "FREEZE", durationMs, &p, big ? Fx_FreezeEndBig : Fx_FreezeEndSmall);
}
void Fx_RockSprite(DWORD durationMs, float x, float y, float z, DWORD big) {
  const Vec3 p(x, y, z);
  Fx_SpawnTimed("rock.spk", "ROCK", durationMs, &p, big ? Fx_RockEndBig : Fx_RockEndSmall);
}

// ---- light sprites ----

ISprite* Fx_ElementLightSprite(float x, float y, float z, DWORD element, int alpha) {
  static const char* const kFiles[9] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                        "light_o.spk", "light_w.spk", "light_s.spk", "light_w.spk"};
  if (element > 8) return nullptr;
  ISprite* s = Tech_LoadHidden(kFiles[element]);
  if (!s) return nullptr;
  s->SetVisible(1);
  s->SetAnimation("L", 0x19, 0);
  s->SetPosition(Vec3(x, y, z));
  // Element 8 shares its file with element 6 and differs only in the blend mode.
  s->SetBlendMode(element == 8 ? 3 : 2);
  s->SetAlpha(alpha);
  return s;
}

void Fx_MoveLightSprite(ISprite* sprite, float x, float y, float z, int alpha) {
  // Accepts the null that Fx_ElementLightSprite returns for an element above 8 or a failed load.
  if (!sprite) return;
  sprite->SetPosition(Vec3(x, y, z));
  sprite->SetAlpha(alpha);
}

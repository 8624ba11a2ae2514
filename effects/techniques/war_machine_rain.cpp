// WarMachine's missile rain on the targets (sprites that fall, smoke and burst, the first making
// the targets flinch) and the star glint drawn in screen space on the machine.
#include <cmath>

#include "core/random.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/war_machine.h"
#include "effects/toolkit/fx.h"
#include "media/d3d_state.h"
#include "media/sprite.h"

// Each missile of the rain is a sprite whose record ties it to its effect: spawning stores the
// sprite in the owner's rain slot and installs the update, which lowers it step by step and bursts
// it once it is below y 0. The burst and the owner's cleanup both release sprites through these
// slots, so whichever comes first empties the slot and the other finds nothing there. The glint is
// separate and keeps no state between calls.
static_assert(sizeof(WarMachineRainData) <= FX_SPRITE_RECORD_BYTES, "a rain record fits its block");

namespace {
constexpr float kPi = 3.14159265358979f;

void Burst(ISprite* sprite, WarMachineRainData* d, Vec3 at) {
  TechWarMachineRecord* r = d->record;
  if (d->damage)
    for (DWORD j = 0; j < r->nTargets; ++j) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)j);
  at.y = 0;
  Fx_SpawnFlashRing(at.x, at.y, at.z, 0, 1, 0, 1.0f, 5);
  Fx_SpawnSpriteBurst("explode00.spk", "EXPLODE", at.x, at.y, at.z, 0, 0, 0, 0.4f);
  Fx_SpawnLabelled("thunder3.spk", "THUNDER3", &at);
  FxCam_Shake(400, 0.4f);
  Tech_PlaySound("se934");
  Tech_PlaySound("se007");
  // The slot is emptied before the sprite goes, so a later ReleaseRain cannot release it twice;
  // the comparison leaves a slot alone that already holds another sprite.
  if (d->index >= 1 && d->index <= WAR_MACHINE_RAIN && r->rain[d->index - 1] == sprite) r->rain[d->index - 1] = nullptr;
  Fx_FreeSpriteRecord((DWORD_PTR)d);
  sprite->Release();
}
// Only a sprite still carrying this record's fall is the record's to release.
void ReleaseFalling(TechWarMachineRecord* r, ISprite*& s) {
  // The callback is compared before updateParam is read as a rain record, because under another
  // callback the value could mean anything.
  if (s && s->file && s->updateProc == TechWarMachine_MissileSpriteUpdate &&
      reinterpret_cast<WarMachineRainData*>(s->updateParam)->record == r) {
    // Read while the sprite still exists, since the record has to be freed after the Release.
    const DWORD_PTR data = s->updateParam;
    s->Release();
    Fx_FreeSpriteRecord(data);
  }
  s = nullptr;
}
}  // namespace

ISprite* TechWarMachine_SpawnMissileSprite(TechWarMachineRecord* r, DWORD k) {
  if (k == 0 || k > WAR_MACHINE_RAIN) return nullptr;
  ISprite* s = LoadSprite("missile.spk", 1);
  if (!s) return nullptr;
  Vec3 c, d;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  Fx_RandomAxisDirection(&d, 1, 0, 1);
  // The offset of 10 in x and y matches a fall of 0.5 on both axes per tick: from a centre at y 0,
  // 20 ticks use up both offsets and the next one bursts the missile.
  s->SetPosition(c + Vec3(10, 10, 0) + d * (Fx_Random01() * 5));
  s->SetAnimation("MISSILE", FX_FLAGS_LOOP, 0);
  WarMachineRainData* data = static_cast<WarMachineRainData*>(Fx_TakeSpriteRecord(s));
  data->record = r;
  data->index = k;
  data->damage = k == 1;
  s->SetUpdateCallback(TechWarMachine_MissileSpriteUpdate, (DWORD_PTR)data);
  ReleaseFalling(r, r->rain[k - 1]);
  r->rain[k - 1] = s;
  return s;
}

BOOL TechWarMachine_MissileSpriteUpdate(ISprite* sprite, DWORD dtMs, DWORD_PTR data) {
  WarMachineRainData* d = reinterpret_cast<WarMachineRainData*>(data);
  d->elapsedMs += dtMs;
  Vec3 p;
  sprite->GetPosition(&p);
  // A long frame runs several 10 ms steps, so the speed and the density of the smoke trail do not
  // follow the frame rate.
  for (DWORD n = Fx_TicksCrossed(10, d->elapsedMs, dtMs); n > 0; --n) {
    p += Vec3(-0.5f, -0.5f, 0);
    Vec3 e;
    Fx_RandomDirection(&e);
    TechWarMachine_SpawnSmoke(800, p + Vec3(3, 2.5f, 0) + e * 0.2f, (Fx_Random01() + 1) / 2);
  }
  if (p.y >= 0) {
    sprite->SetPosition(p);
    return 1;
  }
  // Burst gives up both the record and the sprite, so neither may be touched after it.
  Burst(sprite, d, p);
  return 0;
}

void TechWarMachine_ReleaseRain(TechWarMachineRecord* r) {
  for (ISprite*& s : r->rain) ReleaseFalling(r, s);
}

// ---- glint ----

void TechWarMachine_RotateVectorZ(Vec3* out, const Vec3* v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *out = Vec3(v->x * c - v->y * s, v->x * s + v->y * c, v->z);
}

void TechWarMachine_DrawGlint(TechWarMachineRecord* r, Vec3 position, float w, float t) {
  IDirect3DDevice7* device = D3D_State()->device;
  if (!Fx_Is3D() || !r->crossTexture || !device || !(t > 0 && t < 1)) return;
  const float a = t < 0.8f ? t / 0.8f : 1 - (t - 0.8f) / 0.2f;
  // The size creeps to 0.3 at t 0.5 and then shoots up to full at 0.8; at t 0.65 it is 0.65. Alpha
  // peaks at 0.8 too and fades at full size.
  const float g = t < 0.5f ? 0.3f * t / 0.5f : t < 0.8f ? 0.3f + 0.7f * (t - 0.5f) / 0.3f : 1.0f;
  // One whole turn is complete at t 0.5, so falling back to 0 there shows no jump.
  const float spin = t < 0.5f ? 2 * kPi * t / 0.5f : 0.0f;
  Vec3 s;
  float depth = 0;
  D3D_WorldToScreen(&s, &position, &depth);
  // Behind the eye (or no finite depth) the glint has no place on the screen.
  if (!(depth > 0) || !std::isfinite(depth) || !std::isfinite(s.x) || !std::isfinite(s.y)) return;
  float scale = 0;
  Fx_ScreenScale(&scale, &D3D_State()->projection);
  const float h = (w / 2) * scale / depth * g;
  const DWORD colour = (DWORD)(a * 255.0f) << 24 | 0xFFFFFF;
  static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  static const float kUv[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  D3DTLVERTEX v[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Vec3 corner(kCorner[i][0] * h, kCorner[i][1] * h, 0);
    Vec3 turned;
    TechWarMachine_RotateVectorZ(&turned, &corner, spin);
    v[i].sx = s.x + turned.x, v[i].sy = s.y + turned.y, v[i].sz = s.z;
    v[i].rhw = depth;
    v[i].color = colour;
    v[i].tu = kUv[i][0], v[i].tv = kUv[i][1];
  }
  DWORD mag = 0, min = 0;
  device->GetTextureStageState(0, D3DTSS_MAGFILTER, &mag);
  device->GetTextureStageState(0, D3DTSS_MINFILTER, &min);
  if (mag != D3DTFG_LINEAR) D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  if (min != D3DTFN_LINEAR) D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  Fx_SetBlendMode(2, 0);
  D3D_SetTexture(0, r->crossTexture);
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0);
  D3D_SetTexture(0, nullptr);
  Fx_RestoreRenderStates();
  if (mag != D3DTFG_LINEAR) D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, mag);
  if (min != D3DTFN_LINEAR) D3D_SetTextureStageState(0, D3DTSS_MINFILTER, min);
}

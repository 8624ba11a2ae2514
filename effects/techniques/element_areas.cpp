// The element areas (effect ids 110 to 114): under a darkened scene each variant's setup, then its
// run for the time the setup chose, then the colour back; earth and ice strike in three waves of
// pillars (sprites without Direct3D), green in climbing rings, fire in sparks, thunder in bolts.
#include "effects/techniques/element_areas.h"

#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace {

constexpr float kPi = 3.14159265f;

Vec3 Horizontal() {
  Vec3 v;
  Fx_RandomAxisDirection(&v, TRUE, FALSE, TRUE);
  return v;
}

// A light spark along d at a speed of base + spread * r, r drawn after the direction and before
// the colour (colour -1: orange or the fire spark at random).
void LightSpark(DWORD ms, const Vec3& p, const Vec3& d, float base, float spread, const Vec3& a, int colour) {
  const Vec3 v = d * (base + spread * Fx_Random01());
  if (colour < 0) colour = Random(2) == 0 ? 5 : 9;
  Fx_SpawnLightSpark(ms, &p, v.x, v.y, v.z, a.x, a.y, a.z, colour, Random(3));
}

void Sounds(const char* a, const char* b, const char* c = nullptr) {
  Tech_PlaySound(a);
  Tech_PlaySound(b);
  if (c) Tech_PlaySound(c);
}

// One wave of earth (rock) or ice at every position: pillars or sprites turned by the wave's
// angle, smoke around, a flash ring on the first wave and a hit on the two others.
void Wave(TechElementAreaRecord* r, bool rock) {
  const DWORD w = r->wave;
  const float a = (float)(120 * w + 30) * kPi / 180.0f;
  const Vec3 d(std::cos(a), 0, std::sin(a));
  static const PillarPreset kRock = {Vec3(50, 200, 50), Vec3(2, 6, 2), 0, 0};
  static const PillarPreset kIce = {Vec3(50, 200, 50), Vec3(3, 8, 3), 0.04f, 0};
  for (DWORD i = 0; i < r->count; ++i) {
    const Vec3& p = r->positions[i];
    if (Fx_Is3D()) {
      if (rock)
        Fx_RockPillar(p.x, p.y, p.z, d.x, 1, d.z, 1500, &kRock, w == 0);
      else
        Fx_IcePillar(p.x, p.y, p.z, d.x, 1, d.z, 1500, &kIce, w != 0);
    } else {
      auto sprite = rock ? Fx_RockSprite : Fx_FreezeSprite;
      if (w == 0) sprite(1500, p.x, p.y, p.z, 1);
      for (const Vec3& q : {p + d, p - d}) sprite(1500, q.x, q.y, q.z, 0);
    }
    const Vec3 c = Horizontal();
    const Vec3 s = p + c * 2.0f;
    TaskSlot* smoke = Fx_SpawnSmoke(s.x, s.y, s.z, 0.2f * c.x, 0.2f * c.y, 0.2f * c.z);
    // Earth's dust darkens what lies behind it.
    if (rock) Fx_SetSpriteBurstBlend(smoke, 3, 160);
    for (int k = 0; k < (rock ? 6 : 8); ++k) {
      const Vec3 q = p + Horizontal() * (rock ? 1.5f : 2.0f);
      ISprite* puff = Fx_SpawnLabelled("smoke_l.spk", "SMOKE_L", &q);
      if (puff && rock) {
        puff->SetBlendMode(3);
        puff->SetAlpha(160);
      }
    }
    if (w == 0)
      Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 1, 0, 1.0f, rock ? 5 : 6);
    else
      Tech_Impact();
  }
  if (rock)
    Sounds("se023", "se024", "se025");
  else
    Sounds("se050", "se051", "se052");
}

// The waves fall on the first three 50 ms marks; a long update strikes the rest at once and
// drops its further marks.
void Waves(TechElementAreaRecord* r, DWORD stepMs, DWORD ms, bool rock) {
  for (DWORD n = Fx_TicksCrossed(50, stepMs, ms); n > 0 && r->wave < 3; --n) {
    Wave(r, rock);
    ++r->wave;
  }
}

typedef int (*SetupFn)(TechElementAreaRecord* r);
typedef void (*RunFn)(TechElementAreaRecord* r, DWORD stepMs, DWORD ms);
struct Variant {
  SetupFn setup;
  RunFn run;
};
const Variant kVariants[5] = {
    {TechElementArea_Setup1, TechElementArea_Run1}, {TechElementArea_Setup2, TechElementArea_Run2},
    {TechElementArea_Setup3, TechElementArea_Run3}, {TechElementArea_Setup4, TechElementArea_Run4},
    {TechElementArea_Setup5, TechElementArea_Run5},
};
const TechPositionsCreator kCreators[5] = {TechElementArea_CreateGreen, TechElementArea_CreateRock,
                                           TechElementArea_CreateFire, TechElementArea_CreateIce,
                                           TechElementArea_CreateThunder};

}  // namespace

TechElementAreaRecord* TechElementAreaRecord_Init(TechElementAreaRecord* r) { return r; }

// ---- starters and creators ----

TaskSlot* TechElementArea_StartGreen(ISprite** units, int n) {
  return TechElementArea_StartFromUnits(units, n, TECH_AREA_GREEN);
}
TaskSlot* TechElementArea_StartRock(ISprite** units, int n) {
  return TechElementArea_StartFromUnits(units, n, TECH_AREA_ROCK);
}
TaskSlot* TechElementArea_StartFire(ISprite** units, int n) {
  return TechElementArea_StartFromUnits(units, n, TECH_AREA_FIRE);
}
TaskSlot* TechElementArea_StartIce(ISprite** units, int n) { return TechElementArea_StartFromUnits(units, n, TECH_AREA_ICE); }
TaskSlot* TechElementArea_StartThunder(ISprite** units, int n) {
  return TechElementArea_StartFromUnits(units, n, TECH_AREA_THUNDER);
}

TaskSlot* TechElementArea_StartFromUnits(ISprite** units, int n, DWORD variant) {
  if (variant < 1 || variant > 5) return nullptr;
  return Tech_StartPositions(units, n, kCreators[variant - 1]);
}

TaskSlot* TechElementArea_Create(const Vec3* positions, int n, DWORD variant) {
  if (variant < 1 || variant > 5 || Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<TechElementAreaRecord*>(std::calloc(1, sizeof(TechElementAreaRecord)));
  if (!r) {
    task->active = 0;  // never ran: the slot goes back as it came
    return nullptr;
  }
  TechElementAreaRecord_Init(r);
  if (n > TECH_MAX_POSITIONS) n = TECH_MAX_POSITIONS;
  if (!positions || n < 0) n = 0;
  for (int i = 0; i < n; ++i) r->positions[i] = positions[i];
  r->count = (DWORD)n;
  r->runMs = 0;
  r->variant = variant;
  return Tech_Finish(task, r, TechElementArea_Frame);
}

TaskSlot* TechElementArea_CreateGreen(const Vec3* p, int n) { return TechElementArea_Create(p, n, TECH_AREA_GREEN); }
TaskSlot* TechElementArea_CreateRock(const Vec3* p, int n) { return TechElementArea_Create(p, n, TECH_AREA_ROCK); }
TaskSlot* TechElementArea_CreateFire(const Vec3* p, int n) { return TechElementArea_Create(p, n, TECH_AREA_FIRE); }
TaskSlot* TechElementArea_CreateIce(const Vec3* p, int n) { return TechElementArea_Create(p, n, TECH_AREA_ICE); }
TaskSlot* TechElementArea_CreateThunder(const Vec3* p, int n) {
  return TechElementArea_Create(p, n, TECH_AREA_THUNDER);
}

// ---- frame ----

int TechElementArea_Frame(TaskSlot* task, UINT message, DWORD ms) {
  if (message == TASK_DESTROY) {
    if (auto* r = reinterpret_cast<TechElementAreaRecord*>(task->user)) {
      Tech_Release(&r->texture);
      for (ISprite*& s : r->preloaded) Tech_Release(&s);
    }
    Tech_Destroy(task);
    return 0;
  }
  auto* r = static_cast<TechElementAreaRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  const Variant& v = kVariants[r->variant - 1];
  switch (r->step) {
    case 0:
      TechList_Darken();
      v.setup(r);
      Fx_NextStep(r);
      return 1;
    case 1:
      v.run(r, r->stepMs, ms);
      if (Fx_StepWait(r, r->runMs)) TechList_Brighten();
      return 1;
    default:
      if (r->stepMs <= 500) return 1;
      FxScene_RestoreColor();
      return 0;
  }
}

// ---- green ----

int TechElementArea_Setup1(TechElementAreaRecord* r) {
  for (DWORD i = 0; i < r->count; ++i) Fx_SpawnFlashRing7B(r->positions[i].x, r->positions[i].y, r->positions[i].z, 6);
  Tech_PlaySound("se075");
  r->runMs = 2300;
  if (!Fx_Is3D()) r->preloaded[0] = Tech_LoadHidden("light_g.spk");
  return 1;
}

// Rings climbing 2.5 over the run, one burst per update that passes a mark however many it
// passes.
void TechElementArea_Run1(TechElementAreaRecord* r, DWORD stepMs, DWORD ms) {
  if (stepMs > 3 * (r->runMs / 4) || !Fx_TicksCrossed(r->runMs / 12, stepMs, ms)) return;
  const Vec3 h(0, 2.5f * (float)stepMs / (float)r->runMs, 0);
  for (DWORD i = 0; i < r->count; ++i) {
    const Vec3 p = r->positions[i] + h;
    if (Fx_Is3D()) {
      Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 1, 0, 0.5f, 1);
    } else {
      for (int k = 0; k < 16; ++k) LightSpark(400, p, Horizontal(), 10, 10, Vec3(0, 0, 0), 1);
    }
    Tech_Impact();
  }
  Tech_PlaySound("se044");
}

// ---- earth ----

int TechElementArea_Setup2(TechElementAreaRecord* r) {
  r->runMs = 2500;
  if (Fx_Is3D())
    r->texture = Tech_LoadTexture("frame.bmp");
  else
    r->preloaded[0] = Tech_LoadHidden("rock.spk");
  r->preloaded[1] = Tech_LoadHidden("smoke_s.spk");
  r->preloaded[2] = Tech_LoadHidden("smoke_l.spk");
  r->preloaded[3] = Tech_LoadHidden("explode00.spk");
  return 1;
}

// The three waves, then from 1800 ms a hit on every unit at each 150 ms mark.
void TechElementArea_Run2(TechElementAreaRecord* r, DWORD stepMs, DWORD ms) {
  if (r->wave < 3) Waves(r, stepMs, ms, true);
  if (r->wave < 3 || stepMs < 1800) return;
  for (DWORD n = Fx_TicksCrossed(150, stepMs, ms); n > 0; --n)
    for (DWORD i = 0; i < r->count; ++i) Tech_Impact();
}

// ---- fire ----

int TechElementArea_Setup3(TechElementAreaRecord* r) {
  for (DWORD i = 0; i < r->count; ++i) {
    const Vec3 p = r->positions[i] + Vec3(0, 0.4f, 0);
    for (int k = 0; k < 48; ++k) {
      Vec3 d;
      Fx_RandomDirection(&d);
      LightSpark(400, p, d, 6, 6, Vec3(0, 0, 0), -1);
    }
    Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 0, 0, 1.0f, 0);
    Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 0, 0, 1.0f, 5);
  }
  r->runMs = 2000;
  Sounds("se063", "se064");
  r->preloaded[0] = Tech_LoadHidden("light_f.spk");
  r->preloaded[1] = Tech_LoadHidden("smoke_s.spk");
  return 1;
}

// Fire-spark sources with smoke at every unit for 1500 ms, a hit at each 240 ms mark.
void TechElementArea_Run3(TechElementAreaRecord* r, DWORD stepMs, DWORD ms) {
  if (stepMs >= 1500) return;
  for (DWORD i = 0; i < r->count; ++i) {
    Fx_SpawnSmokePuffs(800, r->positions[i], 20, stepMs, ms, 1);
    for (DWORD n = Fx_TicksCrossed(240, stepMs, ms); n > 0; --n) Tech_Impact();
  }
}

// ---- ice ----

int TechElementArea_Setup4(TechElementAreaRecord* r) {
  r->runMs = 2500;
  if (Fx_Is3D())
    r->texture = Tech_LoadTexture("ice_10.bmp");
  else
    r->preloaded[0] = Tech_LoadHidden("freeze.spk");
  r->preloaded[1] = Tech_LoadHidden("twinkle.spk");
  r->preloaded[2] = Tech_LoadHidden("smoke_l.spk");
  r->preloaded[3] = Tech_LoadHidden("smoke_s.spk");
  return 1;
}

void TechElementArea_Run4(TechElementAreaRecord* r, DWORD stepMs, DWORD ms) {
  if (r->wave < 3) Waves(r, stepMs, ms, false);
}

// ---- thunder ----

int TechElementArea_Setup5(TechElementAreaRecord* r) {
  r->runMs = 800;
  Sounds("se062", "se060");
  r->texture = Tech_LoadTextureOrSurface("thunder.bmp");
  r->preloaded[0] = Tech_LoadHidden("light_b.spk");
  r->preloaded[1] = Tech_LoadHidden("explode3.spk");
  return 1;
}

// A bolt, an explosion and sparks thrown up at every unit on each 114 ms mark of the first half.
void TechElementArea_Run5(TechElementAreaRecord* r, DWORD stepMs, DWORD ms) {
  if (stepMs >= r->runMs / 2) return;
  for (DWORD n = Fx_TicksCrossed(r->runMs / 7, stepMs, ms); n > 0; --n)
    for (DWORD i = 0; i < r->count; ++i) {
      const Vec3& p = r->positions[i];
      Fx_SpawnExplosion3(p.x, p.y, p.z);
      for (int k = 0; k < 16; ++k)
        LightSpark(800, p, Horizontal() + Vec3(0, 1.5f, 0), 1, 2, Vec3(0, -4, 0), 2);
      Tech_Impact();
    }
}

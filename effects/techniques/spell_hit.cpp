// The spell hit, a four-second coloured explosion of magic at a point that the battle starts
// directly and waits on, and the hit spark, an instant flash with sparks at a struck unit.
#include <algorithm>
#include <cstdlib>

#include "core/log.h"
#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"

namespace {

// Sphere colours of the colour codes; 9 (fire, a sprite colour only) takes orange's.
const DWORD kSphereColours[10] = {0xFFCC3333, 0xFF197F19, 0xFF3333CC, 0xFF7F7F19, 0xFF993399,
                                  0xFFB26633, 0xFF7F7F7F, 0xFF194CCC, 0xFF999999, 0xFFB26633};
// Indexed by the same 0 to 9 colour code as the sphere colours. Codes 6 and 8 share light_w.spk,
// and 9 has a file of its own.
const char* const kLightFiles[10] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                     "light_o.spk", "light_w.spk", "light_s.spk", "light_w.spk", "light_f.spk"};

// The flash rings' colour: as a plain ring colour 9 would be near black, so it rings orange.
int RingColour(DWORD c) { return c == 9 ? 5 : (int)c; }

// Attenuation factor of the hum over step 1: full until 3000 ms, then down to 0.7 at 4000.
float HumFactor(DWORD t) {
  // The update that ends step 1 can arrive later than 4000 ms, so the time is clamped and the
  // factor stays at 0.7. At 3500 ms it is 0.85.
  if (t < 3000) return 1.0f;
  return 0.7f + 0.3f * (1.0f - (float)std::min<DWORD>(t - 3000, 1000) / 1000.0f);
}

// Arc size over step 1: it grows from 3 to 6 in two seconds, holds for one and shrinks to nothing
// at 4000 ms, so 1000 gives 4.5 and 3500 gives 3. The clamp keeps a late frame from giving a
// negative size.
float ArcSize(DWORD t) {
  if (t < 2000) return 3.0f + 3.0f * (float)t / 2000.0f;
  if (t < 3000) return 6.0f;
  return 6.0f * (1.0f - (float)std::min<DWORD>(t - 3000, 1000) / 1000.0f);
}

// Expects 0 to 1, since the scaled value must fit the top byte; 0.5 becomes 127 and gives
// 0x7FFFFFFF.
void White(float alpha01) { Fx_ScreenFlash((DWORD)(alpha01 * 255.0f) << 24 | 0xFFFFFF); }

// Runs once, on the update that ends step 1. The hum is given up here and not held until the task
// is destroyed, because step 2 no longer sets its level.
void EndBurst(SpellHitRecord* r) {
  Tech_Release(&r->loopBuffer);
  const Vec3& P = r->point;
  if (Fx_Is3D()) {
    Fx_SpawnFlashRing(P.x, P.y, P.z, 0, 0, 0, 1.0f, RingColour(r->colour));
    Fx_SpawnFlashRing(P.x, P.y, P.z, 0, 0, 0, 1.0f, RingColour(r->colour));
  }
  for (int i = 0; i < 32; ++i) {
    Vec3 v;
    Fx_RandomDirection(&v);
    v *= 8.0f + 8.0f * Fx_Random01();
    Fx_SpawnLightSpark(500, &P, v.x, v.y, v.z, 0, 0, 0, (int)r->colour, Random(3));
  }
  if (Fx_Is3D()) FxCam_Shake(2500, 0.5f);
  for (const char* s : {"se929", "se937", "se062", "se077", "se078", "se079"}) Tech_PlaySound(s);
}

// Returns 1 to go on and 0 when the effect is over, and the frame procedure hands that on. Time t
// is copied before a step change, so it keeps the old step's time for the rest of the call.
int Update(SpellHitRecord* r, DWORD ms) {
  const Vec3& P = r->point;
  const DWORD t = r->stepMs;
  switch (r->step) {
    case 0:
      if (Fx_Is3D()) {
        const int c = (int)r->colour;
        const int blend = c == 8 ? 3 : 2;  // the darkening colour subtracts
        Fx_ElementAuraEx(4000, P.x, P.y, P.z, c);
        Fx_SpawnSpellSphere(4000, P.x, P.y, P.z, 0.4f, kSphereColours[c], blend, "effect06.bmp");
        Fx_SpawnSpellSphere(4000, P.x, P.y, P.z, 0.8f, kSphereColours[c], blend, "effect06.bmp");
        FxCam_MoveJitter(1000, 0.05f, &P, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 0);
      }
      // Moving on at once makes the set-up run a single time; the hum handle is kept because step
      // 1 sets its level on each update.
      Fx_NextStep(r);
      Tech_PlaySound("se077");
      r->loopBuffer = Tech_HoldLoop("se928");
      break;
    case 1:
      if (Fx_Is3D()) {
        // Counting the 40 ms ticks that passed in this update keeps the number of arcs independent
        // of the frame rate.
        for (DWORD n = Fx_TicksCrossed(40, t, ms); n > 0; --n)
          Fx_SpawnElectricArc(400 + (DWORD)Random(200), P, ArcSize(t));
        // The time test stays true for the remaining three seconds, so the flag is what limits
        // this to one shake.
        if (t > 1000 && !r->shakeStarted) {
          r->shakeStarted = 1;
          FxCam_Shake(2500, 0.05f);
        }
      }
      Tech_SetLoopLevel(r->loopBuffer, HumFactor(t));
      if (Fx_StepWait(r, 4000)) EndBurst(r);
      break;
    case 2:
      // Sprites are spawned for 2000 ms, and the effect stays alive 500 ms longer before it
      // reports its end.
      if (t < 2000) Fx_SpawnExplosionSphere(2000, t, ms, P.x, P.y, P.z, 4);
      if (t > 2500) return 0;
      break;
  }
  return 1;
}

void Draw(SpellHitRecord* r) {
  const DWORD t = r->stepMs;
  if (r->step == 1) {
    static const DWORD kPasses[3] = {300, 1450, 1800};
    // The counter is also the index of the next pass, so its bound is tested before the table is
    // read. A long frame from 200 to 1500 ms plays two sounds at once, and none is lost.
    while (r->flashSounds < 3 && t > kPasses[r->flashSounds]) {
      Tech_PlaySound("se931");
      ++r->flashSounds;
    }
    // These windows open at the times in kPasses and do not overlap, so at most one of them draws
    // in a frame.
    Fx_FlashWindow(300, 400, t);
    Fx_FlashWindow(1450, 1600, t);
    Fx_FlashWindow(1800, 2000, t);
    // White reaches full strength at 4000 ms and step 2 starts from full strength, so the burst
    // happens behind a closed white screen.
    if (t > 3000) White((float)std::min<DWORD>(t - 3000, 1000) / 1000.0f);
  } else if (r->step == 2 && t < 2000) {
    White(1.0f - (float)t / 2000.0f);
  }
}

}  // namespace

void SpellHitRecord_Init(Vec3* member) {
  if (member) *member = Vec3(0, 0, 0);
}

int TechSpellHit_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = reinterpret_cast<SpellHitRecord*>(task->user);
  // Both clocks advance before the message is looked at, so Update and Draw read a step time that
  // already includes ms.
  if (r) r->totalMs += ms, r->stepMs += ms;
  if (message == TASK_DESTROY) {
    if (r) {
      Tech_Release(&r->loopBuffer);
      Tech_Release(&r->lightKeeper);
      Tech_Release(&r->explosionKeeper);
    }
    Tech_Destroy(task);
    return 0;
  }
  if (!r) return 1;
  if (message == TASK_UPDATE) return Update(r, ms);
  if (message == TASK_DRAW) Draw(r);
  return 1;
}

// Returns null when another effect runs or memory is short. The running flag is set last, after
// the last point of failure, so a refused start leaves it untouched.
TaskSlot* TechSpellHit_Start(float x, float y, float z, int colour) {
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<SpellHitRecord*>(std::calloc(1, sizeof(SpellHitRecord)));
  if (!r) {
    // No procedure or record is attached yet, so clearing the active mark is enough to give the
    // slot back.
    task->active = 0;
    return nullptr;
  }
  // The code indexes two tables of ten entries, so it must be within 0 to 9 before either is read;
  // 12 is logged and plays as 6.
  if (colour < 0 || colour > 9) {
    WriteLog("Spell hit: colour %d played as 6.", colour);
    colour = 6;
  }
  SpellHitRecord_Init(&r->point);
  r->point = Vec3(x, y, z);
  r->colour = (DWORD)colour;
  r->lightKeeper = Tech_LoadHidden(kLightFiles[colour]);
  // This is the file that size 4 selects in Fx_SpawnExplosionSphere, which step 2 calls.
  r->explosionKeeper = Tech_LoadHidden("explode04.spk");
  task->user = reinterpret_cast<DWORD_PTR>(r);
  task->proc = TechSpellHit_Frame;
  Fx_SetRunning(1);
  return task;
}

// Call it once per update with t running from 0 to T. Bursts start further out and slower as time
// goes on: at 500 of 2000 ms k is 0.25, so the offset is 0.75 and the speed factor 0.75. Beyond T
// the speed would turn inward; a T of zero counts as finished.
void Fx_SpawnExplosionSphere(DWORD T, DWORD t, DWORD dt, float x, float y, float z, int size) {
  const char* file = size == 2 ? "explode02.spk" : size == 4 ? "explode04.spk" : "explode00.spk";
  const float k = T ? (float)t / (float)T : 1.0f;
  for (DWORD n = Fx_TicksCrossed(80, t, dt); n > 0; --n) {
    Vec3 d;
    Fx_RandomDirection(&d);
    const Vec3 p = Vec3(x, y, z) + d * (3.0f * k), v = d * (1.0f - k);
    Fx_SpawnSpriteBurst(file, "EXPLODE", p.x, p.y, p.z, v.x, v.y, v.z, 0.4f);
  }
}

// Brightness rises to full at the middle of the window and falls again: for 300 to 400, time 325
// gives 0.5, 350 gives 1 and 375 gives 0.5. The strict bounds also rule out a division by zero.
void Fx_FlashWindow(DWORD from, DWORD to, DWORD t) {
  if (!(from < t && t < to)) return;
  const float f = 2.0f * (float)(t - from) / (float)(to - from);
  White(f <= 1.0f ? f : 2.0f - f);
}

void Fx_HitSpark(float x, float y, float z, int colour) {
  if (Fx_Is3D()) Fx_SpawnFlashRing(x, y, z, 0, 0, 0, 2.0f, colour);
  const Vec3 p(x, y, z);
  for (int i = 0; i < 32; ++i) {
    Vec3 v;
    Fx_RandomDirection(&v);
    v *= 5.0f + 5.0f * Fx_Random01();
    Fx_SpawnLightSpark(300, &p, v.x, v.y, v.z, 0, 0, 0, colour, Random(3));
  }
}

void Fx_HitSparkAtUnit(ISprite* unit, int colour) {
  if (!unit) return;
  const Vec3 p = Tech_UnitPosition(unit);
  Fx_HitSpark(p.x, p.y + 0.4f, p.z, colour);
}

TaskSlot* Fx_SpawnSpellSphere(DWORD ms, float x, float y, float z, float scroll, DWORD colour, int blend,
                              const char* texture) {
  if (!Fx_Is3D()) return nullptr;
  // The lifetime below is the sum of these stages, not ms, so the rounding of the divisions cannot
  // leave the sphere alive past its last stage; 4003 gives 2001 + 1000 + 1000 = 4001.
  const StagedSphereData d = {ms / 2, ms / 4, ms / 4, 1.5f, 3.0f, 0.0f, scroll, 1.0f, 0.4f, 0};
  // A random start of the texture range, so that two spheres at one point, as in the spell hit,
  // need not show the same pattern.
  const float v = (float)Random(100) / 100.0f;
  SphereParams p;
  SphereParams_Init(&p, 16, 16, 0, 16, 1.0f, colour, 0, 0.0f, v, 1.0f, v + 2.0f, (DWORD)blend, 0, x, y, z, 0, 1, 0, 1.5f,
                    1.5f, 1.5f, d.stage1Ms + d.stage2Ms + d.stage3Ms, nullptr);
  return Fx_SpawnEffectSphereWith(&p, &d, texture);
}

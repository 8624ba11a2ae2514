// The small effects the battle starts itself: lights and rising domes on every target (200),
// lights flying from the targets to the acting unit (201) and the dark ring spiralling into one
// unit while it vanishes and comes back (203).
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "effects/techniques/direct_effects.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sprite.h"

namespace {

// Runs three effects as step machines: each update message does the work of the current step, and
// a step's end triggers the one-off work that leads into the next. The creators copy positions and
// aims into a zeroed record, so the running effect does not depend on the caller's arrays. Lights
// that are moved by hand stay in the record and are released both when their step is over and on
// destroy. A frame procedure returns 0 to end and 1 to go on.
constexpr float kPi = 3.14159265f;
const Vec3 kLift(0, 0.4f, 0);

// The starters hand their extra argument to the creators through here.
Vec3 g_pendingSide, g_pendingAim;

// The fade takes 300 ms and the last step more than 500, so the fade is over before the final
// restore.
void BackToSavedColour() {
  float c[4];
  FxScene_GetSavedColor(c);
  FxScene_FadeColor4(300, c[0], c[1], c[2], c[3]);
}

// The last step of the three: ends once stepMs passes 500.
bool LastStep(EffectTiming* r) { return r->stepMs > 500; }

}  // namespace

// ---- 200 ----

int Tech200_Frame(TaskSlot* task, UINT message, DWORD ms) {
  // The head sees every message first. Its null result is tested only after the destroy branch, so
  // that a task without a record still reaches Tech_Destroy.
  auto* r = reinterpret_cast<Tech200Record*>(Tech_FrameHead(task, message, ms));
  if (message == TASK_DESTROY) {
    Tech_Destroy(task);
    return 0;
  }
  if (!r || message != TASK_UPDATE) return 1;
  switch (r->step) {
    case 0:
      FxCam_SaveAll();
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = r->positions[i] + kLift;
        Fx_ElementLight(2200, q.x, q.y, q.z, 2);
        for (int colour : {2, 7, 6}) Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 0.0f, colour);
      }
      Tech_PlaySound("se071", 90);
      Fx_NextStep(r);
      break;
    case 1:
      if (Fx_StepWait(r, 2200)) {
        const Vec3 s = r->side;
        for (DWORD i = 0; i < r->count; ++i) {
          const Vec3 q = r->positions[i] + kLift;
          Fx_ElementLight(1500, q.x, q.y, q.z, 2);
          Fx_SpawnEffect06Rise(q.x, q.y, q.z, s, 2);
          Fx_SpawnEffect06Rise(q.x, q.y, q.z, s, 7);
          Fx_SpawnFlashRing(q.x, q.y, q.z, s.x, s.y, s.z, 0.5f, 2);
          Fx_SpawnFlashRing(q.x, q.y, q.z, s.x, s.y, s.z, 0.5f, 6);
        }
        Tech_PlaySound("se101");
      }
      break;
    case 2:
      if (Fx_StepWait(r, 1200)) BackToSavedColour();
      break;
    case 3:
      if (LastStep(r)) {
        FxScene_RestoreColor();
        return 0;
      }
      break;
  }
  return 1;
}

TaskSlot* Tech200_Create(const Vec3* positions, int n, Vec3 side) {
  TaskSlot* task;
  // The positions and count are filled by the shared starter, which is why only the side is set
  // here.
  auto* r = static_cast<Tech200Record*>(Tech_BeginPositions(&task, sizeof(Tech200Record), positions, n));
  if (!r) return nullptr;
  r->side = side;
  return Tech_Finish(task, r, Tech200_Frame);
}

TaskSlot* Tech200_Start(ISprite** targets, int nTargets, Vec3 side) {
  // Stored before the call because the lambda captures nothing and reads it from the global; the
  // creator then copies it into the record, so a later start may overwrite it.
  g_pendingSide = side;
  return Tech_StartPositions(targets, nTargets,
                             [](const Vec3* p, int n) { return Tech200_Create(p, n, g_pendingSide); });
}

// ---- 201 ----

namespace {

// Two above the unit is exactly where step 1 leaves the light (1 + t at t = 1), so the flight
// begins without a jump.
Vec3 FlightStart(const Tech201Record* r, int i) { return r->positions[i] + Vec3(0, 2, 0); }

void Tech201Update(Tech201Record* r, DWORD ms) {
  switch (r->step) {
    case 0: {
      FxCam_SaveAll();
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 p = r->positions[i];
        Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 1.0f, 0);
        Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, -1.0f, 5);
        r->lights[i] = Fx_ElementLightSprite(p.x, p.y + 1, p.z, 0, 0);
      }
      const Vec3 look = r->centre + Vec3(0, 2, 0);
      Tech_CameraTo(1000, look, 1);
      Tech_PlaySound("se075");
      Tech_PlaySound("se076");
      Tech_PlaySound("se098", 90);
      Fx_NextStep(r);
      break;
    }
    case 1: {
      // Held at 1 when an update overshoots 2400 ms. At 1200 ms t is 0.5: the light hangs 1.5
      // above the unit with a strength of 127.
      const float t = (float)(r->stepMs < 2400 ? r->stepMs : 2400) / 2400.0f;
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 p = r->positions[i] + Vec3(0, 1 + t, 0);
        Fx_MoveLightSprite(r->lights[i], p.x, p.y, p.z, (int)(255 * t));
      }
      if (Fx_StepWait(r, 2400)) {
        DWORD shortest = 0;
        r->longestFlight = 0;
        for (DWORD i = 0; i < r->count; ++i) {
          // 60 ms per unit of distance: 20 units take 1200 ms. The floor of 60 ms keeps a light
          // that starts at the aim from dividing by zero in the flight.
          const DWORD f = (DWORD)(60.0f * Vec3_Length(r->aim - FlightStart(r, (int)i)));
          r->flightMs[i] = f < 60 ? 60 : f;
          if (r->flightMs[i] > r->longestFlight) r->longestFlight = r->flightMs[i];
          // The first light seeds the minimum; with no lights it stays 0 and the camera move takes
          // 100 ms.
          if (i == 0 || r->flightMs[i] < shortest) shortest = r->flightMs[i];
        }
        Tech_CameraTo(shortest + 100, r->aim, 1);
      }
      break;
    }
    case 2: {
      // Counts the 60 ms marks this update passed, so a slow frame leaves as many twinkles as
      // several quick ones, though all at one spot.
      const DWORD ticks = Fx_TicksCrossed(60, r->stepMs, ms);
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 from = FlightStart(r, (int)i);
        const DWORD f = r->flightMs[i] ? r->flightMs[i] : 60;
        // The elapsed time is capped at the light's own flight time, so early arrivals wait at the
        // aim for the slowest one. With a flight of 1200 ms, 300 ms puts the light a quarter of
        // the way.
        const Vec3 s = from + (r->aim - from) * ((float)(f < r->stepMs ? f : r->stepMs) / (float)f);
        Fx_MoveLightSprite(r->lights[i], s.x, s.y, s.z, 255);
        for (DWORD k = 0; k < ticks; ++k) {
          Fx_SpawnTwinkleSpot(s.x, s.y, s.z, 1.0f, 0);
          Fx_SpawnTwinkleSpot(s.x, s.y, s.z, 1.0f, 5);
        }
      }
      // The longest flight ends the step, so the burst waits for the last light.
      if (Fx_StepWait(r, r->longestFlight)) {
        const Vec3 a = r->aim;
        for (DWORD i = 0; i < r->count; ++i) {
          Fx_SpawnTwinkleSpot(a.x, a.y, a.z, 1.0f, 0);
          Fx_SpawnTwinkleSpot(a.x, a.y, a.z, 1.0f, 5);
          // The destroy message passes over these slots again, so this relies on Tech_Release
          // clearing the pointer it is given.
          Tech_Release(&r->lights[i]);
        }
        Fx_ElementAura(a.x, a.y, a.z, 0);
        Fx_ElementAura(a.x, a.y, a.z, 5);
        Tech_PlaySound("se072", 85);
        Tech_PlaySound("se101");
        Tech_PlaySound("se106", 85);
      }
      break;
    }
    case 3:
      if (Fx_StepWait(r, 2000)) BackToSavedColour();
      break;
  }
}

}  // namespace

int Tech201_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = reinterpret_cast<Tech201Record*>(Tech_FrameHead(task, message, ms));
  if (message == TASK_DESTROY) {
    if (r) {
      // Covers the whole array, not just count: slots that were never used are null from calloc.
      for (ISprite*& l : r->lights) Tech_Release(&l);
      Tech_Release(&r->twinkle);
    }
    Tech_Destroy(task);
    return 0;
  }
  if (!r || message != TASK_UPDATE) return 1;
  // The last step is handled here because Tech201Update returns nothing and so cannot end the
  // task.
  if (r->step == 4) {
    if (!LastStep(r)) return 1;
    FxScene_RestoreColor();
    return 0;
  }
  Tech201Update(r, ms);
  return 1;
}

TaskSlot* Tech201_Create(const Vec3* positions, int n, Vec3 aim) {
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<Tech201Record*>(std::calloc(1, sizeof(Tech201Record)));
  if (!r) {
    // Clearing the flag hands back the slot, which has no record or frame procedure yet.
    task->active = 0;
    return nullptr;
  }
  // Capped before the copy, as the record's arrays hold no more; positions beyond the cap do not
  // count towards the centre either.
  if (n > TECH_MAX_POSITIONS) n = TECH_MAX_POSITIONS;
  Vec3 sum(0, 0, 0);
  for (int i = 0; positions && i < n; ++i) r->positions[i] = positions[i], sum += positions[i];
  // A null array or a negative n becomes 0, which a plain cast to DWORD would turn into a huge
  // count.
  r->count = (DWORD)(positions && n > 0 ? n : 0);
  // With no unit there is nothing to average: the aim stands in as the centre.
  r->centre = r->count ? sum / (float)r->count : aim;
  r->aim = aim;
  r->twinkle = Tech_LoadHidden("twinkle.spk");
  return Tech_Finish(task, r, Tech201_Frame);
}

TaskSlot* Tech201_Start(ISprite** targets, int nTargets, ISprite* receiver) {
  // The aim is taken once at the start, so the lights do not follow a receiver that moves later.
  // It must be set before the lambda runs.
  g_pendingAim = Tech_UnitPosition(receiver) + Vec3(0, TechSpriteNumber(receiver) == 68 ? 2.0f : 0.4f, 0);
  return Tech_StartPositions(targets, nTargets,
                             [](const Vec3* p, int n) { return Tech201_Create(p, n, g_pendingAim); });
}

// ---- 203 ----

void TechUnitRing_RotateY(Vec3* out, const Vec3& v, float angle) {
  // A quarter turn takes (1, 0, 0) to (0, 0, -1) and (0, 0, 1) to (1, 0, 0); y is untouched.
  const float c = std::cos(angle), s = std::sin(angle);
  *out = Vec3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

namespace {

// The point of an arm at angle a (degrees) and radius, turned to face the camera.
Vec3 ArmPoint(float degrees, float radius) {
  // 0 degrees is straight up and 90 degrees lies along x before the turn. The yaw is read on each
  // call, so the ring keeps facing a camera that moves.
  const float a = degrees * kPi / 180.0f;
  Vec3 v;
  TechUnitRing_RotateY(&v, Vec3(std::sin(a), std::cos(a), 0) * radius, -(FxCam_GetYaw() + kPi / 2));
  return v;
}

}  // namespace

// All 16 lights of an arm start on the same point; the delays in TechUnitRing_UpdateRing pull them
// apart into a trail. Slots are overwritten without a release, so it must not run twice on a
// filled ring.
void TechUnitRing_BuildRing(TechUnitRingRecord* r, Vec3 centre, float radius) {
  r->centre = centre;
  r->radius = radius;
  for (int k = 0; k < 8; ++k) {
    const Vec3 p = centre + ArmPoint((float)k * 45.0f, radius);
    for (int j = 0; j < 16; ++j) r->lights[k][j] = Fx_ElementLightSprite(p.x, p.y, p.z, 8, 0);
  }
}

// Light j repeats the path of light 0, 60 ms later per index. With a period of 2000 and a radius
// of 5, at 1000 ms light 0 has turned 180 degrees, stands 2.5 from the centre and has a strength
// of 120, while light 5 (700 ms into its path) has turned 126 degrees at 3.25.
void TechUnitRing_UpdateRing(TechUnitRingRecord* r, DWORD now, DWORD period) {
  for (int k = 0; k < 8; ++k)
    for (int j = 15; j >= 0; --j) {
      // The times are unsigned: without the test a light whose delay has not passed would wrap to
      // a huge time.
      const DWORD e = now > (DWORD)(60 * j) ? now - (DWORD)(60 * j) : 0;
      const float f = (float)e / (float)period, m = f < 1 ? f : 1;
      const Vec3 p = r->centre + ArmPoint((float)k * 45.0f + 360.0f * f, r->radius * (1 - m));
      // The trail dims towards its end: 240 for light 0, about 28 for light 15.
      const float peak = (float)(17 - j) * 240.0f / 17.0f;
      // Brightens until the centre is reached, then fades twice as fast and is dark at 1.5
      // periods. With 2000 ms that is 3000 for light 0 and 3900 for light 15, inside the 4500 ms
      // step.
      float h = f < 1 ? f : 1 - 2 * (f - 1);
      if (h < 0) h = 0;
      Fx_MoveLightSprite(r->lights[k][j], p.x, p.y, p.z, (int)(peak * h));
    }
}

namespace {

void ReleaseRing(TechUnitRingRecord* r) {
  for (auto& arm : r->lights)
    for (ISprite*& l : arm) Tech_Release(&l);
}

void SetUnitDraw(ISprite* unit, DWORD blend, int alpha) {
  if (!unit) return;
  unit->SetBlendMode(blend);
  unit->SetAlpha(alpha);
}

}  // namespace

int TechUnitRing_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = reinterpret_cast<TechUnitRingRecord*>(Tech_FrameHead(task, message, ms));
  if (message == TASK_DESTROY) {
    if (r) ReleaseRing(r);
    Tech_Destroy(task);
    return 0;
  }
  if (!r || message != TASK_UPDATE) return 1;
  // Read on every update for the later lights and arcs, while the ring keeps the centre it was
  // built with.
  const Vec3 q = Tech_UnitPosition(r->unit) + kLift;
  switch (r->step) {
    case 0:
      FxCam_SaveAll();
      TechUnitRing_BuildRing(r, q, 5.0f);
      Tech_PlaySound("se156");
      Tech_PlaySound("se127");
      Tech_PlaySound("se075");
      Fx_NextStep(r);
      break;
    case 1:
      TechUnitRing_UpdateRing(r, r->stepMs, 2000);
      // The unit goes fully transparent once the leading lights have reached the centre.
      if (r->stepMs > 2000) SetUnitDraw(r->unit, 1, 0);
      if (Fx_StepWait(r, 4500)) {
        ReleaseRing(r);
        for (int i = 0; i < 3; ++i) Fx_ElementLight(2000, q.x, q.y, q.z, 8);
        Tech_PlaySound("se153");
      }
      break;
    case 2: {
      const float t = (float)(r->stepMs < 1000 ? r->stepMs : 1000) / 1000.0f;
      if (Fx_Is3D())
        for (DWORD k = Fx_TicksCrossed(50, r->stepMs, ms); k > 0; --k)
          Fx_SpawnElectricArc(400 + (DWORD)Random(200), q, 1 + t);
      // Brings the unit back from alpha 0 to 255 within 1000 ms; the special blend mode stays on
      // until step 3 ends.
      SetUnitDraw(r->unit, 1, (int)(255 * t));
      if (Fx_StepWait(r, 1000)) {
        Fx_ElementLight(2000, q.x, q.y, q.z, 8);
        for (float s : {1.5f, -1.5f, 1.0f, -1.0f, 0.5f, -0.5f}) Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 0, s, 8);
      }
      break;
    }
    case 3:
      if (Fx_StepWait(r, 2000)) SetUnitDraw(r->unit, 0, 255);
      break;
    case 4:
      // These steps change no scene colour, so unlike 200 and 201 there is none to restore.
      if (LastStep(r)) return 0;
      break;
  }
  return 1;
}

// The zeroed record starts at step 0 with every light slot null, so a destroy before the ring is
// built finds nothing to release.
TaskSlot* TechUnitRing_Start(ISprite* unit) {
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<TechUnitRingRecord*>(std::calloc(1, sizeof(TechUnitRingRecord)));
  if (!r) {
    task->active = 0;
    return nullptr;
  }
  r->unit = unit;
  return Tech_Finish(task, r, TechUnitRing_Frame);
}

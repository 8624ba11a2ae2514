// The ice trail (effect id 3), the ice field (10) and the ice prison around one unit (202): ice
// pillars in a line, a field of rings and a spiral, or freeze sprites without Direct3D.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/ice_walls.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace {

constexpr float kPi = 3.14159265f;

// Unit vector on the ground plane for an angle in radians; scaled by a radius it gives a point on
// a circle.
Vec3 Horizontal(float a) { return Vec3(std::cos(a), 0, std::sin(a)); }
float Degrees(float d) { return d * kPi / 180.0f; }
float RandomAngle() { return Degrees((float)Random(360)); }
Vec3 RandomHorizontal() {
  Vec3 v;
  Fx_RandomAxisDirection(&v, TRUE, FALSE, TRUE);
  return v;
}
// The tick times (multiples of the period) the step's milliseconds passed in this update, up to
// `limit`; each is handed to `tick` until it returns false.
template <class F>
void EachTick(DWORD period, DWORD stepMs, DWORD ms, DWORD limit, F tick) {
  // The step time already includes this update, so the interval starts ms earlier, or at zero in a
  // step's first moments. With a period of 50, a step time of 120 and an update of 40, it runs
  // from 80 and yields the one tick at 100. Time zero is not a tick, and a tick exactly at the
  // limit still counts.
  const DWORD before = stepMs >= ms ? stepMs - ms : 0;
  for (DWORD k = before / period + 1; k * period <= stepMs && k * period <= limit; ++k)
    if (!tick()) return;
}
void SmokeL(const Vec3& p, float radius, int n) {
  for (int i = 0; i < n; ++i) {
    const Vec3 q = p + Horizontal(RandomAngle()) * radius;
    Fx_SpawnLabelled("smoke_l.spk", "SMOKE_L", &q);
  }
}
// Offset and drift share one direction, so the smoke moves outward from the point.
void SmokeAround(const Vec3& p, float radius, float drift) {
  const Vec3 h = Horizontal(RandomAngle());
  const Vec3 q = p + h * radius;
  Fx_SpawnSmoke(q.x, q.y, q.z, h.x * drift, h.y * drift, h.z * drift);
}
void ThreeSounds() {
  Tech_PlaySound("se050");
  Tech_PlaySound("se051");
  Tech_PlaySound("se052");
}
// Moves only the point looked at; the angles and the distance stay those saved for the battle.
void CamGoalSaved(const Vec3& p) {
  FxCam_SetGoal(&p, FxCam_GetSavedYaw(), FxCam_GetSavedPitch(), FxCam_GetSavedDistance());
}
void BackToDefault() {
  Vec3 t;
  float yaw, pitch, distance;
  FxCam_GetSavedGoal(&t, &yaw, &pitch, &distance);
  FxCam_MoveTo(300, &t, yaw, pitch, distance, 0);
  FxScene_FadeColor(300, 0.35f, 0.35f, 0.35f);
}
void ResetToBattle(EffectScript*) { FxCam_ResetToBattle(); }

// Serves both the trail and the field, which share this record type.
void ReleaseTrail(EffectScript* script) {
  auto* r = static_cast<IceTrailRecord*>(script);
  Tech_Release(&r->light);
  Tech_Release(&r->texture);
  for (ISprite*& s : r->preload) Tech_Release(&s);
}

// One of the three big pillars around a point (counter 0..2); ice trail and field.
void BigPillar(IceTrailRecord* r, const Vec3& at, const PillarPreset* preset) {
  ThreeSounds();
  // Counters 0, 1 and 2 give 30, 150 and 270 degrees. The counter must be zero when a step starts
  // calling this, so both scripts reset it beforehand.
  const Vec3 d = Horizontal(Degrees((float)r->counter * 120.0f + 30.0f));
  if (Fx_Is3D()) {
    Fx_IcePillar(at.x, at.y, at.z, d.x, 1, d.z, 1500, preset, r->counter != 0);
  } else {
    // Without Direct3D the centre sprite comes only with the first call and a pair on opposite
    // sides with each, which makes seven sprites after three calls.
    if (r->counter == 0) Fx_FreezeSprite(1500, at.x, at.y, at.z, 1);
    const Vec3 a = at + d, b = at - d;
    const Vec3 ps[2] = {a, b};
    for (const Vec3& q : ps) {
      const Vec3 p = q;
      Fx_SpawnTimed("freeze.spk", "FREEZE", 1500, &p, Fx_FreezeEndSmall);
    }
  }
}

// ---- ice trail ----

void TrailUpdate(EffectScript* script, DWORD ms) {
  auto* r = static_cast<IceTrailRecord*>(script);
  ISprite* caster = Tech_Caster(r);
  const Vec3 c = Tech_UnitPosition(caster), t = Tech_UnitPosition(Tech_Target(r));
  switch (r->step) {
    case 0:
      Tech_PlaySound("c27");
      Tech_PlaySound("se075");
      Fx_PlayAria(caster, 3);
      Fx_ElementLightAtUnit(2200, caster, 2);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 1.0f, 2);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 1.0f, 7);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 0.0f, 6);
      Fx_SpawnFlashAtUnit(caster, 1, 1.0f, 6);
      Tech_CameraTo(1000, c, 0);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Fx_NextStep(r);
      break;
    case 1:
      if (Fx_StepWait(r, 800)) Fx_SpawnFlashAtUnit(caster, 1, 1.0f, 6);
      break;
    case 2:
      if (Fx_StepWait(r, 1400)) {
        Tech_PlaySound("se094");
        Fx_PlayCast(caster, 3);
        // The trail takes 60 ms per unit of distance, so 5 units take 300 ms. The floor of 30
        // guarantees at least one tick and one part in the next step.
        const DWORD travel = (DWORD)(Vec3_Length(t - c) * 60.0f);
        r->travelMs = travel < 30 ? 30 : travel;
      }
      break;
    // One pillar per 30 ms tick, with the counter as the position on the way. For 300 ms there are
    // 10 parts; the first two ticks are skipped to keep the ice off the caster, and the tick at 90
    // ms stands at 2/10. The last one stands at 9/10, since the target itself is left to the big
    // pillars of the next step.
    case 3: {
      const DWORD parts = r->travelMs / 30;
      EachTick(30, r->stepMs, ms, r->travelMs, [&] {
        if (r->counter >= 2 && parts) {
          const Vec3 p = c + (t - c) / (float)parts * (float)r->counter;
          if (Fx_Is3D()) {
            // Flips between 0 and 1, so every second pillar is heard. The toggle is global and
            // keeps its state from one trail to the next.
            g_IceTrailSoundToggle ^= 1;
            if (g_IceTrailSoundToggle) Tech_PlaySound("se052");
            const float a = RandomAngle();
            Fx_IcePillar(p.x, p.y, p.z, std::cos(a), 1.5f, std::sin(a), 1500, &g_PillarPresetXS,
                         (DWORD)g_IceTrailSoundToggle);
            SmokeL(p, 2.0f, 3);
          }
          SmokeAround(p, 1.0f, 0.1f);
          // The camera goal moves along with the front of the trail.
          CamGoalSaved(p);
        }
        ++r->counter;
        return true;
      });
      // The counter has been counting ticks; BigPillar needs it to start from zero.
      if (Fx_StepWait(r, r->travelMs)) r->counter = 0;
      break;
    }
    case 4:
      // The limit of 150 allows exactly the ticks at 50, 100 and 150 ms. The step ends only
      // through the third of them, so a lower limit or a longer period would leave the script
      // stuck here.
      EachTick(50, r->stepMs, ms, 150, [&] {
        BigPillar(r, t, &g_PillarPresetM);
        SmokeAround(t, 2.0f, 0.2f);
        SmokeL(t, 2.0f, 8);
        if (r->counter == 0) {
          Fx_SpawnFlashRing(t.x, t.y, t.z, 0, 1, 0, 1.0f, 6);
          Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
          CamGoalSaved(t);
        }
        // The third pillar ends the step and returns before the impact below, so impacts come with
        // the first two.
        if (++r->counter == 3) {
          if (caster) caster->SetAnimation("STAND", 0x19, 0);
          Fx_NextStep(r);
          return false;
        }
        Tech_Impact();
        return true;
      });
      break;
    case 5:
      // The small pillars live 1500 ms, so the camera goes back only after they are gone.
      if (Fx_StepWait(r, r->travelMs + 1500)) {
        Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
        BackToDefault();
      }
      break;
  }
}

// The 6 is the step after the last case, and it has to grow with the switch in TrailUpdate.
const TechScore kTrailScore = {6, 500, TrailUpdate, ReleaseTrail, nullptr, ResetToBattle};

// ---- ice field ----

void FieldUpdate(EffectScript* script, DWORD ms) {
  auto* r = static_cast<IceTrailRecord*>(script);
  ISprite* caster = Tech_Caster(r);
  Vec3 c = Tech_UnitPosition(caster);
  // This one sprite number casts from two units higher, which puts the light four units above its
  // position.
  if (TechSpriteNumber(caster) == 66) c += Vec3(0, 2, 0);
  Vec3 t;
  float radius;
  Fx_GetGroupCenter(&t, &radius, r->targets, (int)r->nTargets);
  const Vec3 s = c + Vec3(0, 2, 0);
  // Chosen once for both halves of the cast: numbers up to 8 use the aria and cast calls with a
  // voice, the others their own ARIA1 and CAST1 labels.
  const bool chants = TechSpriteNumber(caster) <= 8;
  switch (r->step) {
    case 0:
      Tech_PlaySound("se071");
      if (chants) {
        Tech_PlaySound("c32");
        Fx_PlayAria(caster, 8);
      } else {
        Fx_PlayLabel(caster, "ARIA1", TRUE);
      }
      // Starts at strength zero; step 1 brings it up to 255.
      r->light = Fx_ElementLightSprite(s.x, s.y, s.z, 2, 0);
      if (Fx_Is3D()) {
        Fx_ElementAura(s.x, s.y, s.z, 2);
        for (int colour : {2, 7, 6}) Fx_SpawnTwinkleBurst(s.x, s.y, s.z, 1, 0.0f, colour);
      } else {
        Fx_SpawnTwinkleBurst(s.x, s.y, s.z, 1, 1.0f, 2);
        Fx_SpawnTwinkleBurst(s.x, s.y, s.z, 1, 1.0f, 7);
        Fx_SpawnTwinkleBurst(s.x, s.y, s.z, 1, 0.0f, 6);
      }
      Tech_CameraTo(1000, s, 0);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Fx_NextStep(r);
      break;
    case 1: {
      // Clamped so that a late update cannot push the strength over 255; at 1000 ms it is 127.
      const DWORD k = r->stepMs < 2000 ? r->stepMs : 2000;
      Fx_MoveLightSprite(r->light, s.x, s.y, s.z, (int)(255 * k / 2000));
      if (Fx_StepWait(r, 2000)) {
        Tech_PlaySound("se082");
        if (chants) Fx_PlayCast(caster, 8);
        else Fx_PlayLabel(caster, "CAST1", TRUE);
        // The light flies at 30 ms per unit, twice as fast as the ice trail grows. The floor of 30
        // also keeps the division by travelMs in the next step away from zero.
        const DWORD travel = (DWORD)(Vec3_Length(t - c) * 30.0f);
        r->travelMs = travel < 30 ? 30 : travel;
        FxCam_MoveTo(r->travelMs + 100, &t, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 1);
      }
      break;
    }
    case 2: {
      // The clamp stops the light at the group's centre, so the update that ends this step draws
      // its rings exactly there.
      const DWORD k = r->stepMs < r->travelMs ? r->stepMs : r->travelMs;
      const Vec3 at = s + (t - s) * ((float)k / (float)r->travelMs);
      Fx_MoveLightSprite(r->light, at.x, at.y, at.z, 255);
      // All ticks of one update share the light's present position, so a long frame puts several
      // spots on one place.
      EachTick(20, r->stepMs, ms, r->travelMs, [&] {
        Fx_SpawnTwinkleSpot(at.x, at.y, at.z, 1.0f, 2);
        Fx_SpawnTwinkleSpot(at.x, at.y, at.z, 1.0f, 6);
        return true;
      });
      if (Fx_StepWait(r, r->travelMs)) {
        Fx_SpawnFlashRing(at.x, at.y, at.z, 0, 1, 0, 1.0f, 2);
        Fx_SpawnFlashRing(at.x, at.y, at.z, 0, 1, 0, 1.0f, 6);
        // The light has arrived and is given up early; the counter is cleared for the three big
        // pillars.
        Tech_Release(&r->light);
        r->counter = 0;
      }
      break;
    }
    case 3:
      // As in the trail, three ticks fit the limit and the third one ends the step. Here the
      // impacts wait for that third pillar, one for each target, and the counter is cleared for
      // the rings that follow.
      EachTick(50, r->stepMs, ms, 150, [&] {
        BigPillar(r, t, &g_PillarPresetL);
        if (r->counter == 0)
          for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
        if (++r->counter == 3) {
          for (DWORD i = 0; i < r->nTargets; ++i) Tech_Impact();
          r->counter = 0;
          if (caster) caster->SetAnimation("STAND", 0x19, 0);
          Fx_NextStep(r);
          return false;
        }
        return true;
      });
      break;
    case 4:
      // No time limit is needed, since the third tick ends the step. The first tick only counts,
      // the second sets 10 pillars at radius 2.6 and the third 15 at radius 3.9.
      EachTick(50, r->stepMs, ms, 0xFFFFFFFF, [&] {
        ++r->counter;
        if (r->counter >= 2) {
          float a = RandomAngle();
          for (DWORD i = 0; i < r->counter * 5; ++i) {
            const Vec3 p = t + Horizontal(a) * ((float)r->counter * 1.3f);
            // Works like the trail's toggle, but is kept apart from it, so every second pillar of
            // the rings is heard.
            g_IceFieldSoundToggle ^= 1;
            if (g_IceFieldSoundToggle) Tech_PlaySound("se052");
            if (Fx_Is3D()) {
              const Vec3 d = RandomHorizontal();
              Fx_IcePillar(p.x, p.y, p.z, d.x, 1.5f, d.z, 1500, &g_PillarPresetS, (DWORD)g_IceFieldSoundToggle);
            } else if (i & 1) {
              Fx_SpawnTimed("freeze.spk", "FREEZE", 1500, &p, Fx_FreezeEndSmall);
            }
            // Only the outer ring throws smoke, two puffs for each of its 15 places, whether or
            // not a pillar or sprite stands there.
            if (r->counter == 3)
              for (int j = 0; j < 2; ++j) {
                const Vec3 q = p + RandomHorizontal() * 2.0f;
                Fx_SpawnLabelled("smoke_l.spk", "SMOKE_L", &q);
              }
            // The spacing is 30 degrees in the inner ring and 20 in the outer one.
            a += 2 * kPi / (float)(r->counter * 6);
          }
          // The impacts grow with the ring: two targets get 4 in the first and 6 in the second.
          for (DWORD i = 0; i < r->nTargets * r->counter; ++i) Tech_Impact();
        }
        if (r->counter == 3) {
          Fx_NextStep(r);
          return false;
        }
        return true;
      });
      break;
    case 5:
      if (Fx_StepWait(r, 2000)) {
        Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
        BackToDefault();
      }
      break;
  }
}

const TechScore kFieldScore = {6, 500, FieldUpdate, ReleaseTrail, nullptr, ResetToBattle};

// The common start of trail and field; the flag only decides on the small smoke, and the procedure
// decides which script runs.
TaskSlot* StartIce(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters, int casterPair,
                   bool field, EffectFrameProc proc) {
  TaskSlot* task;
  auto* r = static_cast<IceTrailRecord*>(
      Tech_Begin(&task, sizeof(IceTrailRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  r->texture = Tech_LoadTexture("ice_10.bmp");
  // The list is filled without gaps, because its first entry depends on Direct3D. The trail
  // without Direct3D is the largest case with four, so the record's array needs at least that
  // room.
  int n = 0;
  if (!Fx_Is3D()) r->preload[n++] = Tech_LoadHidden("freeze.spk");
  r->preload[n++] = Tech_LoadHidden("twinkle.spk");
  r->preload[n++] = Tech_LoadHidden("smoke_l.spk");
  if (!field) r->preload[n++] = Tech_LoadHidden("smoke_s.spk");
  return Tech_Finish(task, r, proc);
}

// ---- ice prison ----

void WallUnitUpdate(EffectScript* script, DWORD ms) {
  auto* r = static_cast<IceWallUnitRecord*>(script);
  const Vec3 p0 = Tech_UnitPosition(r->target);
  switch (r->step) {
    case 0:
      FxScene_FadeColor(300, 0.35f, 0.35f, 0.35f);
      Fx_NextStep(r);
      break;
    case 1:
      // Twelve ticks of 50 ms just fit the limit of 600, and only the twelfth ends the step, so
      // period, limit and count must be changed together.
      EachTick(50, r->stepMs, ms, 600, [&] {
        const DWORD k = r->counter;
        ThreeSounds();
        // Each tick turns 60 degrees and climbs half a unit, so the pillars wind twice around the
        // unit, from its feet to a height of 5.5.
        const Vec3 d = Horizontal(Degrees((float)k * 60.0f));
        const float s = (float)(k + 12) / 12.0f;
        const Vec3 at = p0 + Vec3(0, (float)k / 2.0f, 0);
        if (Fx_Is3D()) {
          // Later pillars get a smaller second vector: s is 1 at the first tick and 1.5 at the
          // seventh, where (4, 12, 4) shrinks to about (2.67, 8, 2.67).
          const PillarPreset preset = {Vec3(50, 200, 50), Vec3(4, 12, 4) / s, 0.04f, 0};
          Fx_IcePillar(at.x, at.y, at.z, d.x, 1, d.z, 1500, &preset, k != 0);
          // Rings come at ticks 0, 3, 6 and 9.
          if (k % 3 == 0) Fx_SpawnFlashRing(at.x, at.y, at.z, 0, 1, 0, 1.0f, 6);
        } else {
          // Without Direct3D the sprites stand in pairs on opposite sides and stay on the ground,
          // since they start from p0 and not from the raised point.
          const Vec3 a = p0 + d, b = p0 - d;
          auto shard = [](const Vec3& at) {
            Fx_IcePieces("icepiece.spk", Random(4), at.x, at.y, at.z, (Fx_Random01() + 1) / 2);
          };
          if (k == 0) {
            Fx_SpawnTimed("icewall.spk", "ICEWALL", 700, &p0, Fx_IcePieceBurst);
            for (int i = 0; i < 16; ++i) shard(p0);
          }
          // True for ticks 0, 4 and 8, which makes three pairs of ice walls besides the single one
          // at the centre.
          if (k % 4 == 0) {
            Fx_SpawnTimed("icewall.spk", "ICEWALL", 700, &a, Fx_IcePieceBurst);
            Fx_SpawnTimed("icewall.spk", "ICEWALL", 700, &b, Fx_IcePieceBurst);
            for (int i = 0; i < 16; ++i) shard(a), shard(b);
            Tech_PlaySound("se112");
            Tech_PlaySound("se093");
          }
          Fx_SpawnTimed("freeze.spk", "FREEZE", 1500, &a, Fx_FreezeEndSmall);
          Fx_SpawnTimed("freeze.spk", "FREEZE", 1500, &b, Fx_FreezeEndSmall);
        }
        // Widens the smoke circle from a radius of 2 at the first tick to about 2.9 at the last.
        const float s2 = (float)(k + 24) / 24.0f;
        const Vec3 rr = RandomHorizontal() * s2;
        const Vec3 q = p0 + rr * 2.0f;
        // The drift is a tenth of the offset, so the smoke creeps outward.
        Fx_SpawnSmoke(q.x, q.y, q.z, rr.x * 0.2f, rr.y * 0.2f, rr.z * 0.2f);
        for (int i = 0; i < 8; ++i) {
          const Vec3 m = p0 + RandomHorizontal() * (2.0f * s2);
          Fx_SpawnLabelled("smoke_l.spk", "SMOKE_L", &m);
        }
        if (++r->counter == 12) {
          Fx_NextStep(r);
          return false;
        }
        return true;
      });
      break;
    case 2:
      // Waits out the pillars' 1500 ms before the scene fades back to its saved colour.
      if (Fx_StepWait(r, 1800)) {
        float c[4];
        FxScene_GetSavedColor(c);
        FxScene_FadeColor4(300, c[0], c[1], c[2], c[3]);
      }
      break;
  }
}

void ReleaseWallUnit(EffectScript* script) {
  auto* r = static_cast<IceWallUnitRecord*>(script);
  Tech_Release(&r->texture);
  for (ISprite*& s : r->preload) Tech_Release(&s);
}

void RestoreColour(EffectScript*) { FxScene_RestoreColor(); }

// Three steps, 0 to 2, so the 3 follows the last case. The end hook restores the scene colour, not
// the camera, which this script does not move.
const TechScore kWallUnitScore = {3, 500, WallUnitUpdate, ReleaseWallUnit, nullptr, RestoreColour};

}  // namespace

int TechIceTrail_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kTrailScore); }
int TechIceField_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kFieldScore); }
int TechIceWallUnit_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return Tech_RunScore(task, message, ms, kWallUnitScore);
}

TaskSlot* TechIceTrail_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                             int casterPair) {
  return StartIce(targets, nTargets, targetIndex, casters, nCasters, casterPair, false, TechIceTrail_Frame);
}

TaskSlot* TechIceField_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                             int casterPair) {
  return StartIce(targets, nTargets, targetIndex, casters, nCasters, casterPair, true, TechIceField_Frame);
}

// Takes a single unit instead of the target and caster lists, so it does the running check and the
// allocation itself. The zeroed record is what makes step and counter start at 0.
TaskSlot* TechIceWallUnit_Start(ISprite* target) {
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<IceWallUnitRecord*>(std::calloc(1, sizeof(IceWallUnitRecord)));
  if (!r) {
    task->active = 0;  // never ran: the slot goes back as it came
    return nullptr;
  }
  r->target = target;
  FxCam_SaveAll();
  r->texture = Tech_LoadTexture("ice_10.bmp");
  // Filled without gaps as in StartIce, with five entries without Direct3D and three with it.
  int n = 0;
  if (!Fx_Is3D()) {
    r->preload[n++] = Tech_LoadHidden("freeze.spk");
    r->preload[n++] = Tech_LoadHidden("icepiece.spk");
  }
  for (const char* f : {"twinkle.spk", "smoke_l.spk", "smoke_s.spk"}) r->preload[n++] = Tech_LoadHidden(f);
  return Tech_Finish(task, r, TechIceWallUnit_Frame);
}

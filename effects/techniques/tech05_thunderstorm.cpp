// Thunderstorm (effect id 5): the caster chants inside an aura, the camera swings to the
// targets, and shocks, explosions and six thunderbolts rain on a disc round their centre while
// a hit is counted about every quarter second.
#include <cmath>

#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"

namespace {

// Runs a four-step script whose last step calls Storm on every update. Tech05_Start fixes the
// storm's centre, its radius and six random strike times in the record before the first frame, and
// Storm draws its random points from them through DiscPoint. The damage labels are guarded by a
// flag in the record, the rumble by a file-level flag that Release clears.
constexpr float kPi = 3.14159265358979f;

struct Tech05Record : EffectScript {
  Vec3 centre;
  float radius;
  // Times within step 3, measured against stepMs. The size 6 is repeated in Storm's loop and in
  // the Fx_RandomSpread call, so the three must change together.
  DWORD strikeTimes[6];
  DWORD damagePlayed;
  IDDSurface* thunder;
  ISprite* shock;
  ISprite* explode3;
  ISprite* explode2;
  ISprite* thunder3;
};

// The one rumble of an effect; the destroy clears it.
DWORD g_rumblePlayed = 0;

// Picks a whole-degree angle and a distance in hundredths of the radius, at the centre's height.
// With a radius of 5, a reach of 0.7 and a draw of 50 the point lies 1.75 from the centre.
// Distance is drawn evenly, so points crowd towards the middle.
Vec3 DiscPoint(const Tech05Record* r, float reach) {
  const float a = (float)Random(360) * kPi / 180.0f;
  const float d = (float)Random(100) * r->radius / 100.0f * reach;
  return Vec3(r->centre.x + d * std::cos(a), r->centre.y, r->centre.z + d * std::sin(a));
}

void DamageOnce(Tech05Record* r) {
  if (r->damagePlayed) return;
  r->damagePlayed = 1;
  for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
}

void Storm(Tech05Record* r, DWORD ms) {
  static const char* const kBangs[4] = {"se062", "se063", "se064", "se065"};
  for (DWORD n = Fx_TicksCrossed(15, r->stepMs, ms); n > 0; --n) {
    const Vec3 p = DiscPoint(r, 1.0f);
    // Three ticks in four give a shock and the fourth an explosion with a random bang. Without 3D
    // the shock is skipped, but the tick still reaches DamageOnce.
    if (Random(4) != 0) {
      if (Fx_Is3D()) Fx_SpawnShock(p.x, p.y, p.z);
    } else {
      // The two-dimensional storm drops the rest of this update's strikes three times in four.
      if (!Fx_Is3D() && Random(4) != 0) break;
      Tech_PlaySound(kBangs[Random(4)]);
      Fx_SpawnExplosion3(p.x, p.y, p.z);
    }
    DamageOnce(r);
  }
  for (int i = 0; i < 6; ++i) {
    if (Fx_TakeDueTime(r->strikeTimes, i, r->stepMs)) {
      Tech_PlaySound("se078");
      const Vec3 p = DiscPoint(r, 0.7f);
      Fx_SpawnThunderStrike(p.x, p.y, p.z);
    }
    // Stands outside the test for a due strike, so the labels play by the end of the first storm
    // update, whether or not a bolt has fallen.
    DamageOnce(r);
  }
  // Impacts come at multiples of 274 ms, the seventh and last possible one at 1918, just inside
  // the limit. The strike times are spread over the same 1920 ms, while shocks and explosions go
  // on until the step ends at 2420.
  if (r->stepMs < 1920)
    for (DWORD n = Fx_TicksCrossed(274, r->stepMs, ms); n > 0; --n) Tech_Impact();
}

void Update(EffectScript* script, DWORD ms) {
  auto* r = static_cast<Tech05Record*>(script);
  ISprite* caster = Tech_Caster(r);
  const int number = TechSpriteNumber(caster);
  const Vec3 at = Tech_UnitPosition(caster);
  switch (r->step) {
    case 0:
      Tech_PlaySound("se107");
      Tech_PlaySound("se109");
      if (number <= 8) {
        Tech_PlaySound("e33");
        Fx_PlayAria(caster, 9);
      }
      Fx_ElementAura(at.x, at.y + (number == 66 ? 2.0f : 0.4f), at.z, 6);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Tech_CameraTo(500, at, 6);
      Fx_NextStep(r);
      break;
    case 1:
      // The time test stays true for the rest of the step, so the flag is what keeps the sound
      // from restarting on each update. Being global, it is shared by storms that overlap.
      if (r->stepMs > 400 && !g_rumblePlayed) {
        g_rumblePlayed = 1;
        Tech_PlaySound("se077");
      }
      if (Fx_StepWait(r, 800)) {
        Vec3 c, look;
        Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
        FxCam_GetTarget(&look);
        const Vec3 p = look + (c - look) * 0.7f + Vec3(0, 2.0f, 0);
        FxCam_MoveTo(800, &p, FxCam_GetYaw() + kPi / 12, FxCam_GetPitch() - kPi / 18, FxCam_GetDistance(), 0);
      }
      break;
    case 2:
      if (Fx_StepWait(r, 800)) {
        if (number <= 8) Fx_PlayCast(caster, 9);
        else Fx_PlayLabel(caster, "CAST1", 0);
      }
      break;
    case 3:
      Storm(r, ms);
      if (Fx_StepWait(r, 2420)) Tech_BackToBattle(300);
      break;
  }
}

void Release(EffectScript* script) {
  auto* r = static_cast<Tech05Record*>(script);
  g_rumblePlayed = 0;
  Tech_Release(&r->thunder);
  Tech_Release(&r->shock);
  Tech_Release(&r->explode3);
  Tech_Release(&r->explode2);
  Tech_Release(&r->thunder3);
}

const TechScore kScore = {4, 300, Update, Release, nullptr, nullptr};

}  // namespace

int Tech05_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* Tech05_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair) {
  TaskSlot* task;
  auto* r = static_cast<Tech05Record*>(
      Tech_Begin(&task, sizeof(Tech05Record), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  SparkRecord_Init(&r->centre);
  // The centre is taken once here, so the storm stays in place even if the targets move later.
  Fx_GetGroupCenter(&r->centre, nullptr, targets, nTargets);
  r->radius = 5.0f;
  Fx_RandomSpread(r->strikeTimes, 1920, 6);
  r->thunder = Tech_LoadTextureOrSurface("thunder.bmp");
  r->shock = Tech_LoadHidden("shock.spk");
  r->explode3 = Tech_LoadHidden("explode3.spk");
  r->explode2 = Tech_LoadHidden("explode2.spk");
  r->thunder3 = Tech_LoadHidden("thunder3.spk");
  return Tech_Finish(task, r, Tech05_Frame);
}

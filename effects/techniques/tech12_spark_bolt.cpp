// Spark bolt (effect id 12): the caster chants, a stream of rising sparks flies to the main
// target, bursts there and leaves it burning under sparks and smoke. A caster of sprite number
// 4 gets the blue variant with its own voice and a shorter score; others the fiery one.
#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"

namespace {

// Tech_RunScore drives this effect through the callbacks in kScore, and Update walks it through
// steps 0 to 5. The point source carries the action: it starts at the caster, slides to the target
// during the flight and stays there for the burning, and Sparks emits around wherever it is.
// Colours, voice and smoke come from a Variant looked up through the caster, while the differences
// in timing are branches in Update.
struct SparkBoltRecord : EffectScript {
  DWORD travelMs;
  Vec3 source;
  ISprite* light;
  ISprite* smoke;
};

// Holds only looks and voice; a new variant with other timing also needs a branch in Update.
struct Variant {
  const char* voice;
  int sparkColour;
  int burstColours[2];
  int ringColours[2];
  float smokeLift;
  bool darkSmoke;
};
const Variant kBlue = {"d30", 2, {2, 7}, {6, 7}, 0.6f, false};
const Variant kFiery = {"f30", 9, {5, 9}, {0, 5}, 0.7f, true};

bool IsBlue(const SparkBoltRecord* r) { return TechSpriteNumber(Tech_Caster(r)) == 4; }
const Variant& VariantOf(const SparkBoltRecord* r) { return IsBlue(r) ? kBlue : kFiery; }

// The period applies to the sparks alone; smoke has a fixed period of 200 ms. At 5 ms a 15 ms
// update gives three sparks, which makes the flight look like a stream.
void Sparks(SparkBoltRecord* r, DWORD periodMs, DWORD stepMs, DWORD dtMs, BOOL smoke) {
  const Variant& v = VariantOf(r);
  for (DWORD n = Fx_TicksCrossed(periodMs, stepMs, dtMs); n > 0; --n) {
    Vec3 r1, r2;
    Fx_RandomAxisDirection(&r1, 1, 0, 1);
    Fx_RandomAxisDirection(&r2, 1, 0, 1);
    const Vec3 p = r->source + r1 * 0.2f;
    const Vec3 vel = (r2 * 0.5f + Vec3(0, 1, 0)) * (Fx_Random01() + 0.5f);
    Fx_SpawnLightSpark(800, &p, vel.x, vel.y, vel.z, 0, 1, 0, v.sparkColour, Random(3));
  }
  if (!smoke) return;
  for (DWORD n = Fx_TicksCrossed(200, stepMs, dtMs); n > 0; --n) {
    const Vec3 p = r->source + Vec3(0, v.smokeLift, 0);
    TaskSlot* burst = Fx_SpawnSpriteBurst("smoke_s.spk", "SMOKE", p.x, p.y, p.z, 0, 1, 0, 0.5f);
    if (burst && v.darkSmoke) Fx_SetSpriteBurstBlend(burst, 3, 220);
  }
}

void Burst(SparkBoltRecord* r, const Vec3& T) {
  const Variant& v = VariantOf(r);
  for (int i = 0; i < 48; ++i) {
    Vec3 d;
    Fx_RandomDirection(&d);
    d *= 6.0f + 6.0f * Fx_Random01();
    // Drawn anew for each spark, so the two colours mix in one burst.
    const int colour = v.burstColours[Random(2)];
    Fx_SpawnLightSpark(400, &T, d.x, d.y, d.z, 0, 0, 0, colour, Random(3));
  }
  Fx_SpawnFlashRing(T.x, T.y, T.z, 0, 0, 0, 1.0f, v.ringColours[0]);
  Fx_SpawnFlashRing(T.x, T.y, T.z, 0, 0, 0, 1.0f, v.ringColours[1]);
  // From here on the sparks and smoke of step 5 rise at the target.
  r->source = T;
  // Falls back to the plain damage label when the first one cannot be played.
  if (!Fx_PlayTargetLabel("BAKE", r->targets, (int)r->targetIndex))
    Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
  Tech_PlaySound("se063");
  Tech_PlaySound("se064");
}

void Update(EffectScript* script, DWORD ms) {
  auto* r = static_cast<SparkBoltRecord*>(script);
  ISprite* caster = Tech_Caster(r);
  // Read again on each update, so the flight follows a unit that moves.
  const Vec3 C = Tech_UnitPosition(caster) + Vec3(0, 0.4f, 0), T = Tech_UnitPosition(Tech_Target(r));
  switch (r->step) {
    case 0:
      Fx_PlayAria(caster, 6);
      Tech_CameraTo(1000, C, 0);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      if (IsBlue(r)) {
        Vec3 o, off(0.5f, 0.1f, 0);
        FxCam_ViewOffset(&o, &off);
        Fx_SpawnTwinkleBurst(C.x + o.x, C.y + o.y, C.z + o.z, 1, 0.0f, 7);
      } else {
        Fx_SpawnTwinkleBurst(C.x, C.y, C.z, 1, 2.0f, 5);
      }
      r->source = C;
      Tech_PlaySound("se075");
      Fx_NextStep(r);
      break;
    case 1:
      if (Fx_StepWait(r, 1300)) Tech_PlaySound(VariantOf(r).voice);
      break;
    case 2:
      if (!Fx_StepWait(r, 500)) break;
      Fx_PlayCast(caster, 6);
      // 60 ms per unit of distance, so 5 units take 300 ms. The minimum of 60 also keeps step 4
      // from dividing by zero when caster and target share a place.
      r->travelMs = std::max<DWORD>(60, (DWORD)std::trunc(Vec3_Length(T - C) * 60.0f));
      if (IsBlue(r)) {
        Tech_CameraTo(r->travelMs + 100, T, 1);
        Tech_PlaySound("se082");
        // The finished wait has already moved to step 3, so this lands on step 4. The camera and
        // sound of step 3 are therefore started just above.
        ++r->step;  // the blue variant has no wait before the flight
      }
      break;
    case 3:
      if (Fx_StepWait(r, 500)) {
        Tech_CameraTo(r->travelMs + 100, T, 1);
        Tech_PlaySound("se082");
      }
      break;
    case 4:
      // The cap stops the stream at the target if an update runs past the travel time. With 300 ms
      // of travel, 150 ms puts it halfway.
      r->source = C + (T - C) * ((float)std::min(r->travelMs, r->stepMs) / (float)r->travelMs);
      Sparks(r, 5, r->stepMs, ms, 0);
      if (Fx_StepWait(r, r->travelMs)) Burst(r, T);
      break;
    case 5:
      // The last 500 ms of the step emit nothing, which lets the remaining sparks and smoke fade.
      if (r->stepMs < 1500) {
        Sparks(r, 20, r->stepMs, ms, 1);
        for (DWORD n = Fx_TicksCrossed(240, r->stepMs, ms); n > 0; --n) Tech_Impact();
      }
      if (Fx_StepWait(r, 2000)) {
        Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
        Tech_BackToBattle(300);
      }
      break;
  }
}

void Release(EffectScript* script) {
  auto* r = static_cast<SparkBoltRecord*>(script);
  Tech_Release(&r->light);
  Tech_Release(&r->smoke);
}

// The casters' labels came back a step earlier.
void ResetCamera(EffectScript*) { FxCam_ResetToBattle(); }

// The 6 matches steps 0 to 5 in Update, so adding a step there means raising it.
const TechScore kScore = {6, 500, Update, Release, nullptr, ResetCamera};

}  // namespace

int TechSparkBolt_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* TechSparkBolt_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                              int casterPair) {
  TaskSlot* task;
  auto* r = static_cast<SparkBoltRecord*>(
      Tech_Begin(&task, sizeof(SparkBoltRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  // Must follow Tech_Begin, because choosing the variant reads the caster from the record.
  r->light = Tech_LoadHidden(IsBlue(r) ? "light_b.spk" : "light_f.spk");
  r->smoke = Tech_LoadHidden("smoke_s.spk");
  return Tech_Finish(task, r, TechSparkBolt_Frame);
}

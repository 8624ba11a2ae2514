// Light burst (effect id 1): the caster chants in twinkles, the camera follows the cast to the
// main target, which is struck by two flash rings and 48 yellow, orange and white sparks.
#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"

namespace {

// Extends the common script record, so Tech_Begin must be given this type's size; the three
// sprites are loaded in Tech01_Start and given up in Release.
struct Tech01Record : EffectScript {
  ISprite* lightY;
  ISprite* lightO;
  ISprite* lightW;
};

// Called once, when step 4 ends. Sparks and shake come with or without Direct3D, while the two
// rings need it.
void Hit(Tech01Record* r) {
  Tech_PlaySound("se020");
  Tech_PlaySound("se024");
  Tech_PlaySound("se061");
  Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
  // Added to both ends, so it raises the point of impact without tilting the direction from caster
  // to target.
  const Vec3 lift(0, 0.4f, 0);
  const Vec3 c = Tech_UnitPosition(Tech_Caster(r)) + lift, t = Tech_UnitPosition(Tech_Target(r)) + lift;
  if (Fx_Is3D()) {
    const Vec3 d = t - c;
    Fx_SpawnFlashRing(t.x, t.y, t.z, d.x, d.y, d.z, 1.0f, 5);
    Fx_SpawnFlashRing(t.x, t.y, t.z, d.x, d.y, d.z, 1.0f, 3);
  }
  // The colour codes of the three sprites the record holds: 3 is light_y, 5 is light_o and 6 is
  // light_w.
  static const int kColours[3] = {3, 5, 6};
  for (int i = 0; i < 48; ++i) {
    const int colour = kColours[Random(3)];
    const int size = Random(3);
    Vec3 v;
    Fx_RandomDirection(&v);
    v *= Fx_Random01() * 6.0f + 6.0f;
    Fx_SpawnLightSpark(400, &t, v.x, v.y, v.z, 0, 0, 0, colour, size);
  }
  FxCam_ShakeUnits(400, 0.4f, r->targets, (int)r->nTargets);
  Tech_Impact();
}

// Each wait counts from the start of its own step, so the hit falls about 1000 + 1500 + 200 + 120
// = 2820 ms after the chant begins.
void Update(EffectScript* script, DWORD) {
  auto* r = static_cast<Tech01Record*>(script);
  ISprite* caster = Tech_Caster(r);
  switch (r->step) {
    case 0:
      Tech_PlaySound("a28");
      Tech_PlaySound("se076");
      Fx_PlayAria(caster, 4);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 0.0f, 3);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 0.0f, 6);
      Fx_SpawnFlashAtUnit(caster, 1, 1.0f, 5);
      Tech_CameraTo(1000, Tech_UnitPosition(caster), 0);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Fx_NextStep(r);
      break;
    case 1:
      // Fx_StepWait also moves the script to the next step when it returns true, so what follows
      // it runs once.
      if (Fx_StepWait(r, 1000)) Fx_SpawnFlashAtUnit(caster, 1, 1.0f, 5);
      break;
    case 2:
      if (Fx_StepWait(r, 1500)) {
        Fx_PlayCast(caster, 4);
        Vec3 look;
        FxCam_GetTarget(&look);
        // A unit vector pointing away from the target: the camera draws back one unit behind its
        // present goal before it rushes forward.
        const Vec3 back = Vec3_Normalize(Tech_UnitPosition(caster) - Tech_UnitPosition(Tech_Target(r)));
        Tech_CameraTo(200, look + back, 0);
      }
      break;
    case 3:
      if (Fx_StepWait(r, 200)) {
        Tech_PlaySound("se042");
        Tech_CameraTo(100, Tech_UnitPosition(Tech_Target(r)), 0);
      }
      break;
    case 4:
      // The camera needs 100 ms to reach the target, so this wait lets it arrive before the
      // impact.
      if (Fx_StepWait(r, 120)) Hit(r);
      break;
    case 5:
      if (Fx_StepWait(r, 800)) Tech_BackToBattle(300);
      break;
  }
}

void Release(EffectScript* script) {
  auto* r = static_cast<Tech01Record*>(script);
  Tech_Release(&r->lightY);
  Tech_Release(&r->lightO);
  Tech_Release(&r->lightW);
}

// The 6 is the step that follows the last case of Update; a step added there must be counted here
// too.
const TechScore kScore = {6, 300, Update, Release, nullptr, nullptr};

}  // namespace

int Tech01_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* Tech01_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair) {
  TaskSlot* task;
  auto* r = static_cast<Tech01Record*>(
      Tech_Begin(&task, sizeof(Tech01Record), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  // On failure task may not have been set, so nothing below may run.
  if (!r) return nullptr;
  r->lightY = Tech_LoadHidden("light_y.spk");
  r->lightO = Tech_LoadHidden("light_o.spk");
  r->lightW = Tech_LoadHidden("light_w.spk");
  return Tech_Finish(task, r, Tech01_Frame);
}

// Crimson burst (effect id 9): the caster fades out, reappears halfway to the targets, gathers
// power in two light columns and throws two bursts of red and white sparks at every target,
// then fades back to its place.
#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace {

// Runs an eight-step script that moves the caster sprite itself, so it has to put back what it
// changes. Update hides the caster with FadeOut, moves it while faded, shows it again, and later
// repeats the same sequence to bring it home. Between the two moves it calls Burst twice, with the
// round number deciding the label and the height of the ring. Restore detaches the callback that
// FadeOut put on the sprite.
struct Tech09Record : EffectScript {
  Vec3 home;
  ISprite* lightR;
  ISprite* lightW;
};

void Spark(const Vec3& p, const Vec3& v) {
  const int colour = Random(2) == 0 ? 0 : 6;
  Fx_SpawnLightSpark(400, &p, v.x, v.y, v.z, 0, 0, 0, colour, Random(3));
}

void FadeOut(ISprite* caster) {
  // The callback is attached only if the animation was set, and it stays on the sprite until
  // Restore clears it.
  if (caster && caster->SetAnimation("FADEOUT", FX_FLAGS_ONCE, 0)) caster->SetEndCallback(Tech09_HoldAtEnd, 0);
}

void Burst(Tech09Record* r, int round) {
  for (DWORD i = 0; i < r->nTargets; ++i) {
    const Vec3 p = Tech_UnitPosition(r->targets[i]);
    for (int k = 0; k < 24; ++k) {
      Vec3 d;
      Fx_RandomDirection(&d);
      Spark(p, d * (Fx_Random01() * 6.0f + 6.0f));
    }
    // Both rounds throw sparks and count an impact on every target, but the label plays in the
    // first round only.
    if (round == 1) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
    Tech_Impact();
  }
  // The ring sits 1 unit above the caster in round 1 and 2 units above in round 2. In 3D two flash
  // rings draw it; otherwise 32 sparks take their place.
  const Vec3 c = Tech_UnitPosition(Tech_Caster(r)) + Vec3(0, (float)round, 0);
  if (Fx_Is3D()) {
    Fx_SpawnFlashRing(c.x, c.y, c.z, 0, 1, 0, 0.5f, 0);
    Fx_SpawnFlashRing(c.x, c.y, c.z, 0, 1, 0, 0.5f, 6);
    return;
  }
  for (int k = 0; k < 32; ++k) {  // a flat ring
    Vec3 d;
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    Spark(c, d * (Fx_Random01() * 6.0f + 6.0f));
  }
}

void Update(EffectScript* script, DWORD) {
  auto* r = static_cast<Tech09Record*>(script);
  ISprite* caster = Tech_Caster(r);
  switch (r->step) {
    case 0:
      FadeOut(caster);
      Fx_NextStep(r);
      break;
    case 1:
      if (!Fx_StepWait(r, 300)) break;
      // Must be read before SetPosition below, since step 7 returns the caster to this point.
      r->home = Tech_UnitPosition(caster);
      if (r->nTargets > 0) {
        Vec3 t, c;
        Fx_GetGroupCenter(&t, nullptr, r->targets, (int)r->nTargets);
        Fx_GetGroupCenter(&c, nullptr, r->casters, (int)r->nCasters);
        // Midpoint between the two group centres: targets at x = 10 and casters at x = 2 give x =
        // 6. With no targets the caster stays where it is and only the camera moves.
        const Vec3 m = (t + c) * 0.5f;
        if (caster) caster->SetPosition(m);
        Tech_CameraTo(300, m, 1);
      } else {
        Tech_CameraTo(300, r->home, 1);
      }
      Fx_PlayLabel(caster, "FADEIN", 0);
      break;
    case 2: {
      if (!Fx_StepWait(r, 300)) break;
      Tech_PlaySound("se105");
      Fx_PlayAria(caster, 5);
      // Read again because step 1 may have moved the caster; the rings and the camera must follow
      // the new place.
      const Vec3 p = Tech_UnitPosition(caster);
      if (Fx_Is3D()) {
        Fx_SpawnFlashRing6Unit(1600, p.x, p.y, p.z, 1.0f, 0.5f, 3.0f, 0);
        Fx_SpawnFlashRing6Unit(1600, p.x, p.y, p.z, -1.0f, 0.5f, 3.0f, 6);
        Fx_SpawnFlashAtUnit(caster, 1, 1.0f, 6);
      } else {
        Fx_SpawnTwinkleRing(p.x, p.y + 0.4f, p.z, 0, 0.0f, 0);
        Fx_SpawnTwinkleRing(p.x, p.y + 0.4f, p.z, 0, 0.0f, 6);
      }
      Tech_CameraTo(1000, p, 0);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Tech_PlaySound("a32");
      break;
    }
    case 3:
      if (Fx_StepWait(r, 1300)) {
        Tech_PlaySound("a29");
        Fx_PlayCast(caster, 5);
      }
      break;
    case 4:
      if (Fx_StepWait(r, 400)) Burst(r, 1);
      break;
    case 5:
      if (Fx_StepWait(r, 200)) Burst(r, 2);
      break;
    case 6:
      if (Fx_StepWait(r, 800)) FadeOut(caster);
      break;
    case 7:
      // Gives the fade-out from step 6 its 300 ms, so the jump home happens while the caster is
      // faded, just as in step 1.
      if (!Fx_StepWait(r, 300)) break;
      if (caster) caster->SetPosition(r->home);
      Fx_PlayLabel(caster, "FADEIN", 0);
      Tech_BackToBattle(300);
      break;
  }
}

void Release(EffectScript* script) {
  auto* r = static_cast<Tech09Record*>(script);
  Tech_Release(&r->lightR);
  Tech_Release(&r->lightW);
}

void Restore(EffectScript* r) {
  // The sprite outlives the effect, so the callback is removed before the shared restore runs.
  if (ISprite* caster = Tech_Caster(r)) caster->SetEndCallback(nullptr, 0);
  Tech_RestoreSix(r);
}

const TechScore kScore = {8, 300, Update, Release, nullptr, Restore};

}  // namespace

BOOL Tech09_HoldAtEnd(ISprite*, DWORD, DWORD_PTR) { return 0; }

int Tech09_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* Tech09_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair) {
  TaskSlot* task;
  auto* r = static_cast<Tech09Record*>(
      Tech_Begin(&task, sizeof(Tech09Record), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  SparkRecord_Init(&r->home);
  r->lightR = Tech_LoadHidden("light_r.spk");
  r->lightW = Tech_LoadHidden("light_w.spk");
  return Tech_Finish(task, r, Tech09_Frame);
}

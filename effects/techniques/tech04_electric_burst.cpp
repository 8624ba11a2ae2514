// Electric burst (effect id 4): the caster chants in a glow among electric arcs, the camera
// swings to the targets, and the main target takes three quick explosions of blue sparks.
#include <algorithm>

#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"

namespace {

// Plays a four-step timed script on a record that Tech04_Start gets from Tech_Begin, fills with
// loaded art and passes to Tech_Finish. Tech04_Frame hands every task message to Tech_RunScore
// with kScore, which carries Update and Release. Update chooses its work by the step field, and
// its last step calls Hit, which keeps its own flag in the record.
constexpr float kPi = 3.14159265358979f;

struct Tech04Record : EffectScript {
  // Tech04_Start does not set this flag, so it relies on the record coming from Tech_Begin with
  // zero here.
  DWORD damagePlayed;
  IDDSurface* thunder;
  ISprite* lightB;
  ISprite* explode3;
};

void Hit(Tech04Record* r) {
  const Vec3 p = Tech_UnitPosition(Tech_Target(r));
  Fx_SpawnExplosion3(p.x, p.y, p.z);
  for (int i = 0; i < 16; ++i) {
    Vec3 d;
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    // The lift is added before the scaling, so faster sparks also rise faster: a factor of 1 to 3
    // gives an upward speed of 1.5 to 4.5.
    const Vec3 v = (d + Vec3(0, 1.5f, 0)) * (Fx_Random01() * 2.0f + 1.0f);
    Fx_SpawnLightSpark(800, &p, v.x, v.y, v.z, 0, -4.0f, 0, 2, Random(3));
  }
  if (!r->damagePlayed) {
    Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
    r->damagePlayed = 1;
  }
  Tech_Impact();
}

void Update(EffectScript* script, DWORD ms) {
  auto* r = static_cast<Tech04Record*>(script);
  ISprite* caster = Tech_Caster(r);
  const Vec3 at = Tech_UnitPosition(caster);
  switch (r->step) {
    case 0: {
      if (TechSpriteNumber(caster) <= 8) {
        Tech_PlaySound("e28");
        Fx_PlayAria(caster, 4);
      }
      Tech_PlaySound("se075");
      Fx_ElementLight(1200, at.x, at.y + 0.5f, at.z, 2);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Tech_CameraTo(400, at, 6);
      Fx_NextStep(r);
      break;
    }
    case 1:
      // The arc's last argument grows with the step and is capped at 500 ms: 1.5 at 250 ms, 2.0
      // from 500 ms on.
      if (Fx_Is3D())
        for (DWORD n = Fx_TicksCrossed(40, r->stepMs, ms); n > 0; --n)
          Fx_SpawnElectricArc(400 + (DWORD)Random(200), at, 1.0f + (float)std::min<DWORD>(r->stepMs, 500) / 500.0f);
      if (Fx_StepWait(r, 800)) {
        Vec3 c, look;
        Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
        FxCam_GetTarget(&look);
        // Aims 70 percent of the way to the group's centre, so from x = 0 towards x = 10 it is x =
        // 7. The move takes 800 ms, as long as step 2 waits before the cast.
        const Vec3 p = look + (c - look) * 0.7f + Vec3(0, 2.0f, 0);
        FxCam_MoveTo(800, &p, FxCam_GetYaw() + kPi / 12, FxCam_GetPitch() - kPi / 18, FxCam_GetDistance(), 0);
      }
      break;
    case 2:
      if (Fx_StepWait(r, 800)) {
        Fx_PlayCast(caster, 4);
        Tech_PlaySound("se062");
        Tech_PlaySound("se060");
      }
      break;
    case 3:
      // The multiples of 100 ms below 390 are 100, 200 and 300, hence three hits; the limit keeps
      // out a fourth at 400.
      if (r->stepMs < 390)
        for (DWORD n = Fx_TicksCrossed(100, r->stepMs, ms); n > 0; --n) Hit(r);
      if (Fx_StepWait(r, 800)) Tech_BackToBattle(300);
      break;
  }
}

void Release(EffectScript* script) {
  auto* r = static_cast<Tech04Record*>(script);
  Tech_Release(&r->thunder);
  Tech_Release(&r->lightB);
  Tech_Release(&r->explode3);
}

const TechScore kScore = {4, 300, Update, Release, nullptr, nullptr};

}  // namespace

int Tech04_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* Tech04_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair) {
  TaskSlot* task;
  auto* r = static_cast<Tech04Record*>(
      Tech_Begin(&task, sizeof(Tech04Record), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  r->thunder = Tech_LoadTextureOrSurface("thunder.bmp");
  r->lightB = Tech_LoadHidden("light_b.spk");
  r->explode3 = Tech_LoadHidden("explode3.spk");
  return Tech_Finish(task, r, Tech04_Frame);
}

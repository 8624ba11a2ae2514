// Smoke screen (effect 115): grey smoke welling up at every target under a darkened scene, with
// a burst of white sparks and a droning hum that falls away.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// A held sound loop ties the steps together: step 0 starts it and stores it in the record, step 1
// lowers its level while the smoke rises, and the end of step 1 releases it before the scene
// brightens.
const char* const kKeepers[] = {"smoke_s.spk", nullptr};

int SmokeScreenScore(TechListRecord* r, DWORD ms) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) TechList_SparkBurst(r->positions[i] + Vec3(0, 0.4f, 0), 6);
      Tech_PlaySound("se021");
      Tech_PlaySound("se024");
      r->loop = Tech_HoldLoop("se077", 100);
      Fx_NextStep(r);
      return 1;
    case 1: {
      // Capping t at 2000 keeps a late update from pushing the level under 0.7. The level runs
      // from 1.0 at the start through 0.85 at 1000 ms to 0.7.
      const DWORD t = r->stepMs < 2000 ? r->stepMs : 2000;
      if (r->loop) Tech_SetLoopLevel(r->loop, 0.7f + 0.3f * (1 - (float)t / 2000.0f));
      // No new smoke in the last 200 ms, so the final puffs have begun to rise before the step
      // ends.
      if (r->stepMs < 1800)
        for (DWORD n = Fx_TicksCrossed(200, r->stepMs, ms); n > 0; --n)
          for (DWORD i = 0; i < r->count; ++i) {
            const Vec3& p = r->positions[i];
            Fx_SpawnSpriteBurst("smoke_s.spk", "SMOKE", p.x, p.y, p.z, 0, 1.0f, 0, 0.5f);
          }
      if (!Fx_StepWait(r, 2000)) return 1;
      Tech_Release(&r->loop);
      TechList_Brighten();
      return 1;
    }
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechSmokeScreen_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, SmokeScreenScore);
}
TaskSlot* TechSmokeScreen_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, kKeepers, TechSmokeScreen_Frame);
}
TaskSlot* TechSmokeScreen_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechSmokeScreen_Create); }

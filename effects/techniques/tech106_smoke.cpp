// Smoke (effect 106): purple sparks and dark smoke rising at every target for 1.5 seconds under
// a darkened scene.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// Smoke and sparks are emitted by elapsed time and not by update count, so the density stays the
// same at any frame rate. Step 0 darkens and plays the sound, step 1 emits until its wait ends,
// and TechList_Settle handles the rest.
const char* const kKeepers[] = {"light_p.spk", "smoke_s.spk", nullptr};

// Start offset and drift use separate random directions, so sparks do not simply fly outwards. The
// last factor scales the whole velocity, giving a rise of 0.5 to 1.5.
void PurpleSpark(const Vec3& p) {
  Vec3 d1, d2;
  Fx_RandomAxisDirection(&d1, 1, 0, 1);
  Fx_RandomAxisDirection(&d2, 1, 0, 1);
  const Vec3 at = p + d1 * 0.2f;
  const Vec3 v = (d2 * 0.5f + Vec3(0, 1, 0)) * (Fx_Random01() + 0.5f);
  Fx_SpawnLightSpark(800, &at, v.x, v.y, v.z, 0, 1, 0, 4, 2);
}

int SmokeScore(TechListRecord* r, DWORD ms) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      Tech_PlaySound("se083");
      Fx_NextStep(r);
      return 1;
    case 1:
      for (DWORD n = Fx_TicksCrossed(30, r->stepMs, ms); n > 0; --n)
        for (DWORD i = 0; i < r->count; ++i) PurpleSpark(r->positions[i]);
      for (DWORD n = Fx_TicksCrossed(160, r->stepMs, ms); n > 0; --n)
        for (DWORD i = 0; i < r->count; ++i) {
          const Vec3& p = r->positions[i];
          // The spawn can return null, so the blend is set only on a real burst.
          if (TaskSlot* b = Fx_SpawnSpriteBurst("smoke_s.spk", "SMOKE", p.x, p.y + 0.7f, p.z, 0, 1, 0, 0.5f))
            Fx_SetSpriteBurstBlend(b, 3, 240);
        }
      // Checked after both loops, so the update that ends the step still emits its share.
      if (Fx_StepWait(r, 1500)) TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechSmoke_Frame(TaskSlot* task, UINT message, DWORD ms) { return TechList_Frame(task, message, ms, SmokeScore); }
TaskSlot* TechSmoke_Create(const Vec3* positions, int n) { return TechList_Create(positions, n, kKeepers, TechSmoke_Frame); }
TaskSlot* TechSmoke_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechSmoke_Create); }

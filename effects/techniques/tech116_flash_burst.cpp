// Flash burst (effect 116): two glowing columns and two spark fountains at every target under a
// darkened scene; without Direct3D a twinkle ring stands in for the columns.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
int FlashBurstScore(TechListRecord* r, DWORD) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3& p = r->positions[i];
        if (Fx_Is3D()) {
          Fx_SpawnFlashRing24(2400, p.x, p.y, p.z, 2.0f, -1.0f, 0.8f, 1.2f, 3);
          Fx_SpawnFlashRing24(2400, p.x, p.y, p.z, 2.0f, 1.3f, 0.7f, 1.1f, 5);
        } else {
          Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 1.0f, 5);
        }
        Fx_SpawnSparkEmitter(p.x, p.y, p.z, 1.0f, 2.0f, 0, 3.0f, 3);
        Fx_SpawnSparkEmitter(p.x, p.y, p.z, 1.3f, 2.0f, 0, -2.0f, 6);
      }
      Tech_PlaySound("se097");
      Tech_PlaySound("se100");
      Fx_NextStep(r);
      return 1;
    case 1:
      if (Fx_StepWait(r, 2400)) TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechFlashBurst_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, FlashBurstScore);
}
TaskSlot* TechFlashBurst_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, nullptr, TechFlashBurst_Frame);
}
TaskSlot* TechFlashBurst_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechFlashBurst_Create); }

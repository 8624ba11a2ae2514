// Poison (effect 105): a green glow and poison sprites at every target under a darkened scene,
// over a looping sound that swells and falls.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// 70 % at the step's start, full at 500 ms, back to 70 % at 1500.
float LoopLevel(DWORD t) {
  const float s = t < 500 ? (float)t / 500.0f : 1.0f - (float)(t - 500 < 1000 ? t - 500 : 1000) / 1000.0f;
  return 0.3f * s + 0.7f;
}

int PoisonScore(TechListRecord* r, DWORD) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3& p = r->positions[i];
        Fx_ElementLight(1200, p.x, p.y + 0.4f, p.z, 1);
        for (const char* label : {"POISON1", "POISON1", "POISON2", "POISON2"})
          Fx_SpawnSpriteBurst("poison.spk", label, p.x, p.y, p.z, 0, 0.1f, 0, 0.5f);
      }
      r->loop = Tech_HoldLoop("se924", 70);
      Fx_NextStep(r);
      return 1;
    case 1:
      if (r->loop) Tech_SetLoopLevel(r->loop, LoopLevel(r->stepMs));
      if (!Fx_StepWait(r, 1500)) return 1;
      Tech_Release(&r->loop);
      TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechPoison_Frame(TaskSlot* task, UINT message, DWORD ms) { return TechList_Frame(task, message, ms, PoisonScore); }
TaskSlot* TechPoison_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, nullptr, TechPoison_Frame);
}
TaskSlot* TechPoison_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechPoison_Create); }

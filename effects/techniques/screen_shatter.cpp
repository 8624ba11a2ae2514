// The screen shatter technique that nothing starts: the live screen breaks into the shatter
// pieces with the units and the stage hidden, the pieces fly for 1.5 seconds, opaque for the
// first half and fading out over the second, and then everything shows again.
#include <cstdlib>

#include "effects/techniques/protocol.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
constexpr DWORD kFlightMs = 1500;
constexpr DWORD kOpaqueMs = 750;

void ShowAll(const EffectScript* r, BOOL show) {
  Fx_ShowUnits(show, r->targets, (int)r->nTargets);
  Fx_ShowUnits(show, r->casters, (int)r->nCasters);
  FxScene_ShowField(show);
}
}  // namespace

int TechScreenShatter_Frame(TaskSlot* task, UINT message, DWORD ms) {
  if (message == TASK_DESTROY) {
    if (task->user) FxShatter_Release();
    Tech_Destroy(task);
    return 0;
  }
  EffectScript* r = Tech_FrameHead(task, message, ms);
  if (!r) return 1;
  if (message == TASK_DRAW) {
    if (r->step == 0) {
      const DWORD t = r->stepMs;
      FxShatter_Draw(t <= kOpaqueMs ? 1.0f : 1.0f - (float)(t - kOpaqueMs) / (float)(kFlightMs - kOpaqueMs));
    }
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  FxShatter_Update(ms);
  if (!Fx_StepWait(r, kFlightMs)) return 1;
  FxShatter_Release();
  ShowAll(r, 1);
  return 0;
}

TaskSlot* TechScreenShatter_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                  int casterPair) {
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<EffectScript*>(std::calloc(1, sizeof(EffectScript)));
  if (!r) {
    task->active = 0;
    return nullptr;
  }
  *r = EffectScript{{0, 0, 0}, targets, (DWORD)(nTargets > 0 ? nTargets : 0), (DWORD)targetIndex, casters,
                    (DWORD)(nCasters > 0 ? nCasters : 0), (DWORD)casterPair};
  FxShatter_CaptureScreen();
  ShowAll(r, 0);
  return Tech_Finish(task, r, TechScreenShatter_Frame);
}

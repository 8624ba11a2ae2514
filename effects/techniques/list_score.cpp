// The target-list effects' shared record, creator, frame head and darkened scene.
#include "effects/techniques/list_score.h"

#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

// These functions carry an effect from its creation to its end: the creator fills a record with
// positions and hidden sprites, and the frame function passes each update to the effect's own
// score. The remaining helpers are for that score to call, darkening first, then brightening, then
// settling.
TaskSlot* TechList_Create(const Vec3* positions, int n, const char* const* keepers, EffectFrameProc frame) {
  TaskSlot* task = nullptr;
  TechListRecord* r = static_cast<TechListRecord*>(Tech_BeginPositions(&task, sizeof(TechListRecord), positions, n));
  if (!r) return nullptr;
  for (int i = 0; keepers && keepers[i] && i < TECH_LIST_KEEPERS; ++i) r->keepers[i] = Tech_LoadHidden(keepers[i]);
  return Tech_Finish(task, r, frame);
}

int TechList_Frame(TaskSlot* task, UINT message, DWORD ms, TechListScore score) {
  if (message == TASK_DESTROY) {
    // The loop and the keepers have to go first, because Tech_Destroy frees the record that holds
    // them.
    if (TechListRecord* r = reinterpret_cast<TechListRecord*>(task->user)) {
      Tech_Release(&r->loop);
      for (ISprite*& k : r->keepers) Tech_Release(&k);
    }
    Tech_Destroy(task);
    return 0;
  }
  TechListRecord* r = static_cast<TechListRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  return score(r, ms);
}

void TechList_Darken() {
  FxCam_SaveAll();
  FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
}

void TechList_Brighten() {
  float c[4];
  FxScene_GetSavedColor(c);
  FxScene_FadeColor4(300, c[0], c[1], c[2], c[3]);
}

int TechList_Settle(TechListRecord* r) {
  // At exactly 500 ms the effect still waits.
  if (r->stepMs <= 500) return 1;
  FxScene_RestoreColor();
  return 0;
}

void TechList_SparkBurst(const Vec3& q, int colour) {
  static const int kMixed[3] = {0, 5, 6};
  for (int k = 0; k < 32; ++k) {
    Vec3 d;
    Fx_RandomDirection(&d);
    const Vec3 v = d * (Fx_Random01() * 4 + 4);
    // A negative colour is drawn anew for each spark, so one burst mixes all three.
    const int c = colour >= 0 ? colour : kMixed[Random(3)];
    Fx_SpawnLightSpark(400, &q, v.x, v.y, v.z, 0, 0, 0, c, Random(3));
  }
}

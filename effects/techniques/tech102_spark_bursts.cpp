// Spark bursts (effects 102 and 119): light gathers at every target for 2.2 seconds under a
// darkened scene and bursts out as 32 light sparks; red, orange and white with two shock rings,
// or white behind a white glow.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// Two list effects with the same shape: step 0 darkens the scene and gathers twinkles, step 1
// waits 2200 ms, then bursts and brightens, and later steps return what TechList_Settle gives.
// Each Start function turns units into positions through Tech_StartPositions, whose Create
// callback binds a keeper list and a Frame function, and that Frame runs the matching score. An
// empty list still darkens the scene and plays the sounds but spawns nothing.
const char* const kSparkKeepers[] = {"light_r.spk", "light_o.spk", "light_w.spk", nullptr};
const char* const kWhiteKeepers[] = {"light_w.spk", nullptr};

// Lifts the effect 0.4 above the stored position; both steps use it, so the burst comes from where
// the light gathered.
Vec3 Above(const TechListRecord* r, DWORD i) { return r->positions[i] + Vec3(0, 0.4f, 0); }

int SparkScore(TechListRecord* r, DWORD) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = Above(r, i);
        // This light lasts 2200 ms, the same as the wait in step 1, so it ends as the burst
        // begins; change the two together.
        Fx_ElementLight(2200, q.x, q.y, q.z, 0);
        Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 2.0f, 0);
        Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 1.0f, 5);
        Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 0.2f, 6);
      }
      Tech_PlaySound("se071", 90);
      Fx_NextStep(r);
      return 1;
    case 1:
      if (!Fx_StepWait(r, 2200)) return 1;
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = Above(r, i);
        Fx_SpawnFlashRing(q.x, q.y, q.z, 0, 0, 0, 0.5f, 0);
        Fx_SpawnFlashRing(q.x, q.y, q.z, 0, 0, 0, 0.5f, 5);
        // Passing -1 instead of a colour gives the mixed red, orange and white burst; WhiteScore
        // passes 6 for white alone.
        TechList_SparkBurst(q, -1);
      }
      Tech_PlaySound("se050");
      TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}

int WhiteScore(TechListRecord* r, DWORD) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = Above(r, i);
        Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 0, 6);
      }
      Tech_PlaySound("se071", 90);
      Fx_NextStep(r);
      return 1;
    case 1:
      if (!Fx_StepWait(r, 2200)) return 1;
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = Above(r, i);
        // Here the glow starts with the burst and lasts 700 ms, whereas SparkScore lights its glow
        // during the gathering.
        Fx_ElementLight(700, q.x, q.y, q.z, 6);
        TechList_SparkBurst(q, 6);
      }
      Tech_PlaySound("se050", 90);
      Tech_PlaySound("se107");
      TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechSparkBurst_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, SparkScore);
}
int TechWhiteSparkBurst_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, WhiteScore);
}
TaskSlot* TechSparkBurst_Create(const Vec3* positions, int n) {
  // The keeper list has to cover the colours its score throws: three light sprites here, only the
  // white one for the other effect.
  return TechList_Create(positions, n, kSparkKeepers, TechSparkBurst_Frame);
}
TaskSlot* TechWhiteSparkBurst_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, kWhiteKeepers, TechWhiteSparkBurst_Frame);
}
TaskSlot* TechSparkBurst_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechSparkBurst_Create); }
TaskSlot* TechWhiteSparkBurst_Start(ISprite** units, int n) {
  return Tech_StartPositions(units, n, TechWhiteSparkBurst_Create);
}

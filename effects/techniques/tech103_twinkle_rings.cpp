// Twinkle rings, twin columns and falling twinkles (effects 103, 104 and 107): one score that
// sets everything up in its first update under a darkened scene and then only waits; only the
// spawns at each target, the sounds and the length of the wait differ.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// Step 0 does all the spawning, step 1 holds the scene dark for the plan's wait, and every later
// step is left to TechList_Settle. A RingsPlan carries what differs between the effects, so Score
// needs no branch on which one is running. Control comes in through a Start function, which hands
// its Create to Tech_StartPositions; Create registers the Frame, and Frame passes its own score to
// TechList_Frame on each message. The target positions and the current step live in the
// TechListRecord, so the plans can stay constant and shared.
struct RingsPlan {
  DWORD waitMs;
  void (*spawn)(const Vec3& p);
  void (*sounds)();
};

void RingsSpawn(const Vec3& p) {
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 2.5f, 1);
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 1.0f, 1);
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 2.0f, 6);
  Fx_SpawnFlashRing7B(p.x, p.y, p.z, 6);
}
void RingsSounds() {
  Tech_PlaySound("se105");
  Tech_PlaySound("se100");
}

// The twinkle rings sit 0.4 above the target position, while the two flash rings start at the
// position itself. The flash rings form a pair through the opposite signs, 1.0 and -1.0.
void ColumnsSpawn(const Vec3& p) {
  const Vec3 q = p + Vec3(0, 0.4f, 0);
  Fx_SpawnTwinkleRing(q.x, q.y, q.z, 0, 0, 3);
  Fx_SpawnTwinkleRing(q.x, q.y, q.z, 0, 0, 5);
  Fx_SpawnFlashRing6Unit(2400, p.x, p.y, p.z, 1.0f, 0.5f, 3.0f, 3);
  Fx_SpawnFlashRing6Unit(2400, p.x, p.y, p.z, -1.0f, 0.5f, 3.0f, 5);
}
void ColumnsSounds() {
  Tech_PlaySound("se101");
  Tech_PlaySound("se106", 85);
}

void FallingSpawn(const Vec3& p) {
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 1, 1.0f, 4);
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 1, -1.0f, 4);
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 1, 0, 6);
  Fx_ElementLight(2800, p.x, p.y + 0.4f, p.z, 4);
}
void FallingSounds() { Tech_PlaySound("se103"); }

const RingsPlan kRings = {2300, RingsSpawn, RingsSounds};
// The wait equals the 2400 handed to both flash rings in ColumnsSpawn, so change the two together.
const RingsPlan kColumns = {2400, ColumnsSpawn, ColumnsSounds};
const RingsPlan kFalling = {2400, FallingSpawn, FallingSounds};

// Returns 1 through steps 0 and 1; after that the result of TechList_Settle decides.
int Score(TechListRecord* r, const RingsPlan& plan) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      // With a count of zero nothing is spawned, but the sounds and the wait still run.
      for (DWORD i = 0; i < r->count; ++i) plan.spawn(r->positions[i]);
      plan.sounds();
      Fx_NextStep(r);
      return 1;
    case 1:
      // Fx_StepWait moves the step on itself when the time is up, so the scene is brightened once.
      if (Fx_StepWait(r, plan.waitMs)) TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
int RingsScore(TechListRecord* r, DWORD) { return Score(r, kRings); }
int ColumnsScore(TechListRecord* r, DWORD) { return Score(r, kColumns); }
int FallingScore(TechListRecord* r, DWORD) { return Score(r, kFalling); }
}  // namespace

int TechTwinkleRings_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, RingsScore);
}
int TechTwinColumns_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, ColumnsScore);
}
int TechFallingTwinkles_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, FallingScore);
}
TaskSlot* TechTwinkleRings_Create(const Vec3* positions, int n) {
  // The null stands where other effects pass a null-terminated list of sprite files.
  return TechList_Create(positions, n, nullptr, TechTwinkleRings_Frame);
}
TaskSlot* TechTwinColumns_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, nullptr, TechTwinColumns_Frame);
}
TaskSlot* TechFallingTwinkles_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, nullptr, TechFallingTwinkles_Frame);
}
TaskSlot* TechTwinkleRings_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechTwinkleRings_Create); }
TaskSlot* TechTwinColumns_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechTwinColumns_Create); }
TaskSlot* TechFallingTwinkles_Start(ISprite** units, int n) {
  return Tech_StartPositions(units, n, TechFallingTwinkles_Create);
}

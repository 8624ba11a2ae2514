// Rising spiral (effect 120): twinkles, a red glow, two turning columns and two comets that
// spiral up around every target under a darkened scene, closing in a burst of rings and
// coloured sparks.
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// Nearly everything is started by Gather in step 0; step 1 waits and then fires the closing burst
// at each target. The comets run apart from the score: each is moved by
// TechRisingSpiral_CometMover, which climbs, sheds twinkles and ends the comet by itself. The
// score holds no pointer to them, so nothing here has to stop them.
const char* const kKeepers[] = {"light_r.spk", "light_o.spk", "light_w.spk", "twinkle.spk", nullptr};

// The first ring, the comets and the columns start at the target position, the glow, bursts and
// remaining rings 0.4 above it.
void Gather(const Vec3& p) {
  const Vec3 q = p + Vec3(0, 0.4f, 0);
  Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 1.0f, 1);
  TechRisingSpiral_SpawnComets(p.x, p.y, p.z, TechRisingSpiral_CometMover);
  Fx_ElementLight(2200, q.x, q.y, q.z, 0);
  Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 2.0f, 0);
  Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 1.0f, 5);
  Fx_SpawnTwinkleBurst(q.x, q.y, q.z, 1, 0.2f, 6);
  Fx_SpawnTwinkleRing(q.x, q.y, q.z, 0, 0, 3);
  Fx_SpawnTwinkleRing(q.x, q.y, q.z, 0, 0, 5);
  Fx_SpawnFlashRing6Unit(2400, p.x, p.y, p.z, 1.0f, 0.5f, 3.0f, 3);
  Fx_SpawnFlashRing6Unit(2400, p.x, p.y, p.z, -1.0f, 0.5f, 3.0f, 5);
}

int RisingSpiralScore(TechListRecord* r, DWORD) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) Gather(r->positions[i]);
      Tech_PlaySound("se071", 90);
      Tech_PlaySound("se076");
      Tech_PlaySound("se101");
      Tech_PlaySound("se106", 85);
      Fx_NextStep(r);
      return 1;
    case 1:
      // The closing burst follows in the same update that ends the wait, so it happens once.
      if (!Fx_StepWait(r, 2200)) return 1;
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = r->positions[i] + Vec3(0, 0.4f, 0);
        Fx_SpawnFlashRing(q.x, q.y, q.z, 0, 0, 0, 0.5f, 0);
        Fx_SpawnFlashRing(q.x, q.y, q.z, 0, 0, 0, 0.5f, 5);
        TechList_SparkBurst(q, -1);
      }
      Tech_PlaySound("se050");
      TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

// The mover is a parameter, so a caller can reuse this pair of comets with a different motion.
void TechRisingSpiral_SpawnComets(float x, float y, float z, RibbonMover mover) {
  TechSpiral_SpawnPair(Vec3(x, y, z), mover);
}

// Returns 1 while the comet climbs and 0 once TechSpiral_Climb reports the end. The two closing
// spots need the head's last position, so the comet must still be valid at that point.
int TechRisingSpiral_CometMover(TaskSlot* task, RibbonRecord* comet, DWORD ms) {
  if (!TechSpiral_Climb(task, comet, ms)) {
    const Vec3& h = comet->head;
    Fx_SpawnTwinkleSpot(h.x, h.y, h.z, 0.7f, 1);
    Fx_SpawnTwinkleSpot(h.x, h.y, h.z, 0.7f, 3);
    return 0;
  }
  TechSpiral_ShedTwinkles(task, comet, ms);
  return 1;
}

int TechRisingSpiral_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, RisingSpiralScore);
}
TaskSlot* TechRisingSpiral_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, kKeepers, TechRisingSpiral_Frame);
}
TaskSlot* TechRisingSpiral_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechRisingSpiral_Create); }

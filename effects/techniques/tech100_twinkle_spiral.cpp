// Twinkle spiral and spiral pop (effects 100 and 101): two comets start on opposite sides of
// every target and spiral up around it, a turn a second, closing in on its axis as they rise;
// the spiral sheds blue and white twinkles, the pop adds three twinkle rings and ends each comet
// in a burst of twinkles. The comets' climb is shared with the rising spiral.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "core/random.h"
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// Two list effects share one score and one comet path. SpiralScore runs per effect and spawns a
// pair of comets for each position, while the comets move on their own through the mover passed to
// TechSpiral_SpawnPair. Both movers call TechSpiral_Climb, which returns 0 once the climb is over:
// one sheds twinkles on the way, the other bursts at the end. The score and the comets are tied
// only by time, so their durations must agree.
constexpr float kPi = 3.14159265358979f;
// The list carries no count, so the closing nullptr must stay last.
const char* const kKeepers[] = {"twinkle.spk", nullptr};

void SpotsAt(const Vec3& p, float spread, std::initializer_list<int> colours) {
  for (int c : colours) Fx_SpawnTwinkleSpot(p.x, p.y, p.z, spread, c);
}

int SpiralScore(TechListRecord* r, bool pop) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3& p = r->positions[i];
        if (pop)
          for (int c : {1, 3, 6}) Fx_SpawnTwinkleRing(p.x, p.y, p.z, 0, 1.0f, c);
        TechTwinkleSpiral_SpawnComets(p.x, p.y, p.z, pop ? TechSpiralPop_CometMover : TechTwinkleSpiral_CometMover);
      }
      Tech_PlaySound("se071", 90);
      if (!pop) Tech_PlaySound("se076");
      Fx_NextStep(r);
      return 1;
    case 1:
      // The comets climb for 1600 ms, so this wait leaves about 700 ms for the last twinkles
      // before the scene brightens.
      if (Fx_StepWait(r, 2300)) TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
int TwinkleSpiralScore(TechListRecord* r, DWORD) { return SpiralScore(r, false); }
int SpiralPopScore(TechListRecord* r, DWORD) { return SpiralScore(r, true); }
}  // namespace

void TechSpiral_SpawnPair(const Vec3& p, RibbonMover mover) {
  const float a = (float)Random(360) * kPi / 180.0f;
  for (float angle : {a, a + kPi}) {
    // Each comet needs its own block because the climb advances the angle stored in it. If the
    // allocation fails, that comet is skipped and the other one can still start.
    SpiralData* d = static_cast<SpiralData*>(std::malloc(sizeof(SpiralData)));
    if (!d) continue;
    *d = {angle, 1.0f};
    CometDesc desc;
    desc.start = p + Vec3(std::cos(angle), 0, std::sin(angle));
    desc.velocity = p;                  // the centre the comet circles
    desc.acceleration = Vec3(0, 1.2f, 0);  // the centre's climb per second
    desc.mover = mover;
    desc.moverData = d;
    Fx_SpawnCometFromDesc(&desc, 0.2f, 1.5f, "24.bmp");
  }
}

// Works only for comets set up as in TechSpiral_SpawnPair: moverData holds a SpiralData, velocity
// the moving centre and acceleration its climb. A call past 1600 ms returns 0 and leaves the head
// where it was.
int TechSpiral_Climb(TaskSlot* task, RibbonRecord* comet, DWORD ms) {
  const DWORD t = task->elapsed;
  if (t > 1600) return 0;
  SpiralData* d = static_cast<SpiralData*>(comet->moverData);
  // One full turn per 1000 ms: a 16 ms update adds about 0.1 radians, or 5.76 degrees.
  d->angle += (float)ms * 2 * kPi / 1000.0f;
  Vec3 offset = Vec3(std::cos(d->angle), 0, std::sin(d->angle)) * d->radius;
  Vec3 rise = comet->acceleration * ((float)ms / 1000.0f);
  if (t > 800) {
    // Falls from 1 at 800 ms to 0 at 1600, and is 0.5 at 1200. The offset is rebuilt from the full
    // radius on every call, so the shrinking does not compound. The centre rises 0.96 in the first
    // half and about 0.48 in the second.
    const float k = 1.0f - (float)(t - 800) / 800.0f;
    offset *= k;
    rise *= k;
  }
  comet->velocity += rise;
  comet->head = comet->velocity + offset;
  return 1;
}

void TechSpiral_ShedTwinkles(TaskSlot* task, RibbonRecord* comet, DWORD ms) {
  const Vec3& h = comet->head;
  for (DWORD n = Fx_TicksCrossed(130, task->elapsed, ms); n > 0; --n) Fx_SpawnTwinkleSpot(h.x, h.y, h.z, 0.3f, 2);
  for (DWORD n = Fx_TicksCrossed(300, task->elapsed, ms); n > 0; --n) Fx_SpawnTwinkleSpot(h.x, h.y, h.z, 0.3f, 6);
}

void TechTwinkleSpiral_SpawnComets(float x, float y, float z, RibbonMover mover) {
  TechSpiral_SpawnPair(Vec3(x, y, z), mover);
}

int TechTwinkleSpiral_CometMover(TaskSlot* task, RibbonRecord* comet, DWORD ms) {
  // The climb goes first so that twinkles appear at the head's new position, and none are shed
  // once it has ended.
  if (!TechSpiral_Climb(task, comet, ms)) return 0;
  TechSpiral_ShedTwinkles(task, comet, ms);
  return 1;
}

int TechSpiralPop_CometMover(TaskSlot* task, RibbonRecord* comet, DWORD ms) {
  if (TechSpiral_Climb(task, comet, ms)) return 1;
  Tech_PlaySound("se072", 85);
  // The head still holds the last climbed position, close to the axis, so both comets of a pair
  // burst at nearly the same spot.
  SpotsAt(comet->head, 0.7f, {1, 2, 3, 6});
  return 0;
}

int TechTwinkleSpiral_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, TwinkleSpiralScore);
}
int TechSpiralPop_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, SpiralPopScore);
}
TaskSlot* TechTwinkleSpiral_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, kKeepers, TechTwinkleSpiral_Frame);
}
TaskSlot* TechSpiralPop_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, kKeepers, TechSpiralPop_Frame);
}
TaskSlot* TechTwinkleSpiral_Start(ISprite** units, int n) {
  return Tech_StartPositions(units, n, TechTwinkleSpiral_Create);
}
TaskSlot* TechSpiralPop_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechSpiralPop_Create); }

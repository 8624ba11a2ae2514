// Blue shower (effect 109): a blue glow and aura above every target, then two turning columns,
// twinkle rings, and blue sparks and twinkles raining down under a darkened scene.
#include "core/random.h"
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"

namespace {
// Step 0 lights the space above each target, step 1 waits half a second and then starts the
// columns and rings, and step 2 rains sparks and twinkles through Shower until its wait ends.
// Shower works from the step's own clock and uses the record's flag to play its sound once.
// Without 3D a second light replaces the aura, and the columns are left out.
const char* const kKeepers[] = {"light_b.spk", "twinkle.spk", nullptr};

Vec3 High(const Vec3& p) { return p + Vec3(0, 1.8f, 0); }

// The fixed -1 makes the sparks fall at 0.5 to 1.5 while a second random direction spreads them
// sideways.
void BlueSpark(const Vec3& p) {
  Vec3 d1, d2;
  Fx_RandomAxisDirection(&d1, 1, 0, 1);
  Fx_RandomAxisDirection(&d2, 1, 0, 1);
  const Vec3 at = High(p) + d1 * 0.2f;
  const Vec3 v = (d2 * 0.5f + Vec3(0, -1, 0)) * (Fx_Random01() + 0.5f);
  Fx_SpawnLightSpark(800, &at, v.x, v.y, v.z, 0, -1, 0, 2, Random(3));
}

void Shower(TechListRecord* r, DWORD ms) {
  // Emission stops 400 ms before the 2400 ms step ends, so the last sparks can fall before the
  // scene brightens.
  if (r->stepMs >= 2000) return;
  for (DWORD n = Fx_TicksCrossed(50, r->stepMs, ms); n > 0; --n)
    for (DWORD i = 0; i < r->count; ++i) BlueSpark(r->positions[i]);
  for (DWORD n = Fx_TicksCrossed(320, r->stepMs, ms); n > 0; --n)
    for (DWORD i = 0; i < r->count; ++i) {
      const Vec3& p = r->positions[i];
      Fx_SpawnSpriteBurst("twinkle.spk", "TWINKLE_B", p.x, p.y + 1.2f, p.z, 0, -1, 0, 0.5f);
    }
  // The time test holds on many updates in a row; the flag keeps the sound from restarting on
  // each.
  if (r->stepMs > 600 && !r->flag) {
    r->flag = 1;
    Tech_PlaySound("se103");
  }
}

int ShowerScore(TechListRecord* r, DWORD ms) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 h = High(r->positions[i]);
        Fx_ElementLight(3000, h.x, h.y, h.z, 2);
        if (Fx_Is3D())
          Fx_ElementAura(h.x, h.y, h.z, 7);
        else
          Fx_ElementLight(3000, h.x, h.y, h.z, 7);
      }
      Tech_PlaySound("se071", 90);
      Tech_PlaySound("se106", 85);
      Fx_NextStep(r);
      return 1;
    case 1:
      // Everything below runs in a single update, because a finished wait also moves the step on.
      if (!Fx_StepWait(r, 500)) return 1;
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3& p = r->positions[i];
        if (Fx_Is3D()) {
          Fx_SpawnFlashRing6Unit(2400, p.x, p.y, p.z, 1.0f, 0.5f, 3.0f, 7);
          Fx_SpawnFlashRing6Unit(2400, p.x, p.y, p.z, -1.0f, 0.5f, 3.0f, 6);
        }
        // The twinkle rings are outside the 3D test, so both modes show something here.
        Fx_SpawnTwinkleRing(p.x, p.y + 0.4f, p.z, 0, 0, 2);
        Fx_SpawnTwinkleRing(p.x, p.y + 0.4f, p.z, 0, 0, 6);
      }
      Tech_PlaySound("se107");
      return 1;
    case 2:
      Shower(r, ms);
      if (Fx_StepWait(r, 2400)) TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechBlueShower_Frame(TaskSlot* task, UINT message, DWORD ms) {
  return TechList_Frame(task, message, ms, ShowerScore);
}
TaskSlot* TechBlueShower_Create(const Vec3* positions, int n) {
  return TechList_Create(positions, n, kKeepers, TechBlueShower_Frame);
}
TaskSlot* TechBlueShower_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechBlueShower_Create); }

// Hit sparks: a struck unit's damage pose, a glow and a coloured point light at its chest, and
// sixteen sparks shooting out that slow down as they arrive and fade with the light.
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "media/d3d_state.h"
#include "media/sprite.h"

using namespace fxparts;

// Indexed directly by the kind passed to Fx_HitSparks, so a new row also needs the range check
// there widened.
const HitSparkKind g_HitSparkKinds[2] = {
    {"light1.spk", 2.0f, 3.0f, 400, 1.0f, 0.5f, 0.0f, 0.0f},
    {"light2.spk", 1.0f, 2.0f, 1000, 0.0f, 0.5f, 1.0f, 0.0f},
};

// Sets only the vectors. The sprite pointers, the unit and the light index are assigned by
// Fx_HitSparks before it returns.
void HitSparkRecord_Init(HitSparkRecord* r) {
  r->centre = Vec3(0, 0, 0);
  for (HitSpark& s : r->sparks) s.target = Vec3(0, 0, 0);
}

// Returns null when the sprite cannot be loaded. Callers store that null, and the task tests each
// sprite before using it.
static ISprite* LoadPlaying(const char* file, const char* label, const Vec3& at) {
  ISprite* s = LoadSprite(file, 1);
  if (!s) return nullptr;
  s->SetAnimation(label, FX_FLAGS_LOOP, 0);
  s->SetPosition(at);
  return s;
}

TaskSlot* Fx_HitSparks(ISprite* unit, int kind) {
  if (!unit || kind < 0 || kind > 1) return nullptr;
  const HitSparkKind& k = g_HitSparkKinds[kind];
  HitSparkRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_HitSparksTask, &r);
  if (!t) return nullptr;
  HitSparkRecord_Init(r);
  // The pose loops until the task's destroy message sets the unit back to "stand".
  unit->SetAnimation("damage", FX_FLAGS_LOOP, 0);
  r->unit = unit;
  r->duration = k.durationMs;
  r->colour[0] = k.r, r->colour[1] = k.g, r->colour[2] = k.b, r->colour[3] = k.a;
  Vec3 p;
  unit->GetPosition(&p);
  r->centre = p + Vec3(0, 0.2f, 0);
  r->centreSprite = LoadPlaying(k.spriteFile, "light", r->centre);

  D3DLIGHT7 l = {};
  l.dltType = D3DLIGHT_POINT;
  l.dcvDiffuse = {k.r, k.g, k.b, k.a};
  l.dvPosition = {r->centre.x, r->centre.y, r->centre.z};
  l.dvRange = 2.0f * k.spread;
  // With the other two attenuation terms zero, brightness falls as 1 / (0.5 * d * d): 2 at
  // distance 1, 0.5 at distance 2.
  l.dvAttenuation2 = 0.5f;
  // A light that cannot be added leaves the burst without one.
  r->light = -1;
  int32_t index = -1;
  if (SUCCEEDED(D3D_AddLight(&index, &l))) r->light = index;

  for (HitSpark& s : r->sparks) {
    // Random works in whole numbers, so the spread is drawn in tenths and scaled back. The 90
    // taken off the elevation centres it on the horizontal, sending sparks both up and down.
    const float d = (float)Random((int)(k.spread * 10.0f)) / 10.0f + k.baseDistance;
    const float a = RandomRadians(360), e = Radians((float)(Random(180) - 90));
    s.target = r->centre + Direction(a, e) * d;
    s.sprite = LoadPlaying(k.spriteFile, "spark", r->centre);
  }
  return t;
}

int Fx_HitSparksTask(TaskSlot* task, UINT message, DWORD) {
  HitSparkRecord* r = reinterpret_cast<HitSparkRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (r) {
      if (r->unit && r->unit->file) r->unit->SetAnimation("stand", FX_FLAGS_LOOP, 0);
      if (r->centreSprite) r->centreSprite->Release();
      for (HitSpark& s : r->sparks)
        if (s.sprite) s.sprite->Release();
      // Index 0 is a valid light; only the -1 set at creation means there is none.
      if (r->light >= 0) D3D_SetLight((uint32_t)r->light, nullptr);
    }
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  const DWORD t = task->elapsed;
  // Ending here also keeps a zero duration away from the division below.
  if (t >= r->duration) return 0;
  // Falls from 256 towards 0: at 100 of 400 ms it is 256 - 64 = 192. The 64-bit product keeps long
  // times from overflowing.
  const INT level = (INT)(256 - (int64_t)t * 256 / r->duration);
  if (r->centreSprite) r->centreSprite->SetAlpha(level);
  D3DLIGHT7 l = {};
  // The light is read back first so that only its diffuse colour changes and its position, range
  // and attenuation survive.
  if (r->light >= 0 && SUCCEEDED(D3D_GetLight((uint32_t)r->light, &l))) {
    // The first level can be 256, one above full, and is capped so that the factor never exceeds
    // 1.
    const float f = (float)(level > 255 ? 255 : level) / 255.0f;
    l.dcvDiffuse.r = f * r->colour[0];
    l.dcvDiffuse.g = f * r->colour[1];
    l.dcvDiffuse.b = f * r->colour[2];
    D3D_SetLight((uint32_t)r->light, &l);
  }
  for (HitSpark& s : r->sparks) {
    if (!s.sprite) continue;
    Vec3 at;
    s.sprite->GetPosition(&at);
    // Each update covers a twentieth of the distance still left, which gives the slowing arrival.
    // After 20 updates about 36 percent remains, so the pace follows the number of updates, not
    // the elapsed time.
    s.sprite->SetPosition(at + (s.target - at) / 20.0f);
    s.sprite->SetAlpha(level);
  }
  return 1;
}

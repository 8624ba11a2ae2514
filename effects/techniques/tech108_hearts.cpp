// Hearts (effect 108): hearts thrown up from every target that fall and bounce away; and the
// bouncing sprite they are made of, which the flame's heart balls use too.
#include <cstdlib>

#include "core/task.h"
#include "effects/techniques/list_score.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace {
// The score only throws hearts; each one then moves on its own through the sprite's update
// callback. Step 0 throws 32 per target, step 1 adds more for half a second and then waits while
// they fall. A heart's motion lives in a BouncerRecord placed in the sprite's fixed-size record,
// hence the size check here. The callback frees both record and sprite at the last bounce.
static_assert(sizeof(BouncerRecord) <= FX_SPRITE_RECORD_BYTES, "a bouncer fits its sprite record");

// The sideways part is scaled to 0.75 to 1 before y is set, so the upward speed keeps its own
// range of about 3.3 to 5.
void ThrowHeart(const Vec3& q) {
  Vec3 v;
  Fx_RandomAxisDirection(&v, 1, 0, 1);
  v = v * ((Fx_Random01() + 3) / 4);
  v.y = (Fx_Random01() + 2) * 5 / 3;
  Fx_SpawnBouncingSprite("heart.spk", "ROTATE", &q, &v);
}
}  // namespace

// Returns null without a file name, when loading fails, or when no record is free; in the last
// case the sprite is released first. A null position or velocity counts as zero. The returned
// sprite releases itself later, so a kept pointer goes stale.
ISprite* Fx_SpawnBouncingSprite(const char* spriteFile, const char* label, const Vec3* position,
                                const Vec3* velocity) {
  if (!spriteFile) return nullptr;
  ISprite* s = LoadSprite(spriteFile, 1);
  if (!s) return nullptr;
  s->SetAnimation(label, FX_FLAGS_LOOP, 0);
  const Vec3 p = position ? *position : Vec3(0, 0, 0);
  s->SetPosition(p);
  BouncerRecord* r = static_cast<BouncerRecord*>(Fx_TakeSpriteRecord(s));
  if (!r) {
    s->Release();
    return nullptr;
  }
  r->durationMs = 4000;
  r->position = p;
  r->velocity = velocity ? *velocity : Vec3(0, 0, 0);
  s->SetUpdateCallback(Fx_BouncingSpriteUpdate, (DWORD_PTR)r);
  return s;
}

BOOL Fx_BouncingSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  BouncerRecord* r = reinterpret_cast<BouncerRecord*>(record);
  const float dt = (float)ms / 1000.0f;
  r->elapsedMs += ms;
  r->velocity.y -= 6 * dt;
  r->position += r->velocity * dt;
  if (r->position.y < 0) {
    r->velocity.x *= 0.9f;
    r->velocity.z *= 0.9f;
    r->position.y = 0;
    r->velocity.y *= -0.7f;
    // Each landing keeps 0.7 of the falling speed, and a rebound under 2 ends the sprite. Hitting
    // the ground at 5 gives 3.5, then about 2.45, then about 1.7, so the third landing is the
    // last.
    if (r->velocity.y < 2.0f) {
      Fx_FreeSpriteRecord(record);
      sprite->Release();
      // Record and sprite are both gone here, so nothing below may run.
      return 0;
    }
  }
  sprite->SetPosition(r->position);
  return 1;
}

namespace {
const char* const kKeepers[] = {"heart.spk", nullptr};

void ThrowAtEveryTarget(const TechListRecord* r) {
  for (DWORD i = 0; i < r->count; ++i) ThrowHeart(r->positions[i] + Vec3(0, 0.4f, 0));
}

int HeartScore(TechListRecord* r, DWORD ms) {
  switch (r->step) {
    case 0:
      TechList_Darken();
      for (DWORD i = 0; i < r->count; ++i) {
        const Vec3 q = r->positions[i] + Vec3(0, 0.4f, 0);
        Fx_ElementLight(1200, q.x, q.y, q.z, 0);
        Fx_ElementLight(1200, q.x, q.y, q.z, 4);
        for (int k = 0; k < 32; ++k) ThrowHeart(q);
      }
      Tech_PlaySound("se108");
      Fx_NextStep(r);
      return 1;
    case 1:
      if (r->stepMs < 500)
        for (DWORD n = Fx_TicksCrossed(50, r->stepMs, ms); n > 0; --n) ThrowAtEveryTarget(r);
      if (Fx_StepWait(r, 3000)) TechList_Brighten();
      return 1;
    default:
      return TechList_Settle(r);
  }
}
}  // namespace

int TechHeart_Frame(TaskSlot* task, UINT message, DWORD ms) { return TechList_Frame(task, message, ms, HeartScore); }
TaskSlot* TechHeart_Create(const Vec3* positions, int n) { return TechList_Create(positions, n, kKeepers, TechHeart_Frame); }
TaskSlot* TechHeart_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechHeart_Create); }

// Sprite bursts (six puffs of a label around a point, drifting), the smoke puff burst and the
// light spark: a glowing sprite thrown with a velocity and a gravity that fades in its second half.
#include <cstring>

#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "media/sprite.h"

using namespace fxparts;

namespace {

// Starts two kinds of effect that end by themselves. A sprite burst is a task: the spawner loads
// its puffs hidden, and Fx_SpriteBurstTask starts each after its own delay, lets it drift and
// releases it when the task is destroyed. A light spark has no task: its sprite carries
// Fx_LightSparkUpdate and a record, and that callback moves and fades the sprite, then frees both.
const char* const kLightSparkFiles[10] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                          "light_o.spk", "light_w.spk", "light_s.spk", "light_w.spk", "light_f.spk"};
const char* const kSparkSizes[4] = {"SS", "S", "M", "L"};

// A puff that has played its label once waits hidden until the burst ends.
BOOL HidePuff(ISprite* sprite, DWORD, DWORD_PTR) {
  sprite->SetVisible(0);
  sprite->SetAnimating(0);
  return 0;
}

}  // namespace

const char* Fx_LightSparkFile(int colour) { return colour >= 0 && colour < 10 ? kLightSparkFiles[colour] : nullptr; }

TaskSlot* Fx_SpawnSpriteBurst(const char* spriteFile, const char* label, float x, float y, float z, float vx,
                              float vy, float vz, float radius) {
  SpriteBurstRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_SpriteBurstTask, &r);
  if (!t) return nullptr;
  r->centre = Vec3(x, y, z);
  r->totalMs = 1800;
  r->radius = radius;
  r->velocity = Vec3(vx, vy, vz);
  // A sprite that fails to load just leaves its puff out. This counts on TakeTask handing out a
  // zeroed record, as neither the missing sprite nor started is cleared here.
  for (int i = 0; i < FX_SPRITE_BURST_COUNT; ++i) {
    SpriteBurstParticle& p = r->particles[i];
    p.startMs = i == 0 ? 0 : (DWORD)Random(600);
    ISprite* s = spriteFile ? LoadSprite(spriteFile, 1) : nullptr;
    if (!s) continue;
    // Flags 0 lack the visible and animating bits of FX_FLAGS_ONCE, so the puff stays hidden until
    // the task switches both on.
    s->SetAnimation(label, 0, 0);
    s->SetEndCallback(HidePuff, 0);
    p.sprite = s;
  }
  return t;
}

int Fx_SpriteBurstTask(TaskSlot* task, UINT message, DWORD ms) {
  SpriteBurstRecord* r = reinterpret_cast<SpriteBurstRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (r)
      for (SpriteBurstParticle& p : r->particles)
        if (p.sprite) p.sprite->Release();
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  if (task->elapsed > r->totalMs) return 0;
  for (SpriteBurstParticle& p : r->particles) {
    if (!p.sprite) continue;
    if (p.started) {
      Vec3 at;
      p.sprite->GetPosition(&at);
      p.sprite->SetPosition(at + r->velocity * ((float)ms / 1000.0f));
    } else if (task->elapsed >= p.startMs) {
      Vec3 d;
      Fx_RandomDirection(&d);
      // The velocity is not applied to the centre, so a puff that starts late still appears around
      // the original point.
      p.sprite->SetPosition(r->centre + d * r->radius);
      p.sprite->SetVisible(1);
      p.sprite->SetAnimating(1);
      p.started = 1;
    }
  }
  return 1;
}

TaskSlot* Fx_SpawnSmoke(float x, float y, float z, float vx, float vy, float vz) {
  return Fx_SpawnSpriteBurst("smoke_s.spk", "SMOKE", x, y, z, vx, vy, vz, 0.25f);
}

TaskSlot* Fx_SetSpriteBurstBlend(TaskSlot* burst, DWORD blend, int alpha) {
  // The proc is compared because user is about to be read as a burst's record. The argument is
  // returned in each case, null included, so the call can be wrapped around a spawn.
  if (!burst || burst->proc != Fx_SpriteBurstTask || !burst->user) return burst;
  SpriteBurstRecord* r = reinterpret_cast<SpriteBurstRecord*>(burst->user);
  for (SpriteBurstParticle& p : r->particles)
    if (p.sprite) {
      p.sprite->SetBlendMode(blend);
      p.sprite->SetAlpha(alpha);
    }
  return burst;
}

ISprite* Fx_SpawnLightSpark(DWORD durationMs, const Vec3* position, float vx, float vy, float vz, float ax, float ay,
                            float az, int colour, int size) {
  const char* file = Fx_LightSparkFile(colour);
  if (!file) return nullptr;
  ISprite* s = LoadSprite(file, 1);
  if (!s) return nullptr;
  // Without its label the sprite would never run its update, and so never free itself.
  if (!s->SetAnimation(kSparkSizes[size < 0 ? 0 : (size > 3 ? 3 : size)], FX_FLAGS_LOOP, 0)) {
    s->Release();
    return nullptr;
  }
  const Vec3 p = position ? *position : Vec3(0, 0, 0);
  s->SetPosition(p);
  if (colour == 8) {
    s->SetBlendMode(SPRITE_BLEND_SUB);
    s->SetAlpha(240);
  }
  MoverRecord* r = static_cast<MoverRecord*>(Fx_TakeSpriteRecord(s));
  r->durationMs = durationMs;
  r->position = p;
  r->velocity = Vec3(vx, vy, vz);
  r->acceleration = Vec3(ax, ay, az);
  s->SetUpdateCallback(Fx_LightSparkUpdate, (DWORD_PTR)r);
  return s;
}

BOOL Fx_LightSparkUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  if (Fx_IsPaused()) return 1;
  MoverRecord* r = reinterpret_cast<MoverRecord*>(record);
  r->elapsedMs += ms;
  if (r->elapsedMs > r->durationMs) {
    // The record goes first, while the sprite whose pool slot it belongs to is still held.
    Fx_FreeSpriteRecord(record);
    sprite->Release();
    return 0;
  }
  const float dt = (float)ms / 1000.0f;
  // Velocity is stepped before position: from rest with an acceleration of 10, a 100 ms step gives
  // velocity 1 and moves the spark by 0.1.
  r->velocity += r->acceleration * dt;
  r->position += r->velocity * dt;
  sprite->SetPosition(r->position);
  // A half of 0 ms (a life under 2 ms) has no fading half.
  const DWORD h = r->durationMs / 2;
  const DWORD e = r->elapsedMs;
  // With a life of 1000 ms, h is 500, and at 750 ms the alpha is 255 - 250 * 255 / 500 = 128. The
  // 64-bit product keeps a long life from overflowing.
  sprite->SetAlpha(h == 0 || e <= h ? 255 : (INT)(255 - (int64_t)(e - h) * 255 / h));
  return 1;
}

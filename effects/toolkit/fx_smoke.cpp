// The smoke stream the battle starts for item and simple attacks (one point to another, fixed or
// sweeping round the target; it holds the effect-running flag) and the boom shot that flies
// trailing red smoke and bursts at its end.
#include <cstring>

#include "core/files.h"
#include "core/settings.h"
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "media/sound.h"
#include "media/sprite.h"

using namespace fxparts;

namespace {

// Sends smoke sprites from one point toward another, either at a fixed target or sweeping round
// it, and separately flies a smoking shot to its end. Fx_SmokePuffs fills a record and raises the
// running flag; Fx_SmokePuffTask then moves the emitter, emits puffs at a rate set by the
// distance, and lowers the flag on destroy. While the flag is up no second stream starts. Fx_Boom
// neither checks nor sets it, so shots can overlap a stream or each other.
struct SmokeColour {
  const char* file;
  DWORD alpha;
};
// The order matches the colour numbers passed by the four wrappers below; numbers outside 0 to 2
// fall to the last entry.
const SmokeColour kSmokeColours[4] = {{"smoke_r.spk", 250}, {"smoke_g.spk", 110}, {"smoke_s.spk", 240},
                                      {"smoke_p.spk", 180}};

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Vec3 RandomDirection() {
  const float a = RandomRadians(360), e = RandomRadians(360);
  return Direction(a, e);
}

void PlayStartSounds() {
  // DirectSound counts attenuation in hundredths of a decibel: a setting of 100 gives 0, 50 gives
  // -5000 and 0 gives -10000.
  const LONG attenuation = (LONG)g_SoundVolume * 100 - 10000;
  DS_PlayFile(ResolvePath(PATH_SOUND, "se063"), attenuation, nullptr, nullptr);
  DS_PlayFile(ResolvePath(PATH_SOUND, "se064"), attenuation, nullptr, nullptr);
}

// The puff starts at A and heads for a point scattered round the emitter. Scatter, braking and
// lift grow with the distance, so near and far streams keep a similar shape: at distance 10 they
// are 2, 6 and 5.
void SmokePuff(const SmokePuffRecord* r) {
  const Vec3 q = r->emitter + RandomDirection() * (0.2f * r->distance);
  const Vec3 v = (q - r->A) * 1.5f;
  const Vec3 acc = Vec3_Normalize(v) * (-0.6f * r->distance) + Vec3(0, 0.5f * r->distance, 0);
  ISprite* s = Fx_SpawnMoving(r->spriteFile, "SMOKE", &r->A, v.x, v.y, v.z, acc.x, acc.y, acc.z);
  if (s) s->SetAlpha((INT)r->alpha);
}

// The puff leaves the shot backward, since back is the unit vector toward the start. The constants
// are those of SmokePuff for a distance of 1.5: scatter 0.3, braking 0.9, lift 0.75.
void BoomPuff(const BoomRecord* r) {
  const Vec3 q = r->current + r->back + RandomDirection() * 0.3f;
  const Vec3 s = r->current + RandomDirection() * 0.04f;
  const Vec3 v = (q - s) * 1.5f;
  const Vec3 acc = Vec3_Normalize(v) * -0.9f + Vec3(0, 0.75f, 0);
  Fx_SpawnMoving("smoke_r.spk", "SMOKE", &s, v.x, v.y, v.z, acc.x, acc.y, acc.z);
}

}  // namespace

void SmokePuffRecord_Init(SmokePuffRecord* r) {
  const Vec3 zero(0, 0, 0);
  r->emitter = r->A = r->B = r->left = r->right = zero;
}

void BoomRecord_Init(BoomRecord* r) {
  const Vec3 zero(0, 0, 0);
  r->A = r->B = r->current = r->back = zero;
}

// Time between puffs, shorter the farther the smoke has to travel: 10 ms at distance 3.5, and
// never under 5 ms, which is reached at 7.
DWORD Fx_SmokePeriod(float distance, DWORD totalMs) {
  // In float first: two points that coincide give an infinite period, which must not reach an
  // integer; held at the stream's life it emits nothing.
  float p = 35.0f / distance;
  // Written as a negated comparison so that NaN enters the branch too; it becomes the stream's
  // whole life.
  if (!(p >= 5.0f)) p = p != p ? (float)totalMs : 5.0f;
  if (p > (float)totalMs) p = (float)totalMs;
  return (DWORD)p;
}

TaskSlot* Fx_SmokePuffs(Vec3 a, Vec3 b, int mode, int colour) {
  if (Fx_IsRunning()) return nullptr;
  SmokePuffRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_SmokePuffTask, &r);
  if (!t) return nullptr;
  SmokePuffRecord_Init(r);
  const SmokeColour& c = kSmokeColours[colour >= 0 && colour < 3 ? colour : 3];
  r->mode = mode != 0;
  r->total = r->mode ? 2500 : 1800;
  r->A = a;
  r->B = r->emitter = b;
  r->distance = Vec3_Length(b - a);
  const Vec3 d = b - a;
  // The sweep's end points lie at right angles to the line of fire on the horizontal plane, as far
  // from b as a is on that plane. For d = (4, 0, 0) they are b + (0, 0, 4) and b + (0, 0, -4).
  r->left = b + Vec3(-d.z, 0, d.x);
  r->right = b + Vec3(d.z, 0, -d.x);
  std::strncpy(r->spriteFile, c.file, sizeof r->spriteFile - 1);
  r->alpha = c.alpha;
  r->keeper = LoadSprite(r->spriteFile, 1);
  if (r->keeper) r->keeper->SetVisible(0);
  Fx_SetRunning(1);
  return t;
}

TaskSlot* Fx_SmokeRed(Vec3 from, Vec3 to, int mode) { return Fx_SmokePuffs(from, to, mode, 0); }
TaskSlot* Fx_SmokeGreen(Vec3 from, Vec3 to, int mode) { return Fx_SmokePuffs(from, to, mode, 1); }
TaskSlot* Fx_SmokeGrey(Vec3 from, Vec3 to, int mode) { return Fx_SmokePuffs(from, to, mode, 2); }
TaskSlot* Fx_SmokePurple(Vec3 from, Vec3 to, int mode) { return Fx_SmokePuffs(from, to, mode, 3); }

int Fx_SmokePuffTask(TaskSlot* task, UINT message, DWORD ms) {
  SmokePuffRecord* r = reinterpret_cast<SmokePuffRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (r && r->keeper) r->keeper->Release();
    std::free(r);
    task->user = 0;
    // Pairs with the call at the end of Fx_SmokePuffs; without it no further stream could start.
    Fx_SetRunning(0);
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  const DWORD t = task->elapsed;
  if (t > r->total) return 0;
  // Waits for the first update, so the sounds begin with the smoke and play once.
  if (!r->soundPlayed) {
    r->soundPlayed = 1;
    PlayStartSounds();
  }
  // Half a second out to the left, a full second across to the right and half a second back. At
  // 1000 ms the emitter passes over the target again.
  if (r->mode) {
    if (t <= 500)
      r->emitter = Lerp(r->B, r->left, (float)t / 500.0f);
    else if (t <= 1500)
      r->emitter = Lerp(r->left, r->right, (float)(t - 500) / 1000.0f);
    else if (t <= 2000)
      r->emitter = Lerp(r->right, r->B, (float)(t - 1500) / 500.0f);
    else
      r->emitter = r->B;
    // Measured again at each step because the emission period and the puffs' speed both depend on
    // it.
    r->distance = Vec3_Length(r->emitter - r->A);
  }
  // Emission stops 500 ms before the end: at 1300 ms for a fixed stream and at 2000 ms, when the
  // sweep is over, for a moving one. Both totals exceed 500, so the unsigned subtraction cannot
  // wrap.
  if (t < r->total - 500)
    for (DWORD n = Fx_TicksCrossed(Fx_SmokePeriod(r->distance, r->total), t, ms); n > 0; --n) SmokePuff(r);
  return 1;
}

TaskSlot* Fx_Boom(Vec3 from, Vec3 to) {
  BoomRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_BoomTask, &r);
  if (!t) return nullptr;
  BoomRecord_Init(r);
  // The shot takes 100 ms per unit of distance, so 12 units last 1200 ms.
  r->duration = (DWORD)(Vec3_Length(to - from) * 100.0f);
  r->A = r->current = from;
  r->B = to;
  r->back = Vec3_Normalize(from - to);
  r->spread = 1.5f;
  return t;
}

int Fx_BoomTask(TaskSlot* task, UINT message, DWORD ms) {
  BoomRecord* r = reinterpret_cast<BoomRecord*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  const DWORD t = task->elapsed;
  if (t > r->duration) {
    // Bursts at the target itself, not at current, which may have stopped short of it on the last
    // step.
    for (int i = 0; i < 2; ++i) Fx_SpawnSpriteBurst("boom01a.spk", "BOOM", r->B.x, r->B.y, r->B.z, 0, 0, 0, 0.5f);
    return 0;
  }
  r->current = Lerp(r->A, r->B, (float)t / (float)r->duration);
  for (DWORD n = Fx_TicksCrossed(10, t, ms); n > 0; --n) BoomPuff(r);
  return 1;
}

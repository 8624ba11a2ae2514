// Flame (effect id 14): twelve balls thrown in high arcs onto the targets' ground, fireballs
// streaming fire sparks or, for the player characters, every fourth a heart; and the fire-spark
// source the area and juggle effects share.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

// Set by Hits when the damage labels go out, so that they go out once, and cleared by Destroy for
// the next run. It lives outside the record, so it has to be reset by hand.
DWORD g_FlameDamageShown = 0;

namespace {
constexpr float kDegree = 3.14159265358979f / 180.0f;
const char* const kPreloaded[4] = {"light_f.spk", "flame2.spk", "heart.spk", "smoke_s.spk"};

// The hit window's ticks counted in plain unsigned words: at the first update past the first
// landing the time before the frame wraps round, which counts that update as a tick.
DWORD HitTicks(DWORD period, DWORD sinceFirst, DWORD ms) {
  // A frame at least one period long counts whole periods: 250 ms with a period of 100 gives 2. A
  // shorter one gives 1 if it crossed a multiple of the period: from 189 to 205 it crossed 200.
  // The period must not be 0, which Hits ensures.
  if (ms >= period) return ms / period;
  const uint32_t before = (uint32_t)sinceFirst - (uint32_t)ms;
  return (uint32_t)sinceFirst / period != before / period ? 1 : 0;
}

Vec3 HorizontalDirection() {
  Vec3 h;
  Fx_RandomAxisDirection(&h, 1, 0, 1);
  return h;
}

// Player characters (sprite numbers below 9, taken unsigned) chant; everybody else loops its
// own motions and throws fireballs only.
bool Chants(const TechFlameRecord* r) { return (DWORD)TechSpriteNumber(Tech_Caster(r)) < 9; }

void Land(TechFlameRecord* r, int i) {
  const Vec3& d = r->dest[i];
  // Kind 0 is the heart ball; every other kind lands as fire.
  if (r->kind[i] == 0) {
    Fx_SpawnFlashRing(d.x, d.y, d.z, 0, 1, 0, 1.0f, 0);
    Fx_SpawnFlashRing(d.x, d.y, d.z, 0, 1, 0, 1.0f, 6);
    for (int k = 0; k < 16; ++k) {
      const Vec3 h = HorizontalDirection();
      // The sum is a float before the division, so nothing is truncated: the sideways factor runs
      // from 0.75 to 1 and the upward speed from about 3.3 to 5.
      const float s = (3 + Fx_Random01()) / 4;
      const Vec3 v(h.x * s, (2 + Fx_Random01()) * 5 / 3, h.z * s);
      const Vec3 at = d + Vec3(0, 0.4f, 0);
      Fx_SpawnBouncingSprite("heart.spk", "ROTATE", &at, &v);
    }
    Tech_PlaySound("se062");
    Tech_PlaySound("se060");
  } else {
    Fx_SpawnFlashRing(d.x, d.y, d.z, 0, 1, 0, 1.0f, 5);
    Fx_SpawnFlashRing(d.x, d.y, d.z, 0, 1, 0, 1.0f, 0);
    Fx_SpawnLabelled("flame2.spk", "FLAME", &d);
    Tech_PlaySound("se064");
    Tech_PlaySound("se063");
  }
  FxCam_Shake(500, 0.5f);
}

void Hits(TechFlameRecord* r, DWORD ms) {
  // Opens with the landing of ball 0. The labels come before the test for the window's end, so a
  // long frame that jumps over the whole window still shows them.
  if (r->stepMs <= r->firstLanding) return;
  if (!g_FlameDamageShown) {
    g_FlameDamageShown = 1;
    for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
  }
  if (r->stepMs >= r->lastLanding) return;
  const DWORD window = r->lastLanding - r->firstLanding;
  // Splits the window into six periods: 3600 ms gives 600. The subtraction above cannot wrap,
  // because the two returns have proved lastLanding the greater. The minimum of 1 protects the
  // divisions in HitTicks.
  const DWORD period = window / 6 > 0 ? window / 6 : 1;
  const DWORD n = HitTicks(period, r->stepMs - r->firstLanding, ms);
  // One impact for each tick and target: two ticks on three targets make six.
  for (DWORD k = 0; k < n * r->nTargets; ++k) Tech_Impact();
}
}  // namespace

void Fx_SpawnSmokePuffs(DWORD ms, Vec3 p, DWORD period, DWORD stepMs, DWORD dt, int smoke) {
  // The count comes from the time crossed, not from the frames, so the density stays the same at
  // any frame rate. Each spark starts 0.2 to the side of p and flies mainly upward, its sideways
  // part drawn separately.
  for (DWORD n = Fx_TicksCrossed(period, stepMs, dt); n > 0; --n) {
    const Vec3 h1 = HorizontalDirection(), h2 = HorizontalDirection();
    const Vec3 at = p + h1 * 0.2f;
    const Vec3 v = (Vec3(0, 1, 0) + h2 * 0.5f) * (0.5f + Fx_Random01());
    Fx_SpawnLightSpark(ms, &at, v.x, v.y, v.z, 0, 1, 0, 9, Random(3));
  }
  // The flying balls pass 0 and leave sparks alone; the juggle's burning passes 1 and adds a smoke
  // burst each 200 ms.
  if (!smoke) return;
  for (DWORD n = Fx_TicksCrossed(200, stepMs, dt); n > 0; --n) {
    if (TaskSlot* b = Fx_SpawnSpriteBurst("smoke_s.spk", "SMOKE", p.x, p.y + 0.7f, p.z, 0, 1, 0, 0.5f))
      Fx_SetSpriteBurstBlend(b, 3, 220);
  }
}

TechFlameRecord* TechFlameRecord_Init(TechFlameRecord* r) { return r; }

void TechFlame_MoveProjectiles(TechFlameRecord* r, DWORD t, DWORD ms) {
  for (int i = 0; i < 12; ++i) {
    // A flight time of 0 marks a ball that has landed, so Land runs once for each ball. Launch
    // times count from the start of step 2, whose clock comes in as t.
    if (r->launchMs[i] > t || r->flightMs[i] == 0) continue;
    if (t - r->launchMs[i] > r->flightMs[i]) {
      r->flightMs[i] = 0;
      Land(r, i);
      continue;
    }
    if (!r->whooshPlayed[i]) {
      Tech_PlaySound("se082");
      r->whooshPlayed[i] = 1;
    }
    const float u = (float)(t - r->launchMs[i]) / (float)r->flightMs[i];
    const Vec3 l = r->start + (r->dest[i] - r->start) * u;
    // The square is 1 at both ends and 0 halfway, which bends the height into a parabola. With a
    // start height of 0.4 and an apex of 5.2, u = 0.25 gives 4.0 and u = 0.5 gives 5.2. At u = 1
    // the height is that of the start again, while x and z have reached dest.
    const float arc = (1 - 2 * u) * (1 - 2 * u);
    r->pos[i] = Vec3(l.x, r->apex[i].y - (r->apex[i].y - r->start.y) * arc, l.z);
    if (r->kind[i] == 0) {
      // At most one heart a frame, however many 15 ms marks it crossed; the fire trail below makes
      // up for all of them.
      if (Fx_TicksCrossed(15, t, ms)) Fx_SpawnLabelled("heart.spk", "ROTATE", &r->pos[i]);
    } else {
      Fx_SpawnSmokePuffs(200, r->pos[i], 3, t, ms, 0);
    }
  }
}

static void Destroy(TaskSlot* task) {
  TechFlameRecord* r = reinterpret_cast<TechFlameRecord*>(task->user);
  g_FlameDamageShown = 0;
  if (r) {
    // The record is reached through the task, so its sprites are given back before Tech_Destroy.
    for (ISprite*& s : r->preloaded) Tech_Release(&s);
  }
  Tech_Destroy(task);
}

int TechFlame_Frame(TaskSlot* task, UINT message, DWORD ms) {
  // Destruction is answered before Tech_FrameHead gets the message. From there on, a return of 0
  // ends the effect and 1 keeps it going.
  if (message == TASK_DESTROY) {
    Destroy(task);
    return 0;
  }
  TechFlameRecord* r = static_cast<TechFlameRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  ISprite* a = Tech_Caster(r);
  switch (r->step) {
    case 0: {
      TechSolo_BeginChant(a);
      if (Chants(r))
        Fx_PlayAria(a, 9);
      else
        Fx_PlayLabel(a, "ARIA1", 1);
      Fx_ElementAura(r->start.x, r->start.y, r->start.z, 6);
      Fx_NextStep(r);
      break;
    }
    case 1: {
      if (!Fx_StepWait(r, 800)) break;
      if (Chants(r)) {
        Tech_PlaySound("f33");
        Fx_PlayCast(a, 9);
      } else {
        Fx_PlayLabel(a, "CAST1", 1);
      }
      Vec3 c;
      Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
      // Points from the targets' centre to the caster; the camera looks 2 units along it and 2
      // above the centre, which brings the caster's side into view.
      const Vec3 u = Vec3_Normalize(Tech_UnitPosition(a) - c);
      const Vec3 at = c + Vec3(0, 2, 0) + u * 2.0f;
      FxCam_MoveTo(800, &at, FxCam_GetYaw() + 15 * kDegree, FxCam_GetPitch() - 10 * kDegree, FxCam_GetDistance(), 0);
      break;
    }
    case 2:
      Hits(r, ms);
      TechFlame_MoveProjectiles(r, r->stepMs, ms);
      // Leaves 1500 ms after ball 11 lands for the last flashes and bouncing hearts.
      Fx_StepWait(r, r->lastLanding + 1500);
      break;
    case 3:
      if (!Fx_StepWait(r, 500)) break;
      Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
      Tech_BackToBattle(300);
      break;
    default:
      if (r->stepMs <= 500) break;
      FxCam_ResetToBattle();
      return 0;
  }
  return 1;
}

TaskSlot* TechFlame_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                          int casterPair) {
  TaskSlot* task = nullptr;
  TechFlameRecord* r = static_cast<TechFlameRecord*>(
      Tech_Begin(&task, sizeof(TechFlameRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechFlameRecord_Init(r);
  Fx_RandomSpread(r->launchMs, 3600, 12);
  ISprite* a = Tech_Caster(r);
  r->start = Tech_UnitPosition(a) + Vec3(0, TechSpriteNumber(a) == 66 ? 4.0f : 0.4f, 0);
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, targets, nTargets);
  const bool chants = Chants(r);
  for (int i = 0; i < 12; ++i) {
    // A chanting caster throws hearts as balls 0, 4 and 8; for the others all twelve are fire.
    r->kind[i] = chants ? (DWORD)(i % 4) : 1;
    const Vec3 h = HorizontalDirection();
    r->dest[i] = c + h * (4.5f * Fx_Random01());
    r->apex[i] = (r->start + r->dest[i]) / 2 + Vec3(0, 5, 0);
    // The flight takes 60 ms for each unit of the two straight legs over the apex. A throw across
    // 8 units on level ground has legs of 6.4 each and takes about 768 ms. The lower limit of 60
    // keeps the time away from 0, which would mean landed.
    const float legs = Vec3_Length(r->apex[i] - r->start) + Vec3_Length(r->dest[i] - r->apex[i]);
    const DWORD flight = (DWORD)(60 * legs);
    r->flightMs[i] = flight < 60 ? 60 : flight;
  }
  // The hit window is bounded by balls 0 and 11, whatever the flight times of those between them.
  r->firstLanding = r->launchMs[0] + r->flightMs[0];
  r->lastLanding = r->launchMs[11] + r->flightMs[11];
  for (int i = 0; i < 4; ++i) r->preloaded[i] = Tech_LoadHidden(kPreloaded[i]);
  return Tech_Finish(task, r, TechFlame_Frame);
}

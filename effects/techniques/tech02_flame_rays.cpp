// Flame rays (effect id 2): the caster fades out, reappears between the two sides, chants and
// sends three jagged bands of orange light sixteen units over the ground; three hits on every
// target, then the caster fades back home. The bands are single textured triangles.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// The sprites for colour codes 0, 3 and 5, which SparkFountain picks from.
const char* const kPreloaded[3] = {"light_r.spk", "light_y.spk", "light_o.spk"};

// The first corner has its own colour, which lets a band be drawn with one highlighted corner.
// Fx_FlameBandUpdate then runs the fade on each frame.
TaskSlot* BandTriangle(DWORD lifetime, const Vec3& a, const Vec3& b, const Vec3& c, const float uv[3][2],
                       DWORD firstColour, DWORD colour) {
  TriangleParams p;
  TriangleParams_Init(&p, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, firstColour, colour, colour, 0, uv[0][0],
                      uv[0][1], uv[1][0], uv[1][1], uv[2][0], uv[2][1], 2, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, lifetime,
                      nullptr);
  return FxPrim_CreateTriangle(&p, Fx_FlameBandUpdate, "effect06.bmp");
}

// Fire sparks thrown up from the caster's place on the path without Direct3D.
void SparkFountain(const Vec3& c) {
  static const int kColours[3] = {0, 3, 5};
  Vec3 d;
  Fx_RandomDirection(&d);
  // The added upward unit tips the random direction, so a direction of length one cannot end up
  // pointing down.
  const Vec3 v = (d + Vec3(0, 1, 0)) * (4 + 4 * Fx_Random01());
  Fx_SpawnLightSpark(400, &c, v.x, v.y, v.z, 0, 0, 0, kColours[Random(3)], Random(3));
}
}  // namespace

// Fades a triangle evenly to nothing and returns 0 once its lifetime has passed. At 750 of 1500 ms
// the alpha is 127.
int Fx_FlameBandUpdate(TaskSlot* task, EffectPrimitive* triangle, DWORD) {
  TriangleRecord* t = static_cast<TriangleRecord*>(triangle);
  const DWORD life = t->params.lifetimeMs;
  // Tested before the division, so the remaining share cannot go below zero and the cast to an
  // unsigned value stays valid.
  if (task->elapsed > life) return 0;
  const float left = life ? 1.0f - (float)task->elapsed / (float)life : 0.0f;
  const DWORD alpha = (DWORD)(left * 255.0f) << 24;
  // Only the top byte is replaced. The bands are created with an alpha of zero and get their
  // opacity here, computed from the elapsed time and not from the previous frame.
  for (DWORD& c : t->params.colour) c = alpha | (c & 0xFFFFFF);
  return 1;
}

// Builds an upright quad of height h over the line from s to e, out of two triangles that share
// the diagonal from s to the top of e. Returns the last triangle created, or null if none was.
TaskSlot* Fx_FlameBand(DWORD lifetime, Vec3 s, Vec3 e, float h, DWORD colour) {
  static const float kFirst[3][2] = {{0, 0}, {1, 0}, {0, 0.5f}};
  static const float kSecond[3][2] = {{1, 0}, {0, 0.5f}, {1, 0.5f}};
  const Vec3 up(0, h, 0), st = s + up, et = e + up;
  colour &= 0xFFFFFF;
  TaskSlot* last = nullptr;
  // The quad is laid down twice, once in plain colour and once with a white first corner: the top
  // of s in one triangle, the top of e in the other.
  for (DWORD first : {colour, (DWORD)0xFFFFFF}) {
    if (TaskSlot* t = BandTriangle(lifetime, st, et, s, kFirst, first, colour)) last = t;
    if (TaskSlot* t = BandTriangle(lifetime, et, s, e, kSecond, first, colour)) last = t;
  }
  return last;
}

// Splits the way into as many pieces as it has whole units and shifts the inner joints by a random
// half unit in x and z. The last piece ends exactly at b, and each piece starts where the one
// before it ended, so the band has no gaps.
TaskSlot* Fx_FlameBandPath(DWORD lifetime, Vec3 a, Vec3 b, float h, DWORD colour) {
  int n = (int)Vec3_Length(b - a);
  // A way shorter than one unit would give no pieces and a division by zero; it becomes one
  // straight band.
  if (n < 1) n = 1;
  const Vec3 step = (b - a) / (float)n;
  Vec3 from = a;
  TaskSlot* last = nullptr;
  for (int k = 0; k < n; ++k) {
    Vec3 to = b;
    if (k < n - 1) {
      Vec3 jitter;
      Fx_RandomAxisDirection(&jitter, 1, 0, 1);
      to = a + step * (float)k + jitter * 0.5f;
    }
    if (TaskSlot* t = Fx_FlameBand(lifetime, from, to, h, colour)) last = t;
    from = to;
  }
  return last;
}

// Spreads the rays evenly from a random start angle, so three rays stand 120 degrees apart. With a
// count of zero the loop is not entered, and the division in its step is not reached.
TaskSlot* Fx_FlameRays(DWORD lifetime, float x, float y, float z, DWORD count) {
  Fx_SpawnFlashRing(x, y, z, 0, 1, 0, 1.0f, 5);
  Fx_SpawnFlashRing(x, y, z, 0, 1, 0, 1.0f, 6);
  const Vec3 p(x, y, z);
  float a = (float)Random(360) * kPi / 180.0f;
  TaskSlot* last = nullptr;
  for (DWORD i = 0; i < count; ++i, a += 2 * kPi / (float)count) {
    const Vec3 end = p + Vec3(std::cos(a), 0, std::sin(a)) * 16.0f;
    if (TaskSlot* t = Fx_FlameBandPath(lifetime, p, end, 2.5f, 0xFF7F33)) last = t;
  }
  return last;
}

static void Destroy(TaskSlot* task) {
  FlameRaysRecord* r = reinterpret_cast<FlameRaysRecord*>(task->user);
  if (r) {
    Tech_Release(&r->texture);
    for (ISprite*& s : r->preloaded) Tech_Release(&s);
  }
  Tech_Destroy(task);
}

// A script with its own step switch instead of a score: it returns 1 while it runs and 0 from the
// last step.
int TechFlameRays_Frame(TaskSlot* task, UINT message, DWORD ms) {
  if (message == TASK_DESTROY) {
    Destroy(task);
    return 0;
  }
  FlameRaysRecord* r = static_cast<FlameRaysRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  ISprite* caster = Tech_Caster(r);
  // Read again on each update, so it follows the caster: in step 1 it is still the home position,
  // and from step 2 on the place between the sides, where the rays start.
  const Vec3 c = Tech_UnitPosition(caster);
  switch (r->step) {
    case 0:
      Fx_PlayLabel(caster, "FADEOUT", 0);
      Fx_NextStep(r);
      break;
    case 1: {
      if (!Fx_StepWait(r, 300)) break;
      // Must be stored before the caster is moved, since step 8 puts it back here.
      r->home = c;
      Vec3 at = r->home;
      // Without targets there is no middle to find, so the caster reappears where it stood.
      // Otherwise the place is halfway between the group centres: x of 8 and -2 gives 3.
      if (r->nTargets > 0) {
        Vec3 tc, cc;
        Fx_GetGroupCenter(&tc, nullptr, r->targets, (int)r->nTargets);
        Fx_GetGroupCenter(&cc, nullptr, r->casters, (int)r->nCasters);
        at = (tc + cc) / 2;
        if (caster) caster->SetPosition(at);
      }
      Tech_CameraTo(300, at, 1);
      Fx_PlayLabel(caster, "FADEIN", 0);
      break;
    }
    case 2:
      if (!Fx_StepWait(r, 300)) break;
      Tech_PlaySound("se076");
      Fx_PlayLabel(caster, "STAND", 1);
      Fx_PlayAria(caster, 6);
      Fx_ElementLightAtUnit(2200, caster, 5);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 0, 0);
      Fx_SpawnTwinkleBurstAtUnit(caster, 1, 0, 3);
      Fx_SpawnFlashAtUnit(caster, 1, 0, 5);
      Tech_CameraTo(1000, c, 0);
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      break;
    case 3:
      if (!Fx_StepWait(r, 1000)) break;
      Fx_SpawnFlashAtUnit(caster, 1, 0, 5);
      Tech_PlaySound("a32");
      break;
    case 4:
      if (Fx_StepWait(r, 1200)) Fx_PlayCast(caster, 6);
      break;
    case 5:
      if (Fx_StepWait(r, 400)) Tech_PlaySound("a30");
      break;
    case 6:
      if (!Fx_StepWait(r, 500)) break;
      for (const char* s : {"se062", "se077", "se078", "se079"}) Tech_PlaySound(s, 100);
      for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
      if (Fx_Is3D()) Fx_FlameRays(1500, c.x, c.y, c.z, 3);
      FxCam_ShakeUnits(1800, 0.8f, r->targets, (int)r->nTargets);
      break;
    case 7:
      if (r->stepMs < 1500) {
        // Without Direct3D the rays are not drawn, so a spark every 10 ms stands in for their 1500
        // ms.
        if (!Fx_Is3D())
          for (DWORD n = Fx_TicksCrossed(10, r->stepMs, ms); n > 0; --n) SparkFountain(c);
        // The ticks at 450, 900 and 1350 ms lie inside the limit and the one at 1800 does not, so
        // each target gets three impacts; two targets make six.
        for (DWORD n = Fx_TicksCrossed(450, r->stepMs, ms) * r->nTargets; n > 0; --n) Tech_Impact();
      }
      if (Fx_StepWait(r, 1800)) Fx_PlayLabel(caster, "FADEOUT", 0);
      break;
    case 8:
      if (!Fx_StepWait(r, 300)) break;
      // Done after the 300 ms fade-out, so the jump home is not seen.
      if (caster) caster->SetPosition(r->home);
      Fx_PlayLabel(caster, "FADEIN", 0);
      Tech_BackToBattle(300);
      break;
    default:
      if (!Fx_StepWait(r, 300)) break;
      // Leaves no end callback on the caster's sprite, which outlives this effect.
      if (caster) caster->SetEndCallback(nullptr, 0);
      Tech_RestoreSix(r);
      return 0;
  }
  return 1;
}

TaskSlot* TechFlameRays_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                              int casterPair) {
  TaskSlot* task = nullptr;
  FlameRaysRecord* r = static_cast<FlameRaysRecord*>(
      Tech_Begin(&task, sizeof(FlameRaysRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  r->texture = Tech_LoadTexture("effect06.bmp");
  // Only the spark fountain uses these light sprites, and it runs only without Direct3D.
  if (!Fx_Is3D())
    for (int i = 0; i < 3; ++i) r->preloaded[i] = Tech_LoadHidden(kPreloaded[i]);
  return Tech_Finish(task, r, TechFlameRays_Frame);
}

// Arhat (effect id 21): two apparitions beside the targets, ten orbs lit on a circle facing the
// camera that wind up, shoot at the ground around the targets and burst there, every other
// burst a hit on each target.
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
const char* const kPreloaded[3] = {"explode02.spk", "light_b.spk", "light_o.spk"};

Vec3 HorizontalDirection() {
  Vec3 h;
  Fx_RandomAxisDirection(&h, 1, 0, 1);
  return h;
}

// ceil(min(e, 2000) / 200): the orbs that have come in, one every 200 ms.
int OrbsDue(DWORD e) {
  // The clamp limits the result to the ten orbs of the arrays. 0 gives 0, 1 to 200 give 1, 201
  // gives 2, and 1801 onwards gives 10.
  const DWORD m = e < 2000 ? e : 2000;
  return (int)((m + 199) / 200);
}

void Place(ISprite* s, const Vec3& p) {
  if (s) s->SetPosition(p);
}
void SetAlpha(ISprite* s, int a) {
  if (s) s->SetAlpha(a);
}

// Starts fully transparent, and the steps raise the alpha afterwards. A failed load gives null,
// which callers must allow for.
ISprite* Apparition(const char* file, const char* label, const Vec3& at) {
  ISprite* s = LoadSprite(file, 1);
  if (!s) return nullptr;
  s->SetAnimation(label, FX_FLAGS_LOOP, 0);
  s->SetPosition(at);
  s->SetAlpha(0);
  return s;
}

void Burst(TechArhatRecord* r, int i) {
  // Set before anything else, as UpdateOrbs tests it to let each orb burst once.
  r->orbHit[i] = 1;
  if (i == 0)
    for (DWORD j = 0; j < r->nTargets; ++j) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)j);
  // Counts bursts across all orbs: the 1st, 3rd, 5th, 7th and 9th score, so ten orbs make five
  // impacts per target.
  if (++r->hitCount % 2 == 1)
    for (DWORD j = 0; j < r->nTargets; ++j) Tech_Impact();
  Vec3& p = r->orbPos[i];
  // Writes through to the orb's stored position, so the effects sit on the ground. The orb keeps
  // moving and sinks below 0 again, where orbHit then holds back both a second burst and the
  // puffs.
  p.y = 0;
  Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 1, 0, 1.0f, 2);
  Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 1, 0, 1.0f, 6);
  Fx_SpawnSpriteBurst("explode02.spk", "EXPLODE", p.x, p.y, p.z, 0, 0, 0, 0.4f);
  for (int k = 0; k < 12; ++k) {
    Vec3 d;
    Fx_RandomDirection(&d);
    const Vec3 v = d * (6 + 6 * Fx_Random01());
    const int colour = Random(2) == 0 ? 6 : 2;
    Fx_SpawnLightSpark(400, &p, v.x, v.y, v.z, 0, 0, 0, colour, Random(3));
  }
  FxCam_Shake(500, 0.5f);
  Tech_PlaySound("se060");
  Tech_PlaySound("se064");
}
}  // namespace

TechArhatRecord* TechArhatRecord_Init(TechArhatRecord* r) { return r; }

void TechArhat_RotateY(Vec3* out, const Vec3* v, float b) {
  // Turns about the vertical axis and leaves y alone; with b at 90 degrees, (1, 0, 0) becomes (0,
  // 0, -1).
  const float c = std::cos(b), s = std::sin(b);
  *out = Vec3(v->x * c + v->z * s, v->y, -v->x * s + v->z * c);
}

// Fixes start positions and directions once, before the orbs move; UpdateOrbs only follows them,
// so targets that move later are not tracked. The directions are normalised, which lets UpdateOrbs
// treat its factors as units per second.
void TechArhat_AimOrbs(TechArhatRecord* r, Vec3 p) {
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  const float turn = -(FxCam_GetYaw() + kPi / 2);
  for (int i = 0; i < 10; ++i) {
    const float a = (float)(i * 36) * kPi / 180.0f;
    // The circle has radius 2 and starts at the top: i = 0 gives (0, 2, 0) and i = 5 gives (0, -2,
    // 0). At a camera yaw of -90 degrees the turn is 0 and it stays in the x-y plane.
    const Vec3 v(2 * std::sin(a), 2 * std::cos(a), 0);
    Vec3 faced;
    TechArhat_RotateY(&faced, &v, turn);
    r->orbPos[i] = p + faced;
    const Vec3 h = HorizontalDirection();
    const Vec3 q = c + h * (4.5f * Fx_Random01());
    r->orbDir[i] = Vec3_Normalize(q - r->orbPos[i]);
  }
}

void TechArhat_SparkPuffs(DWORD duration, Vec3 p, DWORD period, int colour, DWORD e, DWORD ms) {
  for (DWORD n = Fx_TicksCrossed(period, e, ms); n > 0; --n) {
    const Vec3 at = p + HorizontalDirection() * 0.2f;
    const Vec3 v = (HorizontalDirection() * 0.5f + Vec3(0, 1, 0)) * (0.5f + Fx_Random01());
    Fx_SpawnLightSpark(duration, &at, v.x, v.y, v.z, 0, 1, 0, colour, Random(3));
  }
}

void TechArhat_OrbGlow(TechArhatRecord* r, int colour, DWORD e, DWORD ms) {
  const int n = OrbsDue(e);
  for (int i = 0; i < n; ++i) {
    TechArhat_SparkPuffs(400, r->orbPos[i], 25, colour, e, ms);
    // orbLit makes the sound play once per orb, while the puffs go on in each call.
    if (r->orbLit[i]) continue;
    r->orbLit[i] = 1;
    Tech_PlaySound("se064");
  }
}

void TechArhat_PulseGhost(TechArhatRecord* r, DWORD period, DWORD limit, DWORD now) {
  if (!r->ghost2 || period == 0) return;
  const float f = (float)((now < limit ? now : limit) % period) / (float)period;
  // A triangle wave from 255 down to 144 and back. With a period of 1750, 875 ms gives 144 and the
  // limit of 3500 gives 255 again. It begins at 255, where step 4 left the ghost.
  const float a = f < 0.5f ? 144 + 111 * (1 - 2 * f) : 144 + 111 * (2 * f - 1);
  r->ghost2->SetAlpha((int)a);
}

void TechArhat_UpdateOrbs(TechArhatRecord* r, DWORD stepMs, DWORD ms) {
  const int launched = OrbsDue(stepMs);
  for (int i = 0; i < 10; ++i) {
    if (i < launched) {
      // Below 500 ms the orb draws back at 2 units per second, about one unit in all, then shoots
      // forward at 20. orbTime stops growing at that point and so only marks the phase. The last
      // orb starts after 1800 ms, leaving it about 1200 ms of flight in step 5.
      if (r->orbTime[i] < 500) {
        r->orbTime[i] += ms;
        r->orbPos[i] -= r->orbDir[i] * (2.0f * (float)ms / 1000.0f);
      } else {
        r->orbPos[i] += r->orbDir[i] * (20.0f * (float)ms / 1000.0f);
        if (!r->orbLit[i]) {
          r->orbLit[i] = 1;
          Tech_PlaySound("se082");
        }
      }
    }
    if (r->orbPos[i].y < 0) {
      if (!r->orbHit[i]) Burst(r, i);
    } else {
      TechArhat_SparkPuffs(400, r->orbPos[i], r->orbTime[i] < 500 ? 25 : 10, 2, stepMs, ms);
    }
  }
}

static void Destroy(TaskSlot* task) {
  TechArhatRecord* r = reinterpret_cast<TechArhatRecord*>(task->user);
  if (r) {
    Tech_Release(&r->ghost1);
    Tech_Release(&r->ghost2);
    for (ISprite*& s : r->preloaded) Tech_Release(&s);
  }
  Tech_Destroy(task);
}

int TechArhat_Frame(TaskSlot* task, UINT message, DWORD ms) {
  // Destruction is handled before Tech_FrameHead and reads the record from the slot itself, where
  // it may be null.
  if (message == TASK_DESTROY) {
    Destroy(task);
    return 0;
  }
  TechArhatRecord* r = static_cast<TechArhatRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  ISprite* caster = Tech_Caster(r);
  switch (r->step) {
    case 0: {
      TechSolo_BeginChant(caster);
      Fx_PlayAria(caster, 9);
      Fx_ElementAuraAtUnit(caster, 6);
      Fx_NextStep(r);
      break;
    }
    case 1: {
      // flag lets the sound play once although the condition stays true; it is cleared at the end
      // of the step because step 2 uses it again for the shake.
      if (r->stepMs > 200 && !r->flag) {
        r->flag = 1;
        Tech_PlaySound("d33");
      }
      if (!Fx_StepWait(r, 800)) break;
      Fx_PlayCast(caster, 9);
      const Vec3 look(r->aimPoint.x - 2, 3, r->aimPoint.z);
      FxCam_MoveJitter(800, 0.2f, &look, FxCam_GetYaw() - 0.0872665f, FxCam_GetPitch() - 0.1745329f,
                       FxCam_GetDistance(), 0);
      r->ghost1 = Apparition("arhat1.spk", "ARHAT1", r->aimPoint);
      if (r->ghost1) r->ghost1->SetBlendMode(1);
      Tech_PlaySound("se077");
      r->flag = 0;
      break;
    }
    case 2: {
      const float t = (float)(r->stepMs < 1000 ? r->stepMs : 1000) / 1000.0f;
      SetAlpha(r->ghost1, (int)(255 * t));
      Place(r->ghost1, r->aimPoint + Vec3(0, -2 * t, 0));
      if (r->stepMs > 800 && !r->flag) {
        r->flag = 1;
        FxCam_Shake(2500, 0.2f);
      }
      if (!Fx_StepWait(r, 1000)) break;
      // Without the first apparition the orbs are aimed from where it would have sunk to, so the
      // technique still shows its hits.
      if (r->ghost1) {
        r->ghost1->SetBlendMode(0);
        r->ghost1->SetAlpha(255);
        // aimPoint moves to the sunken position, from which the orb circle, the second apparition
        // and the rise in step 6 are all measured.
        r->ghost1->GetPosition(&r->aimPoint);
      } else {
        r->aimPoint = r->aimPoint - Vec3(0, 2, 0);
      }
      TechArhat_AimOrbs(r, r->aimPoint + Vec3(0, 1.5f, 0));
      // ghost2 stays null without Direct3D, so later steps reach it through helpers that check for
      // null.
      if (Fx_Is3D()) r->ghost2 = Apparition("arhat2.spk", "ARHAT2", r->aimPoint);
      break;
    }
    case 3:
      TechArhat_OrbGlow(r, 5, r->stepMs, ms);
      SetAlpha(r->ghost2, (int)(144 * (r->stepMs < 2000 ? r->stepMs : 2000) / 2000));
      if (Fx_StepWait(r, 2200)) Tech_PlaySound("se063");
      break;
    case 4:
      SetAlpha(r->ghost2, (int)(144 + 111 * (r->stepMs < 500 ? r->stepMs : 500) / 500));
      // Passing 2000 instead of the step time makes OrbsDue return 10, so all the orbs keep
      // glowing.
      TechArhat_OrbGlow(r, 2, 2000, ms);
      if (Fx_StepWait(r, 600))
        for (DWORD& lit : r->orbLit) lit = 0;
      break;
    case 5:
      TechArhat_PulseGhost(r, 1750, 3500, r->stepMs);
      TechArhat_UpdateOrbs(r, r->stepMs, ms);
      if (!Fx_StepWait(r, 3500)) break;
      if (r->ghost1) {
        r->ghost1->SetBlendMode(1);
        r->ghost1->SetAlpha(255);
      }
      Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
      Tech_BackToBattle(800);
      break;
    case 6: {
      const float t = (float)(r->stepMs < 800 ? r->stepMs : 800) / 800.0f;
      SetAlpha(r->ghost1, 255 - (int)(255 * t));
      SetAlpha(r->ghost2, 200 - (int)(255 * t));
      // Rising by 2 reverses the sinking of step 2 and brings the first apparition back to its
      // starting height.
      Place(r->ghost1, r->aimPoint + Vec3(0, 2 * t, 0));
      Place(r->ghost2, r->aimPoint + Vec3(0, 2 * t, 0));
      if (!Fx_StepWait(r, 1000)) break;
      Tech_Release(&r->ghost1);
      Tech_Release(&r->ghost2);
      break;
    }
    default:
      if (r->stepMs <= 300) break;
      FxCam_ResetToBattle();
      return 0;
  }
  return 1;
}

TaskSlot* TechArhat_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                          int casterPair) {
  TaskSlot* task = nullptr;
  TechArhatRecord* r = static_cast<TechArhatRecord*>(
      Tech_Begin(&task, sizeof(TechArhatRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechArhatRecord_Init(r);
  Fx_GetGroupCenter(&r->aimPoint, nullptr, targets, nTargets);
  // Step 2 lowers this point by 2 and puts the orb circle 1.5 above it, so the circle's centre
  // ends up 4.5 above the middle of the targets with Direct3D and 2 without.
  r->aimPoint += Vec3(4.0f, Fx_Is3D() ? 5.0f : 2.5f, 0);
  for (int i = 0; i < 3; ++i) r->preloaded[i] = Tech_LoadHidden(kPreloaded[i]);
  return Tech_Finish(task, r, TechArhat_Frame);
}

// Angel (effect id 17): an angel fades in above the casting party, sheds twinkles for three
// seconds under a falling chime while the acting units glow, then rises and fades away.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/scores.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"

namespace {
constexpr float kDegree = 3.14159265358979f / 180.0f;

// Share of the span that has passed, held at 1 afterwards, so the last frame of a fade lands
// exactly on its end value: 400 of 1000 gives 0.4, 1300 gives 1. The span must not be 0.
float Progress(DWORD ms, DWORD span) { return (float)(ms < span ? ms : span) / (float)span; }

// Step 4's updates: the twinkles, the acting units' lights once past 700 ms, the chime's fall.
void ShedTwinkles(TechAngelRecord* r, DWORD ms) {
  // Without the angel there is no place to shed from, but the lights and the chime below still
  // run.
  if (r->angel) {
    Vec3 p;
    r->angel->GetPosition(&p);
    // One twinkle for each 8 ms crossed, so a 16 ms frame sheds two.
    for (DWORD n = Fx_TicksCrossed(8, r->stepMs, ms); n > 0; --n) {
      Vec3 d, e;
      Fx_RandomDirection(&d);
      Fx_RandomDirection(&e);
      // Dropping the sign of x sends all twinkles toward positive x, and halving y and z narrows
      // the stream: (-0.6, 0.4, 0.2) becomes (0.6, 0.2, 0.1) before the factor 4.
      e = Vec3(std::fabs(e.x), e.y / 2, e.z / 2);
      TechAngel_SpawnTwinkle(1800, p + d, e * 4.0f, Vec3(0, -1, 0), Random(3));
    }
  }
  // The flag keeps the lights to a single showing, as this test holds for the rest of the step.
  if (!r->lightsShown && r->stepMs > 700) {
    r->lightsShown = 1;
    for (DWORD i = 0; r->casters && i < r->nCasters; ++i) {
      Fx_ElementLightAtUnit(4000, r->casters[i], 2);
      Fx_ElementLightAtUnit(4000, r->casters[i], 6);
    }
  }
  // Falls from 1.0 to 0.7 over the step; step 5 takes over at 0.7 and goes down to 0.4, so no jump
  // is heard between them.
  if (r->chime) Tech_SetLoopLevel(r->chime, 0.7f + 0.3f * (1 - Progress(r->stepMs, 3000)));
}
}  // namespace

void TechAngel_SpawnTwinkle(DWORD ms, Vec3 p, Vec3 v, Vec3 a, int kind) {
  static const char* const kLabels[3] = {"TWINKLE_B", "TWINKLE_S", "TWINKLE_W"};
  // Keeps the kind inside kLabels; any other value spawns nothing.
  if (kind < 0 || kind > 2) return;
  Fx_SpawnMovingTimed("twinkle.spk", kLabels[kind], ms, &p, v.x, v.y, v.z, a.x, a.y, a.z);
}

static void Destroy(TaskSlot* task) {
  TechAngelRecord* r = reinterpret_cast<TechAngelRecord*>(task->user);
  if (r) {
    // Step 5 has already released three of these in a full run. The second call relies on
    // Tech_Release clearing the pointer it is given; an effect cut short is cleaned up here alone.
    Tech_Release(&r->angel);
    Tech_Release(&r->halo);
    Tech_Release(&r->chime);
    Tech_Release(&r->preloaded);
  }
  Tech_Destroy(task);
}

int TechAngel_Frame(TaskSlot* task, UINT message, DWORD ms) {
  if (message == TASK_DESTROY) {
    Destroy(task);
    return 0;
  }
  TechAngelRecord* r = static_cast<TechAngelRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  ISprite* a = Tech_Caster(r);
  switch (r->step) {
    case 0: {
      TechSolo_BeginChant(a);
      Fx_PlayAria(a, 9);
      Fx_ElementAuraAtUnit(a, 6);
      Fx_NextStep(r);
      break;
    }
    case 1: {
      if (!Fx_StepWait(r, 800)) break;
      Tech_PlaySound("c33");
      Fx_PlayCast(a, 9);
      const Vec3 look(r->spot.x + 1, 3, r->spot.z);
      FxCam_MoveTo(800, &look, FxCam_GetYaw() + 15 * kDegree, FxCam_GetPitch() - 10 * kDegree, FxCam_GetDistance(),
                   0);
      r->angel = LoadSprite("angel1.spk", 1);
      // The step has already moved on, so a missing angel does not stop the effect; later steps
      // test the pointer each time.
      if (!r->angel) break;
      r->angel->SetAnimation("ANGEL1", FX_FLAGS_LOOP, 0);
      r->angel->SetPosition(r->spot);
      r->angel->SetBlendMode(1);
      r->angel->SetAlpha(0);
      break;
    }
    case 2: {
      if (r->angel) {
        const float t = Progress(r->stepMs, 1000);
        r->angel->SetAlpha((int)(255 * t));
        // The angel sinks 2 units while it fades in.
        r->angel->SetPosition(r->spot + Vec3(0, -2 * t, 0));
      }
      if (!Fx_StepWait(r, 1000)) break;
      if (r->angel) {
        r->angel->SetBlendMode(0);
        r->angel->SetAlpha(255);
        // Makes the lowered place the new spot: the halo, the aura and the rise in step 5 all
        // start from it.
        r->angel->GetPosition(&r->spot);
      }
      // The halo exists on the Direct3D path only; elsewhere its pointer stays null and the later
      // blocks skip it.
      if (Fx_Is3D()) {
        r->halo = LoadSprite("angel2.spk", 1);
        Fx_ElementAuraEx(4500, r->spot.x, r->spot.y, r->spot.z, 6);
      }
      if (r->halo) {
        r->halo->SetAnimation("ANGEL2", FX_FLAGS_LOOP, 0);
        r->halo->SetPosition(r->spot);
        r->halo->SetAlpha(0);
      }
      Tech_PlaySound("se106");
      Tech_PlaySound("se107");
      break;
    }
    case 3:
      if (r->halo) r->halo->SetAlpha((int)(200 * Progress(r->stepMs, 1000)));
      if (!Fx_StepWait(r, 1000)) break;
      Tech_PlaySound("se103");
      Tech_PlaySound("se108");
      Tech_PlaySound("se112");
      r->chime = Tech_HoldLoop("se923", 100);
      break;
    case 4:
      ShedTwinkles(r, ms);
      if (!Fx_StepWait(r, 3000)) break;
      if (r->angel) {
        // Back to the blend mode of the fade-in, since step 5 changes the alpha again.
        r->angel->SetBlendMode(1);
        r->angel->SetAlpha(255);
      }
      Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
      Tech_BackToBattle(800);
      break;
    case 5: {
      // Fade and rise are over at 800 ms; the remaining 200 ms of the step only lower the chime.
      // The halo starts from 200, the level at which step 3 left it.
      const float t = Progress(r->stepMs, 800);
      const Vec3 at = r->spot + Vec3(0, 2 * t, 0);
      if (r->angel) {
        r->angel->SetAlpha(255 - (int)(255 * t));
        r->angel->SetPosition(at);
      }
      if (r->halo) {
        r->halo->SetAlpha(200 - (int)(200 * t));
        r->halo->SetPosition(at);
      }
      if (r->chime) Tech_SetLoopLevel(r->chime, 0.4f + 0.3f * (1 - Progress(r->stepMs, 1000)));
      if (!Fx_StepWait(r, 1000)) break;
      // Released as soon as they are invisible, with the task still running out its last 300 ms.
      Tech_Release(&r->chime);
      Tech_Release(&r->angel);
      Tech_Release(&r->halo);
      break;
    }
    default:
      if (r->stepMs <= 300) break;
      FxCam_ResetToBattle();
      return 0;
  }
  return 1;
}

TaskSlot* TechAngel_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                          int casterPair) {
  TaskSlot* task = nullptr;
  TechAngelRecord* r = static_cast<TechAngelRecord*>(
      Tech_Begin(&task, sizeof(TechAngelRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, casters, nCasters);
  // Three units to the side of the casters' centre, and higher with Direct3D. Step 2 takes 2 units
  // off again, which leaves 3 or 1.5 above the centre.
  r->spot = c + Vec3(-3, Fx_Is3D() ? 5.0f : 3.5f, 0);
  r->preloaded = Tech_LoadHidden("twinkle.spk");
  return Tech_Finish(task, r, TechAngel_Frame);
}

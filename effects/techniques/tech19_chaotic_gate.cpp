// ChaoticGate (effect id 19): after the combination cut-in the casters chant and fade, a gate of
// its own opens a hundred units above the field (vortices, puffs, a magic circle with light
// columns, a demon, a funnel of falling light) and plunges onto the targets; without Direct3D a
// movie stands in for the scene.
#include <cmath>
#include <initializer_list>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/chaotic_gate.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_screen.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sprite.h"

namespace {
const char* const kPreloadTextures[3] = {"shadow.bmp", "fall.bmp", "effect06.bmp"};
const char* const kPreloadSprites[3] = {"light_p.spk", "explode04.spk", "twinkle.spk"};
const char* const kDemonTiles[4] = {"satan1.bmp", "satan2.bmp", "satan3.bmp", "satan4.bmp"};
constexpr float kCircleRadius = 10.0f;
constexpr float kFaceYaw = -4.712389f;

// Yields null both for a missing caster array and for an index at or past nCasters, so a stray
// half of casterPair cannot read beyond the array.
ISprite* PairMember(const TechChaoticGateRecord* r, DWORD index) {
  return r->casters && index < r->nCasters ? r->casters[index] : nullptr;
}

// The acting caster and its partner; with a single caster both are casters[0].
void Pair(const TechChaoticGateRecord* r, ISprite* out[2]) {
  // casterPair packs two indices, the low word for the acting caster and the high word for the
  // partner: 0x00010000 picks casters[0] and casters[1].
  out[0] = PairMember(r, r->casterPair & 0xFFFF);
  out[1] = PairMember(r, r->casterPair >> 16);
}

void Sounds(std::initializer_list<const char*> names) {
  for (const char* name : names) Tech_PlaySound(name);
}

// Clamps ms to of, so the result climbs from 0 to 1 and then holds at 1 for the rest of a longer
// step: Fraction(3000, 2000) is 1. of is the divisor and must not be 0.
float Fraction(DWORD ms, DWORD of) { return (float)(ms < of ? ms : of) / (float)of; }

void MoveCamera(DWORD ms, Vec3 target, float yaw, float pitch, float distance, DWORD curve) {
  FxCam_MoveTo(ms, &target, yaw, pitch, distance, curve);
}

Vec3 TargetsCentre(const TechChaoticGateRecord* r) {
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  return c;
}

// The hexagram and the circle around c at scale s, both complete (Direct3D only).
void Emitters(Vec3 c, float s, DWORD stepMs, DWORD dtMs) {
  if (!Fx_Is3D()) return;
  TechChaoticGate_EmitHexagram(c, s, kCircleRadius, stepMs, dtMs);
  TechChaoticGate_EmitCircle(c, s, kCircleRadius, stepMs, dtMs);
}

// Positions are rebuilt from r->centre plus the stored offsets on each call, which keeps the
// columns with the gate while step 16 lowers the centre. The spawn calls of step 12 receive the
// offset arrays, so they have to run first.
void SetColumns(TechChaoticGateRecord* r, float outer, float inner, float centre) {
  for (int i = 0; i < CHAOTIC_GATE_CIRCLES; ++i) {
    TechChaoticGate_SetColumn(r->outerColumns[i], r->centre + r->outerOffsets[i], outer);
    TechChaoticGate_SetColumn(r->innerColumns[i], r->centre + r->innerOffsets[i], inner);
  }
  TechChaoticGate_SetColumn(r->centreColumn, r->centre, centre);
}

void StopVortices(TechChaoticGateRecord* r) {
  for (int i = 0; i < CHAOTIC_GATE_RINGS; ++i) {
    FxPrim_Stop(&r->vortexA[i]);
    FxPrim_Stop(&r->vortexB[i]);
  }
}

void StopColumnsAndFunnel(TechChaoticGateRecord* r) {
  for (int i = 0; i < CHAOTIC_GATE_CIRCLES; ++i) {
    FxPrim_Stop(&r->outerColumns[i]);
    FxPrim_Stop(&r->innerColumns[i]);
  }
  FxPrim_Stop(&r->centreColumn);
  FxPrim_Stop(&r->funnel);
}

void BuildGateScene(TechChaoticGateRecord* r) {
  TechChaoticGate_SpawnVortex(r->vortexA, Vec3(0, 100, 0), 100, 0.22f);
  TechChaoticGate_SpawnVortex(r->vortexB, Vec3(0, 100.5f, 0), 120, 0.165f);
  r->cloudA = Fx_SpawnDustCloud(0, 110, 0, 200, 0, 200, 0.22f, 0);
  r->cloudB = Fx_SpawnDustCloud(0, 115, 0, 200, 0, 200, 0.11f, 0);
  // The slot's user pointer may be read as a RingRecord only while its proc is FxPrim_RingProc,
  // hence the test before the cast; a null cloud is skipped too.
  for (TaskSlot* cloud : {r->cloudA, r->cloudB})
    if (cloud && cloud->proc == FxPrim_RingProc && cloud->user) reinterpret_cast<RingRecord*>(cloud->user)->shown = 0;
  r->centre = Vec3(0, 100, 0);
  r->puffScale = 0.8f;
  r->circleTexture = Tech_LoadTexture("magiccamp2.bmp");
  for (int i = 0; i < 4; ++i) r->demonTextures[i] = Tech_LoadTexture(kDemonTiles[i]);
}

// Runs once, when the wait of step 16 ends, and undoes the scene change of step 7: targets and
// field are shown again, and the camera is restored before the impact sets its own view.
void Impact(TechChaoticGateRecord* r) {
  Fx_CloseMovie();
  FxPrim_Stop(&r->cloudA);
  FxPrim_Stop(&r->cloudB);
  StopColumnsAndFunnel(r);
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  FxCam_RestoreAll();
  FxScene_SetColor(0.3f, 0.3f, 0.3f);
  FxScene_ShowField(1);
  TechChaoticGate_Burst(3800, TargetsCentre(r), 5);
  for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
  FxCam_SaveCamera();
  const Vec3 c = TargetsCentre(r) + Vec3(0, 1, 0);
  // Swings the restored view by 5 degrees (0.0872665 radians) and centres it one unit above the
  // middle of the targets.
  FxCam_Snap(&c, FxCam_GetYaw() + 0.0872665f, FxCam_GetPitch(), FxCam_GetDistance());
  FxCam_ShakeUnits(3500, 0.8f, r->targets, (int)r->nTargets);
}

void Sparks(const TechChaoticGateRecord* r, DWORD stepMs, DWORD ms) {
  const Vec3 c = TargetsCentre(r);
  Fx_SpawnExplosion(3000, stepMs, ms, c, 4);
  // The spark count comes from the elapsed time against a 40 ms period, so one frame may spawn
  // none or several.
  for (DWORD n = Fx_TicksCrossed(40, stepMs, ms); n > 0; --n) {
    Vec3 d;
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    const float reach = Fx_Random01() * 7, h = Fx_Random01() * 4;
    const DWORD life = 800 + (DWORD)Random(1000);
    const Vec3 at = c + Vec3(d.x * reach, h, d.z * reach);
    const float rise = 0.5f + Fx_Random01();
    const int size = Random(3);
    Fx_SpawnLightSpark(life, &at, 0, rise, 0, 0, 0, 0, 4, size);
  }
}

// Message 0: the technique's steps 4 to 18 (the cut-in owns 0 to 3); 0 ends the effect.
int Update(TechChaoticGateRecord* r, DWORD ms) {
  ISprite* pair[2];
  Pair(r, pair);
  const bool d3 = Fx_Is3D() != 0;
  const float dts = (float)ms / 1000.0f;
  // The step time is copied on entry, so the code after a Fx_StepWait still works with the time of
  // the step that was running.
  const DWORD t = r->stepMs;
  switch (r->step) {
    case 4:
      Tech_ComboChant(pair[0], pair[1], 0.3f);
      Fx_NextStep(r);
      break;
    case 5:
      if (Fx_StepWait(r, 1000)) Tech_ComboCast(pair[0], pair[1]);
      break;
    case 6: {
      // Alpha falls from 255 to 0 over the first 500 ms, for example 255 - 127 = 128 at 250 ms.
      // The clamp keeps it at 0 for the remaining 300 ms, until the casters are hidden.
      Tech_SetUnitsBlend(r->casters, r->nCasters, 1, 255 - (int)((t < 500 ? t : 500) * 255 / 500));
      if (!Fx_StepWait(r, 800)) break;
      Fx_ShowUnits(0, r->casters, (int)r->nCasters);
      Vec3 look;
      FxCam_GetTarget(&look);
      // The camera rise and the fade to black both take 700 ms, the same as the wait at the start
      // of step 7, so the field and the targets are hidden once the scene is dark.
      Tech_CameraTo(700, look + Vec3(0, 30, 0), 1);
      FxScene_FadeColor(700, 0, 0, 0);
      break;
    }
    case 7: {
      if (!Fx_StepWait(r, 700)) break;
      FxScene_ShowField(0);
      Fx_ShowUnits(0, r->targets, (int)r->nTargets);
      FxCam_SetProjection(0.1f, 9999, 1.047198f);
      FxScene_FadeColor(500, 1, 1, 1);
      if (d3)
        BuildGateScene(r);
      else
        Fx_OpenMovie("ChaoticGate");
      const Vec3 look = r->centre + Vec3(0, -2, 0);
      FxCam_Snap(&look, -1.570796f, -0.6108652f, 32);
      // The approach from distance 32 to 22 outlasts this step: in 3D it covers steps 8 and 9
      // (2000 ms each) and the first 2000 ms of step 10.
      MoveCamera(6000, look, -1.570796f, -0.6108652f, 22, 0);
      Tech_PlaySound("se008", 80);
      // The loop is held in the record because steps 9 and 10 change its level. Step 10 lets it
      // go, and Release does so if the effect ends earlier.
      r->gateSound = Tech_HoldLoop("se077", 90);
      break;
    }
    case 8:
      if (d3) {
        // k runs from 0.5 to 1, so the first vortex speeds up from 2.5 to 5 per second and the
        // second from 3 to 6, the rates with which step 9 carries on. Multiplying by dts makes the
        // turn independent of the frame rate.
        const float k = (Fraction(t, 2000) + 1) / 2;
        TechChaoticGate_TurnVortex(r->vortexA, 5 * k * dts, 0);
        TechChaoticGate_TurnVortex(r->vortexB, 6 * k * dts, 0);
      }
      if (Fx_StepWait(r, d3 ? 2000 : 2500)) Sounds({"se109", "se145"});
      break;
    case 9: {
      const float k = Fraction(t, 2000);
      if (d3) {
        TechChaoticGate_TurnVortex(r->vortexA, 5 * dts, -4 * k * dts);
        TechChaoticGate_TurnVortex(r->vortexB, 6 * dts, -5 * k * dts);
        // Two hexagrams close in on the same size: one grows from 0 to 10 while the other shrinks
        // from 24 to 10. Halfway they stand at 5 and 17, and both end at kCircleRadius.
        TechChaoticGate_EmitHexagram(r->centre, r->puffScale, 10 * k, t, ms);
        TechChaoticGate_EmitHexagram(r->centre, r->puffScale, 24 - 14 * k, t, ms);
      }
      Tech_SetLoopLevel(r->gateSound, 0.9f + 0.1f * k);
      if (Fx_StepWait(r, 2000)) Sounds({"se063", "se064"});
      break;
    }
    case 10: {
      const float k = Fraction(t, 4000);
      if (d3) {
        // Both rates start where step 9 left them, at 5 and -4, and reach 35 and -30 after 4000
        // ms. Changing a constant in one step without the other would make the vortex jump in
        // speed.
        TechChaoticGate_TurnVortex(r->vortexA, (5 + 30 * k) * dts, (-4 - 26 * k) * dts);
        TechChaoticGate_TurnVortex(r->vortexB, (6 + 30 * k) * dts, (-5 - 26 * k) * dts);
        // Adding 2000 continues the hexagram's clock from the 2000 ms of step 9, while the circle
        // begins here and starts from 0.
        TechChaoticGate_EmitHexagram(r->centre, r->puffScale, kCircleRadius, t + 2000, ms);
        TechChaoticGate_EmitCircle(r->centre, r->puffScale, kCircleRadius, t, ms);
      }
      Tech_SetLoopLevel(r->gateSound, 0.7f + 0.3f * (1 - k));
      if (!Fx_StepWait(r, 4500)) break;
      StopVortices(r);
      MoveCamera(2000, r->centre + Vec3(0, -2, 0), kFaceYaw, 0.3490659f, 24, 0);
      Tech_Release(&r->gateSound);
      Sounds({"se109", "se142"});
      break;
    }
    case 11:
      // The descent is only an offset during this step. It reaches 5 after 1500 ms, and r->centre
      // takes over the same 5 units when the wait ends (100 to 95 in 3D), so the emitters do not
      // jump.
      Emitters(r->centre + Vec3(0, -5 * Fraction(t, 1500), 0), r->puffScale, t + 2000, ms);
      if (!Fx_StepWait(r, 2000)) break;
      r->centre += Vec3(0, -5, 0);
      MoveCamera(2400, r->centre + Vec3(0, 2, 0), kFaceYaw, 0.4886922f, 20, 0);
      Sounds({"se043", "se143"});
      break;
    case 12:
      Emitters(r->centre, r->puffScale, t + 2000, ms);
      if (!Fx_StepWait(r, 3400)) break;
      if (d3) {
        // Step 12 is the last one in which Draw shows the clouds, so they can be stopped as it
        // ends. The columns are spawned around the centre already lowered by step 11.
        FxPrim_Stop(&r->cloudA);
        FxPrim_Stop(&r->cloudB);
        TechChaoticGate_SpawnOuterColumns(r->outerColumns, r->outerOffsets, r->centre, kCircleRadius);
        TechChaoticGate_SpawnInnerColumns(r->innerColumns, r->innerOffsets, r->centre, kCircleRadius);
        TechChaoticGate_SpawnCentreColumn(&r->centreColumn, r->centre, kCircleRadius);
      }
      MoveCamera(2000, r->centre + Vec3(0, 9, 0), kFaceYaw, 0.1396263f, 14, 2);
      Sounds({"se106", "se107"});
      break;
    case 13:
      Emitters(r->centre, r->puffScale, t + 2000, ms);
      if (d3) {
        const float k = Fraction(t, 1500);
        // The columns grow from 0 to 5, 4 and 6; step 16 adds r->rise to the same three values and
        // so goes on from here.
        SetColumns(r, 5 * k, 4 * k, 6 * k);
      }
      if (Fx_StepWait(r, 2000)) MoveCamera(1500, r->centre + Vec3(0, 9, 0), kFaceYaw, 0.1396263f, 15, 0);
      break;
    case 14:
      Emitters(r->centre, r->puffScale, t + 2000, ms);
      if (!Fx_StepWait(r, d3 ? 1500 : 1600)) break;
      // In 3D steps 15 and 16 wait 4000 + 1500 = 5500 ms, after which Impact stops the funnel.
      if (d3) r->funnel = TechChaoticGate_SpawnFunnel(6000, r->centre + Vec3(0, 70, 0), Vec3(0, -1, 0), 500, 100, -1);
      MoveCamera(3000, r->centre + Vec3(0, 1, 0), kFaceYaw, 0.2094395f, 20, 4);
      Sounds({"se071", "se075", "se101", "se104"});
      break;
    case 15:
      // The scale swells by up to 1 over 3000 ms without being stored. The += 1 after the wait
      // makes it permanent, from 0.8 to 1.8 in 3D, so step 16 starts at the size shown last.
      Emitters(r->centre, r->puffScale + Fraction(t, 3000), t + 2000, ms);
      if (!Fx_StepWait(r, d3 ? 4000 : 4200)) break;
      r->puffScale += 1;
      r->rise = 0;
      Fx_SpawnFlashRing(r->centre.x, r->centre.y, r->centre.z, 0, 1, 0, 1.0f, (int)0xB24CFF);
      Fx_SpawnFlashRing(r->centre.x, r->centre.y, r->centre.z, 0, 1, 0, 1.0f, 6);
      Sounds({"se082", "se130", "se131", "se933", "se936", "se930"});
      break;
    case 16: {
      // The gate falls 55 units per second, about 82 over the 1500 ms, which takes it from 95 to
      // roughly 12.5 in 3D. The columns gain half that distance, about 41.
      const float d = 55 * dts;
      r->centre.y -= d;
      r->rise += d / 2;
      if (d3) {
        Emitters(r->centre, r->puffScale, t + 2000, ms);
        SetColumns(r, r->rise + 5, r->rise + 4, r->rise + 6);
      }
      Vec3 eye;
      FxCam_GetEye(&eye);
      // The eye stays where it is and only the look-at point follows the falling centre.
      FxCam_SnapLookAt(&r->centre, &eye);
      if (Fx_StepWait(r, 1500)) Impact(r);
      break;
    }
    case 17: {
      if (t < 3000) Sparks(r, t, ms);
      if (!Fx_StepWait(r, 3500)) break;
      Tech_ComboReturn(r);
      break;
    }
    case 18:
      if (Tech_ComboFadeIn(r)) return 0;
      break;
    default: break;
  }
  return 1;
}

// The opacity a goes into the top byte over white: 0.5 gives 127 and so 0x7FFFFFFF. It has to lie
// between 0 and 1, or the byte overflows.
void Flash(float a) {
  Fx_ScreenFlash((DWORD)(a * 255.0f) << 24 | 0xFFFFFF);
}

// Message 1.
void Draw(TechChaoticGateRecord* r) {
  const DWORD t = r->stepMs;
  if (r->step == 17) {
    // Starts at full white, where the rising flash at the end of step 16 arrives, and so covers
    // the switch back to the field.
    if (t < 2000) Flash(1 - (float)t / 2000.0f);
    return;
  }
  if (r->step < 8 || r->step > 16) return;
  if (!Fx_Is3D()) {
    Fx_DrawMovie(DD_GetBackBuffer());
    return;
  }
  const Vec3 demonAt = r->centre + Vec3(0, -4, 0);
  // The cases fall through on purpose: step 8 sets the light and then draws like 9 and 10, and
  // step 11 joins in for the clouds alone, as the vortices were stopped when step 10 ended.
  switch (r->step) {
    case 8:
      TechChaoticGate_SetVortexLight(r, Fraction(t, 1000));
      [[fallthrough]];
    case 9:
    case 10:
      TechChaoticGate_DrawVortex(r->vortexA);
      TechChaoticGate_DrawVortex(r->vortexB);
      [[fallthrough]];
    case 11:
      FxPrim_DrawRing(r->cloudA);
      FxPrim_DrawRing(r->cloudB);
      break;
    case 12:
      FxPrim_DrawRing(r->cloudA);
      FxPrim_DrawRing(r->cloudB);
      TechChaoticGate_DrawMagicCircle(r->circleTexture, r->centre, kCircleRadius, t);
      break;
    case 13:
      // The t > 500 test also protects the unsigned subtraction: at t = 300 it would wrap to a
      // huge number and show the demon at 0.75 at once. Step 14 takes the value from 0.75 to 1,
      // and step 15 back to 0.
      if (t > 500) TechChaoticGate_DrawDemon(r->demonTextures, demonAt, 25, 0.75f * Fraction(t - 500, 1500));
      // 3400 is the length of step 12, during which the circle was drawn with the running time;
      // from here on it is held at that final moment.
      TechChaoticGate_DrawMagicCircle(r->circleTexture, r->centre, kCircleRadius, 3400);
      break;
    case 14:
      TechChaoticGate_DrawDemon(r->demonTextures, demonAt, 25, 0.75f + 0.25f * Fraction(t, 500));
      TechChaoticGate_DrawMagicCircle(r->circleTexture, r->centre, kCircleRadius, 3400);
      break;
    case 15:
      TechChaoticGate_DrawDemon(r->demonTextures, demonAt, 25, 1 - Fraction(t, 2000));
      TechChaoticGate_DrawMagicCircle(r->circleTexture, r->centre, kCircleRadius, 3400);
      break;
    case 16:
      TechChaoticGate_DrawMagicCircle(r->circleTexture, r->centre, kCircleRadius, 3400);
      if (t > 1000) Flash(Fraction(t - 1000, 500));
      break;
    default: break;
  }
}

// Covers an end at any step, so it also handles items that the steps themselves stop or release on
// a normal run.
void Release(TechChaoticGateRecord* r) {
  StopVortices(r);
  FxPrim_Stop(&r->cloudA);
  FxPrim_Stop(&r->cloudB);
  StopColumnsAndFunnel(r);
  Tech_Release(&r->circleTexture);
  for (IDDSurface*& s : r->demonTextures) Tech_Release(&s);
  Tech_Release(&r->gateSound);
  for (IDDSurface*& s : r->preloadTextures) Tech_Release(&s);
  for (ISprite*& s : r->preloadSprites) Tech_Release(&s);
}

}  // namespace

TechChaoticGateRecord* TechChaoticGateRecord_Init(TechChaoticGateRecord* r) { return r; }

int TechChaoticGate_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = static_cast<TechChaoticGateRecord*>(Tech_FrameHead(task, message, ms, Fx_ComboCutIn));
  if (message == TASK_DESTROY) {
    // Without a record the cut-in is sent the destroy message directly. Release needs the record,
    // so it comes before Tech_Destroy.
    if (!r) Fx_ComboCutIn(nullptr, message, 0);
    if (r) Release(r);
    Fx_CloseMovie();
    Tech_Destroy(task);
    return 1;
  }
  if (!r) return 1;
  if (message == TASK_DRAW) {
    Draw(r);
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  const int result = Update(r, ms);
  // Tests the step after Update, so the movie gets no delta on the frame in which Impact has
  // closed it.
  if (!Fx_Is3D() && r->step >= 8 && r->step <= 16) Fx_SetMovieDelta(ms);
  return result;
}

TaskSlot* TechChaoticGate_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                int casterPair) {
  TaskSlot* task = nullptr;
  auto* r = static_cast<TechChaoticGateRecord*>(Tech_Begin(&task, sizeof(TechChaoticGateRecord), targets, nTargets,
                                                           targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechChaoticGateRecord_Init(r);
  FxCam_SetChaseDivisors(1, 1, 1);
  // The textures are loaded only with Direct3D, the sprites in both modes; Release goes through
  // both arrays.
  if (Fx_Is3D())
    for (int i = 0; i < 3; ++i) r->preloadTextures[i] = Tech_LoadTexture(kPreloadTextures[i]);
  for (int i = 0; i < 3; ++i) r->preloadSprites[i] = Tech_LoadHidden(kPreloadSprites[i]);
  return Tech_Finish(task, r, TechChaoticGate_Frame);
}

// WarMachine (effect id 18): after the combination cut-in the casters chant and fade, a forest
// scene with the machine takes the stage (a movie in its place without Direct3D), the machine
// arms and fires, then the battle returns under a rain of missiles on the targets.
#include <cmath>

#include "core/files.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/war_machine.h"
#include "effects/toolkit/fx.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace {
// The scene stands at the origin; charge, shot and all drawing calls get this same point, so they
// move together.
const Vec3 kMachine(0, 0, 0);
const char* const kPreloadTextures[4] = {"smoke.bmp", "effect02.bmp", "effect06.bmp", "effect12.bmp"};
const char* const kPreloadSprites[3] = {"smoke_r.spk", "explode00.spk", "light_o.spk"};

void Play(std::initializer_list<const char*> names) {
  for (const char* n : names) Tech_PlaySound(n);
}

// One of the casting pair; with too few casters the first stands in.
ISprite* PairUnit(const TechWarMachineRecord* r, DWORD index) {
  // Returns null only if there are no casters at all or the chosen entry is null.
  if (!r->casters || r->nCasters == 0) return nullptr;
  return r->casters[index < r->nCasters ? index : 0];
}

void Snap(float x, float y, float z, float yaw, float pitch, float distance) {
  const Vec3 t(x, y, z);
  FxCam_Snap(&t, yaw, pitch, distance);
}
void Move(DWORD ms, float x, float y, float z, float yaw, float pitch, float distance, DWORD curve) {
  const Vec3 t(x, y, z);
  FxCam_MoveTo(ms, &t, yaw, pitch, distance, curve);
}

Vec3 TargetsCentre(const TechWarMachineRecord* r) {
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  return c;
}

IDDSurface* SpriteTexture(const char* name) {
  IDDSurface* t = nullptr;
  if (FAILED(D3D_LoadTexture(ResolvePath(PATH_SPRITE, name), &t))) SafeReleaseSurface(&t);
  return t;
}

// Frees what the slot held before filling it, so a step can swap a part for another model. The
// slot must therefore hold null or a live model on entry.
void Load(IEffectModel** slot, const char* name) {
  Tech_Release(slot);
  *slot = TechWarMachine_LoadModel(name);
}

void BuildScene(TechWarMachineRecord* r) {
  static const char* const kFirst[] = {"FEELER.m", "EYE1.m", "EYE2.m", "BODY01.m", "BODY02.m",
                                       "WING01.m", "WING02.m", "LEG1.m", "LEG2.m"};
  // Fills slots 0 to 8 in the order of the names, while later steps address the same array by its
  // WM_ indices; the two orders have to agree.
  for (int i = 0; i < 9; ++i) Load(&r->parts[i], kFirst[i]);
  r->crossTexture = SpriteTexture("cross.bmp");
  r->chargeTexture = SpriteTexture("light_o.bmp");
  r->shellTexture = SpriteTexture("light_o.bmp");
  Load(&r->sky, "sky101.m");
  if (r->sky) {
    r->sky->SetPosition(0, 0, 0);
    r->sky->SetScale(5, 5, 5);
  }
  Load(&r->forest, "FOREST.m");
  if (r->forest) r->forest->SetPosition(0, 0, 0);
  TechWarMachine_SpawnBackdrop(r);
  TechWarMachine_SpawnForest(r);
}

// Only the counts are reset; the old positions remain in the arrays and are overwritten by new
// shots.
void EmptyShots(TechWarMachineRecord* r) { r->missiles.count = r->shells.count = 0; }

void FireVolley(TechWarMachineRecord* r, DWORD ms, DWORD offset) {
  // Each 100 ms crossed fires one shell and one missile under the same index. Step 17 begins with
  // the counter at 1 and an offset of 1, so at index 0; steps 18 and 19 begin at 1 with no offset.
  // New shots already move in the frame that fires them.
  for (DWORD n = Fx_TicksCrossed(100, r->stepMs, ms); n > 0; --n) {
    TechWarMachine_FireShell(r, r->counter - offset);
    TechWarMachine_LaunchMissile(r, r->counter - offset);
    ++r->counter;
  }
  TechWarMachine_UpdateMissiles(r, r->stepMs, ms);
  TechWarMachine_UpdateShells(r, ms);
}

// The end of step 21: the battlefield back under the scene's dim colour, a light high above the
// targets.
void Return(TechWarMachineRecord* r) {
  Fx_CloseMovie();
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  // The battle camera has to be back before it is saved again and turned, because the new yaw is
  // worked out from the current one. The added 0.0872665 is 5 degrees.
  FxCam_RestoreAll();
  FxScene_SetColor(0.3f, 0.3f, 0.3f);
  TechWarMachine_ReleaseModels(r);
  FxScene_ShowField(1);
  FxCam_SaveCamera();
  const Vec3 c = TargetsCentre(r), look = c + Vec3(0, 1, 0);
  FxCam_Snap(&look, FxCam_GetYaw() + 0.0872665f, FxCam_GetPitch(), FxCam_GetDistance());
  Tech_Release(&r->lightSprite);
  r->lightSprite = LoadSprite("light_o.spk", 1);
  // Step 22 moves the light from here down to the centre along the same offset of 200, 200.
  r->lightStart = c + Vec3(200, 200, 0);
  if (r->lightSprite) {
    r->lightSprite->SetPosition(r->lightStart);
    r->lightSprite->SetAnimation("LL", FX_FLAGS_ONCE, 0);
  }
  // Step 22 numbers its falling missiles from 0.
  r->counter = 0;
}

int Update(TechWarMachineRecord* r, DWORD ms) {
  const bool d3 = Fx_Is3D() != 0;
  // Read once, before a wait can move the step on, so that the whole case works with the time of
  // the step it belongs to.
  const DWORD e = r->stepMs;
  switch (r->step) {
    case 4:
      // Two caster indices share one number, the low 16 bits for the first and the high 16 for the
      // second: 0x00020001 names casters 1 and 2.
      Tech_ComboChant(PairUnit(r, r->casterPair & 0xFFFF), PairUnit(r, r->casterPair >> 16), 0.3f);
      Fx_NextStep(r);
      break;
    case 5:
      if (Fx_StepWait(r, 1000)) Tech_ComboCast(PairUnit(r, r->casterPair & 0xFFFF), PairUnit(r, r->casterPair >> 16));
      break;
    case 6: {
      // Fades from 255 to 0 in 500 ms; 250 ms gives 128. The cap holds 0 until the step ends at
      // 800 ms.
      Tech_SetUnitsBlend(r->casters, r->nCasters, 1, 255 - (int)((e < 500 ? e : 500) * 255 / 500));
      if (!Fx_StepWait(r, 800)) break;
      Fx_ShowUnits(0, r->casters, (int)r->nCasters);
      Vec3 t;
      FxCam_GetTarget(&t);
      // The camera swings 30 units up while the scene goes black, both in 700 ms, and step 7 waits
      // just as long. The exchange of battlefield and forest therefore happens in the dark.
      t += Vec3(0, 30, 0);
      FxCam_MoveTo(700, &t, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 1);
      FxScene_FadeColor(700, 0, 0, 0);
      break;
    }
    case 7:
      if (!Fx_StepWait(r, 700)) break;
      // The angle 1.047198 is 60 degrees, and the far plane of 9999 leaves room for the enlarged
      // sky.
      FxCam_SetProjection(0.1f, 9999, 1.047198f);
      FxScene_FadeColor(500, 1, 1, 1);
      FxScene_ShowField(0);
      Fx_ShowUnits(0, r->targets, (int)r->nTargets);
      Snap(0, 11, 0, -2.268928f, -0.296706f, 18);
      Move(1500, 0, 8, 0, -2.094395f, -0.3490659f, 18, 0);
      // BuildScene also spawns the forest. The movie path spawns it without the models, as
      // TechWarMachine_FellTrees runs on both paths.
      if (d3) {
        BuildScene(r);
      } else {
        TechWarMachine_SpawnForest(r);
        Fx_OpenMovie("TorvoTheGreat");
      }
      FxSnd_SetDistanceFactor(60);
      FxSnd_CreateListener();
      break;
    case 8:
      // From here on each block after a wait sets up the following step: it cuts to a new view and
      // starts a camera move, which the next step's wait then covers.
      if (!Fx_StepWait(r, 1500)) break;
      Snap(0, 8, 0, -2.094395f, -0.3490659f, 18);
      Move(3500, 0, 7.5f, 0, -1.745329f, -0.3839724f, 18, 0);
      break;
    case 9:
      if (!Fx_StepWait(r, 3500)) break;
      Snap(0, 8, 8, 0.1745329f, -0.1745329f, 10);
      Move(2000, 0, 8, 1, 0, -0.1745329f, 10, 4);
      break;
    case 10:
      // In steps 10, 11 and 17 the counter serves as a flag for something that happens once in the
      // middle of the step. It has to be set back to 0 before the next step that uses it so.
      if (e > 2200 && r->counter == 0) {
        r->counter = 1;
        if (d3) {
          const Vec3 at(7, 6.95f, 0.6f);
          Fx_SpawnLabelled("cross.spk", "L2", &at);
        }
        Tech_PlaySound("se113");
      }
      if (!Fx_StepWait(r, 3500)) break;
      Snap(0, 7, 0, -1.570796f, -0.3490659f, 19);
      Move(3000, 0, 7, 0, -1.570796f, -0.3839724f, 15, 0);
      r->counter = 0;
      Tech_PlaySound("se154");
      r->loopSoundA = Tech_HoldLoop("se155");
      Tech_PlaySound("se135");
      r->loopSoundB = Tech_HoldLoop("se136");
      break;
    case 11:
      if (d3) TechWarMachine_UnfoldWings(r, (float)(e < 2500 ? e : 2500) / 2500.0f);
      if (e > 2500 && r->counter == 0) {
        r->counter = 1;
        FxCam_Shake(300, 0.1f);
        // Both loops stop at 2500 ms, the moment the wings are fully open.
        Tech_Release(&r->loopSoundA);
        Tech_Release(&r->loopSoundB);
        Tech_PlaySound("se144");
      }
      // The movie path waits 250 ms longer here and again in step 12, 500 ms in all.
      if (!Fx_StepWait(r, d3 ? 3500 : 3750)) break;
      Fx_SpawnFlashRing(0, 10, -2, 0, 0, 1, 1.0f, 0);
      Fx_SpawnFlashRing(0, 10, -2, 0, 0, 1, 1.0f, 5);
      FxCam_Shake(1000, 0.2f);
      Play({"se080", "se084"});
      break;
    case 12:
      if (!Fx_StepWait(r, d3 ? 1000 : 1250)) break;
      // New parts are loaded together with the camera cut, and DrawScene3D opens the next step
      // with a white flash, so they seem to appear in it. Steps 13 to 16 repeat this pattern.
      if (d3) {
        Load(&r->parts[WM_POD_LEFT_1], "MISSILE1.m");
        Load(&r->parts[WM_POD_LEFT_2], "MISSILE2.m");
      }
      Snap(-2, 7, 0, -2.268928f, -0.4363323f, 13);
      Move(400, -2, 7, 0, -1.919862f, -0.4363323f, 13, 0);
      TechWarMachine_PlayChargeSounds();
      break;
    case 13:
      if (!Fx_StepWait(r, 400)) break;
      if (d3) {
        Load(&r->parts[WM_POD_RIGHT_1], "MISSILE1.m");
        Load(&r->parts[WM_POD_RIGHT_2], "MISSILE2.m");
      }
      Snap(2, 7, 0, -0.8726646f, -0.4363323f, 13);
      Move(400, 2, 7, 0, -1.22173f, -0.4363323f, 13, 0);
      TechWarMachine_PlayChargeSounds();
      break;
    case 14:
      if (!Fx_StepWait(r, 400)) break;
      if (d3) Load(&r->parts[WM_GUN_LEFT], "GUN.m");
      Snap(-2, 7, -2, -1.919862f, 0, 12);
      Move(400, -2, 17, -2, -2.443461f, 0, 12, 0);
      TechWarMachine_PlayChargeSounds();
      break;
    case 15:
      if (!Fx_StepWait(r, 400)) break;
      if (d3) Load(&r->parts[WM_GUN_RIGHT], "GUN.m");
      Snap(2, 7, -2, -1.22173f, 0, 12);
      Move(400, 2, 17, -2, -0.6981317f, 0, 12, 0);
      TechWarMachine_PlayChargeSounds();
      break;
    case 16:
      if (!Fx_StepWait(r, 400)) break;
      if (d3) {
        Load(&r->parts[WM_BODY], "BODY03.m");
        Load(&r->parts[WM_CANNON_A], "MAIN2A.m");
        Load(&r->parts[WM_CANNON_B], "MAIN2B.m");
        Load(&r->flyingMissile, "MISSILE3.m");
      }
      // Both cannon parts start out of place; step 17 slides them home, A first and then B.
      r->cannonSlideA = Vec3(0, 0, 4.8f);
      r->cannonSlideB = Vec3(0, 0, 2);
      Snap(0, 8.5f, 0, -1.27409f, -0.4363323f, 12);
      Move(5000, 0, 8.5f, -5.5f, -1.186824f, -0.4886922f, 17, 2);
      r->counter = 0;
      r->loopSoundA = Tech_HoldLoop("se077");
      r->loopSoundB = Tech_HoldLoop("se928");
      break;
    case 17: {
      if (e > 4500 && r->counter == 0) {
        r->counter = 1;
        Tech_PlaySound("se144");
      }
      // Until 6500 ms the lists are empty and the volley below only moves nothing.
      if (e > 6500) FireVolley(r, ms, 1);
      // Part A closes in 3000 ms: at 1500 its offset is 2.4. Part B follows in the next 1500: at
      // 3750 it is 1. Both are home at 4500, when the sound above is played.
      if (e < 3000) {
        r->cannonSlideA = Vec3(0, 0, 4.8f) * (1 - (float)e / 3000.0f);
      } else {
        const DWORD s = e - 3000 < 1500 ? e - 3000 : 1500;
        r->cannonSlideB = Vec3(0, 0, 2) * (1 - (float)s / 1500.0f);
        r->cannonSlideA = Vec3(0, 0, 0);
      }
      // Lowers both loops evenly from full to half level over the step; 4000 ms gives 0.75.
      const float f = 0.5f + 0.5f * (1 - (float)(e < 8000 ? e : 8000) / 8000.0f);
      Tech_SetLoopLevel(r->loopSoundA, f);
      Tech_SetLoopLevel(r->loopSoundB, f);
      if (!Fx_StepWait(r, 8000)) break;
      Snap(0, 8.5f, -5.5f, -2.478368f, 0.3839724f, 19);
      Move(1200, 0, 8.5f, -5.5f, -2.530727f, 0.3839724f, 19, 0);
      // The view changes, so the shots of the old one are dropped and the numbering starts afresh.
      EmptyShots(r);
      r->counter = 1;
      Tech_Release(&r->loopSoundA);
      Tech_Release(&r->loopSoundB);
      break;
    }
    case 18:
      FireVolley(r, ms, 0);
      if (!Fx_StepWait(r, 1200)) break;
      Snap(0, 8.5f, -5.5f, -1.570796f, 0.7504916f, 19);
      Move(1200, 0, 8.5f, -5.5f, -1.570796f, 0.6981317f, 19, 0);
      EmptyShots(r);
      r->counter = 1;
      break;
    case 19:
      FireVolley(r, ms, 0);
      if (!Fx_StepWait(r, 1200)) break;
      Snap(0, 8.5f, -5.5f, -1.570796f, -0.4537856f, 16);
      Move(3000, 0, 8.5f, -5.5f, -1.570796f, -0.4712389f, 17, 0);
      EmptyShots(r);
      TechWarMachine_StartCharge(r, 5000, kMachine);
      Play({"se071", "se075", "se076", "se100", "se101"});
      break;
    case 20:
      // Full after 3000 ms and held for the last 1000 before the cannon fires.
      r->chargeLevel = (float)(e < 3000 ? e : 3000) / 3000.0f;
      if (!Fx_StepWait(r, 4000)) break;
      // Pulls back to a distance of 100 in the 800 ms of step 21, at whose end the battlefield
      // returns.
      Move(800, 0, 0, 0, -1.570796f, 0, 100, 0);
      TechWarMachine_FireCannon(r, kMachine);
      break;
    case 21:
      if (Fx_StepWait(r, 800)) Return(r);
      break;
    case 22: {
      // The count follows the time, so about 36 missiles fall in the 3600 ms whatever the frame
      // rate.
      for (DWORD n = Fx_TicksCrossed(100, e, ms); n > 0; --n) TechWarMachine_SpawnMissileSprite(r, r->counter++);
      if (r->lightSprite) {
        // Brings the light in on a straight line: at 1800 ms it is still 100, 100 away, and at the
        // end it stands on the centre.
        const float k = (float)(e < 3600 ? e : 3600) / 3600.0f;
        r->lightSprite->SetPosition(r->lightStart - Vec3(200, 200, 0) * k);
      }
      if (!Fx_StepWait(r, 3600)) break;
      Tech_Release(&r->lightSprite);
      const Vec3 c = TargetsCentre(r);
      Fx_SpawnImpactFlash(3800, c.x, c.y, c.z);
      FxCam_ShakeUnits(3500, 0.8f, r->targets, (int)r->nTargets);
      break;
    }
    case 23:
      // The explosion is fed for 3000 ms; the last 500 let it die down.
      if (e < 3000) Fx_SpawnExplosion(3000, e, ms, TargetsCentre(r), 0);
      if (!Fx_StepWait(r, 3500)) break;
      Tech_ComboReturn(r);
      break;
    case 24:
      // The one place where Update returns 0 and so ends the effect.
      if (Tech_ComboFadeIn(r)) return 0;
      break;
    default:
      break;
  }
  return 1;
}

// Puts the strength into the top byte over plain white: 0.5 gives 0x7FFFFFFF. The value must stay
// between 0 and 1, or it spills out of that byte.
void Flash(float value) { Fx_ScreenFlash((DWORD)(value * 255.0f) << 24 | 0xFFFFFF); }
float Rising(DWORD e, DWORD from, DWORD span) {
  // Requires e to be at least from, since the difference is unsigned; callers test that first.
  // Rising(3250, 3000, 500) gives 0.5.
  return (float)(e - from < span ? e - from : span) / (float)span;
}

void DrawScene3D(TechWarMachineRecord* r) {
  DWORD lighting = 0;
  // The scene is drawn unlit, and the old state is put back afterwards so that later drawing does
  // not inherit the change.
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  TechWarMachine_DrawScene(r, kMachine);
  TechWarMachine_DrawMissiles(r, kMachine);
  TechWarMachine_DrawShells(r, kMachine);
  TechWarMachine_DrawCharge(r, kMachine);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, lighting);
  const DWORD e = r->stepMs;
  switch (r->step) {
    case 10:
      // White is full at 3500 ms, when step 10 ends, and step 11 starts from full white, which
      // hides the cut between the views.
      if (e > 3000) Flash(Rising(e, 3000, 500));
      break;
    case 11:
      if (e < 500) Flash(1 - (float)e / 500.0f);
      break;
    case 13:
    case 14:
    case 15:
    case 16:
      if (e < 300) Flash(1 - (float)e / 300.0f);
      break;
    case 17:
      if (e < 500) Flash(1 - (float)e / 500.0f);
      if (e > 5000) {
        const float t = (float)(e - 5000 < 1000 ? e - 5000 : 1000) / 1000.0f;
        // The glint slides half a unit down to base in the first half of its second and rests
        // there for the second: at t = 0.25 it is halfway along d.
        const Vec3 base(1.47f, 5.1f, -15.0f), d = Vec3(-0.8660254f, 0.5f, 0) * 0.5f;
        TechWarMachine_DrawGlint(r, t < 0.5f ? base + d * (1 - 2 * t) : base, 4, t);
      }
      break;
    case 21:
      // Reaches full white at 800 ms, as Return swaps the scene for the battlefield; DrawFrame
      // fades it out in step 22.
      if (e > 300) Flash(Rising(e, 300, 500));
      break;
    default:
      break;
  }
}

void DrawFrame(TechWarMachineRecord* r) {
  const DWORD e = r->stepMs;
  // These are the steps between the hiding of the field at the end of step 7 and its return at the
  // end of step 21.
  if (r->step >= 8 && r->step <= 21) {
    if (Fx_Is3D())
      DrawScene3D(r);
    else
      Fx_DrawMovie(DD_GetBackBuffer());
  } else if (r->step == 22) {
    if (e < 500) Flash(1 - (float)e / 500.0f);
    // The last 100 ms turn white again, and step 23 opens at that level and fades over 2000 ms.
    if (e > 3500) Flash(Rising(e, 3500, 100));
  } else if (r->step == 23) {
    if (e < 2000) Flash(1 - (float)e / 2000.0f);
  }
}

void Destroy(TaskSlot* task) {
  if (TechWarMachineRecord* r = reinterpret_cast<TechWarMachineRecord*>(task->user)) {
    // Repeats the release made in Return, for an effect that is destroyed before it gets that far.
    TechWarMachine_ReleaseModels(r);
    Tech_Release(&r->loopSoundA);
    Tech_Release(&r->loopSoundB);
    Tech_Release(&r->lightSprite);
    for (IDDSurface*& t : r->preloadTextures) Tech_Release(&t);
    for (ISprite*& s : r->preloadSprites) Tech_Release(&s);
    TechWarMachine_ReleaseRain(r);
  }
  Tech_Destroy(task);
  // The movie, the listener and the running flag are not part of the record, so they are closed
  // even if the task has none.
  Fx_CloseMovie();
  FxSnd_ReleaseListener();
  Fx_SetRunning(0);
}
}  // namespace

void TechWarMachine_PlayChargeSounds() { Play({"se024", "se025", "se051"}); }

TechWarMachineRecord* TechWarMachineRecord_Init(TechWarMachineRecord* r) {
  r->cannonSlideA = r->cannonSlideB = r->chargePos = r->chargeSize = r->lightStart = Vec3(0, 0, 0);
  for (int i = 0; i < WAR_MACHINE_SHOTS; ++i)
    r->missiles.position[i] = r->missiles.velocity[i] = r->shells.position[i] = r->shells.velocity[i] = Vec3(0, 0, 0);
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) r->farTreePos[i] = r->nearTreePos[i] = Vec3(0, 0, 0);
  return r;
}

int TechWarMachine_Frame(TaskSlot* task, UINT message, DWORD ms) {
  TechWarMachineRecord* r =
      static_cast<TechWarMachineRecord*>(Tech_FrameHead(task, message, ms, Fx_ComboCutIn));
  // Unlike the flame and the angel, this effect lets Tech_FrameHead see the destroy message first;
  // the record is not used afterwards except by Destroy.
  if (message == TASK_DESTROY) {
    Destroy(task);
    return 1;
  }
  if (!r) return 1;
  if (message == TASK_DRAW) {
    DrawFrame(r);
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  // Runs before Update, so the trees get the time of the step that is ending and not that of the
  // next one.
  if (r->step >= 8 && r->step <= 21) TechWarMachine_FellTrees(r, r->stepMs, ms);
  const int alive = Update(r, ms);
  // Tested after Update, so the movie gets its first time in the same call that opened it.
  if (!Fx_Is3D() && r->step >= 8 && r->step <= 21) Fx_SetMovieDelta(ms);
  FxSnd_UpdateListener();
  return alive;
}

TaskSlot* TechWarMachine_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                               int casterPair) {
  TaskSlot* task = nullptr;
  TechWarMachineRecord* r = static_cast<TechWarMachineRecord*>(Tech_Begin(
      &task, sizeof(TechWarMachineRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechWarMachineRecord_Init(r);
  FxCam_SetChaseDivisors(1, 1, 1);
  // The textures serve the Direct3D scene only, while the sprites below are preloaded on both
  // paths.
  if (Fx_Is3D())
    for (int i = 0; i < 4; ++i) r->preloadTextures[i] = Tech_LoadTexture(kPreloadTextures[i]);
  for (int i = 0; i < 3; ++i) r->preloadSprites[i] = Tech_LoadHidden(kPreloadSprites[i]);
  return Tech_Finish(task, r, TechWarMachine_Frame);
}

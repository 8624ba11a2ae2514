// EternalFlame's starter and score: the chant, the sky set-up, the phoenix's flight step by step
// with its camera, the star burst, the aim, the landing and the storm that follows; the
// afterimages in the draw message; the movie in place of the sky without Direct3D.
#include <cmath>
#include <new>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/eternal_flame.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_screen.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace {

// Plays a long scripted flight as numbered steps that begin at 4, after the shared cut-in. Each
// update first moves and turns the phoenix, then places the trail, sheath and camera from its new
// pose, and last carries the looping sounds along. The draw message reads the same step and time
// to choose afterimages, movie frame or white flash, so a change to step numbers or lengths must
// be made in both paths. Model, tasks and sounds live in the record; a part that could not be made
// stays null and the score goes on without it.
constexpr float kPi = 3.14159265358979f;
constexpr float kClimbPitch = 1.6755161f;     // 96 degrees
constexpr float kTurnOverSweep = 3.2463126f;  // 186 degrees
constexpr const char* kTextures[3] = {"shadow.bmp", "effect12.bmp", "effect24.bmp"};
constexpr const char* kPreloaded[2] = {"light_o.spk", "explode00.spk"};

// A caster index outside the list reads caster 0, as the cut-in does.
ISprite* CasterAt(const EffectScript* r, DWORD index) {
  if (!r->casters || !r->nCasters) return nullptr;
  return r->casters[index < r->nCasters ? index : 0];
}

// Runs from 0 to 1 and stays at 1 when the last update overshoots: 2500 of 2000 ms still gives 1.
// d must not be 0.
float Progress(DWORD stepMs, DWORD d) { return (float)(stepMs < d ? stepMs : d) / (float)d; }

// Falls back to the origin, so the camera steps still work when the model did not load.
Vec3 Position(const TechEternalFlameRecord* r) { return r->phoenix ? r->phoenix->position : Vec3(0, 0, 0); }

// The model's own z axis in world space, or plain z without a model.
Vec3 Forward(const TechEternalFlameRecord* r) {
  Vec3 f(0, 0, 1);
  if (r->phoenix) r->phoenix->TransformVector(&f, 0, 0, 1);
  return f;
}

Vec3 Eye() {
  Vec3 e;
  FxCam_GetEye(&e);
  return e;
}
Vec3 Target() {
  Vec3 t;
  FxCam_GetTarget(&t);
  return t;
}

void Move(TechEternalFlameRecord* r, float d) {
  if (r->phoenix) r->phoenix->MoveXYZ(0, 0, 0, d);
}
void Turn(TechEternalFlameRecord* r, float x, float y, float z, float angle) {
  const Vec3 axis(x, y, z);
  if (r->phoenix) r->phoenix->Rotate(0, &axis, angle);
}
// The climb's pose: nose 96 degrees up, turned to fly away from the start.
void ClimbPose(TechEternalFlameRecord* r) {
  // Called on every update of steps 11 to 13, which then add angles counted from the step's start.
  // That depends on RotateAxis setting the rotation afresh; if the turns piled up, the bird would
  // spin.
  const Vec3 up(0, 1, 0);
  if (!r->phoenix) return;
  r->phoenix->RotateAxis(&up, kPi);
  Turn(r, 1, 0, 0, kClimbPitch);
}

void DriftClouds(TechEternalFlameRecord* r, DWORD ms) {
  // 10 units a second, so 16 ms give 0.16. The signs follow the sheets' normals: 0 and 1 face
  // down, 2 and 3 up.
  const float d = (float)ms / 100.0f;
  TechEternalFlame_MoveGrid(r->clouds[0], Vec3(0, d, 0));
  TechEternalFlame_MoveGrid(r->clouds[1], Vec3(0, d, 0));
  TechEternalFlame_MoveGrid(r->clouds[2], Vec3(0, -d, 0));
  TechEternalFlame_MoveGrid(r->clouds[3], Vec3(0, -d, 0));
}

// The move comes first so that trail and sheath take the new position. 340 units a second make 680
// over a 2000 ms step.
void Cruise(TechEternalFlameRecord* r, DWORD ms) {
  Move(r, 340.0f * (float)ms / 1000.0f);
  TechEternalFlame_FlameTrail(r, r->stepMs, ms);
  TechEternalFlame_FollowModel(r->phoenix, r->sheath);
  DriftClouds(r, ms);
}

void Dive(TechEternalFlameRecord* r, DWORD ms) {
  // diveSpeed is in units per millisecond, unlike the per-second speeds of the other steps.
  Move(r, r->diveSpeed * (float)ms);
  // Adds half a turn a second to the pose left by Aim, which is not rebuilt during the dive.
  Turn(r, 0, 0, 1, kPi * (float)ms / 1000.0f);
  TechEternalFlame_FlameTrail(r, r->stepMs, ms);
}

void CreateLoop(ISound3D** out, const char* name, const Vec3& at) {
  // The slot must hold null on entry, as a failed creation releases whatever is in it. Leaving it
  // null lets the position update and the release pass over it.
  if (!FxSnd_Create(name, out) || !*out) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return;
  }
  (*out)->SetPosition(&at);
  (*out)->Play(1);
}

void SetUpSky(TechEternalFlameRecord* r) {
  FxScene_ShowField(0);
  Fx_ShowUnits(0, r->targets, (int)r->nTargets);
  const Vec3 start(0, 80, 1000), up(0, 1, 0);
  Fx_CreateModel("PHOENIX.m", &r->phoenix);
  if (r->phoenix) {
    r->phoenix->SetPosition(start.x, start.y, start.z);
    r->phoenix->SetScaleXYZ(g_PhoenixScale.x, g_PhoenixScale.y, g_PhoenixScale.z);
    r->phoenix->RotateAxis(&up, kPi);
  }
  FxCam_SetChaseDivisors(1, 1, 1);
  // The far plane is pushed out for the sky's distances and the angle is 60 degrees; Landing puts
  // the camera back with FxCam_RestoreAll.
  FxCam_SetProjection(0.1f, 9999.0f, 1.0471976f);
  const Vec3 origin(0, 0, 0), away(0, 0, 100), keyEye(20, 80, 600);
  FxCam_SnapLookAt(&origin, &away);
  FxCam_SetKeyALookAt(&start, &keyEye);
  FxScene_FadeColor(500, 0.7f, 0.7f, 0.7f);
  if (Fx_Is3D()) {
    if (r->phoenix) {
      r->phoenix->base.SetBlendMode(2);
      r->phoenix->base.SetColor(0xFFFFFFFF);
    }
    r->sheath = TechEternalFlame_CreateSheath(start, Forward(r), Vec3(20, 60, 10));
    r->clouds[0] = Fx_SpawnCloudRing(Vec3(0, 90, 0), 3.6f, 0.4f, Vec3(0, -1, 0));
    // Sheets 1 and 2 lie at 80, the phoenix's starting height, back to back with opposite normals;
    // the fainter 0 and 3 lie 10 above and below.
    r->clouds[1] = Fx_SpawnCloudRing(Vec3(0, 80, 0), 3.0f, 0.8f, Vec3(0, -1, 0));
    r->clouds[2] = Fx_SpawnCloudRing(Vec3(0, 80, 0), 3.0f, 0.8f, Vec3(0, 1, 0));
    r->clouds[3] = Fx_SpawnCloudRing(Vec3(0, 70, 0), 3.6f, 0.4f, Vec3(0, 1, 0));
  } else {
    Fx_OpenMovie("EternalFlame");
  }
  FxSnd_SetDistanceFactor(60);
  FxSnd_CreateListener();
  CreateLoop(&r->loopSounds[0], "se928", start);
}

void StarBurst(TechEternalFlameRecord* r) {
  const Vec3 p = Position(r), f = Forward(r);
  if (Fx_Is3D()) {
    // The sheath is last placed in step 10; nothing moves it afterwards, so it would hang in the
    // air.
    FxPrim_Stop(&r->sheath);
    Fx_SpawnFlashRing(p.x, p.y, p.z, f.x, f.y, f.z, 1.0f, 5);
    Fx_SpawnFlashRing(p.x, p.y, p.z, f.x, f.y, f.z, 1.0f, 5);
    r->starRain = TechEternalFlame_StarRain(p + Vec3(0, 600, 0), 1.2f, Vec3(0, -1, 0));
  }
  // Key A takes the current view, so the blend of step 11 starts without a jump.
  const Vec3 t = Target(), e = Eye();
  FxCam_SetKeyALookAt(&t, &e);
  Tech_PlaySound("se934");
  Tech_PlaySound("se936");
}

void Aim(TechEternalFlameRecord* r) {
  const Vec3 p = Position(r), d = Eye() - p, f = Forward(r), forward(0, 0, 1), up(0, 1, 0);
  // Points the nose at the camera, with the old flight direction as the new up.
  if (r->phoenix) r->phoenix->SetRotationVectors(&forward, &up, &d, &f);
  TechEternalFlame_ResetWingTrail();
  // Sized to carry the bird 100 units past where the eye is now within the 1800 ms of step 14: a
  // distance of 800 gives 0.5 per ms, 900 units in all.
  r->diveSpeed = (Vec3_Length(d) + 100.0f) / 1800.0f;
  CreateLoop(&r->loopSounds[1], "se925", p);
  CreateLoop(&r->loopSounds[2], "se926", p);
}

Vec3 GroupCentre(const TechEternalFlameRecord* r) {
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  return c;
}

// A light spark rising from a random point of a disc of radius 7 about the centre.
void Spark(const Vec3& c, float riseFrom) {
  Vec3 offset;
  Fx_RandomAxisDirection(&offset, 1, 0, 1);
  // A radius drawn evenly crowds the sparks towards the centre.
  offset *= 7 * Fx_Random01();
  // Set after the scaling, which would otherwise stretch the height too; sparks start 0 to 4 above
  // the centre.
  offset.y = 4 * Fx_Random01();
  const DWORD life = 800 + (DWORD)Random(1000);
  const Vec3 at = c + offset;
  const float vy = riseFrom + Fx_Random01();
  Fx_SpawnLightSpark(life, &at, 0, vy, 0, 0, 0, 0, 5, Random(3));
}

void ReleaseLoops(TechEternalFlameRecord* r) {
  for (ISound3D*& s : r->loopSounds) Tech_Release(&s);
}

void Landing(TechEternalFlameRecord* r) {
  Fx_CloseMovie();
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  // From here on the phoenix is gone, and the null tests in Update and its helpers take over.
  Tech_Release(&r->phoenix);
  FxPrim_Stop(&r->starRain);
  FxPrim_Stop(&r->fallCone);
  // Undoes the sky's camera before anything reads yaw, pitch or distance below; the restored
  // camera is then saved anew ahead of the 5 degree shift and the shake.
  FxCam_RestoreAll();
  FxScene_SetColor(0.3f, 0.3f, 0.3f);
  FxScene_ShowField(1);
  const Vec3 c = GroupCentre(r);
  TechEternalFlame_Impact(3800, c, 0, 5);
  for (int k = 0; k < 20; ++k) Spark(c, 1.0f);
  for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
  FxCam_SaveCamera();
  const Vec3 look = c + Vec3(0, 2, 0);
  FxCam_Snap(&look, FxCam_GetYaw() + 0.0872665f, FxCam_GetPitch(), FxCam_GetDistance());
  FxCam_ShakeUnits(3500, 0.8f, r->targets, (int)r->nTargets);
  FxSnd_ReleaseListener();
  ReleaseLoops(r);
}

void Storm(TechEternalFlameRecord* r, DWORD ms) {
  const Vec3 c = GroupCentre(r);
  Fx_SpawnExplosion(3000, r->stepMs, ms, c, 0);
  // One spark per 40 ms mark, 25 a second at any frame rate.
  const DWORD n = Fx_TicksCrossed(40, r->stepMs, ms);
  for (DWORD k = 0; k < n; ++k) Spark(c, 0.5f);
}

// One update of the steps after the cut-in; 0 when the effect ends.
int Update(TechEternalFlameRecord* r, DWORD ms) {
  // The low word picks the acting unit and the high word the partner: 0x00010000 means acting 0,
  // partner 1.
  ISprite* acting = CasterAt(r, r->casterPair & 0xFFFF);
  ISprite* partner = CasterAt(r, r->casterPair >> 16);
  switch (r->step) {
    case 4:
      Tech_ComboChant(acting, partner, 0.3f);
      Fx_NextStep(r);
      break;
    case 5:
      if (Fx_StepWait(r, 1000)) Tech_ComboCast(acting, partner);
      break;
    case 6: {
      // Fades the casters out over 500 ms: at 250 ms the alpha is 255 - 127 = 128. The rest of the
      // 800 ms step they stay invisible, then they are hidden.
      Tech_SetUnitsBlend(r->casters, r->nCasters, 1, 255 - (int)(r->stepMs < 500 ? r->stepMs : 500) * 255 / 500);
      if (!Fx_StepWait(r, 800)) break;
      Fx_ShowUnits(0, r->casters, (int)r->nCasters);
      const Vec3 look = Target() + Vec3(0, 30, 0);
      FxCam_MoveTo(700, &look, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 1);
      FxScene_FadeColor(700, 0, 0, 0);
      break;
    }
    case 7:
      // Waits for the 700 ms fade to black, so the change from field to sky is not seen.
      if (Fx_StepWait(r, 700)) SetUpSky(r);
      break;
    case 8: {
      const float t = Progress(r->stepMs, 2000);
      Cruise(r, ms);
      // The eye closes in from z 600 to 300 while the look point slides from 50 ahead onto the
      // bird itself.
      const Vec3 look = Position(r) + Vec3(0, 0, 50 * (1 - t)), eye(20, 80, 600 - 300 * t);
      FxCam_SnapLookAt(&look, &eye);
      if (!Fx_StepWait(r, 2000)) break;
      // Step 9 adds its whole eased angle to these on each update; adding to the current yaw
      // instead would pile up.
      r->savedYaw = FxCam_GetYaw();
      r->savedPitch = FxCam_GetPitch();
      break;
    }
    case 9: {
      const float e = Fx_Ease(2, Progress(r->stepMs, 2000));
      Cruise(r, ms);
      const Vec3 look = Position(r) + Vec3(0, 5 * e, 0);
      // Swings up to 60 degrees round and 25 degrees in pitch, looking 5 above the bird at the
      // end.
      FxCam_Snap(&look, r->savedYaw + e * kPi / 3, r->savedPitch + 0.4363323f * e, FxCam_GetDistance());
      if (!Fx_StepWait(r, 2000)) break;
      TechEternalFlame_ResetWingTrail();
      const Vec3 t = Target(), eye = Eye();
      FxCam_SetKeyALookAt(&t, &eye);
      Tech_PlaySound("se131");
      break;
    }
    case 10: {
      const float t = Progress(r->stepMs, 1000);
      if (r->phoenix) {
        const Vec3 up(0, 1, 0);
        // The pose is rebuilt each time because the pitch is the total so far: 48 degrees at half
        // time, 96 at the end, where ClimbPose takes over.
        r->phoenix->RotateAxis(&up, kPi);
        Turn(r, 1, 0, 0, kClimbPitch * t);
      }
      // Slows from 300 to 100 units a second.
      Move(r, (100 + 200 * (1 - t)) * (float)ms / 1000.0f);
      TechEternalFlame_FlameTrail(r, r->stepMs, ms);
      TechEternalFlame_ModelFlames(r, ms);
      TechEternalFlame_FollowModel(r->phoenix, r->sheath);
      DriftClouds(r, ms);
      Vec3 keyEye;
      FxCam_GetKeyEyeA(&keyEye);
      // The look point goes three quarters of the way to the bird on each update, so it trails a
      // little. The eye is counted from key A, which stays fixed during the step.
      const Vec3 look = (Target() + Position(r) * 3) / 4, eye = keyEye + Vec3(0, 5, -40);
      FxCam_SetKeyBLookAt(&look, &eye);
      FxCam_BlendKeysSimple(1, t);
      if (Fx_StepWait(r, 1000)) StarBurst(r);
      break;
    }
    case 11: {
      const float t = Progress(r->stepMs, 1000);
      ClimbPose(r);
      Move(r, 300.0f * (float)ms / 1000.0f);
      // Rolls from 0 to half a turn; step 12 goes on from there to a full turn, so the roll has no
      // break between them.
      Turn(r, 0, 0, 1, kPi * t);
      TechEternalFlame_FlameTrail(r, r->stepMs, ms);
      const float d = (float)ms / 200.0f;
      // The first sheet ends at a factor of 0.2 and the second at 0; all four are stopped when the
      // step is over.
      TechEternalFlame_MoveCloudFade(r->clouds[0], Vec3(0, d, 0), 1.2f - t);
      TechEternalFlame_MoveCloudFade(r->clouds[1], Vec3(0, d, 0), 1 - t);
      TechEternalFlame_MoveGrid(r->clouds[2], Vec3(0, -d, 0));
      TechEternalFlame_MoveGrid(r->clouds[3], Vec3(0, -d, 0));
      Fx_UpdateCloudRing(r->starRain, t);
      Vec3 keyEye;
      FxCam_GetKeyEyeA(&keyEye);
      const Vec3 q = Position(r), eye(q.x, keyEye.y + 10, q.z + 60);
      FxCam_SetKeyBLookAt(&q, &eye);
      FxCam_BlendKeysMode(1, Fx_Ease(1, t), t);
      if (!Fx_StepWait(r, 1000)) break;
      for (TaskSlot*& c : r->clouds) FxPrim_Stop(&c);
      break;
    }
    case 12: {
      const float t = Progress(r->stepMs, 1000);
      ClimbPose(r);
      Move(r, 300.0f * (float)ms / 1000.0f);
      Turn(r, 0, 0, 1, kPi + kPi * t);
      TechEternalFlame_FlameTrail(r, r->stepMs, ms);
      const Vec3 q = Position(r), eye = Eye();
      // The eye stays where it is and only turns after the climbing bird.
      FxCam_SnapLookAt(&q, &eye);
      if (Fx_StepWait(r, 1000)) TechEternalFlame_ResetWingTrail();
      break;
    }
    case 13: {
      const float t = Progress(r->stepMs, 1000);
      ClimbPose(r);
      // Pitches back by up to 186 degrees from the 96 of the climb, which ends at -90, nose
      // straight down.
      Turn(r, -1, 0, 0, kTurnOverSweep * t);
      // 300 units a second at both ends, matching step 12 at the start, and 200 at the top of the
      // turn.
      Move(r, (200 + 200 * std::fabs(t - 0.5f)) * (float)ms / 1000.0f);
      Turn(r, 0, 0, 1, kPi * t);
      TechEternalFlame_FlameTrail(r, r->stepMs, ms);
      TechEternalFlame_ModelFlames(r, ms);
      const Vec3 q = Position(r), eye = Eye();
      FxCam_SnapLookAt(&q, &eye);
      if (Fx_StepWait(r, 1000)) Aim(r);
      break;
    }
    case 14: {
      const float t = Progress(r->stepMs, 1800);
      Dive(r, ms);
      if (t > 0.7f) TechEternalFlame_ModelFlames(r, ms);
      // The eye drifts along the diagonal at 5 units a second.
      const Vec3 q = Position(r), eye = Eye() + Vec3(1, 1, 1) / std::sqrt(3.0f) * 5 * ((float)ms / 1000.0f);
      FxCam_SnapLookAt(&q, &eye);
      if (!Fx_StepWait(r, 1800)) break;
      if (Fx_Is3D()) r->fallCone = TechEternalFlame_Fall(3000, 800, 100, -1);
      for (const char* s : {"se082", "se100", "se109", "se930", "se933", "se936"}) Tech_PlaySound(s);
      break;
    }
    case 15: {
      const float t = Progress(r->stepMs, 2500);
      Dive(r, ms);
      TechEternalFlame_ModelFlames(r, ms);
      // At first the eye keeps pace with the bird, then falls behind: at half time it has three
      // quarters of the speed, at the end none.
      const Vec3 q = Position(r), eye = Eye() + Forward(r) * (r->diveSpeed * (float)ms * (1 - t * t));
      FxCam_SnapLookAt(&q, &eye);
      if (Fx_StepWait(r, 2500)) Landing(r);
      break;
    }
    case 16:
      // The storm stops at 3000 ms and leaves 500 ms of calm before the return.
      if (r->stepMs < 3000) Storm(r, ms);
      if (!Fx_StepWait(r, 3500)) break;
      Tech_ComboReturn(r);
      break;
    case 17:
      if (Tech_ComboFadeIn(r)) return 0;
      break;
    default: break;
  }
  // Steps 8 to 15 are the same span in which Draw shows the movie; the two ranges must agree.
  if (!Fx_Is3D() && r->step >= 8 && r->step <= 15) Fx_SetMovieDelta(ms);
  if (r->phoenix) {
    // After the switch, so the loops follow this update's position rather than the last one.
    const Vec3 at = r->phoenix->position;
    for (ISound3D* s : r->loopSounds)
      if (s) s->SetPosition(&at);
  }
  FxSnd_UpdateListener();
  return 1;
}

// Overwrites the model's pose and colour, so the last call of a frame must pass the true pose.
void DrawPhoenix(IEffectModel* m, const Vec3& at, const D3DMATRIX& matrix, DWORD colour) {
  m->position = at;
  m->matrix = matrix;
  m->base.SetColor(colour);
  m->Draw();
}

// Six copies of the recent poses behind the phoenix, the oldest faintest; being additive they
// add up to a glowing streak.
void DrawAfterimages(TechEternalFlameRecord* r) {
  IEffectModel* m = r->phoenix;
  const Vec3 p = m->position;
  const D3DMATRIX matrix = m->matrix;
  // Goes from oldest to newest so that each slot copies its neighbour before that one is
  // overwritten.
  for (int i = PHOENIX_GHOSTS - 1; i >= 0; --i) {
    // A slot moves on once more than 20 ms have passed. An empty slot (stamp 0) takes the current
    // pose, as its neighbour may hold none yet.
    if (r->totalMs - r->ghostStamp[i] > 20) {
      if (r->ghostStamp[i] == 0 || i == 0) {
        r->ghostPos[i] = p;
        r->ghostMatrix[i] = matrix;
      } else {
        r->ghostPos[i] = r->ghostPos[i - 1];
        r->ghostMatrix[i] = r->ghostMatrix[i - 1];
      }
      r->ghostStamp[i] = r->totalMs;
    }
    if (r->ghostStamp[i] != 0)
      DrawPhoenix(m, r->ghostPos[i], r->ghostMatrix[i], (DWORD)(int)(255 * (1 - i / 6.0f)) << 24 | 0xFFFFFF);
  }
  // Draws the bird itself and at the same time puts back the pose and colour that the flight steps
  // build on.
  DrawPhoenix(m, p, matrix, 0xFFFFFFFF);
}

DWORD WhiteFlash(float alpha01) { return (DWORD)(int)(255 * alpha01) << 24 | 0xFFFFFF; }

void Draw(TechEternalFlameRecord* r) {
  const bool sky = r->step >= 8 && r->step <= 15;
  if (Fx_Is3D()) {
    if (sky && r->phoenix) DrawAfterimages(r);
    // White rises over the last 500 ms of step 15 and step 16 starts at full white, which covers
    // the swap of scene and camera in Landing.
    if (r->step == 15 && r->stepMs > 2000)
      Fx_ScreenFlash(WhiteFlash((float)(r->stepMs - 2000 < 500 ? r->stepMs - 2000 : 500) / 500.0f));
  } else if (sky) {
    Fx_DrawMovie(DD_GetBackBuffer());
  }
  if (r->step == 16 && r->stepMs < 2000) Fx_ScreenFlash(WhiteFlash(1 - (float)r->stepMs / 2000.0f));
}

// Serves an end at any step, so it also passes over parts that Landing or a step has already let
// go.
void Release(TechEternalFlameRecord* r) {
  Tech_Release(&r->phoenix);
  FxPrim_Stop(&r->sheath);
  for (TaskSlot*& c : r->clouds) FxPrim_Stop(&c);
  FxPrim_Stop(&r->starRain);
  FxPrim_Stop(&r->fallCone);
  ReleaseLoops(r);
  for (IDDSurface*& t : r->textures) Tech_Release(&t);
  for (ISprite*& s : r->preloaded) Tech_Release(&s);
}

}  // namespace

void TechEternalFlameRecord_Init(TechEternalFlameRecord* r) {
  for (int i = 0; i < PHOENIX_GHOSTS; ++i) {
    // The record is raw memory, so the vectors are constructed in place.
    new (&r->ghostPos[i]) Vec3(0, 0, 0);
    r->ghostMatrix[i] = D3DMATRIX{};
  }
}

TaskSlot* TechEternalFlame_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                 int casterPair) {
  TaskSlot* task = nullptr;
  auto* r = static_cast<TechEternalFlameRecord*>(Tech_Begin(&task, sizeof(TechEternalFlameRecord), targets, nTargets,
                                                            targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechEternalFlameRecord_Init(r);
  // Textures are needed only for the Direct3D parts; the sprites are loaded in both modes.
  if (Fx_Is3D())
    for (int k = 0; k < 3; ++k) r->textures[k] = Tech_LoadTexture(kTextures[k]);
  for (int k = 0; k < 2; ++k) r->preloaded[k] = Tech_LoadHidden(kPreloaded[k]);
  return Tech_Finish(task, r, TechEternalFlame_Frame);
}

int TechEternalFlame_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = static_cast<TechEternalFlameRecord*>(Tech_FrameHead(task, message, ms, Fx_ComboCutIn));
  if (message == TASK_DESTROY) {
    if (r) Release(r);
    // Outside the record test, so movie and listener are closed even when there is no record;
    // after a full run Landing has already done both.
    Fx_CloseMovie();
    FxSnd_ReleaseListener();
    Tech_Destroy(task);
    return 0;
  }
  // Steps below 4 belong to the cut-in passed to the head, so neither drawing nor the score may
  // touch them.
  if (!r || r->step < 4) return 1;
  if (message == TASK_DRAW) {
    Draw(r);
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  return Update(r, ms);
}

void TechEternalFlame_Impact(DWORD ms, Vec3 c, int colourA, int colourB) {
  Fx_SpawnFlashRing24(ms, c.x, c.y, c.z, 10, 0.7f, 0.5f, 2.7f, colourA);
  Fx_SpawnFlashRing24(ms, c.x, c.y, c.z, 10, 0.4f, 0.5f, 2.7f, colourB);
  Fx_SpawnFlashRing24(ms, c.x, c.y, c.z, 10, 0.2f, 2.0f, 4.0f, 6);
  // Three level rings stacked 7, 4.5 and 2 above the centre.
  for (float h : {7.0f, 4.5f, 2.0f}) Fx_SpawnFlashRing12(ms, c.x, c.y + h, c.z, 0, 1, 0, 2.0f, 6.0f, 6);
  for (const char* s : {"se929", "se937", "se062", "se077", "se078", "se079"}) Tech_PlaySound(s);
}

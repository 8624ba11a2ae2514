// The falling-model strikes (effect ids 6 and 16): after the casters' chant a model falls
// through a starry sky toward a distant orb trailing a funnel and flame puffs, then bursts
// through two discs of cloud that bend into a funnel, and lands on the targets with the great
// impact flash. Id 16 drops a monster's models and opens without the cut-in.
#include "effects/techniques/meteo_strike.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/random.h"
#include "core/task.h"
#include "media/sprite.h"
#include "media/surface.h"

// A numbered step machine runs the strike: the frame head handles the steps below 4, Update the
// rest, and Draw paints the objects itself in an order chosen by step. SkySetUp, LandingSetUp and
// Impact change the scene between the phases, so each relies on what the one before it created.
// With Direct3D two of these changes happen under a white flash; without it a movie replaces the
// sky and the clouds. The camera mostly follows the falling model, whose position is read back
// after each move.
DWORD g_MeteoWindRaised = 0;

namespace {

constexpr float kPi = 3.14159265358979f;
const Vec3 kStart(1, 20, 50);  // S0, where the sky fall begins
const Vec3 kDiscCentre(0, 100, 0);  // G, the lower cloud disc
const Vec3 kCeiling(0, 115, 0);    // the upper cloud disc and the landing's start
const char* const kTextures[METEO_TEXTURES] = {"shadow.bmp", "cloud.bmp", "effect02.bmp", "effect06.bmp",
                                               "effect12.bmp"};
const char* const kFirstMovie = "MeteoStrike";
const char* const kSecondMovie = "MonsterStrike";

// The direction of the sky fall: from S0 toward the origin.
Vec3 FallDirection() { return Vec3_Normalize(Vec3(0, 0, 0) - kStart); }

// Without a model this gives the origin, so the camera steps still have a point to work with.
Vec3 FallerPosition(const TechMeteoStrikeRecord* r) {
  Vec3 p(0, 0, 0);
  if (r->faller) r->faller->GetPosition(&p);
  return p;
}

// Gives null for an index outside the list, so a pair without a valid partner is harmless to look
// up.
ISprite* CasterAt(const EffectScript* r, DWORD i) { return r->casters && i < r->nCasters ? r->casters[i] : nullptr; }

// Freezes the present view as the start of the next blend, so the following step continues from it
// without a jump.
void KeyAFromCamera() {
  Vec3 t;
  float yaw, pitch, distance;
  FxCam_Get(&t, &yaw, &pitch, &distance);
  FxCam_SetKeyA(&t, yaw, pitch, distance);
}

void White(DWORD alpha) { Fx_ScreenFlash(alpha << 24 | 0xFFFFFF); }

// Draw paints these primitives itself at the steps where they belong, hence the cleared flag.
void ClearShown(TaskSlot* task) {
  if (task && task->user) reinterpret_cast<EffectPrimitive*>(task->user)->shown = 0;
}

void StopDisc(TaskSlot** h) {
  for (int i = 0; i < METEO_CLOUD_RINGS; ++i) FxPrim_Stop(&h[i]);
}

void SkySetUp(TechMeteoStrikeRecord* r) {
  const Vec3 eye(6, 1, 1);
  // The far plane at 9999 leaves room for the star sphere of radius 1200; the angle is 60 degrees.
  FxCam_SetProjection(0.1f, 9999.0f, 1.0471976f);
  FxCam_SnapLookAt(&kStart, &eye);
  FxScene_FadeColor(500, 1, 1, 1);
  FxScene_ShowField(0);
  Fx_ShowUnits(0, r->targets, (int)r->nTargets);

  Fx_CreateModel(r->modelName, &r->faller);
  if (r->faller) {
    Vec3 target, camEye;
    FxCam_GetTarget(&target);
    FxCam_GetEye(&camEye);
    // The line of sight is read back from the camera, so the camera has to be placed before the
    // model is turned.
    const Vec3 y(0, 1, 0), z(0, 0, 1), sight = target - camEye;
    r->faller->SetPosition(kStart.x, kStart.y, kStart.z);
    r->faller->SetRotationVectors(&y, &z, &sight, &z);
    r->faller->Rotate(0, &y, 1.0471976f);
  }
  if (Fx_Is3D()) {
    const Vec3 n = FallDirection();
    r->spiralAlpha = 0;
    r->spiral = Fx_SpawnEffect06Spiral(kStart.x, kStart.y, kStart.z, n.x, n.y, n.z, 4.5f * r->sizeFactor, 60,
                                       0x593319);
    ClearShown(r->spiral);
    Fx_CreateModel("TAMA.m", &r->orb);
    if (r->orb) {
      // The orb lies on the line of the fall, eleven times the start's distance from the origin,
      // about 592 units away. The sky steps cover some 285 units, so the model gets about halfway.
      const Vec3 o = kStart * -10.0f;
      r->orb->SetPosition(o.x, o.y, o.z);
      r->orb->SetScale(10, 10, 10);
    }
    Vec3 camEye;
    FxCam_GetEye(&camEye);
    // First the midpoint between the start and the orb, then the midpoint between that and the
    // eye, which keeps the whole fall well inside the sphere.
    const Vec3 c = ((kStart - kStart * 10.0f) * 0.5f + camEye) * 0.5f;
    SphereParams p;
    SphereParams_Init(&p, 16, 16, 0, 16, 1200.0f, 0xFFFFFFFF, 0, 0, 0, 7.0f, 7.0f, 0, 1, c.x, c.y, c.z, 0, 1, 0, 1,
                      1, 1, 1, nullptr);
    // The lifetime of 1 is not a time here: TechMeteoStrike_SphereAlive returns it as the sign to
    // stay alive.
    r->skySphere = FxPrim_CreateSphere(&p, TechMeteoStrike_SphereAlive, "star02.bmp");
    ClearShown(r->skySphere);
  } else {
    // The model name tells the two effects apart, as only TechMeteoStrike_Start passes this one.
    Fx_OpenMovie(strcasecmp(r->modelName, "EVIDENCE02.m") == 0 ? kFirstMovie : kSecondMovie);
  }
  FxSnd_SetDistanceFactor(60);
  FxSnd_CreateListener();
  if (FxSnd_Create("se928", &r->windSound) && r->windSound) {
    r->windSound->SetVolume(90);
    r->windSound->SetPosition(&kStart);
    r->windSound->Play(1);
  }
}

void LandingSetUp(TechMeteoStrikeRecord* r) {
  Tech_Release(&r->orb);
  FxPrim_Stop(&r->skySphere);
  // Only with Direct3D does the second model take over; otherwise the first one is moved to the
  // landing's start.
  if (Fx_Is3D()) {
    Tech_Release(&r->faller);
    Fx_CreateModel(r->secondModelName, &r->faller);
  }
  const Vec3 y(0, 1, 0), z(0, 0, 1), down(0, -1, 0);
  if (r->faller) {
    r->faller->SetPosition(kCeiling.x, kCeiling.y, kCeiling.z);
    r->faller->SetRotationVectors(&y, &z, &down, &z);
  }
  // The spiral is kept from the sky and only turned to the new direction of fall; Fall places it
  // on its next update.
  if (r->spiral && r->spiral->user) reinterpret_cast<SphereRecord*>(r->spiral->user)->params.direction = down;
  if (Fx_Is3D()) {
    TechMeteoStrike_CreateCloudDisc(r->cloudDisc, kDiscCentre, 100, 0.6f);
    TechMeteoStrike_CreateCloudDisc(r->upperCloudDisc, kCeiling, 200, 0.3f);
  }
  const Vec3 look(0, 96, 0);
  FxCam_Snap(&look, -1.5707964f, -0.872665f, 22);
  // 1800 ms is the length of steps 12 and 13 together, so the move ends just as step 13 stores the
  // view as key A.
  FxCam_MoveTo(1800, &look, -1.5707964f, -0.733038f, 20, 0);
  FxSnd_ResetVelocity();
  if (FxSnd_Create("se928", &r->landingSound) && r->landingSound) {
    r->landingSound->SetPosition(&kDiscCentre);
    r->landingSound->Play(1);
  }
  if (r->windSound) r->windSound->SetPosition(&kCeiling);
}

void Impact(TechMeteoStrikeRecord* r) {
  Fx_CloseMovie();
  // The units must be visible again before their labels play and the shake starts below.
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  FxCam_RestoreAll();
  FxScene_SetColor(0.3f, 0.3f, 0.3f);
  Tech_Release(&r->faller);
  FxPrim_Stop(&r->spiral);
  StopDisc(r->cloudDisc);
  StopDisc(r->upperCloudDisc);
  FxScene_ShowField(1);
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  Fx_SpawnImpactFlash(3800, c.x, c.y, c.z);
  for (DWORD i = 0; i < r->nTargets; ++i) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
  // Saved after the battle camera is back and before the view is turned by 5 degrees and shaken,
  // so the saved view is the undisturbed one.
  FxCam_SaveCamera();
  const Vec3 look = c + Vec3(0, 1, 0);
  FxCam_Snap(&look, FxCam_GetYaw() + 0.08726647f, FxCam_GetPitch(), FxCam_GetDistance());
  FxCam_ShakeUnits(3500, 0.8f, r->targets, (int)r->nTargets);
  Tech_Release(&r->windSound);
  Tech_Release(&r->landingSound);
  FxSnd_ReleaseListener();
}

// One update's work of the current step; 0 when the effect ends.
int Update(TechMeteoStrikeRecord* r, DWORD ms) {
  // The low 16 bits are the index of the acting caster and the high 16 bits that of the partner:
  // 0x00020001 means casters 1 and 2.
  ISprite* acting = CasterAt(r, r->casterPair & 0xFFFF);
  ISprite* partner = CasterAt(r, r->casterPair >> 16);
  const Vec3 n = FallDirection();
  switch (r->step) {
    case 4:
      Tech_ComboChant(acting, partner, 0.3f);
      Fx_NextStep(r);
      break;
    case 5:
      if (Fx_StepWait(r, 1000)) Tech_ComboCast(acting, partner);
      break;
    case 6:
      // Fades the casters out in the first 500 ms, with alpha 128 at 250 ms; the cap holds it at 0
      // until the step ends at 800.
      Tech_SetUnitsBlend(r->casters, r->nCasters, 1, 255 - (int)((r->stepMs < 500 ? r->stepMs : 500) * 255 / 500));
      if (!Fx_StepWait(r, 800)) break;
      Fx_ShowUnits(0, r->casters, (int)r->nCasters);
      if (Fx_Is3D()) {
        Vec3 t;
        FxCam_GetTarget(&t);
        t += Vec3(0, 30, 0);
        FxCam_MoveTo(700, &t, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 1);
        // The fade to black takes as long as step 7, so SkySetUp swaps the scene when nothing can
        // be seen.
        FxScene_FadeColor(700, 0, 0, 0);
      }
      break;
    case 7:
      if (Fx_StepWait(r, 700)) SkySetUp(r);
      break;
    case 8: {
      TechMeteoStrike_Fall(r, n * 40.0f, r->stepMs, ms, 0);
      const Vec3 p = FallerPosition(r);
      Vec3 eye;
      FxCam_GetEye(&eye);
      // The eye follows at 5 units per second while the model falls at 40, so the model draws away
      // from the viewer.
      eye += n * ((float)ms / 200.0f);
      FxCam_SnapLookAt(&p, &eye);
      if (Fx_StepWait(r, 2000)) KeyAFromCamera();
      break;
    }
    case 9: {
      TechMeteoStrike_Fall(r, n * 40.0f, r->stepMs, ms, 0);
      const float t = (float)(r->stepMs < 1800 ? r->stepMs : 1800) / 1800.0f, e = Fx_Ease(1, t);
      const Vec3 b = FallerPosition(r) - n * 3.0f;
      // Key B is set anew in each update because the model it is tied to keeps moving.
      FxCam_SetKeyB(&b, 0.872665f, 0, 16);
      FxCam_BlendKeys(t, e, e, e);
      if (Fx_StepWait(r, 1800)) KeyAFromCamera();
      break;
    }
    case 10: {
      if (r->stepMs < 200) {
        TechMeteoStrike_Fall(r, n * 38.0f, r->stepMs, ms, 0);
      } else {
        // The flag makes the louder wind start once and not in each remaining update of the step.
        // It is global and is cleared when the task is destroyed.
        if (!g_MeteoWindRaised) {
          if (r->windSound) {
            r->windSound->SetVolume(100);
            r->windSound->Play(1);
          }
          g_MeteoWindRaised = 1;
        }
        TechMeteoStrike_Fall(r, n * 33.0f, r->stepMs, ms, 1);
      }
      const float t = (float)(r->stepMs < 1000 ? r->stepMs : 1000) / 1000.0f, e = Fx_Ease(2, t);
      // The camera's target slides from 3 units behind the model to 3 ahead of it, starting where
      // step 9 left it.
      const Vec3 b = FallerPosition(r) + n * (6 * t - 3);
      FxCam_SetKeyB(&b, 0.698132f, -0.174533f, 18);
      FxCam_BlendKeys(1.0f, e, e, e);
      Fx_StepWait(r, 1000);
      break;
    }
    case 11: {
      TechMeteoStrike_Fall(r, n * 33.0f, r->stepMs, ms, 1);
      // Not limited: an update past 3000 ms carries the camera a little past its end.
      const float e = Fx_Ease(1, (float)r->stepMs / 3000.0f);
      // At e = 0 the view equals the end of step 10: 3 units ahead, the same angles and distance
      // 18. By the end the target lies 37 units behind the model, which so leaves the picture.
      const Vec3 look = FallerPosition(r) + n * (3 - 40 * e);
      FxCam_Snap(&look, 0.6981317f + 0.5235988f * e, -0.1745329f + 0.3490659f * e, 18 + 2 * e);
      if (Fx_StepWait(r, 3000)) LandingSetUp(r);
      break;
    }
    case 12:
      // The landing scene stands still for 300 ms; these are taken off the time passed on, so the
      // trail counts from 0.
      if (r->stepMs < 300) break;
      TechMeteoStrike_Fall(r, Vec3(0, -10, 0), r->stepMs - 300, ms, 1);
      TechMeteoStrike_GrowCloudDisc(r->cloudDisc, ms, kDiscCentre, -4);
      Fx_StepWait(r, 1000);
      break;
    case 13:
      TechMeteoStrike_Fall(r, Vec3(0, -10, 0), r->stepMs, ms, 1);
      // At 10 units per second the model falls about 7 units in step 12 and 8 in this one. It
      // therefore comes from 115 down to the lower disc at 100 as step 14 begins.
      TechMeteoStrike_CollapseCloudDisc(r->cloudDisc, ms, kDiscCentre, 0, -8);
      if (Fx_StepWait(r, 800)) KeyAFromCamera();
      break;
    case 14: {
      TechMeteoStrike_Fall(r, Vec3(0, -10, 0), r->stepMs, ms, 1);
      TechMeteoStrike_CollapseCloudDisc(r->cloudDisc, ms, kDiscCentre, 0, -10);
      const Vec3 b = FallerPosition(r);
      FxCam_SetKeyB(&b, -kPi / 2, 0.698132f, 3);
      FxCam_BlendKeysSimple(0, Fx_Ease(1, (float)(r->stepMs < 1500 ? r->stepMs : 1500) / 1500.0f));
      // Draw has reached full white at this moment, which covers the change back to the battle
      // scene when Direct3D is in use.
      if (Fx_StepWait(r, 1500)) Impact(r);
      break;
    }
    case 15:
      if (r->stepMs < 3000) {
        Vec3 c;
        // Worked out in each update, so the explosion stays on the group if its units move.
        Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
        Fx_SpawnExplosion(3000, r->stepMs, ms, c, 0);
      }
      if (!Fx_StepWait(r, 3500)) break;
      Tech_ComboReturn(r);
      break;
    default:
      // Handles every step after 15, until the fade-in reports that it is done.
      if (Tech_ComboFadeIn(r)) return 0;
      break;
  }
  return 1;
}

void Draw(TechMeteoStrikeRecord* r) {
  const DWORD s = r->step, t = r->stepMs;
  // Comes before the check for Direct3D, so the flash of the impact shows in both modes.
  if (s == 15) {
    if (t < 2000) White((DWORD)(255.0f * (1.0f - (float)t / 2000.0f)));
    return;
  }
  if (s < 8 || s > 14) return;
  if (!Fx_Is3D()) {
    Fx_DrawMovie(DD_GetBackBuffer());
    return;
  }
  // The sky and the orb are drawn first as the background; LandingSetUp lets go of both at the end
  // of step 11.
  if (s <= 11) {
    FxPrim_DrawSphere(r->skySphere, 0);
    if (r->orb) r->orb->Draw();
  }
  if (r->faller) r->faller->Draw();
  if (s >= 10) FxPrim_DrawSphere(r->spiral, 0);
  // The discs come last, so that the model and its spiral are already there to show through the
  // cloud.
  if (s >= 12) {
    TechMeteoStrike_DrawCloudDisc(r->cloudDisc);
    TechMeteoStrike_DrawCloudDisc(r->upperCloudDisc);
  }
  // White rises from 2300 to 3000 ms, with alpha 127 at 2650, and step 12 fades it out again, so
  // LandingSetUp works behind it. Both caps keep alpha within 255, as White shifts it into the top
  // byte.
  if (s == 11 && t > 2300) White((DWORD)(255 * (t - 2300 < 700 ? t - 2300 : 700) / 700));
  if (s == 12 && t < 700) White((DWORD)(255.0f * (1.0f - (float)t / 700.0f)));
  if (s == 14 && t > 1000) White((DWORD)(255 * (t - 1000 < 500 ? t - 1000 : 500) / 500));
}

// Runs on destroy at whatever step the effect has reached, so it covers the objects of all phases,
// including those that Impact has already released.
void Release(TechMeteoStrikeRecord* r) {
  Tech_Release(&r->faller);
  Tech_Release(&r->orb);
  FxPrim_Stop(&r->skySphere);
  FxPrim_Stop(&r->spiral);
  StopDisc(r->cloudDisc);
  StopDisc(r->upperCloudDisc);
  Tech_Release(&r->windSound);
  Tech_Release(&r->landingSound);
  for (IDDSurface*& t : r->textures) Tech_Release(&t);
  Tech_Release(&r->preloaded);
}

TaskSlot* Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters, int casterPair,
                DWORD firstStep, const char* first, const char* second, float sizeFactor) {
  TaskSlot* task = nullptr;
  auto* r = static_cast<TechMeteoStrikeRecord*>(Tech_Begin(&task, sizeof(TechMeteoStrikeRecord), targets, nTargets,
                                                           targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  // Starting at 4 skips the steps of the cut-in, which the frame head would otherwise play.
  r->step = firstStep;
  std::snprintf(r->modelName, sizeof r->modelName, "%s", first);
  std::snprintf(r->secondModelName, sizeof r->secondModelName, "%s", second);
  r->sizeFactor = sizeFactor;
  FxCam_SetChaseDivisors(1, 1, 1);
  if (Fx_Is3D())
    for (int i = 0; i < METEO_TEXTURES; ++i) r->textures[i] = Tech_LoadTexture(kTextures[i]);
  r->preloaded = Tech_LoadHidden("explode00.spk");
  return Tech_Finish(task, r, TechMeteoStrike_Frame);
}

}  // namespace

int TechMeteoStrike_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = static_cast<TechMeteoStrikeRecord*>(Tech_FrameHead(task, message, ms, Fx_ComboCutIn));
  if (message == TASK_DESTROY) {
    g_MeteoWindRaised = 0;
    if (r) Release(r);
    // Repeats what Impact does, for an effect that is destroyed before it lands.
    Fx_CloseMovie();
    FxSnd_ReleaseListener();
    Tech_Destroy(task);
    return 0;
  }
  if (!r) return 1;
  if (message == TASK_DRAW) {
    Draw(r);
    return 1;
  }
  // Below step 4 the frame head is still playing the cut-in.
  if (message != TASK_UPDATE || r->step < 4) return 1;
  if (!Update(r, ms)) return 0;
  if (!Fx_Is3D() && r->step >= 8 && r->step <= 14) Fx_SetMovieDelta(ms);
  // Done after Update, so the wind is heard from where the model is now and not from its last
  // position.
  if (r->faller && r->windSound) {
    const Vec3 p = FallerPosition(r);
    r->windSound->SetPosition(&p);
  }
  FxSnd_UpdateListener();
  return 1;
}

TaskSlot* TechMeteoStrike_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                int casterPair) {
  return Start(targets, nTargets, targetIndex, casters, nCasters, casterPair, 0, "EVIDENCE02.m", "EVIDENCE.m", 1.0f);
}

TaskSlot* TechMonsterStrike_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters,
                                  int nCasters, int casterPair) {
  return Start(targets, nTargets, targetIndex, casters, nCasters, casterPair, 4, "MONSTERFALL01.m",
               "MONSTERFALL02.m", 1.1f);
}

// Keeps the sphere until its lifetime is set to 0; the elapsed time plays no part.
int TechMeteoStrike_SphereAlive(TaskSlot*, EffectPrimitive* sphere, DWORD) {
  return (int)static_cast<SphereRecord*>(sphere)->params.lifetimeMs;
}

// Moves and turns the model for one update; with trail set and Direct3D on, it also drags the
// spiral along and throws out flame puffs. The velocity must not be zero, since its direction is
// needed for both.
void TechMeteoStrike_Fall(TechMeteoStrikeRecord* r, Vec3 v, DWORD stepMs, DWORD ms, int trail) {
  if (r->faller) {
    const Vec3 y(0, 1, 0), d = v * ((float)ms / 1000.0f);
    r->faller->Rotate(0, &y, 0.19634955f * (float)ms / 1000.0f);
    r->faller->Move(1, &d);
  }
  if (!trail || !Fx_Is3D()) return;
  const Vec3 p = FallerPosition(r), u = Vec3_Normalize(v);
  if (r->spiral && r->spiral->user) {
    SphereRecord* s = reinterpret_cast<SphereRecord*>(r->spiral->user);
    // Five units behind the model, against its direction of movement.
    s->params.position = p - u * 5.0f;
    r->spiralAlpha += (float)ms / 1000.0f;
    if (r->spiralAlpha > 1) r->spiralAlpha = 1;
    // The spiral takes one second of trailing to reach full alpha. The fade at its bottom has to
    // follow, because setting the colour again would overwrite it.
    Fx_SetVertexColor(s->vb, (DWORD)(255.0f * r->spiralAlpha) << 24 | (s->params.colour & 0xFFFFFF));
    Fx_FadeSphereBottom(s);
  }
  D3DMATRIX m;
  const Vec3 up(0, 1, 0);
  // Turns the upright axis onto the velocity, so the flat circle of directions below becomes a
  // circle across the path.
  Fx_RotationMatrixBetween(&m, &up, &v);
  for (DWORD k = Fx_TicksCrossed(6, stepMs, ms); k > 0; --k) {
    const float a = (float)Random(360) * kPi / 180.0f;
    const Vec3 flat(std::cos(a), 0, std::sin(a));
    Vec3 d;
    D3D_TransformCoord(&d, &flat, &m);
    // A puff starts with the model's speed plus 10 outward and is braked on both counts. At a fall
    // of 33 units per second it stops moving forward after 1.32 seconds and then drifts back, well
    // within its 2 seconds.
    const Vec3 acc = d * -8.0f - u * 25.0f;
    Fx_SpawnShadow(2000, p, v + d * 10.0f, acc.x, acc.y, acc.z, 1 + Fx_Random01(), 0xFFFF9933);
  }
}

void TechMeteoStrike_CreateCloudDisc(TaskSlot** h, Vec3 c, float size, float g) {
  // Ring i reaches from radii[i] to radii[i + 1], so neighbours share an edge and the disc has no
  // gaps: 0 to 1, 1 to 3, 3 to 7, 7 to 15 and 15 to size.
  const float radii[METEO_CLOUD_RINGS + 1] = {0, 1, 3, 7, 15, size};
  for (int i = 0; i < METEO_CLOUD_RINGS; ++i) {
    h[i] = Fx_SpawnDustCloud(c.x, c.y, c.z, size, radii[i], radii[i + 1], g, i == METEO_CLOUD_RINGS - 1 ? 0 : g);
    ClearShown(h[i]);
  }
}

void TechMeteoStrike_DrawCloudDisc(TaskSlot** h) {
  for (int i = 0; i < METEO_CLOUD_RINGS; ++i) FxPrim_DrawRing(h[i]);
}

// Shifts and reshapes one ring, and returns its inner minus its outer radius: negative while the
// ring is open, 0 or more once it has closed. A missing ring gives 1 and so counts as closed.
float TechMeteoStrike_UpdateCloudRing(TaskSlot* task, float y0, float dy, float dH, float dR, float dG) {
  if (!task || !task->user) return 1.0f;
  RingRecord* ring = reinterpret_cast<RingRecord*>(task->user);
  RingParams& p = ring->params;
  p.position.y += dy;
  p.height += dH;
  p.innerRadius += dR;
  // Alpha falls with the distance from the disc's level y0: 255 at the level itself, 127 at 5
  // units and 0 from 10 units on.
  auto fade = [](float d) {
    const float f = std::fabs(d) / 10.0f;
    return (DWORD)(255.0f * (1.0f - (f < 1 ? f : 1)));
  };
  // The inner edge lies at position.y + height and the outer one at position.y, so each gets its
  // own alpha.
  p.innerColour = fade(p.position.y + p.height - y0) << 24 | (p.innerColour & 0xFFFFFF);
  p.outerColour = fade(p.position.y - y0) << 24 | (p.outerColour & 0xFFFFFF);
  Fx_UpdateDustCloud(ring, dG, 0, 0, 0);
  const float r = p.innerRadius - p.outerRadius;
  // A lifetime of 0 ends the closed ring's task.
  if (r >= 0) p.lifetimeMs = 0;
  return r;
}

// Changes only the value that goes by rate; the shape stays flat until the collapse begins.
void TechMeteoStrike_GrowCloudDisc(TaskSlot** h, DWORD ms, Vec3 c, float rate) {
  if (!Fx_Is3D()) return;
  for (int i = 0; i < METEO_CLOUD_RINGS; ++i)
    TechMeteoStrike_UpdateCloudRing(h[i], c.y, 0, 0, 0, rate * (float)ms / 1000.0f);
}

void TechMeteoStrike_CollapseCloudDisc(TaskSlot** h, DWORD ms, Vec3 c, float a, float b) {
  if (!Fx_Is3D()) return;
  const float f = (float)ms / 1000.0f;
  // An outer edge moves by kDy and an inner edge by kDy + kDh, and the values match where rings
  // meet: ring 1 sinks by 4.5 inside and 4 outside, ring 2 by 4 and 3, ring 3 by 3 and 0. The disc
  // so bends into a funnel without tearing, while ring 4 stays in place.
  static const float kDy[METEO_CLOUD_RINGS] = {-4.5f, -4, -3, 0, 0};
  static const float kDh[METEO_CLOUD_RINGS] = {0, -0.5f, -1, -3, 0};
  // Rings 0 to 3 close in turn from the inside: a ring closes once the one inside it has.
  bool closing = true;
  for (int i = 0; i < METEO_CLOUD_RINGS; ++i) {
    const bool closes = i < 4 && closing;
    if (!h[i]) {
      closing = true;  // a missing ring counts as closed
      continue;
    }
    // Update passes 0 for a, which leaves the inner radii as they are, so its calls only bend the
    // disc.
    const float r = TechMeteoStrike_UpdateCloudRing(h[i], c.y, kDy[i] * f, kDh[i] * f, closes ? a * f : 0, b * f);
    if (closes) {
      closing = r >= 0;
      // The ring's task is about to end by itself, so the handle is dropped and nobody uses it
      // again.
      if (closing) h[i] = nullptr;
    } else {
      closing = false;
    }
  }
}

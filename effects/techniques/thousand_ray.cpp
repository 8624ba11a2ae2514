// ThousandRay's starter and score: the chant, the sky set-up, the storm with its four time
// tables, the ribbon and the comets with the camera in pursuit, the return, the strikes, the
// finale and the after-blasts; the movie in place of the sky without Direct3D.
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/thousand_ray.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx_screen.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;
constexpr const char* kTextures[THOUSAND_RAY_TEXTURES] = {"05.bmp", "24.bmp", "9++.bmp", "tes.bmp", "thunder.bmp"};
constexpr const char* kPreloaded[2] = {"thunder3.spk", "explode02.spk"};
constexpr DWORD kBoltColour = 0xFFB2B2FF;

// A caster index outside the list reads caster 0, as the cut-in does.
ISprite* CasterAt(const EffectScript* r, DWORD index) {
  // A null or empty caster list gives null, so both casters handed on by Update can be null.
  if (!r->casters || !r->nCasters) return nullptr;
  return r->casters[index < r->nCasters ? index : 0];
}

// Clamped so that it stays at 1 once the step overruns: 1500 of 3000 gives 0.5, 3200 of 3000 gives
// 1. The duration d must not be 0.
float Progress(DWORD stepMs, DWORD d) { return (float)(stepMs < d ? stepMs : d) / (float)d; }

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
Vec3 PositionOf(TaskSlot* task) {
  Vec3 p;
  FxPrim_GetPosition(&p, task);
  return p;
}
// The radius is optional; a null pointer is handed on to Fx_GetGroupCenter when only the centre is
// wanted.
Vec3 GroupCentre(const TechThousandRayRecord* r, float* radius = nullptr) {
  Vec3 c;
  Fx_GetGroupCenter(&c, radius, r->targets, (int)r->nTargets);
  return c;
}
// Unit vector in the ground plane: angle 0 points along +x, a quarter turn along +z.
Vec3 Flat(float angle) { return Vec3(std::cos(angle), 0, std::sin(angle)); }

// A sound that follows a part of the scene; null when it cannot be loaded.
ISound3D* CreateSound(const char* name) {
  ISound3D* s = nullptr;
  if (!FxSnd_Create(name, &s) || !s) {
    // A failed call may still have left an object behind, so it is released before null is
    // returned.
    if (s) s->Release();
    return nullptr;
  }
  return s;
}
void PlayLooped(ISound3D* s) {
  if (s) s->Play(1);
}

// Reached from Return when the flight ends and again from Release when the task is destroyed, so
// the same members can pass through here twice.
void ReleaseSounds(TechThousandRayRecord* r) {
  Tech_Release(&r->windSound);
  Tech_Release(&r->ribbonSound);
  for (ISound3D*& s : r->cometSounds) Tech_Release(&s);
}

// A point of the storm: somewhere in a disc above the centre, scaled by a random reach.
Vec3 StormPoint() {
  // With x = 50, z = -100 and a reach of 100 the point is (50, 0, -100) + (0, 90, 20) = (50, 90,
  // -80). The height is fixed at 90, which is 20 above the scene's centre at 70.
  const float x = (float)(Random(200) - 100), z = (float)(Random(200) - 100);
  const float reach = (float)Random(150);
  return Vec3(x, 0, z) / 100 * reach + Vec3(0, 90, 20);
}
// Bolts nearer than the camera would cross the eye: just in front of it instead.
void InFrontOf(Vec3* p, const Vec3& eye) {
  // Only z is moved; x and height stay, so a clamped bolt keeps its place across the view.
  if (p->z < eye.z) p->z = eye.z + 1;
}

// The points a, b and c are the start, the bend and the end of the strip. Both callers pass the
// same value for the interval and the lifetime.
TaskSlot* Strip(const Vec3& a, const Vec3& b, const Vec3& c, float halfWidth, float jitter, int segments,
                DWORD intervalMs, DWORD lifetimeMs) {
  LightningParams p;
  LightningParams_Init(&p, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, halfWidth, jitter, segments, intervalMs,
                       kBoltColour, 0.25f, 0, 0.5f, 0.2f, 2, 0, lifetimeMs, nullptr);
  return Fx_SpawnThunderStrip(&p);
}

// Switches from the battlefield to the sky while the screen is dark after step 7. What it hides,
// sets and opens here is undone by Return, so a change on one side needs its counterpart on the
// other.
void SetUpSky(TechThousandRayRecord* r) {
  // The sum is (0, 70, 0), between the upper cloud rings at 100 and 110 and the lower ones at -50
  // and -40.
  r->centre = Vec3(0, 100, 0) + Vec3(0, -30, 0);
  FxCam_SetProjection(0.1f, 9999.0f, 1.0471976f);
  FxCam_Snap(&r->centre, -kPi / 2, -0.3490659f, 50);
  FxScene_FadeColor(500, 0.6f, 0.6f, 0.6f);
  if (Fx_Is3D()) {
    r->clouds[0] = Fx_SpawnCloudRing(Vec3(0, 100, 0), 3.0f, 0.8f, Vec3(0, -1, 0));
    r->clouds[1] = Fx_SpawnCloudRing(Vec3(0, 110, 0), 3.6f, 0.4f, Vec3(0, -1, 0));
    r->clouds[2] = Fx_SpawnCloudRing(Vec3(0, -50, 0), 3.6f, 0.4f, Vec3(0, 1, 0));
    r->clouds[3] = Fx_SpawnCloudRing(Vec3(0, -40, 0), 3.0f, 0.8f, Vec3(0, 1, 0));
    // The 4000 ms match the storm (3000) plus the waits of steps 9 and 10 (800 and 200), so the
    // glow lasts until about when the comets leave.
    TechThousandRay_SpawnGrowFlash(4000, r->centre, Vec3(0, 0, 0), Vec3(20, 20, 20));
  } else {
    Fx_OpenMovie("ThousandRay");
  }
  FxScene_ShowField(0);
  Fx_ShowUnits(0, r->targets, (int)r->nTargets);
  FxSnd_SetDistanceFactor(30);
  FxSnd_CreateListener();
  r->windSound = CreateSound("se928");
  if (r->windSound) {
    r->windSound->SetPosition(&r->centre);
    r->windSound->Play(1);
  }
}

// Each bolt time is used up when it falls due, so a bolt fires once. Without Direct3D the movie
// carries the picture and only the sound is played here.
void SmallBolts(TechThousandRayRecord* r, const Vec3& eye) {
  for (int i = 0; i < THOUSAND_RAY_BOLTS; ++i) {
    if (!Fx_TakeDueTime(r->boltTimes, i, r->stepMs)) continue;
    Vec3 p = StormPoint();
    InFrontOf(&p, eye);
    const bool small = Random(2) != 0;
    if (Fx_Is3D()) {
      const float drop = small ? (float)(Random(20) + 10) : (float)(Random(40) + 20);
      Fx_SpawnLightningBolt(small ? 500 : 800, p, p + Vec3(0, -drop, 0), small ? 0.7f : 1.4f, 0, 1.0f);
      TechThousandRay_SpawnGlyph(small ? 500 : 800, p, small ? 8.0f : 14.0f);
    }
    FxSnd_PlayAt(small ? "se931" : "se932", &p);
  }
}

void BigBolts(TechThousandRayRecord* r, const Vec3& eye) {
  for (int i = 0; i < THOUSAND_RAY_BIG_BOLTS; ++i) {
    if (!Fx_TakeDueTime(r->bigBoltTimes, i, r->stepMs)) continue;
    Vec3 p = StormPoint();
    const float a = (float)Random(360) * kDeg, b = (float)Random(360) * kDeg;
    const float c = (float)Random(360) * kDeg, d = (float)Random(360) * kDeg;
    const float qx = (float)Random(30) * std::cos(b), qz = (float)Random(30) * std::sin(a);
    // The foot lies at height 0 and the bend at half the start's height, each shifted sideways by
    // its own random offset. Both are derived from p before it is clamped, so each of the three
    // points is then clamped by itself.
    Vec3 q(p.x + qx, 0, p.z + qz);
    const float rx = (float)Random(20) * std::cos(d), rz = (float)Random(20) * std::sin(c);
    Vec3 bend(p.x + rx, p.y / 2, p.z + rz);
    InFrontOf(&p, eye);
    InFrontOf(&bend, eye);
    InFrontOf(&q, eye);
    if (Fx_Is3D()) {
      const float L = Vec3_Length(p - q);
      // Width and jitter scale with the length so that long and short bolts keep the same
      // proportions: a length of 90 gives a half width of 3 and a jitter of 1.125.
      Strip(p, bend, q, L / 30, L / 80, 4, 1000, 1000);
      TechThousandRay_SpawnGlyph(1000, p, 30);
    }
    FxSnd_PlayAt("se930", &p);
  }
}

void ConvergingBolts(TechThousandRayRecord* r) {
  for (int i = 0; i < THOUSAND_RAY_CONVERGING; ++i) {
    if (!Fx_TakeDueTime(r->convergeTimes, i, r->stepMs)) continue;
    const float a = (float)Random(360) * kDeg;
    // The starts lie on an upright ring in the x-y plane, at least 50 from the centre. The bend is
    // the midpoint, so the path is straight but for its jitter.
    const Vec3 d = Vec3(std::cos(a), std::sin(a), 0) * (float)(50 + Random(100));
    const float s = 1 + (float)Random(50) / 100.0f;
    // The factor s thickens the bolt by up to about half: 1.2 gives a half width of 4.
    Strip(r->centre + d, r->centre + d / 2, r->centre, 3.3333333f * s, 5, 8, 800, 800);
  }
}

void Storm(TechThousandRayRecord* r, DWORD ms) {
  const Vec3 eye = Eye();
  SmallBolts(r, eye);
  BigBolts(r, eye);
  if (!Fx_Is3D()) return;
  // The converging times were shifted by 1000 in the starter, so none can be due before this.
  if (r->stepMs >= 1000) ConvergingBolts(r);
  if (r->stepMs > 400) {
    const float t = Progress(r->stepMs, 3000);
    // Counting the 50 ms marks passed in this update keeps the spawn rate independent of the frame
    // rate; a long update spawns several at once.
    const DWORD n = Fx_TicksCrossed(50, r->stepMs, ms);
    for (DWORD k = 0; k < n; ++k) {
      const DWORD life = 500 + (DWORD)Random(200);
      const float radius = 20 + (float)Random(10), size = 2 + (float)Random(4);
      TechThousandRay_SpawnInRay(life, r->centre, radius, size);
      // The arcs' reach grows with the storm, from about 3 at 400 ms to 25 at the end.
      Fx_SpawnElectricArc(400 + (DWORD)Random(200), r->centre, 25 * t);
    }
  }
}

// Where the ribbon and the comets aim: far below, behind and to the left of the eye.
void Aim(const TechThousandRayRecord* r, Vec3* p, Vec3* g, Vec3* v) {
  *p = r->centre;
  *g = Eye() + Vec3(-250, -400, -1000);
  *v = Vec3_Normalize(*g - *p) + Vec3(1, 1, 0);
}

void Ribbon(TechThousandRayRecord* r) {
  Vec3 p, g, v;
  Aim(r, &p, &g, &v);
  // The arguments are start, goal and first heading. The heading is tilted off the direct line by
  // Aim, and TechThousandRay_HomingUpdate bends it back toward the goal, which gives the curve.
  r->ribbon = Fx_SpawnRibbon(p, g, v.x, v.y, v.z, 3.0f, "05.bmp", TechThousandRay_HomingUpdate, nullptr);
  Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 0, 0, 1.0f, 6);
  Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 0, 0, 1.0f, 7);
  FxSnd_PlayAt("se933", &p);
  FxSnd_PlayAt("se934", &p);
  PlayLooped(r->ribbonSound);
}

void Comets(TechThousandRayRecord* r) {
  Vec3 p, g, v;
  Aim(r, &p, &g, &v);
  const Vec3 toward = Vec3_Normalize(g - p);
  float w = 0;
  for (int i = 0; i < THOUSAND_RAY_COMETS; ++i) {
    // Raw memory, hence WobbleState_Init before the vectors are assigned. The comet carries the
    // pointer as its moverData; neither Return nor Release frees it.
    WobbleState* s = static_cast<WobbleState*>(std::malloc(sizeof(WobbleState)));
    if (s) {
      WobbleState_Init(s);
      // Chaser and axis point start together, so the displacement c - a that
      // TechThousandRay_WobbleUpdate adds to the head begins at zero.
      s->h = s->a = s->c = r->centre;
      // Each chaser sets out in its own direction, which fans the spirals apart: comet 0 adds (3,
      // 0, 3), comet 3, a quarter turn on, adds (0, 3, 3).
      s->e = toward + Vec3(std::cos(w), std::sin(w), 1) * 3;
    }
    // A comet without its state ends at its first update.
    r->comets[i] = Fx_SpawnComet(p, g, v.x, v.y, v.z, 1.0f, 5.0f, "24.bmp", TechThousandRay_WobbleUpdate, s);
    // Steps of 30 degrees, so twelve comets fill the full circle.
    w += kPi / 6;
    PlayLooped(r->cometSounds[i]);
  }
  FxSnd_PlayAt("se936", &p);
}

// Leaves the sky and frames the targets for the strikes. The camera and projection are restored
// first, because the new view is computed from the restored target, yaw, pitch and distance.
void Return(TechThousandRayRecord* r) {
  Fx_CloseMovie();
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  Fx_RestoreUnitLabels(r->targets, (int)r->nTargets, r->casters, (int)r->nCasters);
  FxPrim_Stop(&r->ribbon);
  for (TaskSlot*& c : r->clouds) FxPrim_Stop(&c);
  FxCam_RestoreCamera();
  FxCam_RestoreProjection();
  // Saves the battlefield view just restored, before the snap below changes it.
  FxCam_SaveCamera();
  const Vec3 c = GroupCentre(r), T = Target();
  // Looks 70 percent of the way from the old target to the group, raised by 2: from (0, 0, 0)
  // toward (10, 0, 0) that is (7, 2, 0).
  const Vec3 look = T + (c - T) * 0.7f + Vec3(0, 2, 0);
  FxCam_Snap(&look, FxCam_GetYaw() + 0.1745329f, FxCam_GetPitch() - 0.1745329f, FxCam_GetDistance());
  const Vec3 now = Target();
  // After the jump of 10 degrees, the camera drifts another 5 degrees of yaw over 1500 ms around
  // the same point.
  FxCam_MoveTo(1500, &now, FxCam_GetYaw() + 0.0872665f, FxCam_GetPitch(), FxCam_GetDistance(), 0);
  FxScene_SetColor(0.35f, 0.35f, 0.35f);
  FxScene_ShowField(1);
  for (TaskSlot*& comet : r->comets) FxPrim_Stop(&comet);
  ReleaseSounds(r);
  FxSnd_ReleaseListener();
}

void Strikes(TechThousandRayRecord* r) {
  for (int i = 0; i < THOUSAND_RAY_STRIKES; ++i) {
    if (!Fx_TakeDueTime(r->strikeTimes, i, r->stepMs)) continue;
    // Each strike plays the damage label on every target, wherever it lands.
    for (DWORD k = 0; k < r->nTargets; ++k) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)k);
    float R = 0;
    const Vec3 c = GroupCentre(r, &R);
    const float a = (float)Random(360) * kDeg;
    // The floor of 4 keeps strikes scattered around a single or tightly packed target: the offset
    // is at least 2.8. With R = 10 and a draw of 50 it is 5 * 0.7 = 3.5.
    const float k = std::fmax((float)Random(100) / 100.0f * R, 4.0f) * 0.7f;
    const Vec3 s(c.x + k * std::cos(a), c.y, c.z + k * std::sin(a));
    const float b = (float)Random(360) * kDeg;
    const Vec3 f(s.x + k * std::cos(b), s.y + 10, s.z + k * std::sin(b));
    // The start is 10 above the strike point, so the direction points downward, as
    // TechThousandRay_StrikeUpdate needs to reach the target's height. At one unit per 10 ms a
    // fall with k = 2.8 covers about 10.4 units in some 104 ms.
    TechThousandRay_StrikeBolt(f, s, Vec3_Normalize(s - f));
  }
}

void Burst(const Vec3& at) { Fx_SpawnSpriteBurst("explode02.spk", "EXPLODE", at.x, at.y, at.z, 0, 0, 0, 0.4f); }

void Finale(TechThousandRayRecord* r) {
  const Vec3 c = GroupCentre(r);
  TechThousandRay_SpawnBeam(2500, c, 6, 8);
  // Two pairs, each with its members half a turn apart; the second pair's rate has the opposite
  // sign. They live 2800 ms, a little longer than the 2500 ms of step 15.
  Fx_SpawnThunder(2800, 0, 12.566371f, c, 1.0f, 3.0f, 10.0f, 1.0f);
  Fx_SpawnThunder(2800, kPi, 12.566371f, c, 1.0f, 3.0f, 10.0f, 1.0f);
  Fx_SpawnThunder(2800, kPi / 2, -13.962634f, c, 0.3f, 3.5f, 10.0f, 1.5f);
  Fx_SpawnThunder(2800, 4.712389f, -13.962634f, c, 0.3f, 3.5f, 10.0f, 1.5f);
  TechThousandRay_SpawnBurstSphere(2000, c, 0.4f, 0xFF3333CC);
  TechThousandRay_SpawnBurstSphere(2000, c, 0.8f, 0xFFFFFFFF);
  Fx_SpawnFlashRing(c.x, c.y, c.z, 0, 1, 0, 1.0f, 6);
  // One burst on the centre and four on the corners of a square around it.
  for (const Vec3& o : {Vec3(0, 0, 0), Vec3(1, 0, 1), Vec3(1, 0, -1), Vec3(-1, 0, 1), Vec3(-1, 0, -1)}) Burst(c + o);
  FxCam_ShakeUnits(2500, 0.8f, r->targets, (int)r->nTargets);
  for (const char* s : {"se929", "se937", "se062", "se077", "se078", "se079"}) Tech_PlaySound(s);
}

void AfterBlasts(TechThousandRayRecord* r, DWORD ms) {
  const Vec3 c = GroupCentre(r);
  const DWORD bursts = Fx_TicksCrossed(100, r->stepMs, ms);
  for (DWORD k = 0; k < bursts; ++k) Burst(c + Flat((float)Random(360) * kDeg));
  // Runs from 0 to just under 1, as Update calls this only below 2000 ms; the ring of blasts
  // therefore widens to 6 units, and is 3 wide in radius at 1000 ms.
  const float t = (float)r->stepMs / 2000.0f;
  const DWORD blasts = Fx_TicksCrossed(30, r->stepMs, ms);
  for (DWORD k = 0; k < blasts; ++k)
    for (int j = 0; j < 4; ++j) {
      const Vec3 at = c + Flat((float)Random(360) * kDeg) * (6 * t);
      Fx_SpawnLabelled("explode02.spk", "EXPLODE", &at);
    }
}

// One update of the steps after the cut-in; 0 when the effect ends.
int Update(TechThousandRayRecord* r, DWORD ms) {
  // The pair packs two indices, the acting caster in the low 16 bits and the partner above:
  // 0x00020001 means caster 1 with caster 2.
  ISprite* acting = CasterAt(r, r->casterPair & 0xFFFF);
  ISprite* partner = CasterAt(r, r->casterPair >> 16);
  switch (r->step) {
    case 4:
      Tech_ComboChant(acting, partner, 0.35f);
      Fx_NextStep(r);
      break;
    case 5:
      if (Fx_StepWait(r, 1000)) Tech_ComboCast(acting, partner);
      break;
    case 6:
      // Fades the casters from 255 to 0 in the first 500 ms (128 at 250 ms) and holds them at 0
      // until the step ends at 800 ms, when they are hidden.
      Tech_SetUnitsBlend(r->casters, r->nCasters, 1, 255 - (int)(r->stepMs < 500 ? r->stepMs : 500) * 255 / 500);
      if (!Fx_StepWait(r, 800)) break;
      Fx_ShowUnits(0, r->casters, (int)r->nCasters);
      if (Fx_Is3D()) {
        // Looks upward while the scene goes black over the 700 ms of step 7, which covers the cut
        // to the sky.
        Tech_CameraTo(700, Target() + Vec3(0, 30, 0), 1);
        FxScene_FadeColor(700, 0, 0, 0);
      }
      break;
    case 7:
      if (Fx_StepWait(r, 700)) SetUpSky(r);
      break;
    case 8: {
      Storm(r, ms);
      const float t = Progress(r->stepMs, 3000);
      const Vec3 look = r->centre + Vec3(3, 0, 0) * (1 - t);
      // Swings the yaw from -81 to -90 degrees while the look point slides 3 units onto the
      // centre.
      FxCam_Snap(&look, -1.4137167f - 0.1570796f * t, -0.3490659f, 50);
      if (!Fx_StepWait(r, 3000)) break;
      // Created ahead of use: Ribbon starts the first after step 9 and Comets the others after
      // step 10. A sound that failed to load stays null and is skipped.
      r->ribbonSound = CreateSound("se925");
      for (ISound3D*& s : r->cometSounds) s = CreateSound("se926");
      break;
    }
    case 9:
      if (Fx_StepWait(r, 800)) Ribbon(r);
      break;
    case 10:
      if (Fx_StepWait(r, 200)) Comets(r);
      break;
    case 11:
    case 13: {
      // The eye stays where it is and only turns after the ribbon, so the ribbon flies past or
      // away from it.
      const Vec3 at = PositionOf(r->ribbon), eye = Eye();
      FxCam_SnapLookAt(&at, &eye);
      if (r->step == 11) Fx_StepWait(r, 1200);
      else if (Fx_StepWait(r, 1000)) Return(r);
      break;
    }
    case 12: {
      const float t = Progress(r->stepMs, 1400);
      // Closes in on the ribbon: the offset shrinks to nothing, the yaw turns from 0 to -65
      // degrees and the distance falls from 22 to 12.
      const Vec3 look = PositionOf(r->ribbon) + Vec3(3.2f, 5.12f, 32) * (1 - t);
      FxCam_Snap(&look, -1.1344640f * t, -0.1396263f, 12 + 10 * (1 - t));
      Fx_StepWait(r, 1400);
      break;
    }
    case 14:
      Strikes(r);
      if (Fx_StepWait(r, 2000)) Finale(r);
      break;
    case 15:
      // The blasts stop at 2000 ms, leaving 500 ms for the last ones to play out before the
      // return.
      if (r->stepMs < 2000) AfterBlasts(r, ms);
      if (!Fx_StepWait(r, 2500)) break;
      Tech_ComboReturn(r);
      break;
    case 16:
      if (Tech_ComboFadeIn(r)) return 0;
      break;
    default: break;
  }
  // The same steps, 8 to 13, in which the draw message shows the movie; the two ranges must be
  // changed together.
  if (!Fx_Is3D() && r->step >= 8 && r->step <= 13) Fx_SetMovieDelta(ms);
  // Runs after the switch, so also in the update in which Return has just stopped the ribbon and
  // released the sounds.
  if (r->ribbonSound) {
    const Vec3 at = PositionOf(r->ribbon);
    r->ribbonSound->SetPosition(&at);
    for (int i = 0; i < THOUSAND_RAY_COMETS; ++i)
      if (r->cometSounds[i]) {
        const Vec3 c = PositionOf(r->comets[i]);
        r->cometSounds[i]->SetPosition(&c);
      }
  }
  FxSnd_UpdateListener();
  return 1;
}

// Cleans up after an end at any step, including one in mid-flight before Return has run. The
// textures and the hidden sprites are released nowhere else.
void Release(TechThousandRayRecord* r) {
  FxPrim_Stop(&r->ribbon);
  for (TaskSlot*& c : r->clouds) FxPrim_Stop(&c);
  ReleaseSounds(r);
  for (IDDSurface*& t : r->textures) Tech_Release(&t);
  for (ISprite*& s : r->preloaded) Tech_Release(&s);
}

}  // namespace

// The record comes as plain memory of a given size, so its vector has to be constructed in place.
void TechThousandRayRecord_Init(TechThousandRayRecord* r) { new (&r->centre) Vec3(0, 0, 0); }

TaskSlot* TechThousandRay_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                                int casterPair) {
  TaskSlot* task = nullptr;
  auto* r = static_cast<TechThousandRayRecord*>(Tech_Begin(&task, sizeof(TechThousandRayRecord), targets, nTargets,
                                                           targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechThousandRayRecord_Init(r);
  // The spreads follow the score: 3000 ms is the length of the storm in step 8, and the strikes'
  // 1500 ms leave 500 ms of step 14 for the last one to land.
  Fx_RandomSpread(r->boltTimes, 3000, THOUSAND_RAY_BOLTS);
  Fx_RandomSpread(r->bigBoltTimes, 3000, THOUSAND_RAY_BIG_BOLTS);
  Fx_RandomSpread(r->convergeTimes, 2000, THOUSAND_RAY_CONVERGING);
  for (DWORD& t : r->convergeTimes) t += 1000;
  Fx_RandomSpread(r->strikeTimes, 1500, THOUSAND_RAY_STRIKES);
  FxCam_SetChaseDivisors(1, 1, 1);
  if (Fx_Is3D())
    for (int k = 0; k < THOUSAND_RAY_TEXTURES; ++k) r->textures[k] = Tech_LoadTexture(kTextures[k]);
  else
    r->textures[0] = Tech_LoadTextureOrSurface("05a.bmp");
  // Loaded at the start so that the first strikes and bursts need not wait for them.
  for (int k = 0; k < 2; ++k) r->preloaded[k] = Tech_LoadHidden(kPreloaded[k]);
  return Tech_Finish(task, r, TechThousandRay_Frame);
}

int TechThousandRay_Frame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = static_cast<TechThousandRayRecord*>(Tech_FrameHead(task, message, ms, Fx_ComboCutIn));
  if (message == TASK_DESTROY) {
    // Must come before Tech_Destroy, while the record can still be read; the record can be null
    // here.
    if (r) Release(r);
    Fx_CloseMovie();
    FxSnd_ReleaseListener();
    Tech_Destroy(task);
    return 0;
  }
  // Steps below 4 belong to the cut-in passed to Tech_FrameHead, so neither drawing nor the score
  // runs until it is over.
  if (!r || r->step < 4) return 1;
  if (message == TASK_DRAW) {
    if (!Fx_Is3D() && r->step >= 8 && r->step <= 13) Fx_DrawMovie(DD_GetBackBuffer());
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  return Update(r, ms);
}

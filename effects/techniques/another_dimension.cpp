// AnotherDimension (effect id 20): after the cut-in the casters chant and vanish, a star sky
// with a rushing grid rolls past, clones dash through the targets over its frozen picture from
// eight directions, and a white flash brings the stage back for a storm of bolts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/another_dimension.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// The hit falls at half of this, 700 ms, which is also how long step 12 waits before Strike.
constexpr DWORD kDashMs = 1400;
constexpr int kRandomDraws = 64;
const char* const kPreloaded[3] = {"light_b.spk", "light_w.spk", "explode02.spk"};

struct CloneKind {
  const char* label;
  DWORD flags;
  Vec3 direction;
  const char* hitSound;
};
// Sixteen groups share these eight entries through g & 7, so groups 2 and 10 both use entry 2.
const CloneKind kCloneKinds[8] = {
    {"SPECIAL3", 0x19, Vec3(0, 1, 0), "se022"},     {"SPECIAL3", 0x1d, Vec3(0, -1, 0), "se022"},
    {"SPECIAL4", 0x1b, Vec3(-1, 0, -1), "se021"},   {"SPECIAL4", 0x19, Vec3(1, 0, 1), "se021"},
    {"SPECIAL1", 0x19, Vec3(-1, 1, -1), "se020"},   {"SPECIAL1", 0x1b, Vec3(1, 1, 1), "se020"},
    {"SPECIAL2", 0x19, Vec3(-1, -1, -1), "se020"},  {"SPECIAL2", 0x1b, Vec3(1, -1, 1), "se020"},
};

using Record = TechAnotherDimensionRecord;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// A caster index outside the list reads caster 0, as the cut-in does.
ISprite* CasterAt(const Record* r, DWORD index) {
  if (!r->casters || !r->nCasters) return nullptr;
  return r->casters[index < r->nCasters ? index : 0];
}
// The low 16 bits of casterPair pick the acting caster and the high 16 bits the partner: with two
// casters, 0x00010000 gives caster 0 and caster 1.
ISprite* Acting(const Record* r) { return CasterAt(r, r->casterPair & 0xFFFF); }
ISprite* Partner(const Record* r) { return CasterAt(r, r->casterPair >> 16); }

Vec3 GroupCentre(const Record* r) {
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  return c;
}

// Images a dash moves: all four with Direct3D, the leader alone without.
int CloneImages() { return Fx_Is3D() ? AD_CLONE_IMAGES : 1; }

// Runs `rule` over the update's ms in slices of at most 50 ms.
template <typename Rule>
void InSubSteps(DWORD ms, Rule rule) {
  // An update of 120 ms runs as 50, 50 and 20, which keeps the motion close to the same at low
  // frame rates; 0 ms runs nothing.
  while (ms > 0) {
    const DWORD s = std::min<DWORD>(ms, 50);
    rule((float)s);
    ms -= s;
  }
}

// The grid's motion of steps 10 to 12: speeds change by dv and dw per second, clamped at their
// lowest while `limited`.
void MoveGrid(Record* r, DWORD ms, float dv, float dw, bool limited) {
  // Speed changes before position in each slice. From LeaveSky's values, with -50 and -pi/6 per
  // second, the forward speed falls from 0 to its limit of -200 after 4 s, and the turn from -pi/6
  // to -2 pi/3 after 3 s.
  InSubSteps(ms, [&](float s) {
    r->gridSpeed += dv * s / 1000;
    if (limited && r->gridSpeed < -200) r->gridSpeed = -200;
    r->gridPos.z += s * r->gridSpeed / 1000;
    r->gridAngularSpeed += dw * s / 1000;
    if (limited && r->gridAngularSpeed < -2 * kPi / 3) r->gridAngularSpeed = -2 * kPi / 3;
    r->gridAngle += s * r->gridAngularSpeed / 1000;
  });
  r->gridAxis = Vec3(std::sin(r->gridAngle), std::cos(r->gridAngle), 0);
}

void ResetGrid(Record* r) {
  r->gridPos = Vec3(0, 0, 0);
  r->gridAngle = 0;
  r->gridAxis = Vec3(0, 1, 0);
}

// Steps 8 and 9: the stars fly on, the grid rolls as given and the camera circles with it.
void Fly(Record* r, DWORD ms, float gridZ, float angle) {
  InSubSteps(ms, [&](float s) { TechAnotherDimension_UpdateStars(r, (DWORD)s); });
  // Position and angle are set outright from the step time, so the wrapping that the last drawing
  // did to gridPos has no effect here.
  r->gridPos.z = gridZ;
  r->gridAngle = angle;
  r->gridAxis = Vec3(std::sin(angle), std::cos(angle), 0);
  Vec3 saved;
  FxCam_GetSavedTarget(&saved);
  FxCam_Snap(&saved, angle + kPi / 2, 0, 25);
  TechAnotherDimension_PlaceHum(r);
}

void EnterSky(Record* r) {
  FxScene_FadeColor(500, 1, 1, 1);
  FxScene_ShowField(0);
  Fx_ShowUnits(0, r->targets, (int)r->nTargets);

  SphereParams p;
  SphereParams_Init(&p, 16, 16, 0, 16, 2500.0f, 0xFFFFFFFF, 0, 0, 0, 7.0f, 7.0f, 0, 1, 0, 100, 0, 0, 1, 0, 1, 1, 1,
                    1, nullptr);
  r->sphere = FxPrim_CreateSphere(&p, TechAnotherDimension_SphereAlive, "star02.bmp");
  // Only this effect draws the sky, between its own transforms.
  if (r->sphere && r->sphere->user) reinterpret_cast<EffectPrimitive*>(r->sphere->user)->shown = 0;

  Vec3 at = Fx_Is3D() ? GroupCentre(r) : D3D_State()->at;
  at += Vec3(0, 1, 0);
  TechAnotherDimension_CreateClones(r, &at);

  r->grid = Fx_CreateLineGrid(50, 0xFFFFFFFF);
  ResetGrid(r);
  // Must be set before InitStars, which derives the speed of the stars from it.
  r->gridSpeed = 200;
  r->gridAngularSpeed = kPi / 2;
  TechAnotherDimension_InitStars(r);

  FxCam_SetProjection(0.1f, 9999.0f, kPi / 2);
  // The record keeps its own copy of the projection and, below, of the view: the sky capture and
  // the GDI grid lines of steps 10 to 12 are drawn with these, not with the moving camera.
  TechAnotherDimension_ProjectionMatrix(&r->projection, 0.1f, 9999.0f, kPi / 2);
  Vec3 saved;
  FxCam_GetSavedTarget(&saved);
  FxCam_Snap(&saved, kPi / 2, 0, 25);
  TechAnotherDimension_OrbitViewMatrix(&r->view, &saved, kPi / 2, 0, 25);
  TechAnotherDimension_CaptureSky(r);
  if (!Fx_Is3D()) Fx_OpenMovie("AnotherDimension");

  FxSnd_SetDistanceFactor(30);
  FxSnd_CreateListener();
  for (ISound3D*& s : r->starSounds) FxSnd_Create("se928", &s);
  // With 0 ms no star moves; the call just places the sounds on their stars before they start to
  // play.
  TechAnotherDimension_UpdateStars(r, 0);
  for (ISound3D* s : r->starSounds)
    if (s) s->Play(1);
  FxSnd_Create("se152", &r->hum);
  TechAnotherDimension_PlaceHum(r);
  if (r->hum) r->hum->Play(1);
}

void LeaveSky(Record* r) {
  ResetGrid(r);
  r->gridSpeed = 0;
  r->gridAngularSpeed = -kPi / 6;
  FxPrim_Stop(&r->sphere);
  Tech_Release(&r->hum);
  // The sky scene ends here, its movie with it.
  if (!Fx_Is3D()) Fx_CloseMovie();
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  Tech_SetUnitsBlend(r->targets, r->nTargets, 1, 0);
  // Taken before a target moves, so that all offsets below refer to one centre.
  const Vec3 c = GroupCentre(r);
  if (!Fx_Is3D()) {
    const Vec3 at = D3D_State()->at;
    for (DWORD i = 0; i < r->nTargets && i < TECH_MAX_POSITIONS; ++i) {
      if (!r->targets[i]) continue;
      r->targets[i]->GetPosition(&r->savedTargetPos[i]);
      // Shifts the group so that the point 1 above its centre lands on `at`, with the spacing
      // kept: a target at the centre ends 1 below `at`. Strike puts the saved places back under
      // the same TECH_MAX_POSITIONS bound.
      r->targets[i]->SetPosition(at + (r->savedTargetPos[i] - (c + Vec3(0, 1, 0))));
    }
  }
  FxCam_RestoreAll();
  const Vec3 look = GroupCentre(r) + Vec3(0, 1, 0);
  FxCam_Snap(&look, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance());
  Tech_PlaySound("se101");
  Tech_PlaySound("se127");
}

void Strike(Record* r) {
  Fx_ShowUnits(1, r->targets, (int)r->nTargets);
  TechAnotherDimension_FreeClones(r);
  Tech_Release(&r->capture);
  FxCam_RestoreAll();
  FxScene_SetColor(0.4f, 0.4f, 0.4f);
  FxScene_ShowField(1);
  // Taken before the loop puts the targets back. That does not matter: Impact uses the centre with
  // Direct3D only, where LeaveSky moved no target.
  const Vec3 c = GroupCentre(r);
  TechAnotherDimension_Impact(3800, c);
  for (DWORD i = 0; i < r->nTargets; ++i) {
    Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
    if (!Fx_Is3D() && i < TECH_MAX_POSITIONS && r->targets[i]) r->targets[i]->SetPosition(r->savedTargetPos[i]);
  }
  FxCam_SaveCamera();
  // Without Direct3D the targets stand at home again: the camera follows them there.
  const Vec3 look = GroupCentre(r) + Vec3(0, 1, 0);
  FxCam_Snap(&look, FxCam_GetYaw() + 0.0872665f, FxCam_GetPitch(), FxCam_GetDistance());
  FxCam_ShakeUnits(3500, 0.8f, r->targets, (int)r->nTargets);
  FxSnd_ReleaseListener();
}

void Storm(Record* r, DWORD ms) {
  const Vec3 c = GroupCentre(r);
  Fx_SpawnExplosion(3000, r->stepMs, ms, c, 2);
  if (!Fx_Is3D()) TechAnotherDimension_BoltRing(3000, r->stepMs, ms, c);
  for (DWORD n = Fx_TicksCrossed(40, r->stepMs, ms); n > 0; --n) {
    Vec3 offset;
    Fx_RandomAxisDirection(&offset, 1, 0, 1);
    offset = offset * (7 * Fx_Random01());
    offset.y = 4 * Fx_Random01();
    const Vec3 at = c + offset;
    const DWORD life = 800 + (DWORD)Random(1000);
    const float rise = 0.5f + Fx_Random01();
    Fx_SpawnLightSpark(life, &at, 0, rise, 0, 0, 0, 0, 2, Random(3));
  }
}

void Draw(Record* r) {
  const DWORD step = r->step, t = r->stepMs;
  IDDSurface* back = DD_GetBackBuffer();
  const Vec3 scale(50, 50, 50);
  if (step == 8 || step == 9) {
    if (Fx_Is3D()) {
      FxPrim_DrawSphere(r->sphere, 0);
      TechAnotherDimension_DrawLines3D(r->grid, &r->gridPos, r->gridAxis, scale);
      TechAnotherDimension_DrawStars(r);
    } else {
      Fx_DrawMovie(back);
    }
  }
  if (step >= 10 && step <= 12) {
    // The picture must be copied before the lines, or it would cover them. Both are used with
    // Direct3D too, as the grid keeps moving over a still sky.
    if (r->capture && back) back->Blt(nullptr, r->capture, nullptr, DDBLT_WAIT, nullptr);
    TechAnotherDimension_DrawLinesGDI(r->grid, &r->gridPos, r->gridAxis, scale, &r->projection, &r->view);
  }
  // White whose alpha climbs over the last 100 ms of step 12: at 650 ms it is 255 * 50 / 100 =
  // 127. It is full at 700 ms, hiding Strike's change of scene, and step 13 takes it down again
  // over 2000 ms, with 191 left at 500 ms.
  if (step == 12 && t > 600) Fx_ScreenFlash((DWORD)(255 * std::min<DWORD>(t - 600, 100) / 100) << 24 | 0xFFFFFF);
  if (step == 13 && t < 2000) Fx_ScreenFlash((DWORD)(255 * (1 - (float)t / 2000)) << 24 | 0xFFFFFF);
}

void Destroy(TaskSlot* task, DWORD ms) {
  // The cut-in's own destroy first: it gives its pictures back and clears the pause.
  if (Record* r = static_cast<Record*>(Tech_FrameHead(task, TASK_DESTROY, ms, Fx_ComboCutIn))) {
    TechAnotherDimension_FreeStars(r);
    FxPrim_ReleaseBuffer(&r->grid);
    FxPrim_Stop(&r->sphere);
    Tech_Release(&r->hum);
    TechAnotherDimension_FreeClones(r);
    Tech_Release(&r->capture);
    Tech_Release(&r->thunder);
    for (ISprite*& s : r->preloaded) Tech_Release(&s);
  }
  // Outside the test, so these run without a record too. The movie may still be open when the
  // effect is stopped in the middle of the sky.
  Fx_CloseMovie();
  FxSnd_ReleaseListener();
  Tech_Destroy(task);
}

// The technique's own steps; 0 ends the effect.
int Update(Record* r, DWORD ms) {
  ISprite* acting = Acting(r);
  ISprite* partner = Partner(r);
  const DWORD t = r->stepMs;
  // Frame comes here from step 4 on. Fx_StepWait moves to the next step itself when the time is
  // up, so the code that follows a true result runs once, on the way out of the step.
  switch (r->step) {
    case 4:
      Tech_ComboChant(acting, partner, 0.4f);
      Fx_NextStep(r);
      break;
    case 5:
      if (Fx_StepWait(r, 1000)) Tech_ComboCast(acting, partner);
      break;
    case 6: {
      // Fades the casters from 255 to 0 over 500 ms: at 250 ms the level is 255 - 127 = 128. The
      // cap of 500 holds it at 0 until the wait ends at 800.
      Tech_SetUnitsBlend(r->casters, r->nCasters, 1, 255 - (int)(std::min<DWORD>(t, 500) * 255 / 500));
      if (!Fx_StepWait(r, 800)) break;
      Fx_ShowUnits(0, r->casters, (int)r->nCasters);
      Vec3 target;
      FxCam_GetTarget(&target);
      target += Vec3(0, 30, 0);
      FxCam_MoveTo(700, &target, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), 1);
      FxScene_FadeColor(700, 0, 0, 0);
      break;
    }
    case 7:
      if (Fx_StepWait(r, 700)) EnterSky(r);
      break;
    case 8: {
      // The grid travels 800, sixteen cells of 50, and turns once round, so its end looks like its
      // start and ResetGrid shows no jump.
      const float f = (float)std::min<DWORD>(t, 4000) / 4000;
      Fly(r, ms, 800 * f, 2 * kPi * f);
      if (Fx_StepWait(r, 4000)) ResetGrid(r);
      break;
    }
    case 9: {
      const float f = (float)std::min<DWORD>(t, 3000) / 3000;
      // Starts at -600, again a whole number of cells, and slows to a stop at 0; halfway it is at
      // -150. The angle swings out to pi/3 at half time and returns to 0.
      Fly(r, ms, -600 * (1 - f) * (1 - f), Fx_EaseThrough(0, kPi / 3, 0, f));
      if (Fx_StepWait(r, 3000)) LeaveSky(r);
      break;
    }
    case 10:
      Tech_SetUnitsBlend(r->targets, r->nTargets, 1, (int)(std::min<DWORD>(t, 500) * 255 / 500));
      MoveGrid(r, ms, -50, -kPi / 6, true);
      if (Fx_StepWait(r, 500)) Tech_SetUnitsBlend(r->targets, r->nTargets, 0, 255);
      break;
    case 11: {
      if (t < 8000) {
        // The pause between launches shrinks from 1400 ms at the start to 700 at 2000 ms, and from
        // 3500 ms on it stays at 175. Without that floor the formula would reach a period of 0 at
        // 4000 ms.
        const DWORD period = std::max<DWORD>(175, (DWORD)(1400 - 1400 * std::min<DWORD>(t, 4000) / 4000));
        if (Fx_TicksCrossed(period, t, ms)) TechAnotherDimension_LaunchRandomClone(r, t);
      }
      for (int g = 0; g < AD_CLONE_GROUPS; ++g) TechAnotherDimension_UpdateClone(r, t, g);
      MoveGrid(r, ms, -50, -kPi / 6, true);
      if (!Fx_StepWait(r, 9000)) break;
      // Start 0 counts on the clock of step 12, which begins now. The dashes from the eight
      // directions reach their targets together at 700 ms.
      for (int g = 0; g < 8; ++g) TechAnotherDimension_LaunchClone(r, 0, (DWORD)Random((int)r->nTargets), g, 0);
      r->gridSpeed = 0;
      r->gridAngularSpeed = 0;
      break;
    }
    case 12:
      for (int g = 0; g < 8; ++g) TechAnotherDimension_UpdateClone(r, t, g);
      MoveGrid(r, ms, 200, 2 * kPi / 3, false);
      if (Fx_StepWait(r, 700)) Strike(r);
      break;
    case 13: {
      if (t < 3000) Storm(r, ms);
      if (!Fx_StepWait(r, 3500)) break;
      Tech_ComboReturn(r);
      break;
    }
    default:
      if (Tech_ComboFadeIn(r)) return 0;
      break;
  }
  return 1;
}
}  // namespace

TechAnotherDimensionRecord* TechAnotherDimensionRecord_Init(TechAnotherDimensionRecord* r) { return r; }

void TechAnotherDimension_RotateY(Vec3* out, const Vec3* v, float a) {
  // A positive angle turns z towards x: (0, 0, 1) by pi/2 becomes (1, 0, 0).
  const float c = std::cos(a), s = std::sin(a);
  *out = Vec3(v->x * c + v->z * s, v->y, -v->x * s + v->z * c);
}

void TechAnotherDimension_CloneDirection(Vec3* out, int g) {
  // The table direction is turned against the camera's yaw and then tilted by the rotation that
  // takes the eye's level offset to its real one. With the eye level with its target there is
  // nothing to tilt.
  const Vec3 d = Vec3_Normalize(kCloneKinds[g & 7].direction);
  Vec3 turned;
  TechAnotherDimension_RotateY(&turned, &d, -(FxCam_GetYaw() + kPi / 2));
  Vec3 eye, target;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&target);
  const Vec3 e = eye - target, flat(e.x, 0, e.z);
  D3DMATRIX tilt;
  Fx_RotationMatrixBetween(&tilt, &flat, &e);
  D3D_TransformCoord(out, &turned, &tilt);
}

void TechAnotherDimension_CreateClones(Record* r, const Vec3* p) {
  for (int g = 0; g < AD_CLONE_GROUPS; ++g) {
    const CloneKind& k = kCloneKinds[g & 7];
    for (int j = 0; j < AD_CLONE_IMAGES; ++j) {
      ISprite* s = LoadSprite("char05.spk", 1);
      if (!s) continue;
      s->SetPosition(*p + Vec3(0, 18, 0));
      s->SetAnimation(k.label, k.flags, 0);
      if (j > 0) {
        s->SetBlendMode(1);
        // The after-images grow fainter with j: 191, 127 and 63.
        s->SetAlpha((4 - j) * 255 / 4);
      }
      s->SetVisible(0);
      r->clones[g][j] = s;
      if (!Fx_Is3D()) break;
    }
    // Marks the group idle; LaunchClone refuses a group with another value, and 0 would mean a
    // dash begun at 0 ms.
    r->cloneStart[g] = -1;
  }
}

void TechAnotherDimension_FreeClones(Record* r) {
  for (auto& group : r->clones)
    for (ISprite*& s : group) Tech_Release(&s);
}

int TechAnotherDimension_LaunchClone(Record* r, DWORD start, DWORD target, int g, int kind) {
  if (g < 0 || g >= AD_CLONE_GROUPS || r->cloneStart[g] != -1) return 0;
  r->cloneStart[g] = (int32_t)start;
  // The index is not checked here; UpdateClone tests it and lets a bad one dash through the group
  // centre.
  r->cloneTarget[g] = target;
  r->cloneHit[g] = 0;
  const CloneKind& k = kCloneKinds[g & 7];
  for (int j = 0; j < CloneImages(); ++j) {
    ISprite* s = r->clones[g][j];
    if (!s) continue;
    if (kind == 0)
      s->SetAnimation("SPECIAL5", g % 2 == 0 ? 0x1b : 0x19, 0);
    else
      s->SetAnimation(k.label, k.flags, 0);
    s->SetVisible(1);
  }
  Tech_PlaySound("se082");
  return 1;
}

void TechAnotherDimension_LaunchRandomClone(Record* r, DWORD now) {
  int idle = -1;
  // Counting down leaves the lowest idle group in `idle`, and -1 when all are busy.
  for (int g = AD_CLONE_GROUPS - 1; g >= 0; --g)
    if (r->cloneStart[g] == -1) idle = g;
  if (idle < 0) return;
  for (int i = 0; i < kRandomDraws; ++i) {
    const DWORD target = (DWORD)Random((int)r->nTargets);
    const int g = Random(AD_CLONE_GROUPS);
    if (TechAnotherDimension_LaunchClone(r, now, target, g, Random(4))) return;
  }
  const DWORD target = (DWORD)Random((int)r->nTargets);
  TechAnotherDimension_LaunchClone(r, now, target, idle, Random(4));
}

void TechAnotherDimension_UpdateClone(Record* r, DWORD now, int g) {
  if (r->cloneStart[g] == -1) return;
  const float t = (float)(now - (DWORD)r->cloneStart[g]) / (float)kDashMs;
  ISprite** images = r->clones[g];
  if (t >= 1) {
    r->cloneStart[g] = -1;
    for (int j = 0; j < AD_CLONE_IMAGES; ++j)
      if (images[j]) images[j]->SetVisible(0);
    return;
  }
  // Without targets the dashes cross the group centre and hit nothing.
  const bool aimed = r->targets && r->cloneTarget[g] < r->nTargets && r->targets[r->cloneTarget[g]];
  const Vec3 q = (aimed ? Tech_UnitPosition(r->targets[r->cloneTarget[g]]) : GroupCentre(r)) + Vec3(0, 0.4f, 0);
  Vec3 u;
  TechAnotherDimension_CloneDirection(&u, g);
  // The distance along u runs evenly from 18 through 9 at a quarter and 0 at half time to -18 at
  // the end, so u points to the side the clone comes from.
  const float d = t < 0.5f ? 36 * (0.5f - t) : -36 * (t - 0.5f);
  // cloneHit lets the blow fall once, on the first update at or past half time.
  if (t >= 0.5f && !r->cloneHit[g]) {
    r->cloneHit[g] = 1;
    if (aimed) {
      Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->cloneTarget[g]);
      Fx_SpawnFlashRing(q.x, q.y, q.z, 0, 0, 0, 0.5f, 2);
      Fx_SpawnFlashRing(q.x, q.y, q.z, 0, 0, 0, 0.5f, 6);
      for (int k = 0; k < 24; ++k) {
        Vec3 dir;
        Fx_RandomDirection(&dir);
        const Vec3 v = dir * (6 + 6 * Fx_Random01());
        const int colour = Random(2) == 0 ? 6 : 2;
        Fx_SpawnLightSpark(400, &q, v.x, v.y, v.z, 0, 0, 0, colour, Random(3));
      }
      const bool special = images[0] && strcasecmp(images[0]->GetAnimName(), "SPECIAL5") == 0;
      Tech_PlaySound(special ? "se062" : kCloneKinds[g & 7].hitSound);
      Tech_PlaySound("se061");
    }
  }
  // After-image j stays j units behind the leader, on the side the dash came from.
  for (int j = 0; j < CloneImages(); ++j)
    if (images[j]) images[j]->SetPosition(q + u * (d + (float)j));
}

void TechAnotherDimension_Impact(DWORD ms, Vec3 centre) {
  if (Fx_Is3D())
    for (int i = 0; i < 10; ++i) {
      const float spin = Radians((float)(360 + Random(360)));
      const float turns = 1 + Fx_Random01();
      Fx_SpawnThunder(ms, Radians((float)(i * 360 / 8)), spin, centre, 1.0f, 2.7f, 10.0f, turns);
    }
  for (const char* s : {"se929", "se937", "se062", "se077", "se078", "se079"}) Tech_PlaySound(s);
}

void TechAnotherDimension_BoltRing(DWORD span, DWORD now, DWORD ms, Vec3 c) {
  // The span has 32 ticks and a round 16 bolts, so the ring is walked about twice. For a span of
  // 3000 a tick is 93 ms; a span under 32 would give 0 and divide by it.
  const DWORD unit = span / 32;
  if (unit == 0) return;
  const DWORD n = Fx_TicksCrossed(unit, now, ms);
  const DWORD k = std::min(span, now) / unit;
  // Bolts that fell due in this update, oldest first. At 1000 ms k is 10, so one crossed tick
  // gives index 9 and 9 * 360 / 16 = 202 degrees, the fraction dropped.
  for (DWORD j = n; j >= 1; --j) {
    const float a = Radians((float)((DWORD)(k - j) * 360u / 16u));
    const Vec3 p = c + Vec3(std::cos(a), 0, std::sin(a)) * 2.5f;
    Fx_SpawnLightningBolt(1000, p + Vec3(0, 10, 0), p, 1.0f, 0, 1 + Fx_Random01());
  }
}

int TechAnotherDimension_Frame(TaskSlot* task, UINT message, DWORD ms) {
  // Handled apart, because Destroy calls Tech_FrameHead itself.
  if (message == TASK_DESTROY) {
    Destroy(task, ms);
    return 0;
  }
  Record* r = static_cast<Record*>(Tech_FrameHead(task, message, ms, Fx_ComboCutIn));
  if (!r) return 1;
  if (message == TASK_DRAW) {
    if (r->step >= 4) Draw(r);
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  if (r->step >= 4 && !Update(r, ms)) return 0;
  if (!Fx_Is3D() && (r->step == 8 || r->step == 9)) Fx_SetMovieDelta(ms);
  FxSnd_UpdateListener();
  return 1;
}

TaskSlot* TechAnotherDimension_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters,
                                     int nCasters, int casterPair) {
  TaskSlot* task = nullptr;
  Record* r = static_cast<Record*>(
      Tech_Begin(&task, sizeof(Record), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechAnotherDimensionRecord_Init(r);
  FxCam_SetChaseDivisors(1, 1, 1);
  r->thunder = Tech_LoadTextureOrSurface("thunder.bmp");
  for (int i = 0; i < 3; ++i) r->preloaded[i] = Tech_LoadHidden(kPreloaded[i]);
  return Tech_Finish(task, r, TechAnotherDimension_Frame);
}

// Warp rush (effect id 11): the caster warps beside its main target and lands seventeen blows in
// five seconds, lifting it on a fountain of sparks and hurling it into the sky; the target falls
// back onto its place amid rock fragments and explosions.
#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/ice_walls.h"
#include "effects/techniques/rush.h"
#include "effects/techniques/scores.h"
#include "media/d3dmath.h"
#include "media/sprite.h"

// A task steps through the whole attack: steps 0 to 3 are the shared opening, step 4 the rush,
// step 5 sends the caster home and puts the target high above its place, and the last step drops
// it. The record's targetPos is the working position that blows, lift and fall all change, while
// targetHome stays untouched and is restored at the end. Blow takes the first entry not yet done,
// so this table must stay in ascending time order.
const WarpRushBlow g_WarpRushTimeline[WARP_RUSH_BLOWS] = {
    {240, 3, 5},  {400, 0, 3},  {640, 1, 0},  {800, 2, 1},  {1040, 1, 4},  {1340, 2, 5},
    {1440, 2, 2}, {1600, 1, 2}, {1760, 3, 0}, {1920, 3, 7}, {2080, 2, 1},  {2320, 0, 5},
    {2480, 1, 0}, {2560, 2, 2}, {2720, 2, 7}, {3580, 1, 5}, {3680, 1, 5},
};

namespace {
constexpr float kDegree = 3.14159265358979f / 180.0f;
// Zero-based, so this is the entry at 3580 ms, the last but one.
constexpr int kLaunchBlow = 15;
const char* const kPreloaded[10] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                    "light_o.spk", "light_w.spk", "light_s.spk", "rockpiece.spk", "explode00.spk"};

void Sparks(const Vec3& p, const Vec3& axis, int colour) { Tech11_Sparks(p.x, p.y, p.z, axis.x, axis.y, axis.z, colour); }

void Explode(const Vec3& p, const Vec3& v) {
  Fx_SpawnSpriteBurst("explode00.spk", "EXPLODE", p.x, p.y, p.z, v.x, v.y, v.z, 0.4f);
}

void Place(ISprite* unit, const Vec3& p) {
  if (unit) unit->SetPosition(p);
}

// The next blow due, at most one per update.
void Blow(TechWarpRushRecord* r) {
  // Looks for the first blow not yet done. If a long update passes several, they are made up one
  // per update and none is lost.
  int i = 0;
  while (i < WARP_RUSH_BLOWS && r->hitDone[i]) ++i;
  if (i >= WARP_RUSH_BLOWS || r->stepMs <= g_WarpRushTimeline[i].ms) return;
  const WarpRushBlow& b = g_WarpRushTimeline[i];
  const int c = (int)b.colour;
  r->hitDone[i] = 1;
  // Each blow pushes the target 0.15 along negative x, 2.55 over all seventeen.
  r->targetPos.x -= 0.15f;
  Place(Tech_Target(r), r->targetPos);
  // A copy, since kind 1 lowers it to the ground; the explosions further down start from this same
  // point.
  Vec3 h = r->targetPos;
  const Vec3 chest = h + Vec3(0, 0.4f, 0);
  switch (b.kind) {
    case 0:
      Sparks(chest, Vec3(0, 1, 1), c);
      Sparks(chest, Vec3(0, 1, -1), c);
      break;
    case 1:
      h.y = 0;  // on the ground under the target
      Sparks(h, Vec3(0, 1, 0), c);
      break;
    case 2:
      Sparks(chest, Vec3(1, 0, 0), c);
      break;
    default:
      Sparks(chest, Vec3(0, 0, 1), c);
      break;
  }
  if (i == 0 && !r->damageShown) {
    r->damageShown = 1;
    Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
  }
  // There are three phases: light shakes before the launch, the launch itself with its explosion
  // and sounds, and then explosions one unit higher without a shake. Setting launched also
  // switches Rush from lift and drop to flight.
  if (i == kLaunchBlow && !r->launchShown) {
    r->launchShown = r->launched = 1;
    FxCam_Shake(1000, 0.6f);
    Explode(h, Vec3(0, 0, 0));
    Tech_PlaySound("se062");
    Tech_PlaySound("se060");
    Tech_PlaySound("se061");
  } else if (!r->launchShown) {
    FxCam_Shake(400, 0.4f);
  } else {
    Explode(h + Vec3(0, 1, 0), Vec3(0, 0, 0));
  }
  Tech_Impact();
}

// Step 4: the blows, then the target's height: the fountain, the drop, the flight.
void Rush(TechWarpRushRecord* r, DWORD ms) {
  // Comes first, so the launching blow already lifts the target in the same update.
  Blow(r);
  if (!r->launched) {
    // The window holds about four ticks of 100 ms, each worth 0.5, so the target rises roughly 2
    // units before it drops again.
    if (r->stepMs > 2900 && r->stepMs < 3301) {
      for (DWORD n = Fx_TicksCrossed(100, r->stepMs, ms); n > 0; --n) {
        r->targetPos.y += 0.5f;
        Sparks(r->targetPos, Vec3(0, 1, 0), 4);
        Tech_Impact();
      }
    } else if (r->stepMs >= 3301) {
      r->targetPos.y -= 6.0f * (float)ms / 1000;
      if (r->targetPos.y < 0) r->targetPos.y = 0;
    }
  } else {
    // From the launch just after 3580 ms to the end of the step at 5000 this climbs about 28
    // units.
    r->targetPos.y += 20.0f * (float)ms / 1000;
  }
  Place(Tech_Target(r), r->targetPos);
}

void Land(TechWarpRushRecord* r) {
  r->falling = 0;
  r->targetPos.y = 0;
  // The shake fills what is left of the first 2000 ms. The cap matters because the subtraction is
  // unsigned and would wrap to a huge duration.
  FxCam_Shake(2000 - (r->stepMs < 2000 ? r->stepMs : 2000), 0.3f);
  Sparks(r->targetPos, Vec3(0, 1, 0), 5);
  for (int k = 0; k < 12; ++k) {
    const int piece = Random(4);
    Fx_IcePieces("rockpiece.spk", piece, r->targetPos.x, r->targetPos.y, r->targetPos.z, (2 + Fx_Random01()) / 3);
  }
  for (const char* s : {"se023", "se024", "se025", "se062", "se060", "se061", "se937"}) Tech_PlaySound(s);
  Tech_Impact();
}

// Step 6: the fall from the sky and, once landed, explosions on a widening ring.
void Fall(TechWarpRushRecord* r, DWORD ms) {
  if (r->falling) {
    r->fallSpeed -= 20.0f * (float)ms / 1000;
    // Speed is updated before height. Starting at height 10 with speed -10, the target lands after
    // about 620 ms.
    r->targetPos.y += (float)ms * r->fallSpeed / 1000;
    if (r->targetPos.y < 0) Land(r);
    Place(Tech_Target(r), r->targetPos);
  }
  // Land clears falling, so the explosions can begin in the very update of the landing.
  if (r->falling || r->stepMs >= 1500) return;
  const float t = (float)r->stepMs / 1500;
  for (DWORD n = Fx_TicksCrossed(150, r->stepMs, ms); n > 0; --n) {
    Vec3 d;
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    // As t grows the ring widens towards radius 1 and the outward speed shrinks towards zero.
    // Halfway, at 750 ms, the radius is 0.5 and the speed 0.1.
    Explode(r->targetPos + d * t, d * (0.2f * (1 - t)));
  }
}

void Destroy(TaskSlot* task) {
  // The record can be null if the task never got one. The sprites are released first, while the
  // record that holds them can still be reached.
  auto* r = reinterpret_cast<TechWarpRushRecord*>(task->user);
  if (r)
    for (ISprite*& s : r->preloaded) Tech_Release(&s);
  Tech_Destroy(task);
}
}  // namespace

void Tech11_Sparks(float x, float y, float z, float dx, float dy, float dz, int colour) {
  if (Fx_Is3D()) {
    Fx_SpawnFlashRing(x, y, z, dx, dy, dz, 0.5f, colour);
    Fx_SpawnFlashRing(x, y, z, dx, dy, dz, 0.5f, 6);
  }
  D3DMATRIX turn;
  const Vec3 up(0, 1, 0), axis(dx, dy, dz), p(x, y, z);
  // Sparks are first drawn in the horizontal plane and then turned so that this plane stands
  // square to the given axis. An axis along x therefore throws them in the y-z plane, at speeds of
  // 6 to 12.
  Fx_RotationMatrixBetween(&turn, &up, &axis);
  for (int k = 0; k < 32; ++k) {
    Vec3 d;
    Fx_RandomAxisDirection(&d, 1, 0, 1);
    const Vec3 flat = d * (6 + 6 * Fx_Random01());
    Vec3 v;
    D3D_TransformCoord(&v, &flat, &turn);
    const int c = Random(2) == 0 ? 6 : colour;
    Fx_SpawnLightSpark(400, &p, v.x, v.y, v.z, 0, 0, 0, c, Random(3));
  }
}

void TechRush_FadeOut(ISprite* caster) {
  // The end callback is set only if the animation really started; the last step of the frame
  // function clears it again.
  if (caster && caster->SetAnimation("FADEOUT", FX_FLAGS_ONCE, 0)) caster->SetEndCallback(Tech11_OnAnimEnd, 0);
}

// Handles steps 0 to 3 and does nothing beyond them. The target positions are written at the end
// of step 1 and casterHome at the end of step 2, just before the caster is moved, so none of them
// may be read earlier.
void TechRush_Opening(EffectScript* r, const TechRushOpening& o, Vec3* casterHome, Vec3* targetHome,
                      Vec3* targetCopy) {
  ISprite* a = Tech_Caster(r);
  switch (r->step) {
    case 0:
      Tech_PlaySound(o.voice);
      TechSolo_BeginChant(a);
      Fx_PlayAria(a, 9);
      Fx_ElementAuraAtUnit(a, 6);
      Fx_NextStep(r);
      break;
    case 1: {
      if (!Fx_StepWait(r, 800)) break;
      *targetHome = *targetCopy = Tech_UnitPosition(Tech_Target(r));
      const Vec3 look = *targetHome + Vec3(0, 1, 0);
      FxCam_MoveTo(800, &look, FxCam_GetYaw() + 15 * kDegree, FxCam_GetPitch() - 10 * kDegree, FxCam_GetDistance(),
                   0);
      TechRush_FadeOut(a);
      break;
    }
    case 2:
      if (!Fx_StepWait(r, 300)) break;
      *casterHome = Tech_UnitPosition(a);
      Place(a, *targetHome + Vec3(o.side, 0, 0));
      Fx_PlayLabel(a, "FADEIN", 0);
      break;
    case 3:
      if (!Fx_StepWait(r, 300)) break;
      Tech_PlaySound(o.castSound);
      Fx_PlayCast(a, 9);
      break;
  }
}

TechWarpRushRecord* TechWarpRushRecord_Init(TechWarpRushRecord* r) { return r; }

int TechWarpRush_Frame(TaskSlot* task, UINT message, DWORD ms) {
  if (message == TASK_DESTROY) {
    Destroy(task);
    return 0;
  }
  auto* r = static_cast<TechWarpRushRecord*>(Tech_FrameHead(task, message, ms));
  if (!r || message != TASK_UPDATE) return 1;
  ISprite* a = Tech_Caster(r);
  switch (r->step) {
    case 0:
    case 1:
    case 2:
    case 3:
      TechRush_Opening(r, {"a33", 6, "se082"}, &r->casterHome, &r->targetHome, &r->targetPos);
      break;
    case 4:
      Rush(r, ms);
      if (Fx_StepWait(r, 5000)) TechRush_FadeOut(a);
      break;
    case 5:
      if (!Fx_StepWait(r, 300)) break;
      Place(a, r->casterHome);
      Fx_PlayLabel(a, "FADEIN", 0);
      Tech_BackToBattle(300);
      // Back over the home x and z, which drops the sideways drift from the blows.
      r->targetPos = Vec3(r->targetHome.x, 10, r->targetHome.z);
      r->fallSpeed = -10;
      // Only tested against zero, so the size of the number has no effect on the fall.
      r->falling = 100;
      break;
    default:
      Fall(r, ms);
      if (r->stepMs <= 2500) break;
      // Puts the target exactly on its starting place, whatever height it had there, before the
      // task ends by returning 0.
      Place(Tech_Target(r), r->targetHome);
      if (a) a->SetEndCallback(nullptr, 0);
      Tech_RestoreSix(r);
      return 0;
  }
  return 1;
}

TaskSlot* TechWarpRush_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                             int casterPair) {
  TaskSlot* task = nullptr;
  auto* r = static_cast<TechWarpRushRecord*>(
      Tech_Begin(&task, sizeof(TechWarpRushRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  TechWarpRushRecord_Init(r);
  // Held in the record until the task is destroyed, so the sprite files stay loaded during the
  // rush.
  for (int i = 0; i < 10; ++i) r->preloaded[i] = Tech_LoadHidden(kPreloaded[i]);
  return Tech_Finish(task, r, TechWarpRush_Frame);
}

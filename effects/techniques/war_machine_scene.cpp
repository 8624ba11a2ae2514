// WarMachine's scene parts: the machine of models and its wings, the backdrop and the forest of
// toppling trees, the smoke billboards, the missiles and shells with their streaks, the charge
// ball and the cannon shot.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/war_machine.h"
#include "effects/toolkit/fx.h"
#include "media/d3d_state.h"

namespace {
// The scene is drawn from the record: the spawn functions fill its random tree layout once, the
// update functions advance tilts and shots by the frame time, and the draw functions pose the
// loaded models and textured quads from the result. One tree model, one backdrop model and one
// missile model each serve many copies, so they are posed anew before every draw. Shots are stored
// for the negative x side only and mirrored when drawn or smoked. Without 3D the drawing is
// skipped, but layout, tilts, shots and sounds go on.
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;

float RandomYaw() { return (float)Random(360) * kPi / 180.0f; }

Vec3 Mirror(const Vec3& v) { return Vec3(-v.x, v.y, v.z); }

Vec3 HorizontalDirection() {
  Vec3 d;
  Fx_RandomAxisDirection(&d, 1, 0, 1);
  return d;
}

void Place(IEffectModel* m, const Vec3& at) {
  if (m) m->SetPosition(at.x, at.y, at.z);
}
void Draw(IEffectModel* m) {
  if (m) m->Draw();
}

// A whole-degree angle drawn again while it falls in [gapFrom, gapTo].
int32_t AngleOutside(int gapFrom, int gapTo) {
  int32_t a;
  do a = Random(360);
  while (a >= gapFrom && a <= gapTo);
  return a;
}

// 0 degrees is +x, 90 is +z and 270 is -z, the direction the missiles and shells fly in.
Vec3 OnCircle(int32_t degrees, float radius) {
  const float a = (float)degrees * kPi / 180.0f;
  return Vec3(std::cos(a), 0, std::sin(a)) * radius;
}

// One white lit quad as a strip through the world transform given, with the texture of the moment.
void DrawLitQuad(const Vec3 corners[4], D3DMATRIX* world) {
  IDirect3DDevice7* device = D3D_State()->device;
  if (!device) return;
  static const float kUv[4][2] = {{0, 0}, {0.375f, 0}, {0, 0.375f}, {0.375f, 0.375f}};
  D3DLVERTEX v[4] = {};
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i].x, v[i].y = corners[i].y, v[i].z = corners[i].z;
    v[i].color = 0xFFFFFFFF;
    v[i].tu = kUv[i][0], v[i].tv = kUv[i][1];
  }
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, world);
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0);
}
}  // namespace

IEffectModel* TechWarMachine_LoadModel(const char* name) {
  IEffectModel* m = nullptr;
  if (Fx_CreateModel(name, &m)) return m;
  // A failed creation can still have left a model behind, which is deleted here so that callers
  // see either a usable model or null.
  if (m) m->Delete();
  return nullptr;
}

// ---- machine ----

void TechWarMachine_DrawScene(TechWarMachineRecord* r, Vec3 p) {
  if (!Fx_Is3D()) return;
  IEffectModel** part = r->parts;
  for (int i : {WM_FEELER, WM_EYE1, WM_EYE2, WM_BODY, WM_BODY2, WM_LEG1, WM_LEG2}) Place(part[i], p);
  Place(part[WM_WING1], p + Vec3(5.5f, 7.5f, 0));
  Place(part[WM_WING2], p + Vec3(-5.5f, 7.5f, 0));
  Place(part[WM_GUN_RIGHT], p + Vec3(2, 0, 0));
  Place(part[WM_GUN_LEFT], p + Vec3(-2, 0, 0));
  Place(part[WM_CANNON_A], p + r->cannonSlideA);
  // The second cannon part adds both slides, so it rides along with the first: whatever moves A
  // moves B by the same amount.
  Place(part[WM_CANNON_B], p + r->cannonSlideA + r->cannonSlideB);
  Place(part[WM_POD_RIGHT_1], p + Vec3(7, 0, 0));
  Place(part[WM_POD_RIGHT_2], p + Vec3(7, 0, 0));
  Place(part[WM_POD_LEFT_1], p + Vec3(-7, 0, 0));
  Place(part[WM_POD_LEFT_2], p + Vec3(-7, 0, 0));
  for (IEffectModel* m : r->parts) Draw(m);
  // The backdrop and trees do not take p, so they stay put while the machine moves.
  TechWarMachine_DrawBackdrop(r);
  TechWarMachine_DrawForest(r);
  Draw(r->sky);
  Draw(r->forest);
}

// At t 1 each wing is turned 100 degrees about the slanted hinge and rolled 25 degrees about z,
// with opposite signs so that the two stay mirror images.
void TechWarMachine_UnfoldWings(TechWarMachineRecord* r, float t) {
  if (!Fx_Is3D()) return;
  const Vec3 hinge = Vec3_Normalize(Vec3(0, 3, 1)), roll(0, 0, 1);
  for (int k = 0; k < 2; ++k) {
    IEffectModel* wing = r->parts[k == 0 ? WM_WING1 : WM_WING2];
    if (!wing) continue;
    const float sign = k == 0 ? -1.0f : 1.0f;
    wing->RotateAxis(&hinge, sign * 1.7453293f * t);
    wing->Rotate(0, &roll, sign * 0.43633232f * t);
  }
}

// Covers the models and three of the textures; the sounds, the sprites and the preloaded textures
// of the record are not touched here.
void TechWarMachine_ReleaseModels(TechWarMachineRecord* r) {
  for (IEffectModel*& m : r->parts) Tech_Release(&m);
  for (IEffectModel** m : {&r->flyingMissile, &r->sky, &r->backdrop, &r->tree, &r->forest}) Tech_Release(m);
  for (IDDSurface** t : {&r->shellTexture, &r->chargeTexture, &r->crossTexture}) Tech_Release(t);
}

// ---- backdrop and forest ----

void TechWarMachine_SpawnBackdrop(TechWarMachineRecord* r) {
  r->backdrop = TechWarMachine_LoadModel("BACK01.m");
  if (r->backdrop) {
    r->backdrop->SetPosition(0, 0, 0);
    r->backdrop->base.SetBlendMode(1);
  }
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    // Each copy is stretched in z by a factor from 1 to 7, so a single model gives a ring of
    // uneven depth.
    r->backdropDepth[i] = Fx_Random01() * 6 + 1;
    r->backdropYaw[i] = RandomYaw();
  }
}

void TechWarMachine_DrawBackdrop(TechWarMachineRecord* r) {
  if (!r->backdrop) return;
  const Vec3 up(0, 1, 0);
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    r->backdrop->SetScale(1, 1, r->backdropDepth[i]);
    r->backdrop->RotateAxis(&up, r->backdropYaw[i]);
    r->backdrop->Draw();
  }
}

void TechWarMachine_SpawnForest(TechWarMachineRecord* r) {
  if (Fx_Is3D()) {
    r->tree = TechWarMachine_LoadModel("TREE103.m");
    if (r->tree) {
      r->tree->SetPosition(0, 0, 0);
      r->tree->base.SetBlendMode(1);
    }
  }
  // The layout is filled even without 3D, because FellTrees still runs the tilts there to time the
  // sound of each landing.
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    r->nearTreeFallen[i] = 0;
    // The 29 degrees left free around 270 keep the near trees out of the line of fire along -z;
    // the far trees below leave a wider gap of 89 degrees.
    r->nearTreeAngle[i] = AngleOutside(256, 284);
    r->nearTreePos[i] = OnCircle(r->nearTreeAngle[i], 2 * Fx_Random01() + 5.5f);
    r->nearTreeYaw[i] = RandomYaw();
    // The tilt starts at 5 to 15 degrees and grows by 25 to 35 degrees a second, so the trees come
    // down at different times, the slowest after about 3.4 seconds.
    r->nearTreeTilt[i] = Fx_Random01() * 0.17453294f + 0.08726647f;
    r->nearTreeFallSpeed[i] = Fx_Random01() * 0.17453294f + 0.43633232f;
  }
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    const int32_t a = AngleOutside(226, 314);
    r->farTreePos[i] = OnCircle(a, Fx_Random01() * 10 + 12);
    r->farTreeYaw[i] = RandomYaw();
  }
}

void TechWarMachine_DrawForest(TechWarMachineRecord* r) {
  IEffectModel* tree = r->tree;
  if (!tree) return;
  const Vec3 up(0, 1, 0);
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    const Vec3& p = r->nearTreePos[i];
    // This is the tree's position turned by 90 degrees on the ground, so tilting about it tips the
    // tree along the line through the centre.
    const Vec3 across(-p.z, 0, p.x);
    tree->SetPosition(p.x, p.y, p.z);
    tree->RotateAxis(&up, 0);
    tree->Rotate(0, &across, r->nearTreeTilt[i]);
    tree->Rotate(0, &up, r->nearTreeYaw[i]);
    tree->Draw();
  }
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    const Vec3& p = r->farTreePos[i];
    tree->SetPosition(p.x, p.y, p.z);
    tree->RotateAxis(&up, r->farTreeYaw[i]);
    tree->Draw();
  }
}

// A tree that lands raises dust along its trunk and debris at its crown (k = 0's pair, whose
// spread 2 / k has no value, is left out), shakes the camera and thuds where its crown lands.
static void TreeLands(const Vec3& p, const Vec3& n) {
  const Vec3 crown = p + n * 9.0f;
  if (!Fx_Is3D()) {
    FxSnd_PlayAt("se060", &crown);
    return;
  }
  const Vec3 q(-n.z, 0, n.x);
  for (int k = 1; k <= 5; ++k) {
    // The puffs lie in pairs on both sides of the trunk and spread less towards the crown: up to 2
    // units at k 1, but only 0.4 at k 5.
    TechWarMachine_SpawnSmoke(800, p + n * (float)k + q * (2.0f / (float)k) * Fx_Random01(), 1.0f);
    TechWarMachine_SpawnSmoke(800, p + n * (float)k - q * (2.0f / (float)k) * Fx_Random01(), 1.0f);
  }
  for (int i = 0; i < 16; ++i) {
    Vec3 e = HorizontalDirection();
    e.y = Fx_Random01() / 3;
    const DWORD ms = 800 + (DWORD)Random(700);
    const Vec3 at = p + n * 3.0f + e * (2 * Fx_Random01());
    const Vec3 v = e * (Fx_Random01() + 2);
    TechWarMachine_SpawnDebris(ms, at, v, (Fx_Random01() + 1) / 2);
  }
  FxCam_Shake(300, 0.3f);
  FxSnd_PlayAt("se060", &crown);
}

void TechWarMachine_FellTrees(TechWarMachineRecord* r, DWORD stepMs, DWORD dtMs) {
  const float s = (float)dtMs / 1000.0f;
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    // A landed tree is skipped from then on, so its dust, shake and thud come once and its tilt
    // stays at a right angle.
    if (r->nearTreeFallen[i]) continue;
    // Normalizing is sound because a near tree stands at least 5.5 from the centre.
    const Vec3 p = r->nearTreePos[i], n = Vec3_Normalize(p);
    // Angles above 180 have negative z. Only trees on that side smoke, shake the camera and make a
    // sound; the others topple silently.
    const bool loud = r->nearTreeAngle[i] > 180;
    float& tilt = r->nearTreeTilt[i];
    tilt += s * r->nearTreeFallSpeed[i];
    if (tilt <= kHalfPi) {
      if (!Fx_Is3D() || !loud) continue;
      const Vec3 b = n * (tilt * Fx_Random01());
      for (DWORD k = Fx_TicksCrossed(60, stepMs, dtMs); k > 0; --k) {
        Vec3 d = HorizontalDirection();
        // The upward share shrinks as the tree nears the ground, so the dust flattens out with it.
        d.y = 2 * Fx_Random01() * (kHalfPi - tilt);
        const Vec3 at = p + b + d * (2 * Fx_Random01());
        TechWarMachine_SpawnSmoke(800, at, (Fx_Random01() + 1) / 2);
      }
      continue;
    }
    r->nearTreeFallen[i] = 1;
    tilt = kHalfPi;
    if (loud) TreeLands(p, n);
  }
}

// ---- smoke ----

static TaskSlot* SmokeBillboard(DWORD ms, const Vec3& at, float s, Vec3* velocity) {
  BillboardParams p;
  BillboardParams_Init(&p, 0xFFFFFFFF, 0, 0, 0, 1, 1, 2, 1, 1, 1, at.x, at.y, at.z, s, s, s, ms, velocity);
  return FxPrim_CreateBillboard(&p, TechWarMachine_SmokeUpdate, "smoke.bmp");
}

TaskSlot* TechWarMachine_SpawnSmoke(DWORD ms, Vec3 position, float s) {
  return SmokeBillboard(ms, position, s, nullptr);
}

TaskSlot* TechWarMachine_SpawnDebris(DWORD ms, Vec3 position, Vec3 velocity, float s) {
  // The billboard reads its velocity on every update, long after this call's parameter is gone, so
  // it gets a heap copy.
  Vec3* v = static_cast<Vec3*>(std::malloc(sizeof(Vec3)));
  if (!v) return nullptr;
  *v = velocity;
  return SmokeBillboard(ms, position, s, v);
}

int TechWarMachine_SmokeUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD dtMs) {
  BillboardParams& p = static_cast<Billboard*>(prim)->params;
  const DWORD elapsed = task->elapsed;
  // Leaving here first keeps t at 1 or below, so alpha cannot wrap around. Halfway through an 800
  // ms life alpha is 128 and the width 1.5; a lifetime of 0 counts as fully faded.
  if (elapsed > p.lifetimeMs) return 0;
  const float t = p.lifetimeMs ? (float)elapsed / (float)p.lifetimeMs : 1.0f;
  const DWORD alpha = 255 - (DWORD)(255.0f * t);
  p.colour = alpha << 24 | (p.colour & 0xFFFFFF);
  p.width = p.height = 1 + t;
  const float dt = (float)dtMs / 1000.0f;
  // The scale doubles as the rising speed: a puff of scale 1.5 climbs 1.5 units a second. Debris
  // adds its own velocity on top.
  p.position.y += p.scale.y * dt;
  if (const Vec3* v = static_cast<const Vec3*>(p.user)) p.position += *v * dt;
  return 1;
}

// ---- shots ----

void TechWarMachine_LaunchMissile(TechWarMachineRecord* r, DWORD k) {
  if (k < 1 || k > WAR_MACHINE_SHOTS) return;
  static const float kY[WAR_MACHINE_SHOTS] = {5.8f, 5.8f, 4.6f, 4.6f, 3.4f, 3.4f, 2.2f, 2.2f};
  const Vec3 at(k % 2 ? -6.5f : -7.5f, kY[k - 1], -5.5f), mirror = Mirror(at);
  // Setting the count to k makes all entries below k live, so shots have to be launched in order
  // from 1, or entries never filled would be moved and drawn.
  r->missiles.count = k;
  r->missiles.position[k - 1] = at;
  r->missiles.velocity[k - 1] = Vec3(0, 0, -1);
  if (Fx_Is3D())
    for (const Vec3& q : {at, mirror}) Fx_SpawnSpriteBurst("smoke_r.spk", "SMOKE", q.x, q.y, q.z, 0, 0, 0, 0.4f);
  Tech_PlaySound("se061");
  FxSnd_PlayAt("se060", &at);
  FxSnd_PlayAt("se062", &mirror);
}

void TechWarMachine_FireShell(TechWarMachineRecord* r, DWORD k) {
  if (k < 1 || k > WAR_MACHINE_SHOTS) return;
  const Vec3 muzzle(-2, k % 2 ? 17.6f : 15.0f, -8.4f), mirror = Mirror(muzzle);
  r->shells.count = k;
  r->shells.position[k - 1] = muzzle;
  r->shells.velocity[k - 1] = Vec3(0, 0, -3);
  // Muzzle bursts come with the first two shells of each four only, and the sound with the very
  // first, while all eight shells fly.
  if (k != 1 && k != 2 && k != 5 && k != 6) return;
  if (Fx_Is3D())
    for (const Vec3& q : {muzzle, mirror})
      Fx_SpawnSpriteBurst("explode00.spk", "EXPLODE", q.x, q.y, q.z, 0, 0, 0, 0.8f);
  if (k != 1) return;
  Tech_PlaySound("se079");
  FxSnd_PlayAt("se078", &mirror);
}

static DWORD Live(const TechWarMachineShotList& list) {
  return list.count < WAR_MACHINE_SHOTS ? list.count : WAR_MACHINE_SHOTS;
}

void TechWarMachine_UpdateMissiles(TechWarMachineRecord* r, DWORD stepMs, DWORD dtMs) {
  const DWORD ticks = Fx_TicksCrossed(20, stepMs, dtMs);
  TechWarMachineShotList& m = r->missiles;
  for (DWORD i = 0; i < Live(m); ++i)
    for (DWORD n = 0; n < ticks; ++n) {
      // Each 20 ms tick multiplies the speed by 1.2, so -1 becomes -1.2 and then -1.44. Whole
      // ticks keep the path the same at any frame rate.
      m.velocity[i] += m.velocity[i] * (10.0f * 20.0f / 1000.0f);
      m.position[i] += m.velocity[i] * (20.0f / 1000.0f);
      if (!Fx_Is3D()) continue;
      Vec3 d;
      Fx_RandomAxisDirection(&d, 1, 1, 0);
      const Vec3 at = m.position[i] + Vec3(0, 0, 1) + d * 0.5f;
      TechWarMachine_SpawnSmoke(1000, at, 1.5f);
      TechWarMachine_SpawnSmoke(1000, Mirror(at), 1.5f);
    }
}

void TechWarMachine_UpdateShells(TechWarMachineRecord* r, DWORD dtMs) {
  const float dt = (float)dtMs / 1000.0f;
  TechWarMachineShotList& s = r->shells;
  for (DWORD i = 0; i < Live(s); ++i) {
    // Shells take the frame as one step: with 20 ms, -3 becomes -3.6 and the shell moves 0.072
    // along -z.
    s.velocity[i] += s.velocity[i] * (10.0f * dt);
    s.position[i] += s.velocity[i] * dt;
  }
}

void TechWarMachine_DrawMissiles(TechWarMachineRecord* r, Vec3 p) {
  IEffectModel* m = r->flyingMissile;
  if (!m) return;
  for (DWORD i = 0; i < Live(r->missiles); ++i)
    for (const Vec3& q : {r->missiles.position[i], Mirror(r->missiles.position[i])}) {
      Place(m, p + q);
      m->Draw();
    }
}

void TechWarMachine_DrawShells(TechWarMachineRecord* r, Vec3 p) {
  if (!Fx_Is3D() || !D3D_State()->device) return;
  D3DMATRIX saved, identity;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  Mat_Identity(&identity);
  Fx_SetBlendMode(2, 1);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
  D3D_SetTexture(0, r->shellTexture);
  Vec3 eye;
  FxCam_GetEye(&eye);
  for (DWORD i = 0; i < Live(r->shells); ++i) {
    const Vec3& v = r->shells.velocity[i];
    // Both streaks of a pair can share v because a shell's velocity has no x part to mirror.
    TechWarMachine_DrawStreak(p + r->shells.position[i], v, eye);
    TechWarMachine_DrawStreak(p + Mirror(r->shells.position[i]), v, eye);
  }
  Fx_RestoreRenderStates();
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_SetTexture(0, nullptr);
}

void TechWarMachine_DrawStreak(Vec3 p, Vec3 v, Vec3 eye) {
  const Vec3 along(0, 1, 0), facing(0, 0, -1), toEye = eye - p;
  D3DMATRIX orient, move, world;
  Fx_OrientMatrix(&orient, &along, &facing, &v, &toEye);
  Mat_TranslationV(&move, &p);
  D3D_MatrixMultiply(&world, &move, &orient);
  // The quad starts at the shell's position and reaches 4 units along its local y axis, which is
  // matched with the velocity while its face is matched with the eye.
  static const Vec3 kCorners[4] = {Vec3(-1, 4, 0), Vec3(1, 4, 0), Vec3(-1, 0, 0), Vec3(1, 0, 0)};
  DrawLitQuad(kCorners, &world);
}

// ---- charge and cannon ----

void TechWarMachine_StartCharge(TechWarMachineRecord* r, DWORD ms, Vec3 position) {
  // Set before the 3D test, because FireCannon places its sounds by chargePos in either mode. The
  // level of 0 keeps the ball hidden until it is raised.
  r->chargePos = Vec3(0, 4, -15.3f);
  r->chargeSize = Vec3(5, 5, 5);
  r->chargeLevel = 0;
  if (!Fx_Is3D()) return;
  const Vec3 at = position + r->chargePos;
  for (int i = 0; i < 2; ++i) Fx_ElementAuraEx(ms, at.x, at.y, at.z, 5);
}

void TechWarMachine_DrawCharge(TechWarMachineRecord* r, Vec3 p) {
  if (!Fx_Is3D() || r->chargeLevel == 0 || !D3D_State()->device) return;
  // The size counts from the centre: at level 0.5 the ball reaches 2.5 to each side and is 5 wide.
  // The corners are already in world space, hence the identity transform.
  const Vec3 q = p + r->chargePos, h = r->chargeSize * r->chargeLevel;
  const Vec3 corners[4] = {q + Vec3(-h.x, h.y, 0), q + Vec3(h.x, h.y, 0), q + Vec3(-h.x, -h.y, 0),
                           q + Vec3(h.x, -h.y, 0)};
  D3DMATRIX saved, identity;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  Mat_Identity(&identity);
  Fx_SetBlendMode(2, 1);
  D3D_SetTexture(0, r->chargeTexture);
  DrawLitQuad(corners, &identity);
  Fx_RestoreRenderStates();
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_SetTexture(0, nullptr);
}

void TechWarMachine_FireCannon(TechWarMachineRecord* r, Vec3 p) {
  // The shot leaves from where the charge ball stood, so StartCharge must have run before.
  const Vec3 m = p + r->chargePos;
  if (Fx_Is3D())
    for (int i = 0; i < 2; ++i) {
      Fx_SpawnFlashRing(m.x, m.y, m.z, 0, 0, 1, 1.0f, 5);
      Fx_ElementAuraEx(800, m.x, m.y, m.z, 5);
    }
  for (const char* s : {"se082", "se130", "se131", "se132", "se933"}) Tech_PlaySound(s);
  for (const char* s : {"se936", "se934", "se930"}) FxSnd_PlayAt(s, &m);
}

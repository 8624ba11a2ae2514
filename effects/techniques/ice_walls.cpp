// The ice wall (effect id 117) and the rock wall (118): five seconds of spires bursting at random
// around the group, then one at every unit; the wall sprites without Direct3D and their shards.
#include "effects/techniques/ice_walls.h"

#include <cstdlib>

#include "core/log.h"
#include "core/random.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/toolkit/fx.h"
#include "effects/toolkit/fx_prim.h"
#include "media/sprite.h"

// Both walls run on one body of code, with a constant WallKind supplying the files, sounds and
// colours in which they differ. The creators turn a list of positions into a zeroed work record
// with its centre, and the frame procedures hand that record to the shared score runner, which
// calls WallUpdate. That darkens the scene, sets off bursts at random points and then at the
// stored positions, and fades the saved colour back. A burst is a growing sphere primitive with
// Direct3D and a timed sprite with flying shards without it. The shard functions keep their state
// in the sprite's own record and also serve callers outside the walls.
static_assert(sizeof(IcePiece) <= FX_SPRITE_RECORD_BYTES, "a shard fits its sprite's record block");

namespace {

constexpr DWORD kRandomMs = 5000;  // the step of the random spires
// Sixteen marks fall inside the random step, at 300, 600 and so on up to 4800 ms.
constexpr DWORD kTickMs = 300;

// What tells the two walls apart.
struct WallKind {
  bool rock;
  const char* texture;
  const char* wallFile;
  const char* wallLabel;
  const char* pieceFile;
  // End callback of the wall sprite; the spires of Direct3D do not use it.
  MoverEndFn burst;
  const char* sounds[3];  // at every tick and at the last spires
  int ringColour;         // of the random spires' flash rings
  // CreateWall loads these in both modes; without Direct3D they follow the wall and shard files in
  // the record.
  const char* preload3D[3];
  EffectFrameProc frame;
};

Vec3 RandomHorizontal() {
  Vec3 v;
  Fx_RandomAxisDirection(&v, TRUE, FALSE, TRUE);
  return v;
}
void SmokePuff(const Vec3& q) {
  // One direction serves both the offset and the drift, so the puff starts two units out and keeps
  // moving away from the point.
  const Vec3 r = RandomHorizontal();
  const Vec3 p = q + r * 2.0f;
  Fx_SpawnSmoke(p.x, p.y, p.z, r.x * 0.2f, r.y * 0.2f, r.z * 0.2f);
}
void LargeSmokes(const Vec3& q, int k) {
  for (int i = 0; i < k; ++i) {
    const Vec3 p = q + RandomHorizontal() * 2.0f;
    Fx_SpawnLabelled("smoke_l.spk", "SMOKE_L", &p);
  }
}
void Explosion(const Vec3& p) { Fx_SpawnSpriteBurst("explode00.spk", "EXPLODE", p.x, p.y, p.z, 0, 0, 0, 0.4f); }
void RockSounds() {
  Tech_PlaySound("se062");
  Tech_PlaySound("se060");
  Tech_PlaySound("se061");
}

void Spire(const Vec3& p, const Vec3& axis, DWORD lifetimeMs, bool rock) {
  SphereParams s;
  // The rock is opaque (alpha FF), the ice lets a fifth of the background through (alpha CC, 204
  // of 255). The blend mode given here, 0 for rock and 2 for ice, is also how Fx_WallPillarUpdate
  // later tells the two apart.
  SphereParams_Init(&s, 6, 4, 0, 2, 0.3f, rock ? 0xFFCC6619 : 0xCCFFFFFF, 0, 0, 0, 1, 1, rock ? 0 : 2, rock ? 1 : 0, p.x,
                    p.y, p.z, axis.x, axis.y, axis.z, 1, 1, 1, lifetimeMs, nullptr);
  FxPrim_CreateSphere(&s, Fx_WallPillarUpdate, rock ? "frame.bmp" : "ice_10.bmp");
}

// Sixteen shards thrown high out of the point (the wall sprites' own).
void ShardFountain(const WallKind& k, const Vec3& p) {
  // The scale runs from 0.5 to 1, so Fx_IcePieces adds an upward push of 1 to 2 to each direction.
  for (int i = 0; i < 16; ++i) Fx_IcePieces(k.pieceFile, Random(4), p.x, p.y, p.z, (Fx_Random01() + 1) / 2);
}

// A spire, or without Direct3D the wall sprite and its shards; smoke and a flash ring around.
void Burst(const WallKind& k, const Vec3& p, DWORD spireMs, int largeSmokes, int ringColour, bool last) {
  if (Fx_Is3D()) {
    (k.rock ? Fx_RockWallPillar : Fx_IceWallPillar)(p.x, p.y, p.z, 0, 1, 0, spireMs);
  } else {
    // With Direct3D the spire plays its closing sounds itself when it ends. Here the ice sounds
    // play at once, while those of the rock come from the wall sprite's end callback.
    if (!k.rock) {
      if (last) Tech_PlaySound("se112");
      Tech_PlaySound("se093");
    }
    // After 700 ms the callback throws eight more shards, on top of the sixteen thrown now.
    Fx_SpawnTimed(k.wallFile, k.wallLabel, 700, &p, k.burst);
    ShardFountain(k, p);
  }
  SmokePuff(p);
  LargeSmokes(p, largeSmokes);
  Fx_SpawnFlashRing(p.x, p.y, p.z, 0, 1, 0, 1.0f, ringColour);
}

void TickSounds(const WallKind& k) {
  for (const char* s : k.sounds) Tech_PlaySound(s);
}

void WallUpdate(const WallKind& k, WallRecord* r, DWORD ms) {
  switch (r->step) {
    case 0:
      FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f);
      Fx_NextStep(r);
      break;
    case 1: {
      // Only the marks inside the step count, however long the closing update.
      const DWORD now = r->stepMs < kRandomMs ? r->stepMs : kRandomMs;
      const DWORD before = r->stepMs - ms < kRandomMs ? r->stepMs - ms : kRandomMs;
      // Counts the marks passed since the previous update, so a slow frame loses none: going from
      // 200 to 900 ms gives 3 - 0 = 3 bursts. For a closing update from 4700 to 5400 ms both ends
      // are capped first, which gives 16 - 15 = 1.
      for (DWORD n = now / kTickMs - before / kTickMs; n > 0; --n) {
        TickSounds(k);
        // The random factor shortens the distance evenly, so the spires stand closer together near
        // the centre than at the rim, four units out.
        const Vec3 p = r->centre + RandomHorizontal() * (4 * Fx_Random01());
        Burst(k, p, 200, 8, k.ringColour, false);
      }
      Fx_StepWait(r, kRandomMs);
      break;
    }
    case 2:
      if (Fx_StepWait(r, 700)) {
        TickSounds(k);
        // With no stored positions this does nothing, though the random spires before it still
        // played around the centre.
        for (DWORD i = 0; i < r->count; ++i) Burst(k, r->positions[i], 300, 6, 6, true);
      }
      break;
    case 3:
      // There is no case above 3: once this fade has been started, WallUpdate has no more work and
      // the rest is up to the score runner.
      if (Fx_StepWait(r, 500)) {
        float c[4];
        FxScene_GetSavedColor(c);
        FxScene_FadeColor4(300, c[0], c[1], c[2], c[3]);
      }
      break;
  }
}

void ReleaseWall(EffectScript* script) {
  auto* r = static_cast<WallRecord*>(script);
  Tech_Release(&r->texture);
  // With Direct3D only three of the five slots are filled; the others are still null from calloc.
  for (ISprite*& s : r->preload) Tech_Release(&s);
}
void RestoreColour(EffectScript*) { FxScene_RestoreColor(); }

// The initialisers go by position, so a new field in WallKind needs its value at the same place in
// both tables.
const WallKind kIce = {false,
                       "ice_10.bmp",
                       "icewall.spk",
                       "ICEWALL",
                       "icepiece.spk",
                       Fx_IcePieceBurst,
                       {"se050", "se051", "se052"},
                       6,
                       {"twinkle.spk", "smoke_l.spk", "smoke_s.spk"},
                       TechIceWall_Frame};
const WallKind kRock = {true,
                        "frame.bmp",
                        "rockwall.spk",
                        "ROCKWALL",
                        "rockpiece.spk",
                        Fx_RockPieceBurst,
                        {"se023", "se024", "se025"},
                        5,
                        {"smoke_s.spk", "smoke_l.spk", "explode00.spk"},
                        TechRockWall_Frame};

void IceUpdate(EffectScript* r, DWORD ms) { WallUpdate(kIce, static_cast<WallRecord*>(r), ms); }
void RockUpdate(EffectScript* r, DWORD ms) { WallUpdate(kRock, static_cast<WallRecord*>(r), ms); }

// The two scores differ only in the update function, which binds the WallKind.
const TechScore kIceScore = {4, 500, IceUpdate, ReleaseWall, nullptr, RestoreColour};
const TechScore kRockScore = {4, 500, RockUpdate, ReleaseWall, nullptr, RestoreColour};

TaskSlot* CreateWall(const WallKind& k, const Vec3* positions, int n) {
  // Checked before anything is allocated, so a refusal leaves nothing to undo.
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  // Zeroed memory matters: the step, its time and the unused preload slots all start from 0.
  auto* r = static_cast<WallRecord*>(std::calloc(1, sizeof(WallRecord)));
  if (!r) {
    task->active = 0;  // never ran: the slot goes back as it came
    return nullptr;
  }
  if (n > TECH_MAX_POSITIONS) {
    WriteLog("Effect units: %d given, the first %d kept.", n, TECH_MAX_POSITIONS);
    n = TECH_MAX_POSITIONS;
  }
  // A null list or a negative count becomes an empty one, so the loop and the division below need
  // no further checks.
  if (!positions || n < 0) n = 0;
  Vec3 sum(0, 0, 0);
  // Units at (0,0,0) and (4,0,2) give the centre (2,0,1).
  for (int i = 0; i < n; ++i) r->positions[i] = positions[i], sum += positions[i];
  r->count = (DWORD)n;
  // No units: the battle's own target stands in for their middle.
  r->centre = n ? sum / (float)n : g_FxCamDefaults.lookAt;
  FxCam_SaveAll();
  r->texture = Tech_LoadTexture(k.texture);
  int i = 0;
  // These two and the three below fill the five preload slots exactly; another file needs a larger
  // array in WallRecord.
  if (!Fx_Is3D()) {
    r->preload[i++] = Tech_LoadHidden(k.wallFile);
    r->preload[i++] = Tech_LoadHidden(k.pieceFile);
  }
  for (const char* f : k.preload3D) r->preload[i++] = Tech_LoadHidden(f);
  return Tech_Finish(task, r, k.frame);
}

void ThrowEight(const char* file, ISprite* sprite) {
  const Vec3 p = Tech_UnitPosition(sprite);
  // The scale is only 1/6 to 1/3 here, an upward push of 0.33 to 0.67, so these shards scatter to
  // all sides where ShardFountain's rise.
  for (int i = 0; i < 8; ++i) Fx_IcePieces(file, Random(4), p.x, p.y, p.z, (Fx_Random01() + 1) / 6);
}

}  // namespace

// ---- the walls ----

int TechIceWall_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kIceScore); }
int TechRockWall_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kRockScore); }
TaskSlot* TechIceWall_Create(const Vec3* positions, int n) { return CreateWall(kIce, positions, n); }
TaskSlot* TechRockWall_Create(const Vec3* positions, int n) { return CreateWall(kRock, positions, n); }
TaskSlot* TechIceWall_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechIceWall_Create); }
TaskSlot* TechRockWall_Start(ISprite** units, int n) { return Tech_StartPositions(units, n, TechRockWall_Create); }

// ---- spires ----

void Fx_IceWallPillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs) {
  Spire(Vec3(x, y, z), Vec3(ax, ay, az), lifetimeMs, false);
}
void Fx_RockWallPillar(float x, float y, float z, float ax, float ay, float az, DWORD lifetimeMs) {
  Spire(Vec3(x, y, z), Vec3(ax, ay, az), lifetimeMs, true);
}

// Grows the spire by 100 units of scale per second until it reaches its full size, then holds it
// until the lifetime is over. The update after that shatters the sphere, plays the closing effects
// and returns 0 to end the task.
int Fx_WallPillarUpdate(TaskSlot* task, EffectPrimitive* record, DWORD dtMs) {
  auto* sphere = static_cast<SphereRecord*>(record);
  SphereParams& p = sphere->params;
  if (task->elapsed <= p.lifetimeMs) {
    const float grow = (float)dtMs * 100.0f / 1000.0f;
    // With updates of 20 ms the width goes 1, 3, 5 and the height 1, 3 and so on to 17. Width 5 is
    // above 4.95 and is drawn anew below; height 17 is under 17.6 and stays.
    if (p.scale.x < 4.5f) p.scale.x += grow, p.scale.z += grow;
    if (p.scale.y < 16) p.scale.y += grow;
    if (p.scale.x > 4.95f) {
      // The new value lies between the growth limit and the limit of this test, so it neither
      // grows nor is drawn again, and the spire stands still. Width and depth are drawn
      // separately, which leaves the foot slightly uneven.
      p.scale.x = (1.0f + (float)Random(100) / 1000.0f) * 4.5f;
      p.scale.z = (1.0f + (float)Random(100) / 1000.0f) * 4.5f;
    }
    if (p.scale.y > 17.6f) p.scale.y = (1.0f + (float)Random(100) / 1000.0f) * 16;
    Fx_ScrollPillarTexture(sphere, dtMs, 0.04f);
    return 1;
  }
  FxPrim_ShatterSphere(sphere);
  const Vec3 top = p.position + Vec3(0, 0.5f, 0);
  // Blend 0 marks a rock spire, as Spire set it.
  if (p.blend == 0) {
    for (float up : {0.0f, 1.0f, 2.0f}) Explosion(top + Vec3(0, up, 0));
    RockSounds();
  } else {
    for (float s : {1.8f, 2.3f, 2.8f})
      for (int colour : {2, 6, 7}) Fx_SpawnTwinkleSpot(top.x, top.y, top.z, s, colour);
    Tech_PlaySound("se112");
    Tech_PlaySound("se050");
    Tech_PlaySound("se093");
  }
  return 0;
}

// ---- shards ----

void Fx_IcePieces(const char* spriteFile, int piece, float x, float y, float z, float scale) {
  static const char* const kLabels[4] = {"PIECE1", "PIECE2", "PIECE3", "PIECE4"};
  if (piece < 0 || piece > 3) return;
  Vec3 d;
  Fx_RandomDirection(&d);
  // The push is added before the random speed of 2 to 6 is applied, so a faster shard also rises
  // faster. Without acceleration it flies straight for its 400 ms.
  const Vec3 v = (d + Vec3(0, 2 * scale, 0)) * (2 + 4 * Fx_Random01());
  const Vec3 p(x, y, z);
  TechIceWall_SpawnPiece(spriteFile, kLabels[piece], 400, &p, v.x, v.y, v.z, 0, 0, 0);
}

ISprite* TechIceWall_SpawnPiece(const char* spriteFile, const char* label, DWORD lifetimeMs, const Vec3* position,
                                float vx, float vy, float vz, float ax, float ay, float az) {
  if (!spriteFile) return nullptr;
  ISprite* s = LoadSprite(spriteFile, 1);
  if (!s) return nullptr;
  s->SetAnimation(label, FX_FLAGS_LOOP, 0);
  const Vec3 p = position ? *position : Vec3(0, 0, 0);
  s->SetPosition(p);
  // The sprite's own block: the toolkit's release at a battle's end frees a shard in flight.
  auto* piece = static_cast<IcePiece*>(Fx_TakeSpriteRecord(s));
  piece->lifetimeMs = lifetimeMs;
  piece->position = p;
  piece->velocity = Vec3(vx, vy, vz);
  piece->acceleration = Vec3(ax, ay, az);
  s->SetUpdateCallback(TechIceWall_PieceMove, (DWORD_PTR)piece);
  return s;
}

BOOL TechIceWall_PieceMove(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  // Neither the age nor the position advances during a pause, so the shard continues where it
  // stopped.
  if (Fx_IsPaused()) return 1;
  auto* piece = reinterpret_cast<IcePiece*>(record);
  piece->elapsedMs += ms;
  if (piece->elapsedMs > piece->lifetimeMs) {
    // The record goes back before the sprite is released, and neither may be touched afterwards.
    Fx_FreeSpriteRecord(record);
    sprite->Release();
    return 0;
  }
  const float dt = (float)ms / 1000.0f;
  // The velocity is updated first, so the acceleration already counts in this update's movement.
  piece->velocity += piece->acceleration * dt;
  piece->position += piece->velocity * dt;
  sprite->SetPosition(piece->position);
  return 1;
}

void Fx_IcePieceBurst(ISprite* sprite, DWORD, MoverRecord*) { ThrowEight("icepiece.spk", sprite); }

void Fx_RockPieceBurst(ISprite* sprite, DWORD, MoverRecord*) {
  ThrowEight("rockpiece.spk", sprite);
  Explosion(Tech_UnitPosition(sprite));
  RockSounds();
}

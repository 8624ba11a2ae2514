// Comets and ribbons: a glowing trail drawn behind a head that a mover of the caller's flies, the
// head a camera-facing billboard (comet) or a cluster of glittering shards (ribbon).
#include <cstdlib>
#include <cstring>

#include "core/task.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_strike.h"

namespace {

// In radians, 22.5 degrees: the least angle allowed between a shard's direction and its first
// corner.
constexpr float kShardMinAngle = 0.3926991f;  // pi / 8

// The zeroed allocation matters: RibbonRecord_Init sets just the vectors, so the head and shard
// references start with serial 0 and name nothing. On null the mover's data is still the caller's
// to free.
RibbonRecord* NewRecord(Vec3 start, Vec3 velocity, Vec3 acceleration, RibbonMover mover, void* moverData) {
  RibbonRecord* r = static_cast<RibbonRecord*>(std::calloc(1, sizeof(RibbonRecord)));
  if (!r) return nullptr;
  RibbonRecord_Init(r);
  r->start = r->head = start;
  r->velocity = velocity;
  r->acceleration = acceleration;
  r->mover = mover;
  r->moverData = moverData;
  return r;
}

// Ends a pooled record kept by reference, at its next update; one ended meanwhile is skipped.
void EndPooled(FxPrimRef ref) {
  // The type is tested before each cast because static_cast checks nothing at run time. Zeroing
  // the lifetime makes the keep-alive function return 0, upon which FxPool::Update undoes the
  // record, keeping slot count and texture uses in step; freeing it here would bypass that.
  if (EffectPrimitive* p = FxPrim_PoolGet(ref)) {
    if (p->type == FX_PRIM_BILLBOARD) static_cast<Billboard*>(p)->params.lifetimeMs = 0;
    if (p->type == FX_PRIM_TRIANGLE) static_cast<TriangleRecord*>(p)->params.lifetimeMs = 0;
  }
}

// The mover's verdict; at the end of the flight its data goes.
bool Fly(TaskSlot* task, RibbonRecord* r, DWORD dt) {
  // A null mover counts as a finished flight, so such a trail ends at its first update.
  if (r->mover && r->mover(task, r, dt)) return true;
  std::free(r->moverData);
  // Cleared because ReleaseMoverData may run later on the same record; freeing null is harmless,
  // freeing the old pointer twice is not.
  r->moverData = nullptr;
  return false;
}

// A flight cut short (the battle's end destroys the trail) still gives the mover's data back.
void ReleaseMoverData(void* user) {
  // The data goes to std::free, so it must come from malloc or its relatives and not from new.
  RibbonRecord* r = static_cast<RibbonRecord*>(user);
  std::free(r->moverData);
  r->moverData = nullptr;
}

}  // namespace

void RibbonRecord_Init(RibbonRecord* r) {
  r->start = r->velocity = r->acceleration = r->head = Vec3(0, 0, 0);
}

// ---- comet ----

TaskSlot* Fx_SpawnComet(Vec3 start, Vec3 velocity, float ax, float ay, float az, float width, float size,
                        const char* texture, RibbonMover mover, void* moverData) {
  // From here the mover's data belongs to the comet, even on failure: both null returns free it,
  // so the caller must not.
  RibbonRecord* r = NewRecord(start, velocity, Vec3(ax, ay, az), mover, moverData);
  if (!r) {
    std::free(moverData);
    return nullptr;
  }
  BillboardParams b;
  BillboardParams_Init(&b, 0xFFFFFFFF, 0, 0.5f, 0.0f, 1.0f, 0.5f, 2, 0, size, size, r->head.x, r->head.y, r->head.z,
                       1, 1, 1, 1, nullptr);
  r->headBillboard = FxPrim_PoolRef(FxPrim_CreateBillboard(&b, Fx_CometHeadKeepAlive, texture));
  // Copied out so that the failure branch can end the billboard without reading the record.
  const FxPrimRef head = r->headBillboard;
  TrailParams t;
  TrailParams_Init(&t, 800, r->head.x, r->head.y, r->head.z, width, 0xFFFFFF, 0, 0, 0.5f, 0.1f, 2, 0, 1, r);
  // Set after the init call, whose arguments have no place for it.
  t.releaseUser = ReleaseMoverData;
  TaskSlot* task = FxPrim_CreateTrail(&t, Fx_CometTrailUpdate, texture);
  if (!task) {  // the trail freed the record; nothing of the comet is left behind
    EndPooled(head);
    std::free(moverData);
  }
  return task;
}

TaskSlot* Fx_SpawnCometSameSize(Vec3 start, Vec3 velocity, float ax, float ay, float az, float width,
                                const char* texture, RibbonMover mover, void* moverData) {
  return Fx_SpawnComet(start, velocity, ax, ay, az, width, width, texture, mover, moverData);
}

// The descriptor's data pointer is copied, not the data, so a descriptor with non-null data serves
// one spawn; a second would free the same block again. A null descriptor returns before any data
// is taken over.
TaskSlot* Fx_SpawnCometFromDesc(const CometDesc* d, float width, float size, const char* texture) {
  if (!d) return nullptr;
  return Fx_SpawnComet(d->start, d->velocity, d->acceleration.x, d->acceleration.y, d->acceleration.z, width, size,
                       texture, d->mover, d->moverData);
}

TaskSlot* Fx_SpawnCometFromDescSameSize(const CometDesc* d, float width, const char* texture) {
  return Fx_SpawnCometFromDesc(d, width, width, texture);
}

int Fx_CometHeadKeepAlive(TaskSlot*, EffectPrimitive* prim, DWORD) {
  // Nonzero keeps the head: 0xFFFFFFFF becomes -1 as an int and stays alive, while the 0 written
  // by EndPooled ends it.
  return (int)static_cast<Billboard*>(prim)->params.lifetimeMs;
}

int Fx_CometTrailUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD dt) {
  TrailRecord* trail = static_cast<TrailRecord*>(prim);
  RibbonRecord* r = static_cast<RibbonRecord*>(trail->params.user);
  if (!r) return 0;
  // The mover runs first because the trail point and billboard below both take the head position
  // it leaves in the record.
  if (!Fly(task, r, dt)) {
    EndPooled(r->headBillboard);
    return 0;
  }
  FxPrim_AddTrailPoint(trail, &r->head);
  // Looked up on each update; if the billboard has gone, the trail flies on without it.
  if (EffectPrimitive* p = FxPrim_PoolGet(r->headBillboard)) static_cast<Billboard*>(p)->params.position = r->head;
  return 1;
}

// ---- ribbon ----

TaskSlot* Fx_SpawnRibbonShard(float x, float y, float z, float size) {
  TriangleParams p;
  const Vec3 up(0, 1, 0);
  Fx_RandomShardParams(&p, &up);
  Vec3 axis;
  float angle = 0;
  Fx_AxisAngleBetween(&axis, &angle, &p.direction, &p.corner[0]);
  // An angle of 0.3 is rejected and 0.5 passes. The null becomes a zero reference in
  // Fx_SpawnRibbon, so a ribbon may carry fewer shards than its array has places.
  if (angle < kShardMinAngle) return nullptr;  // too close to its own direction to glitter
  p.position = Vec3(x, y, z);
  p.scale *= size;
  // Any nonzero value would do, since the keep-alive function tests it and does not count it down.
  p.lifetimeMs = 1;
  return FxPrim_CreateTriangle(&p, Fx_RibbonShardKeepAlive, "tes.bmp");
}

TaskSlot* Fx_SpawnRibbon(Vec3 start, Vec3 velocity, float dx, float dy, float dz, float size, const char* texture,
                         RibbonMover mover, void* moverData) {
  RibbonRecord* r = NewRecord(start, velocity, Vec3(dx, dy, dz), mover, moverData);
  if (!r) {
    std::free(moverData);
    return nullptr;
  }
  for (FxPrimRef& s : r->shards) s = FxPrim_PoolRef(Fx_SpawnRibbonShard(r->head.x, r->head.y, r->head.z, size));
  FxPrimRef shards[FX_RIBBON_SHARDS];
  // The size is that of the local array, so the record's array must hold at least FX_RIBBON_SHARDS
  // references.
  std::memcpy(shards, r->shards, sizeof shards);
  TrailParams t;
  TrailParams_Init(&t, 1000, r->head.x, r->head.y, r->head.z, size, 0xFFFFFF, 0, 0, 0.5f, 0.1f, 2, 0, 1, r);
  t.releaseUser = ReleaseMoverData;
  TaskSlot* task = FxPrim_CreateTrail(&t, Fx_RibbonTrailUpdate, texture);
  if (!task) {  // the trail freed the record; its shards end with it
    for (const FxPrimRef& s : shards) EndPooled(s);
    std::free(moverData);
  }
  return task;
}

int Fx_RibbonShardKeepAlive(TaskSlot*, EffectPrimitive* prim, DWORD) {
  // The lifetime serves as a flag: 1 from the spawn keeps the shard, 0 from EndPooled ends it at
  // its next update.
  return (int)static_cast<TriangleRecord*>(prim)->params.lifetimeMs;
}

int Fx_RibbonTrailUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD dt) {
  TrailRecord* trail = static_cast<TrailRecord*>(prim);
  RibbonRecord* r = static_cast<RibbonRecord*>(trail->params.user);
  if (!r) return 0;
  if (!Fly(task, r, dt)) {
    for (const FxPrimRef& s : r->shards) EndPooled(s);
    return 0;
  }
  FxPrim_AddTrailPoint(trail, &r->head);
  // Shards point against the acceleration: (0, -2, 0) gives (0, 2, 0). It is read after the mover
  // has run, so a change made there shows in the same update, and its length is not normalised.
  const Vec3 away = -r->acceleration;
  for (const FxPrimRef& s : r->shards)
    if (EffectPrimitive* p = FxPrim_PoolGet(s)) {
      TriangleParams& tp = static_cast<TriangleRecord*>(p)->params;
      // All surviving shards share the head's position and direction, so their differing corners
      // and scales are what spread them into a cluster.
      tp.position = r->head;
      tp.direction = away;
    }
  return 1;
}

// A sphere that bursts into one flying, tumbling, flickering triangle per face of its mesh, and
// the amulet throw: amulets flung to the corners of a square and joined by bolts.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_strike.h"
#include "media/sprite.h"

// Breaks a sphere's mesh into separate triangle tasks, and runs a timed throw of sprites followed
// by lightning bolts. For a burst, the faces come from a shared index table, the corners from the
// sphere's locked vertex buffer, and each shard carries its own motion data for
// Fx_ShardTriangleMove to apply frame by frame. The throw is a task that starts trail heads at
// fixed times, and each head spawns its own fainter followers. Both timelines compare the elapsed
// time with the previous frame's, so a long frame still performs the steps it passed over.
ShatterIndexTable g_ShatterIndices = {{}, 0, 17, 17, 17, 17};

namespace {

void AddTriangle(int a, int b, int c) {
  ShatterIndexTable& t = g_ShatterIndices;
  // A triangle that does not fit is dropped whole, so the count stays a multiple of three.
  if (t.count + 3 > FX_SHATTER_INDEX_MAX) return;
  t.indices[t.count++] = (uint16_t)a;
  t.indices[t.count++] = (uint16_t)b;
  t.indices[t.count++] = (uint16_t)c;
}

// Vertices lie ring by ring, n + 1 to a ring, from the first ring built.
void BuildIndexTable(int n, int m, int f, int l) {
  ShatterIndexTable& t = g_ShatterIndices;
  // Each face is listed once here, unlike in drawing, so it yields one shard. A full 16 by 16
  // sphere asks for 480: 16 in each cap and 448 between.
  t.count = 0;
  if (f == 0)
    for (int i = 0; i < n; ++i) AddTriangle(i, n + 2 + i, n + 1 + i);
  for (int r = f > 1 ? f : 1; r < (l < m - 1 ? l : m - 1); ++r) {
    const int b = (n + 1) * (r - f);
    for (int i = 0; i < n; ++i) {
      AddTriangle(b + i, b + 1 + i, b + n + 1 + i);
      AddTriangle(b + 1 + i, b + n + 2 + i, b + n + 1 + i);
    }
  }
  if (l == m) {
    const int b = (n + 1) * (l - f);
    for (int i = 0; i < n; ++i) AddTriangle(b + i, b - (n + 1) + i, b - (n + 1) + 1 + i);
  }
  t.segments = n, t.rings = m, t.firstRing = f, t.lastRing = l;
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

int FxPrim_ShatterSphere(SphereRecord* sphere) {
  if (!sphere || !sphere->vb) return 0;
  const SphereParams& p = sphere->params;
  const ShatterIndexTable& t = g_ShatterIndices;
  // The table is kept between bursts and rebuilt only for another shape. Its initial 17s lie
  // outside the 1 to 16 that sphere creation admits, so the first burst builds it.
  if (t.segments != p.segments || t.rings != p.rings || t.firstRing != p.firstRing || t.lastRing != p.lastRing)
    BuildIndexTable(p.segments, p.rings, p.firstRing, p.lastRing);
  // The file name alone, which the texture path kind resolves again.
  const char* texture = nullptr;
  if (sphere->texture) {
    texture = sphere->texture->GetName();
    for (const char* c = texture; *c; ++c)
      if (*c == '\\' || *c == '/') texture = c + 1;
  }
  D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
  void* data = nullptr;
  if (FAILED(sphere->vb->GetVertexBufferDesc(&desc)) || FAILED(sphere->vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data)
    return 0;
  const D3DLVERTEX* v = static_cast<const D3DLVERTEX*>(data);
  for (int k = 0; k + 2 < t.count; k += 3) {
    const uint16_t* idx = &t.indices[k];
    // The table follows the parameters but the buffer keeps its built size, so faces reaching past
    // its end are skipped.
    if (idx[0] >= desc.dwNumVertices || idx[1] >= desc.dwNumVertices || idx[2] >= desc.dwNumVertices) continue;
    ShardData* d = static_cast<ShardData*>(std::calloc(1, sizeof(ShardData)));
    // Leaving the loop instead of returning lets the buffer be unlocked; shards already made live
    // on.
    if (!d) break;
    Vec3 r((float)Random(200) / 100.0f - 1.0f, (float)Random(200) / 100.0f - 1.0f, (float)Random(200) / 100.0f - 1.0f);
    // A zero random vector has no direction: that shard stays where it burst.
    const float len = Vec3_Length(r);
    // Speed is per millisecond and grows with the sphere: a radius of 1.2 gives 0.01. The next
    // line stretches it by the sphere's scale on each axis.
    d->velocity = len > 0 ? r / len / 120.0f * p.radius : Vec3(0, 0, 0);
    d->velocity = Vec3(d->velocity.x * p.scale.x, d->velocity.y * p.scale.y, d->velocity.z * p.scale.z);
    d->spin = Vec3((float)Random(100) / 10000.0f - 0.005f, (float)Random(100) / 10000.0f - 0.005f,
                   (float)Random(100) / 10000.0f - 0.005f);
    d->alpha = (float)(p.colour >> 24) / 255.0f;
    const D3DLVERTEX &a = v[idx[0]], &b = v[idx[1]], &c = v[idx[2]];
    TriangleParams tp;
    // The corners stay in the sphere's local coordinates and take its position, direction and
    // scale, so each shard starts exactly where its face was.
    TriangleParams_Init(&tp, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, p.colour, p.colour, p.colour, p.specular,
                        a.tu, a.tv, b.tu, b.tv, c.tu, c.tv, p.blend, 0, p.position.x, p.position.y, p.position.z,
                        p.direction.x, p.direction.y, p.direction.z, p.scale.x, p.scale.y, p.scale.z, 1500, d);
    // A shard the pool cannot take frees its data with it.
    FxPrim_CreateTriangle(&tp, Fx_ShardTriangleMove, texture);
  }
  sphere->vb->Unlock();
  return 1;
}

int Fx_ShardTriangleMove(TaskSlot* task, EffectPrimitive* prim, DWORD dt) {
  TriangleRecord* tr = static_cast<TriangleRecord*>(prim);
  TriangleParams& p = tr->params;
  ShardData* d = static_cast<ShardData*>(p.user);
  const DWORD t = task->elapsed, T = p.lifetimeMs;
  if (t > T || !d) return 0;
  const float ms = (float)dt;
  // Renormalising keeps the direction at unit length however much spin has been added.
  p.direction = Vec3_Normalize(p.direction + d->spin * ms);
  p.position += d->velocity * ms;
  // Both factors held within 0 and 1: a long frame stops the shard instead of mirroring it.
  d->velocity *= Clamp01(1.0f - 0.002f * ms);
  p.scale *= Clamp01(1.0f - 0.003f * ms);
  if (p.blend != 0) {
    const float fade = T ? 1.0f - (float)t / (float)T : 0.0f;
    // The colours are written back, so fade and flicker build on the previous frame's result.
    // Alpha instead starts from the value stored at the burst and follows the fade alone.
    for (DWORD& c : p.colour) {
      float ch[3];
      for (int i = 0; i < 3; ++i) {
        const float flicker = (float)Random(200) / 100.0f + 1.0f;
        const float v = (float)((c >> (16 - 8 * i)) & 0xFF) / 255.0f * fade * flicker;
        ch[i] = v > 1.0f ? 1.0f : v;
      }
      const float alpha = Clamp01(fade * d->alpha);
      c = (DWORD)(alpha * 255.0f) << 24 | (DWORD)(ch[0] * 255.0f) << 16 | (DWORD)(ch[1] * 255.0f) << 8 |
          (DWORD)(ch[2] * 255.0f);
    }
  }
  return 1;
}

// ---- amulet chain ----

void AmuletLinkRecord_Init(AmuletLinkRecord* r) {
  r->from = r->to = Vec3(0, 0, 0);
}

TaskSlot* Fx_SpawnAmuletLink(Vec3 from, Vec3 to, DWORD index, DWORD count, DWORD lifetime) {
  if (index > count) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  AmuletLinkRecord* r = static_cast<AmuletLinkRecord*>(std::calloc(1, sizeof(AmuletLinkRecord)));
  // Both failures share one exit: a null record skips the load, and std::free accepts null.
  ISprite* s = r ? LoadSprite("amulet01b.spk", 1) : nullptr;
  if (!s) {
    std::free(r);
    task->active = 0;
    return nullptr;
  }
  AmuletLinkRecord_Init(r);
  r->sprite = s, r->from = from, r->to = to, r->index = index, r->count = count, r->lifetime = lifetime;
  // Only the head spawns, and its own index then counts the followers made: with a count of 3 it
  // makes links 1, 2 and 3 and stops.
  r->spawner = index == 0;
  s->SetAnimation("ROTATE", FX_FLAGS_LOOP, 0);
  s->SetPosition(from);
  // Dividing by count + 1 keeps the last link visible: for a count of 3 the alphas are 255, 192,
  // 128 and 64.
  s->SetAlpha((INT)(255 - index * 255 / (count + 1)));
  task->user = (DWORD_PTR)r;
  task->proc = Fx_AmuletLinkTask;
  return task;
}

int Fx_AmuletLinkTask(TaskSlot* task, UINT message, DWORD ms) {
  AmuletLinkRecord* r = reinterpret_cast<AmuletLinkRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (r && r->sprite) r->sprite->Release();
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return r ? 1 : 0;
  const DWORD t = task->elapsed;
  if (t > r->lifetime) return 0;
  if (t <= 250) {
    r->sprite->SetPosition(r->from + (r->to - r->from) * ((float)t / 250.0f));
  } else if (t - ms <= 250) {
    // This branch runs in the one frame that crosses 250 ms. At 260 ms after a 16 ms frame the
    // previous time was 244, so the link snaps to its end; the next frame no longer qualifies.
    r->sprite->SetPosition(r->to);
    r->sprite->SetAnimation("STOP", FX_FLAGS_LOOP, 0);
  }
  // Only the trail's head spawns the fading links behind it, at most count of them.
  if (r->spawner)
    for (DWORD n = Fx_TicksCrossed(50, t, ms); n; --n)
      if (r->index < r->count) Fx_SpawnAmuletLink(r->from, r->to, ++r->index, r->count, r->lifetime);
  return 1;
}

TaskSlot* Fx_AmuletThrowStart(ISprite* unit, Vec3 direction) {
  if (!unit) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  AmuletThrowRecord* r = static_cast<AmuletThrowRecord*>(std::calloc(1, sizeof(AmuletThrowRecord)));
  if (!r) {
    task->active = 0;
    return nullptr;
  }
  Fx_ElementAuraAtUnit(unit, 6);
  const Vec3 d = Vec3_Normalize(direction);
  Vec3 at;
  unit->GetPosition(&at);
  const Vec3 c = at + d * 2.0f;
  // The pointer is kept without taking a reference here, and the task asks it for a position at
  // each throw, so the unit must outlive the fourth one.
  r->unit = unit;
  // For a unit at the origin facing (0, 0, 1) the centre is (0, 0, 2) and the corners are (4, 4,
  // 2), (-4, 4, 2), (4, 0, 2) and (-4, 0, 2).
  r->corners[0] = c + Vec3(d.z, 1, d.x) * 4.0f;
  r->corners[1] = c + Vec3(-d.z, 1, -d.x) * 4.0f;
  r->corners[2] = c + Vec3(d.z, 0, d.x) * 4.0f;
  r->corners[3] = c + Vec3(-d.z, 0, -d.x) * 4.0f;
  task->user = (DWORD_PTR)r;
  task->proc = Fx_AmuletThrowTask;
  return task;
}

int Fx_AmuletThrowTask(TaskSlot* task, UINT message, DWORD ms) {
  AmuletThrowRecord* r = reinterpret_cast<AmuletThrowRecord*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return r ? 1 : 0;
  const DWORD t = task->elapsed;
  if (t > 3000) return 0;
  // Amulets at each 150 ms mark from 1000 ms, to the corners in order.
  if (t >= 1000) {
    // The times are unsigned, so a previous frame before 1000 ms is held at 0 instead of wrapping
    // to a huge number.
    const DWORD since = t - 1000, before = t - ms < 1000 ? 0 : t - ms - 1000;
    DWORD marks = Fx_TicksCrossed(150, since, since - before);
    if (t - ms < 1000) ++marks;  // the mark at 1000 itself
    for (; marks && r->linksThrown < 4; --marks, ++r->linksThrown) {
      Vec3 at;
      r->unit->GetPosition(&at);
      // The lifetime shrinks with the start time, so all four heads expire near 4000 ms on this
      // task's clock, after the task itself has ended.
      Fx_SpawnAmuletLink(at, r->corners[r->linksThrown], 0, 3, 3000 - (t - 1000));
    }
  }
  // Then bolts at each 60 ms mark from 1950 ms: the square's sides, then both diagonals.
  static const int kBolts[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {3, 1}};
  // Bolts wait until all four amulets are thrown, normally at 1450 ms. The six then fall due from
  // 1950 to 2250 ms.
  if (r->linksThrown == 4 && t >= 1950) {
    const DWORD before = t - ms < 1950 ? 0 : t - ms - 1950;
    DWORD marks = Fx_TicksCrossed(60, t - 1950, t - 1950 - before);
    if (t - ms < 1950) ++marks;
    for (; marks && r->boltsDrawn < 6; --marks, ++r->boltsDrawn) {
      const int* b = kBolts[r->boltsDrawn];
      Fx_SpawnLightningBolt(2000, r->corners[b[0]], r->corners[b[1]], 0.8f, 1, 1.0f);
    }
  }
  return 1;
}

// What the eight effect primitives share: stopping one and reading its position through its
// task, references to pooled records, texture loading, the pause rule and the screen strip.
#include <cmath>
#include <cstdlib>

#include "core/files.h"
#include "core/task.h"
#include "effects/toolkit/fx_prim.h"

namespace {

// Holds what the effect primitives have in common, from building a record to finding it again
// through its task. LivePrimitive turns a task into its record by looking at the task's procedure,
// and FxPrim_Stop and FxPrim_GetPosition then pick the record type by its tag. Billboards and
// triangles share one task per pool, so they are found through a reference of slot and serial
// instead. The remaining functions load textures, count their uses, attach records to tasks, build
// matrices and draw screen strips.
DWORD g_serial;

// The live primitive a task drives, or null: the slot must be active with a primitive's
// procedure, and a pool's last creation must still hold its slot.
EffectPrimitive* LivePrimitive(TaskSlot* task) {
  if (!task || !task->active || !task->proc) return nullptr;
  const TaskProc p = task->proc;
  if (p == FxPrim_BillboardProc || p == FxPrim_TriangleProc) return FxPrim_PoolGet(FxPrim_PoolRef(task));
  // These types have a task each, so the user word is the record itself. The procedure must be
  // compared before the cast, since an active slot may belong to another kind of task whose user
  // word points to a different structure.
  if (p == FxPrim_TrailProc || p == FxPrim_CallbackProc || p == FxPrim_GridProc || p == FxPrim_LightningProc ||
      p == FxPrim_RingProc || p == FxPrim_SphereProc)
    return reinterpret_cast<EffectPrimitive*>(task->user);
  return nullptr;
}

}  // namespace

DWORD FxPrim_NextSerial() {
  // The second increment steps over 0 when the counter wraps, because a serial of 0 marks an empty
  // reference.
  if (++g_serial == 0) ++g_serial;
  return g_serial;
}

// Nothing is freed here; the record stays valid until its own task ends it. The handle is nulled
// even when its task drives no live primitive, so a repeated stop does nothing.
void FxPrim_Stop(TaskSlot** handle) {
  if (!handle || !*handle) return;
  if (EffectPrimitive* r = LivePrimitive(*handle)) {
    switch (r->type) {
      // A trail's lifetimeMs belongs to its points, so this flag is cleared instead, and the
      // trail's update function has to look at it to end the trail.
      case FX_PRIM_TRAIL: static_cast<TrailRecord*>(r)->params.keepAlive = 0; break;
      case FX_PRIM_BILLBOARD: static_cast<Billboard*>(r)->params.lifetimeMs = 0; break;
      case FX_PRIM_CALLBACK: static_cast<CallbackPrimRecord*>(r)->params.lifetimeMs = 0; break;
      case FX_PRIM_GRID: static_cast<GridRecord*>(r)->params.lifetimeMs = 0; break;
      case FX_PRIM_LIGHTNING: static_cast<LightningRecord*>(r)->params.lifetimeMs = 0; break;
      case FX_PRIM_RING: static_cast<RingRecord*>(r)->params.lifetimeMs = 0; break;
      case FX_PRIM_SPHERE: static_cast<SphereRecord*>(r)->params.lifetimeMs = 0; break;
      case FX_PRIM_TRIANGLE: static_cast<TriangleRecord*>(r)->params.lifetimeMs = 0; break;
      default: break;
    }
  }
  *handle = nullptr;
}

Vec3* FxPrim_GetPosition(Vec3* out, TaskSlot* task) {
  *out = Vec3(0, 0, 0);
  EffectPrimitive* r = LivePrimitive(task);
  if (!r) return out;
  switch (r->type) {
    // A trail reports the point added last, not the first point of its parameters.
    case FX_PRIM_TRAIL: *out = static_cast<TrailRecord*>(r)->newest; break;
    case FX_PRIM_BILLBOARD: *out = static_cast<Billboard*>(r)->params.position; break;
    case FX_PRIM_CALLBACK: *out = static_cast<CallbackPrimRecord*>(r)->params.position; break;
    case FX_PRIM_GRID: *out = static_cast<GridRecord*>(r)->params.position; break;
    case FX_PRIM_LIGHTNING: *out = static_cast<LightningRecord*>(r)->params.position; break;
    case FX_PRIM_RING: *out = static_cast<RingRecord*>(r)->params.position; break;
    case FX_PRIM_SPHERE: *out = static_cast<SphereRecord*>(r)->params.position; break;
    case FX_PRIM_TRIANGLE: *out = static_cast<TriangleRecord*>(r)->params.position; break;
    default: break;
  }
  return out;
}

FxPrimRef FxPrim_PoolRef(TaskSlot* task) {
  // The user word may name a record that ended since: the pools' own slots tell.
  if (task && task->proc == FxPrim_BillboardProc) return FxPrim_BillboardLastRef(task);
  if (task && task->proc == FxPrim_TriangleProc) return FxPrim_TriangleLastRef(task);
  return FxPrimRef{};
}

// A slot is reused after its record ends, so the serial decides: a reference to slot 5 with serial
// 40 gives null once slot 5 holds serial 41. The slot is checked against the size of its own pool
// before indexing.
EffectPrimitive* FxPrim_PoolGet(FxPrimRef ref) {
  if (ref.serial == 0) return nullptr;
  if (ref.type == FX_PRIM_BILLBOARD && ref.slot < FX_BILLBOARD_POOL) {
    Billboard* b = g_BillboardPool[ref.slot].record;
    return b && b->serial == ref.serial ? b : nullptr;
  }
  if (ref.type == FX_PRIM_TRIANGLE && ref.slot < FX_TRIANGLE_POOL) {
    TriangleRecord* t = g_TrianglePool[ref.slot].record;
    return t && t->serial == ref.serial ? t : nullptr;
  }
  return nullptr;
}

IDDSurface* FxPrim_LoadTexture(const char* name) {
  if (!name) return nullptr;
  IDDSurface* t = nullptr;
  if (FAILED(D3D_LoadTexture(ResolvePath(13, name), &t))) SafeReleaseSurface(&t);
  return t;
}

IDDSurface* FxPrim_LoadKeyedTexture(const char* name) {
  if (!name) return nullptr;
  IDDSurface* t = nullptr;
  if (Fx_Is3D()) {
    t = FxPrim_LoadTexture(name);
  } else {
    const char* path = ResolvePath(13, name);
    // A surface that is already loaded gets one more reference, so the caller has one to release
    // whichever way the texture was obtained.
    if ((t = DD_FindSurface(nullptr, path)) != nullptr)
      t->AddRef();
    else if (FAILED(DD_LoadBitmap(path, DDSCAPS_SYSTEMMEMORY, &t)))
      t = nullptr;
  }
  // The key is set on the surface itself, so other holders of a shared surface get it too.
  if (t) t->SetColorKeyRGB(0);
  return t;
}

BOOL FxPrim_TableAdd(FxPrimTextureEntry* table, IDDSurface* texture) {
  // The whole table is searched for the texture before a free entry is taken. If entry 0 is free
  // and entry 3 holds the texture, a single pass would give it a second entry and split its count.
  for (int i = 0; i < FX_PRIM_TEXTURES; ++i)
    if (table[i].uses > 0 && table[i].texture == texture) {
      ++table[i].uses;
      return 1;
    }
  for (int i = 0; i < FX_PRIM_TEXTURES; ++i)
    if (table[i].uses == 0) {
      table[i] = FxPrimTextureEntry{texture, 1};
      return 1;
    }
  return 0;
}

// Only the count changes; the surface's own reference is not released here. A texture without an
// entry is ignored.
void FxPrim_TableRelease(FxPrimTextureEntry* table, IDDSurface* texture) {
  for (int i = 0; i < FX_PRIM_TEXTURES; ++i)
    if (table[i].uses > 0 && table[i].texture == texture) {
      if (--table[i].uses == 0) table[i].texture = nullptr;
      return;
    }
}

DWORD FxPrim_TableUses(const FxPrimTextureEntry* table) {
  DWORD n = 0;
  for (int i = 0; i < FX_PRIM_TEXTURES; ++i) n += table[i].uses;
  return n;
}

TaskSlot* FxPrim_Attach(TaskSlot* task, EffectPrimitive* record, BOOL built, void* user, FxPrimFn fn, DWORD type,
                        TaskProc proc) {
  if (!task || !record || !built) {
    // Clearing active gives the slot back before it has a procedure. The record and user block
    // must come from the malloc family, and either may be null.
    if (task) task->active = 0;
    std::free(record);
    std::free(user);
    return nullptr;
  }
  record->fn = fn;
  record->type = type;
  task->user = (DWORD_PTR)record;
  task->proc = proc;
  return task;
}

void FxPrim_FreeUser(void** user) {
  std::free(*user);
  *user = nullptr;
}

BOOL FxPrim_PausedGiveBack(TaskSlot* task, DWORD dt) {
  if (!Fx_IsPaused()) return 0;
  // Expects dt to be in elapsed already: an age of 500 that became 516 goes back to 500, so a
  // pause does not age the primitive. A result of 1 tells the caller that effects are paused.
  task->elapsed -= dt;
  return 1;
}

BOOL FxPrim_Project(Vec3* out, float* w, const Vec3* point, const D3DMATRIX* world) {
  // The depth is read only after a successful projection, and must be positive because
  // FxPrim_DrawStrip divides by it.
  return Fx_ProjectToScreen(out, point, world, w) && *w > 0.0f;
}

IDirect3DVertexBuffer7* FxPrim_CreateLitBuffer(DWORD count, D3DLVERTEX** locked) {
  IDirect3D7* d3d = D3D_State()->direct3D;
  if (!d3d || count == 0) return nullptr;
  D3DVERTEXBUFFERDESC desc{sizeof desc, D3D_IsTnLHalDevice() ? 0u : D3DVBCAPS_SYSTEMMEMORY, D3DFVF_LVERTEX, count};
  IDirect3DVertexBuffer7* vb = nullptr;
  if (FAILED(d3d->CreateVertexBuffer(&desc, &vb, 0)) || !vb) return nullptr;
  void* data = nullptr;
  if (FAILED(vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data) {
    vb->Release();
    return nullptr;
  }
  *locked = static_cast<D3DLVERTEX*>(data);
  return vb;
}

void FxPrim_ReleaseBuffer(IDirect3DVertexBuffer7** vb) {
  if (*vb) (*vb)->Release();
  *vb = nullptr;
}

void FxPrim_WorldMatrix(D3DMATRIX* out, const Vec3* position, const Vec3* direction, const Vec3* scale) {
  const Vec3 up(0, 1, 0);
  Vec3 axis(0, 1, 0);
  float angle = 0;
  // On a nonzero result both outputs are replaced by a zero turn about the y axis, leaving the
  // primitive upright.
  if (Fx_RotationBetween(&axis, &angle, &up, direction)) axis = up, angle = 0;
  Fx_AxisAngleMatrix(out, position, &axis, angle, scale);
}

void FxPrim_SpinMatrix(D3DMATRIX* out, const Vec3* position, const Vec3* direction, float spin, const Vec3* scale) {
  const Vec3 up(0, 1, 0);
  // D3D_MatrixMultiply (out, a, b) applies b first.
  D3DMATRIX s, r, t, m;
  // Scaling comes first so that it follows the primitive's own axes, and translation last so that
  // the position is neither scaled nor turned. With x scale 2, no spin, an upward direction and
  // position (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0) and then (7, 0, 0).
  Mat_Scaling(&s, scale->x, scale->y, scale->z);
  Mat_RotationY(&r, spin);
  D3D_MatrixMultiply(&m, &r, &s);
  Fx_RotationMatrixBetween(&r, &up, direction);
  D3D_MatrixMultiply(&t, &r, &m);
  Mat_TranslationV(&m, position);
  D3D_MatrixMultiply(out, &m, &t);
}

void FxPrim_DrawStrip(const Vec3* screen, const float* w, const BOOL* valid, int n, float halfPixels,
                      const DWORD* colours, DWORD colour, const float* v, float uLeft, float uRight, BOOL centred) {
  IDirect3DDevice7* device = D3D_State()->device;
  if (!device) return;
  // Two vertices per point, so n must not exceed FX_TRAIL_POINTS.
  D3DTLVERTEX out[2 * FX_TRAIL_POINTS];
  for (int start = 0; start < n;) {
    if (!valid[start]) {
      ++start;
      continue;
    }
    int end = start;
    while (end + 1 < n && valid[end + 1]) ++end;
    // A run needs two points to have a direction, so a lone one is dropped: with validity 1, 1, 0,
    // 1 only the first two points are drawn.
    if (end > start) {
      // The last good direction carries over to a point that coincides with its neighbour, so the
      // strip keeps its width there. If the run starts with such a point, its width is zero.
      float dx = 0, dy = 0;
      int k = 0;
      for (int i = start; i <= end; ++i) {
        int a = i, b = i + 1;
        // Neighbours are clamped to the run, so a direction is never taken from a point that
        // failed to project.
        if (centred)
          a = i > start ? i - 1 : start, b = i < end ? i + 1 : end;
        else if (i == end)
          a = i - 1, b = i;
        const float ex = screen[b].x - screen[a].x, ey = screen[b].y - screen[a].y;
        const float len = std::sqrt(ex * ex + ey * ey);
        if (len > 0.0f && std::isfinite(len)) {
          // Width shrinks with depth: 100 half pixels at w = 2 give 50. For a step of (30, 40),
          // whose length is 50, d is (30, 40), and the two vertices lie at (-40, +30) and (+40,
          // -30) from the point, at right angles to the step.
          const float s = halfPixels / w[i] / len;
          dx = ex * s, dy = ey * s;
        }
        const DWORD c = colours ? colours[i] : colour;
        D3DTLVERTEX& p = out[k++];
        D3DTLVERTEX& q = out[k++];
        p = D3DTLVERTEX{};
        p.sx = screen[i].x - dy, p.sy = screen[i].y + dx, p.sz = screen[i].z, p.rhw = w[i];
        p.color = c, p.tu = uRight, p.tv = v[i];
        q = p;
        q.sx = screen[i].x + dy, q.sy = screen[i].y - dx, q.tu = uLeft;
      }
      device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, out, (DWORD)k, 0);
    }
    start = end + 1;
  }
}

// The trail strip: up to 129 world points, each fading with its age, drawn as one screen-facing
// strip whose texture runs along its length and scrolls with time.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/task.h"
#include "effects/toolkit/fx_prim.h"

// Keeps a moving point's recent path and draws it as a fading strip. Creation stores the first
// point, the owner or the update function adds more through FxPrim_AddTrailPoint, and the task
// procedure ages and scrolls them until none is live. Points, ages and v coordinates lie in
// parallel arrays, oldest first, with newestIndex marking the last used entry; code that shifts or
// extends one array must do the same to the others.
void TrailParams_Init(TrailParams* p, DWORD lifetimeMs, float x, float y, float z, float width, DWORD colour,
                      float uLeft, float vStart, float uRight, float vEnd, DWORD blend, DWORD zEnable,
                      DWORD keepAlive, void* user) {
  *p = TrailParams{lifetimeMs, Vec3(x, y, z), width, colour, uLeft, vStart, uRight, vEnd, blend, zEnable,
                   keepAlive, user, nullptr};
}

void TrailParams_InitDefault(TrailParams* p) { *p = TrailParams{}; }

TaskSlot* FxPrim_CreateTrail(const TrailParams* params, FxPrimFn fn, const char* textureName) {
  TaskSlot* task = Task_Alloc();
  TrailRecord* r = task ? static_cast<TrailRecord*>(std::calloc(1, sizeof(TrailRecord))) : nullptr;
  // Also reached with a null task or record; a zero result ends creation before r is touched. The
  // zeroed record starts with newestIndex 0 and age 0, so its first point is live at once.
  if (!FxPrim_Attach(task, r, 1, params->user, fn, FX_PRIM_TRAIL, FxPrim_TrailProc)) return nullptr;
  r->params = *params;
  r->texture = Fx_Is3D() ? FxPrim_LoadTexture(textureName) : nullptr;
  r->newest = r->points[0] = params->first;
  r->v[0] = params->vStart;
  return task;
}

int FxPrim_AddTrailPoint(TrailRecord* t, const Vec3* point) {
  t->newest = *point;
  // With the arrays full the oldest entry drops out and the index stays at the end. Either way i
  // is at least 1 below, so i - 1 is a valid entry.
  if (t->newestIndex == FX_TRAIL_POINTS - 1) {
    std::memmove(t->points, t->points + 1, sizeof(Vec3) * (FX_TRAIL_POINTS - 1));
    std::memmove(t->ages, t->ages + 1, sizeof(DWORD) * (FX_TRAIL_POINTS - 1));
    std::memmove(t->v, t->v + 1, sizeof(float) * (FX_TRAIL_POINTS - 1));
  } else {
    ++t->newestIndex;
  }
  const DWORD i = t->newestIndex;
  const TrailParams& p = t->params;
  // Equal edge u's give no length rate: the texture then stands still along the strip.
  const float du = p.uRight - p.uLeft;
  // Texture v per unit of length: u from 0 to 0.5 and v from 0 to 1 give 2, so a point 3 units on
  // gets a v larger by 6.
  const float step = du != 0.0f ? (p.vEnd - p.vStart) / du : 0.0f;
  t->ages[i] = 0;
  t->points[i] = *point;
  t->v[i] = t->v[i - 1] + Vec3_Length(*point - t->points[i - 1]) * step;
  return 1;
}

int FxPrim_TrailProc(TaskSlot* task, UINT message, DWORD argument) {
  TrailRecord* t = reinterpret_cast<TrailRecord*>(task->user);
  if (!t) return 0;
  switch (message) {
    case TASK_UPDATE: {
      // Scrolls by one whole v span per second.
      const float scroll = (float)argument * (t->params.vEnd - t->params.vStart) / 1000.0f;
      bool anyLive = false;
      for (DWORD i = 0; i <= t->newestIndex; ++i) {
        if (t->ages[i] > t->params.lifetimeMs) continue;
        anyLive = true;
        t->ages[i] += argument;
        t->v[i] += scroll;
      }
      if (!anyLive) return 0;
      // A zero from the function only detaches it; the trail stays until its points have aged out.
      // It runs after the ageing loop, so a point it adds starts this frame at age 0.
      if (t->fn && !t->fn(task, t, argument)) t->fn = nullptr;
      return 1;
    }
    case TASK_DRAW:
      if (t->newestIndex < 1) return 1;
      D3D_SetTexture(0, t->texture);
      Fx_SetBlendMode((int)t->params.blend, t->params.zEnable);
      if (Fx_Is3D()) FxPrim_DrawTrail(t);
      D3D_SetTexture(0, nullptr);
      return 1;
    case TASK_DESTROY:
      FxPrim_FreeTrail(t);
      // With user cleared, a later message stops at the null check above.
      task->user = 0;
      return 0;
    default: return 1;
  }
}

void FxPrim_DrawTrail(TrailRecord* t) {
  float scale = 0;
  Fx_ScreenScale(&scale, &D3D_State()->projection);
  const int n = (int)t->newestIndex + 1;
  Vec3 screen[FX_TRAIL_POINTS];
  float w[FX_TRAIL_POINTS];
  BOOL valid[FX_TRAIL_POINTS];
  DWORD colours[FX_TRAIL_POINTS];
  const TrailParams& p = t->params;
  for (int i = 0; i < n; ++i) {
    valid[i] = FxPrim_Project(&screen[i], &w[i], &t->points[i], nullptr);
    colours[i] = 0;
    if (t->ages[i] < p.lifetimeMs) {
      DWORD a = (DWORD)((1.0f - (float)t->ages[i] / (float)p.lifetimeMs) * 255.0f);
      // The tail entry is dimmed further: at half its lifetime 127 becomes 99.
      if (i == 0) a = a * 200 / 255;
      colours[i] = a << 24 | (p.colour & 0xFFFFFF);
    }
  }
  FxPrim_DrawStrip(screen, w, valid, n, p.width / 2 * scale, colours, 0, t->v, p.uLeft, p.uRight, 0);
}

void FxPrim_FreeTrail(TrailRecord* t) {
  if (!t) return;
  // Runs before the block itself is freed, as it still needs to read it.
  if (t->params.releaseUser && t->params.user) t->params.releaseUser(t->params.user);
  FxPrim_FreeUser(&t->params.user);
  SafeReleaseSurface(&t->texture);
  std::free(t);
}

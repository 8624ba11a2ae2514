// The drifting, rim-faded cloud layer shared by the sky scenes.
#include "effects/techniques/cloud_ring.h"

#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"

// Builds flat grids for the sky and keeps two things about them changing: the texture start, which
// the scroll procedure shifts over time, and the vertex alpha, which is rewritten whenever a
// caller passes a new level. The ring's own level travels as a heap float in the grid's user data,
// so later callers pass only a relative factor. Scroll and alpha touch different data, so their
// order does not matter.
TaskSlot* Fx_SpawnSkyLayer(Vec3 position, float size, float repeat, Vec3 direction, void* user, FxPrimFn fn,
                           const char* texture) {
  GridParams p;
  const float u = (float)Random(100) / 100.0f, v = (float)Random(100) / 100.0f;
  GridParams_Init(&p, 5, 5, size, size, 0xFFFFFF, 0, u, v, repeat, repeat, 2, 0, position.x, position.y, position.z,
                  direction.x, direction.y, direction.z, 1, 1, 1, 1, user);
  return FxPrim_CreateGrid(&p, fn, texture);
}

TaskSlot* Fx_SpawnCloudRing(Vec3 position, float repeat, float level, Vec3 direction) {
  float* user = static_cast<float*>(std::malloc(sizeof(float)));
  // Without memory the user pointer stays null, and the alpha update then uses the passed level
  // alone.
  if (user) *user = level;
  TaskSlot* task = Fx_SpawnSkyLayer(position, 1500.0f, repeat, direction, user, Fx_CloudRingScroll, "cloud.bmp");
  Fx_UpdateCloudRing(task, 1.0f);
  return task;
}

void Fx_UpdateCloudRing(TaskSlot* task, float level) {
  // The procedure identifies the task as a grid; without this test the cast below would read
  // another kind of record.
  if (!task || !task->active || task->proc != FxPrim_GridProc) return;
  GridRecord* g = reinterpret_cast<GridRecord*>(task->user);
  if (!g || !g->vb) return;
  if (g->params.user) level *= *static_cast<const float*>(g->params.user);
  void* data = nullptr;
  if (FAILED(g->vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data) return;
  const GridParams& p = g->params;
  const float R = std::sqrt((p.width / 2) * (p.depth / 2)), inner = R * 0.75f, band = R / 4;
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  // Cells share corners: 5 x 5 cells give 6 x 6 = 36 vertices.
  const int n = (p.columns + 1) * (p.rows + 1);
  for (int i = 0; i < n; ++i) {
    const float d = std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
    // For a 1500 x 1500 grid R is 750, inner 562.5 and band 187.5, so a vertex 656.25 from the
    // middle gets 0.5. The fmin holds corners beyond R at 0.
    const float a = d <= inner ? 1.0f : 1.0f - std::fmin(d - inner, band) / band;
    // Clamped before the cast, since a product of levels above 1 would not fit the alpha byte.
    const float alpha = std::fmin(std::fmax(255.0f * a * level, 0.0f), 255.0f);
    v[i].color = (DWORD)alpha << 24 | (v[i].color & 0xFFFFFF);
  }
  g->vb->Unlock();
}

int Fx_CloudRingScroll(TaskSlot*, EffectPrimitive* prim, DWORD ms) {
  GridRecord* g = static_cast<GridRecord*>(prim);
  g->params.uOrigin -= 0.06f * (float)ms / 1000.0f;
  g->params.vOrigin += 0.02f * (float)ms / 1000.0f;
  return (int)g->params.lifetimeMs;
}

// The flat grid (up to 32 by 32 cells, texture coordinates re-read at every draw, lighting by a
// flag of its own) and the bare callback primitive, which draws nothing.
#include <cstdlib>

#include "effects/toolkit/fx_prim_rules.h"

// Builds a flat grid once as a vertex buffer and draws it on each task draw as an indexed triangle
// list; a second primitive holds only parameters and a callback. Creation copies the caller's
// parameters into a zeroed record, attaches it to a task, and leaves drawing and freeing to the
// task procedure. The vertices keep the size and colours they were built with, so later changes to
// those parameters do not show, while a changed texture origin or step takes effect at the next
// draw. The cell counts in the record must stay as built, because drawing uses them to index the
// buffer.
void GridParams_Init(GridParams* p, int32_t columns, int32_t rows, float width, float depth, DWORD colour,
                     DWORD specular, float uOrigin, float vOrigin, float uStep, float vStep, DWORD blend,
                     DWORD zEnable, float x, float y, float z, float dx, float dy, float dz, float sx, float sy,
                     float sz, DWORD lifetimeMs, void* user) {
  *p = GridParams{columns, rows,    width,         depth,           colour,
                  specular, uOrigin, vOrigin,       uStep,           vStep,
                  blend,   zEnable, Vec3(x, y, z), Vec3(dx, dy, dz), Vec3(sx, sy, sz),
                  lifetimeMs, user};
}

void GridParams_InitDefault(GridParams* p) { *p = GridParams{}; }

TaskSlot* FxPrim_CreateGrid(const GridParams* params, FxPrimFn fn, const char* textureName) {
  // Counts below one are refused before a task slot is taken, whereas counts that are too large
  // are cut down below.
  TaskSlot* task = params->columns >= 1 && params->rows >= 1 ? Task_Alloc() : nullptr;
  GridRecord* g = task ? static_cast<GridRecord*>(std::calloc(1, sizeof(GridRecord))) : nullptr;
  if (g) {
    g->params = *params;
    // The cut has to come before the build, which refuses oversized grids. The full width is still
    // spanned: 40 columns over a width of 80 become 32 cells of 2.5 instead of 40 cells of 2.
    if (g->params.columns > FX_GRID_MAX) g->params.columns = FX_GRID_MAX;
    if (g->params.rows > FX_GRID_MAX) g->params.rows = FX_GRID_MAX;
    g->vb = FxPrim_BuildGrid(&g->params);
  }
  // A missing task, record or buffer all end in this one test.
  if (!FxPrim_Attach(task, g, g && g->vb, params->user, fn, FX_PRIM_GRID, FxPrim_GridProc)) return nullptr;
  // The result of the load is not tested, so a missing texture does not make the creation fail.
  g->texture = FxPrim_LoadTexture(textureName);
  g->lighting = 1;
  return task;
}

IDirect3DVertexBuffer7* FxPrim_BuildGrid(const GridParams* p) {
  if (p->columns < 1 || p->rows < 1 || p->columns > FX_GRID_MAX || p->rows > FX_GRID_MAX) return nullptr;
  // Vertices are cell corners, one more than the cells in each direction: 4 by 2 cells need 5 * 3
  // = 15 vertices, and corner (r, c) sits at r * 5 + c.
  const int w = p->columns + 1;
  D3DLVERTEX* v = nullptr;
  IDirect3DVertexBuffer7* vb = FxPrim_CreateLitBuffer((DWORD)(w * (p->rows + 1)), &v);
  if (!vb) return nullptr;
  // The grid lies at y = 0, centred on the local origin. Columns run from -width / 2 upwards and
  // rows from +depth / 2 downwards, so a width of 8 in 4 columns gives x = -4, -2, 0, 2, 4.
  for (int r = 0; r <= p->rows; ++r)
    for (int c = 0; c <= p->columns; ++c)
      v[r * w + c] = D3DLVERTEX{(float)c * p->width / (float)p->columns - p->width / 2,
                                0,
                                p->depth / 2 - (float)r * p->depth / (float)p->rows,
                                0,
                                p->colour,
                                p->specular,
                                (float)c * p->uStep + p->uOrigin,
                                (float)r * p->vStep + p->vOrigin};
  // The buffer comes from FxPrim_CreateLitBuffer still locked, with v pointing into it, and must
  // be unlocked before it can be drawn.
  vb->Unlock();
  return vb;
}

// The lambda sets texture, blending and lighting before the draw call and unbinds the texture
// afterwards. Blending and lighting are left as set, so whatever draws next must choose its own.
int FxPrim_GridProc(TaskSlot* task, UINT message, DWORD argument) {
  auto draw = [](GridRecord* g) {
    D3D_SetTexture(0, g->texture);
    Fx_SetBlendMode((int)g->params.blend, g->params.zEnable);
    D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, g->lighting);
    FxPrim_RenderGrid(g);
    D3D_SetTexture(0, nullptr);
  };
  return FxPrim_OwnTaskProc<GridRecord>(task, message, argument, false, draw, FxPrim_FreeGrid);
}

void FxPrim_SetGridLighting(GridRecord* grid, BOOL on) {
  if (grid) grid->lighting = on ? 1 : 0;
}

void FxPrim_SetGridLightingOfTask(TaskSlot* task, BOOL on) {
  // The procedure pointer is what proves that user holds a GridRecord. A slot that has ended or
  // now runs another primitive fails the test and is left alone.
  if (task && task->active && task->proc == FxPrim_GridProc)
    FxPrim_SetGridLighting(reinterpret_cast<GridRecord*>(task->user), on);
}

void FxPrim_RenderGrid(GridRecord* g) {
  IDirect3DDevice7* device = D3D_State()->device;
  const GridParams& p = g->params;
  if (!device || !g->vb) return;
  D3DMATRIX world, saved;
  FxPrim_WorldMatrix(&world, &p.position, &p.direction, &p.scale);
  const int w = p.columns + 1;
  // Sized for the largest grid, six indices a cell, so it needs no allocation. The highest index
  // is 33 * 33 - 1 = 1088, well within a WORD.
  WORD indices[FX_GRID_MAX * FX_GRID_MAX * 6];
  int n = 0;
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.columns; ++c) {
      // Each cell is two triangles with the same winding, sharing the diagonal from a + 1 to a +
      // w. With w = 5, cell (1, 2) has a = 7 and gives 7, 8, 12 and 8, 13, 12.
      const WORD a = (WORD)(r * w + c);
      const WORD six[6] = {a, (WORD)(a + 1), (WORD)(a + w), (WORD)(a + 1), (WORD)(a + w + 1), (WORD)(a + w)};
      for (WORD i : six) indices[n++] = i;
    }
  void* data = nullptr;
  // A failed lock skips the whole draw; nothing on the device has been changed yet, so there is
  // nothing to restore.
  if (FAILED(g->vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data) return;
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  for (int r = 0; r <= p.rows; ++r)
    for (int c = 0; c <= p.columns; ++c) {
      // With a step of 0.25 and an origin of 0.5, column 3 gets u = 1.25. Moving the origin
      // between draws scrolls the texture over the still grid.
      v[r * w + c].tu = (float)c * p.uStep + p.uOrigin;
      v[r * w + c].tv = (float)r * p.vStep + p.vOrigin;
    }
  g->vb->Unlock();
  // The world transform is shared by everything drawn on the device, so it is saved here and put
  // back after the draw.
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, g->vb, 0, (DWORD)(w * (p.rows + 1)), indices, (DWORD)n, 0);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
}

// The user data, texture and buffer are reached through the record, so the record itself goes
// last.
void FxPrim_FreeGrid(GridRecord* g) {
  if (!g) return;
  FxPrim_FreeUser(&g->params.user);
  SafeReleaseSurface(&g->texture);
  FxPrim_ReleaseBuffer(&g->vb);
  std::free(g);
}

// ---- the bare callback ----

void CallbackParams_Init(CallbackParams* p, float x, float y, float z, DWORD lifetimeMs, void* user) {
  *p = CallbackParams{Vec3(x, y, z), lifetimeMs, user};
}

void CallbackParams_InitDefault(CallbackParams* p) { *p = CallbackParams{}; }

TaskSlot* FxPrim_CreateCallback(const CallbackParams* params, FxPrimFn fn) {
  TaskSlot* task = Task_Alloc();
  CallbackPrimRecord* r = task ? static_cast<CallbackPrimRecord*>(std::calloc(1, sizeof(CallbackPrimRecord))) : nullptr;
  // The parameters go in before the attach; a null record is passed on for FxPrim_Attach to turn
  // down.
  if (r) r->params = *params;
  return FxPrim_Attach(task, r, 1, params->user, fn, FX_PRIM_CALLBACK, FxPrim_CallbackProc);
}

int FxPrim_CallbackProc(TaskSlot* task, UINT message, DWORD argument) {
  return FxPrim_OwnTaskProc<CallbackPrimRecord>(task, message, argument, false, nullptr, FxPrim_FreeCallback);
}

void FxPrim_FreeCallback(CallbackPrimRecord* r) {
  if (!r) return;
  FxPrim_FreeUser(&r->params.user);
  std::free(r);
}

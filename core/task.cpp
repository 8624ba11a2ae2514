// Task pool. A task ends exactly once: a procedure may allocate tasks, or end the whole pool,
// while a pass runs, so each slot carries a private generation that tells a reused slot from the
// task the pass just called.
#include "core/task.h"

#include <cstring>

#include "core/d3d_calls.h"

TaskSlot g_TaskPool[TASK_POOL_SIZE];

namespace {

DWORD g_TaskGeneration[TASK_POOL_SIZE];

// Calls one pass message; a 0 result ends the task unless the call already ended or replaced it.
void RunTask(int i, UINT message, DWORD argument) {
  TaskSlot* t = &g_TaskPool[i];
  if (!t->proc) return;
  DWORD generation = g_TaskGeneration[i];
  int result = t->proc(t, message, argument);
  if (result != 0 || !t->active || g_TaskGeneration[i] != generation) return;
  if (t->proc) t->proc(t, TASK_DESTROY, 0);
  if (g_TaskGeneration[i] == generation) t->active = 0;
}

}  // namespace

TaskSlot* Task_Alloc() {
  for (int i = 0; i < TASK_POOL_SIZE; ++i) {
    TaskSlot* t = &g_TaskPool[i];
    if (t->active) continue;
    std::memset(t, 0, sizeof *t);
    t->active = 1;
    ++g_TaskGeneration[i];
    return t;
  }
  return nullptr;
}

void Task_UpdateAll(DWORD dt) {
  if (dt == 0) return;
  for (int i = 0; i < TASK_POOL_SIZE; ++i) {
    if (!g_TaskPool[i].active) continue;
    g_TaskPool[i].elapsed += dt;
    RunTask(i, TASK_UPDATE, dt);
  }
}

void Task_DrawAll() {
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  for (int i = 0; i < TASK_POOL_SIZE; ++i)
    if (g_TaskPool[i].active) RunTask(i, TASK_DRAW, 0);
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
}

void Task_DestroyAll() {
  for (int i = 0; i < TASK_POOL_SIZE; ++i) {
    TaskSlot* t = &g_TaskPool[i];
    if (!t->active) continue;
    DWORD generation = g_TaskGeneration[i];
    t->active = 0;  // marked first, so a destroy that ends the pool again does not repeat it
    if (t->proc) t->proc(t, TASK_DESTROY, 0);
    if (g_TaskGeneration[i] == generation) std::memset(t, 0, sizeof *t);
  }
}

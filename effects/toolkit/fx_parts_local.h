// Small helpers the toolkit's ready-made parts share: angles, the direction of an azimuth and
// elevation, and taking a task with a zero-filled record.
#pragma once

#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "media/d3dmath.h"

namespace fxparts {

constexpr float kPi = 3.14159265358979f;

inline float Radians(float degrees) { return degrees * kPi / 180.0f; }
// Random(n) whole degrees as radians.
inline float RandomRadians(int n) { return Radians((float)Random(n)); }

// (cos a cos e, sin e, sin a cos e): the direction of azimuth a about the vertical and
// elevation e above the horizontal.
inline Vec3 Direction(float a, float e) {
  return Vec3(std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e));
}

// A task with a zero-filled record of `bytes` as its user word and the procedure; null (and
// nothing kept) when no slot or no memory is free.
inline TaskSlot* TakeTask(size_t bytes, TaskProc proc, void** outRecord) {
  TaskSlot* t = Task_Alloc();
  if (!t) return nullptr;
  void* r = std::calloc(1, bytes);
  if (!r) {
    t->active = 0;
    return nullptr;
  }
  t->user = (DWORD_PTR)r;
  t->proc = proc;
  *outRecord = r;
  return t;
}

template <typename T>
inline TaskSlot* TakeTask(TaskProc proc, T** outRecord) {
  void* r = nullptr;
  TaskSlot* t = TakeTask(sizeof(T), proc, &r);
  *outRecord = static_cast<T*>(r);
  return t;
}

}  // namespace fxparts

// ---- ring vertices ----

#include "effects/toolkit/fx_prim.h"

namespace fxparts {

// Locks a ring's vertex buffer; the vertex pairs (inner, outer) it holds, at most the ring's
// n + 1, go to *pairs. Null when there is no buffer or it cannot be locked; else Unlock after.
inline D3DLVERTEX* LockRingPairs(RingRecord* ring, int* pairs) {
  void* data = nullptr;
  DWORD bytes = 0;
  if (!ring->vb || FAILED(ring->vb->Lock(DDLOCK_WAIT, &data, &bytes)) || !data) return nullptr;
  const int held = (int)(bytes / (2 * sizeof(D3DLVERTEX))), want = ring->params.segments + 1;
  *pairs = want < held ? want : held;
  return static_cast<D3DLVERTEX*>(data);
}

}  // namespace fxparts

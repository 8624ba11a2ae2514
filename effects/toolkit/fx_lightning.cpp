// The lightning strip: a textured strip along a quadratic curve whose inner points are thrown
// sideways at random and thrown again at a fixed interval; a column of blits without Direct3D.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx_prim.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Float to a pixel coordinate without leaving the range a LONG holds.
LONG Pixel(float v) { return (LONG)std::clamp(v, -1.0e6f, 1.0e6f); }

// The local placement of a strip (its half width scaled with it); null for world points.
const D3DMATRIX* LocalMatrix(const LightningParams& p, D3DMATRIX* m, float* h) {
  // A null matrix tells the projection that the points are already in world space; the half width
  // then stays as given.
  if (!p.local) return nullptr;
  // The half width grows by the mean of the x and z scales, so a scale of (2, 1, 4) makes the
  // strip three times as wide. The y scale does not affect the width.
  FxPrim_SpinMatrix(m, &p.position, &p.direction, p.spin, &p.scale);
  *h *= (p.scale.x + p.scale.z) / 2;
  return m;
}

}  // namespace

void LightningParams_Init(LightningParams* p, float sx, float sy, float sz, float cx, float cy, float cz, float ex,
                          float ey, float ez, float halfWidth, float jitter, int32_t segments, DWORD intervalMs,
                          DWORD colour, float uLeft, float vStart, float uRight, float vEnd, DWORD blend,
                          DWORD zEnable, DWORD lifetimeMs, void* user) {
  *p = LightningParams{};
  p->start = Vec3(sx, sy, sz), p->control = Vec3(cx, cy, cz), p->end = Vec3(ex, ey, ez);
  p->halfWidth = halfWidth, p->jitter = jitter, p->segments = segments, p->intervalMs = intervalMs;
  p->colour = colour, p->uLeft = uLeft, p->vStart = vStart, p->uRight = uRight, p->vEnd = vEnd;
  p->blend = blend, p->zEnable = zEnable, p->lifetimeMs = lifetimeMs, p->user = user;
  // The points count as world coordinates until LightningParams_SetTransform gives them a
  // placement, so filling the parameters again drops an earlier one.
  p->local = 0;
}

void LightningParams_InitDefault(LightningParams* p) { *p = LightningParams{}; }

// All three vectors are read without a test, so none may be null. From here on start, control and
// end are local to this placement.
void LightningParams_SetTransform(LightningParams* p, const Vec3* position, const Vec3* direction, float spin,
                                  const Vec3* scale) {
  p->position = *position, p->direction = *direction, p->spin = spin, p->scale = *scale;
  p->local = 1;
}

void FxPrim_SetLightningTransform(LightningRecord* r, const Vec3* position, const Vec3* direction, float spin,
                                  const Vec3* scale) {
  if (r) LightningParams_SetTransform(&r->params, position, direction, spin, scale);
}

void FxPrim_SetLightningTransformOfTask(TaskSlot* task, const Vec3* position, const Vec3* direction, float spin,
                                        const Vec3* scale) {
  // Only a live task running the lightning procedure has a LightningRecord behind user; for any
  // other the call does nothing.
  if (task && task->active && task->proc == FxPrim_LightningProc)
    FxPrim_SetLightningTransform(reinterpret_cast<LightningRecord*>(task->user), position, direction, spin, scale);
}

// The record goes through three stages: it is attached to the task, its parameters are copied and
// brought into range, and the first set of points is thrown so that a draw before the first
// interval has something to show.
TaskSlot* FxPrim_CreateLightning(const LightningParams* params, FxPrimFn fn, const char* textureName) {
  TaskSlot* task = Task_Alloc();
  LightningRecord* r = task ? static_cast<LightningRecord*>(std::calloc(1, sizeof(LightningRecord))) : nullptr;
  // The record's own copy of the parameters is still empty at this point, so the user pointer is
  // handed over separately.
  if (!FxPrim_Attach(task, r, 1, params->user, fn, FX_PRIM_LIGHTNING, FxPrim_LightningProc)) return nullptr;
  r->params = *params;
  r->texture = FxPrim_LoadKeyedTexture(textureName);
  // n segments use n + 1 points, so the upper limit is one less than the arrays hold. This must
  // come before the first throw, which divides by the count and fills the arrays.
  r->params.segments = std::clamp(r->params.segments, 4, FX_LIGHTNING_POINTS - 1);
  // The update divides by the interval, so zero becomes the shortest one, 1 ms.
  if (r->params.intervalMs == 0) r->params.intervalMs = 1;
  FxPrim_JitterLightning(r);
  return task;
}

// Recomputes the smooth curve, throws its inner points off it and picks a new texture offset. Each
// throw starts from the smooth curve rather than from the last throw, so the strip never wanders
// away from its path.
void FxPrim_JitterLightning(LightningRecord* r) {
  const LightningParams& p = r->params;
  const int n = p.segments;
  // These are the end tangents of a quadratic Bezier curve, fed into the cubic Hermite form. The
  // cubic term cancels out, leaving a curve that is pulled towards the control point without
  // reaching it: with 0, 10 and 0 as start, control and end, the middle is at 5.
  const Vec3 t0 = (p.control - p.start) * 2, t1 = (p.end - p.control) * 2;
  const Vec3 c3 = p.start * 2 - p.end * 2 + t0 + t1, c2 = p.end * 3 - p.start * 3 - t0 * 2 - t1;
  for (int i = 0; i <= n; ++i) {
    const float t = (float)i / (float)n;
    r->curve[i] = p.start + t0 * t + c2 * (t * t) + c3 * (t * t * t);
  }
  for (int i = 0; i <= n; ++i) {
    // Random takes whole numbers, so the amplitude is drawn in hundredths: a jitter of 0.5 asks
    // for Random(50).
    r->amplitude[i] = (float)Random((int)(p.jitter * 100)) / 100;
    r->angle[i] = (float)Random(360) * kDegrees;
  }
  // Both ends are pinned to the exact start and end, whatever was drawn for them above, so the
  // strip stays joined to what it connects.
  r->jittered[0] = p.start;
  for (int i = 1; i < n; ++i) {
    // A second draw shifts the amplitude by up to half the jitter either way, and the clamp keeps
    // it within range: with jitter 2, an amplitude of 1.8 and a draw of 90, it becomes 1.8 + 0.8 =
    // 2.6 and is cut to 2.
    r->amplitude[i] = std::clamp(r->amplitude[i] + (float)(Random(100) - 50) * p.jitter / 100, 0.0f, p.jitter);
    r->angle[i] += (float)(Random(10) - 5) * kDegrees;
    // The chord between the two neighbours stands for the curve's direction at this point. It
    // needs a point on each side, which is another reason the loop leaves out the ends.
    const Vec3 heading = Vec3_Normalize(r->curve[i + 1] - r->curve[i - 1]);
    D3DMATRIX turn;
    D3D_SetRotateYFromDirection(&turn, &heading);
    // The offset lies on a circle in the local x-z plane with no y part, and the turn made from
    // the heading then carries it to the side of the curve.
    const Vec3 local(std::cos(r->angle[i]) * r->amplitude[i], 0, std::sin(r->angle[i]) * r->amplitude[i]);
    Vec3 thrown;
    D3D_TransformCoord(&thrown, &local, &turn);
    r->jittered[i] = r->curve[i] + thrown;
  }
  r->jittered[n] = p.end;
  // Each segment covers the full span from vStart to vEnd, so the texture repeats once a segment.
  // The random start shifts it at every throw: from 0 to 1 with a start of 0.37, the points get
  // 0.37, 1.37, 2.37 and so on.
  r->v[0] = (float)Random(100) / 100 + p.vStart;
  for (int i = 1; i <= n; ++i) r->v[i] = r->v[i - 1] + (p.vEnd - p.vStart);
}

int FxPrim_LightningProc(TaskSlot* task, UINT message, DWORD argument) {
  LightningRecord* r = reinterpret_cast<LightningRecord*>(task->user);
  if (!r) return 0;
  switch (message) {
    case TASK_UPDATE: {
      // A paused update ends here, before either the throw or the callback.
      if (FxPrim_PausedGiveBack(task, argument)) return 1;
      const DWORD interval = r->params.intervalMs ? r->params.intervalMs : 1;
      // The argument is the time since the last update, so this asks whether an interval boundary
      // was passed. With 50 ms, going from 90 to 110 changes the quotient from 1 to 2 and throws
      // once; a long frame over several boundaries also throws only once. Without Direct3D the
      // throw is skipped, since the blits use just the two ends.
      if ((task->elapsed - argument) / interval != task->elapsed / interval && Fx_Is3D()) FxPrim_JitterLightning(r);
      // The callback's result becomes the task's, so it can end the strip; without a callback the
      // task goes on.
      return r->fn ? r->fn(task, r, argument) : 1;
    }
    case TASK_DRAW:
      if (Fx_IsPaused()) return 1;
      if (Fx_Is3D()) {
        D3D_SetTexture(0, r->texture);
        Fx_SetBlendMode((int)r->params.blend, r->params.zEnable);
        FxPrim_RenderLightning(r);
        D3D_SetTexture(0, nullptr);
      } else {
        FxPrim_BlitLightning(r);
      }
      return 1;
    case TASK_DESTROY:
      FxPrim_FreeLightning(r);
      task->user = 0;
      return 0;
    default: return 1;
  }
}

// The strip is built in screen space. Every thrown point is projected anew at each draw, so the
// strip follows the camera and the placement without being thrown again.
void FxPrim_RenderLightning(LightningRecord* r) {
  float scale = 0, h = r->params.halfWidth;
  Fx_ScreenScale(&scale, &D3D_State()->projection);
  D3DMATRIX m;
  const D3DMATRIX* world = LocalMatrix(r->params, &m, &h);
  // The callback receives the record and may change the segment count, so the limit is applied
  // again before the local arrays are filled.
  const int count = std::clamp(r->params.segments, 4, FX_LIGHTNING_POINTS - 1) + 1;
  Vec3 screen[FX_LIGHTNING_POINTS];
  float w[FX_LIGHTNING_POINTS];
  BOOL valid[FX_LIGHTNING_POINTS];
  for (int i = 0; i < count; ++i) valid[i] = FxPrim_Project(&screen[i], &w[i], &r->jittered[i], world);
  FxPrim_DrawStrip(screen, w, valid, count, h * scale, nullptr, r->params.colour, r->v, r->params.uLeft,
                   r->params.uRight, 1);
}

// Draws a vertical column at the end point's x, from the start's y down to the end's y. The curve
// and the thrown points play no part, and nothing is drawn when the end is not below the start on
// the screen.
void FxPrim_BlitLightning(LightningRecord* r) {
  IDDSurface* back = DD_GetBackBuffer();
  IDDSurface* tex = r->texture;
  const LightningParams& p = r->params;
  // The texture height is the tile step below and must not be zero. Blend values above 3 have no
  // blit of their own here.
  if (!back || !tex || tex->height == 0 || p.blend > 3) return;
  float scale = 0, h = p.halfWidth, w = 0, w0 = 0;
  Fx_ScreenScale(&scale, &D3D_State()->projection);
  D3DMATRIX m;
  const D3DMATRIX* world = LocalMatrix(p, &m, &h);
  Vec3 s, e;
  if (!FxPrim_Project(&s, &w0, &p.start, world) || !FxPrim_Project(&e, &w, &p.end, world)) return;
  const float tw = (float)tex->width;
  // The blended blits take only a corner and a source rectangle, so they keep the texture's own
  // width: 64 texels from u = 0 to 1 give a half of 32. Only blend 0 stretches, and there the
  // width shrinks with the end point's depth.
  const float half = p.blend != 0 ? (tw * p.uRight - tw * p.uLeft) / 2 : h * scale / w;
  const LONG left = Pixel(e.x - half), right = Pixel(e.x + half);
  LONG top = Pixel(s.y);
  const LONG sl = Pixel(tw * p.uLeft), sr = Pixel(tw * p.uRight), th = (LONG)tex->height;
  // Only the rows on the screen are tiled; the tiles keep their places along the column.
  const LONG bottom = std::min(Pixel(e.y), (LONG)back->height);
  // Whole tiles above the screen are skipped without shifting the pattern. With a tile height of
  // 64 and a top of -150, two tiles go and the top becomes -22.
  if (top < 0) top += (-top) / th * th;
  if (bottom <= top) return;
  if (IDirect3DDevice7* d = D3D_State()->device) d3d::FlushDevice(d);  // queued 3D work lands first
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwAlphaSrcConst = p.colour >> 24;
  for (LONG y = top; y < bottom; y += th) {
    // The last tile is cut short in source and destination alike, so it is cropped, not squashed.
    const LONG rows = std::min(th, bottom - y);
    RECT src{sl, 0, sr, rows};
    if (p.blend == 0) {
      RECT dst{left, y, right, y + rows};
      // The source key leaves the keyed colour of the texture undrawn. This path passes no effects
      // block, so the alpha from the colour plays no part in it.
      back->Blt(&dst, tex, &src, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
    } else if (p.blend == 1) {
      back->BltAlpha(left, y, tex, &src, &fx);
    } else if (p.blend == 2) {
      back->BltAdd(left, y, tex, &src, &fx);
    } else {
      back->BltSub(left, y, tex, &src, &fx);
    }
  }
}

void FxPrim_FreeLightning(LightningRecord* r) {
  if (!r) return;
  FxPrim_FreeUser(&r->params.user);
  SafeReleaseSurface(&r->texture);
  std::free(r);
}

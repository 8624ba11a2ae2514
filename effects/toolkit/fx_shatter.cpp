// The screen shatter: a picture copied into a texture breaks into the 48 pieces of the glass
// pattern, which spin and fly toward the viewer for a second.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/task.h"
#include "effects/toolkit/fx_screen.h"
#include "media/d3d_state.h"

namespace {
// Copies a picture into a 256 x 256 texture and moves the pieces of the glass pattern over it as
// screen-space triangle strips. FxShatter_Start makes the task, captures the picture and thereby
// rebuilds the pieces; FxShatter_Proc then advances them on updates and draws them while its
// record is at step 0. Points, pieces and texture are globals, so there is one set of them: a new
// capture resets the pieces, and destroying a task releases the texture.
constexpr float kPi = 3.14159265358979f;
// The points come from a constant table, so they are worked out once and kept; the pieces are
// rebuilt at every capture.
bool g_patternReady = false;
}  // namespace

PointRecord g_ShatterPoints[SHATTER_POINTS];
ShatterPiece g_ShatterPieces[SHATTER_PIECES];
// Created on first use by FxShatter_GetTexture and owned here until FxShatter_Release.
IDDSurface* g_ShatterTexture = nullptr;

void PointRecord_Init(PointRecord* p) {
  p->position = Vec3(0, 0, 0);
  p->u = p->v = 0;
}

void ShatterPiece_Init(ShatterPiece* p) {
  const Vec3 zero(0, 0, 0);
  p->position = p->restCentre = p->velocity = p->acceleration = p->spinAxis = zero;
  p->spinAngle = p->spinSpeed = p->spinAcceleration = 0;
}

namespace {
// Its single instance is defined after both arrays in the same file, so they are already
// constructed when it fills them during static initialisation.
struct WorkArraysInit {
  WorkArraysInit() {
    for (PointRecord& p : g_ShatterPoints) PointRecord_Init(&p);
    for (ShatterPiece& p : g_ShatterPieces) ShatterPiece_Init(&p);
  }
} g_workArraysInit;
}  // namespace

void FxShatter_InitPattern() {
  if (g_patternReady) return;
  for (int i = 0; i < SHATTER_POINTS; ++i) {
    const float x = g_ShatterPattern.points[i][0], y = g_ShatterPattern.points[i][1];
    // Maps pixels to -1..1 with y pointing up, at depth 1. The pixel (480, 120) becomes (0.5, 0.5,
    // 1) with texture coordinates (0.75, 0.25).
    g_ShatterPoints[i].position = Vec3(2.0f * (x / 640.0f - 0.5f), 2.0f * (0.5f - y / 480.0f), 1.0f);
    g_ShatterPoints[i].u = x / 640.0f;
    g_ShatterPoints[i].v = y / 480.0f;
  }
  g_patternReady = true;
}

void FxShatter_BuildPieces() {
  FxShatter_InitPattern();
  const Vec3 ahead(0, 0, 1);
  for (int i = 0; i < SHATTER_PIECES; ++i) {
    const ShatterPieceDef& def = g_ShatterPattern.pieces[i];
    ShatterPiece& p = g_ShatterPieces[i];
    Vec3 c(0, 0, 0);
    for (int k = 0; k < def.count; ++k) c += g_ShatterPoints[def.index[k]].position;
    // The division needs a piece with at least one corner; the pattern promises 3 to 7.
    c = c / (float)def.count;
    // restCentre stays put while position moves. FxShatter_DrawPiece needs it to express the
    // corners relative to the middle of the piece.
    p.position = p.restCentre = c;
    Vec3 axis;
    float angle = 0;
    Fx_RotationBetween(&axis, &angle, &c, &ahead);
    const Vec3 out = Vec3_Normalize(c);
    // A unit vector pointing mostly along +z, which enlarges the piece on screen. A piece centred
    // at (0, 0, 1) gets exactly (0, 0, 1).
    p.velocity = Vec3_Normalize(Vec3(0, 0, kPi) - out);
    // Pieces within 1.8 degrees of straight ahead accelerate at about 19.7 instead of 9.87, along
    // the line from the origin through their centre.
    p.acceleration = out * (kPi * kPi * (std::fabs(angle) < kPi / 100 ? 2.0f : 1.0f));
    p.spinSpeed = (Fx_Random01() + 5.0f) * kPi;
    p.spinAcceleration = -kPi;
    Fx_RandomDirection(&p.spinAxis);
    p.spinAngle = 0;
  }
}

void FxShatter_Update(DWORD ms) {
  const float s = (float)ms / 1000.0f;
  for (ShatterPiece& p : g_ShatterPieces) {
    // Velocity is advanced before position, so the path depends a little on the step size. For the
    // centred piece a first step of 20 ms gives a z speed of about 1.395 and a z of about 1.028.
    p.velocity += p.acceleration * s;
    p.position += p.velocity * s;
    p.spinSpeed += p.spinAcceleration * s;
    p.spinAngle += p.spinSpeed * s;
  }
}

void FxShatter_DrawPiece(int piece, float alpha) {
  D3DState* d = D3D_State();
  if (piece < 0 || piece >= SHATTER_PIECES || !d || !d->device) return;
  const ShatterPieceDef& def = g_ShatterPattern.pieces[piece];
  const ShatterPiece& p = g_ShatterPieces[piece];
  D3DMATRIX m;
  const Vec3 one(1, 1, 1);
  Fx_AxisAngleMatrix(&m, &p.position, &p.spinAxis, p.spinAngle, &one);
  D3DTLVERTEX v[SHATTER_PIECE_MAX] = {};
  // Expects alpha within 0 to 1, since 255 is the most the top byte holds; FxShatter_Draw passes 1
  // at most.
  const DWORD colour = (DWORD)(alpha * 255.0f) << 24 | 0xFFFFFF;
  for (int k = 0; k < def.count; ++k) {
    const PointRecord& pt = g_ShatterPoints[def.index[k]];
    // Corners are taken relative to the resting centre, so the piece spins about its own middle
    // and the matrix then carries it to its current position.
    const Vec3 q = pt.position - p.restCentre;
    Vec3 r;
    D3D_TransformCoord(&r, &q, &m);
    // Multiplying by z makes a piece grow and drift outward as z rises. At rest z is 1 and the
    // corner returns to its pixel: x = 0.5 gives 480.
    v[k].sx = r.x * 320.0f * r.z + 320.0f;
    v[k].sy = 240.0f - r.y * 240.0f * r.z;
    v[k].sz = r.z;
    // The vertices are already in screen space, so the world matrix plays no part, and an rhw of 1
    // keeps the texture mapping free of perspective.
    v[k].rhw = 1.0f;
    v[k].color = colour;
    v[k].specular = 0;
    v[k].tu = pt.u;
    v[k].tv = pt.v;
  }
  d->device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, def.count, 0);
}

void FxShatter_Draw(float alpha) {
  D3DState* d = D3D_State();
  if (!d || !d->device) return;
  DWORD cull = D3DCULL_NONE;
  D3D_GetRenderState(D3DRENDERSTATE_CULLMODE, &cull);
  // Spinning pieces show their backs, so nothing may be culled; the old mode is restored at the
  // end only if it was changed here.
  if (cull != D3DCULL_NONE) D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  D3D_SetTexture(0, g_ShatterTexture);
  const bool opaque = alpha >= 1.0f;
  Fx_SetBlendMode(opaque ? 0 : 1, 0);
  for (int i = 0; i < SHATTER_PIECES; ++i) FxShatter_DrawPiece(i, opaque ? 1.0f : alpha);
  D3D_SetTexture(0, nullptr);
  if (cull != D3DCULL_NONE) D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, cull);
}

IDDSurface* FxShatter_GetTexture() {
  // A failed creation leaves the pointer null, so the next call tries again.
  if (!g_ShatterTexture && FAILED(Fx_CreateRenderTexture(&g_ShatterTexture, SHATTER_TEXTURE_SIZE, SHATTER_TEXTURE_SIZE)))
    SafeReleaseSurface(&g_ShatterTexture);
  return g_ShatterTexture;
}

void FxShatter_Release() { SafeReleaseSurface(&g_ShatterTexture); }

// The picture scaled to 256 x 256 in a plain surface, then copied into the texture through
// device contexts, which converts between the two formats.
static void CopyIntoTexture(IDirectDrawSurface7* source, RECT* sourceRect, const DDPIXELFORMAT* format) {
  IDDSurface* texture = FxShatter_GetTexture();
  if (!texture) return;
  IDDSurface* plain = new (std::nothrow) IDDSurface();
  if (!plain) return;
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = SHATTER_TEXTURE_SIZE;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  // Taking over the picture's own format spares the scaling blit a conversion. Without one
  // DirectDraw uses the display's format, which suits a capture of the primary surface.
  if (format) {
    d.dwFlags |= DDSD_PIXELFORMAT;
    d.ddpfPixelFormat = *format;
  }
  if (source && SUCCEEDED(plain->CreateSurface(&d))) {
    // Drawing still queued on the device has to finish before the blit reads the source.
    if (D3DState* s = D3D_State(); s && s->device) d3d::FlushDevice(s->device);
    if (SUCCEEDED(plain->BltSurface(nullptr, source, sourceRect, DDBLT_WAIT, nullptr))) {
      HDC to = nullptr, from = nullptr;
      if (SUCCEEDED(texture->GetDC(&to))) {
        // Nested so that each device context is released only if it was obtained.
        if (SUCCEEDED(plain->GetDC(&from))) {
          BitBlt(to, 0, 0, SHATTER_TEXTURE_SIZE, SHATTER_TEXTURE_SIZE, from, 0, 0, SRCCOPY);
          plain->ReleaseDC(from);
        }
        texture->ReleaseDC(to);
      }
    }
  }
  plain->Release();
  // Also reached when the source was null or a copy failed, so the pieces still go back to their
  // resting places.
  FxShatter_BuildPieces();
}

void FxShatter_CaptureSurface(IDDSurface* picture) {
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  const bool described = picture && SUCCEEDED(picture->GetSurfaceDesc(&d));
  CopyIntoTexture(picture ? picture->surface : nullptr, nullptr, described ? &d.ddpfPixelFormat : nullptr);
}

void FxShatter_CaptureScreen() {
  DDState* s = DD_GetState();
  RECT r = Fx_MainClientScreenRect();
  CopyIntoTexture(s ? s->primary : nullptr, &r, nullptr);
}

int FxShatter_Proc(TaskSlot* task, UINT message, DWORD ms) {
  EffectTiming* r = reinterpret_cast<EffectTiming*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(r);
    task->user = 0;
    FxShatter_Release();
    return 0;
  }
  if (!r) return 0;
  r->totalMs += ms;
  r->stepMs += ms;
  if (message == TASK_UPDATE) {
    // Once the one-second wait moves the step off 0, draws show nothing and the next update
    // returns 0.
    if (r->step != 0) return 0;
    FxShatter_Update(ms);
    Fx_StepWait(r, 1000);
  } else if (message == TASK_DRAW) {
    if (r->step == 0) FxShatter_Draw(1.0f);
  }
  return 1;
}

TaskSlot* FxShatter_Start(IDDSurface* picture) {
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  // The work record is the 12 bytes of the timing words, zeroed.
  EffectTiming* r = static_cast<EffectTiming*>(std::calloc(1, sizeof(EffectTiming)));
  if (!r) {
    // The slot was already taken, so it has to be given back by hand; no procedure is set yet that
    // could clean it up.
    task->active = 0;
    return nullptr;
  }
  static_assert(sizeof(EffectTiming) == 12, "the shatter's work record");
  task->user = reinterpret_cast<DWORD_PTR>(r);
  FxShatter_CaptureSurface(picture);
  task->proc = FxShatter_Proc;
  return task;
}

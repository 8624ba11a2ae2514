// Helpers shared by the surface files: failure lines, locks with the lost-surface retry and
// rectangle arithmetic (the cut of a source rectangle that every copy makes alike).
#pragma once

#include <climits>
#include <cstdint>

#include "core/log.h"
#include "media/surface.h"

namespace surf {

constexpr const char* kModule = "ddlib";

// Writes "<module>:<operation>: <HRESULT text>" with the operation's own format (for example
// "%s:Blt: %s") and returns the code.
inline HRESULT LogFail(const char* format, HRESULT hr) {
  WriteLog(format, kModule, GetHresultText(hr));
  return hr;
}

inline bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  out->left = a.left > b.left ? a.left : b.left;
  out->top = a.top > b.top ? a.top : b.top;
  out->right = a.right < b.right ? a.right : b.right;
  out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return out->left < out->right && out->top < out->bottom;
}

inline RECT Whole(const IDDSurface* s) { return RECT{0, 0, (LONG)s->width, (LONG)s->height}; }

// Cuts a source rectangle to its surface and moves the destination point with the cut, on the
// side the mirror bits say, so that every copy puts a column where the others do. False when
// nothing of it lies on the surface.
inline bool CutSource(RECT* s, const RECT& bounds, int32_t* x, int32_t* y, uint32_t mirror) {
  RECT c;
  if (!Intersect(*s, bounds, &c)) return false;
  // Wide arithmetic: rectangles from files may hold any values.
  const int64_t cl = (int64_t)c.left - s->left, cr = (int64_t)s->right - c.right;
  const int64_t ct = (int64_t)c.top - s->top, cb = (int64_t)s->bottom - c.bottom;
  const int64_t nx = *x + ((mirror & DDBLTFX_MIRRORLEFTRIGHT) ? cr : cl);
  const int64_t ny = *y + ((mirror & DDBLTFX_MIRRORUPDOWN) ? cb : ct);
  if (nx > INT32_MAX || ny > INT32_MAX) return false;  // far beyond any destination
  *x = (int32_t)nx;
  *y = (int32_t)ny;
  *s = c;
  return true;
}

// Locks a rectangle; a lost surface restores every lost surface and is locked once more.
inline HRESULT LockRetry(IDirectDrawSurface7* s, RECT* r, DDSURFACEDESC2* d, DWORD flags) {
  *d = DDSURFACEDESC2{};
  d->dwSize = sizeof *d;
  HRESULT hr = s->Lock(r, d, flags, nullptr);
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    *d = DDSURFACEDESC2{};
    d->dwSize = sizeof *d;
    hr = s->Lock(r, d, flags, nullptr);
  }
  return hr;
}

inline HRESULT Describe(IDirectDrawSurface7* s, DDSURFACEDESC2* d) {
  *d = DDSURFACEDESC2{};
  d->dwSize = sizeof *d;
  return s->GetSurfaceDesc(d);
}

// The checks of outside input, before any use: an anti-alias map against its picture's row
// count, and a bitmap file's headers, offsets, depths and counts against its size.
bool AntiMapFits(const uint8_t* data, size_t size, uint32_t rowsAllowed);
bool BitmapFits(const uint8_t* file, size_t size);

}  // namespace surf

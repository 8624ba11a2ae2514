// Copies and fills of the surface record: Blt and BltFast with the program's own clipping and
// the lost-surface retry, Transfer, Restore, Fill, the saturating FillAdd and FillSub, HasMMX.
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include "media/blend_loops.h"
#include "media/surface_internal.h"

using surf::CutSource;
using surf::Intersect;
using surf::LogFail;
using surf::Whole;

namespace {

// Copies and fills run through the same stages: check that the surfaces exist, cut the rectangles,
// then hand the rest to DirectDraw or to row loops over locked memory. Blt and BltFast share
// ClipBlit for the destination side and BltRetry for the call itself, while FillAdd and FillSub
// meet in FillSaturating, which asks HasMMX for the loop family. A request with nothing left after
// cutting returns S_OK and changes no pixel, except in Fill, where DirectDraw gets to refuse it.
// The flag here can be read relaxed because no other data is published through it.
std::atomic<int> g_vectorLoops{1};

// Tries once more after a restore and returns the second result as it is, so a surface that stays
// lost ends in an error and not in an endless loop. Either surface may be the lost one, hence the
// restore of all of them.
HRESULT BltRetry(IDirectDrawSurface7* dst, RECT* d, IDirectDrawSurface7* src, RECT* s,
                 DWORD flags, DDBLTFX* fx) {
  HRESULT hr = dst->Blt(d, src, s, flags, fx);
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    hr = dst->Blt(d, src, s, flags, fx);
  }
  return hr;
}

}  // namespace

// Despite the name the test is for SSE2, which the vector loops need. Three things must hold: the
// switch is on, the build has the loops, and the processor supports them.
int HasMMX() {
  if (!g_vectorLoops.load(std::memory_order_relaxed) || !pix::VectorLoopsBuilt()) return 0;
#if defined(__x86_64__) || defined(__i386__)
  // This builtin exists for x86 targets only, so the preprocessor guard has to stay around it.
  return __builtin_cpu_supports("sse2") ? 1 : 0;
#else
  return 0;
#endif
}

// Switches this code and the ddraw layer together. Both loop families give the same pixels, so a
// change in the middle of a run affects speed, not the picture.
void DD_SetVectorLoops(int enabled) {
  g_vectorLoops.store(enabled ? 1 : 0);
  ddraw::SetVectorLoops(enabled != 0);
}

// Cuts a one-to-one copy to this surface, moving the position and the source rectangle together.
// Sums are 64-bit because a position near the 32-bit limit plus a width would overflow. The
// caller's values are written back only when something remains; 0 means nothing does.
int IDDSurface::ClipBlit(int32_t* px, int32_t* py, RECT* s, uint32_t mirror) {
  const bool lr = (mirror & DDBLTFX_MIRRORLEFTRIGHT) != 0;
  const bool ud = (mirror & DDBLTFX_MIRRORUPDOWN) != 0;
  int64_t x = *px, y = *py;
  int64_t l = s->left, t = s->top, r = s->right, b = s->bottom;
  const int64_t w = width, h = height;
  if (x < 0) {
    // Under mirroring the left edge on screen shows the right edge of the source, so the cut
    // changes sides. With x = -10 and source 0..50, a plain copy keeps 10..50 and a mirrored one
    // 0..40.
    if (lr) r += x; else l -= x;
    x = 0;
  }
  if (y < 0) {
    if (ud) b += y; else t -= y;
    y = 0;
  }
  if (x + (r - l) > w) {
    // With width 100, x = 80 and source 0..50 there is room for 20 pixels: plain keeps 0..20,
    // mirrored 30..50. An x at or beyond the width makes the room zero or negative, which the
    // emptiness test below catches.
    if (lr) l = r - (w - x); else r = l + (w - x);
  }
  if (y + (b - t) > h) {
    if (ud) t = b - (h - y); else b = t + (h - y);
  }
  if (r - l <= 0 || b - t <= 0) return 0;
  *px = (int32_t)x;
  *py = (int32_t)y;
  *s = RECT{(LONG)l, (LONG)t, (LONG)r, (LONG)b};
  return 1;
}

HRESULT IDDSurface::Blt(RECT* dest, IDDSurface* source, RECT* sourceRect, uint32_t flags,
                        DDBLTFX* fx) {
  if (!surface || !source || !source->surface) return LogFail("%s:Blt: %s", DDERR_INVALIDOBJECT);
  RECT d{}, s{};
  RECT* dp = nullptr;
  RECT* sp = nullptr;
  // Works on copies, so the caller's rectangles survive the cutting. A null pointer is passed on
  // as null and means the whole surface.
  if (dest) {
    d = *dest;
    dp = &d;
  }
  if (sourceRect) {
    s = *sourceRect;
    sp = &s;
  }
  const uint32_t mirror = fx ? fx->dwDDFX & (DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN) : 0;
  // Equal sizes mean no stretching, so one source pixel stands for one destination pixel and both
  // sides can be cut by the same amounts.
  if (dp && sp && (int64_t)d.right - d.left == (int64_t)s.right - s.left &&
      (int64_t)d.bottom - d.top == (int64_t)s.bottom - s.top) {
    int32_t x = d.left, y = d.top;
    // Rectangles from sprite files are outside input: cut to the source surface first.
    if (!CutSource(&s, Whole(source), &x, &y, mirror)) return S_OK;
    if (!ClipBlit(&x, &y, &s, mirror)) return S_OK;
    // Rebuilt from the source as cut, which keeps both sizes equal and the copy free of scaling.
    d = RECT{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  } else if (sp) {
    if (!Intersect(*sp, Whole(source), &s)) return S_OK;
  }
  HRESULT hr = BltRetry(surface, dp, source->surface, sp, flags, fx);
  if (FAILED(hr)) return LogFail("%s:Blt: %s", hr);
  return hr;
}

HRESULT IDDSurface::BltFast(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect,
                            uint32_t flags) {
  if (!surface || !source || !source->surface) return LogFail("%s:BltFast: %s", DDERR_INVALIDOBJECT);
  // The copy goes out through Blt, whose flag values differ from those of BltFast, so each one is
  // translated. Flags other than these three are dropped.
  DWORD bf = 0;
  if (flags & DDBLTFAST_DESTCOLORKEY) bf |= DDBLT_KEYDEST;
  if (flags & DDBLTFAST_SRCCOLORKEY) bf |= DDBLT_KEYSRC;
  if (flags & DDBLTFAST_WAIT) bf |= DDBLT_WAIT;
  RECT s = sourceRect ? *sourceRect : Whole(source);
  if (!CutSource(&s, Whole(source), &x, &y, 0)) return S_OK;
  if (!ClipBlit(&x, &y, &s, 0)) return S_OK;
  RECT d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  HRESULT hr = BltRetry(surface, &d, source->surface, &s, bf, nullptr);
  if (FAILED(hr)) return LogFail("%s:BltFast: %s", hr);
  return hr;
}

// Copies raw bytes with no colour conversion, which is why unequal bit depths are refused. The
// source is a bare DirectDraw surface, so its bounds come from its description and not from a
// record.
HRESULT IDDSurface::Transfer(int32_t x, int32_t y, IDirectDrawSurface7* source, RECT* sourceRect) {
  if (!surface || !source) return LogFail("%s:Transfer: %s", DDERR_INVALIDOBJECT);
  DDSURFACEDESC2 sd, dd;
  HRESULT hr = surf::Describe(source, &sd);
  if (SUCCEEDED(hr)) hr = surf::Describe(surface, &dd);
  if (FAILED(hr)) return LogFail("%s:Transfer: %s", hr);
  if (sd.ddpfPixelFormat.dwRGBBitCount != dd.ddpfPixelFormat.dwRGBBitCount)
    return LogFail("%s:Transfer: %s", E_NOTIMPL);
  const RECT sbounds{0, 0, (LONG)sd.dwWidth, (LONG)sd.dwHeight};
  RECT s = sourceRect ? *sourceRect : sbounds;
  if (!CutSource(&s, sbounds, &x, &y, 0)) return S_OK;
  if ((int64_t)x + (s.right - s.left) > INT32_MAX || (int64_t)y + (s.bottom - s.top) > INT32_MAX)
    return S_OK;  // nowhere near this surface
  const RECT placed{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  RECT d;
  if (!Intersect(placed, Whole(this), &d)) return S_OK;
  // Whatever the destination edge cut off is skipped in the source too. At x = -5 with source
  // 0..20, placed is -5..15, d is 0..15 and the source becomes 5..20.
  s.left += d.left - placed.left;
  s.top += d.top - placed.top;
  s.right = s.left + (d.right - d.left);
  s.bottom = s.top + (d.bottom - d.top);
  DDSURFACEDESC2 dl, sl;
  dl = DDSURFACEDESC2{};
  dl.dwSize = sizeof dl;
  hr = surface->Lock(&d, &dl, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(hr)) return LogFail("%s:Transfer: %s", hr);
  sl = DDSURFACEDESC2{};
  sl.dwSize = sizeof sl;
  hr = source->Lock(&s, &sl, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
  if (FAILED(hr)) {
    // The destination is already locked here and must be released before leaving.
    surface->Unlock(&d);
    return LogFail("%s:Transfer: %s", hr);
  }
  const size_t rowBytes = (size_t)(d.right - d.left) * (dd.ddpfPixelFormat.dwRGBBitCount / 8);
  // Locking a rectangle returns the address of its top left pixel, so rows count from 0. Each
  // surface steps by its own pitch, which may exceed the row's bytes.
  for (LONG r = 0; r < d.bottom - d.top; ++r)
    std::memmove(static_cast<uint8_t*>(dl.lpSurface) + (ptrdiff_t)r * dl.lPitch,
                 static_cast<const uint8_t*>(sl.lpSurface) + (ptrdiff_t)r * sl.lPitch, rowBytes);
  source->Unlock(&s);
  surface->Unlock(&d);
  return S_OK;
}

HRESULT IDDSurface::Restore() {
  if (!surface) return LogFail("%s:Restore: %s", DDERR_INVALIDOBJECT);
  HRESULT hr = surface->Restore();
  // An implicitly created surface comes back with the chain it belongs to, so this code counts as
  // restored and is returned unlogged. Restoring returns memory, not pixels; the callback is the
  // owner's chance to draw them again.
  if (SUCCEEDED(hr) || hr == DDERR_IMPLICITLYCREATED) {
    if (restoreCallback) restoreCallback(this, restoreParam);
    return hr;
  }
  return LogFail("%s:Restore: %s", hr);
}

HRESULT IDDSurface::Fill(RECT* rect, COLORREF colour) {
  if (!surface) return LogFail("%s:Fill: %s", DDERR_INVALIDOBJECT);
  DDSURFACEDESC2 desc;
  HRESULT hr = surf::Describe(surface, &desc);
  if (FAILED(hr)) return LogFail("%s:Fill: %s", hr);
  RECT r{0, 0, (LONG)desc.dwWidth, (LONG)desc.dwHeight};
  if (rect) {
    r.left = rect->left > 0 ? rect->left : 0;
    r.top = rect->top > 0 ? rect->top : 0;
    r.right = rect->right < (LONG)desc.dwWidth ? rect->right : (LONG)desc.dwWidth;
    r.bottom = rect->bottom < (LONG)desc.dwHeight ? rect->bottom : (LONG)desc.dwHeight;
  }
  uint32_t value = 0;
  hr = ColorMatchRGB(&value, colour);
  if (FAILED(hr)) return hr;  // logged by ColorMatch
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = value;
  // A rectangle wholly outside reaches DirectDraw, which refuses it: that failure is reported.
  hr = surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  if (hr == DDERR_SURFACELOST) {
    DD_RestoreAllSurfaces();
    hr = surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  }
  if (FAILED(hr)) return LogFail("%s:Fill: %s", hr);
  return hr;
}

namespace {

HRESULT FillSaturating(IDDSurface* self, RECT* rect, COLORREF colour, bool add) {
  // The format carries the public method's name, so the log tells which of the two failed.
  const char* fmt = add ? "%s:FillAdd: %s" : "%s:FillSub: %s";
  if (!self->surface) return LogFail(fmt, DDERR_INVALIDOBJECT);
  RECT r = Whole(self);
  if (rect && !Intersect(*rect, Whole(self), &r)) return S_OK;
  if (r.right <= r.left || r.bottom <= r.top) return S_OK;
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  HRESULT hr = self->surface->GetPixelFormat(&pf);
  if (FAILED(hr)) return LogFail(fmt, hr);
  pix::Format f;
  if (!pix::MakeFormat(pf, &f)) return E_FAIL;
  const uint32_t rr = GetRValue(colour), gg = GetGValue(colour), bb = GetBValue(colour);
  // The loops expect another byte order at 16 bits. Red 0x10, green 0x20, blue 0x30 pack to
  // 0x302010 there and to 0x102030 at 24 and 32 bits.
  const uint32_t packed = f.bytes == 2 ? (rr | gg << 8 | bb << 16) : (bb | gg << 8 | rr << 16);
  DDSURFACEDESC2 d;
  // Locked without the write-only flag, since saturating needs the old pixel values.
  hr = surf::LockRetry(self->surface, &r, &d, DDLOCK_WAIT);
  if (FAILED(hr)) return LogFail(fmt, hr);
  const bool vec = HasMMX() != 0;
  const int w = r.right - r.left;
  for (LONG y = 0; y < r.bottom - r.top; ++y) {
    uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + (ptrdiff_t)y * d.lPitch;
    if (vec)
      pix::FillRowVector(add, f, row, w, packed);
    else
      pix::FillRowPlain(add, f, row, w, packed);
  }
  hr = self->surface->Unlock(&r);
  if (FAILED(hr)) return LogFail(fmt, hr);
  return S_OK;
}

}  // namespace

HRESULT IDDSurface::FillAdd(RECT* rect, COLORREF colour) { return FillSaturating(this, rect, colour, true); }
HRESULT IDDSurface::FillSub(RECT* rect, COLORREF colour) { return FillSaturating(this, rect, colour, false); }

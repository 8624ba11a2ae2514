// The software blenders: BltAlpha, BltAdd and BltSub mix a source rectangle into this surface
// on locked memory, each channel saturating, through the plain or the vector row loops.
#include "media/blend_loops.h"
#include "media/surface_internal.h"

using surf::LogFail;
using surf::Whole;

namespace {

// Shared body of the three public blends: op picks the formula and fmt carries the caller's name
// into the log. Cutting and clipping come first, so a rectangle with nothing left returns S_OK
// before a format is asked for or a surface is locked.
HRESULT Blend(IDDSurface* self, pix::Op op, int32_t x, int32_t y, IDDSurface* source,
              RECT* sourceRect, DDBLTFX* fx, const char* fmt) {
  if (!self->surface || !source || !source->surface) return LogFail(fmt, DDERR_INVALIDOBJECT);
  RECT s = sourceRect ? *sourceRect : Whole(source);
  const uint32_t mirror = fx ? fx->dwDDFX & (DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN) : 0;
  // A part outside the source moves the destination as Blt does.
  if (!surf::CutSource(&s, Whole(source), &x, &y, mirror)) return S_OK;
  if (!self->ClipBlit(&x, &y, &s, mirror)) return S_OK;
  RECT d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};

  DDPIXELFORMAT spf{}, dpf{};
  spf.dwSize = dpf.dwSize = sizeof(DDPIXELFORMAT);
  HRESULT hr = source->surface->GetPixelFormat(&spf);
  if (SUCCEEDED(hr)) hr = self->surface->GetPixelFormat(&dpf);
  if (FAILED(hr)) return LogFail(fmt, hr);
  pix::Format f;
  if (spf.dwRGBBitCount < 16 || spf.dwRGBBitCount != dpf.dwRGBBitCount || !pix::MakeFormat(dpf, &f))
    return E_FAIL;
  // The weight runs from 1 to 256, so a constant of 255 becomes 256 and the formulas' shift by 8
  // gives back the full source; 127 becomes 128, one half. Without fx the source has full weight.
  const int a = fx ? (int)(fx->dwAlphaSrcConst & 0xFF) + 1 : 256;
  uint32_t key = 0;
  // Add and sub ignore the colour key; for alpha, a failing GetColorKey just means that no pixel
  // is skipped.
  const bool keyed = op == pix::Op::Alpha && SUCCEEDED(source->GetColorKey(&key));

  DDSURFACEDESC2 sl, dl;
  hr = surf::LockRetry(source->surface, &s, &sl, DDLOCK_WAIT | DDLOCK_READONLY);
  if (FAILED(hr)) return LogFail(fmt, hr);
  dl = DDSURFACEDESC2{};
  dl.dwSize = sizeof dl;
  hr = self->surface->Lock(&d, &dl, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    // The source is already locked here and must be released before leaving.
    source->surface->Unlock(&s);
    return LogFail(fmt, hr);
  }
  const bool vec = HasMMX() != 0;
  const bool lr = (mirror & DDBLTFX_MIRRORLEFTRIGHT) != 0;
  const bool ud = (mirror & DDBLTFX_MIRRORUPDOWN) != 0;
  const int w = s.right - s.left, h = s.bottom - s.top;
  for (int r = 0; r < h; ++r) {
    // Both locks were taken on a rectangle, so lpSurface is already its top left pixel and rows
    // count from 0.
    uint8_t* drow = static_cast<uint8_t*>(dl.lpSurface) + (ptrdiff_t)r * dl.lPitch;
    // Upside down, row 0 of 10 reads source row 9; the left-right mirror is left to the row loops.
    const uint8_t* srow =
        static_cast<const uint8_t*>(sl.lpSurface) + (ptrdiff_t)(ud ? h - 1 - r : r) * sl.lPitch;
    if (vec)
      pix::BlendRowVector(op, f, drow, srow, w, lr, a, keyed, key);
    else
      pix::BlendRowPlain(op, f, drow, srow, w, lr, a, keyed, key);
  }
  self->surface->Unlock(&d);
  source->surface->Unlock(&s);
  return S_OK;
}

}  // namespace

HRESULT IDDSurface::BltAlpha(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, DDBLTFX* fx) {
  return Blend(this, pix::Op::Alpha, x, y, source, sourceRect, fx, "%s:BltAlpha: %s");
}
HRESULT IDDSurface::BltAdd(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, DDBLTFX* fx) {
  return Blend(this, pix::Op::Add, x, y, source, sourceRect, fx, "%s:BltAdd: %s");
}
HRESULT IDDSurface::BltSub(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, DDBLTFX* fx) {
  return Blend(this, pix::Op::Sub, x, y, source, sourceRect, fx, "%s:BltSub: %s");
}

// Anti-alias maps: building the map of a colour-keyed picture, loading a map file with its bounds
// checked, and BltAnti, which smooths the marked outline pixels after a keyed copy.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files.h"
#include "media/surface_internal.h"
#include "platform/sys/heap.h"

using surf::LogFail;
using surf::Whole;

namespace {

constexpr uint8_t kOpaque = 0x08, kUp = 0x10, kDown = 0x20, kLeft = 0x40, kRight = 0x80;
constexpr uint8_t kRun = 0x0F, kEnd = 0xFF;

struct Picture {
  const uint8_t* bits;
  int pitch, bpp, width, height;
  bool Opaque(int x, int y) const {
    return AnyNonZeroByte(bits + (ptrdiff_t)y * pitch + (ptrdiff_t)x * bpp, (uint32_t)bpp) != 0;
  }
};

Picture FromDesc(const uint8_t* pixels, const DDSURFACEDESC2* d) {
  return Picture{pixels, d->lPitch, (int)d->ddpfPixelFormat.dwRGBBitCount / 8, (int)d->dwWidth,
                 (int)d->dwHeight};
}

// One trace step: the pixel (x, y) continues the edge when its opacity is the flag and exactly
// one of its two side neighbours (a, b) has the other opacity.
void Trace(const Picture& p, uint8_t* cells, int x, int y, int dx, int dy, int opaque) {
  const bool flag = opaque != 0;
  for (int step = 2; step <= 3; ++step) {
    x += dx;
    y += dy;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    if (p.Opaque(x, y) != flag) return;
    // Side neighbours across the walk: left/right for a column walk, above/below for a row walk.
    const int ax = dx ? x : x - 1, ay = dx ? y - 1 : y;
    const int bx = dx ? x : x + 1, by = dx ? y + 1 : y;
    if (ax < 0 || ay < 0 || bx >= p.width || by >= p.height) return;
    const bool aDiff = p.Opaque(ax, ay) != flag, bDiff = p.Opaque(bx, by) != flag;
    if (aDiff == bDiff) return;
    uint8_t dir = dx ? (aDiff ? kUp : kDown) : (aDiff ? kLeft : kRight);
    uint8_t& cell = cells[(size_t)y * p.width + x];
    if (!cell) cell = (uint8_t)(dir | (flag ? kOpaque : 0) | step);
  }
}

void PutCount(std::vector<uint8_t>* out, uint32_t zeros) {
  while (zeros >= 4) {
    const uint32_t n = zeros > 0xFFFF ? 0xFFFF : zeros;
    out->push_back(kRun);
    out->push_back((uint8_t)(n & 0xFF));
    out->push_back((uint8_t)(n >> 8));
    zeros -= n;
  }
  while (zeros--) out->push_back(0);
}

// Channel layout of the pixels BltAnti mixes.
struct Mix {
  int bpp = 0;
  uint32_t half = 0;   // 16 bits: each channel's bits below its top bit
  uint32_t keep = 0;   // 16 bits: bits of no channel
  int shift[3] = {}, bits[3] = {};
};

inline uint32_t Get(const uint8_t* p, int bpp) {
  // Constant sizes, so that the reads compile to plain loads.
  if (bpp == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  if (bpp == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return (uint32_t)(p[0] | p[1] << 8 | p[2] << 16);
}

// Plain weights: the neighbour is halved toward the own value once per step.
uint32_t MixPlain(const Mix& m, uint32_t n, uint32_t p, int step) {
  if (m.bpp == 2) {
    for (int i = 0; i < step; ++i) n = ((n >> 1) & m.half) + ((p >> 1) & m.half);
    return n;
  }
  uint32_t r = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t nc = (n >> (8 * c)) & 0xFF;
    const uint32_t pc = (p >> (8 * c)) & 0xFF;
    for (int i = 0; i < step; ++i) nc = (nc >> 1) + (pc >> 1);
    r |= nc << (8 * c);
  }
  return r;
}

uint32_t AveragePlain(const Mix& m, uint32_t a, uint32_t b) {
  if (m.bpp == 2) return ((a >> 1) & m.half) + ((b >> 1) & m.half);
  uint32_t r = 0;
  for (int c = 0; c < 3; ++c)
    r |= ((((a >> (8 * c)) & 0xFF) >> 1) + (((b >> (8 * c)) & 0xFF) >> 1)) << (8 * c);
  return r;
}

// Vector weights: each channel at the top of an 8-bit lane, the neighbour weighted w/256.
inline uint32_t Lane(const Mix& m, uint32_t v, int c) {
  if (m.bpp != 2) return (v >> (8 * c)) & 0xFF;
  return ((v >> m.shift[c]) & ((1u << m.bits[c]) - 1)) << (8 - m.bits[c]);
}
inline uint32_t Unlane(const Mix& m, uint32_t lane, int c) {
  if (m.bpp != 2) return lane << (8 * c);
  return (lane >> (8 - m.bits[c])) << m.shift[c];
}

uint32_t MixVector(const Mix& m, uint32_t n, uint32_t p, int step, bool two, uint32_t n2) {
  static const uint32_t kWeight[4] = {0, 128, 64, 30};
  const uint32_t w = kWeight[step];
  uint32_t r = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t nl = Lane(m, n, c);
    if (two) nl = (nl + Lane(m, n2, c)) >> 1;
    uint32_t v = nl * w / 256 + Lane(m, p, c) * (256 - w) / 256;
    if (v > 255) v = 255;
    r |= Unlane(m, v, c);
  }
  return r;
}

}  // namespace

// A map file is outside input: its rows must be whole (escapes with their count bytes, each row
// closed), no more than the picture has, and every code names a step and a direction.
bool surf::AntiMapFits(const uint8_t* data, size_t size, uint32_t rowsAllowed) {
  size_t p = 0;
  uint32_t rows = 0;
  while (p < size) {
    const uint8_t c = data[p++];
    if (c == kEnd) {
      ++rows;
      continue;
    }
    if (c == kRun) {
      if (size - p < 2) return false;
      p += 2;
      continue;
    }
    if (c && ((c & 0x04) || !(c & 0x03) || !(c & 0xF0))) return false;
  }
  if (size > 0 && data[size - 1] != kEnd) return false;
  return !(rowsAllowed && rows > rowsAllowed);
}

int AnyNonZeroByte(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[i]) return 1;
  return 0;
}

void TraceAntiEdgeV(const uint8_t* pixels, const DDSURFACEDESC2* desc, uint8_t* cells, int x,
                    int y, int direction, int opaque) {
  Trace(FromDesc(pixels, desc), cells, x, y, 0, direction, opaque);
}

void TraceAntiEdgeH(const uint8_t* pixels, const DDSURFACEDESC2* desc, uint8_t* cells, int x,
                    int y, int direction, int opaque) {
  Trace(FromDesc(pixels, desc), cells, x, y, direction, 0, opaque);
}

void IDDSurface::SetAntiMap(uint8_t* map, uint32_t size) {
  if (antiMap) LocalFree(antiMap);
  antiMap = map;
  antiMapSize = map ? size : 0;
}

HRESULT IDDSurface::CreateAntiMap() {
  if (!surface) return LogFail("%s:CreateAntiMap: %s", DDERR_INVALIDOBJECT);
  DDSURFACEDESC2 d;
  HRESULT hr = surf::Describe(surface, &d);
  if (FAILED(hr)) return LogFail("%s:CreateAntiMap: %s", hr);
  if (d.ddpfPixelFormat.dwRGBBitCount < 16) return E_FAIL;
  const int w = (int)d.dwWidth, h = (int)d.dwHeight;
  std::vector<uint8_t> cells;
  try {
    cells.assign((size_t)w * h, 0);
  } catch (const std::bad_alloc&) {
    return S_FALSE;
  }
  DDSURFACEDESC2 l;
  hr = surf::LockRetry(surface, nullptr, &l, DDLOCK_WAIT | DDLOCK_READONLY);
  if (FAILED(hr)) return LogFail("%s:CreateAntiMap: %s", hr);
  const uint8_t* px = static_cast<const uint8_t*>(l.lpSurface);
  const Picture p = FromDesc(px, &l);
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      if (p.Opaque(x, y)) continue;
      const bool up = p.Opaque(x, y - 1), down = p.Opaque(x, y + 1);
      const bool left = p.Opaque(x - 1, y), right = p.Opaque(x + 1, y);
      if (up + down + left + right != 2 || (up && down) || (left && right)) continue;
      TraceAntiEdgeV(px, &l, cells.data(), x, y, -1, up);
      TraceAntiEdgeV(px, &l, cells.data(), x, y, +1, down);
      TraceAntiEdgeH(px, &l, cells.data(), x, y, -1, left);
      TraceAntiEdgeH(px, &l, cells.data(), x, y, +1, right);
      uint8_t& cell = cells[(size_t)y * w + x];
      if (!cell)
        cell = (uint8_t)((up ? kUp : 0) | (down ? kDown : 0) | (left ? kLeft : 0) |
                         (right ? kRight : 0) | 1);
    }
  }
  surface->Unlock(nullptr);

  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y) {
    uint32_t zeros = 0;
    for (int x = 0; x < w - 1; ++x) {
      const uint8_t c = cells[(size_t)y * w + x];
      if (!c) {
        ++zeros;
        continue;
      }
      PutCount(&out, zeros);
      zeros = 0;
      out.push_back(c);
    }
    out.push_back(kEnd);  // the zero codes at the row's end are left out
  }
  if (antiMap) WriteLog("%s:IDDSurface: A class was CreateAntiMap without release antimap", surf::kModule);
  auto* block = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, out.size()));
  if (!block) return S_FALSE;
  std::memcpy(block, out.data(), out.size());
  SetAntiMap(block, (uint32_t)out.size());
  return hr;
}

HRESULT IDDSurface::LoadAntiMap(const char* path) {
  DWORD size = 0;
  BYTE* data = path ? LoadFile(path, &size, 0) : nullptr;
  if (!data) return E_FAIL;
  if (!surf::AntiMapFits(data, size, height)) {
    WriteLog("%s:LoadAntiMap: \"%s\" is not an anti-alias map of this picture.", surf::kModule, path);
    LocalFree(data);
    return E_FAIL;
  }
  SetAntiMap(data, size);
  return S_OK;
}

HRESULT IDDSurface::BltAnti(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect) {
  if (!surface || !source || !source->surface) return LogFail("%s:BltAnti: %s", DDERR_INVALIDOBJECT);
  if (!source->antiMap) return S_FALSE;
  RECT s = sourceRect ? *sourceRect : Whole(source);
  // Smoothing lands where the colour-keyed copy before it put the picture.
  if (!surf::CutSource(&s, Whole(source), &x, &y, 0)) return S_OK;
  if (!ClipBlit(&x, &y, &s, 0)) return S_OK;
  RECT d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};

  DDPIXELFORMAT spf{}, dpf{};
  spf.dwSize = dpf.dwSize = sizeof(DDPIXELFORMAT);
  HRESULT hr = source->surface->GetPixelFormat(&spf);
  if (SUCCEEDED(hr)) hr = surface->GetPixelFormat(&dpf);
  if (FAILED(hr)) return LogFail("%s:BltAnti: %s", hr);
  if (dpf.dwRGBBitCount < 16 || dpf.dwRGBBitCount != spf.dwRGBBitCount) return E_FAIL;
  Mix m;
  m.bpp = (int)dpf.dwRGBBitCount / 8;
  if (m.bpp == 2) {
    const uint32_t masks[3] = {dpf.dwRBitMask, dpf.dwGBitMask, dpf.dwBBitMask};
    uint32_t all = 0;
    for (int c = 0; c < 3; ++c) {
      if (!masks[c]) return E_FAIL;
      int lo = 0;
      while (!(masks[c] & (1u << lo))) ++lo;
      int hi = lo;
      while (hi < 15 && (masks[c] & (1u << (hi + 1)))) ++hi;
      m.shift[c] = lo;
      m.bits[c] = hi - lo + 1;
      if (m.bits[c] > 8) return E_FAIL;
      m.half |= (masks[c] >> 1) & masks[c];
      all |= masks[c];
    }
    m.keep = ~all & 0xFFFF;
  }
  // Neighbours are read one pixel beyond the rectangle: keep off the destination's border.
  if (d.left == 0) ++d.left, ++s.left;
  if (d.top == 0) ++d.top, ++s.top;
  if (d.right == (LONG)width) --d.right, --s.right;
  if (d.bottom == (LONG)height) --d.bottom, --s.bottom;
  if (d.left >= d.right || d.top >= d.bottom) return S_OK;

  // Whole surfaces are locked: the neighbours lie outside the rectangles.
  DDSURFACEDESC2 sl, dl;
  hr = surf::LockRetry(source->surface, nullptr, &sl, DDLOCK_WAIT | DDLOCK_READONLY);
  if (FAILED(hr)) return LogFail("%s:BltAnti: %s", hr);
  dl = DDSURFACEDESC2{};
  dl.dwSize = sizeof dl;
  hr = surface->Lock(nullptr, &dl, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    source->surface->Unlock(nullptr);
    return LogFail("%s:BltAnti: %s", hr);
  }
  const bool vec = HasMMX() != 0;
  const uint8_t* sp = static_cast<const uint8_t*>(sl.lpSurface);
  uint8_t* dp = static_cast<uint8_t*>(dl.lpSurface);
  const int bpp = m.bpp;
  const int sw = (int)source->width, sh = (int)source->height;
  const int dw = (int)width, dh = (int)height;
  const uint8_t* map = source->antiMap;
  const size_t size = source->antiMapSize;
  size_t p = 0;
  static const int kDx[4] = {-1, 1, 0, 0}, kDy[4] = {0, 0, -1, 1};
  static const uint8_t kBit[4] = {kLeft, kRight, kUp, kDown};
  for (int row = 0; row < s.bottom && p < size; ++row) {
    const bool inRows = row >= s.top;
    int64_t col = 0;
    while (p < size) {
      const uint8_t c = map[p++];
      if (c == kEnd) break;
      if (c == kRun) {
        if (size - p < 2) {
          p = size;
          break;
        }
        col += map[p] | map[p + 1] << 8;
        p += 2;
        continue;
      }
      const int64_t cx = col++;
      if (!c || !inRows || cx < s.left || cx >= s.right || cx >= sw - 1) continue;
      const int step = c & 3;
      if (!step) continue;
      const int ox = (int)cx - s.left + d.left, oy = row - s.top + d.top;
      const bool opaque = (c & kOpaque) != 0;
      // Own value and where the neighbours are read: the background shows through a
      // transparent picture pixel, and an opaque edge pixel blends toward the background.
      const uint8_t* nb = opaque ? dp : sp;
      const int npitch = opaque ? dl.lPitch : sl.lPitch;
      const int nx0 = opaque ? ox : (int)cx, ny0 = opaque ? oy : row;
      const int nw = opaque ? dw : sw, nh = opaque ? dh : sh;
      const uint32_t own = opaque ? Get(sp + (ptrdiff_t)row * sl.lPitch + cx * bpp, bpp)
                                  : Get(dp + (ptrdiff_t)oy * dl.lPitch + (ptrdiff_t)ox * bpp, bpp);
      uint32_t n[2] = {0, 0};
      int found = 0;
      bool outside = false;
      for (int k = 0; k < 4 && found < 2; ++k) {
        if (!(c & kBit[k])) continue;
        const int nx = nx0 + kDx[k], ny = ny0 + kDy[k];
        if (nx < 0 || ny < 0 || nx >= nw || ny >= nh) {
          outside = true;
          break;
        }
        n[found++] = Get(nb + (ptrdiff_t)ny * npitch + (ptrdiff_t)nx * bpp, bpp);
      }
      if (outside || !found) continue;
      uint32_t r;
      if (vec)
        r = MixVector(m, n[0], own, step, found == 2, n[1]);
      else
        r = MixPlain(m, found == 2 ? AveragePlain(m, n[0], n[1]) : n[0], own, step);
      uint8_t* out = dp + (ptrdiff_t)oy * dl.lPitch + (ptrdiff_t)ox * bpp;
      if (bpp == 2) {
        const uint32_t old = Get(out, 2);
        const uint16_t v = (uint16_t)((r & ~m.keep) | (old & m.keep));
        std::memcpy(out, &v, 2);
      } else {
        // Only the three colour bytes are written.
        std::memcpy(out, &r, 3);
      }
    }
  }
  surface->Unlock(nullptr);
  source->surface->Unlock(nullptr);
  return S_OK;
}

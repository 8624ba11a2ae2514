// Pixel reads and writes of every format GDI draws into, through 8-8-8 colour. Narrow channels
// widen by repeating their top bits and narrow by truncation, so 565 -> 888 -> 565 is exact.
#include <cstring>
#include <type_traits>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

using namespace px;


// K is a compile-time constant, so the switch folds to a single branch in each instantiation. The
// result is 0xRRGGBB with the top byte clear for palette pixels.
template <PixelKind K>
inline uint32_t DecodeAs(const Target& t, const uint8_t* p) {
  switch (K) {
    case PixelKind::Pal8: {
      uint8_t i = *p;
      // A missing palette or an index past its end reads as black, so a stray pixel value never
      // indexes beyond colourCount.
      if (!t.colours || i >= t.colourCount) return 0;
      const RGBQUAD& q = t.colours[i];
      return ((uint32_t)q.rgbRed << 16) | ((uint32_t)q.rgbGreen << 8) | q.rgbBlue;
    }
    default: return DirectToXrgb(K, p);
  }
}

// Inverse of DecodeAs: the low 24 bits of rgb are split into channels and stored in the layout of
// K. Palette pixels cost a search of the colour table each, which is why WriteRow handles them
// apart.
template <PixelKind K>
inline void EncodeAs(const Target& t, uint8_t* p, uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  switch (K) {
    case PixelKind::Pal8: *p = NearestIndex(t.colours, t.colourCount, rgb); break;
    // Worked example: 0xFF8040 gives r 31, g 32 and b 8, stored as 0xF800 | 0x0400 | 0x0008 =
    // 0xFC08.
    case PixelKind::RGB565: Store16(p, (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))); break;
    case PixelKind::XRGB1555: Store16(p, (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))); break;
    // Formats with alpha are written fully opaque: here the top bit is set, below it is the top
    // nibble or top byte.
    case PixelKind::ARGB1555:
      Store16(p, (uint16_t)(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
      break;
    case PixelKind::ARGB4444:
      Store16(p, (uint16_t)(0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)));
      break;
    case PixelKind::XRGB8888: Store32(p, rgb & 0xFFFFFF); break;
    case PixelKind::ARGB8888: Store32(p, 0xFF000000u | rgb); break;
    // Three single bytes, blue first in memory.
    case PixelKind::RGB888:
      p[0] = (uint8_t)b;
      p[1] = (uint8_t)g;
      p[2] = (uint8_t)r;
      break;
    default: break;
  }
}

// Runs one body with the pixel kind as a constant, so that the per-pixel code has no switch.
template <class F>
inline void WithKind(PixelKind k, F&& f) {
  // A kind outside this list never calls f: Decode then yields 0, ReadRow leaves its output
  // untouched and writes do nothing.
  switch (k) {
    case PixelKind::Pal8: f(std::integral_constant<PixelKind, PixelKind::Pal8>{}); break;
    case PixelKind::RGB565: f(std::integral_constant<PixelKind, PixelKind::RGB565>{}); break;
    case PixelKind::XRGB1555: f(std::integral_constant<PixelKind, PixelKind::XRGB1555>{}); break;
    case PixelKind::ARGB1555: f(std::integral_constant<PixelKind, PixelKind::ARGB1555>{}); break;
    case PixelKind::ARGB4444: f(std::integral_constant<PixelKind, PixelKind::ARGB4444>{}); break;
    case PixelKind::XRGB8888: f(std::integral_constant<PixelKind, PixelKind::XRGB8888>{}); break;
    case PixelKind::ARGB8888: f(std::integral_constant<PixelKind, PixelKind::ARGB8888>{}); break;
    case PixelKind::RGB888: f(std::integral_constant<PixelKind, PixelKind::RGB888>{}); break;
    default: break;
  }
}

// Chooses the kind again for every pixel, so it suits single pixels; the row functions make the
// choice once, outside their loop.
inline uint32_t Decode(const Target& t, const uint8_t* p) {
  uint32_t v = 0;
  WithKind(t.view.kind, [&](auto k) { v = DecodeAs<decltype(k)::value>(t, p); });
  return v;
}
inline void Encode(const Target& t, uint8_t* p, uint32_t rgb) {
  WithKind(t.view.kind, [&](auto k) { EncodeAs<decltype(k)::value>(t, p, rgb); });
}

}  // namespace

// Must list the same kinds as WithKind, since a kind accepted here but absent there would be read
// as 0 and written as nothing.
bool KindDrawable(PixelKind k) {
  switch (k) {
    case PixelKind::Pal8:
    case PixelKind::RGB565:
    case PixelKind::XRGB1555:
    case PixelKind::ARGB1555:
    case PixelKind::ARGB4444:
    case PixelKind::XRGB8888:
    case PixelKind::ARGB8888:
    case PixelKind::RGB888: return true;
    default: return false;
  }
}

// Linear search for the smallest squared RGB distance. On a tie the lowest index wins, because
// only a strictly smaller distance replaces the best; with no palette the answer is index 0.
uint8_t NearestIndex(const RGBQUAD* colours, int count, uint32_t rgb) {
  if (!colours || count <= 0) return 0;
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  int best = 0;
  // Above any possible distance, which peaks at 3 * 255 * 255 = 195075, so the first entry is
  // always taken.
  int bestDist = 1 << 30;
  // Indices have to fit the returned byte, hence the cap at 256 entries.
  for (int i = 0; i < count && i < 256; ++i) {
    int dr = colours[i].rgbRed - r, dg = colours[i].rgbGreen - g, db = colours[i].rgbBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
      if (d == 0) break;
    }
  }
  return (uint8_t)best;
}

// Built on the first call and shared by all later ones; the caller gets a pointer to static
// storage and must not free it.
const RGBQUAD* DefaultPalette() {
  // 6 x 6 x 6 colour cube, then a grey ramp: every pure grey and primary is close by.
  static RGBQUAD table[256];
  static bool made = false;
  if (!made) {
    int i = 0;
    // Blue varies fastest, so a cube entry sits at r * 36 + g * 6 + b with steps of 51 per level:
    // r 5, g 0, b 0 is entry 180, pure red. RGBQUAD takes blue first.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b, ++i)
          table[i] = RGBQUAD{(BYTE)(b * 51), (BYTE)(g * 51), (BYTE)(r * 51), 0};
    // The cube fills 216 entries, leaving 40 greys from 8 to 8 + 39 * 6 = 242.
    for (int k = 0; i < 256; ++i, ++k) {
      BYTE v = (BYTE)(8 + k * 6);
      table[i] = RGBQUAD{v, v, v, 0};
    }
    made = true;
  }
  return table;
}

// Coordinates are not checked here or in the other pixel and row functions; the caller must clip
// them to the view first.
uint32_t ReadPixel(const Target& t, int x, int y) {
  int bpp = PixelKind_Bytes(t.view.kind);
  return Decode(t, t.view.Row(y) + (ptrdiff_t)x * bpp);
}

void WritePixel(const Target& t, int x, int y, uint32_t rgb) {
  int bpp = PixelKind_Bytes(t.view.kind);
  Encode(t, t.view.Row(y) + (ptrdiff_t)x * bpp, rgb);
}

void ReadRow(const Target& t, int x, int y, int n, uint32_t* out) {
  int bpp = PixelKind_Bytes(t.view.kind);
  const uint8_t* p = t.view.Row(y) + (ptrdiff_t)x * bpp;
  WithKind(t.view.kind, [&](auto k) {
    for (int i = 0; i < n; ++i, p += bpp) out[i] = DecodeAs<decltype(k)::value>(t, p);
  });
}

void WriteRow(const Target& t, int x, int y, int n, const uint32_t* in) {
  int bpp = PixelKind_Bytes(t.view.kind);
  uint8_t* p = t.view.Row(y) + (ptrdiff_t)x * bpp;
  // Kept out of the general loop because each palette match may scan 256 entries. A row of A A A B
  // costs two searches instead of four.
  if (t.view.kind == PixelKind::Pal8) {
    // Runs of one colour are common (fills, text): match once per run.
    uint32_t last = 0xFFFFFFFFu;
    uint8_t idx = 0;
    for (int i = 0; i < n; ++i, ++p) {
      if (in[i] != last) {
        last = in[i];
        idx = NearestIndex(t.colours, t.colourCount, last);
      }
      *p = idx;
    }
    return;
  }
  WithKind(t.view.kind, [&](auto k) {
    for (int i = 0; i < n; ++i, p += bpp) EncodeAs<decltype(k)::value>(t, p, in[i]);
  });
}

// Edges are half-open: right and bottom are not painted. Clipping to bounds is the only range
// check before WriteRow computes addresses, so bounds must lie within the target.
void FillDeviceRect(const Target& t, const RECT& bounds, RECT r, uint32_t rgb) {
  if (r.left < bounds.left) r.left = bounds.left;
  if (r.top < bounds.top) r.top = bounds.top;
  if (r.right > bounds.right) r.right = bounds.right;
  if (r.bottom > bounds.bottom) r.bottom = bounds.bottom;
  // An empty or inverted rectangle, or one wholly outside bounds, stops here, before n could
  // become zero or negative.
  if (r.left >= r.right || r.top >= r.bottom) return;
  int n = r.right - r.left;
  // One row of the colour is built once and written for every y, so a palette target searches for
  // its index once per row.
  std::vector<uint32_t> row((size_t)n, rgb);
  for (int y = r.top; y < r.bottom; ++y) WriteRow(t, r.left, y, n, row.data());
}

}  // namespace gdi

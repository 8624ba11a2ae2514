// A view of lockable pixel memory shared by the DirectDraw surfaces, GDI device contexts and
// the Direct3D device, so that each can draw into memory the others own.
#pragma once

#include <cstring>

#include "platform/sys/types.h"

enum class PixelKind : uint8_t {
  Unknown = 0,
  Pal8,      // 8-bit palettised
  RGB565,    // 16-bit display format
  XRGB1555,  // 16-bit, 5-5-5 (GDI's 16-bit DIB default)
  ARGB1555,  // texture with 1-bit alpha
  ARGB4444,  // texture with 4-bit alpha
  XRGB8888,  // 32-bit display format
  ARGB8888,  // texture with 8-bit alpha
  RGB888,    // 24-bit (DIBs only)
  Z16,       // 16-bit depth
  DuDv88,    // bump map: signed du, dv bytes
  L6V5U5,    // bump map with luminance
};

inline int PixelKind_Bytes(PixelKind k) {
  switch (k) {
    case PixelKind::Pal8: return 1;
    case PixelKind::RGB888: return 3;
    case PixelKind::XRGB8888:
    case PixelKind::ARGB8888: return 4;
    case PixelKind::Unknown: return 0;
    default: return 2;
  }
}

struct PixelView {
  uint8_t* bits = nullptr;  // first byte of row 0 (top row)
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;        // bytes from one row to the next; never assume width * bytes
  PixelKind kind = PixelKind::Unknown;

  uint8_t* Row(int y) const { return bits + (ptrdiff_t)y * pitch; }
  bool Valid() const { return bits && width > 0 && height > 0 && kind != PixelKind::Unknown; }
};

// Pixel memory is read and written through memcpy: pitches and offsets need not be aligned.
namespace px {

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Narrow channels widen to 8 bits by repeating their top bits, so narrowing back by truncation
// is exact (565 -> 888 -> 565).
inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Widen4(uint32_t v) { return (v << 4) | v; }

// One pixel of a direct-colour kind as 0x00RRGGBB (alpha dropped); 0 for kinds without colour
// channels of their own (palettes, depth, bump maps).
inline uint32_t DirectToXrgb(PixelKind kind, const uint8_t* p) {
  switch (kind) {
    case PixelKind::RGB565: {
      uint32_t v = Load16(p);
      return (Widen5(v >> 11) << 16) | (Widen6((v >> 5) & 63) << 8) | Widen5(v & 31);
    }
    case PixelKind::XRGB1555:
    case PixelKind::ARGB1555: {
      uint32_t v = Load16(p);
      return (Widen5((v >> 10) & 31) << 16) | (Widen5((v >> 5) & 31) << 8) | Widen5(v & 31);
    }
    case PixelKind::ARGB4444: {
      uint32_t v = Load16(p);
      return (Widen4((v >> 8) & 15) << 16) | (Widen4((v >> 4) & 15) << 8) | Widen4(v & 15);
    }
    case PixelKind::XRGB8888:
    case PixelKind::ARGB8888: return Load32(p) & 0xFFFFFF;
    case PixelKind::RGB888: return ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    default: return 0;
  }
}

}  // namespace px

// Pixel arithmetic shared by the rasteriser's general pipeline and its compiled spans: texel
// formats, filtering, texture operations, tests and blend factors, all with the same rounding.
#pragma once

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "platform/d3d/raster.h"

// Works out the colour of single pixels on packed 32-bit ARGB values. Shade runs a pixel through
// its texture stages: Sample reads texels by way of Address and Fetch, Arg picks the operands and
// Op combines them, after which specular is added and alpha tested. Blend, which Shade does not
// call, merges a source colour with a destination colour. UnpackInline and PackInline convert
// between surface formats and ARGB. The functions share no state, but a bump stage in Shade alters
// the coordinates in the PixelIn passed to it.
#define QN_ALWAYS_INLINE __attribute__((always_inline))

namespace d3d {
namespace pix {

// Round-to-nearest a × b / 255 for 8-bit channels.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  // Replaces the division with shifts and is meant for products up to 255 × 255: 65025 + 128 =
  // 65153, plus 254 is 65407, and the top byte is 255.
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// Channel 0 is blue, 1 green, 2 red and 3 alpha.
inline uint32_t Ch(uint32_t c, int i) { return (c >> (i * 8)) & 0xFF; }

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Channel-wise a × b / 255 of two packed ARGB colours.
inline uint32_t Modulate(uint32_t x, uint32_t y);

inline int64_t FloorToInt(float t) {
  if (!(t > -1e15f && t < 1e15f)) return 0;  // NaN and absurd coordinates read texel 0
  // The cast truncates towards zero, so a negative fraction ends up one too high: -0.25 becomes 0,
  // which is greater than t, and -1 is returned. The range check above keeps the cast within 64
  // bits.
  int64_t i = (int64_t)t;
  return (float)i > t ? i - 1 : i;
}

// The 8-bit filter weight of t's fraction above i; NaN and strays pinned to 0..255.
inline uint32_t Weight(float t, float i) {
  // A t of 3.75 above 3 gives 192. The cap at 255 means the lower texel always keeps some weight
  // in Lerp, which Sample's key test relies on.
  __m128 v = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(t), _mm_set_ss(i)), _mm_set_ss(256.0f));
  v = _mm_max_ss(_mm_min_ss(v, _mm_set_ss(255.0f)), _mm_set_ss(0.0f));  // NaN takes a bound
  return (uint32_t)_mm_cvttss_si32(v);
}

// Maps any texel index into 0..n-1; n must be positive.
inline int Address(int64_t i, int n, uint8_t mode) {
  switch (mode) {
    case 3:  // clamp
      return i < 0 ? 0 : (i >= n ? n - 1 : (int)i);
    case 2: {  // mirror
      // The pattern repeats every 2n texels, with the second half running backwards. For n = 4,
      // index 5 gives 8 - 1 - 5 = 2, and -1 becomes 7 and then 0. The remainder keeps the sign of
      // i, hence the correction.
      int64_t p = i % (2 * (int64_t)n);
      if (p < 0) p += 2 * (int64_t)n;
      return p < n ? (int)p : (int)(2 * (int64_t)n - 1 - p);
    }
    default: {  // wrap (border is not offered)
      // Masking is right for negative indices as well: -1 & 7 is 7. Other sizes need the remainder
      // and a sign correction, so -1 with n = 6 gives 5.
      if ((n & (n - 1)) == 0) return (int)(i & (n - 1));
      int64_t p = i % n;
      return (int)(p < 0 ? p + n : p);
    }
  }
}


// ---- pixel formats ----

inline uint32_t UnpackInline(PixelKind kind, uint32_t raw) {
  switch (kind) {
    case PixelKind::RGB565: {
      uint32_t r = (raw >> 11) & 31, g = (raw >> 5) & 63, b = raw & 31;
      // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 | 7 =
      // 255, and 0 stays 0.
      return Argb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    case PixelKind::XRGB1555:
    case PixelKind::ARGB1555: {
      uint32_t r = (raw >> 10) & 31, g = (raw >> 5) & 31, b = raw & 31;
      uint32_t a = kind == PixelKind::XRGB1555 || (raw & 0x8000) ? 255 : 0;
      return Argb(a, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case PixelKind::ARGB4444:
      // Times 17 repeats the four bits, so 15 gives 255 and 8 gives 136.
      return Argb(((raw >> 12) & 15) * 17, ((raw >> 8) & 15) * 17, ((raw >> 4) & 15) * 17,
                  (raw & 15) * 17);
    case PixelKind::XRGB8888:
    // The unused top byte is overwritten so that these formats always read as opaque.
    case PixelKind::RGB888: return raw | 0xFF000000u;
    case PixelKind::ARGB8888: return raw;
    case PixelKind::DuDv88:  // du and dv biased into red and green, so filtering stays unsigned
      // A signed 0 becomes 128, -128 becomes 0 and 127 becomes 255; Shade takes the 128 off again.
      return Argb(255, ((raw & 0xFF) + 128) & 0xFF, (((raw >> 8) & 0xFF) + 128) & 0xFF, 128);
    default: return 0xFFFFFFFFu;
  }
}

// Drops the low bits without rounding. A colour unpacked from the same format therefore packs back
// to the same bits, since the repeated bits fall away. Kinds without a case give 0.
inline uint32_t PackInline(PixelKind kind, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (kind) {
    case PixelKind::RGB565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelKind::XRGB1555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelKind::ARGB1555:
      // One bit of alpha is left, set from the halfway value 128 upwards.
      return (a >= 128 ? 0x8000u : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelKind::ARGB4444: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case PixelKind::XRGB8888:
    case PixelKind::RGB888: return c & 0x00FFFFFFu;
    case PixelKind::ARGB8888: return c;
    default: return 0;
  }
}

// A quantity linear in x and y, with a0 its value at (0, 0). With a0 10, dx 2 and dy -1 the value
// at (3, 4) is 12.
struct Plane {
  double a0 = 0, dx = 0, dy = 0;
  double At(double x, double y) const { return a0 + dx * x + dy * y; }
};

// What sampling one texel gave: colour and whether the colour key removed it.
struct Texel {
  uint32_t argb;
  bool keyed;
};

inline Texel Fetch(const RasterTexture& t, int x, int y, bool useKey) {
  uint32_t raw = ReadRaw(t.view, x, y);
  // The key is compared with the raw value, before unpacking, so its bounds are in the surface's
  // own format; both ends are included. A keyed texel carries colour 0, which matters when it is
  // filtered with its neighbours.
  if (useKey && t.hasKey && raw >= t.keyLow && raw <= t.keyHigh) return {0, true};
  return {UnpackInline(t.view.kind, raw), false};
}

// Rounded to nearest: truncation would darken every filtered texel by half a level.
QN_ALWAYS_INLINE inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {  // f 0..256
  // Handles two channels per multiplication, each in its own 16-bit lane. The largest lane value,
  // 255 × 256 + 128 = 65408, does not carry into the next. Mixing 10 and 20 with f = 64 gives
  // 12.5, rounded to 13.
  uint32_t rb = (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * (256 - f) + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) >> 8) &
                0x00FF00FFu;
  return rb | (ag << 8);
}

// Samples a stage's texture; false when the colour key removed the sample.
inline bool Sample(const RasterTexture& t, float u, float v, bool linear, uint8_t au, uint8_t av,
                   bool useKey, uint32_t* out) {
  const int w = t.view.width, h = t.view.height;
  float tu = u * (float)w, tv = v * (float)h;
  if (!linear) {
    // On failure out has still been written, so callers must go by the return value.
    Texel c = Fetch(t, Address(FloorToInt(tu), w, au), Address(FloorToInt(tv), h, av), useKey);
    *out = c.argb;
    return !c.keyed;
  }
  // Texel centres lie at half positions: with width 4, u = 0.625 gives 2.5, less 0.5 is 2, so
  // texel 2 is read with no share of its neighbour.
  tu -= 0.5f;
  tv -= 0.5f;
  int64_t iu = FloorToInt(tu), iv = FloorToInt(tv);
  uint32_t fu = Weight(tu, (float)iu), fv = Weight(tv, (float)iv);
  // Each neighbour is addressed on its own, so past the last column the filter picks up column 0
  // when wrapping and repeats the last one when clamping.
  int x0 = Address(iu, w, au), x1 = Address(iu + 1, w, au);
  int y0 = Address(iv, h, av), y1 = Address(iv + 1, h, av);
  // c00 always has some weight, so its key flag counts unconditionally below, while the others
  // count only where their weight is not zero. A partly keyed sample survives and fades towards
  // transparent black.
  Texel c00 = Fetch(t, x0, y0, useKey), c10 = Fetch(t, x1, y0, useKey);
  Texel c01 = Fetch(t, x0, y1, useKey), c11 = Fetch(t, x1, y1, useKey);
  // Dropped when every texel that carries weight is a key texel.
  if (c00.keyed && (c10.keyed || fu == 0) && (c01.keyed || fv == 0) &&
      (c11.keyed || fu == 0 || fv == 0))
    return false;
  *out = Lerp(Lerp(c00.argb, c10.argb, fu), Lerp(c01.argb, c11.argb, fu), fv);
  return true;
}

// Codes follow D3DCMPFUNC; 8 and anything unknown let the value pass.
inline bool Compare(uint8_t func, uint32_t value, uint32_t ref) {
  switch (func) {
    case 1: return false;
    case 2: return value < ref;
    case 3: return value == ref;
    case 4: return value <= ref;
    case 5: return value > ref;
    case 6: return value != ref;
    case 7: return value >= ref;
    default: return true;
  }
}

inline uint32_t Arg(uint8_t arg, uint32_t current, uint32_t diffuse, uint32_t texel,
                    uint32_t spec, uint32_t factor) {
  uint32_t v;
  // The low four bits choose the source and the higher bits modify it: 0x22 is the texel's alpha
  // in all channels, 0x12 the inverted texel.
  switch (arg & 0x0F) {
    case 0: v = diffuse; break;
    case 1: v = current; break;
    case 2: v = texel; break;
    case 3: v = factor; break;
    case 4: v = spec; break;
    default: v = 0xFFFFFFFFu; break;
  }
  if (arg & 0x20) {  // alpha replicate
    // 0x80FF0000 becomes 0x80808080, so a colour operation can work with alpha.
    uint32_t a = v >> 24;
    v = Argb(a, a, a, a);
  }
  if (arg & 0x10) v = ~v;  // complement
  return v;
}

// One texture operation on all four channels; the caller keeps the channels it needs.
inline uint32_t Op(uint8_t op, uint32_t a1, uint32_t a2, uint32_t current, uint32_t diffuse,
                   uint32_t texel) {
  switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return Modulate(a1, a2);
    case 5:
    case 6: {
      // Scales the already rounded product and saturates each channel: 100 becomes 200 for the
      // doubling case, and 400, held at 255, for the other.
      uint32_t m = Modulate(a1, a2), r = 0, sh = op == 5 ? 1 : 2;
      for (int i = 0; i < 4; ++i) r |= std::min<uint32_t>(255, Ch(m, i) << sh) << (i * 8);
      return r;
    }
    case 7: {
      uint32_t r = 0;
      // Channels are added one by one, because a plain 32-bit sum would carry from one into the
      // next.
      for (int i = 0; i < 4; ++i) r |= std::min<uint32_t>(255, Ch(a1, i) + Ch(a2, i)) << (i * 8);
      return r;
    }
    case 8: {
      // The second operand acts as a signed offset around 128: 200 + 100 - 128 = 172.
      uint32_t r = 0;
      for (int i = 0; i < 4; ++i)
        r |= (uint32_t)std::clamp((int)Ch(a1, i) + (int)Ch(a2, i) - 128, 0, 255) << (i * 8);
      return r;
    }
    case 10: {
      uint32_t r = 0;
      for (int i = 0; i < 4; ++i)
        r |= (uint32_t)std::max((int)Ch(a1, i) - (int)Ch(a2, i), 0) << (i * 8);
      return r;
    }
    case 12:
    case 13: {
      // The weight comes from the alpha of the diffuse colour or of this stage's texel. The two
      // weights add up to 255, so the sum cannot overflow a channel and needs no clamp.
      uint32_t f = (op == 12 ? diffuse : texel) >> 24, r = 0;
      for (int i = 0; i < 4; ++i)
        r |= (Mul255(Ch(a1, i), f) + Mul255(Ch(a2, i), 255 - f)) << (i * 8);
      return r;
    }
    default: return current;  // bump mapping passes the colour on
  }
}

inline uint32_t Factor(uint8_t f, uint32_t src, uint32_t dst, int ch, bool isSrc) {
  uint32_t sa = src >> 24, da = dst >> 24;
  switch (f) {
    case 1: return 0;
    case 2: return 255;
    case 3: return Ch(src, ch);
    case 4: return 255 - Ch(src, ch);
    case 5: return sa;
    case 6: return 255 - sa;
    case 7: return da;
    case 8: return 255 - da;
    case 9: return Ch(dst, ch);
    case 10: return 255 - Ch(dst, ch);
    // With source alpha 200 and destination alpha 100 the factor is min(200, 155) = 155; the alpha
    // channel itself takes the full source.
    case 11: return ch == 3 ? 255 : std::min(sa, 255 - da);
    case 12: return isSrc ? sa : 255 - sa;
    case 13: return isSrc ? 255 - sa : sa;
    // Unknown codes amount to a plain overwrite: source in full, destination not at all.
    default: return isSrc ? 255 : 0;
  }
}

// Four channels at once in 16-bit lanes; the same rounding as Mul255.
QN_ALWAYS_INLINE inline __m128i Widen(uint32_t c) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c), _mm_setzero_si128()); }
QN_ALWAYS_INLINE inline uint32_t Narrow(__m128i v) { return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v)); }
// Lanes count as unsigned: 65025 + 128 + 254 = 65407 still fits in 16 bits, which is why the
// shifts must be logical ones.
QN_ALWAYS_INLINE inline __m128i Div255(__m128i t) {
  t = _mm_add_epi16(t, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
QN_ALWAYS_INLINE inline uint32_t Modulate4(uint32_t x, uint32_t y) { return Narrow(Div255(_mm_mullo_epi16(Widen(x), Widen(y)))); }
// round((src × a + dst × (255 - a)) / 255) per channel.
QN_ALWAYS_INLINE inline uint32_t AlphaBlend(uint32_t src, uint32_t dst) {
  // The same weight goes into all four lanes, so alpha is blended like the colours. With alpha
  // 128, 200 over 100 gives (25600 + 12700) / 255, rounded to 150. As the weights sum to 255, the
  // total fits its lane.
  __m128i a = _mm_set1_epi16((short)(src >> 24)), na = _mm_set1_epi16((short)(255 - (src >> 24)));
  return Narrow(Div255(_mm_add_epi16(_mm_mullo_epi16(Widen(src), a), _mm_mullo_epi16(Widen(dst), na))));
}
// min(255, src × a / 255 + dst) per channel.
QN_ALWAYS_INLINE inline uint32_t AddBlend(uint32_t src, uint32_t dst) {
  __m128i a = _mm_set1_epi16((short)(src >> 24));
  // The source is scaled and narrowed to bytes first, so that the addition can saturate: 200 at
  // alpha 128 gives 100, and onto 180 that stops at 255.
  __m128i m = _mm_packus_epi16(Div255(_mm_mullo_epi16(Widen(src), a)), _mm_setzero_si128());
  return (uint32_t)_mm_cvtsi128_si32(_mm_adds_epu8(m, _mm_cvtsi32_si128((int)dst)));
}

// Defined down here because it needs the SSE helpers; Op, further up, uses the forward
// declaration.
inline uint32_t Modulate(uint32_t x, uint32_t y) { return Modulate4(x, y); }

inline uint32_t Blend(const RasterState& s, uint32_t src, uint32_t dst) {
  uint8_t sf = s.srcBlend, df = s.dstBlend;
  if (sf == 12) df = 13;  // both-source factors decide the destination too
  else if (sf == 13) df = 12;
  // The common pairs first: alpha and additive.
  if (sf == 5 && df == 6) return AlphaBlend(src, dst);
  if (sf == 5 && df == 2) return AddBlend(src, dst);
  uint32_t r = 0;
  // Each product is rounded on its own before the sum is capped. Factors are fetched per channel
  // because the colour-based ones differ between channels.
  for (int i = 0; i < 4; ++i) {
    uint32_t v = Mul255(Ch(src, i), Factor(sf, src, dst, i, true)) +
                 Mul255(Ch(dst, i), Factor(df, src, dst, i, false));
    r |= std::min<uint32_t>(255, v) << (i * 8);
  }
  return r;
}

inline int ClampByte(int64_t fixed16) {  // rounded to nearest
  // The input has 16 fractional bits and 0x8000 is one half: 0x648000, or 100.5, gives 101.
  int64_t v = (fixed16 + 0x8000) >> 16;
  return v < 0 ? 0 : (v > 255 ? 255 : (int)v);
}


// ---- the general pixel pipeline ----

struct PixelIn {
  uint32_t diffuse, specular;
  // Indexed by stage, then u or v.
  float uv[2][2];
  uint16_t z;
};

// Shades one pixel; false when the colour key or the alpha test drops it.
inline bool Shade(const RasterState& s, const bool linear[2], PixelIn& in, uint32_t* out) {
  // current holds the result of the stage before. With no stages at all the diffuse colour is the
  // result.
  uint32_t current = in.diffuse;
  // stageCount may be at most 2, the number of entries in uv and linear.
  for (int t = 0; t < s.stageCount; ++t) {
    const RasterStage& st = s.stage[t];
    // A stage without a texture sees opaque white, which leaves the other operand of a modulate
    // unchanged.
    uint32_t texel = 0xFFFFFFFFu;
    if (st.texture) {
      if (!Sample(*st.texture, in.uv[t][0], in.uv[t][1], linear[t], st.addressU, st.addressV,
                  s.colorKey, &texel))
        return false;
    }
    if (st.colorOp == 22 || st.colorOp == 23) {  // bump: offsets the next stage's coordinates
      // Must happen before the next stage samples. The check on t + 1 keeps the write inside uv
      // when the bump stage is the last.
      if (st.texture && st.texture->view.kind == PixelKind::DuDv88 && t + 1 < 2) {
        // Red holds du and green dv: 192 gives 0.5, 128 gives no shift. With bump[0] at 0.1, that
        // 0.5 moves u by 0.05.
        float du = ((float)Ch(texel, 2) - 128.0f) / 128.0f;
        float dv = ((float)Ch(texel, 1) - 128.0f) / 128.0f;
        in.uv[t + 1][0] += st.bump[0] * du + st.bump[2] * dv;
        in.uv[t + 1][1] += st.bump[1] * du + st.bump[3] * dv;
      }
    }
    uint32_t c1 = Arg(st.colorArg1, current, in.diffuse, texel, in.specular, s.textureFactor);
    uint32_t c2 = Arg(st.colorArg2, current, in.diffuse, texel, in.specular, s.textureFactor);
    // For a bump stage Op returns current, so the colour passes through unchanged.
    uint32_t color = Op(st.colorOp, c1, c2, current, in.diffuse, texel) & 0x00FFFFFFu;
    uint32_t alpha;
    // Colour and alpha are combined separately; alphaOp 1 keeps the alpha of the stage before.
    if (st.alphaOp == 1) {
      alpha = current & 0xFF000000u;
    } else {
      uint32_t a1 = Arg(st.alphaArg1, current, in.diffuse, texel, in.specular, s.textureFactor);
      uint32_t a2 = Arg(st.alphaArg2, current, in.diffuse, texel, in.specular, s.textureFactor);
      alpha = Op(st.alphaOp, a1, a2, current, in.diffuse, texel) & 0xFF000000u;
    }
    current = color | alpha;
  }
  // Specular goes on after all stages, so textures do not dim it, and alpha keeps its value for
  // the test below.
  if (s.specular) {
    uint32_t r = current & 0xFF000000u;
    for (int i = 0; i < 3; ++i)
      r |= std::min<uint32_t>(255, Ch(current, i) + Ch(in.specular, i)) << (i * 8);
    current = r;
  }
  // Tests the final alpha. A dropped pixel leaves out unwritten.
  if (s.alphaTest && !Compare(s.alphaFunc, current >> 24, s.alphaRef)) return false;
  *out = current;
  return true;
}


}  // namespace pix
}  // namespace d3d

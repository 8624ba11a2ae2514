// The compiled spans: a single-stage loop specialised on target, texel format, filter, blend pair
// and depth test, and a loop for two stages and bump mapping; both finish a pixel (specular, alpha
// test, blend, store, depth write) exactly as the general pipeline does. Included once per
// instruction-set family and target kind (span_sse2_*.cpp, span_avx2_*.cpp), each copy private to
// its file, so that the loops compile in parallel.
#pragma once

#include <atomic>
#include <vector>

#include "platform/d3d/d3dtypes.h"
#include "platform/d3d/pixel_ops.h"
#include "platform/d3d/span.h"

namespace d3d {

using namespace pix;

namespace {

template <PixelKind K>
inline uint32_t Load(const uint8_t* row, int x) {
  if constexpr (K != PixelKind::XRGB8888 && K != PixelKind::ARGB8888) {
    uint16_t w;
    memcpy(&w, row + x * 2, 2);
    return w;
  } else {
    uint32_t d;
    memcpy(&d, row + x * 4, 4);
    return d;
  }
}

template <PixelKind K>
inline void Store(uint8_t* row, int x, uint32_t raw) {
  if constexpr (K != PixelKind::XRGB8888 && K != PixelKind::ARGB8888) {
    uint16_t w = (uint16_t)raw;
    memcpy(row + x * 2, &w, 2);
  } else {
    memcpy(row + x * 4, &raw, 4);
  }
}

// floor(t) for texel indices: NaN and huge values are pinned first, so the conversion is defined.
QN_ALWAYS_INLINE inline int32_t FloorIndex(float t) {
  __m128 v = _mm_min_ss(_mm_set_ss(t), _mm_set_ss(1073741824.0f));  // NaN takes the bound
  v = _mm_max_ss(v, _mm_set_ss(-1073741824.0f));
  int32_t i = _mm_cvttss_si32(v);
  return (float)i > _mm_cvtss_f32(v) ? i - 1 : i;
}

// One texel coordinate on an axis: a mask for wrapped powers of two, else the general rule.
struct Axis {
  int n;
  int mask;  // -1 when the general rule applies
  uint8_t mode;
  int operator()(int32_t i) const { return mask >= 0 ? (i & mask) : Address(i, n, mode); }
};

// Bilinear filter of four texels (bytes of t00, t10, t01, t11) into 16-bit lanes 0..3; the same
// results as Lerp(Lerp, Lerp).
QN_ALWAYS_INLINE inline __m128i Bilinear16(__m128i quad, uint32_t fu, uint32_t fv) {
  const __m128i zero = _mm_setzero_si128();
  __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16((short)(256 - fu)), _mm_set1_epi16((short)fu));
  __m128i top = _mm_mullo_epi16(_mm_unpacklo_epi8(quad, zero), w);
  __m128i bot = _mm_mullo_epi16(_mm_unpackhi_epi8(quad, zero), w);
  const __m128i half = _mm_set1_epi16(128);
  top = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), half), 8);
  bot = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(bot, _mm_srli_si128(bot, 8)), half), 8);
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16((short)(256 - fv))),
                            _mm_mullo_epi16(bot, _mm_set1_epi16((short)fv)));
  return _mm_srli_epi16(_mm_add_epi16(v, half), 8);
}

// Eight 4444 texels (16-bit lanes of raw) widened to 8888 bytes, texels 0-3 in *lo and 4-7 in
// *hi: each nibble n becomes n × 17.
QN_ALWAYS_INLINE inline void Expand4444x8(__m128i raw, __m128i* lo, __m128i* hi) {
  const __m128i m = _mm_set1_epi16(0x0F0F);
  const __m128i l = _mm_and_si128(raw, m), h = _mm_and_si128(_mm_srli_epi16(raw, 4), m);  // b r, g a
  const __m128i a = _mm_unpacklo_epi8(l, h), b = _mm_unpackhi_epi8(l, h);
  *lo = _mm_or_si128(a, _mm_slli_epi16(a, 4));
  *hi = _mm_or_si128(b, _mm_slli_epi16(b, 4));
}
QN_ALWAYS_INLINE inline __m128i Expand4444x4(__m128i raw) {
  __m128i lo, hi;
  Expand4444x8(raw, &lo, &hi);
  return lo;
}

// 16-bit texels expanded by table: one load instead of a dozen shifts and multiplies per texel.
template <PixelKind K>
const uint32_t* ExpandTable() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(65536);
    for (uint32_t i = 0; i < 65536; ++i) t[i] = UnpackInline(K, i);
    return t;
  }();
  return table.data();
}

template <PixelKind K>
constexpr bool kWide = K == PixelKind::XRGB8888 || K == PixelKind::ARGB8888;

// 565 is widened with shifts: its table would be read at random (targets, large textures) and
// miss the cache more than the arithmetic costs.
template <PixelKind K>
constexpr bool kByTable = !kWide<K> && K != PixelKind::RGB565;

template <PixelKind K>
QN_ALWAYS_INLINE inline uint32_t Expand(const uint32_t* table, uint32_t raw) {
  if constexpr (!kByTable<K>) return UnpackInline(K, raw);
  else return table[raw & 0xFFFF];
}

// Eight 565 texels (16-bit lanes of raw) widened to 8888 bytes with alpha 255, texels 0-3 in *lo
// and 4-7 in *hi.
QN_ALWAYS_INLINE inline void Expand565x8(__m128i raw, __m128i* lo, __m128i* hi) {
  const __m128i m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(0x3F);
  __m128i r = _mm_and_si128(_mm_srli_epi16(raw, 11), m5), g = _mm_and_si128(_mm_srli_epi16(raw, 5), m6);
  __m128i b = _mm_and_si128(raw, m5);
  r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
  g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
  b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
  const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b), ar = _mm_or_si128(r, _mm_set1_epi16((short)0xFF00));
  *lo = _mm_unpacklo_epi16(gb, ar);
  *hi = _mm_unpackhi_epi16(gb, ar);
}
QN_ALWAYS_INLINE inline __m128i Expand565x4(__m128i raw) {
  __m128i lo, hi;
  Expand565x8(raw, &lo, &hi);
  return lo;
}

// Blend pairs with a loop of their own; the rest take the general factor rule.
enum BlendMode { kOpaque, kAlpha, kAdditive, kOneOne, kDarken, kFactors, kBlendModes };

int BlendModeOf(const RasterState& s) {
  if (!s.blend) return kOpaque;
  const uint8_t sf = s.srcBlend, df = s.dstBlend;
  if (sf == D3DBLEND_ONE && df == D3DBLEND_ZERO) return kOpaque;
  if (sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA) return kAlpha;
  if (sf == D3DBLEND_SRCALPHA && df == D3DBLEND_ONE) return kAdditive;
  if (sf == D3DBLEND_ONE && df == D3DBLEND_ONE) return kOneOne;
  if (sf == D3DBLEND_ZERO && df == D3DBLEND_INVSRCCOLOR) return kDarken;
  return kFactors;
}

// What a span has ready for one pixel that passed the depth test and was not keyed away: the
// stages' result in 16-bit lanes (b g r a), to be finished exactly as the general pipeline does.
template <PixelKind T, int kBlend>
QN_ALWAYS_INLINE inline void Finish(const RasterState& s, const uint32_t* tlut, __m128i c, bool spec,
                                    __m128i spec16, uint8_t* row, int x, uint8_t* zrow, uint16_t z) {
  if (spec) c = _mm_min_epi16(_mm_add_epi16(c, spec16), _mm_set1_epi16(255));
  if (s.alphaTest && !Compare(s.alphaFunc, (uint32_t)_mm_extract_epi16(c, 3), s.alphaRef)) return;
  if constexpr (kBlend != kOpaque) {
    const __m128i dst = Widen(Expand<T>(tlut, Load<T>(row, x)));
    const __m128i n255 = _mm_set1_epi16(255);
    if constexpr (kBlend == kAlpha) {
      const __m128i sa = _mm_shufflelo_epi16(c, 0xFF);
      c = Div255(_mm_add_epi16(_mm_mullo_epi16(c, sa), _mm_mullo_epi16(dst, _mm_sub_epi16(n255, sa))));
    } else if constexpr (kBlend == kAdditive) {
      const __m128i sa = _mm_shufflelo_epi16(c, 0xFF);
      c = _mm_min_epi16(_mm_add_epi16(Div255(_mm_mullo_epi16(c, sa)), dst), n255);
    } else if constexpr (kBlend == kOneOne) {
      c = _mm_min_epi16(_mm_add_epi16(c, dst), n255);
    } else if constexpr (kBlend == kDarken) {
      c = Div255(_mm_mullo_epi16(dst, _mm_sub_epi16(n255, c)));
    } else {
      c = Widen(Blend(s, Narrow(c), Narrow(dst)));
    }
  }
  Store<T>(row, x, PackInline(T, Narrow(c)));
  if (zrow) memcpy(zrow + x * 2, &z, 2);
}

// Four pixels of a row (x .. x + 3) as Finish does them one by one, specular already added: c holds
// pixels 0-1 and 2-3 in 16-bit lanes; pass has a bit per pixel that passed the depth test.
template <PixelKind T, int kBlend>
QN_ALWAYS_INLINE inline void FinishQuad(const RasterState& s, __m128i* c, unsigned pass, uint8_t* row, int x,
                                        uint8_t* zrow, const uint16_t* z) {
  if (s.alphaTest)
    for (int k = 0; k < 4; ++k)
      if (pass >> k & 1) {
        const uint32_t alpha = (uint32_t)(k & 1 ? _mm_extract_epi16(c[k >> 1], 7) : _mm_extract_epi16(c[k >> 1], 3));
        if (!Compare(s.alphaFunc, alpha, s.alphaRef)) pass &= ~(1u << k);
      }
  if (!pass) return;
  if constexpr (kBlend != kOpaque) {
    __m128i dst;
    if constexpr (T == PixelKind::RGB565) {
      dst = Expand565x4(_mm_loadl_epi64((const __m128i*)(row + x * 2)));
    } else {
      memcpy(&dst, row + x * 4, 16);
      if constexpr (T == PixelKind::XRGB8888) dst = _mm_or_si128(dst, _mm_set1_epi32((int)0xFF000000u));
    }
    const __m128i zero = _mm_setzero_si128(), n255 = _mm_set1_epi16(255);
    for (int h = 0; h < 2; ++h) {
      const __m128i d = h ? _mm_unpackhi_epi8(dst, zero) : _mm_unpacklo_epi8(dst, zero);
      if constexpr (kBlend == kAlpha || kBlend == kAdditive) {
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c[h], 0xFF), 0xFF);
        if constexpr (kBlend == kAlpha)
          c[h] = Div255(_mm_add_epi16(_mm_mullo_epi16(c[h], sa), _mm_mullo_epi16(d, _mm_sub_epi16(n255, sa))));
        else
          c[h] = _mm_min_epi16(_mm_add_epi16(Div255(_mm_mullo_epi16(c[h], sa)), d), n255);
      } else if constexpr (kBlend == kOneOne) {
        c[h] = _mm_min_epi16(_mm_add_epi16(c[h], d), n255);
      } else if constexpr (kBlend == kDarken) {
        c[h] = Div255(_mm_mullo_epi16(d, _mm_sub_epi16(n255, c[h])));
      } else {
        const __m128i b0 = Widen(Blend(s, Narrow(c[h]), Narrow(d)));
        const __m128i b1 = Widen(Blend(s, Narrow(_mm_srli_si128(c[h], 8)), Narrow(_mm_srli_si128(d, 8))));
        c[h] = _mm_unpacklo_epi64(b0, b1);
      }
    }
  }
  const __m128i px = _mm_packus_epi16(c[0], c[1]);  // four 8888 pixels
  if constexpr (T == PixelKind::RGB565) {
    const __m128i r = _mm_slli_epi32(_mm_srli_epi32(_mm_and_si128(px, _mm_set1_epi32(0xF80000)), 19), 11);
    const __m128i g = _mm_slli_epi32(_mm_srli_epi32(_mm_and_si128(px, _mm_set1_epi32(0xFC00)), 10), 5);
    const __m128i b = _mm_srli_epi32(_mm_and_si128(px, _mm_set1_epi32(0xF8)), 3);
    __m128i v = _mm_or_si128(_mm_or_si128(r, g), b);
    v = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16), v);  // low halves, sign-safe
    if (pass == 15) {
      _mm_storel_epi64((__m128i*)(row + x * 2), v);
    } else {
      alignas(16) uint16_t p[8];
      _mm_store_si128((__m128i*)p, v);
      for (int k = 0; k < 4; ++k)
        if (pass >> k & 1) memcpy(row + (x + k) * 2, &p[k], 2);
    }
  } else {
    __m128i v = px;
    if constexpr (T == PixelKind::XRGB8888) v = _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF));
    if (pass == 15) {
      memcpy(row + x * 4, &v, 16);
    } else {
      alignas(16) uint32_t p[4];
      _mm_store_si128((__m128i*)p, v);
      for (int k = 0; k < 4; ++k)
        if (pass >> k & 1) memcpy(row + (x + k) * 4, &p[k], 4);
    }
  }
  if (zrow)
    for (int k = 0; k < 4; ++k)
      if (pass >> k & 1) memcpy(zrow + (x + k) * 2, &z[k], 2);
}

// Colour lanes in 16.16 fixed point, rounded and clamped to 0..255 as ClampByte does.
QN_ALWAYS_INLINE inline __m128i Bytes16(__m128i fixed) {
  __m128i v = _mm_srai_epi32(_mm_add_epi32(fixed, _mm_set1_epi32(0x8000)), 16);
  v = _mm_packs_epi32(v, _mm_setzero_si128());
  return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(255)), _mm_setzero_si128());
}

// A span's diffuse and specular colours and their steps in 16.16 lanes (b g r a; specular alpha 0).
inline void ColourLanes(const SpanArgs& a, __m128i* col, __m128i* colDx, __m128i* sp, __m128i* spDx) {
  *col = _mm_set_epi32((int)a.col[3], (int)a.col[2], (int)a.col[1], (int)a.col[0]);
  *colDx = _mm_set_epi32((int)a.colDx[3], (int)a.colDx[2], (int)a.colDx[1], (int)a.colDx[0]);
  *sp = _mm_set_epi32(0, (int)a.spec[2], (int)a.spec[1], (int)a.spec[0]);
  *spDx = _mm_set_epi32(0, (int)a.specDx[2], (int)a.specDx[1], (int)a.specDx[0]);
}

// The depth of a pixel and whether it passes; zrowWrite is the row to write it to, or null.
struct DepthRow {
  uint8_t* row = nullptr;
  uint8_t* write = nullptr;
  uint8_t func = 4;
  QN_ALWAYS_INLINE bool Pass(int x, int64_t zf, uint16_t* z) const {
    int64_t zi = (zf + 16384) >> 15;
    *z = (uint16_t)(zi < 0 ? 0 : (zi > 65535 ? 65535 : zi));
    uint16_t zold;
    memcpy(&zold, row + x * 2, 2);
    return func == D3DCMP_LESSEQUAL ? *z <= zold : Compare(func, *z, zold);
  }
};

template <bool kZ>
DepthRow DepthOf(const SpanArgs& a) {
  DepthRow d;
  if (kZ) {
    d.row = a.zv->Row(a.y);
    d.write = a.s->zWrite ? d.row : nullptr;
    d.func = a.s->zFunc;
  }
  return d;
}

// Four texels of a row, expanded to 8888 bytes (lanes 0..3).
template <PixelKind X>
QN_ALWAYS_INLINE inline __m128i Texels4(const uint8_t* const* row, const int32_t* x, const uint32_t* lut) {
  if constexpr (X == PixelKind::ARGB4444 || X == PixelKind::RGB565) {
    uint32_t r0 = Load<X>(row[0], x[0]), r1 = Load<X>(row[1], x[1]), r2 = Load<X>(row[2], x[2]), r3 = Load<X>(row[3], x[3]);
    const __m128i raw = _mm_set_epi32(0, 0, (int)(r2 | r3 << 16), (int)(r0 | r1 << 16));
    if constexpr (X == PixelKind::RGB565) return Expand565x4(raw);
    else return Expand4444x4(raw);
  } else {
    return _mm_set_epi32((int)Expand<X>(lut, Load<X>(row[3], x[3])), (int)Expand<X>(lut, Load<X>(row[2], x[2])),
                         (int)Expand<X>(lut, Load<X>(row[1], x[1])), (int)Expand<X>(lut, Load<X>(row[0], x[0])));
  }
}

// FloorIndex and Weight of four texel coordinates, lane by lane the scalar operations.
QN_ALWAYS_INLINE inline void FloorWeight4(__m128 t, __m128i* index, __m128i* weight) {
  const __m128 cl = _mm_max_ps(_mm_min_ps(t, _mm_set1_ps(1073741824.0f)), _mm_set1_ps(-1073741824.0f));
  __m128i i = _mm_cvttps_epi32(cl);
  i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), cl)));
  __m128 w = _mm_mul_ps(_mm_sub_ps(t, _mm_cvtepi32_ps(i)), _mm_set1_ps(256.0f));
  w = _mm_max_ps(_mm_min_ps(w, _mm_set1_ps(255.0f)), _mm_setzero_ps());
  *index = i;
  *weight = _mm_cvttps_epi32(w);
}

// The left and right texels of four pixels in 16-bit rows of a wrapped power-of-two texture
// (last = width - 1), expanded to 8888 bytes: one 32-bit load per pair where the two lie side by
// side, which is everywhere but at the wrap.
template <PixelKind X>
QN_ALWAYS_INLINE inline void TexelPairs4(const uint8_t* const* row, const int32_t* x, int last, __m128i* left,
                                         __m128i* right) {
  uint32_t p[4];
  for (int k = 0; k < 4; ++k) {
    if (x[k] < last) memcpy(&p[k], row[k] + x[k] * 2, 4);
    else p[k] = Load<X>(row[k], x[k]) | Load<X>(row[k], 0) << 16;
  }
  const __m128i v = _mm_set_epi32((int)p[3], (int)p[2], (int)p[1], (int)p[0]);
  const __m128i raw = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16), _mm_srai_epi32(v, 16));
  if constexpr (X == PixelKind::ARGB4444) Expand4444x8(raw, left, right);
  else Expand565x8(raw, left, right);
}


// Bilinear filter of two pixels at once (16-bit lanes, pixel 0 low): the arithmetic of
// Bilinear16, lane for lane.
QN_ALWAYS_INLINE inline __m128i BilinearPair(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i nfu,
                                             __m128i fu, __m128i nfv, __m128i fv) {
  const __m128i half = _mm_set1_epi16(128);
  __m128i top = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(tl, nfu), _mm_mullo_epi16(tr, fu)), half), 8);
  __m128i bot = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(bl, nfu), _mm_mullo_epi16(br, fu)), half), 8);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, nfv), _mm_mullo_epi16(bot, fv)), half), 8);
}

// Where a single stage takes each lane group from: the texel, the diffuse colour, or both
// modulated. A lane forced to 255 before the modulation leaves the other factor as it is.
enum LaneSource { kFromTexture, kFromDiffuse, kModulated };

// Two families of the same loops: compiled for SSE2 (every x86-64) and for AVX2, chosen at run
// time. The arithmetic is the same integer and single-precision operations lane for lane (no
// fused multiply-add), so both draw the same bytes.
enum Family { kSse2, kAvx2 };

}  // namespace
}  // namespace d3d

#include "platform/d3d/span_wide.h"

namespace d3d {
namespace {

// One stage, or none: X is the texel format, Unknown for an unbound texture (white) or no stage.
template <int F, PixelKind T, PixelKind X, bool Linear, int kBlend, bool kZ>
QN_ALWAYS_INLINE inline void FastSpan(const SpanArgs& a) {
  constexpr bool kTextured = X != PixelKind::Unknown;
  const uint32_t* lut = kByTable<X> && kTextured ? ExpandTable<X>() : nullptr;
  const uint32_t* tlut = kByTable<T> ? ExpandTable<T>() : nullptr;
  const RasterState& s = *a.s;
  const RasterStage& st = s.stage[0];
  static const RasterTexture kNone{};
  const RasterTexture& tex = kTextured ? *st.texture : kNone;
  const PixelView& tv = tex.view;
  const int tw = tv.width, th = tv.height;
  const float ftw = (float)tw, fth = (float)th;
  const bool useKey = kTextured && s.colorKey && tex.hasKey;
  const Axis ax{tw, (st.addressU == 1 && (tw & (tw - 1)) == 0) ? tw - 1 : -1, st.addressU};
  const Axis ay{th, (st.addressV == 1 && (th & (th - 1)) == 0) ? th - 1 : -1, st.addressV};
  auto source = [&](uint8_t op, uint8_t a1, uint8_t a2) {
    if (s.stageCount == 0 || op == D3DTOP_DISABLE) return kFromDiffuse;
    if (op == D3DTOP_MODULATE) return kModulated;
    uint8_t arg = op == D3DTOP_SELECTARG1 ? a1 : a2;
    return arg == D3DTA_TEXTURE ? kFromTexture : kFromDiffuse;
  };
  const LaneSource cs = source(st.colorOp, st.colorArg1, st.colorArg2);
  const LaneSource as = source(st.alphaOp, st.alphaArg1, st.alphaArg2);
  const short c255 = 255;
  const __m128i texOne = _mm_set_epi16(0, 0, 0, 0, as == kFromDiffuse ? c255 : 0, cs == kFromDiffuse ? c255 : 0,
                                       cs == kFromDiffuse ? c255 : 0, cs == kFromDiffuse ? c255 : 0);
  const __m128i diffOne = _mm_set_epi16(0, 0, 0, 0, as == kFromTexture ? c255 : 0, cs == kFromTexture ? c255 : 0,
                                        cs == kFromTexture ? c255 : 0, cs == kFromTexture ? c255 : 0);
  uint8_t* row = a.cv->Row(a.y);
  const DepthRow depth = DepthOf<kZ>(a);
  float rhw = a.rhw, uw = a.uw[0], vw = a.vw[0];
  const float rhwDx = a.rhwDx, uwDx = a.uwDx[0], vwDx = a.vwDx[0];
  const bool constantW = rhwDx == 0.0f;  // screen-space quads: one division per row
  const float w0 = 1.0f / rhw;
  // Screen-aligned spans keep v along the row (v + 0 is v): the texel rows and their weight are
  // the row's, worked out once from the same operations.
  const bool rowsFixed = kTextured && constantW && vwDx == 0.0f;
  const uint8_t *raFixed = nullptr, *rbFixed = nullptr;
  uint32_t fvFixed = 0;
  if (rowsFixed) {
    float tvFixed = vw * w0 * fth;
    if (Linear) tvFixed -= 0.5f;
    const int32_t ivFixed = FloorIndex(tvFixed);
    fvFixed = Linear ? Weight(tvFixed, (float)ivFixed) : 0;
    raFixed = tv.Row(ay(ivFixed));
    rbFixed = Linear ? tv.Row(ay(ivFixed + 1)) : nullptr;
  }
  if constexpr (F == kAvx2 && kBlend != kFactors &&
                (!kTextured || (Linear && (X == PixelKind::ARGB4444 || X == PixelKind::RGB565)))) {
    bool wide = !kZ || DepthFits(a.zf, a.zDx, a.x1 - a.x0);
    if constexpr (kTextured)
      wide = wide && ax.mask >= 1 && (rowsFixed || ay.mask >= 0) && !useKey &&
             (rowsFixed || (tv.pitch > 0 && (int64_t)tv.pitch * th < (int64_t{1} << 30)));
    if (wide) {
      WideRow w;
      w.texBits = tv.bits;
      w.pitch = tv.pitch;
      w.maskU = ax.mask;
      w.maskV = ay.mask;
      w.rowsFixed = rowsFixed;
      w.ra = raFixed;
      w.rb = rbFixed;
      w.fvFixed = fvFixed;
      w.ftw = ftw;
      w.fth = fth;
      w.texOne = (uint64_t)_mm_cvtsi128_si64(texOne);
      w.diffOne = (uint64_t)_mm_cvtsi128_si64(diffOne);
      WideSpan<T, X, kBlend, kZ>(a, w, row, depth);
      return;
    }
  }
  int64_t zf = a.zf;
  const bool spec = s.specular;
  __m128i col, colDx, sp, spDx;
  ColourLanes(a, &col, &colDx, &sp, &spDx);
  int64_t xi = a.x0;
  if constexpr (Linear && kTextured) {
    // Rows of constant 1/w and v (quads facing the screen): four pixels' coordinates, addresses
    // and filtering at a time, with the scalar loop's operations lane by lane.
    if (ax.mask >= 0 && (rowsFixed || ay.mask >= 0) && !useKey) {
      const __m128 ftw4 = _mm_set1_ps(ftw), fth4 = _mm_set1_ps(fth), half = _mm_set1_ps(0.5f);
      const __m128i maskU = _mm_set1_epi32(ax.mask), maskV = _mm_set1_epi32(ay.mask), one = _mm_set1_epi32(1);
      const __m128i c256 = _mm_set1_epi16(256);
      const __m128i texOne2 = _mm_unpacklo_epi64(texOne, texOne), diffOne2 = _mm_unpacklo_epi64(diffOne, diffOne);
      // The 16-bit weights of four pixels, each repeated over its four channels: pixels 0-1, 2-3.
      auto weights = [](__m128i w32, __m128i* lo, __m128i* hi) {
        const __m128i w16 = _mm_packs_epi32(w32, w32), rep = _mm_unpacklo_epi16(w16, w16);
        *lo = _mm_unpacklo_epi32(rep, rep);
        *hi = _mm_unpackhi_epi32(rep, rep);
      };
      __m128i fvLo = _mm_set1_epi16((short)fvFixed), fvHi = fvLo;
      for (; xi + 3 <= a.x1; xi += 4) {
        const float u1 = uw + uwDx, u2 = u1 + uwDx, u3 = u2 + uwDx;
        const float v1 = vw + vwDx, v2 = v1 + vwDx, v3 = v2 + vwDx;
        const float r1 = rhw + rhwDx, r2 = r1 + rhwDx, r3 = r2 + rhwDx;
        const __m128 w4 = constantW ? _mm_set1_ps(w0) : _mm_div_ps(_mm_set1_ps(1.0f), _mm_set_ps(r3, r2, r1, rhw));
        __m128i fu32, iu, fv32, iv;
        FloorWeight4(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_set_ps(u3, u2, u1, uw), w4), ftw4), half), &iu, &fu32);
        alignas(16) int32_t xa[4], xb[4];
        _mm_store_si128((__m128i*)xa, _mm_and_si128(iu, maskU));
        _mm_store_si128((__m128i*)xb, _mm_and_si128(_mm_add_epi32(iu, one), maskU));
        const uint8_t* ra[4] = {raFixed, raFixed, raFixed, raFixed};
        const uint8_t* rb[4] = {rbFixed, rbFixed, rbFixed, rbFixed};
        if (!rowsFixed) {
          FloorWeight4(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_set_ps(v3, v2, v1, vw), w4), fth4), half), &iv, &fv32);
          alignas(16) int32_t ya[4], yb[4];
          _mm_store_si128((__m128i*)ya, _mm_and_si128(iv, maskV));
          _mm_store_si128((__m128i*)yb, _mm_and_si128(_mm_add_epi32(iv, one), maskV));
          for (int k = 0; k < 4; ++k) {
            ra[k] = tv.Row(ya[k]);
            rb[k] = tv.Row(yb[k]);
          }
          weights(fv32, &fvLo, &fvHi);
        }
        __m128i tl, tr, bl, br;
        if constexpr (X == PixelKind::ARGB4444 || X == PixelKind::RGB565) {
          TexelPairs4<X>(ra, xa, ax.mask, &tl, &tr);
          TexelPairs4<X>(rb, xa, ax.mask, &bl, &br);
        } else {
          tl = Texels4<X>(ra, xa, lut), tr = Texels4<X>(ra, xb, lut);
          bl = Texels4<X>(rb, xa, lut), br = Texels4<X>(rb, xb, lut);
        }
        __m128i fuLo, fuHi;
        weights(fu32, &fuLo, &fuHi);
        const __m128i zero = _mm_setzero_si128();
        __m128i t[2];
        t[0] = BilinearPair(_mm_unpacklo_epi8(tl, zero), _mm_unpacklo_epi8(tr, zero), _mm_unpacklo_epi8(bl, zero),
                            _mm_unpacklo_epi8(br, zero), _mm_sub_epi16(c256, fuLo), fuLo, _mm_sub_epi16(c256, fvLo), fvLo);
        t[1] = BilinearPair(_mm_unpackhi_epi8(tl, zero), _mm_unpackhi_epi8(tr, zero), _mm_unpackhi_epi8(bl, zero),
                            _mm_unpackhi_epi8(br, zero), _mm_sub_epi16(c256, fuHi), fuHi, _mm_sub_epi16(c256, fvHi), fvHi);
        __m128i cols[4], sps[4];
        for (int k = 0; k < 4; ++k) {
          cols[k] = Bytes16(col);
          sps[k] = spec ? Bytes16(sp) : zero;
          col = _mm_add_epi32(col, colDx);
          sp = _mm_add_epi32(sp, spDx);
        }
        __m128i c[2];
        for (int h = 0; h < 2; ++h) {
          const __m128i d = _mm_unpacklo_epi64(cols[2 * h], cols[2 * h + 1]);
          c[h] = Div255(_mm_mullo_epi16(_mm_or_si128(t[h], texOne2), _mm_or_si128(d, diffOne2)));
          if (spec)
            c[h] = _mm_min_epi16(_mm_add_epi16(c[h], _mm_unpacklo_epi64(sps[2 * h], sps[2 * h + 1])), _mm_set1_epi16(255));
        }
        uint16_t z[4] = {0, 0, 0, 0};
        unsigned pass = 0;
        for (int k = 0; k < 4; ++k) {
          if (!kZ || depth.Pass((int)xi + k, zf, &z[k])) pass |= 1u << k;
          zf += a.zDx;
        }
        FinishQuad<T, kBlend>(s, c, pass, row, (int)xi, depth.write, z);
        uw = u3 + uwDx;
        vw = v3 + vwDx;
        rhw = r3 + rhwDx;
      }
    }
  }
  for (; xi <= a.x1; ++xi) {
    const int x = (int)xi;
    uint16_t z = 0;
    if (!kZ || depth.Pass(x, zf, &z)) {
      __m128i t16 = _mm_set1_epi16(255);
      bool keyed = false;
      if constexpr (kTextured) {
        const float w = constantW ? w0 : 1.0f / rhw;
        float tu = uw * w * ftw;
        if constexpr (!Linear) {
          const uint8_t* ra = rowsFixed ? raFixed : tv.Row(ay(FloorIndex(vw * w * fth)));
          uint32_t raw = Load<X>(ra, ax(FloorIndex(tu)));
          keyed = useKey && raw >= tex.keyLow && raw <= tex.keyHigh;
          t16 = Widen(Expand<X>(lut, raw));
        } else {
          tu -= 0.5f;
          int32_t iu = FloorIndex(tu);
          uint32_t fu = Weight(tu, (float)iu), fv = fvFixed;
          const uint8_t *ra = raFixed, *rb = rbFixed;
          if (!rowsFixed) {
            float tvv = vw * w * fth - 0.5f;
            int32_t iv = FloorIndex(tvv);
            fv = Weight(tvv, (float)iv);
            ra = tv.Row(ay(iv));
            rb = tv.Row(ay(iv + 1));
          }
          int xa = ax(iu), xb = ax(iu + 1);
          uint32_t r00 = Load<X>(ra, xa), r10 = Load<X>(ra, xb), r01 = Load<X>(rb, xa), r11 = Load<X>(rb, xb);
          if (useKey) {
            uint32_t t00 = Expand<X>(lut, r00), t10 = Expand<X>(lut, r10), t01 = Expand<X>(lut, r01),
                     t11 = Expand<X>(lut, r11);
            auto k = [&](uint32_t r) { return r >= tex.keyLow && r <= tex.keyHigh; };
            bool k00 = k(r00), k10 = k(r10), k01 = k(r01), k11 = k(r11);
            if (k00) t00 = 0;
            if (k10) t10 = 0;
            if (k01) t01 = 0;
            if (k11) t11 = 0;
            keyed = k00 && (k10 || fu == 0) && (k01 || fv == 0) && (k11 || fu == 0 || fv == 0);
            t16 = Bilinear16(_mm_set_epi32((int)t11, (int)t01, (int)t10, (int)t00), fu, fv);
          } else if constexpr (X == PixelKind::ARGB4444) {
            t16 = Bilinear16(Expand4444x4(_mm_set_epi32(0, 0, (int)(r01 | r11 << 16), (int)(r00 | r10 << 16))), fu, fv);
          } else {
            t16 = Bilinear16(_mm_set_epi32((int)Expand<X>(lut, r11), (int)Expand<X>(lut, r01),
                                           (int)Expand<X>(lut, r10), (int)Expand<X>(lut, r00)),
                             fu, fv);
          }
        }
      }
      if (!keyed) {
        const __m128i c = Div255(_mm_mullo_epi16(_mm_or_si128(t16, texOne), _mm_or_si128(Bytes16(col), diffOne)));
        Finish<T, kBlend>(s, tlut, c, spec, spec ? Bytes16(sp) : _mm_setzero_si128(), row, x, depth.write, z);
      }
    }
    if constexpr (kTextured) {
      rhw += rhwDx;
      uw += uwDx;
      vw += vwDx;
    }
    zf += a.zDx;
    col = _mm_add_epi32(col, colDx);
    sp = _mm_add_epi32(sp, spDx);
  }
}

// Two stages, bump offsets and any argument: texels through the general sampler and operations,
// every other step as the single-stage loop.
template <PixelKind T, int kBlend, bool kZ>
QN_ALWAYS_INLINE inline void StageSpan(const SpanArgs& a) {
  const uint32_t* tlut = kByTable<T> ? ExpandTable<T>() : nullptr;
  const RasterState& s = *a.s;
  const int stages = s.stageCount;
  uint8_t* row = a.cv->Row(a.y);
  const DepthRow depth = DepthOf<kZ>(a);
  float rhw = a.rhw, uw[2] = {a.uw[0], a.uw[1]}, vw[2] = {a.vw[0], a.vw[1]};
  int64_t zf = a.zf;
  const bool spec = s.specular;
  __m128i col, colDx, sp, spDx;
  ColourLanes(a, &col, &colDx, &sp, &spDx);
  for (int64_t xi = a.x0; xi <= a.x1; ++xi) {
    const int x = (int)xi;
    uint16_t z = 0;
    if (!kZ || depth.Pass(x, zf, &z)) {
      const uint32_t diffuse = Narrow(Bytes16(col));
      const __m128i spec16 = spec ? Bytes16(sp) : _mm_setzero_si128();
      const uint32_t specular = spec ? Narrow(spec16) : 0;
      float uv[2][2];
      const float w = 1.0f / rhw;
      for (int t = 0; t < stages; ++t) {
        uv[t][0] = uw[t] * w;
        uv[t][1] = vw[t] * w;
      }
      uint32_t current = diffuse;
      bool drawn = true;
      for (int t = 0; t < stages && drawn; ++t) {
        const RasterStage& st = s.stage[t];
        uint32_t texel = 0xFFFFFFFFu;
        if (st.texture && !Sample(*st.texture, uv[t][0], uv[t][1], a.linear[t], st.addressU, st.addressV,
                                  s.colorKey, &texel)) {
          drawn = false;
          break;
        }
        if ((st.colorOp == 22 || st.colorOp == 23) && st.texture && st.texture->view.kind == PixelKind::DuDv88 &&
            t + 1 < 2) {
          float du = ((float)Ch(texel, 2) - 128.0f) / 128.0f;
          float dv = ((float)Ch(texel, 1) - 128.0f) / 128.0f;
          uv[t + 1][0] += st.bump[0] * du + st.bump[2] * dv;
          uv[t + 1][1] += st.bump[1] * du + st.bump[3] * dv;
        }
        uint32_t c1 = Arg(st.colorArg1, current, diffuse, texel, specular, s.textureFactor);
        uint32_t c2 = Arg(st.colorArg2, current, diffuse, texel, specular, s.textureFactor);
        uint32_t color = Op(st.colorOp, c1, c2, current, diffuse, texel) & 0x00FFFFFFu;
        uint32_t alpha;
        if (st.alphaOp == 1) {
          alpha = current & 0xFF000000u;
        } else {
          uint32_t a1 = Arg(st.alphaArg1, current, diffuse, texel, specular, s.textureFactor);
          uint32_t a2 = Arg(st.alphaArg2, current, diffuse, texel, specular, s.textureFactor);
          alpha = Op(st.alphaOp, a1, a2, current, diffuse, texel) & 0xFF000000u;
        }
        current = color | alpha;
      }
      if (drawn) Finish<T, kBlend>(s, tlut, Widen(current), spec, spec16, row, x, depth.write, z);
    }
    rhw += a.rhwDx;
    for (int t = 0; t < stages; ++t) {
      uw[t] += a.uwDx[t];
      vw[t] += a.vwDx[t];
    }
    zf += a.zDx;
    col = _mm_add_epi32(col, colDx);
    sp = _mm_add_epi32(sp, spDx);
  }
}

// ---- choosing a span ----

template <PixelKind T, PixelKind X, bool Linear, int kBlend, bool kZ>
void FastSse2(const SpanArgs& a) { FastSpan<kSse2, T, X, Linear, kBlend, kZ>(a); }
template <PixelKind T, PixelKind X, bool Linear, int kBlend, bool kZ>
__attribute__((target("avx2"))) void FastAvx2(const SpanArgs& a) { FastSpan<kAvx2, T, X, Linear, kBlend, kZ>(a); }
template <PixelKind T, int kBlend, bool kZ>
void StageSse2(const SpanArgs& a) { StageSpan<T, kBlend, kZ>(a); }
template <PixelKind T, int kBlend, bool kZ>
__attribute__((target("avx2"))) void StageAvx2(const SpanArgs& a) { StageSpan<T, kBlend, kZ>(a); }

template <int F, PixelKind T, PixelKind X, bool Linear, int kBlend>
SpanFn PickZ(bool z) {
  if constexpr (F == kAvx2) return z ? &FastAvx2<T, X, Linear, kBlend, true> : &FastAvx2<T, X, Linear, kBlend, false>;
  else return z ? &FastSse2<T, X, Linear, kBlend, true> : &FastSse2<T, X, Linear, kBlend, false>;
}

template <int F, PixelKind T, int kBlend>
SpanFn StageZ(bool z) {
  if constexpr (F == kAvx2) return z ? &StageAvx2<T, kBlend, true> : &StageAvx2<T, kBlend, false>;
  else return z ? &StageSse2<T, kBlend, true> : &StageSse2<T, kBlend, false>;
}

template <int F, PixelKind T, PixelKind X, bool Linear>
SpanFn PickBlend(int blend, bool z) {
  switch (blend) {
    case kOpaque: return PickZ<F, T, X, Linear, kOpaque>(z);
    case kAlpha: return PickZ<F, T, X, Linear, kAlpha>(z);
    case kAdditive: return PickZ<F, T, X, Linear, kAdditive>(z);
    case kOneOne: return PickZ<F, T, X, Linear, kOneOne>(z);
    case kDarken: return PickZ<F, T, X, Linear, kDarken>(z);
    default: return PickZ<F, T, X, Linear, kFactors>(z);
  }
}

template <int F, PixelKind T, PixelKind X>
SpanFn PickFilter(bool linear, int blend, bool z) {
  return linear ? PickBlend<F, T, X, true>(blend, z) : PickBlend<F, T, X, false>(blend, z);
}

template <int F, PixelKind T>
SpanFn PickTexel(const RasterTexture* tex, bool linear, int blend, bool z) {
  if (!tex) return PickBlend<F, T, PixelKind::Unknown, false>(blend, z);
  switch (tex->view.kind) {
    case PixelKind::RGB565: return PickFilter<F, T, PixelKind::RGB565>(linear, blend, z);
    case PixelKind::XRGB8888: return PickFilter<F, T, PixelKind::XRGB8888>(linear, blend, z);
    case PixelKind::ARGB8888: return PickFilter<F, T, PixelKind::ARGB8888>(linear, blend, z);
    case PixelKind::ARGB4444: return PickFilter<F, T, PixelKind::ARGB4444>(linear, blend, z);
    case PixelKind::ARGB1555: return PickFilter<F, T, PixelKind::ARGB1555>(linear, blend, z);
    case PixelKind::XRGB1555: return PickFilter<F, T, PixelKind::XRGB1555>(linear, blend, z);
    default: return nullptr;
  }
}

template <int F, PixelKind T>
SpanFn PickStages(int blend, bool z) {
  switch (blend) {
    case kOpaque: return StageZ<F, T, kOpaque>(z);
    case kAlpha: return StageZ<F, T, kAlpha>(z);
    case kAdditive: return StageZ<F, T, kAdditive>(z);
    case kOneOne: return StageZ<F, T, kOneOne>(z);
    case kDarken: return StageZ<F, T, kDarken>(z);
    default: return StageZ<F, T, kFactors>(z);
  }
}

// A single stage the specialised loop covers: texel and diffuse (current is diffuse at stage 0),
// modulated or one of them, without argument modifiers.
bool SimpleStage(const RasterState& s) {
  if (s.stageCount == 0) return true;
  if (s.stageCount != 1) return false;
  const RasterStage& st = s.stage[0];
  auto plain = [](uint8_t arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT || arg == D3DTA_TEXTURE; };
  auto ok = [&](uint8_t op, uint8_t a1, uint8_t a2, bool alpha) {
    switch (op) {
      case D3DTOP_DISABLE: return alpha;
      case D3DTOP_SELECTARG1: return plain(a1);
      case D3DTOP_SELECTARG2: return plain(a2);
      case D3DTOP_MODULATE:
        return (a1 == D3DTA_TEXTURE && (a2 == D3DTA_DIFFUSE || a2 == D3DTA_CURRENT)) ||
               (a2 == D3DTA_TEXTURE && (a1 == D3DTA_DIFFUSE || a1 == D3DTA_CURRENT));
      default: return false;
    }
  };
  return ok(st.colorOp, st.colorArg1, st.colorArg2, false) && ok(st.alphaOp, st.alphaArg1, st.alphaArg2, true);
}


// The span for one target kind: display formats get the specialised loop where the stage allows
// it, every other case the stage loop.
template <int F, PixelKind T>
SpanFn PickForTarget(const RasterState& s, const bool linear[2], bool zOn) {
  const int blend = BlendModeOf(s);
  if constexpr (T == PixelKind::RGB565 || T == PixelKind::XRGB8888 || T == PixelKind::ARGB8888) {
    if (SimpleStage(s))
      if (SpanFn f = PickTexel<F, T>(s.stageCount ? s.stage[0].texture : nullptr, linear[0], blend, zOn)) return f;
  }
  return PickStages<F, T>(blend, zOn);
}

}  // namespace

}  // namespace d3d

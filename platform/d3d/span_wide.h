// Eight pixels at a time in 256-bit registers, for rows the single-stage loop draws most: bilinear
// texels of wrapped power-of-two textures (16-bit pairs fetched by one gather per texel row) or no
// texture, the fixed blend pairs, any depth and alpha test. Every lane repeats the scalar loop's
// operations, the serial float steps of the texture coordinates included, so the bytes are the
// same. Included by span_loops.h; only the AVX2 family calls it.
#pragma once

#include <immintrin.h>

namespace d3d {
namespace {

#define QN_AVX2 __attribute__((target("avx2")))

// What the single-stage loop has settled for its row.
struct WideRow {
  const uint8_t* texBits = nullptr;  // texel row 0, or the fixed rows below
  int pitch = 0;
  int maskU = 0, maskV = 0;
  bool rowsFixed = false;
  const uint8_t *ra = nullptr, *rb = nullptr;
  uint32_t fvFixed = 0;
  float ftw = 0, fth = 0;
  uint64_t texOne = 0, diffOne = 0;  // four 16-bit lanes each
};

// A depth or alpha comparison of 32-bit lanes holding 0..65535, as Compare does it.
QN_AVX2 QN_ALWAYS_INLINE inline __m256i CompareLanes(uint8_t func, __m256i v, __m256i ref) {
  const __m256i ones = _mm256_set1_epi32(-1);
  switch (func) {
    case 1: return _mm256_setzero_si256();
    case 2: return _mm256_cmpgt_epi32(ref, v);
    case 3: return _mm256_cmpeq_epi32(v, ref);
    case 4: return _mm256_xor_si256(_mm256_cmpgt_epi32(v, ref), ones);
    case 5: return _mm256_cmpgt_epi32(v, ref);
    case 6: return _mm256_xor_si256(_mm256_cmpeq_epi32(v, ref), ones);
    case 7: return _mm256_xor_si256(_mm256_cmpgt_epi32(ref, v), ones);
    default: return ones;
  }
}

QN_AVX2 QN_ALWAYS_INLINE inline __m256i Div255x(__m256i t) {
  t = _mm256_add_epi16(t, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Sixteen 16-bit texels (lanes as raw holds them) widened to 8888: those of 16-bit lanes 0-3 of
// each half in *lo, 4-7 in *hi.
template <PixelKind X>
QN_AVX2 QN_ALWAYS_INLINE inline void Expand16x16(__m256i raw, __m256i* lo, __m256i* hi) {
  if constexpr (X == PixelKind::ARGB4444) {
    const __m256i m = _mm256_set1_epi16(0x0F0F);
    const __m256i l = _mm256_and_si256(raw, m), h = _mm256_and_si256(_mm256_srli_epi16(raw, 4), m);
    const __m256i a = _mm256_unpacklo_epi8(l, h), b = _mm256_unpackhi_epi8(l, h);
    *lo = _mm256_or_si256(a, _mm256_slli_epi16(a, 4));
    *hi = _mm256_or_si256(b, _mm256_slli_epi16(b, 4));
  } else {  // RGB565
    const __m256i m5 = _mm256_set1_epi16(0x1F), m6 = _mm256_set1_epi16(0x3F);
    __m256i r = _mm256_and_si256(_mm256_srli_epi16(raw, 11), m5), g = _mm256_and_si256(_mm256_srli_epi16(raw, 5), m6);
    __m256i b = _mm256_and_si256(raw, m5);
    r = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
    g = _mm256_or_si256(_mm256_slli_epi16(g, 2), _mm256_srli_epi16(g, 4));
    b = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
    const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
    const __m256i ar = _mm256_or_si256(r, _mm256_set1_epi16((short)0xFF00));
    *lo = _mm256_unpacklo_epi16(gb, ar);
    *hi = _mm256_unpackhi_epi16(gb, ar);
  }
}

// Eight pixels' texel pairs (left texel low, right high) widened to 8888 lefts and rights.
template <PixelKind X>
QN_AVX2 QN_ALWAYS_INLINE inline void PairsTo8888(__m256i pairs, __m256i* left, __m256i* right) {
  const __m256i l = _mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF)), r = _mm256_srli_epi32(pairs, 16);
  Expand16x16<X>(_mm256_packus_epi32(l, r), left, right);
}

// The texel pairs at byte offsets off from base; lanes at the last column wrap to column 0 of
// the same row (rowOff) and never read past it.
QN_AVX2 QN_ALWAYS_INLINE inline __m256i GatherPairs(const uint8_t* base, __m256i off, __m256i rowOff, __m256i edge) {
  const int* b = (const int*)(const void*)base;
  const __m256i zero = _mm256_setzero_si256();
  __m256i p = _mm256_mask_i32gather_epi32(zero, b, off, _mm256_xor_si256(edge, _mm256_set1_epi32(-1)), 1);
  if (_mm256_movemask_ps(_mm256_castsi256_ps(edge))) {
    const __m256i l = _mm256_srli_epi32(
        _mm256_mask_i32gather_epi32(zero, b, _mm256_sub_epi32(off, _mm256_set1_epi32(2)), edge, 1), 16);
    const __m256i r = _mm256_slli_epi32(_mm256_mask_i32gather_epi32(zero, b, rowOff, edge, 1), 16);
    p = _mm256_blendv_epi8(p, _mm256_or_si256(l, r), edge);
  }
  return p;
}

// Columns of eight lanes within sixteen of each other and off the row's last column (magnified
// rows, and those of up to about two texels a pixel): their texel pairs come from two loads and
// two permutes per texel row instead of a gather. *base is the first column loaded, *idx and *odd
// where each pair sits.
QN_AVX2 QN_ALWAYS_INLINE inline bool NearColumns(__m256i xa, __m256i edge, int maskU, int* base, __m256i* idx,
                                                 __m256i* odd) {
  if (maskU < 16) return false;
  const int b = std::min(std::min(_mm256_cvtsi256_si32(xa), _mm256_extract_epi32(xa, 7)), maskU - 16);
  const __m256i d = _mm256_sub_epi32(xa, _mm256_set1_epi32(b));
  const __m256i near = _mm256_cmpeq_epi32(_mm256_min_epu32(d, _mm256_set1_epi32(15)), d);
  if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(edge, near))) != 0xFF) return false;
  *base = b;
  *idx = _mm256_srli_epi32(d, 1);
  *odd = _mm256_slli_epi32(d, 31);
  return true;
}
// The pairs NearColumns placed, from one texel row (columns base .. base + 16 are read).
QN_AVX2 QN_ALWAYS_INLINE inline __m256i NearPairs(const uint8_t* row, int base, __m256i idx, __m256i odd) {
  const uint8_t* p = row + (ptrdiff_t)base * 2;
  const __m256i even = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)p), idx);
  const __m256i next = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(p + 2)), idx);
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(next), _mm256_castsi256_ps(odd)));
}

// Colour lanes of two pixels per register (one per half) in 16.16, rounded and clamped to bytes
// as Bytes16 does, four registers giving 16-bit lanes of pixels {0, 1, 4, 5} and {2, 3, 6, 7}.
QN_AVX2 QN_ALWAYS_INLINE inline __m256i Round16(__m256i v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(0x8000)), 16);
}
QN_AVX2 QN_ALWAYS_INLINE inline void Bytes16x8(const __m256i* d, __m256i* lo, __m256i* hi) {
  const __m256i n255 = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
  *lo = _mm256_max_epi16(_mm256_min_epi16(_mm256_packs_epi32(Round16(d[0]), Round16(d[1])), n255), zero);
  *hi = _mm256_max_epi16(_mm256_min_epi16(_mm256_packs_epi32(Round16(d[2]), Round16(d[3])), n255), zero);
}

// Colour lanes in registers of pixels (0, 4), (1, 5), (2, 6), (3, 7), and their step over eight.
QN_AVX2 QN_ALWAYS_INLINE inline void ColourRegs(const int64_t* v, const int64_t* dv, int n, __m256i* out,
                                                __m256i* step8) {
  const __m128i base = _mm_setr_epi32((int)v[0], (int)v[1], (int)v[2], n > 3 ? (int)v[3] : 0);
  const __m128i d = _mm_setr_epi32((int)dv[0], (int)dv[1], (int)dv[2], n > 3 ? (int)dv[3] : 0);
  const __m256i dd = _mm256_broadcastsi128_si256(d);
  out[0] = _mm256_add_epi32(_mm256_broadcastsi128_si256(base),
                            _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_slli_epi32(d, 2), 1));
  for (int k = 1; k < 4; ++k) out[k] = _mm256_add_epi32(out[k - 1], dd);
  *step8 = _mm256_slli_epi32(dd, 3);
}

// A fixed blend pair on 16-bit lanes of source c and destination d, as FinishQuad does it.
template <int kBlend>
QN_AVX2 QN_ALWAYS_INLINE inline __m256i BlendLanes(__m256i c, __m256i d) {
  const __m256i n255 = _mm256_set1_epi16(255);
  if constexpr (kBlend == kAlpha || kBlend == kAdditive) {
    const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
    if constexpr (kBlend == kAlpha)
      return Div255x(_mm256_add_epi16(_mm256_mullo_epi16(c, sa), _mm256_mullo_epi16(d, _mm256_sub_epi16(n255, sa))));
    else
      return _mm256_min_epi16(_mm256_add_epi16(Div255x(_mm256_mullo_epi16(c, sa)), d), n255);
  } else if constexpr (kBlend == kOneOne) {
    return _mm256_min_epi16(_mm256_add_epi16(c, d), n255);
  } else {  // kDarken
    return Div255x(_mm256_mullo_epi16(d, _mm256_sub_epi16(n255, c)));
  }
}

// 8-bit weights of eight pixels (32-bit lanes) repeated over the channels, as *lo and *hi hold them.
QN_AVX2 QN_ALWAYS_INLINE inline void Weights8(__m256i w32, __m256i* lo, __m256i* hi) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4,
                                          4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i b = _mm256_shuffle_epi8(w32, spread), zero = _mm256_setzero_si256();
  *lo = _mm256_unpacklo_epi8(b, zero);
  *hi = _mm256_unpackhi_epi8(b, zero);
}

QN_AVX2 QN_ALWAYS_INLINE inline __m256i Lerp16(__m256i a, __m256i b, __m256i na, __m256i f) {
  const __m256i half = _mm256_set1_epi16(128);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, na), _mm256_mullo_epi16(b, f)), half), 8);
}

// FloorWeight4 on eight lanes.
QN_AVX2 QN_ALWAYS_INLINE inline void FloorWeight8(__m256 t, __m256i* index, __m256i* weight) {
  const __m256 cl = _mm256_max_ps(_mm256_min_ps(t, _mm256_set1_ps(1073741824.0f)), _mm256_set1_ps(-1073741824.0f));
  __m256i i = _mm256_cvttps_epi32(cl);
  i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(i), cl, _CMP_GT_OQ)));
  __m256 w = _mm256_mul_ps(_mm256_sub_ps(t, _mm256_cvtepi32_ps(i)), _mm256_set1_ps(256.0f));
  w = _mm256_max_ps(_mm256_min_ps(w, _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
  *index = i;
  *weight = _mm256_cvttps_epi32(w);
}

// Whether a row's depths fit the 32-bit lanes the wide loop keeps them in.
inline bool DepthFits(int64_t zf, int64_t zDx, int64_t n) {
  constexpr int64_t kLim = (int64_t{1} << 31) - (int64_t{1} << 17);
  const int64_t z1 = zf + zDx * n;
  return zf > -kLim && zf < kLim && z1 > -kLim && z1 < kLim && zDx > -(1 << 26) && zDx < (1 << 26);
}

// Draws pixels a.x0 .. a.x1 of the row. X is the texel format (565 or 4444, bilinear) or Unknown
// for no texture.
template <PixelKind T, PixelKind X, int kBlend, bool kZ>
QN_AVX2 __attribute__((noinline)) void WideSpan(const SpanArgs& a, const WideRow& w, uint8_t* row, const DepthRow& depth) {
  constexpr bool kTextured = X != PixelKind::Unknown;
  constexpr int kBytes = kWide<T> ? 4 : 2;
  const RasterState& s = *a.s;
  const __m256i zero = _mm256_setzero_si256(), n255 = _mm256_set1_epi16(255), c256 = _mm256_set1_epi16(256);
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i texOne = _mm256_set1_epi64x((long long)w.texOne), diffOne = _mm256_set1_epi64x((long long)w.diffOne);
  const bool spec = s.specular;
  __m256i col[4], colStep, sp[4], spStep;
  ColourRegs(a.col, a.colDx, 4, col, &colStep);
  ColourRegs(a.spec, a.specDx, 3, sp, &spStep);
  __m256i z = _mm256_add_epi32(_mm256_set1_epi32((int)a.zf), _mm256_mullo_epi32(iota, _mm256_set1_epi32((int)a.zDx)));
  const __m256i zStep = _mm256_set1_epi32((int)(a.zDx * 8));
  float rhw = a.rhw, uw = a.uw[0], vw = a.vw[0];
  const float rhwDx = a.rhwDx, uwDx = a.uwDx[0], vwDx = a.vwDx[0];
  const bool constantW = rhwDx == 0.0f;
  const __m256 w0 = _mm256_set1_ps(1.0f / rhw);
  const __m256 ftw = _mm256_set1_ps(w.ftw), fth = _mm256_set1_ps(w.fth), half = _mm256_set1_ps(0.5f);
  const __m256i maskU = _mm256_set1_epi32(w.maskU), maskV = _mm256_set1_epi32(w.maskV), one = _mm256_set1_epi32(1);
  const __m256i pitch = _mm256_set1_epi32(w.pitch);
  __m256i fvLo = _mm256_set1_epi16((short)w.fvFixed), fvHi = fvLo;
  const __m256i alphaRef = _mm256_set1_epi32(s.alphaRef);
  const int64_t rowEnd = kZ ? std::min(a.cv->width, a.zv->width) : a.cv->width;
  alignas(32) uint8_t cbuf[32] = {};
  alignas(32) uint8_t zbuf[16] = {};
  for (int64_t xi = a.x0; xi <= a.x1; xi += 8) {
    const int n = (int)std::min<int64_t>(8, a.x1 - xi + 1);
    uint8_t* cp = row + xi * kBytes;
    uint8_t* zp = kZ ? depth.row + xi * 2 : nullptr;
    // Pixels past the span but inside the row are read and written back unchanged (the row is
    // this thread's); at the row's end the last pixels go through buffers.
    const bool buffered = xi + 8 > rowEnd;
    if (buffered) {
      memcpy(cbuf, cp, (size_t)n * kBytes);
      cp = cbuf;
      if (kZ) {
        memcpy(zbuf, zp, (size_t)n * 2);
        zp = zbuf;
      }
    }
    __m256i pass = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), iota);
    __m256i zi = zero, zold = zero;
    if constexpr (kZ) {
      zi = _mm256_srai_epi32(_mm256_add_epi32(z, _mm256_set1_epi32(16384)), 15);
      zi = _mm256_min_epi32(_mm256_max_epi32(zi, zero), _mm256_set1_epi32(65535));
      zold = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)zp));
      pass = _mm256_and_si256(pass, CompareLanes(depth.func, zi, zold));
    }
    __m256i tLo = _mm256_set1_epi16(255), tHi = tLo;
    if constexpr (kTextured) {
      // The scalar loop's float steps, one after the other.
      // The scalar loop's float steps, one after the other, kept in registers.
      const float u0 = uw, u1 = u0 + uwDx, u2 = u1 + uwDx, u3 = u2 + uwDx, u4 = u3 + uwDx, u5 = u4 + uwDx,
                  u6 = u5 + uwDx, u7 = u6 + uwDx;
      uw = u7 + uwDx;
      const __m256 u8 = _mm256_setr_ps(u0, u1, u2, u3, u4, u5, u6, u7);
      __m256 v8 = u8, r8 = u8;
      if (!w.rowsFixed) {
        const float v0 = vw, v1 = v0 + vwDx, v2 = v1 + vwDx, v3 = v2 + vwDx, v4 = v3 + vwDx, v5 = v4 + vwDx,
                    v6 = v5 + vwDx, v7 = v6 + vwDx;
        vw = v7 + vwDx;
        v8 = _mm256_setr_ps(v0, v1, v2, v3, v4, v5, v6, v7);
      }
      if (!constantW) {
        const float r0 = rhw, r1 = r0 + rhwDx, r2 = r1 + rhwDx, r3 = r2 + rhwDx, r4 = r3 + rhwDx, r5 = r4 + rhwDx,
                    r6 = r5 + rhwDx, r7 = r6 + rhwDx;
        rhw = r7 + rhwDx;
        r8 = _mm256_setr_ps(r0, r1, r2, r3, r4, r5, r6, r7);
      }
      const __m256 w8 = constantW ? w0 : _mm256_div_ps(_mm256_set1_ps(1.0f), r8);
      __m256i iu, fu32;
      FloorWeight8(_mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(u8, w8), ftw), half), &iu, &fu32);
      const __m256i xa = _mm256_and_si256(iu, maskU);
      const __m256i edge = _mm256_cmpeq_epi32(xa, maskU);
      const __m256i xoff = _mm256_slli_epi32(xa, 1);
      __m256i pa, pb, nidx, nodd;
      int nbase;
      const bool near = NearColumns(xa, edge, w.maskU, &nbase, &nidx, &nodd);
      if (w.rowsFixed) {
        if (near) {
          pa = NearPairs(w.ra, nbase, nidx, nodd);
          pb = NearPairs(w.rb, nbase, nidx, nodd);
        } else {
          pa = GatherPairs(w.ra, xoff, zero, edge);
          pb = GatherPairs(w.rb, xoff, zero, edge);
        }
      } else {
        __m256i iv, fv32;
        FloorWeight8(_mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(v8, w8), fth), half), &iv, &fv32);
        const __m256i ra = _mm256_mullo_epi32(_mm256_and_si256(iv, maskV), pitch);
        const __m256i rb = _mm256_mullo_epi32(_mm256_and_si256(_mm256_add_epi32(iv, one), maskV), pitch);
        const int ra0 = _mm256_cvtsi256_si32(ra);
        if (near && _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(ra, _mm256_set1_epi32(ra0)))) == 0xFF) {
          pa = NearPairs(w.texBits + ra0, nbase, nidx, nodd);  // one texel row pair for all lanes
          pb = NearPairs(w.texBits + _mm256_cvtsi256_si32(rb), nbase, nidx, nodd);
        } else {
          pa = GatherPairs(w.texBits, _mm256_add_epi32(ra, xoff), ra, edge);
          pb = GatherPairs(w.texBits, _mm256_add_epi32(rb, xoff), rb, edge);
        }
        Weights8(fv32, &fvLo, &fvHi);
      }
      __m256i tl, tr, bl, br;
      PairsTo8888<X>(pa, &tl, &tr);
      PairsTo8888<X>(pb, &bl, &br);
      __m256i fuLo, fuHi;
      Weights8(fu32, &fuLo, &fuHi);
      const __m256i nfuLo = _mm256_sub_epi16(c256, fuLo), nfuHi = _mm256_sub_epi16(c256, fuHi);
      const __m256i nfvLo = _mm256_sub_epi16(c256, fvLo), nfvHi = _mm256_sub_epi16(c256, fvHi);
#define QN_LO(v) _mm256_unpacklo_epi8(v, zero)
#define QN_HI(v) _mm256_unpackhi_epi8(v, zero)
      tLo = Lerp16(Lerp16(QN_LO(tl), QN_LO(tr), nfuLo, fuLo), Lerp16(QN_LO(bl), QN_LO(br), nfuLo, fuLo), nfvLo, fvLo);
      tHi = Lerp16(Lerp16(QN_HI(tl), QN_HI(tr), nfuHi, fuHi), Lerp16(QN_HI(bl), QN_HI(br), nfuHi, fuHi), nfvHi, fvHi);
#undef QN_LO
#undef QN_HI
    }
    __m256i dLo, dHi;
    Bytes16x8(col, &dLo, &dHi);
    __m256i cLo = Div255x(_mm256_mullo_epi16(_mm256_or_si256(tLo, texOne), _mm256_or_si256(dLo, diffOne)));
    __m256i cHi = Div255x(_mm256_mullo_epi16(_mm256_or_si256(tHi, texOne), _mm256_or_si256(dHi, diffOne)));
    if (spec) {
      __m256i sLo, sHi;
      Bytes16x8(sp, &sLo, &sHi);
      cLo = _mm256_min_epi16(_mm256_add_epi16(cLo, sLo), n255);
      cHi = _mm256_min_epi16(_mm256_add_epi16(cHi, sHi), n255);
    }
    if (s.alphaTest)
      pass = _mm256_and_si256(
          pass, CompareLanes(s.alphaFunc, _mm256_srli_epi32(_mm256_packus_epi16(cLo, cHi), 24), alphaRef));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(pass))) {
      __m256i old;
      if constexpr (kBytes == 2) old = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)cp));
      else old = _mm256_loadu_si256((const __m256i*)cp);
      if constexpr (kBlend != kOpaque) {
        __m256i dst;
        if constexpr (T == PixelKind::RGB565) {
          const __m256i r = _mm256_and_si256(_mm256_srli_epi32(old, 11), _mm256_set1_epi32(31));
          const __m256i g = _mm256_and_si256(_mm256_srli_epi32(old, 5), _mm256_set1_epi32(63));
          const __m256i b = _mm256_and_si256(old, _mm256_set1_epi32(31));
          const __m256i r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
          const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
          const __m256i b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
          dst = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r8, 16), _mm256_slli_epi32(g8, 8)),
                                _mm256_or_si256(b8, _mm256_set1_epi32((int)0xFF000000u)));
        } else if constexpr (T == PixelKind::XRGB8888) {
          dst = _mm256_or_si256(old, _mm256_set1_epi32((int)0xFF000000u));
        } else {
          dst = old;
        }
        cLo = BlendLanes<kBlend>(cLo, _mm256_unpacklo_epi8(dst, zero));
        cHi = BlendLanes<kBlend>(cHi, _mm256_unpackhi_epi8(dst, zero));
      }
      const __m256i px = _mm256_packus_epi16(cLo, cHi);  // eight 8888 pixels in order
      if constexpr (T == PixelKind::RGB565) {
        const __m256i r = _mm256_slli_epi32(_mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xF80000)), 19), 11);
        const __m256i g = _mm256_slli_epi32(_mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xFC00)), 10), 5);
        const __m256i b = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xF8)), 3);
        const __m256i v = _mm256_blendv_epi8(old, _mm256_or_si256(_mm256_or_si256(r, g), b), pass);
        _mm_storeu_si128((__m128i*)cp, _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08)));
      } else {
        __m256i v = px;
        if constexpr (T == PixelKind::XRGB8888) v = _mm256_and_si256(v, _mm256_set1_epi32(0x00FFFFFF));
        _mm256_storeu_si256((__m256i*)cp, _mm256_blendv_epi8(old, v, pass));
      }
      if (kZ && depth.write) {
        const __m256i v = _mm256_blendv_epi8(zold, zi, pass);
        _mm_storeu_si128((__m128i*)zp, _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08)));
      }
      if (buffered) {
        memcpy(row + xi * kBytes, cbuf, (size_t)n * kBytes);
        if (kZ && depth.write) memcpy(depth.row + xi * 2, zbuf, (size_t)n * 2);
      }
    }
    for (int k = 0; k < 4; ++k) col[k] = _mm256_add_epi32(col[k], colStep);
    if (spec)
      for (int k = 0; k < 4; ++k) sp[k] = _mm256_add_epi32(sp[k], spStep);
    if constexpr (kZ) z = _mm256_add_epi32(z, zStep);
  }
}

#undef QN_AVX2

}  // namespace
}  // namespace d3d

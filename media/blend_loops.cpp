// The plain and the SSE2 row loops of the fills and blenders. The plain loops stay scalar (the
// compiler is told not to vectorise them) so that they are the reference the vector loops are
// tested and measured against.
#include "media/blend_loops.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
// Defined as 1 or 0 in both branches, because it is tested with #if and not #ifdef.
#define QN_HAVE_SSE2 1
#else
#define QN_HAVE_SSE2 0
#endif

#if defined(__clang__)
#define QN_SCALAR_FN
// Clang takes the ban per loop, so the macro has to stand directly before a for statement; GCC
// takes it per function, which is why one of the two macros is empty in each branch.
#define QN_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#elif defined(__GNUC__)
#define QN_SCALAR_FN __attribute__((optimize("no-tree-vectorize")))
#define QN_SCALAR_LOOP
#else
#define QN_SCALAR_FN
#define QN_SCALAR_LOOP
#endif

namespace pix {
namespace {

// The copy through memcpy allows a pixel at any address and avoids reading bytes through a pointer
// of another type.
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

// Gives 32 for an empty mask, as HighestBit gives -1; MakeFormat refuses empty masks before it
// calls either.
inline int LowestBit(uint32_t m) {
  int s = 0;
  while (s < 32 && !(m & (1u << s))) ++s;
  return s;
}
inline int HighestBit(uint32_t m) {
  int s = 31;
  while (s >= 0 && !(m & (1u << s))) --s;
  return s;
}

// One channel of one pixel, with a as a weight out of 256. Half alpha of s 200 over d 100 is (200
// * 128 + 100 * 128) >> 8 = 150. Add stops at max, and Sub compares before subtracting because the
// unsigned difference would wrap below zero. The vector loops must give the same results, since
// they hand their leftover pixels to this formula.
inline uint32_t Channel(Op op, uint32_t s, uint32_t d, uint32_t a, uint32_t max) {
  switch (op) {
    case Op::Alpha: return (s * a + d * (256 - a)) >> 8;
    case Op::Add: {
      uint32_t r = d + ((s * a) >> 8);
      return r > max ? max : r;
    }
    case Op::Sub: {
      uint32_t t = (s * a) >> 8;
      return d > t ? d - t : 0;
    }
  }
  return d;
}

}  // namespace

// Turns the channel masks into shifts and limits. Green of a 565 layout, mask 0x07E0, has its
// lowest bit at 5 and its highest at 10, which gives shift 5, max 63, topShift 5 and topMask
// 0xFC00. The shift and max pair serves the blenders, the top pair the fills.
bool MakeFormat(const DDPIXELFORMAT& pf, Format* f) {
  *f = Format{};
  const int bits = (int)pf.dwRGBBitCount;
  if (bits < 16) return false;
  // With three or four bytes a pixel the loops treat bytes 0 to 2 as the channels, so the masks
  // are not looked at and only the size is set.
  if (bits >= 24) {
    f->bytes = bits >= 32 ? 4 : 3;
    return true;
  }
  f->bytes = 2;
  const uint32_t masks[3] = {pf.dwRBitMask & 0xFFFF, pf.dwGBitMask & 0xFFFF, pf.dwBBitMask & 0xFFFF};
  uint16_t all = 0;
  for (int c = 0; c < 3; ++c) {
    if (!masks[c]) return false;
    const int lo = LowestBit(masks[c]), hi = HighestBit(masks[c]);
    f->shift[c] = (uint16_t)lo;
    f->max[c] = (uint16_t)(masks[c] >> lo);
    f->topShift[c] = (uint16_t)(15 - hi);
    f->topMask[c] = (uint16_t)(masks[c] << (15 - hi));
    all |= (uint16_t)masks[c];
  }
  // The bits of no channel, such as 0x8000 in a 555 layout, which the row loops carry over from
  // the destination.
  f->keep = (uint16_t)~all;
  return true;
}

// Blends w pixels of one row. The destination runs left to right in both cases; mirror only turns
// the source index round, so pixel 0 of 8 reads source pixel 7. A pixel equal to the key is
// skipped and leaves the destination as it was.
QN_SCALAR_FN void BlendRowPlain(Op op, const Format& f, uint8_t* dst, const uint8_t* src, int w,
                                bool mirror, int a, bool keyed, uint32_t key) {
  const uint32_t ua = (uint32_t)a;
  if (f.bytes == 2) {
    QN_SCALAR_LOOP
    for (int i = 0; i < w; ++i) {
      const uint16_t s = Load16(src + 2 * (mirror ? w - 1 - i : i));
      if (keyed && s == (uint16_t)key) continue;
      const uint16_t d = Load16(dst + 2 * i);
      uint32_t r = d & f.keep;
      for (int c = 0; c < 3; ++c) {
        const uint32_t sc = (uint32_t)(s >> f.shift[c]) & f.max[c];
        const uint32_t dc = (uint32_t)(d >> f.shift[c]) & f.max[c];
        r |= Channel(op, sc, dc, ua, f.max[c]) << f.shift[c];
      }
      Store16(dst + 2 * i, (uint16_t)r);
    }
    return;
  }
  const int n = f.bytes;
  QN_SCALAR_LOOP
  for (int i = 0; i < w; ++i) {
    const uint8_t* s = src + n * (mirror ? w - 1 - i : i);
    // Only the three colour bytes are compared, so a fourth byte in the source cannot hide a
    // match. That byte is not written in the destination either.
    if (keyed && (uint32_t)(s[0] | s[1] << 8 | s[2] << 16) == (key & 0xFFFFFF)) continue;
    uint8_t* d = dst + n * i;
    for (int c = 0; c < 3; ++c) d[c] = (uint8_t)Channel(op, s[c], d[c], ua, 255);
  }
}

// Adds one colour to a row or takes it away, with byte c of colour going to channel c.
QN_SCALAR_FN void FillRowPlain(bool add, const Format& f, uint8_t* dst, int w, uint32_t colour) {
  if (f.bytes == 2) {
    uint32_t comp[3];
    for (int c = 0; c < 3; ++c) comp[c] = ((colour >> (8 * c)) & 0xFF) << 8;
    QN_SCALAR_LOOP
    for (int i = 0; i < w; ++i) {
      const uint16_t p = Load16(dst + 2 * i);
      uint32_t r = p & f.keep;
      for (int c = 0; c < 3; ++c) {
        // The channel is moved to the top of a 16-bit word, where an 8-bit component shifted by 8
        // has the same scale whatever the channel's width. Green 40 in 565 becomes 0xA000; adding
        // 0x40 gives 0xE000, which goes back as 56.
        uint32_t v = (uint32_t)(uint16_t)(p << f.topShift[c]) & f.topMask[c];
        if (add)
          v = v + comp[c] > 0xFFFF ? 0xFFFF : v + comp[c];
        else
          v = v > comp[c] ? v - comp[c] : 0;
        // The mask drops the fraction below the channel's lowest bit, so results round down:
        // adding 1 to a 6-bit green of 40 leaves 40, while taking 1 away gives 39.
        r |= (v & f.topMask[c]) >> f.topShift[c];
      }
      Store16(dst + 2 * i, (uint16_t)r);
    }
    return;
  }
  const int n = f.bytes;
  const int col[3] = {(int)(colour & 0xFF), (int)((colour >> 8) & 0xFF), (int)((colour >> 16) & 0xFF)};
  QN_SCALAR_LOOP
  for (int i = 0; i < w; ++i) {
    uint8_t* d = dst + n * i;
    for (int c = 0; c < 3; ++c) {
      // Worked out in int so that a sum above 255 or a difference below 0 can still be seen and
      // clamped.
      int v = add ? d[c] + col[c] : d[c] - col[c];
      d[c] = (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
    }
  }
}

#if QN_HAVE_SSE2

bool VectorLoopsBuilt() { return true; }

namespace {

// Mirrors eight pixels: 0x1B reverses the four words in each half, giving 3 2 1 0 7 6 5 4, and
// 0x4E then swaps the halves.
inline __m128i Reverse16(__m128i v) {
  v = _mm_shufflelo_epi16(v, 0x1B);
  v = _mm_shufflehi_epi16(v, 0x1B);
  return _mm_shuffle_epi32(v, 0x4E);
}

// The constants of a 16-bit layout, held in registers across a row.
struct Lanes16 {
  __m128i keep, cnt[3], mx[3];
  explicit Lanes16(const Format& f) {
    keep = _mm_set1_epi16((short)f.keep);
    for (int c = 0; c < 3; ++c) {
      // The shift counts are known only at run time, and the shifts that take a variable count
      // want it in a register.
      cnt[c] = _mm_cvtsi32_si128(f.shift[c]);
      mx[c] = _mm_set1_epi16((short)f.max[c]);
    }
  }
};

// Eight 16-bit pixels.
inline __m128i Blend16(Op op, const Lanes16& L, __m128i s, __m128i d, __m128i va, __m128i vna) {
  __m128i r = _mm_and_si128(d, L.keep);
  for (int c = 0; c < 3; ++c) {
    const __m128i sc = _mm_and_si128(_mm_srl_epi16(s, L.cnt[c]), L.mx[c]);
    const __m128i dc = _mm_and_si128(_mm_srl_epi16(d, L.cnt[c]), L.mx[c]);
    __m128i x;
    if (op == Op::Alpha) {
      // The multiply keeps the low 16 bits of each product, which is enough here: the two weights
      // add up to 256, so a 6-bit channel reaches at most 63 * 256 = 16128.
      x = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(sc, va), _mm_mullo_epi16(dc, vna)), 8);
    } else {
      const __m128i t = _mm_srli_epi16(_mm_mullo_epi16(sc, va), 8);
      x = op == Op::Add ? _mm_min_epi16(_mm_add_epi16(dc, t), L.mx[c]) : _mm_subs_epu16(dc, t);
    }
    r = _mm_or_si128(r, _mm_sll_epi16(x, L.cnt[c]));
  }
  return r;
}

// Sixteen channel bytes (four 32-bit pixels, or 5 1/3 24-bit ones): every byte gets the formula.
inline __m128i BlendBytes(Op op, __m128i s, __m128i d, __m128i va, __m128i vna) {
  // Bytes are widened to 16 bits for the multiply. The largest sum, 255 * 256 = 65280, still fits
  // an unsigned word, so the shift down must be the logical one, not the arithmetic one.
  const __m128i z = _mm_setzero_si128();
  const __m128i sl = _mm_unpacklo_epi8(s, z), sh = _mm_unpackhi_epi8(s, z);
  if (op == Op::Alpha) {
    const __m128i dl = _mm_unpacklo_epi8(d, z), dh = _mm_unpackhi_epi8(d, z);
    const __m128i rl = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(sl, va), _mm_mullo_epi16(dl, vna)), 8);
    const __m128i rh = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(sh, va), _mm_mullo_epi16(dh, vna)), 8);
    return _mm_packus_epi16(rl, rh);
  }
  const __m128i t = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(sl, va), 8),
                                     _mm_srli_epi16(_mm_mullo_epi16(sh, va), 8));
  // The saturating byte operations do the clamping to 255 and 0 that Channel does by comparison.
  return op == Op::Add ? _mm_adds_epu8(d, t) : _mm_subs_epu8(d, t);
}

}  // namespace

// Works in whole vectors and leaves i at the first pixel not yet done, which the plain loop
// finishes. A row shorter than one vector goes to the plain loop entirely.
void BlendRowVector(Op op, const Format& f, uint8_t* dst, const uint8_t* src, int w, bool mirror,
                    int a, bool keyed, uint32_t key) {
  const __m128i va = _mm_set1_epi16((short)a), vna = _mm_set1_epi16((short)(256 - a));
  int i = 0;
  if (f.bytes == 2) {
    const __m128i vkey = _mm_set1_epi16((short)key);
    const Lanes16 lanes(f);
    for (; i + 8 <= w; i += 8) {
      __m128i s;
      if (mirror)
        s = Reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * (w - i - 8))));
      else
        s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
      if (op != Op::Alpha && _mm_movemask_epi8(_mm_cmpeq_epi16(s, _mm_setzero_si128())) == 0xFFFF)
        continue;  // a black source adds and takes nothing
      __m128i* dp = reinterpret_cast<__m128i*>(dst + 2 * i);
      const __m128i d = _mm_loadu_si128(dp);
      __m128i r = Blend16(op, lanes, s, d, va, vna);
      if (keyed) {
        // There is no skipping of single pixels in a vector, so all eight are blended and the mask
        // puts the old destination back where the source equals the key.
        const __m128i m = _mm_cmpeq_epi16(s, vkey);
        r = _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, r));
      }
      _mm_storeu_si128(dp, r);
    }
  } else if (f.bytes == 4) {
    const __m128i low3 = _mm_set1_epi32(0x00FFFFFF);
    const __m128i vkey = _mm_set1_epi32((int)(key & 0xFFFFFF));
    for (; i + 4 <= w; i += 4) {
      __m128i s;
      if (mirror)
        s = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * (w - i - 4))), 0x1B);
      else
        s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
      // The fourth byte is cleared before the tests for black and for the key, as it may hold
      // anything; the blend itself may use s, since its result in that byte is thrown away below.
      const __m128i sc = _mm_and_si128(s, low3);
      if (op != Op::Alpha && _mm_movemask_epi8(_mm_cmpeq_epi32(sc, _mm_setzero_si128())) == 0xFFFF)
        continue;
      __m128i* dp = reinterpret_cast<__m128i*>(dst + 4 * i);
      const __m128i d = _mm_loadu_si128(dp);
      __m128i r = BlendBytes(op, s, d, va, vna);
      // Marks what keeps its old destination value: byte 3 of each pixel and, when keyed, the
      // whole of a matching pixel.
      __m128i keepD = _mm_andnot_si128(low3, _mm_set1_epi32(-1));  // byte 3
      if (keyed) keepD = _mm_or_si128(keepD, _mm_cmpeq_epi32(sc, vkey));
      r = _mm_or_si128(_mm_and_si128(keepD, d), _mm_andnot_si128(keepD, r));
      _mm_storeu_si128(dp, r);
    }
  } else if (!keyed && !mirror) {
    // 24 bits: every byte is a channel, so the row is blended as bytes.
    const int bytes = 3 * w;
    int b = 0;
    for (; b + 16 <= bytes; b += 16) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b));
      __m128i* dp = reinterpret_cast<__m128i*>(dst + b);
      _mm_storeu_si128(dp, BlendBytes(op, s, _mm_loadu_si128(dp), va, vna));
    }
    // The bytes after the last whole vector, one by one: no pixel boundary matters here.
    for (; b < bytes; ++b) dst[b] = (uint8_t)Channel(op, src[b], dst[b], (uint32_t)a, 255);
    // Tells the tail below that the row is finished. A keyed or mirrored 24-bit row skips this
    // branch with i still 0 and so is done wholly by the plain loop.
    i = w;
  }
  if (i < w) {
    const int n = f.bytes;
    // Mirrored: the remaining destination pixels i..w-1 take source pixels w-1-i..0, which are
    // the first w - i pixels of the source span.
    BlendRowPlain(op, f, dst + n * i, mirror ? src : src + n * i, w - i, mirror, a, keyed, key);
  }
}

void FillRowVector(bool add, const Format& f, uint8_t* dst, int w, uint32_t colour) {
  int i = 0;
  if (f.bytes == 2) {
    __m128i comp[3], top[3], cnt[3];
    for (int c = 0; c < 3; ++c) {
      comp[c] = _mm_set1_epi16((short)(((colour >> (8 * c)) & 0xFF) << 8));
      top[c] = _mm_set1_epi16((short)f.topMask[c]);
      cnt[c] = _mm_cvtsi32_si128(f.topShift[c]);
    }
    const __m128i keep = _mm_set1_epi16((short)f.keep);
    for (; i + 8 <= w; i += 8) {
      __m128i* dp = reinterpret_cast<__m128i*>(dst + 2 * i);
      const __m128i p = _mm_loadu_si128(dp);
      __m128i r = _mm_and_si128(p, keep);
      for (int c = 0; c < 3; ++c) {
        __m128i v = _mm_and_si128(_mm_sll_epi16(p, cnt[c]), top[c]);
        // Saturating at 0xFFFF and 0 matches the clamps of FillRowPlain, and masking afterwards
        // rounds in the same way.
        v = add ? _mm_adds_epu16(v, comp[c]) : _mm_subs_epu16(v, comp[c]);
        r = _mm_or_si128(r, _mm_srl_epi16(_mm_and_si128(v, top[c]), cnt[c]));
      }
      _mm_storeu_si128(dp, r);
    }
  } else if (f.bytes == 4) {
    // Byte 3 of the addend is zero, so the fourth byte of each pixel passes through both
    // operations unchanged.
    const __m128i c = _mm_set1_epi32((int)(colour & 0xFFFFFF));
    for (; i + 4 <= w; i += 4) {
      __m128i* dp = reinterpret_cast<__m128i*>(dst + 4 * i);
      const __m128i p = _mm_loadu_si128(dp);
      _mm_storeu_si128(dp, add ? _mm_adds_epu8(p, c) : _mm_subs_epu8(p, c));
    }
  } else {
    // 24 bits: the colour's bytes repeat every three bytes, so three vectors cover 16 pixels.
    alignas(16) uint8_t pat[48];
    // The second vector starts at byte 16, and 16 % 3 is 1, so it begins with the colour's second
    // byte; only after 48 bytes does the pattern start over. The array is aligned because the
    // loads below demand it.
    for (int k = 0; k < 48; ++k) pat[k] = (uint8_t)(colour >> (8 * (k % 3)));
    const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pat));
    const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 16));
    const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 32));
    for (; i + 16 <= w; i += 16) {
      __m128i* dp = reinterpret_cast<__m128i*>(dst + 3 * i);
      const __m128i a0 = _mm_loadu_si128(dp), a1 = _mm_loadu_si128(dp + 1), a2 = _mm_loadu_si128(dp + 2);
      if (add) {
        _mm_storeu_si128(dp, _mm_adds_epu8(a0, p0));
        _mm_storeu_si128(dp + 1, _mm_adds_epu8(a1, p1));
        _mm_storeu_si128(dp + 2, _mm_adds_epu8(a2, p2));
      } else {
        _mm_storeu_si128(dp, _mm_subs_epu8(a0, p0));
        _mm_storeu_si128(dp + 1, _mm_subs_epu8(a1, p1));
        _mm_storeu_si128(dp + 2, _mm_subs_epu8(a2, p2));
      }
    }
  }
  // The vector steps cover whole pixels, so the plain loop starts again at the colour's first
  // byte.
  if (i < w) FillRowPlain(add, f, dst + f.bytes * i, w - i, colour);
}

#else

bool VectorLoopsBuilt() { return false; }

// Without SSE2 the vector entry points pass straight on to the plain loops, so callers can use
// them in either build; VectorLoopsBuilt tells the two builds apart.
void BlendRowVector(Op op, const Format& f, uint8_t* dst, const uint8_t* src, int w, bool mirror,
                    int a, bool keyed, uint32_t key) {
  BlendRowPlain(op, f, dst, src, w, mirror, a, keyed, key);
}
void FillRowVector(bool add, const Format& f, uint8_t* dst, int w, uint32_t colour) {
  FillRowPlain(add, f, dst, w, colour);
}

#endif

}  // namespace pix

// The software rasteriser: exact integer coverage per row, plane-equation interpolation evaluated
// afresh at every span start (so a row's pixels never depend on which thread drew the row above),
// and a pixel pipeline of Z test, two texture stages, specular, alpha test, colour key and blend.
#include "platform/d3d/raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <emmintrin.h>

#define QN_ALWAYS_INLINE __attribute__((always_inline))

namespace d3d {

namespace {

constexpr int kSub = 256;        // sub-pixel steps per pixel
constexpr int kBandRows = 8;     // rows per band; band b belongs to thread b % threads
constexpr double kMaxCoord = 1 << 22;  // beyond this the pipeline has already clipped
constexpr size_t kChunk = 1024;  // commands handed to the workers at a time

// Round half away from zero, inline (the library call costs more than the rest of a row start).
// Values beyond 2^52 (gradients of slivers, NaN from broken vertices) saturate, so that the
// conversion and the steps after it stay defined.
inline int64_t Round(double x) {
  constexpr double kLimit = 4503599627370496.0;  // 2^52
  if (!(x > -kLimit && x < kLimit)) return x > 0 ? (int64_t)kLimit : (x < 0 ? -(int64_t)kLimit : 0);
  return (int64_t)(x + (x >= 0 ? 0.5 : -0.5));
}

inline int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}
inline int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
  return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

// Round-to-nearest a × b / 255 for 8-bit channels.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Ch(uint32_t c, int i) { return (c >> (i * 8)) & 0xFF; }

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Channel-wise a × b / 255 of two packed ARGB colours.
inline uint32_t Modulate(uint32_t x, uint32_t y);

inline int64_t FloorToInt(float t) {
  if (!(t > -1e15f && t < 1e15f)) return 0;  // NaN and absurd coordinates read texel 0
  int64_t i = (int64_t)t;
  return (float)i > t ? i - 1 : i;
}

// The 8-bit filter weight of t's fraction above i; NaN and strays pinned to 0..255.
inline uint32_t Weight(float t, float i) {
  __m128 v = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(t), _mm_set_ss(i)), _mm_set_ss(256.0f));
  v = _mm_max_ss(_mm_min_ss(v, _mm_set_ss(255.0f)), _mm_set_ss(0.0f));  // NaN takes a bound
  return (uint32_t)_mm_cvttss_si32(v);
}

inline int Address(int64_t i, int n, uint8_t mode) {
  switch (mode) {
    case 3:  // clamp
      return i < 0 ? 0 : (i >= n ? n - 1 : (int)i);
    case 2: {  // mirror
      int64_t p = i % (2 * (int64_t)n);
      if (p < 0) p += 2 * (int64_t)n;
      return p < n ? (int)p : (int)(2 * (int64_t)n - 1 - p);
    }
    default: {  // wrap (border is not offered)
      if ((n & (n - 1)) == 0) return (int)(i & (n - 1));
      int64_t p = i % n;
      return (int)(p < 0 ? p + n : p);
    }
  }
}

}  // namespace

// ---- pixel formats ----

inline uint32_t UnpackInline(PixelKind kind, uint32_t raw) {
  switch (kind) {
    case PixelKind::RGB565: {
      uint32_t r = (raw >> 11) & 31, g = (raw >> 5) & 63, b = raw & 31;
      return Argb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    case PixelKind::XRGB1555:
    case PixelKind::ARGB1555: {
      uint32_t r = (raw >> 10) & 31, g = (raw >> 5) & 31, b = raw & 31;
      uint32_t a = kind == PixelKind::XRGB1555 || (raw & 0x8000) ? 255 : 0;
      return Argb(a, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case PixelKind::ARGB4444:
      return Argb(((raw >> 12) & 15) * 17, ((raw >> 8) & 15) * 17, ((raw >> 4) & 15) * 17,
                  (raw & 15) * 17);
    case PixelKind::XRGB8888:
    case PixelKind::RGB888: return raw | 0xFF000000u;
    case PixelKind::ARGB8888: return raw;
    case PixelKind::DuDv88:  // du and dv biased into red and green, so filtering stays unsigned
      return Argb(255, ((raw & 0xFF) + 128) & 0xFF, (((raw >> 8) & 0xFF) + 128) & 0xFF, 128);
    default: return 0xFFFFFFFFu;
  }
}

inline uint32_t PackInline(PixelKind kind, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (kind) {
    case PixelKind::RGB565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelKind::XRGB1555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelKind::ARGB1555:
      return (a >= 128 ? 0x8000u : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelKind::ARGB4444: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case PixelKind::XRGB8888:
    case PixelKind::RGB888: return c & 0x00FFFFFFu;
    case PixelKind::ARGB8888: return c;
    default: return 0;
  }
}

namespace {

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
  if (useKey && t.hasKey && raw >= t.keyLow && raw <= t.keyHigh) return {0, true};
  return {UnpackInline(t.view.kind, raw), false};
}

QN_ALWAYS_INLINE inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {  // f 0..256
  uint32_t rb = (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * (256 - f) + ((b >> 8) & 0x00FF00FFu) * f) >> 8) &
                0x00FF00FFu;
  return rb | (ag << 8);
}

// Samples a stage's texture; false when the colour key removed the sample.
inline bool Sample(const RasterTexture& t, float u, float v, bool linear, uint8_t au, uint8_t av,
                   bool useKey, uint32_t* out) {
  const int w = t.view.width, h = t.view.height;
  float tu = u * (float)w, tv = v * (float)h;
  if (!linear) {
    Texel c = Fetch(t, Address(FloorToInt(tu), w, au), Address(FloorToInt(tv), h, av), useKey);
    *out = c.argb;
    return !c.keyed;
  }
  tu -= 0.5f;
  tv -= 0.5f;
  int64_t iu = FloorToInt(tu), iv = FloorToInt(tv);
  uint32_t fu = Weight(tu, (float)iu), fv = Weight(tv, (float)iv);
  int x0 = Address(iu, w, au), x1 = Address(iu + 1, w, au);
  int y0 = Address(iv, h, av), y1 = Address(iv + 1, h, av);
  Texel c00 = Fetch(t, x0, y0, useKey), c10 = Fetch(t, x1, y0, useKey);
  Texel c01 = Fetch(t, x0, y1, useKey), c11 = Fetch(t, x1, y1, useKey);
  // Dropped when every texel that carries weight is a key texel.
  if (c00.keyed && (c10.keyed || fu == 0) && (c01.keyed || fv == 0) &&
      (c11.keyed || fu == 0 || fv == 0))
    return false;
  *out = Lerp(Lerp(c00.argb, c10.argb, fu), Lerp(c01.argb, c11.argb, fu), fv);
  return true;
}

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
  switch (arg & 0x0F) {
    case 0: v = diffuse; break;
    case 1: v = current; break;
    case 2: v = texel; break;
    case 3: v = factor; break;
    case 4: v = spec; break;
    default: v = 0xFFFFFFFFu; break;
  }
  if (arg & 0x20) {  // alpha replicate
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
      uint32_t m = Modulate(a1, a2), r = 0, sh = op == 5 ? 1 : 2;
      for (int i = 0; i < 4; ++i) r |= std::min<uint32_t>(255, Ch(m, i) << sh) << (i * 8);
      return r;
    }
    case 7: {
      uint32_t r = 0;
      for (int i = 0; i < 4; ++i) r |= std::min<uint32_t>(255, Ch(a1, i) + Ch(a2, i)) << (i * 8);
      return r;
    }
    case 8: {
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
    case 11: return ch == 3 ? 255 : std::min(sa, 255 - da);
    case 12: return isSrc ? sa : 255 - sa;
    case 13: return isSrc ? 255 - sa : sa;
    default: return isSrc ? 255 : 0;
  }
}

// Four channels at once in 16-bit lanes; the same rounding as Mul255.
QN_ALWAYS_INLINE inline __m128i Widen(uint32_t c) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c), _mm_setzero_si128()); }
QN_ALWAYS_INLINE inline uint32_t Narrow(__m128i v) { return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v)); }
QN_ALWAYS_INLINE inline __m128i Div255(__m128i t) {
  t = _mm_add_epi16(t, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
QN_ALWAYS_INLINE inline uint32_t Modulate4(uint32_t x, uint32_t y) { return Narrow(Div255(_mm_mullo_epi16(Widen(x), Widen(y)))); }
// round((src × a + dst × (255 - a)) / 255) per channel.
QN_ALWAYS_INLINE inline uint32_t AlphaBlend(uint32_t src, uint32_t dst) {
  __m128i a = _mm_set1_epi16((short)(src >> 24)), na = _mm_set1_epi16((short)(255 - (src >> 24)));
  return Narrow(Div255(_mm_add_epi16(_mm_mullo_epi16(Widen(src), a), _mm_mullo_epi16(Widen(dst), na))));
}
// min(255, src × a / 255 + dst) per channel.
QN_ALWAYS_INLINE inline uint32_t AddBlend(uint32_t src, uint32_t dst) {
  __m128i a = _mm_set1_epi16((short)(src >> 24));
  __m128i m = _mm_packus_epi16(Div255(_mm_mullo_epi16(Widen(src), a)), _mm_setzero_si128());
  return (uint32_t)_mm_cvtsi128_si32(_mm_adds_epu8(m, _mm_cvtsi32_si128((int)dst)));
}

inline uint32_t Modulate(uint32_t x, uint32_t y) { return Modulate4(x, y); }

inline uint32_t Blend(const RasterState& s, uint32_t src, uint32_t dst) {
  uint8_t sf = s.srcBlend, df = s.dstBlend;
  if (sf == 12) df = 13;  // both-source factors decide the destination too
  else if (sf == 13) df = 12;
  // The common pairs first: alpha and additive.
  if (sf == 5 && df == 6) return AlphaBlend(src, dst);
  if (sf == 5 && df == 2) return AddBlend(src, dst);
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = Mul255(Ch(src, i), Factor(sf, src, dst, i, true)) +
                 Mul255(Ch(dst, i), Factor(df, src, dst, i, false));
    r |= std::min<uint32_t>(255, v) << (i * 8);
  }
  return r;
}

inline int ClampByte(int64_t fixed16) {
  int64_t v = fixed16 >> 16;
  return v < 0 ? 0 : (v > 255 ? 255 : (int)v);
}

}  // namespace

uint32_t UnpackPixel(PixelKind kind, uint32_t raw) { return UnpackInline(kind, raw); }
uint32_t PackPixel(PixelKind kind, uint32_t c) { return PackInline(kind, c); }

uint32_t ReadRaw(const PixelView& v, int x, int y) {
  const uint8_t* p = v.Row(y);
  switch (PixelKind_Bytes(v.kind)) {
    case 1: return p[x];
    case 2: {
      uint16_t w;
      memcpy(&w, p + x * 2, 2);
      return w;
    }
    case 3: return p[x * 3] | (p[x * 3 + 1] << 8) | ((uint32_t)p[x * 3 + 2] << 16);
    default: {
      uint32_t d;
      memcpy(&d, p + x * 4, 4);
      return d;
    }
  }
}

void WriteRaw(const PixelView& v, int x, int y, uint32_t raw) {
  uint8_t* p = v.Row(y);
  switch (PixelKind_Bytes(v.kind)) {
    case 1: p[x] = (uint8_t)raw; break;
    case 2: {
      uint16_t w = (uint16_t)raw;
      memcpy(p + x * 2, &w, 2);
      break;
    }
    case 3:
      p[x * 3] = (uint8_t)raw;
      p[x * 3 + 1] = (uint8_t)(raw >> 8);
      p[x * 3 + 2] = (uint8_t)(raw >> 16);
      break;
    default: memcpy(p + x * 4, &raw, 4); break;
  }
}

void RasterState_Finish(RasterState* s) {
  s->stageCount = 0;
  for (int i = 0; i < 2; ++i) {
    if (s->stage[i].colorOp == 1) break;
    s->stageCount = i + 1;
  }
}

// ---- commands ----

struct Rasterizer::Cmd {
  enum Kind : uint8_t { kTri, kLine, kClear } kind = kTri;
  const RasterState* s = nullptr;
  int ymin = 0, ymax = -1;
  // Triangle: edges E(px, py) = a px + b py + c >= t with a, b, c in sub-pixel units.
  int64_t ea[3], eb[3], ec[3], et[3];
  double x0 = 0, y0 = 0;
  Plane z, rhw, uw[2], vw[2], col[4], spec[3];
  bool linear[2] = {false, false};
  // Line: its two ends.
  RasterVertex v[2];
  // Clear.
  int left = 0, right = 0;
  bool clearColor = false, clearDepth = false;
  uint32_t colorRaw = 0;
  uint16_t depthRaw = 0;
};

// Worker threads render a command list by bands, a chunk at a time, while the caller goes on
// queueing the next chunk.
struct Rasterizer::Impl {
  std::vector<std::thread> workers;
  std::mutex m;
  std::condition_variable wake, done;
  uint64_t generation = 0;
  int remaining = 0;
  bool quit = false;
  Rasterizer* owner = nullptr;
  const std::vector<Cmd>* list = nullptr;
  int bands = 1;

  // seen starts at the generation the worker was made in: an earlier pool's last chunk is not its.
  void Worker(int id, uint64_t seen) {
    for (;;) {
      const std::vector<Cmd>* l;
      int b, band;
      {
        std::unique_lock<std::mutex> lock(m);
        wake.wait(lock, [&] { return quit || generation != seen; });
        if (quit) return;
        seen = generation;
        l = list;
        b = bands;
        band = id;
      }
      owner->RunBand(*l, band, b);
      std::lock_guard<std::mutex> lock(m);
      if (--remaining == 0) done.notify_one();
    }
  }
  void Dispatch(const std::vector<Cmd>* l) {
    {
      std::lock_guard<std::mutex> lock(m);
      list = l;
      bands = (int)workers.size();
      remaining = (int)workers.size();
      ++generation;
    }
    wake.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [&] { return remaining == 0; });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m);
      quit = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    workers.clear();
    quit = false;
  }
};

Rasterizer::Rasterizer() : impl_(new Impl) { impl_->owner = this; }

Rasterizer::~Rasterizer() {
  Flush();
  impl_->Stop();
}

void Rasterizer::SetThreads(int n) {
  n = std::clamp(n, 1, 64);
  if (n == threads_) return;
  Flush();
  impl_->Stop();
  threads_ = n;
  if (n > 1)  // n drawing threads; the caller only queues and waits
    for (int i = 0; i < n; ++i) {
      const uint64_t g = impl_->generation;  // no chunk is in flight after Flush and Stop
      impl_->workers.emplace_back([this, i, g] { impl_->Worker(i, g); });
    }
}

void Rasterizer::SetTarget(const RasterTarget& target) {
  Flush();
  target_ = target;
}

const RasterState* Rasterizer::Keep(const RasterState& s) {
  if (!states_.empty() && memcmp(states_.back().get(), &s, sizeof s) == 0) return states_.back().get();
  states_.push_back(std::make_unique<RasterState>(s));
  return states_.back().get();
}

void Rasterizer::Queue(Cmd&& c) {
  cmds_.push_back(std::move(c));
  if (threads_ == 1) {
    Run();  // states stay: the caller holds one
  } else if (cmds_.size() >= kChunk) {
    // Hand this chunk to the workers and go on queueing; chunks run in order.
    if (chunkBusy_) impl_->Wait();
    running_.swap(cmds_);
    cmds_.clear();
    impl_->Dispatch(&running_);
    chunkBusy_ = true;
  }
}

void Rasterizer::Flush() {
  Run();
  states_.clear();
}

void Rasterizer::Run() {
  if (chunkBusy_) {
    impl_->Wait();
    chunkBusy_ = false;
    running_.clear();
  }
  if (cmds_.empty()) return;
  if (threads_ == 1) {
    RunBand(cmds_, 0, 1);
  } else {
    impl_->Dispatch(&cmds_);
    impl_->Wait();
  }
  cmds_.clear();
}

void Rasterizer::Clear(int left, int top, int right, int bottom, bool color, uint32_t argb,
                       bool depth, float z) {
  Cmd c;
  c.kind = Cmd::kClear;
  const PixelView& cv = target_.color;
  int w = cv.Valid() ? cv.width : 0, h = cv.Valid() ? cv.height : 0;
  if (depth && target_.depth.Valid()) {
    w = std::max(w, target_.depth.width);
    h = std::max(h, target_.depth.height);
  }
  c.left = std::max(left, 0);
  c.right = std::min(right, w);
  c.ymin = std::max(top, 0);
  c.ymax = std::min(bottom, h) - 1;
  if (c.left >= c.right || c.ymin > c.ymax) return;
  c.clearColor = color && cv.Valid();
  c.clearDepth = depth && target_.depth.Valid();
  c.colorRaw = PackPixel(cv.kind, argb);
  float zc = std::isnan(z) ? 1.0f : std::clamp(z, 0.0f, 1.0f);
  c.depthRaw = (uint16_t)std::lround(zc * 65535.0f);
  if (c.clearColor || c.clearDepth) Queue(std::move(c));
}

void Rasterizer::Triangle(const RasterState* s, const RasterVertex& a, const RasterVertex& b,
                          const RasterVertex& c) {
  const RasterVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(v[i]->x) < kMaxCoord && std::fabs(v[i]->y) < kMaxCoord)) return;
    X[i] = Round((double)v[i]->x * kSub);
    Y[i] = Round((double)v[i]->y * kSub);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if (area < 0) {  // keep the interior on the positive side of every edge
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  Cmd cmd;
  cmd.kind = Cmd::kTri;
  cmd.s = s;
  int64_t ymin = std::min({Y[0], Y[1], Y[2]}), ymax = std::max({Y[0], Y[1], Y[2]});
  int64_t xmin = std::min({X[0], X[1], X[2]}), xmax = std::max({X[0], X[1], X[2]});
  int64_t top = std::max<int64_t>(CeilDiv(ymin, kSub), s->clipTop);
  int64_t bottom = std::min<int64_t>(FloorDiv(ymax, kSub), s->clipBottom - 1);
  if (CeilDiv(xmin, kSub) >= s->clipRight || FloorDiv(xmax, kSub) < s->clipLeft) return;
  if (top > bottom) return;
  cmd.ymin = (int)top;
  cmd.ymax = (int)bottom;
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    int64_t A = -(Y[j] - Y[i]), B = X[j] - X[i];
    cmd.ea[i] = A * kSub;
    cmd.eb[i] = B * kSub;
    cmd.ec[i] = -(A * X[i] + B * Y[i]);
    cmd.et[i] = (A > 0 || (A == 0 && B > 0)) ? 0 : 1;  // top-left edges own their pixels
  }
  // Attribute planes over the snapped positions.
  double x0 = X[0] / (double)kSub, y0 = Y[0] / (double)kSub;
  double x1 = X[1] / (double)kSub - x0, y1 = Y[1] / (double)kSub - y0;
  double x2 = X[2] / (double)kSub - x0, y2 = Y[2] / (double)kSub - y0;
  double det = x1 * y2 - x2 * y1;
  cmd.x0 = x0;
  cmd.y0 = y0;
  auto plane = [&](double f0, double f1, double f2) {
    Plane p;
    p.dx = ((f1 - f0) * y2 - (f2 - f0) * y1) / det;
    p.dy = ((f2 - f0) * x1 - (f1 - f0) * x2) / det;
    p.a0 = f0;
    return p;
  };
  auto rhwOf = [&](int i) { return s->perspective ? (double)v[i]->rhw : 1.0; };
  cmd.z = plane(v[0]->z, v[1]->z, v[2]->z);
  cmd.rhw = plane(rhwOf(0), rhwOf(1), rhwOf(2));
  for (int t = 0; t < s->stageCount; ++t) {
    cmd.uw[t] = plane(v[0]->uv[t][0] * rhwOf(0), v[1]->uv[t][0] * rhwOf(1), v[2]->uv[t][0] * rhwOf(2));
    cmd.vw[t] = plane(v[0]->uv[t][1] * rhwOf(0), v[1]->uv[t][1] * rhwOf(1), v[2]->uv[t][1] * rhwOf(2));
    // Magnification or minification, judged over the whole triangle.
    const RasterStage& st = s->stage[t];
    if (st.texture && st.magFilter != st.minFilter) {
      double tw = st.texture->view.width, th = st.texture->view.height;
      double du1 = (v[1]->uv[t][0] - v[0]->uv[t][0]) * tw, dv1 = (v[1]->uv[t][1] - v[0]->uv[t][1]) * th;
      double du2 = (v[2]->uv[t][0] - v[0]->uv[t][0]) * tw, dv2 = (v[2]->uv[t][1] - v[0]->uv[t][1]) * th;
      bool minified = std::fabs(du1 * dv2 - du2 * dv1) > std::fabs(det);
      cmd.linear[t] = (minified ? st.minFilter : st.magFilter) == 2;
    } else {
      cmd.linear[t] = st.magFilter == 2;
    }
  }
  const RasterVertex* src[3] = {v[0], v[1], v[2]};
  if (s->flat) src[0] = src[1] = src[2] = &a;  // flat shading takes the first vertex
  for (int k = 0; k < 4; ++k) {
    cmd.col[k] = plane(src[0]->diffuse[k], src[1]->diffuse[k], src[2]->diffuse[k]);
  }
  if (s->specular)
    for (int k = 0; k < 3; ++k)
      cmd.spec[k] = plane(src[0]->specular[k], src[1]->specular[k], src[2]->specular[k]);
  Queue(std::move(cmd));
}

void Rasterizer::Line(const RasterState* s, const RasterVertex& a, const RasterVertex& b) {
  for (const RasterVertex* p : {&a, &b})
    if (!(std::fabs(p->x) < kMaxCoord && std::fabs(p->y) < kMaxCoord)) return;
  Cmd cmd;
  cmd.kind = Cmd::kLine;
  cmd.s = s;
  cmd.v[0] = a;
  cmd.v[1] = b;
  cmd.ymin = std::max(s->clipTop, (int)std::floor(std::min(a.y, b.y)) - 1);
  cmd.ymax = std::min(s->clipBottom - 1, (int)std::ceil(std::max(a.y, b.y)) + 1);
  if (cmd.ymin > cmd.ymax) return;
  Queue(std::move(cmd));
}

// ---- the pixel pipeline ----

namespace {

struct PixelIn {
  uint32_t diffuse, specular;
  float uv[2][2];
  uint16_t z;
};

// Shades one pixel; false when the colour key or the alpha test drops it.
inline bool Shade(const RasterState& s, const bool linear[2], PixelIn& in, uint32_t* out) {
  uint32_t current = in.diffuse;
  for (int t = 0; t < s.stageCount; ++t) {
    const RasterStage& st = s.stage[t];
    uint32_t texel = 0xFFFFFFFFu;
    if (st.texture) {
      if (!Sample(*st.texture, in.uv[t][0], in.uv[t][1], linear[t], st.addressU, st.addressV,
                  s.colorKey, &texel))
        return false;
    }
    if (st.colorOp == 22 || st.colorOp == 23) {  // bump: offsets the next stage's coordinates
      if (st.texture && st.texture->view.kind == PixelKind::DuDv88 && t + 1 < 2) {
        float du = ((float)Ch(texel, 2) - 128.0f) / 128.0f;
        float dv = ((float)Ch(texel, 1) - 128.0f) / 128.0f;
        in.uv[t + 1][0] += st.bump[0] * du + st.bump[2] * dv;
        in.uv[t + 1][1] += st.bump[1] * du + st.bump[3] * dv;
      }
    }
    uint32_t c1 = Arg(st.colorArg1, current, in.diffuse, texel, in.specular, s.textureFactor);
    uint32_t c2 = Arg(st.colorArg2, current, in.diffuse, texel, in.specular, s.textureFactor);
    uint32_t color = Op(st.colorOp, c1, c2, current, in.diffuse, texel) & 0x00FFFFFFu;
    uint32_t alpha;
    if (st.alphaOp == 1) {
      alpha = current & 0xFF000000u;
    } else {
      uint32_t a1 = Arg(st.alphaArg1, current, in.diffuse, texel, in.specular, s.textureFactor);
      uint32_t a2 = Arg(st.alphaArg2, current, in.diffuse, texel, in.specular, s.textureFactor);
      alpha = Op(st.alphaOp, a1, a2, current, in.diffuse, texel) & 0xFF000000u;
    }
    current = color | alpha;
  }
  if (s.specular) {
    uint32_t r = current & 0xFF000000u;
    for (int i = 0; i < 3; ++i)
      r |= std::min<uint32_t>(255, Ch(current, i) + Ch(in.specular, i)) << (i * 8);
    current = r;
  }
  if (s.alphaTest && !Compare(s.alphaFunc, current >> 24, s.alphaRef)) return false;
  *out = current;
  return true;
}

}  // namespace

// ---- the fast span: one textured stage modulating the diffuse colour ----

namespace {

struct SpanArgs {
  const RasterState* s;
  const PixelView* cv;
  const PixelView* zv;
  bool zOn;
  int y;
  int64_t x0, x1;
  float rhw, rhwDx, uw, uwDx, vw, vwDx;
  int64_t zf, zDx;
  int64_t col[4], colDx[4];
};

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

// Alpha of the fast stage: texture × diffuse, texture, diffuse.
enum AlphaMode { kAlphaModulate, kAlphaTexture, kAlphaDiffuse };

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
  top = _mm_srli_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), 8);
  bot = _mm_srli_epi16(_mm_add_epi16(bot, _mm_srli_si128(bot, 8)), 8);
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16((short)(256 - fv))),
                            _mm_mullo_epi16(bot, _mm_set1_epi16((short)fv)));
  return _mm_srli_epi16(v, 8);
}

// Four 4444 texels (lanes 0..3 of raw) widened to their 8888 bytes: each nibble n becomes n × 17.
QN_ALWAYS_INLINE inline __m128i Expand4444x4(__m128i raw) {
  const __m128i m = _mm_set1_epi16(0x0F0F);
  __m128i lo = _mm_and_si128(raw, m), hi = _mm_and_si128(_mm_srli_epi16(raw, 4), m);  // b r, g a
  __m128i e = _mm_unpacklo_epi8(lo, hi);
  return _mm_or_si128(e, _mm_slli_epi16(e, 4));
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
QN_ALWAYS_INLINE inline uint32_t Expand(const uint32_t* table, uint32_t raw) {
  if constexpr (K == PixelKind::XRGB8888 || K == PixelKind::ARGB8888) return UnpackInline(K, raw);
  else return table[raw & 0xFFFF];
}

// Blend and Z modes may be fixed at compile time (kBlend 0 none, 1 alpha, 2 additive; kZ 0 off,
// 1 less-equal test, 2 test and write), which also promises no colour key and no alpha test; -1
// leaves them to the state, so the hot states get loops without per-pixel state branches.
template <PixelKind T, PixelKind X, bool Linear, int kBlend = -1, int kZ = -1>
void FastSpan(const SpanArgs& a) {
  constexpr bool kPlain = kBlend >= 0;
  const uint32_t* lut = (X == PixelKind::XRGB8888 || X == PixelKind::ARGB8888) ? nullptr : ExpandTable<X>();
  const uint32_t* tlut = (T == PixelKind::XRGB8888 || T == PixelKind::ARGB8888) ? nullptr : ExpandTable<T>();
  const RasterState& s = *a.s;
  const RasterStage& st = s.stage[0];
  const RasterTexture& tex = *st.texture;
  const PixelView& tv = tex.view;
  const int tw = tv.width, th = tv.height;
  const float ftw = (float)tw, fth = (float)th;
  const bool useKey = !kPlain && s.colorKey && tex.hasKey;
  const bool alphaTest = !kPlain && s.alphaTest;
  const Axis ax{tw, (st.addressU == 1 && (tw & (tw - 1)) == 0) ? tw - 1 : -1, st.addressU};
  const Axis ay{th, (st.addressV == 1 && (th & (th - 1)) == 0) ? th - 1 : -1, st.addressV};
  const uint8_t aop = st.alphaOp;
  const AlphaMode am = aop == 4 ? kAlphaModulate
                       : (aop == 2 ? ((st.alphaArg1 & 0xF) == 2 ? kAlphaTexture : kAlphaDiffuse)
                                   : (aop == 3 ? ((st.alphaArg2 & 0xF) == 2 ? kAlphaTexture : kAlphaDiffuse)
                                               : kAlphaDiffuse));
  const int blendMode = kPlain ? kBlend
                        : !s.blend ? 0
                        : (s.srcBlend == 5 && s.dstBlend == 6) ? 1
                        : (s.srcBlend == 5 && s.dstBlend == 2) ? 2
                        : (s.srcBlend == 2 && s.dstBlend == 1) ? 0 : 3;
  const bool lessEqual = s.zFunc == 4;
  // The alpha modes as a lane forced to 255 before the modulation (255 × a / 255 is exactly a).
  const __m128i alphaOne = _mm_set_epi16(0, 0, 0, 0, 255, 0, 0, 0);
  const __m128i texAlphaOne = am == kAlphaDiffuse ? alphaOne : _mm_setzero_si128();
  const __m128i diffuseAlphaOne = am == kAlphaTexture ? alphaOne : _mm_setzero_si128();
  uint8_t* row = a.cv->Row(a.y);
  uint8_t* zrow = (kZ == 0 || !a.zOn) ? nullptr : a.zv->Row(a.y);
  const bool zWrite = kZ >= 0 ? kZ == 2 : s.zWrite;
  float rhw = a.rhw, uw = a.uw, vw = a.vw;
  const bool constantW = a.rhwDx == 0.0f;  // screen-space quads: one division per row
  const float w0 = 1.0f / rhw;
  // Screen-aligned spans keep v along the row (v + 0 is v): the texel rows and their weight are
  // the row's, worked out once from the same operations.
  const bool rowsFixed = constantW && a.vwDx == 0.0f;
  float tvFixed = vw * w0 * fth;
  if (Linear) tvFixed -= 0.5f;
  const int32_t ivFixed = FloorIndex(tvFixed);
  const uint32_t fvFixed = Linear ? Weight(tvFixed, (float)ivFixed) : 0;
  const uint8_t* raFixed = rowsFixed ? tv.Row(ay(ivFixed)) : nullptr;
  const uint8_t* rbFixed = rowsFixed && Linear ? tv.Row(ay(ivFixed + 1)) : nullptr;
  int64_t zf = a.zf;
  // Colours in 16.16 lanes, b g r a; the pack steps clamp them to 0..255 as ClampByte does.
  __m128i col = _mm_set_epi32((int)a.col[3], (int)a.col[2], (int)a.col[1], (int)a.col[0]);
  const __m128i colDx = _mm_set_epi32((int)a.colDx[3], (int)a.colDx[2], (int)a.colDx[1], (int)a.colDx[0]);
  for (int64_t xi = a.x0; xi <= a.x1; ++xi) {
    const int x = (int)xi;
    uint16_t z = 0;
    bool draw = true;
    if (kZ != 0 && zrow) {
      int64_t zi = (zf + 16384) >> 15;
      z = (uint16_t)(zi < 0 ? 0 : (zi > 65535 ? 65535 : zi));
      uint16_t zold;
      memcpy(&zold, zrow + x * 2, 2);
      draw = (kZ > 0 || lessEqual) ? z <= zold : Compare(s.zFunc, z, zold);
    }
    if (draw) {
      const float w = constantW ? w0 : 1.0f / rhw;
      float tu = uw * w * ftw;
      __m128i t16;
      bool keyed;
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
        keyed = false;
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
          t16 = Bilinear16(_mm_set_epi32((int)Expand<X>(lut, r11), (int)Expand<X>(lut, r01), (int)Expand<X>(lut, r10),
                                         (int)Expand<X>(lut, r00)),
                           fu, fv);
        }
      }
      if (!keyed) {
        // Lanes b g r a, 0..255 throughout, so each step is the packed step without its narrowing.
        const __m128i c16 = _mm_packs_epi32(_mm_srai_epi32(col, 16), _mm_setzero_si128());
        __m128i d16 = _mm_max_epi16(_mm_min_epi16(c16, _mm_set1_epi16(255)), _mm_setzero_si128());
        __m128i c = Div255(_mm_mullo_epi16(_mm_or_si128(t16, texAlphaOne), _mm_or_si128(d16, diffuseAlphaOne)));
        if (!alphaTest || Compare(s.alphaFunc, (uint32_t)_mm_extract_epi16(c, 3), s.alphaRef)) {
          if (blendMode == 1 || blendMode == 2) {
            const __m128i dst = Widen(Expand<T>(tlut, Load<T>(row, x)));
            const __m128i sa = _mm_shufflelo_epi16(c, 0xFF);
            if (blendMode == 1)
              c = Div255(_mm_add_epi16(_mm_mullo_epi16(c, sa), _mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), sa))));
            else
              c = _mm_min_epi16(_mm_add_epi16(Div255(_mm_mullo_epi16(c, sa)), dst), _mm_set1_epi16(255));
          } else if (blendMode == 3) {
            c = Widen(Blend(s, Narrow(c), Expand<T>(tlut, Load<T>(row, x))));
          }
          Store<T>(row, x, PackInline(T, Narrow(c)));
          if (kZ != 0 && zrow && zWrite) memcpy(zrow + x * 2, &z, 2);
        }
      }
    }
    rhw += a.rhwDx;
    uw += a.uwDx;
    vw += a.vwDx;
    zf += a.zDx;
    col = _mm_add_epi32(col, colDx);
  }
}

typedef void (*SpanFn)(const SpanArgs&);

// The fixed modes of a state (see FastSpan), -1 for a blend or Z the hot loops do not cover.
struct HotModes {
  int blend, z;
};

HotModes HotModesOf(const RasterState& s, bool zOn) {
  bool keyed = s.colorKey && s.stage[0].texture->hasKey;
  if (keyed || s.alphaTest) return {-1, -1};
  int blend = !s.blend ? 0
              : (s.srcBlend == 5 && s.dstBlend == 6) ? 1
              : (s.srcBlend == 5 && s.dstBlend == 2) ? 2
              : (s.srcBlend == 2 && s.dstBlend == 1) ? 0 : -1;
  int z = !zOn ? 0 : (s.zFunc != 4 ? -1 : (s.zWrite ? 2 : 1));
  return {blend, z};
}

template <PixelKind T, PixelKind X, int kBlend>
SpanFn PickHotZ(int z) {
  switch (z) {
    case 0: return &FastSpan<T, X, true, kBlend, 0>;
    case 1: return &FastSpan<T, X, true, kBlend, 1>;
    case 2: return &FastSpan<T, X, true, kBlend, 2>;
    default: return &FastSpan<T, X, true>;
  }
}

template <PixelKind T, PixelKind X>
SpanFn PickFilter(bool linear, HotModes hot) {
  if (!linear) return &FastSpan<T, X, false>;
  // The bilinear loops of the scenes' states: opaque, alpha and additive over the display formats.
  constexpr bool kHot = (T == PixelKind::RGB565 || T == PixelKind::XRGB8888) &&
                        (X == PixelKind::RGB565 || X == PixelKind::XRGB8888 || X == PixelKind::ARGB4444);
  if constexpr (kHot) {
    switch (hot.blend) {
      case 0: return PickHotZ<T, X, 0>(hot.z);
      case 1: return PickHotZ<T, X, 1>(hot.z);
      case 2: return PickHotZ<T, X, 2>(hot.z);
      default: break;
    }
  }
  return &FastSpan<T, X, true>;
}

template <PixelKind T>
SpanFn PickTexture(PixelKind x, bool linear, HotModes hot) {
  switch (x) {
    case PixelKind::RGB565: return PickFilter<T, PixelKind::RGB565>(linear, hot);
    case PixelKind::XRGB8888: return PickFilter<T, PixelKind::XRGB8888>(linear, hot);
    case PixelKind::ARGB8888: return PickFilter<T, PixelKind::ARGB8888>(linear, hot);
    case PixelKind::ARGB4444: return PickFilter<T, PixelKind::ARGB4444>(linear, hot);
    case PixelKind::ARGB1555: return PickFilter<T, PixelKind::ARGB1555>(linear, hot);
    case PixelKind::XRGB1555: return PickFilter<T, PixelKind::XRGB1555>(linear, hot);
    default: return nullptr;
  }
}

// The fast span when the state is the common one, else null (the general pixel pipeline).
SpanFn PickSpan(const RasterState& s, PixelKind target, bool linear, bool zOn) {
  if (s.stageCount != 1 || s.specular) return nullptr;
  const RasterStage& st = s.stage[0];
  if (!st.texture || st.colorOp != 4) return nullptr;
  auto diffuseArg = [](uint8_t a) { return a == 0 || a == 1; };  // at stage 0 current is diffuse
  bool colorOk = (st.colorArg1 == 2 && diffuseArg(st.colorArg2)) || (st.colorArg2 == 2 && diffuseArg(st.colorArg1));
  if (!colorOk) return nullptr;
  bool alphaOk;
  switch (st.alphaOp) {
    case 1: alphaOk = true; break;
    case 2: alphaOk = st.alphaArg1 == 2 || diffuseArg(st.alphaArg1); break;
    case 3: alphaOk = st.alphaArg2 == 2 || diffuseArg(st.alphaArg2); break;
    case 4:
      alphaOk = (st.alphaArg1 == 2 && diffuseArg(st.alphaArg2)) || (st.alphaArg2 == 2 && diffuseArg(st.alphaArg1));
      break;
    default: alphaOk = false;
  }
  if (!alphaOk) return nullptr;
  PixelKind x = st.texture->view.kind;
  const HotModes hot = HotModesOf(s, zOn);
  switch (target) {
    case PixelKind::RGB565: return PickTexture<PixelKind::RGB565>(x, linear, hot);
    case PixelKind::XRGB8888: return PickTexture<PixelKind::XRGB8888>(x, linear, hot);
    case PixelKind::ARGB8888: return PickTexture<PixelKind::ARGB8888>(x, linear, hot);
    default: return nullptr;
  }
}

}  // namespace

void Rasterizer::RunBand(const std::vector<Cmd>& list, int band, int bands) {
  const PixelView& cv = target_.color;
  const PixelView& zv = target_.depth;
  const bool hasColor = cv.Valid(), hasDepth = zv.Valid() && zv.kind == PixelKind::Z16;
  auto mine = [&](int y) { return ((y / kBandRows) % bands) == band; };
  for (const Cmd& c : list) {
    if (c.kind == Cmd::kClear) {
      for (int y = c.ymin; y <= c.ymax; ++y) {
        if (!mine(y)) continue;
        auto fill = [&](const PixelView& v, uint32_t raw) {
          int r = std::min(c.right, v.width), n = PixelKind_Bytes(v.kind);
          if (y >= v.height || c.left >= r) return;
          uint8_t* p = v.Row(y) + (size_t)c.left * n;
          if (n == 2 && (raw & 0xFF) == (raw >> 8)) {
            memset(p, (int)(raw & 0xFF), (size_t)(r - c.left) * 2);
            return;
          }
          WriteRaw(v, c.left, y, raw);  // then double the filled part
          size_t done = (size_t)n, total = (size_t)(r - c.left) * n;
          while (done < total) {
            size_t k = std::min(done, total - done);
            memcpy(p + done, p, k);
            done += k;
          }
        };
        if (c.clearColor) fill(cv, c.colorRaw);
        if (c.clearDepth) fill(zv, c.depthRaw);
      }
      continue;
    }
    const RasterState& s = *c.s;
    const int clipL = std::max(s.clipLeft, 0), clipR = std::min(s.clipRight, hasColor ? cv.width : 0);
    const int rowLimit = std::min(c.ymax, (hasColor ? cv.height : 0) - 1);
    const bool zOn = hasDepth && s.zEnable;
    const int zBias = s.zBias * 2;
    auto pixel = [&](int x, int y, PixelIn& in) {
      uint16_t zold = 0;
      if (zOn) {
        if (x >= zv.width || y >= zv.height) return;
        zold = (uint16_t)ReadRaw(zv, x, y);
        if (!Compare(s.zFunc, in.z, zold)) return;
      }
      uint32_t color;
      if (!Shade(s, c.linear, in, &color)) return;
      if (s.blend) color = Blend(s, color, UnpackPixel(cv.kind, ReadRaw(cv, x, y)));
      WriteRaw(cv, x, y, PackPixel(cv.kind, color));
      if (zOn && s.zWrite) WriteRaw(zv, x, y, in.z);
    };
    auto depthOf = [&](double z) -> uint16_t {
      double d = z * 65535.0 - zBias;
      if (!(d > 0)) return 0;
      return d >= 65535.0 ? 65535 : (uint16_t)(d + 0.5);
    };
    if (c.kind == Cmd::kLine) {
      const RasterVertex &a = c.v[0], &b = c.v[1];
      double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
      bool xMajor = std::fabs(dx) >= std::fabs(dy);
      double start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y, len = xMajor ? dx : dy;
      long i0 = std::lround(start), i1 = std::lround(end);
      long n = std::labs(i1 - i0), step = i1 >= i0 ? 1 : -1;
      double ra = s.perspective ? a.rhw : 1.0, rb = s.perspective ? b.rhw : 1.0;
      for (long k = 0; k < n; ++k) {  // the last pixel is left to the next segment
        long major = i0 + k * step;
        double t = len != 0 ? (major - start) / len : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        int x = xMajor ? (int)major : (int)std::floor(a.x + t * dx + 0.5);
        int y = xMajor ? (int)std::floor(a.y + t * dy + 0.5) : (int)major;
        if (y < std::max(s.clipTop, 0) || y > rowLimit || x < clipL || x >= clipR || !mine(y)) continue;
        double rhw = ra + (rb - ra) * t;
        double wa = ra * (1 - t) / rhw, wb = rb * t / rhw;  // perspective weights
        PixelIn in;
        const RasterVertex& f = a;
        const RasterVertex& g = s.flat ? a : b;
        auto lerpc = [&](float p, float q) {
          return (uint32_t)std::clamp((int)std::lround(p + (q - p) * t), 0, 255);
        };
        in.diffuse = Argb(lerpc(f.diffuse[3], g.diffuse[3]), lerpc(f.diffuse[2], g.diffuse[2]),
                          lerpc(f.diffuse[1], g.diffuse[1]), lerpc(f.diffuse[0], g.diffuse[0]));
        in.specular = Argb(0, lerpc(f.specular[2], g.specular[2]), lerpc(f.specular[1], g.specular[1]),
                           lerpc(f.specular[0], g.specular[0]));
        for (int st = 0; st < 2; ++st)
          for (int q = 0; q < 2; ++q) in.uv[st][q] = (float)(a.uv[st][q] * wa + b.uv[st][q] * wb);
        in.z = depthOf(a.z + (b.z - a.z) * t);
        pixel(x, y, in);
      }
      continue;
    }
    // Triangle rows.
    const int stages = s.stageCount;
    const float rhwDx = (float)c.rhw.dx;
    float uwDx[2], vwDx[2];
    for (int t = 0; t < 2; ++t) {
      uwDx[t] = (float)c.uw[t].dx;
      vwDx[t] = (float)c.vw[t].dx;
    }
    const int64_t zDx = Round(c.z.dx * 65535.0 * 32768.0);
    int64_t colDx[4], specDx[3];
    for (int k = 0; k < 4; ++k) colDx[k] = Round(c.col[k].dx * 65536.0);
    for (int k = 0; k < 3; ++k) specDx[k] = s.specular ? Round(c.spec[k].dx * 65536.0) : 0;
    // Planes without slope give every row a0 (or a zero of the other sign, which rounds alike).
    auto flat = [](const Plane& p) { return p.dx == 0 && p.dy == 0; };
    const bool zFlat = flat(c.z);
    const int64_t zFixed = zFlat ? Round((c.z.a0 * 65535.0 - zBias) * 32768.0) : 0;
    bool colFlat[4];
    int64_t colFixed[4];
    for (int k = 0; k < 4; ++k) {
      colFlat[k] = flat(c.col[k]);
      colFixed[k] = colFlat[k] ? Round(c.col[k].a0 * 65536.0) : 0;
    }
    const SpanFn fast = PickSpan(s, cv.kind, c.linear[0], zOn);
    // Where each edge crosses a row, as x = base + slope * y (an estimate the rows make exact).
    double edgeBase[3] = {0, 0, 0}, edgeSlope[3] = {0, 0, 0};
    for (int e = 0; e < 3; ++e)
      if (c.ea[e] != 0) {
        edgeBase[e] = (double)(c.et[e] - c.ec[e]) / (double)c.ea[e];
        edgeSlope[e] = -(double)c.eb[e] / (double)c.ea[e];
      }
    for (int y = c.ymin; y <= rowLimit; ++y) {
      if (!mine(y)) {  // skip to this band's next rows
        int next = (y / kBandRows + 1) * kBandRows;
        while (next <= rowLimit && !mine(next)) next += kBandRows;
        y = next - 1;
        continue;
      }
      int64_t lo = clipL, hi = clipR - 1;
      for (int e = 0; e < 3 && lo <= hi; ++e) {
        const int64_t e0 = c.eb[e] * y + c.ec[e], a = c.ea[e], t = c.et[e];
        // The bound from a floating estimate, then made exact on the integer edge function.
        if (a != 0) {
          double est = edgeBase[e] + edgeSlope[e] * (double)y;
          est = std::clamp(est, -1e15, 1e15);
          int64_t x = (int64_t)est;  // truncated; the loops settle it
          if (a > 0) {
            while (e0 + a * x < t) ++x;
            while (e0 + a * (x - 1) >= t) --x;
            lo = std::max(lo, x);
          } else {
            while (e0 + a * x < t) --x;
            while (e0 + a * (x + 1) >= t) ++x;
            hi = std::min(hi, x);
          }
        } else if (e0 < t) {
          hi = lo - 1;
        }
      }
      if (lo > hi) continue;
      const double px = (double)lo - c.x0, py = (double)y - c.y0;
      float rhw = (float)c.rhw.At(px, py);
      float uw[2], vw[2];
      for (int t = 0; t < stages; ++t) {
        uw[t] = (float)c.uw[t].At(px, py);
        vw[t] = (float)c.vw[t].At(px, py);
      }
      int64_t zf = zFlat ? zFixed : Round((c.z.At(px, py) * 65535.0 - zBias) * 32768.0);
      int64_t col[4], spec[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) col[k] = colFlat[k] ? colFixed[k] : Round(c.col[k].At(px, py) * 65536.0);
      if (fast) {
        SpanArgs sa{&s, &cv, &zv, zOn, y, lo, hi, rhw, rhwDx, uw[0], uwDx[0], vw[0], vwDx[0], zf, zDx,
                    {col[0], col[1], col[2], col[3]}, {colDx[0], colDx[1], colDx[2], colDx[3]}};
        fast(sa);
        continue;
      }
      if (s.specular)
        for (int k = 0; k < 3; ++k) spec[k] = Round(c.spec[k].At(px, py) * 65536.0);
      for (int64_t x = lo; x <= hi; ++x) {
        PixelIn in;
        int64_t zi = (zf + 16384) >> 15;
        in.z = (uint16_t)(zi < 0 ? 0 : (zi > 65535 ? 65535 : zi));
        in.diffuse = Argb(ClampByte(col[3]), ClampByte(col[2]), ClampByte(col[1]), ClampByte(col[0]));
        in.specular = s.specular ? Argb(0, ClampByte(spec[2]), ClampByte(spec[1]), ClampByte(spec[0])) : 0;
        if (stages) {
          float w = 1.0f / rhw;
          for (int t = 0; t < stages; ++t) {
            in.uv[t][0] = uw[t] * w;
            in.uv[t][1] = vw[t] * w;
          }
        }
        pixel((int)x, y, in);
        rhw += rhwDx;
        for (int t = 0; t < stages; ++t) {
          uw[t] += uwDx[t];
          vw[t] += vwDx[t];
        }
        zf += zDx;
        for (int k = 0; k < 4; ++k) col[k] += colDx[k];
        for (int k = 0; k < 3; ++k) spec[k] += specDx[k];
      }
    }
  }
}

}  // namespace d3d

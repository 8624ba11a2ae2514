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

#include "platform/d3d/pixel_ops.h"
#include "platform/d3d/span.h"

namespace d3d {

using namespace pix;

namespace {

std::atomic<uint64_t> g_generalPixels{0};

constexpr int kSub = 256;        // sub-pixel steps per pixel
constexpr int kBandRows = 8;     // rows per band; band b belongs to thread b % threads
constexpr double kMaxCoord = 1 << 22;  // beyond this the pipeline has already clipped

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
// floor(n / d) and its remainder for d > 0, as edges step them. Below 2^52 a double quotient is
// within two of the true one and a step or two makes it exact, for a fraction of the cost of a
// 64-bit division.
inline void FloorDivMod(int64_t n, int64_t d, int64_t* q, int64_t* r) {
  constexpr int64_t kExact = int64_t{1} << 52;
  if (n > -kExact && n < kExact && d < kExact) {
    int64_t qq = (int64_t)((double)n / (double)d), rr = n - qq * d;
    while (rr < 0) --qq, rr += d;
    while (rr >= d) ++qq, rr -= d;
    *q = qq;
    *r = rr;
    return;
  }
  *q = FloorDiv(n, d);
  *r = n - *q * d;
}
inline int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
  return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}


}  // namespace

uint64_t GeneralPathPixels() { return g_generalPixels.load(std::memory_order_relaxed); }

namespace {
std::atomic<bool> g_triangleFill{true};
}
void SetTriangleFill(bool on) { g_triangleFill.store(on, std::memory_order_relaxed); }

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

// A triangle as queued: its corners snapped to sub-pixels (interior on the positive side of
// every edge) and their attributes. Edges and planes are set up by the thread that draws it, so
// the caller's work per triangle stays small and the command short.
struct TriCorners {
  int32_t X[3], Y[3];
  float z[3], rhw[3];
  float uv[3][2][2];
  float col[3][4], spec[3][3];  // from the first corner for flat shading
};

// What drawing a triangle's rows needs, computed from its corners alone.
struct TriSetup {
  // Edges E(px, py) = a px + b py + c >= t with a, b, c in sub-pixel units.
  int64_t ea[3], eb[3], ec[3], et[3];
  double x0 = 0, y0 = 0;
  Plane z, rhw, uw[2], vw[2], col[4], spec[3];
  bool linear[2] = {false, false};
};

struct Rasterizer::Cmd {
  enum Kind : uint8_t { kTri, kLine, kClear } kind = kTri;
  const RasterState* s = nullptr;
  int ymin = 0, ymax = -1;
  struct ClearRect {
    int left, right;
    bool color, depth;
    uint32_t colorRaw;
    uint16_t depthRaw;
  };
  union {
    TriCorners tri;
    RasterVertex line[2];
    ClearRect clear;
  };
  Cmd() {}  // the kind's own fields are all set by whoever queues it
};

namespace {

void SetUpTriangle(const RasterState& s, const TriCorners& tc, TriSetup* out) {
  TriSetup& t = *out;
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = tc.X[i];
    Y[i] = tc.Y[i];
  }
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    int64_t A = -(Y[j] - Y[i]), B = X[j] - X[i];
    t.ea[i] = A * kSub;
    t.eb[i] = B * kSub;
    t.ec[i] = -(A * X[i] + B * Y[i]);
    t.et[i] = (A > 0 || (A == 0 && B > 0)) ? 0 : 1;  // top-left edges own their pixels
  }
  // Attribute planes over the snapped positions.
  double x0 = X[0] / (double)kSub, y0 = Y[0] / (double)kSub;
  double x1 = X[1] / (double)kSub - x0, y1 = Y[1] / (double)kSub - y0;
  double x2 = X[2] / (double)kSub - x0, y2 = Y[2] / (double)kSub - y0;
  double det = x1 * y2 - x2 * y1;
  t.x0 = x0;
  t.y0 = y0;
  auto plane = [&](double f0, double f1, double f2) {
    Plane p;
    p.dx = ((f1 - f0) * y2 - (f2 - f0) * y1) / det;
    p.dy = ((f2 - f0) * x1 - (f1 - f0) * x2) / det;
    p.a0 = f0;
    return p;
  };
  auto rhwOf = [&](int i) { return s.perspective ? (double)tc.rhw[i] : 1.0; };
  t.z = plane(tc.z[0], tc.z[1], tc.z[2]);
  t.rhw = plane(rhwOf(0), rhwOf(1), rhwOf(2));
  for (int k = 0; k < s.stageCount; ++k) {
    const float(*uv)[2][2] = tc.uv;
    t.uw[k] = plane(uv[0][k][0] * rhwOf(0), uv[1][k][0] * rhwOf(1), uv[2][k][0] * rhwOf(2));
    t.vw[k] = plane(uv[0][k][1] * rhwOf(0), uv[1][k][1] * rhwOf(1), uv[2][k][1] * rhwOf(2));
    // Magnification or minification, judged over the whole triangle.
    const RasterStage& st = s.stage[k];
    if (st.texture && st.magFilter != st.minFilter) {
      double tw = st.texture->view.width, th = st.texture->view.height;
      double du1 = (uv[1][k][0] - uv[0][k][0]) * tw, dv1 = (uv[1][k][1] - uv[0][k][1]) * th;
      double du2 = (uv[2][k][0] - uv[0][k][0]) * tw, dv2 = (uv[2][k][1] - uv[0][k][1]) * th;
      bool minified = std::fabs(du1 * dv2 - du2 * dv1) > std::fabs(det);
      t.linear[k] = (minified ? st.minFilter : st.magFilter) == 2;
    } else {
      t.linear[k] = st.magFilter == 2;
    }
  }
  for (int k = 0; k < 4; ++k) t.col[k] = plane(tc.col[0][k], tc.col[1][k], tc.col[2][k]);
  if (s.specular)
    for (int k = 0; k < 3; ++k) t.spec[k] = plane(tc.spec[0][k], tc.spec[1][k], tc.spec[2][k]);
}

}  // namespace

// Workers draw the command stream while it grows, each only the commands that cross its bands
// (a mask per command), so queueing and drawing overlap without a barrier until Flush. The
// stream's frame number and published count share one atomic word, so a worker never mixes a
// new frame's count with an old frame's place; workers that catch up spin briefly before they
// sleep, which keeps wake-ups (system calls on the caller's thread) rare.
struct Rasterizer::Impl {
  static constexpr size_t kBlock = 1024, kMaxBlocks = 1024;
  static constexpr size_t kPublish = 128;  // commands queued before the workers hear of them
  static constexpr int kSpin = 4000;       // pauses before a caught-up worker sleeps
  static constexpr int kCountBits = 40;
  std::unique_ptr<Cmd[]> cmds[kMaxBlocks];  // blocks kept from frame to frame
  std::unique_ptr<uint64_t[]> masks[kMaxBlocks];
  size_t queued = 0;  // the caller's count
  uint64_t frame = 0;

  std::vector<std::thread> workers;
  std::atomic<uint64_t> stream{0};  // frame << kCountBits | published count
  std::atomic<bool> quit{false}, draining{false};
  std::atomic<uint64_t> sleeping{0};  // a bit per worker waiting for work
  uint64_t fresh = 0;                 // workers the commands since the last publish are for
  std::unique_ptr<std::atomic<size_t>[]> progress;
  std::mutex m;
  std::unique_ptr<std::condition_variable[]> wake;  // one per worker: only those with work wake
  std::condition_variable done;
  Rasterizer* owner = nullptr;

  Cmd& At(size_t i) { return cmds[i / kBlock][i % kBlock]; }
  uint64_t& MaskAt(size_t i) { return masks[i / kBlock][i % kBlock]; }
  static uint64_t FrameOf(uint64_t v) { return v >> kCountBits; }
  static size_t CountOf(uint64_t v) { return (size_t)(v & ((uint64_t{1} << kCountBits) - 1)); }

  void Worker(int id, int bands, uint64_t seenFrame) {
    size_t cursor = 0;
    const uint64_t bit = uint64_t{1} << id;
    auto moreThan = [&](uint64_t v) { return FrameOf(v) != seenFrame || CountOf(v) > cursor; };
    for (;;) {
      if (quit.load()) return;
      uint64_t v = stream.load();
      if (FrameOf(v) != seenFrame) {
        seenFrame = FrameOf(v);
        cursor = 0;
      }
      const size_t avail = CountOf(v);
      if (avail > cursor) {
        for (; cursor < avail; ++cursor)
          if (MaskAt(cursor) & bit) owner->RunCmd(At(cursor), id, bands);
        progress[id].store(cursor);
        if (draining.load()) {
          std::lock_guard<std::mutex> lock(m);
          done.notify_one();
        }
        continue;
      }
      bool more = false;
      for (int i = 0; i < kSpin && !more; ++i) {
        _mm_pause();
        more = quit.load(std::memory_order_relaxed) || moreThan(stream.load(std::memory_order_relaxed));
      }
      if (more) continue;
      std::unique_lock<std::mutex> lock(m);
      sleeping.fetch_or(bit);
      wake[id].wait(lock, [&] { return quit.load() || moreThan(stream.load()); });
      sleeping.fetch_and(~bit);
    }
  }
  // Tells the workers of what is queued; wakes the sleeping ones it is for (all: everyone must
  // reach the end before a drain completes).
  void Publish(bool all = false) {
    stream.store(frame << kCountBits | queued);
    const uint64_t wakeMask = sleeping.load() & (all ? ~uint64_t{0} : fresh);
    fresh = 0;
    if (!wakeMask) return;
    std::lock_guard<std::mutex> lock(m);
    for (size_t i = 0; i < workers.size(); ++i)
      if (wakeMask >> i & 1) wake[i].notify_one();
  }
  // Waits until every worker has drawn everything queued, then starts the stream over.
  void Drain() {
    if (workers.empty()) return;
    draining.store(true);
    Publish(true);
    {
      std::unique_lock<std::mutex> lock(m);
      done.wait(lock, [&] {
        for (size_t i = 0; i < workers.size(); ++i)
          if (progress[i].load() != queued) return false;
        return true;
      });
    }
    draining.store(false);
    if (queued == 0) return;
    queued = 0;
    for (size_t i = 0; i < workers.size(); ++i) progress[i].store(0);
    ++frame;
    Publish(true);
  }
  void Start(int n) {
    progress.reset(new std::atomic<size_t>[(size_t)n]);
    wake.reset(new std::condition_variable[(size_t)n]);
    for (int i = 0; i < n; ++i) progress[i].store(0);
    for (int i = 0; i < n; ++i) {
      const uint64_t f = frame;  // nothing is queued after Drain
      workers.emplace_back([this, i, n, f] { Worker(i, n, f); });
    }
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m);
      quit.store(true);
      for (size_t i = 0; i < workers.size(); ++i) wake[i].notify_one();
    }
    for (auto& t : workers) t.join();
    workers.clear();
    quit.store(false);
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
  if (n > 1) impl_->Start(n);  // n drawing threads; the caller only queues and waits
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

bool Rasterizer::Pending() const { return impl_->queued != 0; }

void Rasterizer::Queue(Cmd&& c) {
  if (threads_ == 1) {
    RunCmd(c, 0, 1);  // states stay: the caller holds one
    return;
  }
  Impl& im = *impl_;
  if (im.queued == Impl::kBlock * Impl::kMaxBlocks) im.Drain();
  const size_t i = im.queued;
  if (!im.cmds[i / Impl::kBlock]) {
    im.cmds[i / Impl::kBlock].reset(new Cmd[Impl::kBlock]);
    im.masks[i / Impl::kBlock].reset(new uint64_t[Impl::kBlock]);
  }
  // The workers whose bands the command's rows cross.
  const int b0 = std::max(c.ymin, 0) / kBandRows, b1 = std::max(c.ymax, 0) / kBandRows;
  uint64_t mask = 0;
  if (b1 - b0 + 1 >= threads_) mask = threads_ == 64 ? ~uint64_t{0} : (uint64_t{1} << threads_) - 1;
  else
    for (int b = b0; b <= b1; ++b) mask |= uint64_t{1} << (b % threads_);
  im.At(i) = std::move(c);
  im.MaskAt(i) = mask;
  im.fresh |= mask;
  im.queued = i + 1;
  if (im.queued % Impl::kPublish == 0) im.Publish();
}

void Rasterizer::Flush() {
  impl_->Drain();
  states_.clear();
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
  Cmd::ClearRect& r = c.clear;
  r.left = std::max(left, 0);
  r.right = std::min(right, w);
  c.ymin = std::max(top, 0);
  c.ymax = std::min(bottom, h) - 1;
  if (r.left >= r.right || c.ymin > c.ymax) return;
  r.color = color && cv.Valid();
  r.depth = depth && target_.depth.Valid();
  r.colorRaw = PackPixel(cv.kind, argb);
  float zc = std::isnan(z) ? 1.0f : std::clamp(z, 0.0f, 1.0f);
  r.depthRaw = (uint16_t)std::lround(zc * 65535.0f);
  if (r.color || r.depth) Queue(std::move(c));
}

void Rasterizer::Triangle(const RasterState* s, const RasterVertex& a, const RasterVertex& b,
                          const RasterVertex& c) {
  if (!g_triangleFill.load(std::memory_order_relaxed)) return;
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
  TriCorners& tc = cmd.tri;
  const RasterVertex* src[3] = {v[0], v[1], v[2]};
  if (s->flat) src[0] = src[1] = src[2] = &a;  // flat shading takes the first vertex
  for (int i = 0; i < 3; ++i) {
    tc.X[i] = (int32_t)X[i];
    tc.Y[i] = (int32_t)Y[i];
    tc.z[i] = v[i]->z;
    tc.rhw[i] = v[i]->rhw;
    memcpy(tc.uv[i], v[i]->uv, sizeof tc.uv[i]);
    memcpy(tc.col[i], src[i]->diffuse, sizeof tc.col[i]);
    memcpy(tc.spec[i], src[i]->specular, sizeof tc.spec[i]);
  }
  Queue(std::move(cmd));
}

void Rasterizer::Line(const RasterState* s, const RasterVertex& a, const RasterVertex& b) {
  for (const RasterVertex* p : {&a, &b})
    if (!(std::fabs(p->x) < kMaxCoord && std::fabs(p->y) < kMaxCoord)) return;
  Cmd cmd;
  cmd.kind = Cmd::kLine;
  cmd.s = s;
  cmd.line[0] = a;
  cmd.line[1] = b;
  cmd.ymin = std::max(s->clipTop, (int)std::floor(std::min(a.y, b.y)) - 1);
  cmd.ymax = std::min(s->clipBottom - 1, (int)std::ceil(std::max(a.y, b.y)) + 1);
  if (cmd.ymin > cmd.ymax) return;
  Queue(std::move(cmd));
}

void Rasterizer::RunCmd(const Cmd& c, int band, int bands) {
  const PixelView& cv = target_.color;
  const PixelView& zv = target_.depth;
  const bool hasColor = cv.Valid(), hasDepth = zv.Valid() && zv.kind == PixelKind::Z16;
  auto mine = [&](int y) { return bands == 1 || ((y / kBandRows) % bands) == band; };
  if (c.kind == Cmd::kClear) {
    for (int y = c.ymin; y <= c.ymax; ++y) {
      if (!mine(y)) continue;
      auto fill = [&](const PixelView& v, uint32_t raw) {
        const int left = c.clear.left, r = std::min(c.clear.right, v.width), n = PixelKind_Bytes(v.kind);
        if (y >= v.height || left >= r) return;
        uint8_t* p = v.Row(y) + (size_t)left * n;
        if (n == 2 && (raw & 0xFF) == (raw >> 8)) {
          memset(p, (int)(raw & 0xFF), (size_t)(r - left) * 2);
          return;
        }
        WriteRaw(v, left, y, raw);  // then double the filled part
        size_t done = (size_t)n, total = (size_t)(r - left) * n;
        while (done < total) {
          size_t k = std::min(done, total - done);
          memcpy(p + done, p, k);
          done += k;
        }
      };
      if (c.clear.color) fill(cv, c.clear.colorRaw);
      if (c.clear.depth) fill(zv, c.clear.depthRaw);
    }
    return;
  }
  const RasterState& s = *c.s;
  const int clipL = std::max(s.clipLeft, 0), clipR = std::min(s.clipRight, hasColor ? cv.width : 0);
  const int rowLimit = std::min(c.ymax, (hasColor ? cv.height : 0) - 1);
  const bool zOn = hasDepth && s.zEnable;
  const int zBias = s.zBias * 2;  // one bias step: two units of the 16-bit depth
  bool linear[2] = {false, false};  // lines sample at points
  auto pixel = [&](int x, int y, PixelIn& in) {
    uint16_t zold = 0;
    if (zOn) {
      if (x >= zv.width || y >= zv.height) return;
      zold = (uint16_t)ReadRaw(zv, x, y);
      if (!Compare(s.zFunc, in.z, zold)) return;
    }
    uint32_t color;
    if (!Shade(s, linear, in, &color)) return;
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
    const RasterVertex &a = c.line[0], &b = c.line[1];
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
      g_generalPixels.fetch_add(1, std::memory_order_relaxed);
      pixel(x, y, in);
    }
    return;
  }
  // Triangle rows.
  TriSetup ts;
  SetUpTriangle(s, c.tri, &ts);
  linear[0] = ts.linear[0];
  linear[1] = ts.linear[1];
  const int stages = s.stageCount;
  const float rhwDx = (float)ts.rhw.dx;
  float uwDx[2], vwDx[2];
  for (int t = 0; t < 2; ++t) {
    uwDx[t] = (float)ts.uw[t].dx;
    vwDx[t] = (float)ts.vw[t].dx;
  }
  const int64_t zDx = Round(ts.z.dx * 65535.0 * 32768.0);
  int64_t colDx[4], specDx[3];
  for (int k = 0; k < 4; ++k) colDx[k] = Round(ts.col[k].dx * 65536.0);
  for (int k = 0; k < 3; ++k) specDx[k] = s.specular ? Round(ts.spec[k].dx * 65536.0) : 0;
  // Planes without slope give every row a0 (or a zero of the other sign, which rounds alike).
  auto flat = [](const Plane& p) { return p.dx == 0 && p.dy == 0; };
  const bool zFlat = flat(ts.z);
  const int64_t zFixed = zFlat ? Round((ts.z.a0 * 65535.0 - zBias) * 32768.0) : 0;
  bool colFlat[4];
  int64_t colFixed[4];
  for (int k = 0; k < 4; ++k) {
    colFlat[k] = flat(ts.col[k]);
    colFixed[k] = colFlat[k] ? Round(ts.col[k].a0 * 65536.0) : 0;
  }
  // Texture planes without slope: a0 + 0 px + 0 py is a0 itself unless a0 is a zero (whose sign
  // the sum may change) or not finite.
  auto fixedValue = [](const Plane& p, bool* isFixed) {
    *isFixed = p.dx == 0 && p.dy == 0 && p.a0 != 0 && std::isfinite(p.a0);
    return (float)p.a0;
  };
  bool rhwFlat, uvFlat[2][2] = {{false, false}, {false, false}};
  const float rhwFixed = fixedValue(ts.rhw, &rhwFlat);
  float uvFixed[2][2] = {{0, 0}, {0, 0}};
  for (int t = 0; t < stages; ++t) {
    uvFixed[t][0] = fixedValue(ts.uw[t], &uvFlat[t][0]);
    uvFixed[t][1] = fixedValue(ts.vw[t], &uvFlat[t][1]);
  }
  const SpanFn fast = PickSpan(s, cv.kind, linear, zOn);
  // What every row's span shares; the rows fill in their own place and starting values.
  SpanArgs sa{&s, &cv, &zv, zOn, {linear[0], linear[1]}, 0, 0, 0, 0, rhwDx,
              {0, 0}, {uwDx[0], uwDx[1]}, {0, 0}, {vwDx[0], vwDx[1]}, 0, zDx,
              {0, 0, 0, 0}, {colDx[0], colDx[1], colDx[2], colDx[3]},
              {0, 0, 0}, {specDx[0], specDx[1], specDx[2]}};
  const int bpp = hasColor ? PixelKind_Bytes(cv.kind) : 0;
  constexpr int kAhead = 4;
  // Spans keep colours in 32-bit lanes: a row whose colours leave that range (a sliver's
  // gradients) takes the general path. Without a depth texel a pixel is not drawn.
  auto fits = [](int64_t v0, int64_t dv, int64_t n) {
    constexpr int64_t kLim = int64_t{1} << 30;
    int64_t v1 = v0 + dv * n;
    return v0 > -kLim && v0 < kLim && v1 > -kLim && v1 < kLim && dv > -kLim && dv < kLim;
  };
  const int64_t fastRight = zOn ? std::min<int64_t>(clipR, zv.width) - 1 : clipR - 1;
  // Each sloped edge bounds a row at floor(M / d) with M = eb y + ec - t and d = |a| (the first
  // covered pixel is -floor for a > 0, the last floor for a < 0). M / d is kept as quotient and
  // remainder and stepped exactly from row to row; a division only starts a run of rows.
  struct EdgeRow {
    int64_t d = 0, sq = 0, sr = 0;  // divisor, and eb as d sq + sr
    int64_t q = 0, r = 0;
  };
  EdgeRow er[3];
  for (int e = 0; e < 3; ++e)
    if (ts.ea[e] != 0) {
      er[e].d = ts.ea[e] > 0 ? ts.ea[e] : -ts.ea[e];
      FloorDivMod(ts.eb[e], er[e].d, &er[e].sq, &er[e].sr);
    }
  bool stepped = false;  // er holds row y - 1
  // Colours that stay far inside the spans' 32-bit lanes over the whole bounding box need no
  // check per row (a sliver's gradients can leave them).
  bool colorsFit = false;
  {
    const TriCorners& tc = c.tri;
    const double w = (std::max({tc.X[0], tc.X[1], tc.X[2]}) - (double)std::min({tc.X[0], tc.X[1], tc.X[2]})) / kSub + 2;
    const double h = (std::max({tc.Y[0], tc.Y[1], tc.Y[2]}) - (double)std::min({tc.Y[0], tc.Y[1], tc.Y[2]})) / kSub + 2;
    double worst = 0;
    auto bound = [&](const Plane& p) {
      const double b = std::fabs(p.a0) + 2 * std::fabs(p.dx) * w + std::fabs(p.dy) * h;
      worst = b > worst || b != b ? b : worst;  // NaN stays
    };
    for (int k = 0; k < 4; ++k) bound(ts.col[k]);
    if (s.specular)
      for (int k = 0; k < 3; ++k) bound(ts.spec[k]);
    colorsFit = worst * 65536.0 + w + 16 < (double)(int64_t{1} << 29);
  }
  int bandEnd = -1;  // the first row after the band y is in, once y is known to be mine
  for (int y = c.ymin; y <= rowLimit; ++y) {
    if (y >= bandEnd && bands > 1) {  // on to this thread's next band
      int start = bandEnd + (bands - 1) * kBandRows;
      if (bandEnd < 0) {  // the first: one division per command
        const int b = y / kBandRows;
        int ahead = band - b % bands;
        if (ahead < 0) ahead += bands;
        start = (b + ahead) * kBandRows;
      }
      if (start > y) {
        if (start > rowLimit) break;
        y = start;
        stepped = false;
      }
      bandEnd = (y / kBandRows + 1) * kBandRows;
    }
    int64_t lo = clipL, hi = clipR - 1;
    for (int e = 0; e < 3; ++e) {
      EdgeRow& r = er[e];
      if (r.d == 0) {
        if (ts.eb[e] * y + ts.ec[e] < ts.et[e]) hi = lo - 1;
        continue;
      }
      if (stepped) {
        r.q += r.sq;
        r.r += r.sr;
        if (r.r >= r.d) {
          r.r -= r.d;
          ++r.q;
        }
      } else {
        FloorDivMod(ts.eb[e] * y + ts.ec[e] - ts.et[e], r.d, &r.q, &r.r);
      }
      if (ts.ea[e] > 0) lo = std::max(lo, -r.q);
      else hi = std::min(hi, r.q);
    }
    stepped = true;
    if (lo > hi) continue;
    const double px = (double)lo - ts.x0, py = (double)y - ts.y0;
    float rhw = rhwFlat ? rhwFixed : (float)ts.rhw.At(px, py);
    float uw[2] = {0, 0}, vw[2] = {0, 0};
    for (int t = 0; t < stages; ++t) {
      uw[t] = uvFlat[t][0] ? uvFixed[t][0] : (float)ts.uw[t].At(px, py);
      vw[t] = uvFlat[t][1] ? uvFixed[t][1] : (float)ts.vw[t].At(px, py);
    }
    int64_t zf = zFlat ? zFixed : Round((ts.z.At(px, py) * 65535.0 - zBias) * 32768.0);
    int64_t col[4], spec[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) col[k] = colFlat[k] ? colFixed[k] : Round(ts.col[k].At(px, py) * 65536.0);
    if (s.specular)
      for (int k = 0; k < 3; ++k) spec[k] = Round(ts.spec[k].At(px, py) * 65536.0);
    if (fast && zOn && y >= zv.height) continue;  // no depth texel: nothing drawn
    // The rows a few steps down are this triangle's next work: ask for their memory now, since
    // small triangles touch new cache lines on every row.
    if (hasColor && y + kAhead <= rowLimit) {
      const uint8_t* p = cv.bits + (ptrdiff_t)(y + kAhead) * cv.pitch + lo * bpp;
      _mm_prefetch((const char*)p, _MM_HINT_T0);
      _mm_prefetch((const char*)p + (hi - lo) * bpp, _MM_HINT_T0);
      if (zOn && y + kAhead < zv.height) {
        const uint8_t* q = zv.bits + (ptrdiff_t)(y + kAhead) * zv.pitch + lo * 2;
        _mm_prefetch((const char*)q, _MM_HINT_T0);
        _mm_prefetch((const char*)q + (hi - lo) * 2, _MM_HINT_T0);
      }
    }
    if (fast) {
      const int64_t n = std::min(hi, fastRight) - lo;
      bool inRange = colorsFit;
      if (!inRange) {
        inRange = true;
        for (int k = 0; k < 4; ++k) inRange = inRange && fits(col[k], colDx[k], n);
        for (int k = 0; k < 3; ++k) inRange = inRange && fits(spec[k], specDx[k], n);
      }
      if (inRange) {
        if (n >= 0) {
          sa.y = y;
          sa.x0 = lo;
          sa.x1 = lo + n;
          sa.rhw = rhw;
          for (int t = 0; t < 2; ++t) {
            sa.uw[t] = uw[t];
            sa.vw[t] = vw[t];
          }
          sa.zf = zf;
          for (int k = 0; k < 4; ++k) sa.col[k] = col[k];
          for (int k = 0; k < 3; ++k) sa.spec[k] = spec[k];
          fast(sa);
        }
        continue;
      }
    }
    g_generalPixels.fetch_add((uint64_t)(hi - lo + 1), std::memory_order_relaxed);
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

}  // namespace d3d
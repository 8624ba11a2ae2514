// Span choice: fast spans on or off (the general pipeline is their reference), and the family
// of loops, the best the processor has unless a test forces one.
#include "platform/d3d/span.h"

#include <atomic>

namespace d3d {

// Each family's loops for each display format, and for the texture kinds, live in files of their
// own (span_target.inc).
typedef SpanFn (*PickFn)(const RasterState& s, PixelKind target, const bool linear[2], bool zOn);
SpanFn PickSpanSse2RGB565(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanSse2XRGB8888(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanSse2ARGB8888(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanSse2TextureKinds(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanAvx2RGB565(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanAvx2XRGB8888(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanAvx2ARGB8888(const RasterState&, PixelKind, const bool[2], bool);
SpanFn PickSpanAvx2TextureKinds(const RasterState&, PixelKind, const bool[2], bool);

namespace {

std::atomic<bool> g_fastSpans{true};

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

enum { kSse2, kAvx2 };
std::atomic<int> g_family{-1};  // -1: the best the processor has

}  // namespace

void SetFastSpans(bool on) { g_fastSpans.store(on, std::memory_order_relaxed); }

bool SetSpanFamily(SpanFamily f) {
  if (f == SpanFamily::kAvx2 && !HasAvx2()) return false;
  g_family.store(f == SpanFamily::kBest ? -1 : (f == SpanFamily::kAvx2 ? kAvx2 : kSse2));
  return true;
}

SpanFn PickSpan(const RasterState& s, PixelKind target, const bool linear[2], bool zOn) {
  if (!g_fastSpans.load(std::memory_order_relaxed)) return nullptr;
  int f = g_family.load(std::memory_order_relaxed);
  if (f < 0) f = HasAvx2() ? kAvx2 : kSse2;
  static const PickFn kPick[2][4] = {
      {PickSpanSse2RGB565, PickSpanSse2XRGB8888, PickSpanSse2ARGB8888, PickSpanSse2TextureKinds},
      {PickSpanAvx2RGB565, PickSpanAvx2XRGB8888, PickSpanAvx2ARGB8888, PickSpanAvx2TextureKinds}};
  const PickFn* pick = kPick[f == kAvx2 ? 1 : 0];
  switch (target) {
    case PixelKind::RGB565: return pick[0](s, target, linear, zOn);
    case PixelKind::XRGB8888: return pick[1](s, target, linear, zOn);
    case PixelKind::ARGB8888: return pick[2](s, target, linear, zOn);
    default: return pick[3](s, target, linear, zOn);
  }
}

}  // namespace d3d

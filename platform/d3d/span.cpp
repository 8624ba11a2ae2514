// Span choice: fast spans on or off (the general pipeline is their reference), and the family
// of loops, the best the processor has unless a test forces one.
#include "platform/d3d/span.h"

#include <atomic>

namespace d3d {

SpanFn PickSpanSse2(const RasterState& s, PixelKind target, const bool linear[2], bool zOn);
SpanFn PickSpanAvx2(const RasterState& s, PixelKind target, const bool linear[2], bool zOn);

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
  return f == kAvx2 ? PickSpanAvx2(s, target, linear, zOn) : PickSpanSse2(s, target, linear, zOn);
}

}  // namespace d3d

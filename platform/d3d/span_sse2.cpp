// The span loops compiled for SSE2, which every x86-64 has.
#include "platform/d3d/span_loops.h"

namespace d3d {

SpanFn PickSpanSse2(const RasterState& s, PixelKind target, const bool linear[2], bool zOn) {
  return PickFor<kSse2>(s, target, linear, zOn);
}

}  // namespace d3d

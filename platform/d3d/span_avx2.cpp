// The span loops compiled for AVX2, used where the processor has it.
#include "platform/d3d/span_loops.h"

namespace d3d {

SpanFn PickSpanAvx2(const RasterState& s, PixelKind target, const bool linear[2], bool zOn) {
  return PickFor<kAvx2>(s, target, linear, zOn);
}

}  // namespace d3d

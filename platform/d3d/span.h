// The rasteriser's compiled spans: a loop per state combination, chosen once per triangle, that
// gives every byte the general pixel pipeline would.
#pragma once

#include <cstdint>

#include "platform/d3d/raster.h"

namespace d3d {

// One row of a triangle: its pixel range, and the interpolants at its first pixel with their
// steps along the row (colours in 16.16, depth in 17.15 units of the Z16 scale).
struct SpanArgs {
  const RasterState* s;
  const PixelView* cv;
  const PixelView* zv;
  bool zOn;
  bool linear[2];
  int y;
  int64_t x0, x1;
  float rhw, rhwDx;
  float uw[2], uwDx[2], vw[2], vwDx[2];
  int64_t zf, zDx;
  int64_t col[4], colDx[4];
  int64_t spec[3], specDx[3];
};

typedef void (*SpanFn)(const SpanArgs&);

// The span that draws a state into a target kind; null when only the general pipeline can (an
// operation or format no span knows) or when fast spans are switched off.
SpanFn PickSpan(const RasterState& s, PixelKind target, const bool linear[2], bool zOn);

}  // namespace d3d

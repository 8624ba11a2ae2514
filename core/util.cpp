// Rounding helpers: the float-to-int conversion saturates, since out-of-range conversion is
// undefined.
#include "core/util.h"

#include <cmath>

namespace {
int32_t Saturate(double t) {
  if (std::isnan(t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}
}  // namespace

int32_t RoundFloat(float f) { return Saturate(f >= 0.0f ? f + 0.5f : f - 0.5f); }

int32_t RoundDouble(double d) { return Saturate(d >= 0.0 ? d + 0.5 : d - 0.5); }

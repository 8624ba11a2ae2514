// Rounding helpers: the float-to-int conversion saturates, since out-of-range conversion is
// undefined.
#include "core/util.h"

#include <cmath>

#include "platform/sys/text.h"

namespace {
int32_t Saturate(double t) {
  // NaN must be caught first: it fails both limit tests below and would reach the cast.
  if (std::isnan(t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}
}  // namespace

int32_t RoundFloat(float f) { return Saturate(f >= 0.0f ? f + 0.5f : f - 0.5f); }

int32_t RoundDouble(double d) { return Saturate(d >= 0.0 ? d + 0.5 : d - 0.5); }

const char* FindLastChar(const char* text, char c) {
  if (!text) return nullptr;
  const char* last = nullptr;
  for (const char* p = text; *p; ++p) {
    // A lead byte just before the terminator is compared as a plain character; stepping over a
    // missing trail byte would run past the end.
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == c) last = p;
  }
  return last;
}

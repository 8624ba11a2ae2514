// Sprite_GetPosInt: a sprite's screen position as whole pixels, safe for any projected value.
#include <cmath>
#include <cstdint>

#include "media/sprite.h"

namespace {

int32_t ToInt(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;  // 2^31: the first float beyond the range
  if (v <= -2147483648.0f) return INT32_MIN;
  return (int32_t)v;
}

}  // namespace

int Sprite_GetPosInt(ISprite* sprite, int32_t* x, int32_t* y) {
  if (!sprite) return 0;
  if (x) *x = ToInt(sprite->screenPos.x);
  if (y) *y = ToInt(sprite->screenPos.y);
  return 1;
}

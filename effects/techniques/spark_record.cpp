// The record piece the spark techniques (electric burst, thunderstorm, crimson burst) share.
#include "effects/techniques/techniques.h"

void SparkRecord_Init(Vec3* member) {
  if (member) *member = Vec3(0, 0, 0);
}

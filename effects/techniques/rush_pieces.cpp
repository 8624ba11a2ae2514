// The flying shard the warp rush's landing throws, until the walls' own shards are linked in:
// it is weak, so the walls' definition takes its place.
#include <cstdio>

#include "effects/techniques/rush.h"

__attribute__((weak)) void Fx_IcePieces(const char* spriteFile, int piece, float x, float y, float z, float scale) {
  if (piece < 0 || piece > 3) return;
  char label[8];
  std::snprintf(label, sizeof label, "PIECE%d", piece + 1);
  Vec3 d;
  Fx_RandomDirection(&d);
  const Vec3 v = (d + Vec3(0, 2 * scale, 0)) * (2 + 4 * Fx_Random01());
  const Vec3 p(x, y, z);
  Fx_SpawnMovingTimed(spriteFile, label, 400, &p, v.x, v.y, v.z, 0, 0, 0);
}

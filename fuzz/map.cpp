// Fuzz target: terrain map files built from arbitrary bytes without a device (cells, grid,
// geometry, placed models, water mesh), turned by an angle taken from the data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/log.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLogEnabled(0);
  static const MapTextureSize sizes[4] = {{64, 64}, {1, 1}, {256, 16}, {0, 0}};
  const float angle = size > 0 ? data[size - 1] * 0.0245f : 0.0f;
  IMap map;
  MapLoadContext ctx;
  if (ParseMapFile(&map, "fuzz.map", data, size, angle, sizes, 4, &ctx)) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < ctx.listCount; ++i)
      for (int32_t v = 0; v < ctx.lists[i].count; ++v) sum += ctx.lists[i].vertices[v].color;
    if (map.water)
      for (int32_t i = 0; i < map.water->indexCount; ++i) sum += map.water->sources[map.water->indices[i]].corner;
    MapLoadContext_Free(&ctx);
    (void)sum;
  }
  map.Release();
  return 0;
}

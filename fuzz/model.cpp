// Fuzz target: model files checked and unpacked from arbitrary bytes, then every group walked.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "world/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLogEnabled(0);
  ModelFileData d;
  if (!ParseModelFile("fuzz.m", data, size, &d)) return 0;
  uint32_t start = 0, sum = 0;
  for (int32_t g = 0; g < d.groupCount; ++g) {
    const uint32_t end = d.groups[g] & 0xFFFF;
    for (uint32_t i = start * 3; i < end * 3; ++i) sum += (uint32_t)d.vertices[d.indices[i]].x;
    start = end;
  }
  for (int32_t i = 0; i < d.textureCount; ++i) sum += (uint8_t)d.textureNames[i][0];
  ModelFileData_Free(&d);
  return (int)(sum & 0);
}

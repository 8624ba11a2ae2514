// Little-endian words and floats put into a byte vector by the file writers, growing it as needed.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testkit {

inline void PutLE32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  if (b->size() < at + 4) b->resize(at + 4);
  for (int i = 0; i < 4; ++i) (*b)[at + i] = (uint8_t)(v >> (8 * i));
}
inline void PutLEFloat(std::vector<uint8_t>* b, size_t at, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  PutLE32(b, at, v);
}

}  // namespace testkit

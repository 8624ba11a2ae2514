// Little-endian fields of the scenario's data and save files, read and written at any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ff {

inline uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline int16_t S16(const uint8_t* p) { return (int16_t)U16(p); }
inline uint32_t U32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline float F32(const uint8_t* p) {
  uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void PutF32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(p, u);
}
// A name field of n bytes into dest (n + 1 bytes): up to its first zero, always terminated,
// so a name that fills its field is kept whole and never read past.
inline void Name(char* dest, const uint8_t* field, size_t n) {
  size_t len = 0;
  while (len < n && field[len]) ++len;
  std::memcpy(dest, field, len);
  dest[len] = 0;
}

}  // namespace ff

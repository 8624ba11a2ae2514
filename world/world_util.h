// Helpers shared by the model and map files: little-endian reads of file bytes, colour channels
// from 0..1 floats, and matrix products in the order points go through them.
#pragma once

#include <cstdint>
#include <cstring>

#include "media/d3dmath.h"

inline uint32_t WorldU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint16_t WorldU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline float WorldF32(const uint8_t* p) {
  float f;
  memcpy(&f, p, 4);
  return f;
}
// A 0..1 colour component as a byte, truncated.
inline uint32_t WorldChannel(float f) { return (uint32_t)(int32_t)(f * 255.0f) & 0xFF; }
// out := first · second in row-vector order: a point goes through first, then second.
inline void WorldThen(D3DMATRIX* out, const D3DMATRIX& first, const D3DMATRIX& second) {
  D3DMATRIX a = first, b = second;
  D3D_MatrixMultiply(out, &b, &a);
}

// Row loops of the saturating fills and the software blenders, in two families that give the
// same pixels: plain loops (kept scalar, one pixel at a time) and SSE2 vector loops.
#pragma once

#include <cstdint>

#include "platform/ddraw/ddraw.h"

namespace pix {

// A surface's pixel layout as the loops need it.
struct Format {
  int bytes = 0;  // 2, 3 or 4
  // 16 bits: each channel's mask shifted down to bit 0 (its maximum) and its shift.
  uint16_t max[3] = {};
  uint16_t shift[3] = {};
  // 16 bits: the left shifts that bring a channel's top bit to bit 15, and the mask so aligned.
  uint16_t topShift[3] = {};
  uint16_t topMask[3] = {};
  // Bits of a 16-bit pixel that belong to no colour channel; every loop keeps them as they are.
  uint16_t keep = 0;
};

// Fills `f` from a surface's pixel format; false below 16 bits or without colour masks at 16.
bool MakeFormat(const DDPIXELFORMAT& pf, Format* f);

enum class Op { Alpha, Add, Sub };

// One row of a blend: w destination pixels from w source pixels. With `mirror` destination
// pixel i takes source pixel w - 1 - i. `a` is the weight 1..256. With `keyed` (Alpha only)
// source pixels equal to `key` (16 bits: the whole pixel; 32 bits: its low three bytes) are
// left out.
void BlendRowPlain(Op op, const Format& f, uint8_t* dst, const uint8_t* src, int w, bool mirror,
                   int a, bool keyed, uint32_t key);
void BlendRowVector(Op op, const Format& f, uint8_t* dst, const uint8_t* src, int w, bool mirror,
                    int a, bool keyed, uint32_t key);

// One row of FillAdd (add) or FillSub. `colour`: at 16 bits the components r, g, b in bytes
// 0, 1, 2; at 24 and 32 bits the pixel-order bytes b, g, r in bytes 0, 1, 2.
void FillRowPlain(bool add, const Format& f, uint8_t* dst, int w, uint32_t colour);
void FillRowVector(bool add, const Format& f, uint8_t* dst, int w, uint32_t colour);

// Whether this build has the vector loops at all.
bool VectorLoopsBuilt();

}  // namespace pix

// Decoding of device-independent bitmaps and BMP files: the 12-, 40-, 52-, 56-, 108- and 124-byte
// headers, 1 to 32 bits, BI_RGB, BI_RLE4, BI_RLE8 and BI_BITFIELDS, either row order. Every size,
// count and offset is checked against the bytes given; a bad image fails with a reason.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi {

struct DibImage {
  int32_t width = 0, height = 0;  // both positive
  int bitCount = 0;               // as stored: 1, 4, 8, 16, 24 or 32
  uint32_t compression = BI_RGB;
  bool topDown = false;
  uint32_t masks[3] = {};         // the red, green, blue masks used for 16 and 32 bits
  std::vector<RGBQUAD> colours;   // the colour table of 1- to 8-bit images
  std::vector<uint8_t> indices;   // 1- to 8-bit images: one index per pixel, top row first
  std::vector<uint32_t> pixels;   // 0x00RRGGBB, top row first
};

// Largest image accepted (pixels), so that a small hostile file cannot ask for gigabytes.
constexpr int64_t kMaxDibPixels = 16 * 1024 * 1024;
constexpr int32_t kMaxDibSide = 32768;

// A BMP file: "BM", the file header, an info header, its colour table and the bits at bfOffBits.
bool DecodeBmpFile(const uint8_t* data, size_t size, DibImage* out, std::string* why);
// An info header with its colour table or masks (`info`, `infoSize` bytes readable) and bits.
bool DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
               DibImage* out, std::string* why);
// The same for a packed DIB: header, table and bits in one block (clipboard, resources).
bool DecodePackedDib(const uint8_t* data, size_t size, DibImage* out, std::string* why);

// For DIBs handed over in memory: the bytes of header plus table, and of the bits, that the
// header says exist; false for a header that makes no sense.
bool DibInfoBytes(const BITMAPINFO* info, size_t* infoBytes, size_t* bitsBytes);

}  // namespace gdi

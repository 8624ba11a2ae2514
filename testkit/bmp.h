// Writer of BMP files and packed DIBs for tests: every depth, every header size, both row
// orders, run-length and bit-field encodings, and damaged variants for the loaders' checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testkit {

struct BmpDesc {
  int width = 1;
  int height = 1;       // rows; the row order is `topDown`
  int bitCount = 24;    // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  int headerSize = 40;  // 12, 40, 108 or 124
  bool topDown = false;
  // Bit-field masks (red, green, blue); zero picks 5-6-5 for 16 bits and 8-8-8 for 32 bits.
  uint32_t masks[3] = {0, 0, 0};
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries for 1- to 8-bit images
  int32_t colourCount = -1;       // the header's colour count; -1 writes palette.size()
  std::vector<uint8_t> rawBits;   // when not empty, written as the pixel bits as they stand
};

// `pixels` holds width x height values, top row first: palette indices for 1 to 8 bits, else
// 0x00RRGGBB colours, narrowed by truncation to the image's channels.
std::vector<uint8_t> WriteBmp(const BmpDesc& desc, const std::vector<uint32_t>& pixels);
// The same without the 14-byte file header (the clipboard's and resources' form).
std::vector<uint8_t> WritePackedDib(const BmpDesc& desc, const std::vector<uint32_t>& pixels);

// Byte offsets in a BMP file of the fields damaged by tests.
constexpr size_t kBmpOffBits = 10;
constexpr size_t kBmpHeaderSize = 14;
constexpr size_t kBmpWidth = 18;
constexpr size_t kBmpHeight = 22;
constexpr size_t kBmpPlanes = 26;
constexpr size_t kBmpBitCount = 28;
constexpr size_t kBmpCompression = 30;
constexpr size_t kBmpSizeImage = 34;
constexpr size_t kBmpColourCount = 46;
void PutU16(std::vector<uint8_t>* bytes, size_t offset, uint16_t value);
void PutU32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value);

enum class BmpDamage {
  BadMagic,            // "BX"
  Truncated,           // the last pixel row cut in half
  HeaderTruncated,     // only part of the info header exists
  OffsetPastEnd,       // bfOffBits beyond the file
  OffsetInsideHeader,  // bfOffBits pointing into the headers or colour table
  UnknownHeaderSize,   // an info header of 64 bytes
  ZeroWidth,
  ZeroHeight,
  HugeSize,            // 60000 x 60000 in a small file
  BadBitCount,         // 7 bits
  ColourCountTooLarge, // 100000 colours
  PlanesNotOne,
  UnknownCompression,  // 9
};
// A damaged copy of a good 40-byte-header file made by WriteBmp.
std::vector<uint8_t> DamageBmp(std::vector<uint8_t> good, BmpDamage damage);

}  // namespace testkit

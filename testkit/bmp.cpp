// BMP and packed-DIB writer for tests, written field by field in little-endian order.
#include "testkit/bmp.h"

#include <cstring>

namespace testkit {

namespace {

// Appends only the low 16 bits, so a larger value loses its upper half without notice.
void U16(std::vector<uint8_t>* o, uint32_t v) {
  o->push_back((uint8_t)v);
  o->push_back((uint8_t)(v >> 8));
}
void U32(std::vector<uint8_t>* o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o->push_back((uint8_t)(v >> (8 * i)));
}

// Index of the lowest set bit. An empty mask gives 0, as the test of m stops the loop from
// shifting for ever.
int Shift(uint32_t m) {
  int s = 0;
  while (m && !((m >> s) & 1)) ++s;
  return s;
}
// Each pass clears the lowest set bit, so the count is the channel's depth as long as the mask has
// no gaps.
int Width(uint32_t m) {
  int n = 0;
  for (; m; m &= m - 1) ++n;
  return n;
}
// Scales each 8-bit component to its mask's depth by dropping low bits, not by rounding. With 565
// masks 0xF8C020 gives 31, 48 and 4, packed as 0xFE04. An empty mask drops its channel.
uint32_t Pack(uint32_t rgb, const uint32_t* masks) {
  uint32_t out = 0;
  const int comp[3] = {(int)((rgb >> 16) & 0xFF), (int)((rgb >> 8) & 0xFF), (int)(rgb & 0xFF)};
  for (int c = 0; c < 3; ++c) {
    int w = Width(masks[c]);
    if (!w) continue;
    uint32_t v = w >= 8 ? (uint32_t)comp[c] << (w - 8) : (uint32_t)comp[c] >> (8 - w);
    out |= (v << Shift(masks[c])) & masks[c];
  }
  return out;
}

// The header and the pixels both take their masks from here, so they agree. One non-zero mask is
// enough to use the caller's three; otherwise 16 bits means 565 with compression 3 and 555
// without.
void EffectiveMasks(const BmpDesc& s, uint32_t* m) {
  if (s.compression == 3 && (s.masks[0] || s.masks[1] || s.masks[2])) {
    std::memcpy(m, s.masks, 12);
  } else if (s.bitCount == 16) {
    if (s.compression == 3) m[0] = 0xF800, m[1] = 0x07E0, m[2] = 0x001F;
    else m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
  } else {
    m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
  }
}

std::vector<uint8_t> PlainBits(const BmpDesc& s, const std::vector<uint32_t>& px) {
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which round up to 12 bytes.
  // The padding stays zero from the vector's fill.
  size_t stride = (((size_t)s.width * s.bitCount + 31) / 32) * 4;
  std::vector<uint8_t> out(stride * s.height, 0);
  uint32_t m[3];
  EffectiveMasks(s, m);
  for (int row = 0; row < s.height; ++row) {
    int y = s.topDown ? row : s.height - 1 - row;  // source row, top first
    uint8_t* d = &out[stride * row];
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = px[(size_t)y * s.width + x];
      switch (s.bitCount) {
        case 1: case 4: case 8: {
          int per = 8 / s.bitCount;
          // The leftmost pixel takes the highest bits: at 4 bits, x 0 shifts by 4 and x 1 by 0.
          // The OR relies on the zeroed buffer, and the mask keeps a large index out of its
          // neighbour.
          d[x / per] |= (uint8_t)((v & ((1u << s.bitCount) - 1)) << (8 - s.bitCount * (x % per + 1)));
          break;
        }
        case 16: {
          uint32_t p = Pack(v, m);
          d[2 * x] = (uint8_t)p;
          d[2 * x + 1] = (uint8_t)(p >> 8);
          break;
        }
        case 24:
          d[3 * x] = (uint8_t)v;
          d[3 * x + 1] = (uint8_t)(v >> 8);
          d[3 * x + 2] = (uint8_t)(v >> 16);
          break;
        case 32: {
          uint32_t p = Pack(v, m);
          for (int i = 0; i < 4; ++i) d[4 * x + i] = (uint8_t)(p >> (8 * i));
          break;
        }
      }
    }
  }
  return out;
}

// Run-length bits: runs of equal values, literals for stretches of three or more, rows bottom up.
std::vector<uint8_t> RleBits(const BmpDesc& s, const std::vector<uint32_t>& px) {
  const bool four = s.compression == 2;
  std::vector<uint8_t> out;
  for (int row = s.height - 1; row >= 0; --row) {
    const uint32_t* r = &px[(size_t)row * s.width];
    int x = 0;
    while (x < s.width) {
      int run = 1;
      while (x + run < s.width && run < 255 && r[x + run] == r[x]) ++run;
      // A literal count below 3 would be read as an escape (end of row, end of picture, move), so
      // one or two leftover pixels go out as runs.
      if (run >= 2 || s.width - x < 3) {
        out.push_back((uint8_t)run);
        uint8_t v = (uint8_t)r[x];
        out.push_back(four ? (uint8_t)((v << 4) | (v & 15)) : v);
        x += run;
        continue;
      }
      // The literal stretch stops before a pixel that equals its successor, leaving that pair to a
      // run. In 1 2 3 3 it stops at two, so 1 and 2 become runs of one and 3 a run of two.
      int lit = 1;
      while (x + lit < s.width && lit < 254 && !(x + lit + 1 < s.width && r[x + lit] == r[x + lit + 1])) ++lit;
      if (lit < 3) {
        uint8_t v = (uint8_t)r[x];
        out.push_back(1);
        out.push_back(four ? (uint8_t)((v << 4) | (v & 15)) : v);
        ++x;
        continue;
      }
      out.push_back(0);
      out.push_back((uint8_t)lit);
      size_t start = out.size();
      for (int i = 0; i < lit; ++i) {
        uint8_t v = (uint8_t)r[x + i];
        if (!four) out.push_back(v);
        else if (i % 2 == 0) out.push_back((uint8_t)(v << 4));
        else out.back() |= (uint8_t)(v & 15);
      }
      // Literal data must fill whole 16-bit words: five 4-bit pixels take three bytes and one of
      // padding.
      if ((out.size() - start) & 1) out.push_back(0);
      x += lit;
    }
    // 0 0 ends the row and, after the last row, 0 1 ends the picture.
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}

std::vector<uint8_t> InfoAndTable(const BmpDesc& s, size_t bitsSize) {
  std::vector<uint8_t> o;
  uint32_t m[3];
  EffectiveMasks(s, m);
  // The 12-byte header has 16-bit sizes, no compression field and three-byte palette entries, so
  // it returns before the longer layout.
  if (s.headerSize == 12) {
    U32(&o, 12);
    U16(&o, (uint32_t)s.width);
    U16(&o, (uint32_t)s.height);
    U16(&o, 1);
    U16(&o, (uint32_t)s.bitCount);
    for (uint32_t c : s.palette) {
      o.push_back((uint8_t)c);
      o.push_back((uint8_t)(c >> 8));
      o.push_back((uint8_t)(c >> 16));
    }
    return o;
  }
  U32(&o, (uint32_t)s.headerSize);
  U32(&o, (uint32_t)s.width);
  // A negative height marks rows stored top first, matching the row order in PlainBits.
  U32(&o, (uint32_t)(s.topDown ? -s.height : s.height));
  U16(&o, 1);
  U16(&o, (uint32_t)s.bitCount);
  U32(&o, s.compression);
  U32(&o, (uint32_t)bitsSize);
  U32(&o, 2835);
  U32(&o, 2835);
  // A colourCount of 0 or more is written as given, even if it differs from the table, which
  // always holds the full palette.
  U32(&o, (uint32_t)(s.colourCount >= 0 ? s.colourCount : (int)s.palette.size()));
  U32(&o, 0);
  if (s.headerSize >= 108) {
    for (int i = 0; i < 3; ++i) U32(&o, s.compression == 3 ? m[i] : 0);
    U32(&o, 0);           // alpha mask
    U32(&o, 0x73524742);  // colour space "sRGB"
    for (int i = 0; i < 9 + 3; ++i) U32(&o, 0);  // end points and gamma
    if (s.headerSize == 124) for (int i = 0; i < 4; ++i) U32(&o, 0);
  } else if (s.compression == 3) {
    for (int i = 0; i < 3; ++i) U32(&o, m[i]);
  }
  for (uint32_t c : s.palette) U32(&o, c & 0xFFFFFF);
  return o;
}

std::vector<uint8_t> Bits(const BmpDesc& s, const std::vector<uint32_t>& px) {
  // Raw bits go out untouched while the header still describes desc, so the two may disagree.
  if (!s.rawBits.empty()) return s.rawBits;
  if (s.compression == 1 || s.compression == 2) return RleBits(s, px);
  return PlainBits(s, px);
}

}  // namespace

void PutU16(std::vector<uint8_t>* b, size_t off, uint16_t v) {
  (*b)[off] = (uint8_t)v;
  (*b)[off + 1] = (uint8_t)(v >> 8);
}
// Overwrites in place without growing the vector, so all four bytes from off must already exist.
void PutU32(std::vector<uint8_t>* b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[off + i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> WritePackedDib(const BmpDesc& desc, const std::vector<uint32_t>& pixels) {
  // The bits are made first because the header records their size.
  std::vector<uint8_t> bits = Bits(desc, pixels);
  std::vector<uint8_t> out = InfoAndTable(desc, bits.size());
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

std::vector<uint8_t> WriteBmp(const BmpDesc& desc, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bits = Bits(desc, pixels);
  std::vector<uint8_t> info = InfoAndTable(desc, bits.size());
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  U32(&out, (uint32_t)(14 + info.size() + bits.size()));
  U16(&out, 0);
  U16(&out, 0);
  // The pixels follow the header and tables directly. A 2 x 2 picture of 24 bits with a 40-byte
  // header has its bits at 54 and is 70 bytes long.
  U32(&out, (uint32_t)(14 + info.size()));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

// Works on its own copy, changing only what the case names; sizes elsewhere in the headers keep
// their old values.
std::vector<uint8_t> DamageBmp(std::vector<uint8_t> b, BmpDamage damage) {
  switch (damage) {
    case BmpDamage::BadMagic: b[1] = 'X'; break;
    case BmpDamage::Truncated: b.resize(b.size() - 2); break;
    case BmpDamage::HeaderTruncated: b.resize(30); break;
    case BmpDamage::OffsetPastEnd: PutU32(&b, kBmpOffBits, (uint32_t)b.size() + 1); break;
    case BmpDamage::OffsetInsideHeader: PutU32(&b, kBmpOffBits, 14 + 20); break;
    case BmpDamage::UnknownHeaderSize: PutU32(&b, kBmpHeaderSize, 64); break;
    case BmpDamage::ZeroWidth: PutU32(&b, kBmpWidth, 0); break;
    case BmpDamage::ZeroHeight: PutU32(&b, kBmpHeight, 0); break;
    // 60000 x 60000 is 3.6 billion pixels, beyond a signed 32-bit count, while the stored bits
    // stay as they were.
    case BmpDamage::HugeSize:
      PutU32(&b, kBmpWidth, 60000);
      PutU32(&b, kBmpHeight, 60000);
      break;
    case BmpDamage::BadBitCount: PutU16(&b, kBmpBitCount, 7); break;
    case BmpDamage::ColourCountTooLarge: PutU32(&b, kBmpColourCount, 100000); break;
    case BmpDamage::PlanesNotOne: PutU16(&b, kBmpPlanes, 3); break;
    case BmpDamage::UnknownCompression: PutU32(&b, kBmpCompression, 9); break;
  }
  return b;
}

}  // namespace testkit

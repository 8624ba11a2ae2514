// DIB and BMP decoding with every field checked against the bytes that exist. Channels narrower
// than 8 bits widen by repeating their bits, as the pixel formats of the DCs do.
#include "platform/gdi/dib.h"

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {

// Assembles the value byte by byte, lowest first, so p needs no alignment and the host's byte
// order does not matter. The caller has to make sure the bytes exist.
inline uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// What decoding needs from a header, in one form for the 12-byte and the longer kinds. ParseHeader
// fills it, and tableOffset already steps over masks that stand behind a 40-byte header.
struct Header {
  uint32_t size = 0;
  int32_t width = 0, height = 0;  // height signed as stored
  int bits = 0;
  uint32_t compression = BI_RGB;
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  uint32_t masks[3] = {};
  bool core = false;
  size_t tableOffset = 0;  // from the header's start
  size_t tableEntries = 0;
  size_t entrySize = 4;
};

// Gives false in every case, so a check can store its reason and leave in one return. `why` may be
// null, as DibInfoBytes passes it.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// A zero mask is accepted; Extract then gives 0 for that channel.
bool ValidMask(uint32_t m) {
  if (m == 0) return true;
  while (!(m & 1)) m >>= 1;
  // After the shift the run starts at bit 0, so adding 1 carries through all of it: 0x07E0 becomes
  // 0x3F, and 0x3F & 0x40 is 0. A mask with a gap such as 5 leaves 5 & 6 = 4 and is refused.
  return (m & (m + 1)) == 0;  // one run of set bits
}

// Reads the header and the masks; `avail` bytes from `info` are readable.
bool ParseHeader(const uint8_t* info, size_t avail, Header* h, std::string* why) {
  if (!info || avail < 4) return Fail(why, "header truncated");
  h->size = U32(info);
  // This header stores its sides as unsigned 16-bit values, so such an image is bottom-up. It has
  // no compression field, so compression stays BI_RGB, and its table entries take 3 bytes.
  if (h->size == 12) {
    if (avail < 12) return Fail(why, "header truncated");
    h->core = true;
    h->width = U16(info + 4);
    h->height = U16(info + 6);
    if (U16(info + 8) != 1) return Fail(why, "planes not 1");
    h->bits = U16(info + 10);
    if (h->bits != 1 && h->bits != 4 && h->bits != 8 && h->bits != 24)
      return Fail(why, "bit count not supported");
    h->entrySize = 3;
  } else if (h->size == 40 || h->size == 52 || h->size == 56 || h->size == 108 || h->size == 124) {
    if (avail < h->size) return Fail(why, "header truncated");
    h->width = (int32_t)U32(info + 4);
    h->height = (int32_t)U32(info + 8);
    if (U16(info + 12) != 1) return Fail(why, "planes not 1");
    h->bits = U16(info + 14);
    h->compression = U32(info + 16);
    h->sizeImage = U32(info + 20);
    h->clrUsed = U32(info + 32);
    if (h->bits != 1 && h->bits != 4 && h->bits != 8 && h->bits != 16 && h->bits != 24 &&
        h->bits != 32)
      return Fail(why, "bit count not supported");
  } else {
    return Fail(why, "header size not supported");
  }
  if (h->width <= 0) return Fail(why, "width not positive");
  // INT32_MIN has no positive counterpart in 32 bits; refusing it here lets DecodeDib negate the
  // height as a plain int.
  if (h->height == 0 || h->height == INT32_MIN) return Fail(why, "height zero");
  int64_t absH = h->height < 0 ? -(int64_t)h->height : h->height;
  // Two sides within the limit can still multiply to far too many pixels, hence the separate test
  // of the product: 4096 by 4096 is just accepted, 32768 by 32768 is not.
  if (h->width > kMaxDibSide || absH > kMaxDibSide || (int64_t)h->width * absH > kMaxDibPixels)
    return Fail(why, "image too large");

  size_t after = h->size;
  switch (h->compression) {
    case BI_RGB:
      if (h->bits == 16) {
        h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
      } else if (h->bits == 32 || h->bits == 24) {
        // The 32-bit masks leave the top byte out. 24-bit pixels are put together from their
        // bytes, so there the masks are only reported in DibImage.
        h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF;
      }
      break;
    case BI_RLE8:
    case BI_RLE4:
      if (h->bits != (h->compression == BI_RLE8 ? 8 : 4))
        return Fail(why, "run-length compression with the wrong bit count");
      if (h->height < 0) return Fail(why, "run-length image cannot be top-down");
      break;
    case BI_BITFIELDS:
      if (h->bits != 16 && h->bits != 32) return Fail(why, "bit fields need 16 or 32 bits");
      // Behind a 40-byte header the masks are 12 bytes of their own and push the table to offset
      // 52. The longer headers hold them at the same offset 40 inside their own size, so one read
      // serves both.
      if (h->size == 40) {
        if (avail < 52) return Fail(why, "bit field masks truncated");
        after = 52;
      }
      for (int i = 0; i < 3; ++i) h->masks[i] = U32(info + 40 + 4 * i);
      for (int i = 0; i < 3; ++i) {
        if (!ValidMask(h->masks[i])) return Fail(why, "bit field mask not contiguous");
        if (h->bits == 16 && (h->masks[i] >> 16)) return Fail(why, "bit field mask beyond 16 bits");
      }
      break;
    default: return Fail(why, "compression not supported");
  }

  uint64_t entries;
  if (h->core) {
    entries = 1u << h->bits;
    if (h->bits > 8) entries = 0;
  } else if (h->clrUsed) {
    // A count above what the depth can index passes up to 256. With 20 entries in a 4-bit image,
    // DecodeDib requires all 20 to be present but keeps 16.
    if (h->bits <= 8 && h->clrUsed > 256) return Fail(why, "colour count too large");
    entries = h->clrUsed;
  } else {
    entries = h->bits <= 8 ? (1u << h->bits) : 0;
  }
  if (h->bits > 8) entries = 0;  // a table beside true colour is only a display hint
  h->tableOffset = after;
  h->tableEntries = (size_t)entries;
  return true;
}

// Widens an n-bit value to 8 bits, so that zero stays 0 and the full value becomes 255. For n = 5,
// v = 16 the top is 0x80, and 0x80 >> 5 adds 0x04, giving 0x84. Above 8 bits the low ones are
// dropped.
inline uint8_t Widen(uint32_t v, int n) {
  if (n <= 0) return 0;
  if (n >= 8) return (uint8_t)(v >> (n - 8));
  uint32_t top = v << (8 - n);
  uint32_t r = top;
  for (int s = n; s < 8; s += n) r |= top >> s;
  return (uint8_t)r;
}

// A mask taken apart once per image, so that Extract only has to mask, shift and widen for each
// pixel.
struct Channel {
  int shift = 0, width = 0;
  uint32_t mask = 0;
};
// For 0x07E0 this gives shift 5 and width 6. The zero mask leaves early because the search for its
// lowest set bit would not end.
Channel MakeChannel(uint32_t m) {
  Channel c;
  c.mask = m;
  if (!m) return c;
  while (!((m >> c.shift) & 1)) ++c.shift;
  while (c.shift + c.width < 32 && ((m >> (c.shift + c.width)) & 1)) ++c.width;
  return c;
}
inline uint8_t Extract(uint32_t px, const Channel& c) {
  return c.mask ? Widen((px & c.mask) >> c.shift, c.width) : 0;
}

// Expands run-length data into one index per pixel, top row first. Pixels that the data skips keep
// index 0. Decoding ends at the end marker or once the rows are used up; data that runs out before
// either is an error.
bool DecodeRle(const Header& h, const uint8_t* d, size_t n, DibImage* out, std::string* why) {
  const int w = h.width, hh = h.height;
  out->indices.assign((size_t)w * hh, 0);
  int x = 0, y = 0;  // y counts rows from the bottom
  size_t pos = 0;
  // x stops at the row's end: pixels past it are dropped, and x cannot grow without bound.
  auto put = [&](int idx) {
    if (x >= w) return;
    if (y < hh) out->indices[(size_t)(hh - 1 - y) * w + x] = (uint8_t)idx;
    ++x;
  };
  const bool four = h.compression == BI_RLE4;
  while (y < hh) {
    if (pos + 2 > n) return Fail(why, "run-length data ends early");
    uint8_t a = d[pos], b = d[pos + 1];
    pos += 2;
    if (a > 0) {
      // In BI_RLE4 a run alternates the two halves of its byte, high half first: count 5 with 0x12
      // gives 1, 2, 1, 2, 1.
      for (int i = 0; i < a; ++i) put(four ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
      continue;
    }
    if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      break;
    } else if (b == 2) {
      if (pos + 2 > n) return Fail(why, "run-length delta truncated");
      // Held at w, where `put` drops pixels, so a large delta cannot make an index outside the
      // row. A y moved past the last row ends the loop.
      x = std::min(w, x + d[pos]);
      y += d[pos + 1];
      pos += 2;
    } else {
      // Literals are padded to an even length: 5 pixels of 4 bits take 3 bytes and 1 of padding.
      size_t bytes = four ? ((size_t)b + 1) / 2 : b;
      size_t padded = (bytes + 1) & ~(size_t)1;
      if (pos + bytes > n) return Fail(why, "run-length literal truncated");
      for (int i = 0; i < b; ++i) {
        uint8_t v = d[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
      }
      // The padding byte may be absent at the very end of the data, so the step stops at n instead
      // of failing.
      pos += padded > n - pos ? n - pos : padded;
    }
  }
  return true;
}

}  // namespace

// `out` is untouched when the header is refused, but partly filled when a later check fails, so
// use it only after true. The table is looked for directly behind the header and masks in `info`.
bool DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
               DibImage* out, std::string* why) {
  Header h;
  if (!ParseHeader(info, infoSize, &h, why)) return false;
  *out = DibImage{};
  const bool topDown = h.height < 0;
  const int w = h.width, hh = topDown ? -h.height : h.height;
  out->width = w;
  out->height = hh;
  out->bitCount = h.bits;
  out->compression = h.compression;
  out->topDown = topDown;
  std::memcpy(out->masks, h.masks, sizeof out->masks);

  // Colour table.
  if (h.tableEntries) {
    uint64_t tableBytes = (uint64_t)h.tableEntries * h.entrySize;
    if (h.tableOffset + tableBytes > infoSize) return Fail(why, "colour table beyond the data");
    size_t usable = h.tableEntries;
    if (usable > (1u << h.bits)) usable = 1u << h.bits;
    out->colours.resize(usable);
    for (size_t i = 0; i < usable; ++i) {
      const uint8_t* p = info + h.tableOffset + i * h.entrySize;
      out->colours[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
  }
  if (!bits) return Fail(why, "no pixel bits");

  if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
    size_t limit = bitsSize;
    // A stored size narrows what the decoder may read; zero means that everything handed over may
    // be read.
    if (h.sizeImage) {
      if (h.sizeImage > bitsSize) return Fail(why, "image size beyond the data");
      limit = h.sizeImage;
    }
    if (!DecodeRle(h, bits, limit, out, why)) return false;
  } else {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes. The length check below covers the padding of the last row too.
    uint64_t stride = (((uint64_t)w * h.bits + 31) / 32) * 4;
    if (stride * (uint64_t)hh > bitsSize) return Fail(why, "pixel bits truncated");
    if (h.bits <= 8) out->indices.resize((size_t)w * hh);
    else out->pixels.resize((size_t)w * hh);
    Channel cr = MakeChannel(h.masks[0]), cg = MakeChannel(h.masks[1]), cb = MakeChannel(h.masks[2]);
    for (int row = 0; row < hh; ++row) {
      const uint8_t* src = bits + stride * (uint64_t)row;
      int outRow = topDown ? row : hh - 1 - row;
      if (h.bits <= 8) {
        uint8_t* dst = &out->indices[(size_t)outRow * w];
        const int per = 8 / h.bits;
        const int mask = (1 << h.bits) - 1;
        for (int x = 0; x < w; ++x) {
          // The leftmost pixel sits in the highest bits: with 4 bits, x = 0 shifts by 4 and x = 1
          // by 0.
          int shift = 8 - h.bits * (x % per + 1);
          dst[x] = (uint8_t)((src[x / per] >> shift) & mask);
        }
      } else {
        uint32_t* dst = &out->pixels[(size_t)outRow * w];
        for (int x = 0; x < w; ++x) {
          if (h.bits == 24) {
            const uint8_t* p = src + 3 * x;
            dst[x] = ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
            continue;
          }
          uint32_t px = h.bits == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
          dst[x] = ((uint32_t)Extract(px, cr) << 16) | ((uint32_t)Extract(px, cg) << 8) | Extract(px, cb);
        }
      }
    }
  }

  // Both the run-length and the plain branch leave only indices for these depths, so the colours
  // are looked up here once for both.
  if (h.bits <= 8) {
    out->pixels.resize((size_t)w * hh);
    for (size_t i = 0; i < out->indices.size(); ++i) {
      uint8_t idx = out->indices[i];
      if (idx < out->colours.size()) {
        const RGBQUAD& q = out->colours[idx];
        out->pixels[i] = ((uint32_t)q.rgbRed << 16) | ((uint32_t)q.rgbGreen << 8) | q.rgbBlue;
      } else {
        out->pixels[i] = 0;  // an index past the table draws black
      }
    }
  }
  return true;
}

// The 18 bytes asked for are the 14-byte file header and the size field that ParseHeader reads
// first.
bool DecodeBmpFile(const uint8_t* data, size_t size, DibImage* out, std::string* why) {
  if (!data || size < 18) return Fail(why, "file truncated");
  if (data[0] != 'B' || data[1] != 'M') return Fail(why, "not a bitmap file");
  uint32_t off = U32(data + 10);
  if (off > size) return Fail(why, "pixel offset beyond the file");
  if (off < 14 + 12) return Fail(why, "pixel offset inside the headers");
  Header h;
  if (!ParseHeader(data + 14, size - 14, &h, why)) return false;
  // Header, masks and table must end at or before the pixel offset. A gap is allowed, since the
  // bits are taken from the offset and not from the end of the table.
  uint64_t headEnd = 14 + (uint64_t)h.tableOffset + (uint64_t)h.tableEntries * h.entrySize;
  if (headEnd > off) return Fail(why, "pixel offset inside the headers");
  return DecodeDib(data + 14, off - 14, data + off, size - off, out, why);
}

bool DecodePackedDib(const uint8_t* data, size_t size, DibImage* out, std::string* why) {
  Header h;
  if (!ParseHeader(data, size, &h, why)) return false;
  uint64_t headEnd = (uint64_t)h.tableOffset + (uint64_t)h.tableEntries * h.entrySize;
  if (headEnd > size) return Fail(why, "colour table beyond the data");
  return DecodeDib(data, (size_t)headEnd, data + headEnd, size - (size_t)headEnd, out, why);
}

// Trusts the memory behind `info` to be as long as the header's own size field says, because no
// length comes with it. The results are set only when it returns true.
bool DibInfoBytes(const BITMAPINFO* info, size_t* infoBytes, size_t* bitsBytes) {
  if (!info) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(info);
  uint32_t size = U32(p);
  size_t avail = size;
  if (size == 40 && U32(p + 16) == BI_BITFIELDS) avail = 52;
  Header h;
  if (!ParseHeader(p, avail, &h, nullptr)) return false;
  *infoBytes = h.tableOffset + h.tableEntries * h.entrySize;
  int64_t hh = h.height < 0 ? -(int64_t)h.height : h.height;
  if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
    // The length of run-length data does not follow from width and height, so without a stored
    // size there is no answer.
    if (!h.sizeImage) return false;
    *bitsBytes = h.sizeImage;
  } else {
    *bitsBytes = (size_t)((((uint64_t)h.width * h.bits + 31) / 32) * 4 * (uint64_t)hh);
  }
  return true;
}

}  // namespace gdi

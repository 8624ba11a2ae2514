// Bitmaps (compatible, DIB sections, from DIBs and BMP files), DIB export, and the copies between
// DCs: BitBlt, StretchBlt with nearest-sample mapping, PatBlt, StretchDIBits, SetDIBitsToDevice.
#include <algorithm>
#include <cstring>

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Colours are packed as 0xRRGGBB. The operations that invert or xor mask the result to 24 bits so
// the top byte stays zero: NOTSRCCOPY of 0x00FF00 gives 0xFF00FF, not 0xFFFF00FF. An unlisted code
// acts as a plain copy, so callers that take a code from outside check it with RopKnown first.
inline uint32_t Combine(DWORD rop, uint32_t s, uint32_t d, uint32_t p) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return s | d;
    case SRCAND: return s & d;
    case SRCINVERT: return (s ^ d) & 0xFFFFFF;
    case NOTSRCCOPY: return ~s & 0xFFFFFF;
    case DSTINVERT: return ~d & 0xFFFFFF;
    case PATCOPY: return p;
    case BLACKNESS: return 0;
    case WHITENESS: return 0xFFFFFF;
    default: return s;
  }
}

// This list must match the cases in Combine. A code added only there would be refused by
// StretchBlt, and one added only here would fall through to the default and copy the source.
inline bool RopKnown(DWORD rop) {
  switch (rop) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case NOTSRCCOPY: case DSTINVERT:
    case PATCOPY: case BLACKNESS: case WHITENESS: return true;
    default: return false;
  }
}
// Works by exclusion, so an unknown code counts as using the source. PatBlt relies on that to turn
// away unknown codes together with the source operations.
inline bool RopUsesSource(DWORD rop) {
  return rop != DSTINVERT && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS;
}
// Stretch asks this before reading the destination row. An operation that uses d in Combine but is
// left out here would be combined with a stale or zero row.
inline bool RopUsesDest(DWORD rop) {
  return rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == DSTINVERT;
}

// The same pointer, including null on both sides, passes without a comparison. Otherwise the
// entries are compared byte for byte, so tables that differ only in the reserved byte count as
// different, which merely costs a slower copy path in Stretch.
bool SamePalette(const Target& a, const Target& b) {
  if (a.colourCount != b.colourCount) return false;
  if (a.colours == b.colours) return true;
  return a.colours && b.colours &&
         std::memcmp(a.colours, b.colours, sizeof(RGBQUAD) * (size_t)a.colourCount) == 0;
}

// Nearest-sample stretch of src (within sb) onto dst (within db); widths and heights may be
// negative to mirror. With equal sizes it is a plain copy.
void Stretch(const Target& dt, const RECT& db, int dx, int dy, int dw, int dh, const Target* st,
             RECT sb, int sx, int sy, int sw, int sh, DWORD rop, uint32_t pat) {
  bool flipX = false, flipY = false;
  // A negative extent reaches back from the starting edge: dx 10 with dw -4 becomes dx 6 with dw
  // 4, mirrored. The flags are toggled rather than set, so a negative width on both source and
  // destination cancels out.
  if (dw < 0) { dx += dw; dw = -dw; flipX = !flipX; }
  if (dh < 0) { dy += dh; dh = -dh; flipY = !flipY; }
  // Without a source the destination rectangle stands in for it. This must come after dw and dh
  // are made positive and before the zero-size test, which the zero source size passed by
  // StretchBlt would otherwise fail.
  if (!st) { sw = dw; sh = dh; sx = dx; sy = dy; sb = db; }
  if (sw < 0) { sx += sw; sw = -sw; flipX = !flipX; }
  if (sh < 0) { sy += sh; sh = -sh; flipY = !flipY; }
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  // The far edge is added in 64 bits because dx + dw may not fit an int. The minimum with the
  // bounds brings it back into range before it is narrowed.
  const int x0 = std::max<int>(dx, db.left), x1 = std::min<int64_t>((int64_t)dx + dw, db.right);
  const int y0 = std::max<int>(dy, db.top), y1 = std::min<int64_t>((int64_t)dy + dh, db.bottom);
  if (x0 >= x1 || y0 >= y1) return;

  // A source that is the destination's own memory is read from a snapshot first.
  Target src;
  // Without the copy, an overlapping move would read its own output: shifting an image down one
  // row writes row 0 over row 1 before row 1 is read. The snapshot is stored as XRGB8888, so a
  // same-bitmap copy in another pixel layout no longer qualifies for plainCopy below.
  std::vector<uint32_t> snapshot;
  if (st) {
    src = *st;
    if (st->view.bits == dt.view.bits) {
      // Source bounds always start at (0, 0) here: the snapshot is the whole source.
      int w = sb.right, h = sb.bottom;
      snapshot.resize((size_t)w * h);
      for (int y = 0; y < h; ++y) ReadRow(*st, 0, y, w, &snapshot[(size_t)y * w]);
      src = Target{};
      src.view = PixelView{(uint8_t*)snapshot.data(), w, h, w * 4, PixelKind::XRGB8888};
    }
  }

  const int n = x1 - x0;
  // Source column for each visible destination column, or -1 where the mapping falls outside the
  // source. It is worked out once because it is the same for all rows.
  std::vector<int> cols((size_t)n);
  bool allCols = true;
  for (int i = 0; i < n; ++i) {
    // The offset is taken from the unclipped edge dx, and mirroring uses the full width, so a
    // clipped or mirrored stretch shows the same pixels it would show unclipped.
    int64_t ii = (x0 - dx) + i;
    if (flipX) ii = dw - 1 - ii;
    // Samples at the centre of each destination pixel, using a 64-bit product. Stretching 2
    // columns to 4 gives source columns 0, 0, 1, 1; shrinking 4 to 2 gives 1 and 3.
    int64_t c = sx + ((2 * ii + 1) * sw) / (2 * (int64_t)dw);
    if (c < sb.left || c >= sb.right) {
      cols[i] = -1;
      allCols = false;
    } else {
      cols[i] = (int)c;
    }
  }
  // Raw bytes can be moved only if the columns run consecutively and a pixel value means the same
  // on both sides. For Pal8 that also needs equal palettes, since the bytes are indices.
  const bool plainCopy = st && rop == SRCCOPY && dw == sw && !flipX && allCols &&
                         src.view.kind == dt.view.kind &&
                         (dt.view.kind != PixelKind::Pal8 || SamePalette(src, dt));
  const bool straightCopy = st && rop == SRCCOPY && dw == sw && !flipX && allCols;
  const int bpp = PixelKind_Bytes(dt.view.kind);
  // The destination row starts as zeros and stays so when the operation ignores d and no column is
  // missing, so Combine can be handed drow in every case.
  std::vector<uint32_t> srow, drow((size_t)n), out((size_t)n);
  // Source row currently held in srow. When enlarging, neighbouring destination rows often map to
  // the same source row and reuse it. INT32_MIN cannot match a real row, so the first one is
  // always read.
  int cached = INT32_MIN;
  for (int y = y0; y < y1; ++y) {
    int64_t jj = y - dy;
    if (flipY) jj = dh - 1 - jj;
    int64_t r = sy + ((2 * jj + 1) * sh) / (2 * (int64_t)dh);
    // A row with no source behind it is left untouched, just as single pixels with column -1 are.
    if (st && (r < sb.top || r >= sb.bottom)) continue;
    if (plainCopy) {
      std::memmove(dt.view.Row(y) + (ptrdiff_t)x0 * bpp, src.view.Row((int)r) + (ptrdiff_t)cols[0] * bpp,
                   (size_t)n * bpp);
      continue;
    }
    if (straightCopy) {  // one source run per row, converted on the way
      ReadRow(src, cols[0], (int)r, n, out.data());
      WriteRow(dt, x0, y, n, out.data());
      continue;
    }
    if (st && cached != (int)r) {
      srow.resize((size_t)(sb.right - sb.left));
      ReadRow(src, sb.left, (int)r, sb.right - sb.left, srow.data());
      cached = (int)r;
    }
    // Needed also when some columns are missing, because the whole run is written back and those
    // pixels must keep their old value.
    if (RopUsesDest(rop) || !allCols) ReadRow(dt, x0, y, n, drow.data());
    for (int i = 0; i < n; ++i) {
      // The test of st matters: a mirrored, clipped fill without a source can also have -1
      // columns, and those pixels must still be painted.
      if (st && cols[i] < 0) {
        out[i] = drow[i];
        continue;
      }
      uint32_t s = st ? srow[cols[i] - sb.left] : 0;
      out[i] = Combine(rop, s, drow[i], pat);
    }
    WriteRow(dt, x0, y, n, out.data());
  }
}

// Always starts at (0, 0) and covers the whole bitmap, which the snapshot in Stretch depends on
// when it takes right and bottom as width and height.
RECT SourceBounds(const Target& t) { return RECT{0, 0, t.view.width, t.view.height}; }

// Sets *none for a missing brush as well as a null one, which lets StretchBlt tell "paint nothing"
// from black. Without a brush the colour returned is 0.
uint32_t PatternColour(Dc* dc, bool* none) {
  Brush* b = DcBrush(dc);
  *none = !b || b->null;
  return b ? b->rgb : 0;
}

// A 16- or 32-bit layout from DIB masks (or the BI_RGB defaults); Unknown when not drawable.
PixelKind KindFromMasks(int bits, uint32_t compression, const uint32_t* m) {
  // The masks are read only for 16- and 32-bit layouts that are not BI_RGB, so callers may pass
  // zeros otherwise. Depths of 1 and 4 bits end as Unknown.
  if (bits == 16) {
    if (compression == BI_RGB) return PixelKind::XRGB1555;
    if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) return PixelKind::RGB565;
    if (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) return PixelKind::XRGB1555;
    return PixelKind::Unknown;
  }
  if (bits == 32) {
    if (compression == BI_RGB) return PixelKind::XRGB8888;
    if (m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF) return PixelKind::XRGB8888;
    return PixelKind::Unknown;
  }
  if (bits == 24) return PixelKind::RGB888;
  if (bits == 8) return PixelKind::Pal8;
  return PixelKind::Unknown;
}

// A DIB section over its own memory; bottom-up sections keep the bottom row first in memory.
HBITMAP MakeSection(int w, int h, int bits, uint32_t compression, const uint32_t* masks,
                    const std::vector<RGBQUAD>& colours, void** bitsOut) {
  PixelKind kind = KindFromMasks(bits, compression, masks);
  // INT32_MIN has to be refused before the next line, since negating it overflows.
  if (kind == PixelKind::Unknown || w <= 0 || h == 0 || h == INT32_MIN) return nullptr;
  int absH = h < 0 ? -h : h;
  if (w > kMaxDibSide || absH > kMaxDibSide || (int64_t)w * absH > kMaxDibPixels) return nullptr;
  auto bm = std::make_unique<Bitmap>();
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which rounds up to 4 words, or
  // 16 bytes.
  int stride = ((w * bits + 31) / 32) * 4;
  bm->storage.assign(((size_t)stride * absH + 3) / 4, 0);
  bm->bits = (uint8_t*)bm->storage.data();
  bm->view.width = w;
  bm->view.height = absH;
  bm->view.kind = kind;
  // A negative pitch lets the drawing code count rows from the top whichever way the memory runs.
  // With a stride of 8 and 3 rows, the top row is at offset 16 and the bottom row at offset 0.
  if (h > 0) {
    bm->view.bits = bm->bits + (ptrdiff_t)stride * (absH - 1);
    bm->view.pitch = -stride;
  } else {
    bm->view.bits = bm->bits;
    bm->view.pitch = stride;
  }
  bm->bitsPixel = bits;
  bm->dibSection = true;
  bm->dib.biSize = 40;
  bm->dib.biWidth = w;
  bm->dib.biHeight = h;
  bm->dib.biPlanes = 1;
  bm->dib.biBitCount = (WORD)bits;
  bm->dib.biCompression = compression;
  bm->dib.biSizeImage = (DWORD)((size_t)stride * absH);
  if (compression == BI_BITFIELDS) std::memcpy(bm->masks, masks, sizeof bm->masks);
  if (kind == PixelKind::Pal8) {
    bm->colours = colours;
    if (bm->colours.empty()) bm->colours.assign(DefaultPalette(), DefaultPalette() + 256);
    bm->dib.biClrUsed = (DWORD)bm->colours.size();
  }
  // The caller gets the start of the memory, which for a bottom-up section is the bottom row and
  // not view.bits. The pointer must be read before the next line moves the bitmap into the object
  // table, and it points into storage the bitmap owns.
  if (bitsOut) *bitsOut = bm->bits;
  return (HBITMAP)AddObject(std::move(bm));
}

// Writes a decoded image into a bitmap (sizes equal).
void FillBitmap(Bitmap* bm, const DibImage& img) {
  Target t = bm->AsTarget();
  // The smaller size guards both buffers, while source rows are still stepped by img.width, the
  // length of a decoded row.
  int w = std::min(bm->view.width, img.width), h = std::min(bm->view.height, img.height);
  if (bm->view.kind == PixelKind::Pal8 && !img.indices.empty() && img.bitCount <= 8) {
    for (int y = 0; y < h; ++y)
      std::memcpy(bm->view.Row(y), &img.indices[(size_t)y * img.width], (size_t)w);
    return;
  }
  for (int y = 0; y < h; ++y) WriteRow(t, 0, y, w, &img.pixels[(size_t)y * img.width]);
}

// An in-memory DIB comes as bare pointers with no length, so both sizes are derived from its
// header before decoding. The header and the pixels may lie in separate blocks.
bool DecodeInMemory(const BITMAPINFO* info, const void* bits, DibImage* img) {
  size_t infoBytes = 0, bitsBytes = 0;
  if (!DibInfoBytes(info, &infoBytes, &bitsBytes)) return false;
  std::string why;
  if (!DecodeDib(reinterpret_cast<const uint8_t*>(info), infoBytes, (const uint8_t*)bits, bitsBytes,
                 img, &why)) {
    Log("DIB refused: %s", why.c_str());
    return false;
  }
  return true;
}

// The sixteen colours of a 4-bit DIB written from a true-colour bitmap.
const RGBQUAD kSixteen[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0}};
// Entries are in RGBQUAD order (blue, green, red, reserved), as in kSixteen. Index 0 is black and
// index 1 white.
const RGBQUAD kTwo[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

}  // namespace

// Returns a zeroed, top-down bitmap that is not yet in the object table; the caller owns it until
// it hands it to AddObject. Null means a bad size or a layout that cannot be drawn on.
std::unique_ptr<Bitmap> MakeBitmap(PixelKind kind, int width, int height,
                                   const std::vector<RGBQUAD>* colours) {
  if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide ||
      (int64_t)width * height > kMaxDibPixels || !KindDrawable(kind))
    return nullptr;
  auto bm = std::make_unique<Bitmap>();
  int bpp = PixelKind_Bytes(kind);
  // Rounds the row up to 4 bytes: 5 pixels of 3 bytes are 15, giving a pitch of 16. The storage
  // size below can therefore be divided by 4 exactly.
  int pitch = (width * bpp + 3) & ~3;
  bm->storage.assign(((size_t)pitch * height) / 4, 0);
  bm->bits = (uint8_t*)bm->storage.data();
  bm->view = PixelView{bm->bits, width, height, pitch, kind};
  bm->bitsPixel = KindBits(kind);
  if (kind == PixelKind::Pal8) {
    if (colours && !colours->empty()) bm->colours = *colours;
    else bm->colours.assign(DefaultPalette(), DefaultPalette() + 256);
  }
  return bm;
}

// Draws a top-down XRGB8888 array through Stretch. Only the destination is shifted by the DC
// origin; sx and sy are positions in the array. The rop is not checked here, and true means there
// was a target, not that any pixel was visible.
bool BlitPixels(Dc* dc, int x, int y, int w, int h, const uint32_t* pixels, int pw, int ph, int sx,
                int sy, int sw, int shh, DWORD rop) {
  Target dt;
  RECT db;
  if (!DcTarget(dc, &dt, &db)) return false;
  Target st;
  // The view borrows the caller's pixels. Dropping const is harmless because Stretch only reads
  // its source.
  st.view = PixelView{(uint8_t*)pixels, pw, ph, pw * 4, PixelKind::XRGB8888};
  bool none;
  uint32_t pat = PatternColour(dc, &none);
  Stretch(dt, db, Coord(x) + dc->s.origin.x, Coord(y) + dc->s.origin.y, Coord(w), Coord(h), &st,
          SourceBounds(st), Coord(sx), Coord(sy), Coord(sw), Coord(shh), rop, pat);
  return true;
}

}  // namespace gdi

using namespace gdi;

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  Dc* dc = hdc ? GetDcObj(hdc) : nullptr;
  // A null DC means the screen's layout, but a handle that does not resolve is an error.
  if (hdc && !dc) return nullptr;
  PixelKind kind = dc ? dc->deviceKind : ScreenKind();
  // The new bitmap gets the layout without alpha, even when the device itself has it.
  if (kind == PixelKind::ARGB8888) kind = PixelKind::XRGB8888;
  const std::vector<RGBQUAD>* pal = dc && !dc->palette.empty() ? &dc->palette : nullptr;
  auto bm = MakeBitmap(kind, width, height, pal);
  if (!bm) return nullptr;
  return (HBITMAP)AddObject(std::move(bm));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  PixelKind kind = bitCount == 8 ? PixelKind::Pal8
                   : bitCount == 16 ? PixelKind::RGB565
                   : bitCount == 24 ? PixelKind::RGB888
                   : bitCount == 32 ? PixelKind::XRGB8888 : PixelKind::Unknown;
  // Only single-plane bitmaps of 8, 16, 24 or 32 bits can be made; 1- and 4-bit requests fail
  // here.
  if (planes != 1 || kind == PixelKind::Unknown) return nullptr;
  auto bm = MakeBitmap(kind, width, height, nullptr);
  if (!bm) return nullptr;
  if (bits) {
    // Rows of the caller's data are padded to 2 bytes.
    int rowBytes = ((width * (int)bitCount + 15) / 16) * 2;
    // The two paddings differ, so the copy goes row by row: 3 pixels at 24 bits take 10 bytes in
    // the caller's data but 12 in the bitmap.
    for (int y = 0; y < height; ++y)
      std::memcpy(bm->view.Row(y), (const uint8_t*)bits + (size_t)rowBytes * y,
                  (size_t)width * PixelKind_Bytes(kind));
  }
  return (HBITMAP)AddObject(std::move(bm));
}

HBITMAP CreateDIBSection(HDC /*hdc*/, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE /*section*/, DWORD /*offset*/) {
  // Cleared first so that every failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  size_t infoBytes, bitsBytes;
  if (!DibInfoBytes(info, &infoBytes, &bitsBytes)) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A 12-byte core header lacks the fields read below, and compressed data cannot serve as
  // directly addressable pixels.
  if (h.biSize == 12 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) return nullptr;
  uint32_t masks[3] = {};
  if (h.biCompression == BI_BITFIELDS) {
    // The three masks start 40 bytes in: right after a 40-byte header, or inside a longer one.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(info) + 40;
    std::memcpy(masks, p, sizeof masks);
  }
  std::vector<RGBQUAD> colours;
  if (h.biBitCount == 8 && usage == DIB_RGB_COLORS) {
    // The number of entries follows from the size of the header block: 1064 bytes with a 40-byte
    // header leave 256. For other usages the table stays empty and MakeSection supplies the
    // default palette.
    size_t n = (infoBytes - h.biSize) / 4;
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    colours.assign(table, table + std::min<size_t>(n, 256));
  }
  return MakeSection(h.biWidth, h.biHeight, h.biBitCount, h.biCompression, masks, colours, bits);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT /*usage*/) {
  if (!header) return nullptr;
  int w = header->biSize == 12 ? reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcWidth : header->biWidth;
  int h = header->biSize == 12 ? reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcHeight : header->biHeight;
  // The sign only gives the row order of the DIB; the compatible bitmap needs the plain height.
  if (h < 0) h = -h;
  HBITMAP hb = CreateCompatibleBitmap(hdc, w, h);
  // Without CBM_INIT the bitmap is returned zeroed, and bits and info are not looked at.
  if (!hb || !(init & CBM_INIT)) return hb;
  DibImage img;
  if (!info || !bits || !DecodeInMemory(info, bits, &img)) {
    // The bitmap is already registered by now, so it must be deleted or its handle would leak.
    DeleteObject(hb);
    return nullptr;
  }
  FillBitmap(As<Bitmap>((HGDIOBJ)hb, Kind::Bitmap), img);
  return hb;
}

HBITMAP Gdi_CreateBitmapFromBmp(HDC hdc, const uint8_t* file, size_t size, bool dibSection) {
  DibImage img;
  std::string why;
  // The "BM" signature marks a full BMP file; anything else is tried as a packed DIB, header
  // first.
  bool ok = size >= 2 && file && file[0] == 'B' && file[1] == 'M'
                ? DecodeBmpFile(file, size, &img, &why)
                : DecodePackedDib(file, size, &img, &why);
  if (!ok) {
    Log("bitmap refused: %s", why.c_str());
    return nullptr;
  }
  HBITMAP hb;
  if (dibSection) {
    // Images of 1 and 4 bits are widened to 8, the smallest depth MakeSection accepts.
    int bits = img.bitCount <= 8 ? 8 : img.bitCount;
    uint32_t comp = BI_RGB;
    uint32_t masks[3] = {img.masks[0], img.masks[1], img.masks[2]};
    if (img.bitCount == 16 || img.bitCount == 32) {
      comp = img.compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
      if (KindFromMasks(img.bitCount, comp, masks) == PixelKind::Unknown) {
        bits = 32;  // unusual masks: keep the colours in a 32-bit section
        comp = BI_RGB;
      }
    }
    // The row order of the file is carried over through the sign of the height.
    hb = MakeSection(img.width, img.topDown ? -img.height : img.height, bits, comp, masks,
                     img.colours, nullptr);
  } else {
    hb = CreateCompatibleBitmap(hdc, img.width, img.height);
  }
  if (!hb) {
    Log("bitmap of %d x %d could not be made", img.width, img.height);
    return nullptr;
  }
  FillBitmap(As<Bitmap>((HGDIOBJ)hb, Kind::Bitmap), img);
  return hb;
}

int GetDIBits(HDC /*hdc*/, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT /*usage*/) {
  Bitmap* bm = As<Bitmap>((HGDIOBJ)bitmap, Kind::Bitmap);
  if (!bm || !info || bm->stock) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40) return 0;
  const int w = bm->view.width, hh = bm->view.height;
  // With no buffer and a zero bit count this is a pure query: the header is filled in and no
  // colour table is written.
  if (!bits && h.biBitCount == 0) {
    h.biWidth = w;
    h.biHeight = hh;
    h.biPlanes = 1;
    h.biBitCount = (WORD)bm->bitsPixel;
    h.biCompression = BI_RGB;
    h.biSizeImage = (DWORD)((((size_t)w * bm->bitsPixel + 31) / 32) * 4 * hh);
    h.biClrUsed = 0;
    return hh;
  }
  const int bc = h.biBitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return 0;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
  if (h.biCompression == BI_BITFIELDS && bc != 16 && bc != 32) return 0;
  uint32_t masks[3] = {};
  if (h.biCompression == BI_BITFIELDS) std::memcpy(masks, reinterpret_cast<uint8_t*>(info) + 40, 12);
  // Pal8 only gets the low depths past the check below; outKind is used for 16 bits and up.
  PixelKind outKind = bc <= 8 ? PixelKind::Pal8 : KindFromMasks(bc, h.biCompression, masks);
  if (outKind == PixelKind::Unknown) return 0;

  // Colour table of the result.
  Target src = bm->AsTarget();
  std::vector<RGBQUAD> table;
  if (bc == 8) {
    if (bm->view.kind == PixelKind::Pal8) table = bm->colours;
    else table.assign(DefaultPalette(), DefaultPalette() + 256);
    // An 8-bit request always writes 256 entries, so the caller needs 1024 bytes after the header
    // even when asking for the header and table alone.
    table.resize(256, RGBQUAD{0, 0, 0, 0});
  } else if (bc == 4) {
    table.assign(kSixteen, kSixteen + 16);
  } else if (bc == 1) {
    table.assign(kTwo, kTwo + 2);
  }
  if (!table.empty()) std::memcpy(reinterpret_cast<uint8_t*>(info) + h.biSize, table.data(), table.size() * 4);
  const size_t stride = (((size_t)w * bc + 31) / 32) * 4;
  h.biWidth = w;
  h.biPlanes = 1;
  h.biSizeImage = (DWORD)(stride * hh);
  if (!bits) return hh;  // only the header and colour table were asked for
  // The caller's biHeight is never rewritten here, and its sign chooses the row order.
  const bool topDown = h.biHeight < 0;
  if (start >= (UINT)hh) return 0;
  UINT n = std::min<UINT>(lines, (UINT)hh - start);

  Target out;
  out.colours = table.empty() ? nullptr : table.data();
  out.colourCount = (int)table.size();
  std::vector<uint32_t> row((size_t)w);
  std::vector<uint8_t> idx;
  for (UINT i = 0; i < n; ++i) {
    UINT dibRow = start + i;  // counted from the bottom (bottom-up) or the top (top-down)
    int srcY = topDown ? (int)dibRow : hh - 1 - (int)dibRow;
    // Indexed by i rather than dibRow, because the buffer holds only the requested rows.
    uint8_t* dst = (uint8_t*)bits + stride * i;
    ReadRow(src, 0, srcY, w, row.data());
    if (bc >= 16) {
      out.view = PixelView{dst, w, 1, (int32_t)stride, outKind};
      WriteRow(out, 0, 0, w, row.data());
      continue;
    }
    idx.resize((size_t)w);
    // The table written above starts with the bitmap's own palette, so its indices can be copied
    // without colour matching.
    if (bc == 8 && bm->view.kind == PixelKind::Pal8) {
      std::memcpy(idx.data(), bm->view.Row(srcY), (size_t)w);
    } else {
      for (int x = 0; x < w; ++x) idx[x] = NearestIndex(table.data(), (int)table.size(), row[x]);
    }
    std::memset(dst, 0, stride);
    const int per = 8 / bc;
    // The leftmost pixel takes the highest bits: at 4 bits, x 0 shifts by 4 and x 1 by 0; at 1
    // bit, x 0 shifts by 7. Values are or-ed in, which is why the row, padding included, is
    // cleared first.
    for (int x = 0; x < w; ++x) dst[x / per] |= (uint8_t)(idx[x] << (8 - bc * (x % per + 1)));
  }
  return (int)n;
}

int SetDIBits(HDC /*hdc*/, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT /*usage*/) {
  Bitmap* bm = As<Bitmap>((HGDIOBJ)bitmap, Kind::Bitmap);
  if (!bm || bm->stock || !info || !bits || info->bmiHeader.biSize < 40) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool topDown = h.biHeight < 0;
  const int fullH = topDown ? -h.biHeight : h.biHeight;
  if (start >= (UINT)fullH || lines == 0) return 0;
  UINT n = std::min<UINT>(lines, (UINT)fullH - start);
  // Decode just the rows given, as an image of that many rows.
  size_t infoBytes, bitsBytes;
  if (!DibInfoBytes(info, &infoBytes, &bitsBytes)) return 0;
  // The header is copied so that its height, 8 bytes in, can be changed to the number of rows
  // given without touching the caller's data. bits points at row start, not at row 0 of the DIB.
  std::vector<uint8_t> head(reinterpret_cast<const uint8_t*>(info), reinterpret_cast<const uint8_t*>(info) + infoBytes);
  LONG partH = topDown ? -(LONG)n : (LONG)n;
  std::memcpy(head.data() + 8, &partH, 4);
  DibImage img;
  size_t stride = (((size_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
  std::string why;
  // Run-length rows have no fixed size, so a part cannot be measured by stride; only the complete
  // image is accepted.
  if (h.biCompression == BI_RLE4 || h.biCompression == BI_RLE8) {
    if (start != 0 || n != (UINT)fullH) return 0;
    if (!DecodeInMemory(info, bits, &img)) return 0;
  } else if (!DecodeDib(head.data(), head.size(), (const uint8_t*)bits, stride * n, &img, &why)) {
    Log("DIB refused: %s", why.c_str());
    return 0;
  }
  Target t = bm->AsTarget();
  int w = std::min(img.width, bm->view.width);
  for (UINT i = 0; i < n; ++i) {
    int imgRow = (int)i;  // top row first in the decoded part
    // For a bottom-up DIB with start 2 and n 4, decoded row 0 is DIB row 5 and decoded row 3 is
    // DIB row 2. In a bitmap 10 rows high they land on rows 4 and 7.
    int dibRow = topDown ? (int)(start + i) : (int)(start + (n - 1 - i));
    int y = topDown ? dibRow : bm->view.height - 1 - dibRow;
    // Rows beyond the bitmap are skipped but still included in the returned count.
    if (y < 0 || y >= bm->view.height) continue;
    WriteRow(t, 0, y, w, &img.pixels[(size_t)imgRow * img.width]);
  }
  return (int)n;
}

// Equal source and destination sizes make the mapping in Stretch one to one, which opens its
// faster copy paths when the rop is SRCCOPY.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dst, x, y, width, height, src, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                int sheight, DWORD rop) {
  Dc* d = GetDcObj(dst);
  if (!d || !RopKnown(rop)) return FALSE;
  Target dt;
  RECT db;
  if (!DcTarget(d, &dt, &db)) return FALSE;
  bool none;
  uint32_t pat = PatternColour(d, &none);
  // Painting with a null brush succeeds and draws nothing.
  if (rop == PATCOPY && none) return TRUE;
  x = Coord(x), y = Coord(y), width = Coord(width), height = Coord(height);
  sx = Coord(sx), sy = Coord(sy), swidth = Coord(swidth), sheight = Coord(sheight);
  int dx = x + d->s.origin.x, dy = y + d->s.origin.y;
  // These operations finish before src is looked up, so it may be null, as it is when PatBlt
  // calls.
  if (!RopUsesSource(rop)) {
    Stretch(dt, db, dx, dy, width, height, nullptr, db, 0, 0, 0, 0, rop, pat);
    return TRUE;
  }
  Dc* s = GetDcObj(src);
  if (!s) return FALSE;
  Target st;
  RECT sb;
  if (!DcTarget(s, &st, &sb)) return FALSE;
  // The source is limited by its whole pixel area, not by the bounds DcTarget put in sb. Each side
  // is shifted by its own DC's origin.
  Stretch(dt, db, dx, dy, width, height, &st, SourceBounds(st), sx + s->s.origin.x,
          sy + s->s.origin.y, swidth, sheight, rop, pat);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  if (RopUsesSource(rop)) return FALSE;
  return StretchBlt(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int swidth,
                  int sheight, const void* bits, const BITMAPINFO* info, UINT /*usage*/, DWORD rop) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !RopKnown(rop)) return 0;
  DibImage img;
  if (!DecodeInMemory(info, bits, &img)) return 0;
  // For a bottom-up DIB the source rectangle is measured from its bottom row.
  int top = img.topDown ? sy : img.height - sy - sheight;
  // In a bottom-up DIB 100 rows high, sy 10 and sheight 20 give top 70, so decoded rows 70 to 89
  // are used.
  if (!BlitPixels(dc, x, y, width, height, img.pixels.data(), img.width, img.height, sx, top, swidth,
                  sheight, rop))
    return 0;
  // Reports the height of the requested source rectangle, whatever clipping removed.
  return sheight < 0 ? -sheight : sheight;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT /*usage*/) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !info || !bits || info->bmiHeader.biSize < 40 || lines == 0) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Compressed rows vary in length, so the size of a part could not be computed from the stride
  // below.
  if (h.biCompression == BI_RLE4 || h.biCompression == BI_RLE8) return 0;
  const bool topDown = h.biHeight < 0;
  size_t infoBytes, bitsBytes;
  if (!DibInfoBytes(info, &infoBytes, &bitsBytes)) return 0;
  std::vector<uint8_t> head(reinterpret_cast<const uint8_t*>(info), reinterpret_cast<const uint8_t*>(info) + infoBytes);
  LONG partH = topDown ? -(LONG)lines : (LONG)lines;
  // Only the private copy gets the new height, which makes the decoder treat the supplied rows as
  // a complete image.
  std::memcpy(head.data() + 8, &partH, 4);
  size_t stride = (((size_t)h.biWidth * h.biBitCount + 31) / 32) * 4;
  DibImage img;
  std::string why;
  if (!DecodeDib(head.data(), head.size(), (const uint8_t*)bits, stride * lines, &img, &why)) {
    Log("DIB refused: %s", why.c_str());
    return 0;
  }
  // Rows of the part: bottom-up parts hold DIB rows start .. start+lines-1 counted from the
  // bottom, so the part's top row is DIB row start+lines-1; the source origin is the bottom left.
  int partTop;  // source rectangle's top row inside the decoded part
  if (topDown) partTop = sy - (int)start;
  else partTop = (int)(start + lines) - (sy + (int)height);
  if (!BlitPixels(dc, x, y, (int)width, (int)height, img.pixels.data(), img.width, img.height, sx,
                  partTop, (int)width, (int)height, SRCCOPY))
    return 0;
  return (int)lines;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  Dc* dc = GetDcObj(hdc);
  Target t;
  RECT b;
  if (!dc || !DcTarget(dc, &t, &b)) return CLR_INVALID;
  x = Coord(x) + dc->s.origin.x;
  y = Coord(y) + dc->s.origin.y;
  // Tested against the bounds from DcTarget, the same ones that limit the blits.
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return CLR_INVALID;
  WritePixel(t, x, y, FromColorRef(colour));
  // Read back because the bitmap may not hold the exact colour, for instance at 16 bits; the
  // caller gets what was really stored.
  return ToColorRef(ReadPixel(t, x, y));
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = GetDcObj(hdc);
  Target t;
  RECT b;
  if (!dc || !DcTarget(dc, &t, &b)) return CLR_INVALID;
  x = Coord(x) + dc->s.origin.x;
  y = Coord(y) + dc->s.origin.y;
  // Reading is limited by the bitmap's size and not by b, so a pixel that SetPixel refuses to
  // change can still be read.
  if (x < 0 || x >= t.view.width || y < 0 || y >= t.view.height) return CLR_INVALID;
  return ToColorRef(ReadPixel(t, x, y));
}

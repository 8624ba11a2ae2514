// BMP and DIB decoding through the loaders: every depth, header size, row order and encoding,
// exact colours of 5-5-5 and other bit fields, run-length escapes, hostile files, resources.
#include <cstdio>
#include <string>

#include "platform/gdi/dib.h"
#include "platform/sys/files.h"
#include "testkit/bmp.h"
#include "testkit/testdir.h"
#include "tests/platform/gdi/fixture.h"

using testkit::BmpDamage;
using testkit::BmpDesc;

namespace {

// The picture of a bitmap as 0x00RRGGBB, top row first, read back through a 32-bit DIB.
std::vector<uint32_t> Pixels(HBITMAP bm, int w, int h) {
  // Room for the header and 256 four-byte colour entries, the largest table a palette bitmap
  // needs. The 32-bit request made here has no table, so that part stays zero.
  std::vector<uint8_t> mem(40 + 256 * 4, 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(mem.data());
  // The negative height asks for top-down rows, so out[0] is the top left pixel whatever order the
  // bitmap itself keeps.
  info->bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // The filler makes a pixel that GetDIBits leaves unwritten show up as 0xADBEEF after the masking
  // below, instead of passing for black.
  std::vector<uint32_t> out((size_t)w * h, 0xDEADBEEF);
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, (UINT)h, out.data(), info, DIB_RGB_COLORS), h);
  // The high byte of a 32-bit BI_RGB pixel carries no colour, so it is cleared before callers
  // compare whole values.
  for (auto& v : out) v &= 0xFFFFFF;
  return out;
}

// Widens an n-bit value to 8 bits by repeating its bits downwards, so that zero stays 0 and the
// largest value becomes 255. For n = 5 and v = 0x10, top is 0x80 and the loop adds 0x80 >> 5 = 4,
// giving 0x84. n must be 1 to 8 and v must fit in n bits; at n = 8 the loop does not run.
uint8_t Widen(uint32_t v, int n) {
  uint32_t top = v << (8 - n), r = top;
  for (int s = n; s < 8; s += n) r |= top >> s;
  return (uint8_t)r;
}
// A colour as a channel layout of (r, g, b) bits keeps it after narrowing and widening again.
uint32_t Through(uint32_t rgb, int rb, int gb, int bb) {
  // Narrowing drops the low bits without rounding: at 5 bits 0x87 becomes 0x10 and comes back as
  // 0x84.
  auto ch = [](uint32_t c, int n) { return (uint32_t)Widen(c >> (8 - n), n); };
  return (ch((rgb >> 16) & 0xFF, rb) << 16) | (ch((rgb >> 8) & 0xFF, gb) << 8) | ch(rgb & 0xFF, bb);
}

// A full table of 2, 16 or 256 colours for 1, 4 or 8 bits. The multiplier is odd, so no two
// entries are equal and a wrong index always shows as a wrong colour. Entry 0 is 0x102030 and
// entry 1 is 0x2B3F17.
std::vector<uint32_t> Palette(int bits) {
  std::vector<uint32_t> p;
  for (int i = 0; i < (1 << bits); ++i) p.push_back((uint32_t)((i * 0x3B1F27u) ^ 0x102030u) & 0xFFFFFF);
  return p;
}

}  // namespace

// Builds a table of 70 formats, writes the same kind of small picture in each, and checks it three
// ways: as a screen-compatible bitmap, as a DIB section and through the packed decoder. The
// expected pixels are worked out here from the indices or channel widths, so they do not depend on
// the decoder.
TEST(GdiDib, EveryDepthHeaderAndRowOrderDecodes) {
  struct Case {
    int bits;
    uint32_t compression;
    int header;
    bool topDown;
    // Red, green and blue in that order; they matter for the BI_BITFIELDS cases and stay zero in
    // the others.
    uint32_t masks[3];
    int rb, gb, bb;  // channel widths for true-colour cases
  };
  std::vector<Case> cases;
  for (int header : {12, 40, 108, 124})
    for (bool topDown : {false, true}) {
      if (header == 12 && topDown) continue;  // the core header has no top-down form
      for (int bits : {1, 4, 8, 24}) cases.push_back({bits, BI_RGB, header, topDown, {}, 8, 8, 8});
      if (header == 12) continue;
      cases.push_back({16, BI_RGB, header, topDown, {}, 5, 5, 5});
      cases.push_back({32, BI_RGB, header, topDown, {}, 8, 8, 8});
      cases.push_back({16, BI_BITFIELDS, header, topDown, {0xF800, 0x07E0, 0x001F}, 5, 6, 5});
      cases.push_back({16, BI_BITFIELDS, header, topDown, {0x0F00, 0x00F0, 0x000F}, 4, 4, 4});
      // Red sits in the low byte here, the reverse of the usual 32-bit layout, so a decoder that
      // ignored the masks would swap red and blue.
      cases.push_back({32, BI_BITFIELDS, header, topDown, {0x000000FF, 0x0000FF00, 0x00FF0000}, 8, 8, 8});
      // Ten-bit channels. The source colours have just 8 bits per channel, so they are expected
      // back unchanged and the widths are given as 8.
      cases.push_back({32, BI_BITFIELDS, header, topDown, {0x3FF00000, 0x000FFC00, 0x000003FF}, 8, 8, 8});
      // Run-length data exists bottom-up only; the test of hostile files expects the top-down form
      // to be refused.
      if (!topDown) {
        cases.push_back({8, BI_RLE8, header, false, {}, 8, 8, 8});
        cases.push_back({4, BI_RLE4, header, false, {}, 8, 8, 8});
      }
    }
  const int w = 7, h = 5;  // odd sizes, so that every row is padded
  for (const Case& c : cases) {
    BmpDesc desc;
    desc.width = w;
    desc.height = h;
    desc.bitCount = c.bits;
    desc.compression = c.compression;
    desc.headerSize = c.header;
    desc.topDown = c.topDown;
    std::memcpy(desc.masks, c.masks, sizeof desc.masks);
    std::vector<uint32_t> px((size_t)w * h), want((size_t)w * h);
    if (c.bits <= 8) desc.palette = Palette(c.bits);
    for (int i = 0; i < w * h; ++i) {
      // The indices begin 1 0 0 1 1 2 2 2 2 3, and the remainder keeps them inside the table at
      // low depths: at 1 bit a 2 becomes 0.
      if (c.bits <= 8) {
        // Runs and single values alike, so that both run-length forms appear.
        px[i] = (uint32_t)((i / 3 + (i % 5 == 0)) % (1 << c.bits));
        want[i] = desc.palette[px[i]];
      } else {
        px[i] = ((uint32_t)i * 0x9E3779B1u) & 0xFFFFFF;
        // The loss of narrow channels is part of the expectation. Pixel 1 is 0x3779B1, which a
        // 5-6-5 file must give back as 0x3179B5.
        want[i] = Through(px[i], c.rb, c.gb, c.bb);
      }
    }
    std::string label = std::to_string(c.bits) + " bits, compression " + std::to_string(c.compression) +
                        ", header " + std::to_string(c.header) + (c.topDown ? ", top-down" : "");
    std::vector<uint8_t> file = testkit::WriteBmp(desc, px);
    for (bool section : {false, true}) {
      // The screen depth decides the format of bitmaps that are not sections, so it is fixed
      // before loading and put back to 0 after each bitmap.
      Gdi_SetScreenBits(32);
      HBITMAP bm = Gdi_CreateBitmapFromBmp(nullptr, file.data(), file.size(), section);
      ASSERT_NE(bm, nullptr) << label;
      BITMAP info{};
      GetObjectA(bm, sizeof info, &info);
      EXPECT_EQ(info.bmWidth, w);
      EXPECT_EQ(info.bmHeight, h);
      // Sections keep the file's depth; masks no DC draws are kept in a 32-bit section.
      int sectionBits = c.bits <= 8 ? 8 : (c.bits == 16 && c.rb == 4) ? 32 : c.bits;
      // 1-bit and 4-bit files are expected as 8-bit sections, and 4-4-4 as a 32-bit one, while
      // 5-5-5 and 5-6-5 stay at 16. Without a section the depth is that of the screen, whatever
      // the file holds.
      EXPECT_EQ(info.bmBitsPixel, section ? sectionBits : 32) << label;
      EXPECT_EQ(Pixels(bm, w, h), want) << label << (section ? " (section)" : "");
      DeleteObject(bm);
      Gdi_SetScreenBits(0);
    }
    // The packed form (no file header) gives the same picture.
    std::vector<uint8_t> packed = testkit::WritePackedDib(desc, px);
    gdi::DibImage img;
    std::string why;
    ASSERT_TRUE(gdi::DecodePackedDib(packed.data(), packed.size(), &img, &why)) << label << ": " << why;
    // Pixels come out top row first for both row orders; topDown merely reports how the source
    // stored them.
    EXPECT_EQ(img.pixels, want) << label;
    EXPECT_EQ(img.topDown, c.topDown);
  }
}

// The expected colours are written out by hand and so check the widening independently of Widen.
// In 0x2D6B every channel is 11: 11 << 3 is 0x58, and its top bits shifted down add 2, giving
// 0x5A.
TEST(GdiDib, FiveFiveFiveValuesWidenExactly) {
  const struct {
    uint16_t raw;
    uint32_t rgb;
  } table[] = {{0x0000, 0x000000}, {0x7FFF, 0xFFFFFF}, {0x7C00, 0xFF0000}, {0x03E0, 0x00FF00},
               {0x001F, 0x0000FF}, {0x4210, 0x848484}, {0x0001, 0x000008}, {0x0C63, 0x181818}, {0x2D6B, 0x5A5A5A},
               {0x8000, 0x000000}};  // the top bit is no colour
  std::vector<uint8_t> bits;
  for (const auto& t : table) {
    // BMP data is little-endian, so the low byte goes first. Ten values make 20 bytes, already a
    // multiple of four.
    bits.push_back((uint8_t)t.raw);
    bits.push_back((uint8_t)(t.raw >> 8));
  }
  while (bits.size() % 4) bits.push_back(0);
  BmpDesc desc;
  desc.width = (int)(sizeof table / sizeof table[0]);
  desc.height = 1;
  desc.bitCount = 16;
  // The row is supplied ready encoded, which is why WriteBmp gets no pixels. The exact 16-bit
  // values reach the file without passing through any colour conversion.
  desc.rawBits = bits;
  std::vector<uint8_t> file = testkit::WriteBmp(desc, {});
  gdi::DibImage img;
  std::string why;
  ASSERT_TRUE(gdi::DecodeBmpFile(file.data(), file.size(), &img, &why)) << why;
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
    EXPECT_EQ(img.pixels[i], table[i].rgb) << std::hex << table[i].raw;
  // A 16-bit section loaded from it is 5-5-5 and keeps the values as they are.
  HBITMAP bm = Gdi_CreateBitmapFromBmp(nullptr, file.data(), file.size(), true);
  ASSERT_NE(bm, nullptr);
  PixelView pv;
  ASSERT_TRUE(Gdi_GetBitmapPixels(bm, &pv));
  EXPECT_EQ(pv.kind, PixelKind::XRGB1555);
  uint16_t first;
  // The sixth table entry, at two bytes per pixel, is 0x4210. Copying the bytes out avoids
  // assuming that the row pointer is aligned for a 16-bit read.
  std::memcpy(&first, pv.Row(0) + 2 * 5, 2);
  EXPECT_EQ(first, 0x4210);
  DeleteObject(bm);
}

TEST(GdiDib, RunLengthEscapes) {
  // 4 x 3 RLE8: bottom row "1 1 2 .", a delta of (0, 1), the middle row's last pixel 3, an end of
  // line, then a literal of three on the top row and the end of the bitmap. Skipped pixels are
  // index 0.
  BmpDesc desc;
  desc.width = 4;
  desc.height = 3;
  desc.bitCount = 8;
  desc.compression = BI_RLE8;
  desc.palette = {0x000000, 0x110000, 0x002200, 0x000033, 0x444444};
  // In pairs: 2,1 and 1,2 draw 1 1 2 and leave x at 3; 0,2,0,1 moves up one row at the same x; 1,3
  // draws the 3 there; 0,0 ends the line. Then 0,3 announces the literal 4 3 2, whose extra 0 pads
  // it to an even length, and 0,1 ends the bitmap.
  desc.rawBits = {2, 1, 1, 2, 0, 2, 0, 1, 1, 3, 0, 0, 0, 3, 4, 3, 2, 0, 0, 1};
  std::vector<uint8_t> file = testkit::WriteBmp(desc, {});
  gdi::DibImage img;
  std::string why;
  ASSERT_TRUE(gdi::DecodeBmpFile(file.data(), file.size(), &img, &why)) << why;
  // The encoded stream starts with the bottom row, but the decoded indices start with the top one.
  const uint8_t want[12] = {4, 3, 2, 0, /* middle */ 0, 0, 0, 3, /* bottom */ 1, 1, 2, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(img.indices[i], want[i]) << i;
  // RLE4: a run alternates its two nibbles; an odd literal is padded to a whole word.
  BmpDesc s4 = desc;
  s4.compression = BI_RLE4;
  s4.bitCount = 4;
  s4.width = 5;
  s4.height = 2;
  // 5,0x12 gives 1 2 1 2 1 on the bottom row. After the end of line, 0,3 takes the nibbles 3 4 5
  // from 0x34 0x50 and drops the last one, and 2,0x11 adds 1 1. Index 5 lies past the five colours
  // inherited from desc, which does not matter because only indices are compared.
  s4.rawBits = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x11, 0, 1};
  file = testkit::WriteBmp(s4, {});
  ASSERT_TRUE(gdi::DecodeBmpFile(file.data(), file.size(), &img, &why)) << why;
  const uint8_t want4[10] = {3, 4, 5, 1, 1, /* bottom */ 1, 2, 1, 2, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(img.indices[i], want4[i]) << i;
  // Runs past the row's end are cut, never written beyond the picture.
  s4.rawBits = {255, 0x12, 0, 0, 255, 0x34, 0, 1};
  file = testkit::WriteBmp(s4, {});
  ASSERT_TRUE(gdi::DecodeBmpFile(file.data(), file.size(), &img, &why)) << why;
  // Each run of 255 fills just its own row of five: 3 4 3 4 3 on top and 1 2 1 2 1 below. Indices
  // 8 and 9 are the last two of the bottom row, so they also show that the second run did not
  // spill into it.
  EXPECT_EQ(img.indices[0], 3);
  EXPECT_EQ(img.indices[8], 2);
  EXPECT_EQ(img.indices[9], 1);
}

TEST(GdiDib, HostileFilesAreRefusedWithAReason) {
  BmpDesc desc;
  desc.width = 6;
  desc.height = 4;
  desc.bitCount = 8;
  desc.palette = Palette(8);
  std::vector<uint32_t> px(24, 7);
  const std::vector<uint8_t> good = testkit::WriteBmp(desc, px);
  // The undamaged file must load first, so that each refusal below is due to the damage and not to
  // the base picture.
  ASSERT_NE(Gdi_CreateBitmapFromBmp(nullptr, good.data(), good.size(), true), nullptr);
  const BmpDamage damages[] = {
      BmpDamage::BadMagic,         BmpDamage::Truncated,       BmpDamage::HeaderTruncated,
      BmpDamage::OffsetPastEnd,    BmpDamage::OffsetInsideHeader, BmpDamage::UnknownHeaderSize,
      BmpDamage::ZeroWidth,        BmpDamage::ZeroHeight,      BmpDamage::HugeSize,
      BmpDamage::BadBitCount,      BmpDamage::ColourCountTooLarge, BmpDamage::PlanesNotOne,
      BmpDamage::UnknownCompression};
  for (BmpDamage d : damages) {
    std::vector<uint8_t> bad = testkit::DamageBmp(good, d);
    gdi::DibImage img;
    std::string why;
    EXPECT_FALSE(gdi::DecodeBmpFile(bad.data(), bad.size(), &img, &why)) << (int)d;
    // A refusal must come with a reason, and the bitmap loader must return null for the same
    // bytes.
    EXPECT_FALSE(why.empty()) << (int)d;
    EXPECT_EQ(Gdi_CreateBitmapFromBmp(nullptr, bad.data(), bad.size(), false), nullptr) << (int)d;
  }
  // Encodings that contradict themselves.
  struct Odd {
    const char* what;
    int bits;
    uint32_t compression;
    bool topDown;
    std::vector<uint8_t> raw;
    uint32_t masks[3];
  };
  // Each entry breaks one rule. The first has an end of line but no end of bitmap, the second
  // promises 200 literal bytes and holds two, and the third lacks the second byte of its delta.
  // Mask 0xF00F has a gap between its bits, and 0xF0000 lies wholly above bit 15.
  const Odd odd[] = {
      {"RLE without its end", 8, BI_RLE8, false, {2, 1, 0, 0}, {}},
      {"RLE literal past the data", 8, BI_RLE8, false, {0, 200, 1, 2}, {}},
      {"RLE delta cut short", 8, BI_RLE8, false, {0, 2, 1}, {}},
      {"top-down RLE", 8, BI_RLE8, true, {0, 1}, {}},
      {"RLE8 at 4 bits", 4, BI_RLE8, false, {0, 1}, {}},
      {"bit fields at 24 bits", 24, BI_BITFIELDS, false, {}, {0xFF0000, 0xFF00, 0xFF}},
      {"broken mask", 16, BI_BITFIELDS, false, {}, {0xF00F, 0x00F0, 0x0F00}},
      {"mask beyond 16 bits", 16, BI_BITFIELDS, false, {}, {0xF0000, 0x00F0, 0x000F}},
  };
  for (const Odd& o : odd) {
    BmpDesc s;
    s.width = 4;
    s.height = 2;
    s.bitCount = o.bits;
    s.compression = o.compression;
    s.topDown = o.topDown;
    std::memcpy(s.masks, o.masks, sizeof s.masks);
    if (o.bits <= 8) s.palette = Palette(o.bits);
    // Where raw is empty, as in the bit-field cases, the eight pixels passed to WriteBmp supply
    // the data, so the masks are what is wrong with the file.
    s.rawBits = o.raw;
    std::vector<uint8_t> file = testkit::WriteBmp(s, std::vector<uint32_t>(8, 1));
    gdi::DibImage img;
    std::string why;
    EXPECT_FALSE(gdi::DecodeBmpFile(file.data(), file.size(), &img, &why)) << o.what;
  }
  // Tiny and empty inputs.
  const uint8_t bm[2] = {'B', 'M'};
  // Just the two magic bytes, then a zero length with a valid pointer, then a null pointer: each
  // must give null and not a read past the input.
  EXPECT_EQ(Gdi_CreateBitmapFromBmp(nullptr, bm, 2, false), nullptr);
  EXPECT_EQ(Gdi_CreateBitmapFromBmp(nullptr, bm, 0, false), nullptr);
  EXPECT_EQ(Gdi_CreateBitmapFromBmp(nullptr, nullptr, 0, false), nullptr);
}

TEST(GdiDib, IndicesPastTheColourTableAreBlack) {
  BmpDesc desc;
  desc.width = 4;
  desc.height = 1;
  desc.bitCount = 8;
  desc.palette = {0xFF0000, 0x00FF00};
  std::vector<uint8_t> file = testkit::WriteBmp(desc, {0, 1, 2, 255});
  gdi::DibImage img;
  std::string why;
  ASSERT_TRUE(gdi::DecodeBmpFile(file.data(), file.size(), &img, &why)) << why;
  // The table has two colours, so indices 2 and 255 have no entry. The file is still accepted, and
  // those pixels become 0.
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0, 0}));
}

TEST(GdiDib, BitmapResourcesAndFiles) {
  BmpDesc desc;
  desc.width = 3;
  desc.height = 2;
  desc.bitCount = 24;
  std::vector<uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0x101010, 0x202020, 0x303030};
  std::vector<uint8_t> file = testkit::WriteBmp(desc, px);
  std::vector<uint8_t> packed = testkit::WritePackedDib(desc, px);
  // A resource may be a whole BMP file or a packed DIB without the file header; 117 and 118 hold
  // the same picture in the two forms and must load alike.
  ASSERT_TRUE(Gdi_RegisterBitmapResource(117, file.data(), file.size()));
  ASSERT_TRUE(Gdi_RegisterBitmapResource(118, packed.data(), packed.size()));
  HINSTANCE self = (HINSTANCE)(uintptr_t)0x400000;
  for (LPCSTR name : std::initializer_list<LPCSTR>{"#117", MAKEINTRESOURCEA(117), "#118"}) {
    HBITMAP bm = (HBITMAP)LoadImageA(self, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    GetObjectA(bm, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(Pixels(bm, 3, 2), px);
    DeleteObject(bm);
  }
  // In turn: a number not registered, a letter after the digits, no digits at all, a plain name
  // without the #, and another unregistered number.
  for (LPCSTR name : std::initializer_list<LPCSTR>{"#119", "#11x", "#", "117", MAKEINTRESOURCEA(9)})
    EXPECT_EQ(LoadImageA(self, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
  // Plain bitmaps are made compatible with the screen, and asked sizes stretch them.
  Gdi_SetScreenBits(16);
  // The source has 24 bits, but LoadBitmapA makes no section, so the result takes the screen's 16.
  HBITMAP dd = LoadBitmapA(self, MAKEINTRESOURCEA(117));
  ASSERT_NE(dd, nullptr);
  BITMAP info{};
  GetObjectA(dd, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 16);
  DeleteObject(dd);
  // The asked size is twice the stored 3 x 2 in both directions.
  HBITMAP big = (HBITMAP)LoadImageA(self, "#117", IMAGE_BITMAP, 6, 4, 0);
  GetObjectA(big, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 4);
  DeleteObject(big);
  Gdi_SetScreenBits(0);
  // From a file on disk.
  std::string path = testkit::GameDir() + "/pic.bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  // Closing flushes the buffered bytes, so the loader below sees the complete file.
  std::fclose(f);
  HBITMAP fromFile = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                         LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(Pixels(fromFile, 3, 2), px);
  DeleteObject(fromFile);
  // The program's own form of the path, in another case.
  std::string dos;
  ASSERT_TRUE(sys::DosPathFromHost(testkit::GameDir(), &dos));
  // The file was created as pic.bmp, so this load works only if the path lookup ignores case, even
  // where the host's file system does not.
  dos += "\\PIC.BMP";
  fromFile = (HBITMAP)LoadImageA(nullptr, dos.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(fromFile, nullptr) << dos;
  DeleteObject(fromFile);
  EXPECT_EQ(LoadImageA(nullptr, (path + ".missing").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // Clearing removes the registered pictures, so the same name that loaded above now gives null.
  Gdi_ClearResources();
  EXPECT_EQ(LoadImageA(self, "#117", IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST(GdiDib, CursorAndIconResources) {
  std::vector<uint32_t> argb(16 * 16, 0xFF00FF00);
  ASSERT_TRUE(Gdi_RegisterCursorResource(106, argb.data(), 16, 16, 9, 0));
  ASSERT_TRUE(Gdi_RegisterIconResource(103, argb.data(), 16, 16));
  // A width of zero is refused when the resource is registered, before anything can load it.
  EXPECT_FALSE(Gdi_RegisterCursorResource(107, argb.data(), 0, 16, 0, 0));
  HINSTANCE self = (HINSTANCE)(uintptr_t)0x400000;
  HCURSOR c = LoadCursorA(self, MAKEINTRESOURCEA(106));
  ASSERT_NE(c, nullptr);
  // The number and its "#" spelling name one resource, and repeated loads return the same handle;
  // LoadImageA below must give that handle too.
  EXPECT_EQ(LoadCursorA(self, "#106"), c);  // shared
  Gdi_CursorImage img;
  ASSERT_TRUE(Gdi_GetCursorImage(c, &img));
  EXPECT_EQ(img.hotX, 9);
  EXPECT_EQ(img.hotY, 0);
  EXPECT_EQ(img.argb.width, 16);
  EXPECT_EQ(LoadImageA(self, MAKEINTRESOURCEA(106), IMAGE_CURSOR, 0, 0, 0), (HANDLE)c);
  EXPECT_EQ(LoadCursorA(self, MAKEINTRESOURCEA(101)), nullptr);
  HICON icon = LoadIconA(self, MAKEINTRESOURCEA(103));
  ASSERT_TRUE(Gdi_GetIconImage(icon, &img));
  EXPECT_FALSE(Gdi_GetCursorImage((HCURSOR)icon, &img));  // an icon is not a cursor
  // With a null instance the name means a system cursor, which needs no registration.
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_TRUE(Gdi_GetCursorImage(arrow, &img));
  EXPECT_EQ(img.hotX, 0);
  EXPECT_EQ(img.hotY, 0);
  EXPECT_TRUE(DestroyCursor(c));
  EXPECT_TRUE(Gdi_GetCursorImage(c, &img));  // shared cursors outlive DestroyCursor
}

TEST(GdiDib, BitmapsExportAtEveryDepthAndRowsGoBackIn) {
  // A true-colour bitmap of black, white, red and blue, read out at each depth and decoded again.
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 2, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  const COLORREF in[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};
  // Bit 0 of i is the column and bit 1 the row, so the four colours lie top row first, in the
  // order of the want lists.
  for (int i = 0; i < 4; ++i) SetPixel(dc, i & 1, i >> 1, in[i]);
  const struct {
    int bits;
    uint32_t compression;
    uint32_t masks[3];
    // These are 0x00RRGGBB, while a COLORREF keeps red in its low byte; RGB(255, 0, 0) is
    // therefore 0xFF0000 here.
    std::vector<uint32_t> want;  // top row first
  } cases[] = {
      {1, BI_RGB, {}, {0x000000, 0xFFFFFF, 0x000000, 0x000000}},  // colours go to the nearer of two
      {4, BI_RGB, {}, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}},
      {8, BI_RGB, {}, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}},
      {16, BI_RGB, {}, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}},
      {24, BI_RGB, {}, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}},
      {32, BI_RGB, {}, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}},
  };
  for (const auto& c : cases) {
    // Positive exports bottom-up and negative top-down. The decoder puts the top row first either
    // way, so one expected picture serves both.
    for (int height : {2, -2}) {
      std::vector<uint8_t> info(40 + 256 * 4, 0);
      auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
      bi->bmiHeader = BITMAPINFOHEADER{40, 2, height, 1, (WORD)c.bits, c.compression, 0, 0, 0, 0, 0};
      // Bit-field masks follow the 40-byte header directly, in the place where a palette would
      // start.
      if (c.compression == BI_BITFIELDS) std::memcpy(info.data() + 40, c.masks, 12);
      // Two rows of two 32-bit pixels, the largest case. At 24 bits a row is 6 bytes padded to 8,
      // and the lower depths need 4.
      std::vector<uint8_t> bits(2 * 8, 0xAA);
      ASSERT_EQ(GetDIBits(dc, bm, 0, 2, bits.data(), bi, DIB_RGB_COLORS), 2) << c.bits;
      // Bytes between header and pixels: three masks take 12, a palette takes 4 bytes per colour
      // (8, 64 or 1024), and the other formats have none. The decoder gets the exact length, not
      // the size of the whole buffer.
      size_t table = c.compression == BI_BITFIELDS ? 12 : c.bits <= 8 ? (size_t)4 << c.bits : 0;
      gdi::DibImage img;
      std::string why;
      ASSERT_TRUE(gdi::DecodeDib(info.data(), 40 + table, bits.data(), bits.size(), &img, &why)) << why;
      EXPECT_EQ(img.pixels, c.want) << c.bits << " bits, height " << height;
    }
  }
  // SetDIBits of one row counted from the bottom replaces the bottom row only.
  std::vector<uint8_t> info(40, 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Each pixel is blue, green, red, and two zero bytes pad the 6 bytes of colour to a multiple of
  // four.
  const uint8_t row[8] = {0, 255, 0, 0, 255, 0, 0, 0};  // two greens
  ASSERT_EQ(SetDIBits(dc, bm, 0, 1, row, bi, DIB_RGB_COLORS), 1);
  EXPECT_EQ(GetPixel(dc, 0, 0), in[0]);
  EXPECT_EQ(GetPixel(dc, 1, 0), in[1]);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  // The DC's first bitmap goes back in before the cleanup, because GDI does not delete a bitmap
  // that is still selected into a DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

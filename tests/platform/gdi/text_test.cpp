// Fonts and text: extents and metrics of the game font, glyph placement, transparent and opaque
// backgrounds, whole pixels versus grey levels, Shift-JIS, DrawTextA layout, text into paths.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/testdir.h"
#include "tests/platform/gdi/fixture.h"

using gditest::Surface;

namespace {

// Tests text measuring and drawing with fonts whose cells have fixed proportions: half the height
// for a single-byte character and the full height for a double-byte one. Tests make a font with
// MakeFont, select it, measure or draw, and then check extents, raw pixels or path points; InkOf
// reduces a surface to a bounding box and Mask to one flag per pixel. Another font is selected
// into the DC before the test's own font is deleted. Two tests change process-wide state, the
// screen depth and the QUILLON_FONT variable, and set it back because later tests share it.
HFONT MakeFont(int height, int weight = FW_NORMAL, int quality = DEFAULT_QUALITY) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfQuality = (BYTE)quality;
  return CreateFontIndirectA(&lf);
}

// Ink: pixels that differ from the background value.
struct Ink {
  int count = 0;
  // The starting values are inside out so that the first ink pixel sets all four sides. With no
  // ink, right stays less than left and count stays 0.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};
Ink InkOf(const Surface& s, uint32_t background) {
  Ink k;
  for (int y = 0; y < s.view.height; ++y)
    for (int x = 0; x < s.view.width; ++x)
      if (s.Raw(x, y) != background) {
        ++k.count;
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      }
  return k;
}

// Flags are stored row by row, so masks of surfaces of equal size can be compared directly. With
// the background as value, only the shape of the drawing matters, not its colours.
std::vector<bool> Mask(const Surface& s, uint32_t value) {
  std::vector<bool> m;
  for (int y = 0; y < s.view.height; ++y)
    for (int x = 0; x < s.view.width; ++x) m.push_back(s.Raw(x, y) == value);
  return m;
}

const char kHiraganaA[] = "\x82\xa0";  // one double-byte character
const char kKanji[] = "\x8a\xbf";

}  // namespace

TEST(GdiText, AsciiExtentIsHalfTheHeightPerCharacterAndTheCellIsTheEm) {
  Surface s(8, 8, PixelKind::RGB565);
  const int heights[] = {10, 12, 16, 18, 20, 26, -20, -26};
  const std::string texts[] = {"A", "FPS=%3d", "Load Save Quit 0123456789 xyz!"};
  for (int h : heights) {
    for (int weight : {FW_NORMAL, FW_BOLD}) {
      HFONT f = MakeFont(h, weight, ANTIALIASED_QUALITY);
      HGDIOBJ old = SelectObject(s.dc, f);
      // A negative height must give the same cell as the positive one, so -20 and 20 both expect
      // an em of 20.
      int em = h < 0 ? -h : h;
      for (const std::string& t : texts) {
        SIZE sz{};
        ASSERT_TRUE(GetTextExtentPoint32A(s.dc, t.c_str(), (int)t.size(), &sz));
        // For example, the 7 characters of "FPS=%3d" at height 18 are 7 * 18 / 2 = 63 wide. The
        // heights are all even, so the halving is exact, and bold must not add width.
        EXPECT_EQ(sz.cx, (LONG)t.size() * em / 2) << "height " << h << " weight " << weight << " \"" << t << "\"";
        EXPECT_EQ(sz.cy, em) << "height " << h;
      }
      TEXTMETRICA tm{};
      ASSERT_TRUE(GetTextMetricsA(s.dc, &tm));
      EXPECT_EQ(tm.tmHeight, em);
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
      EXPECT_GT(tm.tmAscent, tm.tmDescent);
      EXPECT_EQ(tm.tmAveCharWidth, em / 2);
      SelectObject(s.dc, old);
      DeleteObject(f);
    }
  }
}

TEST(GdiText, DoubleByteCharacterIsOneFullWidthGlyph) {
  const int em = 20;
  HFONT f = MakeFont(em);
  for (const char* ch : {kHiraganaA, kKanji}) {
    Surface s(40, 24, PixelKind::XRGB8888);
    SelectObject(s.dc, f);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, RGB(255, 255, 255));
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentPoint32A(s.dc, ch, 2, &sz));
    EXPECT_EQ(sz.cx, em);
    ASSERT_TRUE(TextOutA(s.dc, 0, 0, ch, 2));
    Ink k = InkOf(s, 0);
    // One glyph across the whole cell: ink on both sides of the half-width column line.
    EXPECT_LT(k.left, em / 2);
    // Columns 0 to 9 are the first half of the cell and 10 to 19 the second; a lone half-width
    // glyph would leave the second half empty.
    EXPECT_GE(k.right, em / 2);
    EXPECT_LT(k.right, em);

    // Two half-width question marks are 20 wide, exactly like one double-byte glyph, so the extent
    // cannot reveal a failed decode. Drawing them on a second surface lets the shapes be compared
    // instead.
    Surface q(40, 24, PixelKind::XRGB8888);
    SelectObject(q.dc, f);
    SetBkMode(q.dc, TRANSPARENT);
    SetTextColor(q.dc, RGB(255, 255, 255));
    TextOutA(q.dc, 0, 0, "??", 2);
    EXPECT_NE(Mask(s, 0), Mask(q, 0)) << "the two bytes were drawn as two unknown characters";
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(q.dc, GetStockObject(SYSTEM_FONT));
  }
  // A lead byte with no trail byte is one half-width character, not a read past the text.
  Surface s(40, 24, PixelKind::XRGB8888);
  SelectObject(s.dc, f);
  SIZE sz{};
  // The expected width is 10 for "A" plus 10 for the lone lead byte. The length is passed as 2, so
  // the terminator is not part of the text.
  ASSERT_TRUE(GetTextExtentPoint32A(s.dc, "A\x82", 2, &sz));
  EXPECT_EQ(sz.cx, em);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(GdiText, TransparentChangesOnlyGlyphPixelsOpaqueFillsTheCell) {
  // Raw RGB565 values: red fills the top five bits and blue the low five, so they can be compared
  // with Raw directly.
  const uint16_t blue = 0x001F, white = 0xFFFF, red = 0xF800;
  HFONT f = MakeFont(16, FW_NORMAL, NONANTIALIASED_QUALITY);
  Surface t(64, 32, PixelKind::RGB565), o(64, 32, PixelKind::RGB565);
  t.FillRaw(blue);
  o.FillRaw(blue);
  // Both surfaces get the same calls except for the background mode, so any difference between
  // them comes from that mode alone.
  for (Surface* s : {&t, &o}) {
    SelectObject(s->dc, f);
    SetTextColor(s->dc, RGB(255, 255, 255));
    SetBkColor(s->dc, RGB(255, 0, 0));
    SetBkMode(s->dc, s == &t ? TRANSPARENT : OPAQUE);
    ASSERT_TRUE(TextOutA(s->dc, 5, 7, "Hg", 2));
  }
  SIZE sz{};
  GetTextExtentPoint32A(t.dc, "Hg", 2, &sz);
  int inked = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // At height 16 "Hg" is 16 by 16, so the cell covers x 5 to 20 and y 7 to 22.
      bool inCell = x >= 5 && x < 5 + sz.cx && y >= 7 && y < 7 + sz.cy;
      uint32_t tv = t.Raw(x, y), ov = o.Raw(x, y);
      // The font is not antialiased, so a pixel is either the old background or the full text
      // colour, with no blend between them.
      ASSERT_TRUE(tv == blue || tv == white) << x << "," << y;
      // Outside the cell even the opaque surface must keep its blue, which shows that the fill
      // stops at the measured extent.
      if (!inCell) {
        EXPECT_EQ(tv, blue) << x << "," << y;
        EXPECT_EQ(ov, blue) << x << "," << y;
        continue;
      }
      // The glyph pixels are the same in both modes; opaque paints every other cell pixel.
      EXPECT_EQ(ov, tv == white ? white : red) << x << "," << y;
      inked += tv == white;
    }
  EXPECT_GT(inked, 10);
  for (Surface* s : {&t, &o}) SelectObject(s->dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(GdiText, OnlyAntialiasedQualityBlendsGreyLevels) {
  const struct {
    int quality;
    bool grey;
  } cases[] = {{DEFAULT_QUALITY, false}, {DRAFT_QUALITY, false}, {PROOF_QUALITY, false},
               {NONANTIALIASED_QUALITY, false}, {ANTIALIASED_QUALITY, true}, {5, false}};
  for (const auto& c : cases) {
    HFONT f = MakeFont(20, FW_NORMAL, c.quality);
    Surface s(80, 24, PixelKind::XRGB8888);
    SelectObject(s.dc, f);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, RGB(255, 255, 255));
    ASSERT_TRUE(TextOutA(s.dc, 0, 0, "Wave", 4));
    int full = 0, between = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) {
        uint32_t v = s.Raw(x, y) & 0xFFFFFF;
        full += v == 0xFFFFFF;
        // White text on black makes a blended pixel any value strictly between 0 and 0xFFFFFF.
        between += v != 0 && v != 0xFFFFFF;
      }
    // Without this check, text that was not drawn at all would pass every case that expects no
    // grey.
    EXPECT_GT(full, 0) << "quality " << c.quality;
    EXPECT_EQ(between > 0, c.grey) << "quality " << c.quality;
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

TEST(GdiText, BoldInksMoreWithoutWideningAndInkStaysInTheCell) {
  int counts[2];
  for (int i = 0; i < 2; ++i) {
    HFONT f = MakeFont(20, i ? FW_BOLD : FW_NORMAL);
    Surface s(120, 40, PixelKind::RGB565);
    SelectObject(s.dc, f);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, RGB(255, 255, 255));
    ASSERT_TRUE(TextOutA(s.dc, 10, 10, "Hgjy", 4));
    Ink k = InkOf(s, 0);
    // Kept across the two passes, normal first and bold second, because the weights can only be
    // compared after the loop.
    counts[i] = k.count;
    EXPECT_GE(k.left, 10);
    // Four characters of width 10 starting at x 10 end before x 50, and the 20 rows from y 10 end
    // before y 30. Both weights must fit the same cell.
    EXPECT_LT(k.right, 10 + 4 * 10);
    EXPECT_GE(k.top, 10);
    EXPECT_LT(k.bottom, 10 + 20);
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
  EXPECT_GT(counts[1], counts[0]);
}

TEST(GdiText, DrawingPastTheEdgesIsClipped) {
  HFONT f = MakeFont(26);
  // The text is 26 + 13 = 39 wide, so at x -30 nine columns stay visible and at x 50 ten do. The
  // other three positions show nothing, and the last has an x near half the int range.
  const POINT at[] = {{-30, -10}, {50, 20}, {-1000, 5}, {5, 1000}, {INT32_MAX / 2, 0}};
  for (POINT p : at) {
    Surface s(60, 30, PixelKind::RGB565);
    SelectObject(s.dc, f);
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(0, 255, 0));
    // Success is expected even when no pixel is visible; being clipped away is not an error.
    EXPECT_TRUE(TextOutA(s.dc, p.x, p.y, "\x82\xa0X", 3));
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  }
  // A clip rectangle holds the text in.
  Surface s(60, 30, PixelKind::RGB565);
  SelectObject(s.dc, f);
  SetBkMode(s.dc, OPAQUE);
  SetBkColor(s.dc, RGB(0, 255, 0));
  RECT clip{10, 5, 20, 15};
  // The text cell of 52 by 26 covers the whole clip rectangle and its opaque background is green,
  // so the ink box must match the clip: x 10 to 19 and y 5 to 14.
  Gdi_SetDCClip(s.dc, &clip);
  TextOutA(s.dc, 0, 0, "XXXX", 4);
  Ink k = InkOf(s, 0);
  EXPECT_EQ(k.left, 10);
  EXPECT_EQ(k.right, 19);
  EXPECT_EQ(k.top, 5);
  EXPECT_EQ(k.bottom, 14);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(GdiText, DrawTextLayout) {
  HFONT f = MakeFont(20);
  Surface s(200, 100, PixelKind::XRGB8888);
  SelectObject(s.dc, f);
  const struct {
    const char* text;
    UINT format;
    int width;  // of the rectangle
    // The wanted width is that of the widest line, with 10 for a narrow character and 20 for a
    // wide one, and the height is 20 per line. In "one\r\ntwo\nthree" the last line gives 50 and
    // three lines give 60. With DT_SINGLELINE the newline takes no width, so "one\ntwo" is 60.
    LONG wantW, wantH;
  } cases[] = {
      {"File", DT_SINGLELINE, 200, 40, 20},
      {"&File", DT_SINGLELINE, 200, 40, 20},            // the prefix is not drawn
      {"A&&B", DT_SINGLELINE, 200, 30, 20},             // "&&" is one "&"
      {"A&&B", DT_SINGLELINE | DT_NOPREFIX, 200, 40, 20},
      {"one\ntwo", 0, 200, 30, 40},
      {"one\r\ntwo\nthree", 0, 200, 50, 60},
      {"one\ntwo", DT_SINGLELINE, 200, 60, 20},
      {"aaaa bbbb cc", DT_WORDBREAK, 95, 90, 40},       // "aaaa bbbb" then "cc"
      {"\x82\xa0\x82\xa0\x82\xa0", DT_WORDBREAK, 45, 40, 40},  // breaks between wide characters
  };
  for (const auto& c : cases) {
    RECT r{0, 0, c.width, 100};
    // DT_CALCRECT only measures and writes the size into r. Nothing is drawn, so the surface is
    // still blank for the centring check that follows.
    int h = DrawTextA(s.dc, c.text, -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(h, c.wantH) << c.text;
    EXPECT_EQ(r.right - r.left, c.wantW) << c.text;
    EXPECT_EQ(r.bottom - r.top, c.wantH) << c.text;
  }
  // Centred single line: the ink sits in the middle of the rectangle, in both directions.
  SetBkMode(s.dc, TRANSPARENT);
  SetTextColor(s.dc, RGB(255, 255, 255));
  RECT r{0, 0, 200, 100};
  DrawTextA(s.dc, "HH", 2, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  Ink k = InkOf(s, 0);
  // "HH" is 20 by 20, so centring in 200 by 100 puts its cell at x 90 to 109 and y 40 to 59.
  EXPECT_GE(k.left, 90);
  EXPECT_LE(k.right, 110);
  EXPECT_GE(k.top, 40);
  EXPECT_LE(k.bottom, 60);
  // The prefixed character is underlined under its own column only.
  Surface u(100, 30, PixelKind::XRGB8888);
  SelectObject(u.dc, f);
  SetBkMode(u.dc, TRANSPARENT);
  SetTextColor(u.dc, RGB(255, 255, 255));
  RECT ur{0, 0, 100, 30};
  DrawTextA(u.dc, "a&bc", -1, &ur, DT_SINGLELINE);
  TEXTMETRICA tm{};
  GetTextMetricsA(u.dc, &tm);
  // The line is expected one row below the ascent, counted from the top of the rectangle at 0.
  // None of "abc" has a descender, so no glyph ink is expected in that row.
  int row = tm.tmAscent + 1;
  // "b" is the second character, so its column is x 10 to 19; the "&" takes no column.
  for (int x = 0; x < 40; ++x) EXPECT_EQ(u.Raw(x, row) == 0xFFFFFF, x >= 10 && x < 20) << x;
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(u.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(GdiText, TextIntoAnOpenPathGivesClosedOutlinesInTheCell) {
  HFONT f = MakeFont(20);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, f);
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(TextOutA(dc, 100, 50, "O", 1));
  ASSERT_TRUE(EndPath(dc));
  // The count has to be known before the vectors can be sized, so the path is queried twice.
  int n = GetPath(dc, nullptr, nullptr, 0);
  ASSERT_GT(n, 4);
  std::vector<POINT> pts(n);
  std::vector<BYTE> types(n);
  ASSERT_EQ(GetPath(dc, pts.data(), types.data(), n), n);
  EXPECT_EQ(types[0], PT_MOVETO);
  int moves = 0, closes = 0;
  for (int i = 0; i < n; ++i) {
    moves += types[i] == PT_MOVETO;
    // The close flag is combined with the type of the last point of a figure, so it is tested as a
    // bit, while PT_MOVETO is compared as a whole value.
    closes += (types[i] & PT_CLOSEFIGURE) != 0;
    EXPECT_GE(pts[i].x, 100);
    // The limits include 110 and 70 because outline points lie on the edges of the 10 by 20 cell,
    // not on pixels.
    EXPECT_LE(pts[i].x, 110);
    EXPECT_GE(pts[i].y, 50);
    EXPECT_LE(pts[i].y, 70);
  }
  EXPECT_EQ(moves, 2);  // the outer and the inner ring of "O"
  EXPECT_EQ(closes, 2);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
  DeleteObject(f);
}

// The surface text routine of the game: copy the pixels under the text into a bitmap compatible
// with the screen, write the text there and copy it back. The background must come back exactly.
TEST(GdiText, TextThroughAScreenBitmapKeepsTheSurfaceBackgroundExact) {
  for (int bits : {16, 32}) {
    // Both depths are run because a 32-bit bitmap makes the pixels go from RGB565 to a wider
    // format and back, and that round trip must not change a single value.
    Gdi_SetScreenBits(bits);
    Surface surf(64, 32, PixelKind::RGB565);
    // Neighbouring pixels differ, so a shifted copy would show. The largest value is 63 * 1031 +
    // 31 * 17 = 65480, so white never occurs in the background and every glyph pixel counts as
    // changed.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) surf.SetRaw(x, y, (uint32_t)((x * 1031 + y * 17) & 0xFFFF));
    std::vector<uint32_t> before;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) before.push_back(surf.Raw(x, y));
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HFONT f = MakeFont(20, FW_BOLD, NONANTIALIASED_QUALITY);
    HGDIOBJ oldFont = SelectObject(mem, f);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(255, 255, 255));
    SIZE sz{};
    GetTextExtentPoint32A(mem, "Ab", 2, &sz);
    // The bitmap is made compatible with the screen, not with mem: a new memory DC holds a
    // monochrome bitmap, and one compatible with it would lose the colours.
    HBITMAP bm = CreateCompatibleBitmap(screen, sz.cx, sz.cy);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ oldBm = SelectObject(mem, bm);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(BitBlt(mem, 0, 0, sz.cx, sz.cy, surf.dc, 3, 4, SRCCOPY));
    ASSERT_TRUE(TextOutA(mem, 0, 0, "Ab", 2));
    ASSERT_TRUE(BitBlt(surf.dc, 3, 4, sz.cx, sz.cy, mem, 0, 0, SRCCOPY));
    // The old bitmap and font go back first, so that bm and f are no longer selected when they are
    // deleted.
    SelectObject(mem, oldBm);
    SelectObject(mem, oldFont);
    DeleteDC(mem);
    DeleteObject(bm);
    DeleteObject(f);
    int changed = 0, i = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x, ++i) {
        // The index i advances with the same row order in which before was filled, so both refer
        // to the same pixel.
        if (surf.Raw(x, y) == before[i]) continue;
        ++changed;
        EXPECT_EQ(surf.Raw(x, y), 0xFFFFu) << x << "," << y;  // only glyph pixels changed
        EXPECT_TRUE(x >= 3 && x < 3 + sz.cx && y >= 4 && y < 4 + sz.cy) << x << "," << y;
      }
    EXPECT_GT(changed, 0);
    Gdi_SetScreenBits(0);
  }
}

TEST(GdiText, AMissingOrBrokenFontFileFailsCleanly) {
  std::string junk = testkit::GameDir() + "/junk.ttf";
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a font at all", f);
  std::fclose(f);
  const char* env = std::getenv("QUILLON_FONT");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string before = env ? env : "";
  Surface s(40, 24, PixelKind::RGB565);
  HFONT font = MakeFont(20);
  // The font is selected before the variable changes, so the failures below require the file to be
  // looked up when text is used, not when the font is created.
  SelectObject(s.dc, font);
  for (std::string path : {testkit::GameDir() + "/missing.ttf", junk}) {
    setenv("QUILLON_FONT", path.c_str(), 1);
    SIZE sz{};
    EXPECT_FALSE(GetTextExtentPoint32A(s.dc, "ab", 2, &sz)) << path;
    EXPECT_FALSE(TextOutA(s.dc, 0, 0, "ab", 2)) << path;
    TEXTMETRICA tm;
    EXPECT_FALSE(GetTextMetricsA(s.dc, &tm)) << path;
    RECT r{0, 0, 40, 24};
    EXPECT_EQ(DrawTextA(s.dc, "ab", 2, &r, DT_SINGLELINE), 0) << path;
  }
  if (env) setenv("QUILLON_FONT", before.c_str(), 1);  // back to the font the run was given
  else unsetenv("QUILLON_FONT");
  SIZE sz{};
  // The same font handle must work again once the variable is back, so an earlier failure must not
  // be remembered.
  EXPECT_TRUE(GetTextExtentPoint32A(s.dc, "ab", 2, &sz));
  EXPECT_EQ(sz.cx, 20);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

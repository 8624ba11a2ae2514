// Lines, shapes and paths: pixel-exact 1-pixel lines, rectangles, ellipses, path points and
// types before and after flattening.
#include <cmath>

#include "tests/platform/gdi/fixture.h"

using gditest::Surface;

namespace {

// Tests lines, shapes and paths by drawing on small in-memory surfaces and reading raw pixels
// back, or by recording a path and reading its points and types back. A new surface is all zero,
// so zero is the background and Lit returns the touched pixels, row by row. Path tests put their
// calls between BeginPath and EndPath and then use ReadPath, which gets nothing from a path that
// is still open. A pen or brush selected into a DC is swapped out before it is deleted, because
// GDI objects must not be deleted while selected.
std::vector<POINT> Lit(const Surface& s, uint32_t background) {
  std::vector<POINT> out;
  for (int y = 0; y < s.view.height; ++y)
    for (int x = 0; x < s.view.width; ++x)
      if (s.Raw(x, y) != background) out.push_back(POINT{x, y});
  return out;
}

struct Path {
  std::vector<POINT> pts;
  std::vector<BYTE> types;
};
// Asks GetPath for the count with a zero size, then again for the data. A missing or open path
// reports -1, which gives an empty Path here, so callers assert on the size before they index.
Path ReadPath(HDC dc) {
  Path p;
  int n = GetPath(dc, nullptr, nullptr, 0);
  if (n <= 0) return p;
  p.pts.resize(n);
  p.types.resize(n);
  EXPECT_EQ(GetPath(dc, p.pts.data(), p.types.data(), n), n);
  return p;
}

}  // namespace

// Stays outside the unnamed namespace because std::find needs it: argument-dependent lookup
// searches the namespace of POINT itself and would not look in an unnamed one.
static bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// Lit names each pixel once and no wanted list repeats a point, so equal sizes plus every wanted
// point being found means the two sets are equal, whatever their order.
TEST(GdiDraw, LineToLeavesOutItsEndPixel) {
  const struct {
    POINT from, to;
    // From {0,0} to {4,2} the exact heights for x 0 to 3 are 0, 0.5, 1 and 1.5; the halves go to
    // the larger y, giving 0, 1, 1, 2.
    std::vector<POINT> want;
  } cases[] = {
      {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {{5, 2}, {1, 2}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {{3, 3}, {3, 3}, {}},
      {{-3, 1}, {2, 1}, {{0, 1}, {1, 1}}},  // clipped at the left edge
      {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {{-400000, 3}, {3, 3}, {{0, 3}, {1, 3}, {2, 3}}},  // far outside: only the visible steps
      {{7, -1000000}, {7, 1000000}, {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}}},
  };
  for (const auto& c : cases) {
    // A fresh surface for each case keeps the pixels of earlier lines out of the comparison.
    Surface s(8, 6, PixelKind::RGB565);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(s.dc, pen);
    MoveToEx(s.dc, c.from.x, c.from.y, nullptr);
    ASSERT_TRUE(LineTo(s.dc, c.to.x, c.to.y));
    std::vector<POINT> got = Lit(s, 0);
    ASSERT_EQ(got.size(), c.want.size()) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    for (const POINT& p : c.want) EXPECT_NE(std::find(got.begin(), got.end(), p), got.end()) << p.x << "," << p.y;
    POINT pos{};
    GetCurrentPositionEx(s.dc, &pos);
    // The current position moves to the end point although its pixel is not drawn, so a following
    // LineTo starts there and lights it. This also holds for ends far outside the surface.
    EXPECT_TRUE(pos == c.to);
    SelectObject(s.dc, old);
    DeleteObject(pen);
  }
}

TEST(GdiDraw, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Surface s(10, 8, PixelKind::XRGB8888);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ op = SelectObject(s.dc, pen), ob = SelectObject(s.dc, brush);
  ASSERT_TRUE(Rectangle(s.dc, 1, 1, 6, 5));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      // The right and bottom coordinates are exclusive: the box 1,1,6,5 covers x 1 to 5 and y 1 to
      // 4, so the far border lies on x 5 and y 4.
      bool inside = x >= 1 && x < 6 && y >= 1 && y < 5;
      bool edge = inside && (x == 1 || x == 5 || y == 1 || y == 4);
      // RGB() keeps red in its low byte while the pixel keeps it in bits 16 to 23, so RGB(255, 0,
      // 0) is read back as 0xFF0000. The mask drops the unused top byte.
      uint32_t want = !inside ? 0 : edge ? 0xFF0000 : 0x0000FF;
      EXPECT_EQ(s.Raw(x, y) & 0xFFFFFF, want) << x << "," << y;
    }
  // FillRect leaves out the right and bottom edges too, and is clipped to the picture.
  RECT r{-5, 6, 3, 100};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  ASSERT_TRUE(FillRect(s.dc, &r, green));
  // Row 7 lies below the rectangle drawn earlier and within the fill's rows. Of the fill's columns
  // -5 to 2 only 0 to 2 are on the surface.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(s.Raw(x, 7) & 0xFFFFFF, x < 3 ? 0x00FF00u : 0u) << x;
  SelectObject(s.dc, op);
  SelectObject(s.dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(green);
}

TEST(GdiDraw, EllipseIsSymmetricAndInsideItsBox) {
  Surface s(24, 20, PixelKind::XRGB8888);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ op = SelectObject(s.dc, pen), ob = SelectObject(s.dc, brush);
  ASSERT_TRUE(Ellipse(s.dc, 2, 3, 19, 16));
  int lit = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) {
      uint32_t v = s.Raw(x, y) & 0xFFFFFF;
      // Skipping black pixels loses nothing: if one of a mirrored pair is lit and the other is
      // not, the lit one fails the comparison.
      if (!v) continue;
      ++lit;
      EXPECT_TRUE(x >= 2 && x < 19 && y >= 3 && y < 16) << x << "," << y;
      // The box covers x 2 to 18 and y 3 to 15, so its centre is (10, 9) and the mirror of a pixel
      // is (20 - x, y) or (x, 18 - y).
      EXPECT_EQ(v, s.Raw(20 - x, y) & 0xFFFFFF) << x << "," << y;       // left-right
      EXPECT_EQ(v, s.Raw(x, 18 - y) & 0xFFFFFF) << x << "," << y;  // up-down
    }
  EXPECT_EQ(s.Raw(10, 9) & 0xFFFFFF, 0x0000FFu);  // the middle is filled
  EXPECT_EQ(s.Raw(2, 3) & 0xFFFFFF, 0u);          // the box's corner is not
  // The box has 17 * 13 = 221 pixels and a filled ellipse covers about 174 of them, so more than
  // 100 rules out a bare outline.
  EXPECT_GT(lit, 100);
  SelectObject(s.dc, op);
  SelectObject(s.dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(GdiPath, LinesAreRecordedExactlyAndNotDrawn) {
  Surface s(16, 16, PixelKind::RGB565);
  ASSERT_TRUE(BeginPath(s.dc));
  // These points lie far outside the 16 by 16 surface, yet they must come back unchanged:
  // recording does not clip.
  MoveToEx(s.dc, 0, 14000, nullptr);
  LineTo(s.dc, 1200, 14000);
  LineTo(s.dc, 2400, 500);
  // A move inside an open path starts a second figure, hence the second PT_MOVETO in the expected
  // types.
  MoveToEx(s.dc, 3, 3, nullptr);
  LineTo(s.dc, 9, 9);
  ASSERT_TRUE(EndPath(s.dc));
  Path p = ReadPath(s.dc);
  const POINT want[] = {{0, 14000}, {1200, 14000}, {2400, 500}, {3, 3}, {9, 9}};
  const BYTE types[] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_MOVETO, PT_LINETO};
  ASSERT_EQ(p.pts.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(p.pts[i] == want[i]) << i;
    EXPECT_EQ(p.types[i], types[i]) << i;
  }
  // A path of straight lines has nothing to flatten, so the count and the types must stay as they
  // were.
  ASSERT_TRUE(FlattenPath(s.dc));
  Path f = ReadPath(s.dc);
  EXPECT_EQ(f.pts.size(), 5u);
  EXPECT_EQ(f.types, p.types);
  EXPECT_TRUE(Lit(s, 0).empty());  // nothing was drawn while the path was open
}

TEST(GdiPath, BeziersFlattenToLinePointsOnTheCurveWithExactEnds) {
  const struct {
    // PolyBezierTo starts at the current position, while PolyBezier is given its start as the
    // first of four points. Both must record the same form: one PT_MOVETO and three PT_BEZIERTO.
    bool withMove;
    POINT start;
    POINT c[3];
  } cases[] = {
      {true, {1200, 14000}, {{1370, 14000}, {2229, 3000}, {2400, 3000}}},
      {false, {0, -18300}, {{171, -18300}, {2229, 2000}, {2400, 2000}}},
      {false, {171, 0}, {{343, 0}, {343, 1000}, {514, 1000}}},
      {false, {600, -14000}, {{950, 0}, {950, 0}, {1200, 0}}},
      {true, {10, 10}, {{20, 10}, {30, 10}, {40, 10}}},  // straight
  };
  for (const auto& c : cases) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(BeginPath(dc));
    if (c.withMove) {
      MoveToEx(dc, c.start.x, c.start.y, nullptr);
      ASSERT_TRUE(PolyBezierTo(dc, c.c, 3));
    } else {
      POINT all[4] = {c.start, c.c[0], c.c[1], c.c[2]};
      ASSERT_TRUE(PolyBezier(dc, all, 4));
    }
    ASSERT_TRUE(EndPath(dc));
    Path raw = ReadPath(dc);
    ASSERT_EQ(raw.pts.size(), 4u);
    EXPECT_EQ(raw.types[0], PT_MOVETO);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(raw.types[i], PT_BEZIERTO);

    // Flattening replaces the path held by the DC, so the Bézier points have to be read before
    // this call.
    ASSERT_TRUE(FlattenPath(dc));
    Path f = ReadPath(dc);
    ASSERT_GE(f.pts.size(), 2u);
    EXPECT_TRUE(f.pts.front() == c.start);
    EXPECT_TRUE(f.pts.back() == c.c[2]);
    EXPECT_EQ(f.types.front(), PT_MOVETO);
    for (size_t i = 1; i < f.types.size(); ++i) EXPECT_EQ(f.types[i], PT_LINETO);
    // Every point lies on the curve (within rounding) and x never goes back for these curves.
    for (size_t i = 0; i < f.pts.size(); ++i) {
      // The distance to the curve is found by brute force over 20001 samples. Rounding to whole
      // units moves a point by at most about 0.71, and the rest of the 1.0 limit is for the gaps
      // between samples.
      double best = 1e30;
      for (int k = 0; k <= 20000; ++k) {
        double t = k / 20000.0, u = 1 - t;
        double x = u * u * u * c.start.x + 3 * u * u * t * c.c[0].x + 3 * u * t * t * c.c[1].x + t * t * t * c.c[2].x;
        double y = u * u * u * c.start.y + 3 * u * u * t * c.c[0].y + 3 * u * t * t * c.c[1].y + t * t * t * c.c[2].y;
        best = std::min(best, std::hypot(x - f.pts[i].x, y - f.pts[i].y));
      }
      EXPECT_LT(best, 1.0) << "point " << i;
      if (i) {
        // In each case the x values of the four control points never decrease, so neither does the
        // curve. Rounded neighbours may share an x, hence not strictly greater.
        EXPECT_GE(f.pts[i].x, f.pts[i - 1].x) << "point " << i;
      }
    }
    // Leaves out the straight case, which needs no more than its two ends.
    if (c.start.y != c.c[2].y) {
      EXPECT_GT(f.pts.size(), 8u);  // a real curve is cut finely
    }
    DeleteDC(dc);
  }
}

TEST(GdiPath, FiguresAndErrors) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1);  // no path
  EXPECT_FALSE(EndPath(dc));
  EXPECT_FALSE(FlattenPath(dc));
  ASSERT_TRUE(BeginPath(dc));
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1);  // still open
  MoveToEx(dc, 5, 5, nullptr);
  LineTo(dc, 10, 5);
  LineTo(dc, 10, 10);
  // Closing adds no point; it sets PT_CLOSEFIGURE on the last one and leaves the current position
  // at (10, 10), where the next LineTo opens a new figure.
  ASSERT_TRUE(CloseFigure(dc));
  LineTo(dc, 0, 0);  // after a closed figure a new one starts at the current position
  ASSERT_TRUE(EndPath(dc));
  Path p = ReadPath(dc);
  const BYTE want[] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO, PT_LINETO};
  ASSERT_EQ(p.types.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.types[i], want[i]) << i;
  EXPECT_TRUE(p.pts[3] == (POINT{10, 10}));
  POINT few[2];
  BYTE ft[2];
  EXPECT_EQ(GetPath(dc, few, ft, 2), -1);  // too small a buffer
  // A new path replaces the old one; an aborted one is gone.
  ASSERT_TRUE(BeginPath(dc));
  // Without a move first, the line starts at the current position, so one call records two points.
  LineTo(dc, 1, 1);
  ASSERT_TRUE(EndPath(dc));
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), 2);
  ASSERT_TRUE(AbortPath(dc));
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1);
  // Bézier counts that do not fit their form are refused.
  POINT four[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  ASSERT_TRUE(BeginPath(dc));
  // PolyBezierTo takes three points for each curve and PolyBezier one more for the start, so 4 and
  // 3 are each wrong for their form.
  EXPECT_FALSE(PolyBezierTo(dc, four, 4));
  EXPECT_FALSE(PolyBezier(dc, four, 3));
  DeleteDC(dc);
}

// The pixels are not compared; the test is that these calls return, and that those wrapped in
// EXPECT_TRUE report success.
TEST(GdiDraw, ExtremeCoordinatesAreHarmless) {
  const int big = INT32_MAX, small = INT32_MIN;
  Surface s(16, 16, PixelKind::RGB565), src(4, 4, PixelKind::RGB565);
  src.FillRaw(0xFFFF);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
  HGDIOBJ op = SelectObject(s.dc, pen);
  HBRUSH white = (HBRUSH)GetStockObject(WHITE_BRUSH);
  const POINT origins[] = {{0, 0}, {big, big}, {small, small}};
  for (POINT o : origins) {
    // The origin is added to each logical coordinate, so big + big reaches 4294967294, beyond 32
    // signed bits.
    SetViewportOrgEx(s.dc, o.x, o.y, nullptr);
    EXPECT_TRUE(StretchBlt(s.dc, small, small, big, big, src.dc, 0, 0, 4, 4, SRCCOPY));
    // A negative extent asks for a mirrored copy, and INT32_MIN is the one value whose size does
    // not fit an int.
    EXPECT_TRUE(StretchBlt(s.dc, big, 0, small, 3, src.dc, big, small, big, small, SRCCOPY));
    EXPECT_TRUE(BitBlt(s.dc, big - 1, big - 1, big, big, src.dc, small, small, SRCCOPY));
    MoveToEx(s.dc, small, small, nullptr);
    EXPECT_TRUE(LineTo(s.dc, big, big));
    // The width of this rectangle is 4294967295, which also does not fit an int.
    RECT r{small, small, big, big};
    FillRect(s.dc, &r, white);
    FrameRect(s.dc, &r, white);
    Rectangle(s.dc, small, small, big, big);
    Ellipse(s.dc, big - 10, big - 10, big, big);
    Ellipse(s.dc, small, small, big, big);
    EXPECT_TRUE(TextOutA(s.dc, big, small, "AB", 2));
    IntersectClipRect(s.dc, small, small, big, big);
    SetPixel(s.dc, big, small, 0);
  }
  SetViewportOrgEx(s.dc, 0, 0, nullptr);
  SelectObject(s.dc, op);
  DeleteObject(pen);
}

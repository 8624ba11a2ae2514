// Pens and brushes at work: 1-pixel lines (wider pens stamp squares), rectangles, ellipses, and
// paths with their flattening of Béziers into line points.
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

// Draws one step of a line. The thin case tests the bounds itself before writing; the wide one
// passes them on with the square.
void Plot(const Target& t, const RECT& b, int x, int y, int width, uint32_t rgb) {
  if (width <= 1) {
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) WritePixel(t, x, y, rgb);
    return;
  }
  // An odd width centres on the pixel, an even one reaches one further to the left and top: width
  // 3 covers x - 1 to x + 1, width 4 covers x - 2 to x + 1.
  int h = width / 2;
  FillDeviceRect(t, b, RECT{x - h, y - h, x - h + width, y - h + width}, rgb);
}

// A 1-pixel line from (x0, y0) towards (x1, y1), device pixels, the end pixel left out. Step i
// along the major axis takes the minor coordinate round(i * minor / major) (halves away from the
// start), in closed form, so that only the steps inside the picture are walked.
void Line(Dc* dc, int x0, int y0, int x1, int y1) {
  Pen* pen = DcPen(dc);
  if (!pen || pen->style == PS_NULL) return;
  Target t;
  RECT b;
  if (!DcTarget(dc, &t, &b)) return;
  x0 = Coord(x0) + dc->s.origin.x, x1 = Coord(x1) + dc->s.origin.x;
  y0 = Coord(y0) + dc->s.origin.y, y1 = Coord(y1) + dc->s.origin.y;
  const int64_t adx = std::llabs((int64_t)x1 - x0), ady = std::llabs((int64_t)y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool xMajor = adx >= ady;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  // A line of no length has no pixels, as its only one would be the end pixel. The division by 2 *
  // major below also relies on this.
  if (major == 0) return;
  // Steps whose major coordinate lies within the picture (widened by the pen).
  const int w = pen->width;
  // The margin of one pen width keeps steps whose centre is outside the picture while their square
  // still reaches in.
  const int64_t lo = (xMajor ? b.left : b.top) - w, hi = (xMajor ? b.right : b.bottom) + w;
  const int64_t m0 = xMajor ? x0 : y0;
  const int s = xMajor ? sx : sy;
  int64_t first = 0, last = major - 1;
  if (s > 0) {
    // Skips straight to the first step that can show. With b.left = 0 and width 1, a line going
    // right from x = -1000 starts at step 999, yet has the same pixels as if walked from its
    // start, because each step is computed from i alone.
    first = std::max<int64_t>(first, lo - m0);
    last = std::min<int64_t>(last, hi - 1 - m0);
  } else {
    first = std::max<int64_t>(first, m0 - (hi - 1));
    last = std::min<int64_t>(last, m0 - lo);
  }
  for (int64_t i = first; i <= last; ++i) {
    int64_t along = m0 + s * i;
    // From (0, 0) to (5, 2) the across values for i = 0 to 4 are 0, 0, 1, 1, 2; step 2, for
    // example, is (8 + 5) / 10 = 1.
    int64_t across = (xMajor ? y0 : x0) + (xMajor ? sy : sx) * ((2 * i * minor + major) / (2 * major));
    int x = (int)(xMajor ? along : across), y = (int)(xMajor ? across : along);
    Plot(t, b, x, y, w, pen->rgb);
  }
}

struct PtF {
  double x, y;
};

// Halves the curve until each piece can stand as a straight line, and appends only the end of each
// piece. The start is left to the caller, so neighbouring pieces do not repeat their joint.
void FlattenCubic(PtF p0, PtF p1, PtF p2, PtF p3, int depth, std::vector<POINT>* out) {
  // Flat enough when both inner control points lie within a quarter pixel of the chord.
  double ux = 3 * p1.x - 2 * p0.x - p3.x, uy = 3 * p1.y - 2 * p0.y - p3.y;
  double vx = 3 * p2.x - p0.x - 2 * p3.x, vy = 3 * p2.y - p0.y - 2 * p3.y;
  // The u and v terms are three times the offsets of p1 and p2 from the points one third and two
  // thirds along the chord. Taking the larger square on each axis bounds both offsets with one
  // sum.
  double flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy);
  // The limit works out to 1. The depth bound ends the recursion whatever the coordinates are, at
  // no more than 4096 pieces for one curve.
  if (depth >= 12 || flat <= 16 * 0.25 * 0.25) {
    out->push_back(POINT{(LONG)std::lround(p3.x), (LONG)std::lround(p3.y)});
    return;
  }
  // Repeated midpoints split the cubic at its middle: p0, a, d, m and m, e, c, p3 are the control
  // points of the two halves.
  PtF a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
      c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  PtF d{(a.x + b.x) / 2, (a.y + b.y) / 2}, e{(b.x + c.x) / 2, (b.y + c.y) / 2};
  PtF m{(d.x + e.x) / 2, (d.y + e.y) / 2};
  // The first half has to go first, as the points are appended in order along the curve.
  FlattenCubic(p0, a, d, m, depth + 1, out);
  FlattenCubic(m, e, c, p3, depth + 1, out);
}

// Line points of one cubic from p0 (not included); the last is exactly p3.
std::vector<POINT> BezierPoints(POINT p0, POINT p1, POINT p2, POINT p3) {
  // Rounding to whole pixels can make neighbours equal, so the raw points are thinned into `out`.
  std::vector<POINT> raw, out;
  FlattenCubic(PtF{(double)p0.x, (double)p0.y}, PtF{(double)p1.x, (double)p1.y},
               PtF{(double)p2.x, (double)p2.y}, PtF{(double)p3.x, (double)p3.y}, 0, &raw);
  POINT prev = p0;
  for (size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i].x == prev.x && raw[i].y == prev.y) continue;
    // Points that already round to the end are dropped, because p3 is added once after the loop.
    if (raw[i].x == p3.x && raw[i].y == p3.y) continue;
    out.push_back(raw[i]);
    prev = raw[i];
  }
  // Added even when all else was dropped, so the result is never empty; FlattenPath hangs its
  // close flag on this last point.
  out.push_back(p3);
  return out;
}

// Only an open path collects; after EndPath the drawing calls go to the picture again.
bool InPath(Dc* dc) { return dc->pathState == PathState::Open; }

// A line or Bézier into an open path starts a figure at the current position when none is open.
void EnsureFigure(Dc* dc) {
  if (dc->pathTypes.empty() || (dc->pathTypes.back() & PT_CLOSEFIGURE))
    PathAdd(dc, dc->s.pos.x, dc->s.pos.y, PT_MOVETO);
}

// Each Line leaves out its end pixel, which the next one draws as its start, so joints are drawn
// once and the pixel at the curve's end stays out.
void DrawBezier(Dc* dc, POINT p0, const POINT* c) {
  POINT prev = p0;
  for (const POINT& p : BezierPoints(p0, c[0], c[1], c[2])) {
    Line(dc, prev.x, prev.y, p.x, p.y);
    prev = p;
  }
}

}  // namespace

// pathPoints and pathTypes run in parallel, and GetPath copies both using the length of the first,
// so a point must not be added without its type.
void PathAdd(Dc* dc, int x, int y, BYTE type) {
  dc->pathPoints.push_back(POINT{x, y});
  dc->pathTypes.push_back(type);
}

}  // namespace gdi

using namespace gdi;

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.pos;
  dc->s.pos = POINT{x, y};
  if (InPath(dc)) PathAdd(dc, x, y, PT_MOVETO);
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* out) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->s.pos;
  return TRUE;
}

// The position moves in both cases. Inside a path nothing is drawn and only the point is recorded.
BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  if (InPath(dc)) {
    EnsureFigure(dc);
    PathAdd(dc, x, y, PT_LINETO);
  } else {
    Line(dc, dc->s.pos.x, dc->s.pos.y, x, y);
  }
  dc->s.pos = POINT{x, y};
  return TRUE;
}

// Neither starts from the current position nor moves it, unlike PolylineTo.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !points || count < 2) return FALSE;
  if (InPath(dc)) {
    PathAdd(dc, points[0].x, points[0].y, PT_MOVETO);
    for (int i = 1; i < count; ++i) PathAdd(dc, points[i].x, points[i].y, PT_LINETO);
    return TRUE;
  }
  for (int i = 1; i < count; ++i) Line(dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  return TRUE;
}

// Goes through LineTo for each point, which brings the path handling and the moving position with
// it.
BOOL PolylineTo(HDC hdc, const POINT* points, int count) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !points || count < 1) return FALSE;
  for (int i = 0; i < count; ++i) LineTo(hdc, points[i].x, points[i].y);
  return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
  Dc* dc = GetDcObj(hdc);
  // Testing for fewer than 4 first keeps count - 1 from wrapping at zero. Seven points are two
  // curves that share points[3].
  if (!dc || !points || count < 4 || (count - 1) % 3 != 0) return FALSE;
  if (InPath(dc)) {
    PathAdd(dc, points[0].x, points[0].y, PT_MOVETO);
    for (DWORD i = 1; i < count; ++i) PathAdd(dc, points[i].x, points[i].y, PT_BEZIERTO);
    return TRUE;
  }
  for (DWORD i = 0; i + 3 < count; i += 3) DrawBezier(dc, points[i], points + i + 1);
  return TRUE;
}

// Takes three points a curve, the first curve starting at the current position and each later one
// at the end of the one before. The position ends on the last point, whether drawn or recorded.
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || !points || count < 3 || count % 3 != 0) return FALSE;
  if (InPath(dc)) {
    EnsureFigure(dc);
    for (DWORD i = 0; i < count; ++i) PathAdd(dc, points[i].x, points[i].y, PT_BEZIERTO);
  } else {
    POINT from = dc->s.pos;
    for (DWORD i = 0; i < count; i += 3) {
      DrawBezier(dc, from, points + i);
      from = points[i + 2];
    }
  }
  dc->s.pos = points[count - 1];
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Dc* dc = GetDcObj(hdc);
  Brush* br = As<Brush>((HGDIOBJ)brush, Kind::Brush);
  if (!dc || !rect || !br) return 0;
  // A null brush counts as success with nothing to paint; 0 is kept for a bad handle, a missing
  // rectangle or a DC without a target.
  if (br->null) return 1;
  Target t;
  RECT b;
  if (!DcTarget(dc, &t, &b)) return 0;
  RECT r{Coord(rect->left) + dc->s.origin.x, Coord(rect->top) + dc->s.origin.y,
         Coord(rect->right) + dc->s.origin.x, Coord(rect->bottom) + dc->s.origin.y};
  FillDeviceRect(t, b, r, br->rgb);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Dc* dc = GetDcObj(hdc);
  Brush* br = As<Brush>((HGDIOBJ)brush, Kind::Brush);
  if (!dc || !rect || !br) return 0;
  if (br->null || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  Target t;
  RECT b;
  if (!DcTarget(dc, &t, &b)) return 0;
  int ox = dc->s.origin.x, oy = dc->s.origin.y;
  RECT r{Coord(rect->left) + ox, Coord(rect->top) + oy, Coord(rect->right) + ox, Coord(rect->bottom) + oy};
  // Four strips one pixel thick, all inside the rectangle. They share their corner pixels, which
  // get the same colour twice.
  FillDeviceRect(t, b, RECT{r.left, r.top, r.right, r.top + 1}, br->rgb);
  FillDeviceRect(t, b, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br->rgb);
  FillDeviceRect(t, b, RECT{r.left, r.top, r.left + 1, r.bottom}, br->rgb);
  FillDeviceRect(t, b, RECT{r.right - 1, r.top, r.right, r.bottom}, br->rgb);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  left = Coord(left), top = Coord(top), right = Coord(right), bottom = Coord(bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (InPath(dc)) {
    PathAdd(dc, left, top, PT_MOVETO);
    // The path runs through the last pixels inside, as right and bottom are exclusive: a rectangle
    // from 0 to 10 has its far corner at (9, 9).
    PathAdd(dc, right - 1, top, PT_LINETO);
    PathAdd(dc, right - 1, bottom - 1, PT_LINETO);
    PathAdd(dc, left, bottom - 1, PT_LINETO | PT_CLOSEFIGURE);
    return TRUE;
  }
  Target t;
  RECT b;
  if (!DcTarget(dc, &t, &b)) return FALSE;
  int ox = dc->s.origin.x, oy = dc->s.origin.y;
  RECT r{left + ox, top + oy, right + ox, bottom + oy};
  Brush* br = DcBrush(dc);
  Pen* pen = DcPen(dc);
  bool outline = pen && pen->style != PS_NULL;
  if (br && !br->null) {
    // The fill leaves the outermost pixel to the outline. A wider pen grows inwards and covers
    // part of the fill, which is why the outline has to be painted second.
    RECT inner = outline ? RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r;
    FillDeviceRect(t, b, inner, br->rgb);
  }
  if (outline) {
    int w = pen->width < 1 ? 1 : pen->width;
    FillDeviceRect(t, b, RECT{r.left, r.top, r.right, r.top + w}, pen->rgb);
    FillDeviceRect(t, b, RECT{r.left, r.bottom - w, r.right, r.bottom}, pen->rgb);
    FillDeviceRect(t, b, RECT{r.left, r.top, r.left + w, r.bottom}, pen->rgb);
    FillDeviceRect(t, b, RECT{r.right - w, r.top, r.right, r.bottom}, pen->rgb);
  }
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  left = Coord(left), top = Coord(top), right = Coord(right), bottom = Coord(bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // An empty box is a success without drawing; it also keeps rx and ry above zero for the division
  // in `span`.
  if (right - left < 1 || bottom - top < 1) return TRUE;
  if (InPath(dc)) {
    // Four quarter arcs as cubics.
    const double k = 0.5522847498;
    // Centre and radii are measured between the first and last pixel inside: for 0 to 11, cx is 5
    // and rx is 5, so the curve touches 0 and 10.
    double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
    auto P = [](double x, double y) { return POINT{(LONG)std::lround(x), (LONG)std::lround(y)}; };
    // Starts at the rightmost point and goes round by way of larger y. One start and three points
    // for each of four arcs make 13, the last equal to the first.
    POINT pts[13] = {P(cx + rx, cy),          P(cx + rx, cy + k * ry), P(cx + k * rx, cy + ry),
                     P(cx, cy + ry),          P(cx - k * rx, cy + ry), P(cx - rx, cy + k * ry),
                     P(cx - rx, cy),          P(cx - rx, cy - k * ry), P(cx - k * rx, cy - ry),
                     P(cx, cy - ry),          P(cx + k * rx, cy - ry), P(cx + rx, cy - k * ry),
                     P(cx + rx, cy)};
    PathAdd(dc, pts[0].x, pts[0].y, PT_MOVETO);
    for (int i = 1; i < 13; ++i) PathAdd(dc, pts[i].x, pts[i].y, (BYTE)(PT_BEZIERTO | (i == 12 ? PT_CLOSEFIGURE : 0)));
    return TRUE;
  }
  Target t;
  RECT b;
  if (!DcTarget(dc, &t, &b)) return FALSE;
  int ox = dc->s.origin.x, oy = dc->s.origin.y;
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  // Span of each row, columns inclusive; empty rows have l > r.
  auto span = [&](int y, int* l, int* r) {
    // Rows outside the ellipse report as empty, which makes the whole first and last row count as
    // edge further down.
    if (y < top || y >= bottom) {
      *l = 1;
      *r = 0;
      return;
    }
    double dy = (y - cy) / ry;
    // Half the width of the ellipse at this row. The small 1e-9 terms keep a bound that falls on a
    // whole number from being lost to rounding: an 11 by 11 ellipse at 0 has hw = 5.5 in its
    // middle row and covers 0 to 10.
    double hw = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    *l = (int)std::ceil(cx - hw + 0.5 - 1e-9) ;
    *r = (int)std::floor(cx + hw - 0.5 + 1e-9);
    // A row too narrow for a pixel still gets the centre one, so no row inside the box is left
    // empty.
    if (*l > *r) *l = *r = (int)std::lround(cx);
  };
  Brush* br = DcBrush(dc);
  Pen* pen = DcPen(dc);
  bool outline = pen && pen->style != PS_NULL;
  // The clip is moved into the DC's own coordinates and limits only the loops. The spans stay
  // unclipped, so a cut-off side is not mistaken for an edge.
  int y0 = std::max(top, (int)b.top - oy), y1 = std::min(bottom, (int)b.bottom - oy);
  for (int y = y0; y < y1; ++y) {
    int l, r, la, ra, lb, rb;
    span(y, &l, &r);
    span(y - 1, &la, &ra);
    span(y + 1, &lb, &rb);
    int xa = std::max(l, (int)b.left - ox), xb = std::min(r, (int)b.right - 1 - ox);
    for (int x = xa; x <= xb; ++x) {
      // A pixel is outline when it ends its row or when the row above or below does not cover its
      // column. This closes the ring where the curve is flat and a row extends several pixels past
      // its neighbour.
      bool edge = x == l || x == r || la > ra || lb > rb || x < la || x > ra || x < lb || x > rb;
      int px = x + ox, py = y + oy;
      if (edge && outline) WritePixel(t, px, py, pen->rgb);
      else if (br && !br->null) WritePixel(t, px, py, br->rgb);
    }
  }
  return TRUE;
}

// Drops the points of any earlier path but keeps the current position, from which EnsureFigure can
// start the first figure.
BOOL BeginPath(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  dc->pathPoints.clear();
  dc->pathTypes.clear();
  dc->pathState = PathState::Open;
  return TRUE;
}

// The closed state is what FlattenPath and GetPath ask for; both refuse a path that is still open.
BOOL EndPath(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->pathState != PathState::Open) return FALSE;
  dc->pathState = PathState::Closed;
  return TRUE;
}

BOOL AbortPath(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc) return FALSE;
  dc->pathPoints.clear();
  dc->pathTypes.clear();
  dc->pathState = PathState::None;
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->pathState != PathState::Open || dc->pathTypes.empty()) return FALSE;
  // Closing is a flag on the last point, not a point of its own. EnsureFigure sees it and starts a
  // new figure for the next line.
  dc->pathTypes.back() |= PT_CLOSEFIGURE;
  return TRUE;
}

BOOL FlattenPath(HDC hdc) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->pathState != PathState::Closed) return FALSE;
  std::vector<POINT> pts;
  std::vector<BYTE> types;
  const auto& ip = dc->pathPoints;
  const auto& it = dc->pathTypes;
  for (size_t i = 0; i < ip.size();) {
    BYTE kind = it[i] & ~PT_CLOSEFIGURE;
    // A curve needs its three points and a point before it to start from, which is the last one
    // already written to the new path.
    if (kind == PT_BEZIERTO && i + 2 < ip.size() && !pts.empty()) {
      std::vector<POINT> line = BezierPoints(pts.back(), ip[i], ip[i + 1], ip[i + 2]);
      // The flag sits on the third point of the curve and has to move to the last line point made
      // from it, or the figure would lose its closing side.
      BYTE close = it[i + 2] & PT_CLOSEFIGURE;
      for (size_t k = 0; k < line.size(); ++k) {
        pts.push_back(line[k]);
        types.push_back((BYTE)(PT_LINETO | (k + 1 == line.size() ? close : 0)));
      }
      i += 3;
      continue;
    }
    if (kind == PT_BEZIERTO) kind = PT_LINETO;  // a broken Bézier tail is kept as lines
    pts.push_back(ip[i]);
    types.push_back((BYTE)(kind | (it[i] & PT_CLOSEFIGURE)));
    ++i;
  }
  // The new lists replace the old ones only now, since the loop reads the old ones through
  // references.
  dc->pathPoints.swap(pts);
  dc->pathTypes.swap(types);
  return TRUE;
}

int GetPath(HDC hdc, POINT* points, BYTE* types, int count) {
  Dc* dc = GetDcObj(hdc);
  if (!dc || dc->pathState != PathState::Closed) return -1;
  int n = (int)dc->pathPoints.size();
  if (count == 0) return n;
  // Nothing is copied unless there is room for the whole path, so the two arrays are never partly
  // filled.
  if (count < n || !points || !types) return -1;
  std::copy(dc->pathPoints.begin(), dc->pathPoints.end(), points);
  std::copy(dc->pathTypes.begin(), dc->pathTypes.end(), types);
  return n;
}

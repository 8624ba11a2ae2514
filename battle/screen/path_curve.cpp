// The path curve: flattening a GDI path into segments and linear interpolation along them.
#include "battle/screen/path_curve.h"

#include <new>

#include "platform/win/win.h"

// Turns a path drawn on a memory device context into line segments and answers y for a given x by
// linear interpolation. Begin opens the path on the context kept in dc, the caller draws there,
// and End flattens the result into the point, type and segment arrays and drops the context. From
// then on GetY reads only those arrays, and Free discards both stages.
BOOL IPathCurve::Free() {
  if (dc) {
    AbortPath(dc);
    DeleteDC(dc);
    dc = nullptr;
  }
  pointCount = segmentCount = 0;
  largestX = 0.0f;
  cached = nullptr;
  delete[] points;
  delete[] types;
  delete[] segments;
  points = nullptr;
  types = nullptr;
  segments = nullptr;
  return IObject::Free();
}

IPathCurve* IPathCurve::Begin(HWND window) {
  auto* c = new (std::nothrow) IPathCurve();
  if (!c) return nullptr;
  if (!c->BeginOn(window)) {
    c->Destroy();
    return nullptr;
  }
  return c;
}

HDC IPathCurve::BeginOn(HWND window) {
  Free();
  HDC windowDC = GetDC(window);
  if (!windowDC) return nullptr;
  HDC mem = CreateCompatibleDC(windowDC);
  ReleaseDC(window, windowDC);
  if (!mem) return nullptr;
  if (!BeginPath(mem)) {
    DeleteDC(mem);
    return nullptr;
  }
  dc = mem;
  return dc;
}

BOOL IPathCurve::End() {
  if (!dc) return FALSE;
  BOOL ok = EndPath(dc) ? Flatten() : FALSE;
  // Flatten calls Free when it fails after allocating, which already deletes the context and nulls
  // dc, so the pointer is tested again.
  if (dc) {
    DeleteDC(dc);
    dc = nullptr;
  }
  return ok;
}

BOOL IPathCurve::Flatten() {
  if (!FlattenPath(dc)) return FALSE;
  const int n = GetPath(dc, nullptr, nullptr, 0);
  if (n <= 0) return TRUE;  // an empty curve
  points = new (std::nothrow) POINT[(size_t)n];
  types = new (std::nothrow) BYTE[(size_t)n];
  segments = new (std::nothrow) PathCurveSegment[(size_t)n]();
  if (!points || !types || !segments || GetPath(dc, points, types, n) != n) {
    Free();
    return FALSE;
  }
  pointCount = n;
  int start = -1;
  int made = 0;
  for (int i = 0; i < n; ++i) {
    const BYTE t = (BYTE)(types[i] & ~PT_CLOSEFIGURE);
    // PT_MOVETO is 6 and holds the bits of both PT_LINETO (2) and PT_BEZIERTO (4), so it has to be
    // matched whole before the bit tests.
    if (t == PT_MOVETO) {
      start = i;
    } else if (t & PT_BEZIERTO) {
      // A flattened path holds none; a piece that remains starts where its end point lies.
      if (i + 2 >= n) break;
      start = i + 2;
      i += 2;
    } else if (t & PT_LINETO) {
      if (start >= 0) {
        PathCurveSegment& s = segments[made++];
        s.start = start;
        s.end = i;
        s.startX = (float)points[start].x;
        s.endX = (float)points[i].x;
        if (s.startX > largestX) largestX = s.startX;
        if (s.endX > largestX) largestX = s.endX;
      }
      start = i;
    }
  }
  segmentCount = made;
  return TRUE;
}

BOOL IPathCurve::GetY(float x, float* outY) {
  if (pointCount == 0 || !outY || x < 0.0f || x > largestX) return FALSE;
  // The half-open range gives a joint to the segment starting there, and a match implies startX <
  // endX, so the division below cannot be by zero. From (0, 10) to (20, 50), x = 5 gives 5 * 40 /
  // 20 + 10 = 20.
  auto holds = [x](const PathCurveSegment* s) { return s->startX <= x && x < s->endX; };
  if (!cached || !holds(cached)) {
    ++searches;
    cached = nullptr;
    for (int i = 0; i < segmentCount; ++i)
      if (holds(&segments[i])) {
        cached = &segments[i];
        break;
      }
    if (!cached) return FALSE;
  }
  const POINT& a = points[cached->start];
  const POINT& b = points[cached->end];
  *outY = (x - (float)a.x) * (float)(b.y - a.y) / (float)(b.x - a.x) + (float)a.y;
  return TRUE;
}

// The path curve: a curve drawn with GDI path drawing (x as time, y as the value) flattened into
// line segments, answering y for any x; the battle's opening camera flights are such curves.
#pragma once

#include "core/object.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"

struct PathCurveSegment {
  int32_t start, end;  // point indices
  float startX, endX;
};

class IPathCurve : public IObject {
 public:
  IPathCurve() = default;
  ~IPathCurve() override { Close(); }

  BOOL Free() override;  // discards an open path and everything flattened
  void Destroy() override { delete this; }

  // A new curve whose path is open on a memory context compatible with the window's (null: the
  // screen's); null when no context or path could be made.
  static IPathCurve* Begin(HWND window);
  HDC BeginOn(HWND window);  // the memory context, or 0
  // Ends and flattens the path and deletes the context; 0 when no path was open or it failed.
  BOOL End();
  // 1 and y when a segment holds x (start x <= x < end x). A segment drawn right to left holds no
  // x at all, so such a piece of curve answers 0 over its span.
  BOOL GetY(float x, float* outY);

  HDC dc = nullptr;  // the caller draws here between Begin and End
  int32_t pointCount = 0;
  int32_t segmentCount = 0;
  float largestX = 0.0f;
  POINT* points = nullptr;
  BYTE* types = nullptr;
  PathCurveSegment* segments = nullptr;
  PathCurveSegment* cached = nullptr;  // the segment that answered the last query
  DWORD searches = 0;  // segment searches made (queries the cached segment could not answer)

 private:
  BOOL Flatten();
};

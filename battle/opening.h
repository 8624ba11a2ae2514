// The battle openings' shared parts: the saved view, the work blocks of the four openings, the
// curve tables and their builder, and the steps every opening shares.
#pragma once

#include <cstdint>

#include "media/d3dmath.h"
#include "platform/sys/types.h"

class IPathCurve;
class IMap;
class ISkyBackdrop;
struct MapInfoRecord;

struct OpeningView {
  float colour[4];
  float nearZ, farZ, fov;
  Vec3 lookAt;
  float yaw, pitch, distance;
  Vec3 lookAtGoal;
  float yawGoal, pitchGoal, distanceGoal;
  int32_t ease[3];  // look-at, angles, distance
};

struct OpeningFadeBlock {
  OpeningView view;
  uint32_t elapsed;
  uint32_t duration;
};

// The seven curves of the fly-through and the sweep, in their evaluation order.
enum { CURVE_LOOK_X, CURVE_LOOK_Y, CURVE_LOOK_Z, CURVE_YAW, CURVE_PITCH, CURVE_DISTANCE, CURVE_COLOUR,
       CAMERA_CURVE_COUNT };

struct OpeningFlyBlock {
  OpeningView view;
  uint32_t start;
  IPathCurve* curves[CAMERA_CURVE_COUNT];
  IMap* map;  // owned
};

struct OpeningSweepBlock {
  OpeningView view;
  int32_t shadowsPending;
  uint32_t start;
  IPathCurve* curves[CAMERA_CURVE_COUNT];
};

enum { SKY_CURVE_SCROLL, SKY_CURVE_HEIGHT, SKY_CURVE_PITCH, SKY_CURVE_COLOUR, SKY_CURVE_COUNT };

struct OpeningSkyBlock {
  OpeningView view;
  uint32_t start;
  ISkyBackdrop* sky;  // the battle's, not owned
  IPathCurve* curves[SKY_CURVE_COUNT];
};

// One drawing step of a curve: x is time in 10 ms, y the scaled value.
enum CurveOp { CURVE_MOVE, CURVE_LINE, CURVE_BEZIER, CURVE_BEZIER_TO };
struct CurveStep {
  CurveOp op;
  POINT p[4];  // move and line use one point, bezier four, bezier to three
};
// A whole curve: its steps up to a terminating count.
struct CurveTable {
  int count;
  CurveStep steps[4];
};

// The curve drawn from the table and flattened; null when it could not be made.
IPathCurve* BuildOpeningCurve(const CurveTable& table);
// A saved value scaled into a curve's y, truncated.
inline LONG CurveY(float value, float scale) { return (LONG)(value * scale); }
void DestroyOpeningCurves(IPathCurve** curves, int count);

// The clock of modes 8 to 10: false when the reading is 0 (the frame is skipped); else t in ms
// since the start and x, held at the last x once t reaches the end time.
bool OpeningClock(uint32_t start, uint32_t endMs, float lastX, uint32_t* t, float* x);
// y of the curve at x; false when there is no curve or it does not cover x.
bool OpeningCurveY(IPathCurve* curve, float x, float* y);
// The camera curves in table order: look-at, yaw, pitch, distance and the colour.
void DriveCameraCurves(IPathCurve* const* curves, float x);
// The end has come and no reactivation is waiting for a draw.
bool OpeningMayEnd(uint32_t t, uint32_t endMs);

// The stage's camera record held by the set-up, or null.
const MapInfoRecord* OpeningStage();
void OpeningSaveView(OpeningView* view);
void OpeningRestoreView(const OpeningView* view, BOOL camera);
void OpeningSetCamera(const OpeningView* view);
void OpeningFinish();
void OpeningShowUnits(DWORD fadeMs);
void OpeningSetUnitsVisible(BOOL shown);
// r, g, b of the colour scale.
void SetOpeningColour(float v);
// The block of a mode, zeroed, in its slot; null when it cannot be allocated.
void* AllocOpeningBlock(int mode, size_t size);
// The failure path of an enter whose block could not be allocated.
BOOL OpeningAllocFailed(void (*exitFn)(void*));
// The guard of an opening that does not run: back to the set-up, its state left alone.
BOOL OpeningRefuse();

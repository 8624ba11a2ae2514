// The demonstration world of tests, benchmarks and the sample: a small map and a 48 × 48 one
// with raised ground and walls, a water pool, four materials (one colour-keyed), a keyed tree
// that turns to the camera and an additive crystal, every texture drawn by code, plus the
// field's shadow.bmp, wave01.bmp and wave02.bmp. Also the field's render states and camera.
#pragma once

#include <string>

#include "media/d3dmath.h"
#include "testkit/map_writer.h"

namespace testkit {

// The maps' names below the map folder.
constexpr const char* kDemoSmallMap = "demo_s";
constexpr const char* kDemoLargeMap = "demo_l";

MapWriter DemoSmallMap();
MapWriter DemoLargeMap();
// 16 × 12 cells of grass with the small map's plateau, pool, trees and crystals twice over
// (at the top left and the bottom right); written by the sample game, not by PutWorldDemo.
MapWriter DemoMeadowMap();

// Writes both maps, their textures, the models and their textures, and the field's three
// textures below the program folder; false when a file cannot be written.
bool PutWorldDemo();

// The field walk's render states, projection (fov pi/16) and ambient light, on the current
// Direct3D state.
void ApplyFieldStates();
// The field's camera: looking at `at` from `distance` at the yaw and pitch (radians).
void SetFieldCamera(const Vec3& at, float yaw, float pitch, float distance);

}  // namespace testkit

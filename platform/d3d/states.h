// The state combinations the game draws 3D with, by where it sets them. Each has a compiled span
// (span.cpp); the tests draw every one through the spans and through the general pipeline and
// compare the bytes, at 16 and 32 bits and in every depth mode.
#pragma once

#include <cstdint>

#include "platform/d3d/d3dtypes.h"

namespace d3d {

// How the texture stages are set up.
enum class StageSetup : uint8_t {
  kModulate,     // stage 0 MODULATE (TEXTURE, CURRENT) for colour and alpha: terrain, models, quads
  kUntextured,   // the same with no texture bound, which reads as white: rays, ribbons, fades
  kTwoLayers,    // water: reflection, then the wave texture MODULATE (TEXTURE, CURRENT), alpha (DIFFUSE, CURRENT)
  kBump,         // water: du/dv BUMPENVMAP (TEXTURE, DIFFUSE), then the reflection as in kTwoLayers
};

struct GameState {
  const char* use;
  StageSetup stages;
  bool blend;
  uint8_t srcBlend, dstBlend;
  bool colorKey, alphaTest, specular;
  uint8_t filter;   // D3DTFG_POINT or D3DTFG_LINEAR
  uint8_t address;  // stage 0 addressing
};

// Start-up leaves alpha test on (GREATEREQUAL 1) for every later draw; blend presets 0-4 are the
// models', backdrops' and effects' six-state rows.
inline constexpr GameState kGameStates[] = {
    {"start-up defaults: alpha blend, point filter", StageSetup::kModulate, true, D3DBLEND_SRCALPHA,
     D3DBLEND_INVSRCALPHA, false, true, false, D3DTFG_POINT, D3DTADDRESS_WRAP},
    {"blend preset 0: opaque", StageSetup::kModulate, false, D3DBLEND_ONE, D3DBLEND_ZERO, false, true, false,
     D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"blend preset 1: colour-keyed opaque", StageSetup::kModulate, false, D3DBLEND_ONE, D3DBLEND_ZERO, true, true,
     false, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"blend preset 2: additive", StageSetup::kModulate, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, true, false,
     D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"blend preset 3: darkening by the inverse colour", StageSetup::kModulate, true, D3DBLEND_ZERO,
     D3DBLEND_INVSRCCOLOR, false, true, false, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"blend preset 4: alpha", StageSetup::kModulate, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, true,
     false, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"field terrain and models: specular, colour key, alpha blend", StageSetup::kModulate, true, D3DBLEND_SRCALPHA,
     D3DBLEND_INVSRCALPHA, true, true, true, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"field shadow: clamped, darkening", StageSetup::kModulate, true, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true,
     true, true, D3DTFG_LINEAR, D3DTADDRESS_CLAMP},
    {"field water: two layers", StageSetup::kTwoLayers, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, true,
     true, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"field water: bump-mapped reflection", StageSetup::kBump, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
     false, true, true, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"effect rays and ribbons: untextured additive", StageSetup::kUntextured, true, D3DBLEND_SRCALPHA,
     D3DBLEND_ONE, false, true, false, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
    {"fade quad: untextured darkening", StageSetup::kUntextured, true, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false,
     true, false, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
};

}  // namespace d3d

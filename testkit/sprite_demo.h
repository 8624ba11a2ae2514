// The demonstration sprites of the tests and the sprite viewer: a shaded ball of four patterns
// (a bright spot going round) in files ball0.spk to ball4.spk, one for each image blend kind,
// with the animations SPIN, WALK (moving right) and BLINK.
#pragma once

#include <string>

#include "testkit/sprite_writer.h"

namespace testkit {

// The four 32 x 32 patterns side by side (128 x 32).
SpritePicture DemoBall();
// Writes the five sprite files, their pictures and the anti-alias map of ball4 into `spriteDir`.
// The map is made by the surface library's own builder, so a display must exist.
bool WriteDemoSprites(const std::string& spriteDir);

}  // namespace testkit

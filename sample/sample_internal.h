// The parts of the sample's generator; each writes its files below the program folder.
#pragma once

#include <string>
#include <vector>

namespace sample {

bool WritePictures();  // backgrounds, the CG, figures, faces, the screens' pages and sprites
bool WriteSounds();    // sounds, voices, music and the movie; false without the MP3 encoder
bool WriteWorld();     // the field's map, models and sprites, the battle's data and stage
bool WriteScripts();   // sample/scripts/*.txt assembled into script\*.scr

}  // namespace sample

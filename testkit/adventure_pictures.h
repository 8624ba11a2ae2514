// The adventure screen's pictures for tests and the sample game: backgrounds (gradients, shapes
// and words drawn through our GDI), standing figures and faces with anti-aliased edges, the
// window's "shade", the transition's "dither" tiles, the wait cursor "dibo.spk" and the petals
// and arrow of "flower.spk". Files go below the current program folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/sprite_writer.h"

namespace testkit {

// A 640 x 480 scene: style 0 to 3 picks its colours and shapes; `word` (UTF-8) is drawn large
// in the middle when not empty.
SpritePicture AdventureBackground(int style, const std::string& word = "");
// bmp\<name>.bmp from AdventureBackground.
bool PutBackground(const std::string& name, int style, const std::string& word = "");
// Any picture as bmp\<name>.bmp (24 bits).
bool PutBmp(const std::string& name, const SpritePicture& picture);

// Standing figure sprite\<name>.spk: a 160 x 360 figure in `colour` on black (transparent),
// anchored at its bottom centre, animation "stand", drawn with its anti-alias map. The map is
// made by the surface library's builder, so a display must exist.
bool PutFigure(const std::string& name, uint32_t colour);
// Face sprite\<name>.spk: a 150 x 150 portrait anchored at its lower left corner (placed at
// (0, 480) it sits in the window's left part), animation "stand", anti-aliased.
bool PutFace(const std::string& name, uint32_t colour);

// bmp\shade.bmp: 640 x `height`, white at the top to black at the bottom.
bool PutShade(int height = 24);
// The 16 dither tiles of 16 x 16 in 8 columns and 2 rows (128 x 32): tile n marks in magenta
// the pixels whose threshold is below (n + 1) x 16, so each tile marks more, the last all.
SpritePicture DitherTiles();
// bmp\dither.bmp: DitherTiles, or (for the refusal tests) a picture of another size.
bool PutDither(int width = 128, int height = 32);

// sprite\dibo.spk: a 24 x 24 eye at its centre, labels "awake", "dibo", "goodnight", "sleep".
bool PutWaitCursor();
// sprite\flower.spk: a 16 x 16 petal turning ("petal", looping) and a 24 x 24 arrow ("arrow").
bool PutFlowers();

// Everything above, with the backgrounds "town" (style 0, "町"), "forest" (1, "森"), "sea" (2),
// the overlay "sign" (200 x 100 on black), figures "girl" and "boy", face "girlface".
bool PutAdventureFiles();

}  // namespace testkit

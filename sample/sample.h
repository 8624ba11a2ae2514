// The sample game: a small playable scenario whose every file is drawn, synthesised and
// assembled by code, from the opening logo through a scene, the town map, a field walk, the
// battle, a save point and the staff roll back to the title.
#pragma once

#include <string>

namespace sample {

// Variables of the sample's own range that keep the road's checkpoints, for a player watching
// the variable list and for the end-to-end test.
constexpr int kVarChoice = 400;   // the scene's choice: 1 the harbour road, 2 the hill road
constexpr int kVarPlace = 401;    // the place picked on the town map
constexpr int kVarBattle = 402;   // the battle's result (1 won, 2 lost, 3 escaped; 100 not fought)
constexpr int kVarItem = 403;     // 1 once the field's item was picked up
constexpr int kVarSign = 404;     // 1 once the field's sign was read
constexpr int kVarSaved = 405;    // 1 once the save point was taken
constexpr int kVarLoaded = 406;   // 1 after a saved game was resumed
constexpr int kVarItemFlags = 407;  // the field's pick-up flag word
constexpr int kItemBit = 3;         // its bit of the pick-up (event id 0x1003, label "item03")
constexpr int kVarEnding = 408;     // the ending number the staff roll shows (2)

// The race of the creatures the meadow's encounter brings, two of them.
constexpr int kMeadowCreature = 30;

// The town map's place that leads to the meadow (the id Select and Place receive) and where it
// stands; the inn and the harbour lead there too.
struct SamplePlace {
  int id, x, y;
};
constexpr SamplePlace kPlaceGate = {2, 470, 150};

// Writes the whole game into `folder` (made when missing). Files the generator writes are
// replaced; the folder's save\ and qlon.log, which a player's runs write, are kept. The files
// are made first in the program folder, which the caller makes a fresh, empty folder that is
// also testkit::GameDir() (the anti-alias maps are built by the surface library through it),
// with a display open. False, with a line on standard error, when anything cannot be made;
// without an MP3 encoder the game is not written at all rather than written silent.
bool WriteSampleGame(const std::string& folder);

}  // namespace sample

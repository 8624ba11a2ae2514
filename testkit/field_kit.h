// The field walk's test world: the party sprite walk.spk (eight views, each drawn apart, standing
// and walking on either foot), the event marker event.spk, a scenery sprite, the demo maps and
// textures, the click sound, and assembled scripts for the map's label, events, item pick-ups,
// an encounter, leaving, and script\battle.scr with the field menu's labels and "poison".
#pragma once

#include <cstdint>
#include <string>

#include "testkit/sprite_writer.h"

namespace testkit {

constexpr const char* kFieldScenery = "bush";  // bush.spk, playing its label "bush"
constexpr int kFieldViewWidth = 32, kFieldViewHeight = 48;
constexpr int kFieldWalkCycleMs = 240;
constexpr int kFieldStandCycleMs = 480;

// The body colour of view d (0..7); every view has its own, and a nose points its way.
uint32_t FieldViewColour(int digit);
// 8 rows of views, 3 poses each (standing, left foot forward, right foot forward).
SpritePicture FieldWalkPicture();

// walk.spk, event.spk, bush.spk with their pictures into the program's sprite folder.
bool PutFieldSprites();
// The click sound sound\se001.wav (a short ramp).
bool PutFieldSounds();

// Where the scripts record what ran: each label sets its own variable to 1.
constexpr int kFieldVarMapLabel = 100;   // counts the runs of the map's label
constexpr int kFieldVarEvent = 101;      // "event%02d": the event's id
constexpr int kFieldVarItem = 102;       // "item%02d": the bit + 1
constexpr int kFieldVarEncounter = 103;  // the encounter label
constexpr int kFieldVarEvacuate = 104;
constexpr int kFieldVarPoison = 110;     // battle.scr's labels
constexpr int kFieldVarItemMenu = 111;
constexpr int kFieldVarStatus = 112;
constexpr int kFieldVarEquip = 113;
constexpr int kFieldVarForm = 114;

// The field's scripts: script\<file>.scr enters the field at `start` and at `logo` (where the
// game begins), through a called frame so that the field's labels run in this file, with the
// party on (column, row) of map `map` (a "*" in front turns it away from the nearest edge). The
// map's label runs `mapBody` (events, encounter set-up) and counts its runs; "event01" to
// "event15", "item00" to "item15", "enc" (a battle, which the game refuses for now) and
// "evacuate" record theirs, as does every label of script\battle.scr. Each also keeps its
// variable in the registry value "Field_" and its label ("Field_event" and "Field_item" for all
// events and pick-ups), so a whole run can be checked from outside.
bool PutFieldScripts(const std::string& file, const std::string& map, int column, int row,
                     const std::string& mapBody);

// Everything above plus the demo world (testkit/world_demo.h).
bool PutFieldKit(const std::string& file, const std::string& map, int column, int row,
                 const std::string& mapBody);

}  // namespace testkit

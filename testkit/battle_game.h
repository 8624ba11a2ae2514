// A whole battle folder for tests and scripted runs: the data tables, a stage map with its
// camera record, an encounter, unit sprites drawn by code (a coloured figure showing its race
// number, every label the battle plays with known durations), the battle's own sprite files and
// pictures, and assembled scripts: the start script makes the party at "logo", fights the
// battle at "fight" and keeps Select. Each
// file can also be left out or broken for the loaders' checks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scenario/tables.h"

namespace testkit {

// The encounter file's name and the battle's name (the script label of its event script).
constexpr const char* kBattleFile = "b001.dat";
constexpr const char* kBattleName = "b001";
// Races: players 1 to 8 (sprite = id), enemies 21 and 22, the summon 100.
constexpr int kEnemyRaces[2] = {21, 22};

// With BattleGameSpec::techniques: the players' techniques (ids race * 10 + n), the combination
// of races 1 and 2 (29), and the friends the summon (21) calls: races 9 to 16, each with its
// summon ability (90 + its number), befriended by the start script. The seventh friend costs
// more MP than race 2 has; the list holds eight, two more than it shows.
constexpr int kHealTech = 11, kFlareTech = 12, kMendTech = 13;  // one ally, every enemy, every ally
constexpr int kBarrierTech = 22, kTwinStrike = 29;               // the party; one enemy
// Race 3's earth on every enemy, shown by the earth area effect (110).
constexpr int kQuakeTech = 31, kQuakeEffect = 110;
constexpr int kFriendRaces[8] = {9, 10, 11, 12, 13, 14, 15, 16};
constexpr int kCostlyFriend = 15;
// The friend list's longest row in bytes (name, padding, five number columns), for drive files.
constexpr int kFriendRowChars = 10 + 5;

// Durations of the unit sprites' animations (ms).
constexpr int kStandMs = 400;    // "STAND": two patterns of 200, looping
constexpr int kLandingMs = 300;  // "LANDING": one pattern
constexpr int kActionMs = 300;   // every other label: one pattern

// What the battle folder holds; the defaults make a plain battle of two players on stage 1.
struct BattleGameSpec {
  std::vector<int> players = {1, 2};  // available players
  int party[3] = {1, 2, 0};           // party slots
  std::vector<EnemyRecord> enemies;   // empty: one of each enemy race
  bool noEnemies = false;             // a group without enemy records
  int battleFlags = 0;
  int eventScript = 0;
  int escapeRule = 0;
  int victoryRule = 0;
  bool techniques = false;  // the techniques, the combination and the friends above
  // With techniques: the combination's effect id (performed through the effect table, with the
  // effect files written); 0 keeps it the plain action.
  int twinStrikeEffect = 0;
  // The start script's lines after the battle (it keeps Select in the registry "BattleResult").
  std::string afterBattle = " Wait 100\n";
  // The start script's lines at "logo" after the party is made (e.g. setting Chapter).
  std::string beforeBattle;
  // Changes the tables before they are written (abilities, items, races).
  std::function<void(std::vector<ItemRecord>* abilities, std::vector<ItemRecord>* items,
                     std::vector<RaceRecord>* races)>
      tables;
};

// The label names of a unit sprite.
const std::vector<std::string>& UnitSpriteLabels();

// Writes everything below the program folder; false when a file cannot be written.
bool WriteBattleGame(const BattleGameSpec& spec = BattleGameSpec());
// One unit sprite of the folder's kind, sprite\char%02d.spk: the race's coloured figure, or a
// long-eared creature, with every label the battle plays.
bool WriteBattleUnitSprite(int race, int spriteNumber, bool creature = false);

// The files a hostile variant replaces.
enum class BattleFile {
  Race,
  Item,
  Ability,
  BattleData,
  MapInfo,
  Encounter,
  StageMap,
  PlayerSprite,
  EnemySprite,
  Fight,
  SystemSprite,
  Smoke,
};
// Deletes the file (missing) or replaces it by a short or malformed one (bad).
bool BreakBattleFile(BattleFile file, bool missing);
// A name for test output.
const char* BattleFileName(BattleFile file);

}  // namespace testkit

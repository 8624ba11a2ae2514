// The sample's world: the meadow the party walks (16 x 12 cells with walls, water, trees), the
// field's sprites, and the battle on the same road: the game tables with the party and the
// meadow's creature by name, the meadow's encounter table (data\field001.dat), the stage map
// st01, the battle screen's pictures and the units' sprites; also the member panels' art of the
// menus.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "sample/sample.h"
#include "sample/sample_internal.h"
#include "testkit/battle_game.h"
#include "testkit/battle_screen.h"
#include "testkit/field_kit.h"
#include "testkit/game_data.h"
#include "testkit/menu_art.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"

namespace sample {

namespace {

// The races the battle names: Lisette (1), Arlen (2), the creature of the meadow, and the
// others of the minimal tables.
bool WriteRaces() {
  std::vector<RaceRecord> races;
  for (int id : {100, 1, 2, 3, 4, 5, 6, 7, 8, kMeadowCreature}) {
    RaceRecord r = testkit::MakeRace(id);
    r.height = 1.5f;
    r.shadowSize = 2;
    races.push_back(r);
  }
  std::snprintf(races[1].name, sizeof races[1].name, "%s", testkit::Sjis("リゼット").c_str());
  std::snprintf(races[2].name, sizeof races[2].name, "%s", testkit::Sjis("アーレン").c_str());
  RaceRecord& hopper = races.back();
  std::snprintf(hopper.name, sizeof hopper.name, "Hopper");
  std::snprintf(hopper.description, sizeof hopper.description, "A leaping creature*of the meadow grass.");
  hopper.experience = 8;
  hopper.money = 20;
  return testkit::PutDataFile("race.dat", testkit::RaceBytes(races));
}

// The abilities: the plain strike every race attacks with (ability 1, one enemy), and a healing
// technique of Lisette's.
bool WriteAbilities() {
  ItemRecord strike = testkit::MakeItem(1);
  std::snprintf(strike.name, sizeof strike.name, "Strike");
  std::snprintf(strike.description, sizeof strike.description, "A plain blow.");
  strike.kind = ITEM_KIND_ATTACK;
  strike.targetKind = 0x100;
  strike.cost = 0;
  strike.amount = 10;
  strike.performType = 7;
  ItemRecord heal = testkit::MakeItem(11);
  std::snprintf(heal.name, sizeof heal.name, "%s", testkit::Sjis("いやし").c_str());
  std::snprintf(heal.description, sizeof heal.description, "%s", testkit::Sjis("HPを50回復*One ally").c_str());
  heal.cost = 5;
  heal.performType = 7;
  return testkit::PutDataFile("ability.dat", testkit::ItemBytes({strike, heal}));
}

// The meadow's encounter: two weak creatures on stage 1, which a turn or two of attacks ends.
bool WriteEncounter() {
  testkit::FieldGroup group;
  group.header = testkit::MakeGroup(1);
  EnemyRecord a = testkit::MakeEnemy(kMeadowCreature), b = testkit::MakeEnemy(kMeadowCreature);
  const int16_t values[ENEMY_VALUE_COUNT] = {6, 0, 3, 1, 3, 3, 3};
  for (EnemyRecord* e : {&a, &b}) std::copy(values, values + ENEMY_VALUE_COUNT, e->values);
  a.x = -1.0f;
  b.x = 1.0f;
  b.z = 1.0f;
  group.enemies = {a, b};
  return testkit::PutDataFile("field001.dat", testkit::FieldBytes({group}));
}

// The battle's stage is the meadow itself (st01): the camera looks over the open grass of its
// first rows, across the pools and the plateaus, the party on one side and the creatures on the
// other. (The loader moves x and z by half a cell.)
bool WriteStage() {
  MapInfoRecord s = testkit::MakeMapInfo(1);
  s.lookAt = {11.5f, 1.0f, -2.5f};
  s.partyOrigin = {13.5f, 0.0f, -2.5f};
  s.enemyOrigin = {8.5f, 0.0f, -2.5f};
  s.yaw = 60.0f;
  s.pitch = 20.0f;
  s.distance = 50.0f;
  return testkit::PutDataFile("mapinfo.dat", testkit::MapInfoBytes({s})) &&
         testkit::PutGameFile("map/st01.map", testkit::DemoMeadowMap().Build());
}

}  // namespace

bool WriteWorld() {
  if (!testkit::WriteMinimalGameData() || !testkit::PutWorldDemo() || !WriteRaces() || !WriteAbilities() ||
      !WriteEncounter())
    return false;
  // The meadow that script\field enters, and the battle's stage.
  if (!testkit::PutGameFile("map/meadow.map", testkit::DemoMeadowMap().Build()) || !WriteStage()) return false;
  // The battle's screen pictures, the member panels' art, and the sprites of the party's two
  // players and the meadow's creature, with every label the battle plays.
  if (!testkit::WriteBattleScreenFiles(testkit::GameDir()) || !testkit::WritePanelArt()) return false;
  std::error_code ec;
  std::filesystem::create_directories(testkit::GameDir() + "/sprite", ec);
  for (int race : {1, 2, kMeadowCreature})
    if (!testkit::WriteBattleUnitSprite(race, race, race == kMeadowCreature)) return false;
  return testkit::PutFieldSprites();  // the party's walk.spk, the event marker, the bush
}

}  // namespace sample

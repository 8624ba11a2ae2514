// The sample's world: the meadow the party walks (16 x 12 cells with walls, water, trees), the
// field's sprites, and what a battle on the same road reads: the game tables, the stage map
// st01, the battle screen's pictures and the creatures' sprites; also the member panels' art of
// the menus.
#include "sample/sample.h"
#include "sample/sample_internal.h"
#include "testkit/battle_screen.h"
#include "testkit/field_kit.h"
#include "testkit/game_data.h"
#include "testkit/menu_art.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"

namespace sample {

bool WriteWorld() {
  if (!testkit::WriteMinimalGameData() || !testkit::PutWorldDemo()) return false;
  // The meadow that script\field enters, and the battle's stage.
  if (!testkit::PutGameFile("map/meadow.map", testkit::DemoMeadowMap().Build()) ||
      !testkit::PutGameFile("map/st01.map", testkit::DemoSmallMap().Build()))
    return false;
  // The meadow's encounter table (data\field001.dat: a group of two creatures of race 100 on
  // stage 1) is left out while a battle cannot take commands, which would hold the road in a
  // battle that never ends: the battle's set-up then fails and hands back the result 100, as a
  // refused battle does, and the road goes on. Everything else a battle reads is here.
  // The battle's screen pictures, the member panels' art and the creatures' sprites: the
  // party's two players and the meadow's creature.
  if (!testkit::WriteBattleScreenFiles(testkit::GameDir()) || !testkit::WritePanelArt()) return false;
  for (int race : {1, 2, 100})
    if (!testkit::WriteCreaturePreview(race)) return false;
  return testkit::PutFieldSprites();  // the party's walk.spk, the event marker, the bush
}

}  // namespace sample

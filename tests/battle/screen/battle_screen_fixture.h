// The battle screen objects with a battle in memory: a battle object whose real-time flag, frame
// counter and screen-live flag the tests set, units with sprites, and the screen's pictures and
// sprite files written into the program folder.
#pragma once

#include <cstdlib>
#include <vector>

#include "battle/battle.h"
#include "media/d3d_state.h"
#include "testkit/battle_screen.h"
#include "testkit/sprite_writer.h"
#include "tests/battle/screen/fixture.h"

class BattleScreenTest : public ScreenTest {
 protected:
  // Opens the display, writes the screen's files (short ones when asked) and makes a battle of
  // `units` present units in the mode.
  void OpenBattle(int bits, DWORD realTime, int units = 2, bool shortFiles = false) {
    Open(bits);
    ASSERT_TRUE(testkit::WriteBattleScreenFiles(testkit::GameDir(), shortFiles));
    battle_ = new BattleObject;
    g_BattleObject = battle_;
    battle_->realTime3D = realTime;
    battle_->frameMayRun = 1;
    battle_->unitCount = units;
    battle_->units = static_cast<BattleUnit*>(std::calloc((size_t)units, sizeof(BattleUnit)));
    for (int i = 0; i < units; ++i) {
      battle_->units[i].index = (int16_t)i;
      battle_->units[i].present = 1;
      battle_->units[i].hp = battle_->units[i].maxHp = 1;  // alive: its idle motion is "STAND"
      battle_->units[i].position = Vec3(0.0f, 0.0f, 0.0f);
    }
  }
  void TearDown() override {
    if (battle_) {
      std::free(battle_->units);
      delete battle_;
      g_BattleObject = nullptr;
      battle_ = nullptr;
    }
    ScreenTest::TearDown();
  }

  // A unit sprite file with the idle label and a motion label; the unit gets an instance.
  void GiveSprite(BattleUnit* u) {
    testkit::SpriteWriter w;
    testkit::SpritePicture pic;
    pic.width = pic.height = 16;
    pic.pixels.assign(256, 0xF8F8F8);
    w.Image("unit.bmp", 0).Picture("unit.bmp", pic);
    w.Frame({0, 1, 0, 0, 16, 16, -8, -8});
    w.Anim("STAND", "s100p1").Anim("DAMAGE", "s100p1");
    ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "unit.spk"));
    u->sprite = g_ScreenGroup.LoadSprite("unit.spk");
    ASSERT_NE(u->sprite, nullptr);
  }

  static int FreeSpriteSlots() {
    int n = 0;
    for (const ISprite& s : g_SpritePool) n += s.file == nullptr;
    return n;
  }

  BattleObject* battle_ = nullptr;
};

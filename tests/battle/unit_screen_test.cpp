// The battle units on screen: motion fallbacks by kind and state, the sprites the set-up loads
// or leaves out, popups and their heights, fades, and the two markers.
#include <cstring>

#include "battle/battle_units.h"
#include "battle/screen/basic_gadgets.h"
#include "battle/screen/number_gadgets.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/unit_gadgets.h"
#include "core/files.h"
#include "core/log.h"
#include "core/util.h"
#include "testkit/battle_game.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

// Each test calls Make first, since it opens the battle that battle_ points to and gives the units
// their race and sides. Labels then puts a sprite with chosen animation labels on a unit, the test
// calls the battle function under test, and Anim reads back the label that ended up playing.
// Tables of cases run in one battle, so state left by one row is still there for the next unless
// the loop resets it.
class UnitScreenTest : public BattleScreenTest {
 protected:
  // Two units: 0 a party member (the party side is unit 0 and the summon slot 1), 2 an enemy.
  void Make(DWORD realTime = 1) {
    OpenBattle(32, realTime, 3);
    race_ = {};
    race_.id = 1;
    race_.sprite = 1;
    race_.height = 1.5f;
    race_.shadowSize = 2;
    std::snprintf(race_.name, sizeof race_.name, "race1");
    // All three units point at the one race_ of the fixture, so a later change to race_ reaches
    // every unit at once.
    for (int i = 0; i < 3; ++i) {
      BattleUnit* u = &battle_->units[i];
      u->race = &race_;
      u->raceId = 1;
      u->hp = u->maxHp = 10;
    }
    // Slot 1 counts towards the party side although it is absent, so the enemy side starts at
    // index 2.
    battle_->units[1].present = 0;
    battle_->sideCount[0] = 2;
    battle_->sideCount[1] = 1;
    battle_->sideStart[0] = battle_->units;
    battle_->sideStart[1] = battle_->units + 2;
  }
  // A sprite file of exactly these labels for the unit.
  ISprite* Labels(BattleUnit* u, const std::vector<const char*>& labels) {
    testkit::SpriteWriter w(true);
    testkit::SpritePicture pic;
    pic.width = pic.height = 8;
    pic.pixels.assign(64, 0xF8F8F8);
    w.Image("u.bmp", 0).Picture("u.bmp", pic).Frame({0, 1, 0, 0, 8, 8, -4, -8});
    for (const char* l : labels) w.Anim(l, "s100p1");
    // The counter gives each call a file name of its own, so a second call in a test loads its own
    // labels and not those of an earlier file.
    const std::string name = "u" + std::to_string(files_++) + ".spk";
    EXPECT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", name));
    // The unit's former sprite goes before the pointer is overwritten; otherwise its slot would
    // stay taken.
    ScreenGroup_FreeSprite(&u->sprite);
    u->sprite = g_ScreenGroup.LoadSprite(name.c_str());
    EXPECT_NE(u->sprite, nullptr);
    return u->sprite;
  }
  // A unit without a sprite gives an empty string, so a comparison fails instead of reading
  // through null.
  static std::string Anim(const BattleUnit* u) { return u->sprite ? u->sprite->GetAnimName() : ""; }

  RaceRecord race_{};
  int files_ = 0;
};

TEST_F(UnitScreenTest, EachMotionKindTriesItsLabelsInOrder) {
  Make();
  BattleUnit* u = &battle_->units[0];
  // A row's file holds only the listed labels, so dropping the first choice shows the next. Kind 2
  // with number 3 goes ATTACK3, CAST3, ATTACK1 over its three rows. Kind 4 with number 2 skips
  // ARIA1 and falls back to STAND. Kind 6 is refused when neither VICTORY nor STAND is there, and
  // kind 7 even with STAND.
  const struct {
    int kind, number;
    std::vector<const char*> labels;
    const char* shown;  // null: refused
  } cases[] = {
      {0, 0, {"ENTER", "STAND"}, "ENTER"},          {0, 0, {"STAND"}, "STAND"},
      {1, 0, {"DAMAGE2", "DAMAGE"}, "DAMAGE2"},     {1, 0, {"DAMAGE", "STAND"}, "DAMAGE"},
      {2, 3, {"ATTACK3", "CAST3"}, "ATTACK3"},      {2, 3, {"CAST3", "ATTACK1"}, "CAST3"},
      {2, 3, {"ATTACK1", "STAND"}, "ATTACK1"},      {3, 0, {"CAST", "ATTACK1"}, "CAST"},
      {3, 0, {"ATTACK1", "STAND"}, "ATTACK1"},      {4, 2, {"ARIA2", "STAND"}, "ARIA2"},
      {4, 2, {"ARIA1", "STAND"}, "STAND"},          {5, 0, {"FAINT", "STAND"}, "FAINT"},
      {6, 0, {"VICTORY", "STAND"}, "VICTORY"},      {6, 0, {"DAMAGE"}, nullptr},
      {7, 0, {"STAND"}, nullptr},
  };
  for (const auto& c : cases) {
    ISprite* s = Labels(u, c.labels);
    EXPECT_EQ(UnitSetActionMotion(s, 0x19, c.kind, c.number), c.shown != nullptr) << c.kind << " " << c.labels[0];
    if (c.shown) {
      EXPECT_EQ(Anim(u), c.shown) << c.kind;
    }
  }
}

TEST_F(UnitScreenTest, TheIdleAndDamageMotionsFollowTheUnitsState) {
  Make();
  // Where two states meet, the losing label is listed first in the file, so the order in the file
  // cannot be what decides: stone wins over frozen, and frozen over sleep.
  const struct {
    int unit;
    uint16_t status;
    int hp;
    std::vector<const char*> labels;
    const char* shown;  // null: no motion
  } idle[] = {
      {0, STATUS_FROZEN | STATUS_SLEEP, 10, {"SLEEP", "FREEZE", "STAND"}, "FREEZE"},
      {0, STATUS_STONE | STATUS_FROZEN, 10, {"FREEZE", "STONE", "STAND"}, "STONE"},
      {0, STATUS_SLEEP, 10, {"SLEEP", "STAND"}, "SLEEP"},
      {0, STATUS_SLEEP, 10, {"STAND"}, "STAND"},
      {0, 0, 0, {"FAINT", "STAND"}, "FAINT"},
      {2, 0, 0, {"FAINT", "STAND"}, nullptr},  // a fallen enemy has none
  };
  for (const auto& c : idle) {
    BattleUnit* u = &battle_->units[c.unit];
    u->status = c.status;
    u->hp = (int16_t)c.hp;
    Labels(u, c.labels);
    EXPECT_EQ(UnitSetIdleMotion(u, 0x19, FALSE), c.shown != nullptr) << c.status;
    if (c.shown) {
      EXPECT_EQ(Anim(u), c.shown) << c.status;
    }
  }
  BattleUnit* u = &battle_->units[0];
  // The last idle row for this unit left it at 0 hp, which would count as fallen in the damage
  // rows.
  u->hp = 10;
  // Kind 0 goes from DEFENSE straight to STAND and passes over DAMAGE even when the file has it.
  // Kind 2 tries BAKE, then DAMAGE. A frozen unit shows FREEZE although DAMAGE is there.
  const struct {
    uint16_t status;
    int kind;
    std::vector<const char*> labels;
    const char* shown;
  } damage[] = {
      {0, 0, {"DEFENSE", "DAMAGE", "STAND"}, "DEFENSE"}, {0, 0, {"DAMAGE", "STAND"}, "STAND"},
      {0, 2, {"BAKE", "DAMAGE"}, "BAKE"},               {0, 2, {"DAMAGE", "STAND"}, "DAMAGE"},
      {0, 1, {"DAMAGE", "STAND"}, "DAMAGE"},            {STATUS_FROZEN, 1, {"DAMAGE", "FREEZE"}, "FREEZE"},
  };
  for (const auto& c : damage) {
    u->status = c.status;
    Labels(u, c.labels);
    EXPECT_TRUE(UnitSetDamageMotion(u, 9, c.kind, TRUE));
    EXPECT_EQ(Anim(u), c.shown) << c.kind;
  }
}

TEST_F(UnitScreenTest, LoadingTheSpritesLeavesOutAFallenEnemyWithoutAFailure) {
  Make();
  ASSERT_TRUE(testkit::WriteBattleGame());
  battle_->shadowGadget = new IShadowGadget(1);
  // With 0 hp the enemy gets no sprite, yet the load as a whole still returns true and logs no
  // sprite failure.
  battle_->units[2].hp = 0;
  battle_->front[0] = &battle_->units[0];
  MapInfoRecord stage{};
  stage.partyOrigin = {3.0f, 0.0f, -4.0f};
  EXPECT_TRUE(LoadUnitSprites(&stage));
  EXPECT_NE(battle_->units[0].sprite, nullptr);
  EXPECT_EQ(Anim(&battle_->units[0]), "STAND");
  EXPECT_EQ(battle_->units[1].sprite, nullptr);  // the summon slot, absent
  EXPECT_EQ(battle_->units[2].sprite, nullptr);
  // Unit 0 is the front unit, so it stands at the x of the stage's party origin.
  EXPECT_FLOAT_EQ(battle_->units[0].sprite->worldPos.x, 3.0f);
  EXPECT_NE(battle_->units[0].shadowEntry, nullptr);
  EXPECT_EQ(testkit::ReadLog().find("load sprite"), std::string::npos);
  // A party member whose sprite has no idle label fails, logged.
  battle_->units[2].hp = 10;
  race_.sprite = 77;
  ScreenGroup_FreeSprite(&battle_->units[0].sprite);
  EXPECT_FALSE(LoadUnitSprites(&stage));
  EXPECT_NE(testkit::ReadLog().find("Failed load sprite. (1:77:race1)"), std::string::npos);
  SafeDestroy(&battle_->shadowGadget);
}

TEST_F(UnitScreenTest, PopupsStandAboveTheUnitByStyleAndHeight) {
  Make();
  BattleUnit* u = &battle_->units[0];
  // The last popup stands at the race height of 1.5. The first of two is lifted by 0.3 over a
  // number and by 0.45 over the miss mark, which 0x7FFFFFFF asks for. Style -1 picks the row by
  // sign: 30 gives row 1, -20 row 2 and 0 row 0. An explicit style overrides this, so 12 with
  // style 0 uses row 0.
  const struct {
    int first, second, count, style1, style2;
    float heights[2];  // of the popups, in list order
    int rows[2];       // number rows (-1: the miss mark)
  } cases[] = {
      {30, 0x7FFFFFFF, 2, -1, -1, {1.95f, 1.5f}, {1, -1}},
      {30, -20, 2, -1, -1, {1.8f, 1.5f}, {1, 2}},
      {0, 5, 1, -1, -1, {1.5f, 0.0f}, {0, 0}},
      {12, 0, 5, 0, 2, {1.8f, 1.5f}, {0, 2}},  // the count is clamped to 2
  };
  for (const auto& c : cases) {
    // Without this the popups of the row before would still be at indexes 0 and 1.
    battle_->gadgets.Clear();
    ASSERT_TRUE(ShowUnitPopups(u, c.first, c.second, c.count, c.style1, c.style2));
    const int n = c.count > 1 ? 2 : 1;
    ASSERT_EQ(battle_->gadgets.GetCount(), n);
    for (int i = 0; i < n; ++i) {
      auto* p = static_cast<IPopupGadget*>(battle_->gadgets.GetAt(i));
      // A miss mark keeps its height in the world position, while a number keeps it as a pixel
      // offset of 64 per unit, negative for up: 1.8 becomes -115.2.
      if (c.rows[i] < 0) {
        ASSERT_NE(p->image, nullptr);
        EXPECT_FLOAT_EQ(p->position.y, c.heights[i]);
      } else {
        ASSERT_NE(p->number, nullptr);
        EXPECT_FLOAT_EQ(p->number->yOffset, -64.0f * c.heights[i]) << c.first;
        EXPECT_EQ(p->number->sourceY, c.rows[i] == 1 ? 190 : c.rows[i] == 2 ? 222 : 158) << c.first;
      }
    }
  }
}

TEST_F(UnitScreenTest, FadesSetTheAlphaByElapsedTimeAndStopAtTheirDuration) {
  Make();
  BattleUnit* u = &battle_->units[0];
  ISprite* s = Labels(u, {"STAND"});
  // Fade 0 raises the alpha and fade 1 lowers it. Halfway, 250 of 500 ms, the first gives 255 / 2
  // cut to 127 and the second the remaining 128.
  const struct {
    int which;
    uint16_t time, elapsed;
    DWORD ms;
    int alpha;
    bool done;
  } cases[] = {{0, 500, 0, 250, 127, false},
               {1, 500, 0, 250, 128, false},
               {1, 500, 0, 600, 0, true},
               // A long frame ends the fade; a 16-bit sum would wrap to 164 and fade on.
               {0, 500, 400, 65300, 255, true}};
  for (const auto& c : cases) {
    // Both fades are cleared so that only the one under test runs.
    u->fadeTime[0] = u->fadeTime[1] = u->fadeElapsed[0] = u->fadeElapsed[1] = 0;
    u->fadeTime[c.which] = c.time;
    u->fadeElapsed[c.which] = c.elapsed;
    // The blend mode starts at 1 so that its return to 0 at the end of a fade can be seen.
    s->SetBlendMode(1);
    EXPECT_TRUE(UnitSpriteUpdate(s, c.ms, reinterpret_cast<DWORD_PTR>(u)));
    EXPECT_EQ(s->GetAlpha(), c.alpha) << c.which << " " << c.ms;
    EXPECT_EQ(u->fadeTime[c.which] == 0, c.done);
    EXPECT_EQ(s->blend, c.done ? 0u : 1u);
  }
}

TEST_F(UnitScreenTest, TheMarkersStandAboveAUnitOrHide) {
  Make();
  BattleUnit* u = &battle_->units[0];
  u->position = Vec3(2.0f, 0.5f, -3.0f);
  battle_->cursorSprite = Labels(&battle_->units[1], {"CURSOR"});
  // Labels loaded the cursor through unit 1. Taking the pointer off the unit leaves the battle's
  // cursor as its only holder, so it is not freed twice.
  battle_->units[1].sprite = nullptr;
  battle_->cursorImage = new IImageGadget(1);
  const Vec3 origin(0.0f, 0.0f, 0.0f);
  RECT r = {200, 160, 248, 200};
  POINT hot = {48, 40};
  ASSERT_TRUE(battle_->cursorImage->Load(&origin, ResolvePath(3, "system.bmp"), &r, &hot));
  battle_->gadgets.Add(battle_->cursorImage, -1);
  // Index -1 hides a marker and succeeds. The absent unit 1, index 9 beyond the units and marker 2
  // are refused. The rows share the markers, so the refused sprite rows find the sprite already
  // hidden by the -1 row.
  const struct {
    int which, index;
    BOOL result, shown;
  } cases[] = {{0, 0, 1, 1}, {0, -1, 1, 0}, {0, 1, 0, 0}, {0, 9, 0, 0}, {1, 0, 1, 1}, {1, -1, 1, 0}, {2, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShowUnitMarker(c.which, c.index, nullptr), c.result) << c.which << " " << c.index;
    if (c.which == 0) {
      EXPECT_EQ(battle_->cursorSprite->IsVisible() != 0, c.shown != 0);
      if (c.shown) {
        // The unit's y of 0.5 plus the race height of 1.5.
        EXPECT_FLOAT_EQ(battle_->cursorSprite->worldPos.y, 2.0f);
      }
    } else if (c.which == 1) {
      EXPECT_EQ(battle_->cursorImage->IsVisible() != 0, c.shown != 0);
      if (c.shown) {
        EXPECT_FLOAT_EQ(battle_->cursorImage->position.x, 2.0f);
      }
    }
  }
  // A given point is used as it stands, without the unit's height: y is 1.0 and not 2.0.
  const Vec3 point(1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(ShowUnitMarker(0, 0, &point));
  EXPECT_FLOAT_EQ(battle_->cursorSprite->worldPos.y, 1.0f);
  ScreenGroup_FreeSprite(&battle_->cursorSprite);
}

TEST_F(UnitScreenTest, AHitReactionPlaysTheDamageMotionUnderOneMotionTimer) {
  Make();
  BattleUnit* u = &battle_->units[0];
  Labels(u, {"STAND", "DAMAGE", "DEFENSE"});
  ASSERT_TRUE(testkit::WriteBattleGame());  // defense.spk
  const struct {
    int damageKind, hitKind;
    const char* shown;
    int lights;  // light gadgets listed
  } cases[] = {
      {1, 0, "DAMAGE", 1},   // a hit light of kind 0
      {1, 5, "DAMAGE", 0},   // a light kind the gadget refuses is not listed
      {0, -1, "DEFENSE", 0}, // a guarded hit: the shield sprite plays over the unit
      {1, 11, "DAMAGE", 1},  // a flash ring, then the plain light
      {1, 13, "DAMAGE", 0},  // arcs only
  };
  for (const auto& c : cases) {
    battle_->gadgets.Clear();
    // The cleared list held the timer of the row before, so the unit must not go on pointing at
    // it.
    u->motion = nullptr;
    // The shield is a sprite and not a listed gadget that the loop counts, so it shows only as a
    // drop in free slots.
    const int freeBefore = FreeSpriteSlots();
    ASSERT_TRUE(UnitHitReaction(u, c.damageKind, 400, c.hitKind)) << c.hitKind;
    EXPECT_EQ(Anim(u), c.shown) << c.hitKind;
    int lights = 0, motions = 0;
    for (int i = 0; i < battle_->gadgets.GetCount(); ++i) {
      lights += dynamic_cast<ILightGadget*>(battle_->gadgets.GetAt(i)) != nullptr;
      motions += dynamic_cast<IMotionGadget*>(battle_->gadgets.GetAt(i)) != nullptr;
    }
    EXPECT_EQ(lights, c.lights) << c.hitKind;
    // Whatever lights or effects a hit adds, it lists exactly one motion timer.
    EXPECT_EQ(motions, 1);
    ASSERT_NE(u->motion, nullptr);
    if (c.hitKind == -1) {
      EXPECT_LT(FreeSpriteSlots(), freeBefore);  // the shield
    }
  }
  // A second hit while the timer runs: the damage motion stops it and a new one takes over.
  IMotionGadget* first = u->motion;
  ASSERT_TRUE(UnitHitReaction(u, 1, 700, 13));
  EXPECT_NE(u->motion, first);
  // The timer runs for the second hit's 700, not for what was left of the first hit's 400.
  EXPECT_EQ(u->motion->duration, 700u);
  // Nothing without a sprite.
  EXPECT_FALSE(UnitHitReaction(&battle_->units[1], 1, 100, 0));
  battle_->gadgets.Clear();  // the timers hold their unit: they go before the units
}

TEST_F(UnitScreenTest, ANewBattleMessageReplacesTheShownOne) {
  Make();
  ASSERT_TRUE(ShowBattleMessage("First line"));
  ASSERT_EQ(battle_->gadgets.GetCount(), 1);
  auto* first = static_cast<ILabelGadget*>(battle_->gadgets.GetAt(0));
  EXPECT_EQ(first->user, kLabelGadgetKind);
  EXPECT_EQ(first->GetLife(), 1000u);
  ASSERT_TRUE(ShowBattleMessage("Second line"));
  // The replaced message is only marked dead and stays in the list for now, which is why the new
  // one is at index 1.
  EXPECT_TRUE(first->IsDead());
  EXPECT_FALSE(static_cast<ILabelGadget*>(battle_->gadgets.GetAt(1))->IsDead());
  EXPECT_FALSE(ShowBattleMessage(""));
  EXPECT_FALSE(ShowBattleMessage(nullptr));
}

}  // namespace

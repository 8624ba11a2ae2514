// The performance on the headless host: the battle folder with a plain attack and the abilities a
// test adds, the fight taken to command input, the turn's commands written straight into the
// units, the runner watched frame by frame, and the effect table's recording starters.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "battle/command.h"
#include "battle/perform.h"
#include "battle/screen/number_gadgets.h"
#include "core/random.h"
#include "platform/d3d/raster.h"
#include "platform/sys/random.h"
#include "testkit/battle_driver.h"
#include "testkit/game_data.h"
#include "tests/battle/battle_game_fixture.h"
#include "tests/battle/effect_starter.h"

class PerformGameTest : public BattleGameTest {
 protected:
  // The units of the default folder: the two members, the summon slot, the enemies.
  static constexpr int kMember0 = 0, kMember1 = 1, kSummon = 2, kEnemy0 = 3, kEnemy1 = 4;
  static constexpr int kAttack = 1;  // every race's attack

  struct Command {
    int kind, actor, target, id, second, fourth;
  };
  using Tables = std::function<void(std::vector<ItemRecord>*, std::vector<ItemRecord>*, std::vector<RaceRecord>*)>;

  void TearDown() override {
    BattleGameTest::TearDown();
    g_CurrentAction = nullptr;
    d3d::SetTriangleFill(true);
  }

  // For fights that test what the battle does rather than what it shows: their triangles write
  // pixels only when frames are dumped for a look (QUILLON_DEBUG_DUMP), which saves most of a
  // real-time frame's cost.
  static void FillOnlyWhenDumping() { d3d::SetTriangleFill(std::getenv("QUILLON_DEBUG_DUMP") != nullptr); }

  // The plain attack of every race (power 30, one foe, shown by its motions), then the tables'
  // own changes.
  static testkit::BattleGameSpec Spec(const Tables& more = nullptr) {
    testkit::BattleGameSpec spec;
    spec.tables = [more](std::vector<ItemRecord>* abilities, std::vector<ItemRecord>* items,
                         std::vector<RaceRecord>* races) {
      ItemRecord attack = testkit::MakeItem(kAttack);
      attack.kind = ITEM_KIND_ATTACK;
      attack.amount = 30;
      attack.cost = 0;
      attack.performType = 7;
      abilities->push_back(attack);
      if (more) more(abilities, items, races);
    };
    return spec;
  }
  // An ability of the given performance type and slots that strikes one foe.
  static ItemRecord Technique(int id, int type, float s0, float s1 = 0, float s2 = 0, int kind = ITEM_KIND_ATTACK) {
    ItemRecord r = testkit::MakeItem(id);
    r.kind = (int16_t)kind;
    r.amount = 30;
    r.cost = 0;
    r.performType = (int16_t)type;
    r.slots[0] = s0;
    r.slots[1] = s1;
    r.slots[2] = s2;
    return r;
  }
  static void Replace(std::vector<ItemRecord>* list, const ItemRecord& r) {
    for (ItemRecord& x : *list)
      if (x.id == r.id) {
        x = r;
        return;
      }
    list->push_back(r);
  }

  // Runs to command input with the folder of the spec, real-time rendering off.
  void Fight(const testkit::BattleGameSpec& spec, bool realTime = false, uint32_t seed = 29) {
    g_NoRendering = realTime ? 0 : 1;
    Seed(seed);
    Start(spec);
    ASSERT_TRUE(ToCommandInput());
    // The party's blows land (all but one in a thousand), the enemies' mostly miss.
    for (int i = 0; i < g_BattleObject->unitCount; ++i) Unit(i)->dexterity = UnitIsPartySide(Unit(i)) ? 200 : 0;
    Seed(seed);
  }
  // The turn's commands committed as command input does, without the enemies' own.
  void Go(const std::vector<Command>& commands) {
    while (ICommandGadget* w = testkit::TopCommandWindow()) w->Kill();
    ClearTurnCommands();
    for (const Command& c : commands) SetUnitCommand(c.kind, c.actor, c.target, c.id, c.second, 0, c.fourth);
    ShowStatusPanels(0);
    ChangeBattleMode(BATTLE_MODE_PERFORM);
    FreeBattleModeData(BATTLE_MODE_COMMAND);
  }
  static PerformRunner* Runner() {
    return g_BattleObject ? static_cast<PerformRunner*>(g_BattleObject->modeData[BATTLE_MODE_PERFORM]) : nullptr;
  }
  static const ActionCommand* Current() { return Runner() ? Runner()->command : nullptr; }
  static bool Performing() { return Current() && Current()->type == ACTION_PERFORM; }
  // Frames until a perform command is current (taken, not yet run); false when none came.
  bool ToPerform(int maxFrames = 400) { return RunUntil([] { return Performing(); }, maxFrames) >= 0; }
  // Frames while the perform command stays current; the frames it took.
  int ThroughPerform(int maxFrames = 2000) {
    const ActionCommand* c = Current();
    return RunUntil([c] { return Current() != c; }, maxFrames);
  }
  bool ToNextTurn() {
    return RunUntil([] { return !g_BattleObject || g_BattleObject->mode == BATTLE_MODE_TURN_START ||
                                g_BattleObject->mode == BATTLE_MODE_COMMAND; }) >= 0;
  }
  static int Gadgets(bool (*is)(IGadget*)) {
    int n = 0;
    IGadgetList& list = g_BattleObject->gadgets;
    for (int i = 0; i < list.GetCount(); ++i)
      if (IGadget* g = list.GetAt(i); g && !(g->state & GADGET_DEAD) && is(g)) ++n;
    return n;
  }
  static int Popups() {
    return Gadgets([](IGadget* g) { return dynamic_cast<IPopupGadget*>(g) != nullptr; });
  }
  static void Seed(uint32_t seed) {
    sys::SeedRandom(seed);
    g_RandomSeeded = TRUE;
  }

  effect_starter::Installed effects_;
};

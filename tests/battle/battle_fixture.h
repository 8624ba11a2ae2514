// Battles in memory for the tests: race, item and ability tables written as data files and
// loaded, units built on them, the scripted Random, and the action queue as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "battle/turn.h"
#include "core/random.h"
#include "testkit/game_data.h"

namespace battle_test {

class BattleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RandomScript_End();
    if (g_BattleObject) {
      std::free(g_BattleObject->units);
      delete g_BattleObject;
      g_BattleObject = nullptr;
    }
    FreeRaceTable();
    FreeItemTables();
  }

  // The race, item or ability of the id, added with the writers' defaults when missing.
  RaceRecord& Race(int id) { return Find(races_, id, [](int i) { return testkit::MakeRace(i); }); }
  ItemRecord& Item(int id) { return Find(items_, id, [](int i) { return testkit::MakeItem(i); }); }
  ItemRecord& Ability(int id) { return Find(abilities_, id, [](int i) { return testkit::MakeItem(i); }); }
  // An attack ability of one target with the power, element 0 and no ailments.
  ItemRecord& Attack(int id, int power) {
    ItemRecord& r = Ability(id);
    r.kind = ITEM_KIND_ATTACK;
    r.amount = static_cast<int16_t>(power);
    r.element = 0;
    r.cost = 0;
    return r;
  }

  // Writes and loads the tables, then builds the units: the party races (players 0.., each
  // with a player record), the summon slot, then the enemies. Every unit stands present with
  // HP 100/100, MP 20/20 and all stats 10.
  void MakeBattle(std::vector<int> party, std::vector<int> enemies) {
    Race(100);
    for (int r : party) Race(r);
    for (int r : enemies) Race(r);
    Item(98);
    Ability(999);
    ASSERT_TRUE(testkit::PutDataFile("race.dat", testkit::RaceBytes({races_.begin(), races_.end()})));
    ASSERT_TRUE(testkit::PutDataFile("item.dat", testkit::ItemBytes({items_.begin(), items_.end()})));
    ASSERT_TRUE(testkit::PutDataFile("ability.dat", testkit::ItemBytes({abilities_.begin(), abilities_.end()})));
    ASSERT_TRUE(LoadRace());
    ASSERT_TRUE(LoadItemTables());
    BattleObject* b = new BattleObject;
    g_BattleObject = b;
    for (int i = 0; i < BATTLE_DATA_COUNT; ++i) b->data[i] = g_BattleDataDefaults[i];
    b->turnCount = 1;
    int n = static_cast<int>(party.size() + 1 + enemies.size());
    b->unitCount = n;
    b->units = static_cast<BattleUnit*>(std::calloc(n, sizeof(BattleUnit)));
    b->sideCount[0] = static_cast<int>(party.size()) + 1;
    b->sideCount[1] = static_cast<int>(enemies.size());
    b->sideStart[0] = b->units;
    b->sideStart[1] = b->units + b->sideCount[0];
    for (int i = 0; i < n; ++i) {
      BattleUnit& u = b->units[i];
      int pi = i - static_cast<int>(party.size());
      int race = i < static_cast<int>(party.size()) ? party[i] : (pi == 0 ? 100 : enemies[pi - 1]);
      u.index = static_cast<int16_t>(i);
      u.raceId = static_cast<int16_t>(race);
      u.race = FindRace(race);
      u.present = 1;
      u.level = 1;
      u.hp = u.maxHp = 100;
      u.mp = u.maxMp = 20;
      u.strength = u.defence = u.dexterity = u.vitality = u.guts = 10;
      u.lastReported = 100;
      u.notHit = 1;
      u.previousSide = -1;
      u.position = Vec3(i < b->sideCount[0] ? 0.0f : 5.0f, 0.0f, static_cast<float>(i));
      if (i < static_cast<int>(party.size())) {
        PlayerRecord& p = g_Players[i];
        p = PlayerRecord{};
        p.id = static_cast<int16_t>(race);
        p.maxHp = 100;
        p.maxMp = 20;
        p.level = 1;
        u.player = &p;
        u.voiced = 1;
      } else if (pi == 0) {
        u.present = 0;
        u.hp = 0;
        u.maxHp = 9999;
        u.dropRule = u.stealRule = 202;
      }
    }
  }

  BattleUnit& U(int i) { return g_BattleObject->units[i]; }

  void Script(std::initializer_list<int> values) {
    std::vector<int> v(values);
    RandomScript_Begin(v.data(), static_cast<int>(v.size()));
  }
  // The ranges asked of Random since Script, in order.
  std::vector<int> Asked() {
    std::vector<int> a;
    for (int i = 0; i < RandomScript_AskedCount(); ++i) a.push_back(RandomScript_Asked(i));
    return a;
  }

  // The queued action commands as text, e.g. "14 15:0 5:300 6 2:0,-1,5,1,1,0,1".
  std::string Queue() {
    std::string s;
    PtrQueue& q = g_BattleObject->actions;
    for (int i = 0; i < q.GetCount(); ++i) {
      const ActionCommand* c = static_cast<const ActionCommand*>(q.GetAt(i));
      if (!s.empty()) s += ' ';
      s += std::to_string(c->type);
      auto ints = [&](int n) {
        for (int k = 0; k < n; ++k) s += (k ? "," : ":") + std::to_string(c->args[k]);
      };
      auto floats = [&](int n) {
        for (int k = 0; k < n; ++k) s += (k ? "," : ":") + Num(ActionArgFloat(c, k));
      };
      switch (c->type) {
        case ACTION_MOVE: floats(4); break;
        case ACTION_PERFORM: ints(7); break;
        case ACTION_ESCAPE: case ACTION_VOICE: case ACTION_SPARK: ints(2); break;
        case ACTION_MOTION: case ACTION_WAIT: case ACTION_DEFEAT: case ACTION_VICTORY: ints(1); break;
        case ACTION_COLOR: floats(1); break;
        case ACTION_CAMERA: floats(1); break;
        case ACTION_COMMIT: ints(5); break;
        case ACTION_SCRIPT:
          s += ":" + std::string(c->payload.text) + "/" + std::string(c->payload.text + ACTION_TEXT_MAX);
          break;
        case ACTION_TEXT: s += ":" + std::string(c->payload.text); break;
        default: break;
      }
    }
    return s;
  }

  const ActionCommand* Perform() {
    PtrQueue& q = g_BattleObject->actions;
    for (int i = 0; i < q.GetCount(); ++i) {
      const ActionCommand* c = static_cast<const ActionCommand*>(q.GetAt(i));
      if (c->type == ACTION_PERFORM) return c;
    }
    return nullptr;
  }

 private:
  template <class T, class Make>
  T& Find(std::deque<T>& v, int id, Make make) {
    for (T& r : v)
      if (r.id == id) return r;
    v.push_back(make(id));
    return v.back();
  }
  static std::string Num(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", f);
    return buf;
  }

  // Deques: the references handed out stay valid while records are added.
  std::deque<RaceRecord> races_;
  std::deque<ItemRecord> items_;
  std::deque<ItemRecord> abilities_;
};

}  // namespace battle_test

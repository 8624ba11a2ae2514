// Command windows over a small battle in memory: race, item and ability tables written with the
// data writers and loaded, party units in the three slots, the summon slot and enemies, on the
// headless display.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/screen/command_gadget.h"
#include "scenario/party.h"
#include "testkit/game_data.h"
#include "tests/battle/screen/fixture.h"

class CommandFixture : public ScreenTest {
 protected:
  void TearDown() override {
    if (g_BattleObject) {
      std::free(g_BattleObject->units);
      delete g_BattleObject;
      g_BattleObject = nullptr;
    }
    FreeRaceTable();
    FreeItemTables();
    for (uint16_t& c : g_ItemCounts) c = 0;
    for (uint16_t& f : g_FriendFlags) f = 0;
    ScreenTest::TearDown();
  }

  RaceRecord& Race(int id) { return Find(races_, id, testkit::MakeRace); }
  ItemRecord& Item(int id) { return Find(items_, id, testkit::MakeItem); }
  ItemRecord& Ability(int id, int cost = 0) {
    ItemRecord& a = Find(abilities_, id, testkit::MakeItem);
    a.cost = (int16_t)cost;
    return a;
  }

  // Party units (the first three fill the party slots), the summon slot, then the enemies;
  // every unit present with HP 100/100 and MP 20/20.
  void MakeBattle(const std::vector<int>& party, const std::vector<int>& enemies) {
    Race(100);
    for (int r : party) Race(r);
    for (int r : enemies) Race(r);
    Item(98);
    Ability(999);
    ASSERT_TRUE(testkit::PutDataFile("race.dat", testkit::RaceBytes(races_)));
    ASSERT_TRUE(testkit::PutDataFile("item.dat", testkit::ItemBytes(items_)));
    ASSERT_TRUE(testkit::PutDataFile("ability.dat", testkit::ItemBytes(abilities_)));
    ASSERT_TRUE(LoadRace());
    ASSERT_TRUE(LoadItemTables());
    auto* b = new BattleObject;
    g_BattleObject = b;
    b->escapeAllowed = 1;
    const int n = (int)(party.size() + 1 + enemies.size());
    b->unitCount = n;
    b->units = static_cast<BattleUnit*>(std::calloc((size_t)n, sizeof(BattleUnit)));
    b->sideCount[0] = (int)party.size() + 1;
    b->sideCount[1] = (int)enemies.size();
    b->sideStart[0] = b->units;
    b->sideStart[1] = b->units + b->sideCount[0];
    for (int i = 0; i < n; ++i) {
      BattleUnit& u = b->units[i];
      const int pi = i - (int)party.size();
      const int race = pi < 0 ? party[(size_t)i] : pi == 0 ? 100 : enemies[(size_t)pi - 1];
      u.index = (int16_t)i;
      u.raceId = (int16_t)race;
      u.race = FindRace(race);
      u.present = pi != 0;
      u.hp = u.maxHp = 100;
      u.mp = u.maxMp = 20;
      if (pi == 0) u.hp = 0;
      if (i < 3 && pi < 0) b->front[i] = &u;
    }
  }
  BattleUnit& U(int i) { return g_BattleObject->units[i]; }

  // The rows of a list as "text|value|d" strings (d for disabled), or empty when none.
  static std::vector<std::string> Rows(DWORD kind, UINT_PTR argument, int* visible = nullptr) {
    CommandRows r;
    std::vector<std::string> out;
    if (!CommandRows_Build(kind, argument, &r)) return out;
    for (int i = 0; i < r.count; ++i)
      out.push_back(std::string(r.rows[i].text) + "|" + std::to_string((long)(intptr_t)r.rows[i].value) +
                    (r.rows[i].flags & MENUITEM_DISABLED ? "|d" : ""));
    if (visible) *visible = r.visible;
    CommandRows_Free(&r);
    delete[] r.texts;
    return out;
  }

  std::vector<RaceRecord> races_;
  std::vector<ItemRecord> items_, abilities_;

 private:
  template <class T>
  static T& Find(std::vector<T>& v, int id, T (*make)(int)) {
    for (T& r : v)
      if (r.id == id) return r;
    v.push_back(make(id));
    return v.back();
  }
};

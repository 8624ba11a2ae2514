// The battle folders of the whole battles played by clicks, in process and by the executable: a
// chapter set before the fight, enemies worth experience and money, and the script keeping Select
// and Money after it.
#pragma once

#include <string>

#include "battle/battle.h"
#include "testkit/battle_game.h"
#include "testkit/game_data.h"

namespace whole_battle {

constexpr int kChapter = 2;       // past the prologue, so the win pays
constexpr int kEnemyMoney = 40;   // each
constexpr int kEnemyExperience = 30;

enum class Kind {
  Win,     // two enemies the party beats in a few turns
  Lose,    // one enemy far too strong
  Escape,  // the party runs
};

inline testkit::BattleGameSpec Spec(Kind kind) {
  testkit::BattleGameSpec spec;
  spec.techniques = true;
  spec.beforeBattle = " SetVar 16 " + std::to_string(kChapter) + "\n";
  spec.afterBattle = " RegSave \"Money\" 6\n Wait 100\n";
  spec.tables = [kind](std::vector<ItemRecord>* abilities, std::vector<ItemRecord>*, std::vector<RaceRecord>* races) {
    ItemRecord attack = testkit::MakeItem(1);
    attack.kind = ITEM_KIND_ATTACK;
    attack.amount = kind == Kind::Lose ? 400 : 30;
    attack.cost = 0;
    attack.performType = 7;
    abilities->push_back(attack);
    for (RaceRecord& r : *races)
      if (r.id == testkit::kEnemyRaces[0] || r.id == testkit::kEnemyRaces[1]) {
        r.money = kEnemyMoney;
        r.experience = kEnemyExperience;
      }
  };
  if (kind == Kind::Lose) {
    EnemyRecord giant = testkit::MakeEnemy(testkit::kEnemyRaces[1]);
    const int16_t values[7] = {999, 10, 60, 200, 60, 200, 5};
    std::copy(values, values + 7, giant.values);
    spec.enemies = {giant};
  } else {
    spec.enemies = {testkit::MakeEnemy(testkit::kEnemyRaces[0]), testkit::MakeEnemy(testkit::kEnemyRaces[1])};
    spec.enemies[0].values[0] = spec.enemies[1].values[0] = 16;
    spec.enemies[0].z = -1.5f;
    spec.enemies[1].x = -1.0f;
    spec.enemies[1].z = 1.5f;
  }
  return spec;
}

}  // namespace whole_battle

// The end of a turn as the commands it queues: regeneration, charge, poison, and the victory or
// defeat that follows, worked out on units in memory.
#include <functional>

#include "battle/perform.h"
#include "tests/battle/battle_fixture.h"

namespace {

class TurnEndTest : public battle_test::BattleTest {
 public:
  BattleUnit& Unit(int i) { return U(i); }
};

struct TurnEndCase {
  const char* name;
  int regeneration;  // item 52 worn by player 0 with this amount (1/80 of max HP), 0 none
  std::function<void(TurnEndTest*)> edit;
  bool scripted;  // the victory draws its poser
  const char* queue;
};

// Units: 0 and 1 the party, 2 the summon slot, 3 the enemy; everyone 100/100 HP, 20/20 MP.
TEST_F(TurnEndTest, QueuesTheChangesAsCommitsBetweenTheWaitsOfThePopups) {
  const TurnEndCase cases[] = {
      {"poison of max HP 10", 0, [](TurnEndTest* t) { t->Unit(0).hp = t->Unit(0).maxHp = 10; }, false,
       "5:500 17:0,9,20,4,1 5:1000"},
      {"poison of max HP 600", 0, [](TurnEndTest* t) { t->Unit(0).hp = t->Unit(0).maxHp = 600; }, false,
       "5:500 17:0,560,20,4,1 5:1000"},
      {"poison above the HP", 0, [](TurnEndTest* t) { t->Unit(0).hp = 5, t->Unit(0).maxHp = 600; }, false,
       "5:500 17:0,0,20,4,1 5:1000"},
      {"regeneration", 8, [](TurnEndTest* t) { t->Unit(0).hp = 50, t->Unit(0).status = 0; }, false,
       "5:500 17:0,60,20,0,1 5:1000"},
      {"no regeneration while poisoned", 8, [](TurnEndTest* t) { t->Unit(0).hp = 50; }, false,
       "5:500 17:0,44,20,4,1 5:1000"},
      {"a negative regeneration counts as none", -8, [](TurnEndTest* t) { t->Unit(0).hp = 50, t->Unit(0).status = 0; },
       false, ""},
      {"charge", 0, [](TurnEndTest* t) { t->Unit(0).mp = 5, t->Unit(0).charge = 75, t->Unit(0).status = 0; }, false,
       "17:0,100,15,0,0"},
      {"charge up to the missing MP", 0,
       [](TurnEndTest* t) { t->Unit(0).mp = 15, t->Unit(0).charge = 75, t->Unit(0).status = 0; }, false,
       "17:0,100,20,0,0"},
      {"charge of guts -25", 0,
       [](TurnEndTest* t) { t->Unit(0).mp = 5, t->Unit(0).charge = 75, t->Unit(0).guts = -25, t->Unit(0).status = 0; },
       false, "17:0,100,6,0,0"},
      {"the enemies fall", 0,
       [](TurnEndTest* t) { t->Unit(0).status = 0, t->Unit(3).hp = 1, t->Unit(3).status = STATUS_POISON; }, true,
       "5:500 17:3,0,20,4,1 5:1000 9:1"},
      {"the party falls", 0, [](TurnEndTest* t) { t->Unit(0).hp = 3, t->Unit(1).hp = 3, t->Unit(1).status = STATUS_POISON; },
       false, "5:500 17:0,0,20,4,1 17:1,0,20,4,1 5:1000 10"},
  };
  for (const TurnEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.regeneration) {
      ItemRecord& ring = Item(52);
      ring.kind = ITEM_KIND_EQUIPMENT;
      ring.chanceA = (int16_t)c.regeneration;
    }
    MakeBattle({1, 2}, {21});
    if (c.regeneration) g_Players[0].arm = 52;
    Unit(0).status = STATUS_POISON;
    c.edit(this);
    if (c.scripted) Script({1});
    const int hp = Unit(0).hp, mp = Unit(0).mp;
    MakeTurnEnd();
    EXPECT_EQ(Queue(), c.queue);
    // The values reach the units through the commands, not now.
    EXPECT_EQ(Unit(0).hp, hp);
    EXPECT_EQ(Unit(0).mp, mp);
    if (c.scripted) {
      EXPECT_EQ(Asked(), std::vector<int>({2}));  // one of the two living members
      EXPECT_FALSE(RandomScript_Broken());
    }
    TearDown();
  }
}

}  // namespace

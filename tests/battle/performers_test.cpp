// The ability performers on a fought battle: the plain action whenever no effect starts, values
// reaching units and panels only at the commit, the effect table's calls (several effects, the
// give-up time, combinations, drains, hit counts), the summon, leaders' and special deaths'
// scripts, and a seeded battle that plays the same way twice.
#include "tests/battle/perform_fixture.h"

#include <algorithm>
#include <cmath>

#include "battle/screen/status_gadgets.h"

namespace {

using effect_starter::g_Calls;
using effect_starter::g_Plan;

// Stages one technique of member 0 and stops when its perform command is current. At that point
// the results are decided but not yet applied, so a test can set up the units, play the frames and
// compare what it sees with decided_.
class PerformersTest : public PerformGameTest {
 protected:
  // One technique of member 0 on the first enemy, taken to its perform command.
  void UseOn(int id, int target = kEnemy0) {
    Go({{COMMAND_TECHNIQUE, kMember0, target, id, -1, 0}});
    ASSERT_TRUE(ToPerform());
    // Copied by value because the tests read it after the commit, when the command it came from is
    // no longer current.
    decided_ = *Current()->results;
  }
  // First result of the command UseOn reached. Its hp is the value the target should have after
  // the commit, not the damage.
  ActionResult decided_{};
};

struct PlainCase {
  const char* name;
  float effect;
  bool install;  // the table's starters record (and refuse)
};

TEST_F(PerformersTest, WithoutAnEffectThePlainActionCommitsAtOnce) {
  const PlainCase cases[] = {
      {"effect id 0", 0.0f, true},
      {"a refusing starter", 5.0f, true},
      {"an empty table entry", 5.0f, false},
      {"an id outside the table", 150.0f, true},
      {"NaN", std::nanf(""), true},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before did to the effect table, so that each case starts from the
    // table's own entries.
    effects_.Restore();
    Fight(Spec([&c](std::vector<ItemRecord>* abilities, auto*, auto*) {
      abilities->push_back(Technique(50, 2, c.effect));
    }));
    if (c.install) effects_.All();
    else g_TechniqueEffectTable[4] = {};  // effect id 5 may have a real starter
    g_Plan.refuse = true;
    UseOn(50);
    // The HP checks below read enemy 0, so the first result has to be that enemy's and a hit.
    ASSERT_EQ(decided_.unit, Unit(kEnemy0));
    ASSERT_EQ(decided_.outcome, OUTCOME_HIT);
    EXPECT_EQ(Unit(kEnemy0)->hp, 100);
    // A single frame is enough: with no effect to wait for, the command commits and ends in it.
    Frame();
    EXPECT_EQ(g_CurrentAction, nullptr);
    EXPECT_FALSE(Performing());
    EXPECT_EQ(Unit(kEnemy0)->hp, decided_.hp);
    // The refusing starter is still recorded, hence one call in the second case. The ids 0, 150
    // and NaN reach no starter, and the emptied entry has none to call.
    EXPECT_EQ(g_Calls.size(), c.install && c.effect == 5.0f ? 1u : 0u);
    // The framework runs this pair once around the whole test, so the loop repeats it to give each
    // case a fresh battle. The last SetUp is matched by the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(PerformersTest, HpReachesTheUnitAndItsPanelAtTheCommitNeverBefore) {
  Fight(Spec());
  Unit(kEnemy0)->dexterity = 200;
  Unit(kMember0)->dexterity = 0;
  Go({{COMMAND_ATTACK, kEnemy0, kMember0, 0, -1, 0}});
  ASSERT_TRUE(ToPerform());
  const ActionResult decided = *Current()->results;
  ASSERT_EQ(decided.outcome, OUTCOME_HIT);
  // Without a real loss of HP the checks before and after the commit would expect the same 100 and
  // prove nothing.
  ASSERT_LT(decided.hp, 100);
  IStatusGadget* panel = Unit(kMember0)->statusPanel;
  ASSERT_TRUE(panel);
  int frames = 0;
  // The values are checked before each frame, so the frame that commits is the one that ends the
  // loop. The cap of 400 frames keeps a stuck action from hanging the test.
  while (Performing() && frames < 400) {
    EXPECT_EQ(Unit(kMember0)->hp, 100);
    EXPECT_EQ(panel->value, 100);
    Frame();
    ++frames;
  }
  // The attack's motion (300 ms) played first.
  EXPECT_GE(frames * 16, testkit::kActionMs);
  // At 16 ms a frame, 300 ms needs at least 19 frames (19 x 16 = 304).
  EXPECT_EQ(Unit(kMember0)->hp, decided.hp);
  EXPECT_EQ(panel->value, decided.hp);
}

TEST_F(PerformersTest, TypeNineShowsTheValidIdsOfItsSlotsOneAfterAnother) {
  Fight(Spec([](std::vector<ItemRecord>* abilities, auto*, auto*) { abilities->push_back(Technique(50, 9, 3, 5, 0)); }));
  effects_.All();
  g_Plan.ms = 160;
  UseOn(50);
  ASSERT_GE(ThroughPerform(), 0);
  // Slots 3, 5 and 0 give two calls, since 0 is no valid id. The table counts from 0, so ids 3 and
  // 5 arrive as entries 2 and 4.
  ASSERT_EQ(g_Calls.size(), 2u);
  EXPECT_EQ(g_Calls[0].slot, 3 - 1);
  EXPECT_EQ(g_Calls[1].slot, 5 - 1);
  // Types 4 and 9 pass every reached unit and no caster.
  EXPECT_EQ(g_Calls[0].targets, std::vector<ISprite*>({Unit(kEnemy0)->sprite}));
  EXPECT_EQ(g_Calls[0].nCasters, 0);
  EXPECT_EQ(Unit(kEnemy0)->hp, decided_.hp);
}

TEST_F(PerformersTest, TypeFourShowsItsHitsAfterTheGiveUpTimeWhileTheEffectRuns) {
  Fight(Spec([](std::vector<ItemRecord>* abilities, auto*, auto*) {
    abilities->push_back(Technique(50, 4, 7, 2000, 0));
  }));
  effects_.All();
  // The effect lasts 5000 ms against a give-up time of 2000 ms, so the hits must appear while it
  // is still running.
  g_Plan.ms = 5000;
  UseOn(50);
  ASSERT_GE(RunUntil([] { return !g_Calls.empty(); }), 0);
  // Counting starts once the starter has been called. The wait of 2000 ms is 125 frames of 16 ms,
  // and the upper bound allows two more.
  const int frames = RunUntil([] { return g_CurrentAction && g_CurrentAction->hitEvents > 0; }, 400);
  ASSERT_GT(frames, 0);
  EXPECT_GE(frames * 16, 2000);
  EXPECT_LE(frames * 16, 2000 + 32);
  EXPECT_EQ(g_FxRunning, 1u);
  EXPECT_EQ(Unit(kEnemy0)->hp, 100);  // shown, not yet committed
  ASSERT_GE(ThroughPerform(), 0);
  EXPECT_EQ(g_FxRunning, 0u);
  EXPECT_EQ(Unit(kEnemy0)->hp, decided_.hp);
}

TEST_F(PerformersTest, APartyDualAttackPassesBothUsersAndTheRestOfThePartyAsACombination) {
  testkit::BattleGameSpec spec = Spec([](std::vector<ItemRecord>* abilities, auto*, auto*) {
    abilities->push_back(Technique(CombinationAbilityId(1, 2), 2, 6));
  });
  spec.players = {1, 2, 3};
  spec.party[2] = 3;
  Fight(spec);
  effects_.All();
  g_Plan.ms = 100;
  const int enemy = 4;  // after three members and the summon slot
  // User 0 acts with partner 1 on the enemy. The recorded casters begin with the partner, then the
  // user, then the third member, and 0x10000 holds 1 in its high word and 0 in its low word.
  Go({{COMMAND_DUAL, 0, enemy, CombinationAbilityId(1, 2), 1, 0}});
  ASSERT_TRUE(ToPerform());
  ASSERT_GE(ThroughPerform(), 0);
  ASSERT_EQ(g_Calls.size(), 1u);
  EXPECT_EQ(g_Calls[0].casterPair, 0x10000);
  EXPECT_EQ(g_Calls[0].casters, std::vector<ISprite*>({Unit(1)->sprite, Unit(0)->sprite, Unit(2)->sprite}));
  EXPECT_EQ(g_Calls[0].targets, std::vector<ISprite*>({Unit(enemy)->sprite}));
}

TEST_F(PerformersTest, ADrainListsOnlyTheUsersFoes) {
  // A drain takes one time in four: the seeds until one does.
  bool gain = false;
  // The loop stops at the first seed with a gain and leaves that battle standing at its perform
  // command, so the lines after the loop play that same battle. The reset is skipped for seed 1
  // because the framework has just run SetUp.
  for (uint32_t seed = 1; seed < 40 && !gain; ++seed) {
    if (seed > 1) {
      TearDown();
      SetUp();
    }
    Fight(Spec([](std::vector<ItemRecord>* abilities, auto*, auto*) {
            abilities->push_back(Technique(50, 2, 8, 0, 0, ITEM_KIND_DRAIN));
          }),
          false, seed);
    effects_.All();
    g_Plan.ms = 100;
    // Lowered before the command is resolved, so that the user has room to gain HP.
    Unit(kMember0)->hp = 40;
    UseOn(50);
    // args[6] is the number of results. A gain shows as an entry whose unit is the user itself.
    for (int i = 0; i < Current()->args[6]; ++i) gain = gain || Current()->results[i].unit == Unit(kMember0);
  }
  ASSERT_TRUE(gain);  // the drainer's own entry exists, and is no target
  ASSERT_GE(ThroughPerform(), 0);
  ASSERT_EQ(g_Calls.size(), 1u);
  EXPECT_EQ(g_Calls[0].targets, std::vector<ISprite*>({Unit(kEnemy0)->sprite}));
  EXPECT_EQ(g_Calls[0].casters, std::vector<ISprite*>({Unit(kMember0)->sprite}));
}

TEST_F(PerformersTest, TheEffectsHitsCountOnlyWhileTheActorIsAChainMember) {
  for (int chain : {1, 0}) {
    SCOPED_TRACE(chain);
    Fight(Spec([](std::vector<ItemRecord>* abilities, auto*, auto*) { abilities->push_back(Technique(50, 2, 9)); }));
    effects_.All();
    g_Plan.ms = 300;
    g_Plan.hits = 3;
    UseOn(50);
    // Set after the command is resolved and before its hits play, so the same decided action is
    // shown with and without the chain.
    Unit(kMember0)->chainMember = (int16_t)chain;
    ASSERT_GE(ThroughPerform(), 0);
    EXPECT_EQ(Unit(kEnemy0)->hitCounter, chain ? 3 : 0);
    EXPECT_EQ(g_BattleObject->hitDisplay.entries.GetCount() > 0, chain == 1);
    EXPECT_EQ(g_HitUnits[0], chain ? Unit(kMember0) : nullptr);
    TearDown();
    SetUp();
  }
}

TEST_F(PerformersTest, ASummonEntersActsAndLeaves) {
  testkit::BattleGameSpec spec = Spec([](std::vector<ItemRecord>* abilities, auto*, std::vector<RaceRecord>* races) {
    for (ItemRecord& a : *abilities)
      if (a.id == ABILITY_SUMMON) a.performType = 8;
    for (RaceRecord& r : *races)
      if (r.id == testkit::kFriendRaces[0]) r.sprite = 3;  // a figure the folder has
  });
  spec.techniques = true;
  Fight(spec);
  Go({{COMMAND_TECHNIQUE, kMember1, kEnemy0, ABILITY_SUMMON, -1, testkit::kFriendRaces[0]}});
  ASSERT_TRUE(ToPerform());
  const int before = Unit(kEnemy0)->hp;
  BattleUnit* slot = Unit(kSummon);
  bool stood = false, acted = false;
  // Watches the slot after each frame, because the summon is gone again by the end. An action of
  // the slot counts only once it has stood there present, with a sprite and full HP.
  RunUntil([&] {
    if (slot->sprite && slot->hp == slot->maxHp && slot->present) stood = true;
    if (stood && Current() && Current()->type == ACTION_PERFORM && Current()->args[0] == kSummon) acted = true;
    return !Performing();
  });
  EXPECT_TRUE(stood);
  EXPECT_TRUE(acted);
  EXPECT_EQ(slot->sprite, nullptr);
  EXPECT_EQ(slot->hp, 0);
  // Leaving puts the slot back to its empty state: no sprite, 0 HP and the placeholder race.
  EXPECT_EQ(slot->race, g_SummonRace);
  EXPECT_EQ(g_SummonRace->id, SUMMON_RACE_ID);
  EXPECT_LT(Unit(kEnemy0)->hp, before);  // the summon's own strike was committed
}

TEST_F(PerformersTest, ALeadersFallQueuesItsLifeLabelAndRace29ItsDeathLabel) {
  testkit::BattleGameSpec spec = Spec([](auto*, auto*, std::vector<RaceRecord>* races) {
    RaceRecord pot = testkit::MakeRace(29);
    pot.sprite = testkit::kEnemyRaces[0];
    pot.height = 1.5f;
    races->push_back(pot);
  });
  spec.enemies = {testkit::MakeEnemy(29), testkit::MakeEnemy(testkit::kEnemyRaces[1])};
  spec.enemies[0].values[0] = 2;
  spec.enemies[0].leader = 1;
  spec.enemies[1].z = 2.0f;
  // The two labels only set a variable each, 111 for the leader's life label and 112 for the death
  // label, which lets the test see which one has run.
  spec.afterBattle = " Wait 100\n Return \"*\"\nlife0:\n SetVar 111 1\n Return \"*\"\n"
                     "dead_pot:\n SetVar 112 1\n Return \"*\"\n";
  Fight(spec);
  Unit(kEnemy0)->hp = 1;
  Go({{COMMAND_ATTACK, kMember0, kEnemy0, 0, -1, 0}});
  ASSERT_TRUE(ToPerform());
  ASSERT_EQ(Current()->results[0].threshold, -1);
  ASSERT_GE(RunUntil([] { return Var(111) == 1; }, 600), 0);
  EXPECT_EQ(Var(VAR_SELECT), 29);  // the leader's race id as the selection
  // The death label must still be waiting when the life label has run, which fixes their order.
  EXPECT_EQ(Var(112), 0);
  ASSERT_GE(RunUntil([] { return Var(112) == 1; }, 600), 0);
  EXPECT_FALSE(Unit(kEnemy0)->sprite && Unit(kEnemy0)->sprite->IsVisible());
}

// One ability per row: its id, its perform type, its three effect slots and the hits expected.
// What a slot means depends on the type; for types 1 and 5 the first is the number of blows or
// shots, so 40 shots are cut to 16.
struct SpriteCase {
  const char* name;
  int id, type;
  float s0, s1, s2;
  int hits;  // hits shown on the target before the commit
};

// The performers with sprites of their own all end in the commit, having shown their hits.
TEST_F(PerformersTest, TheSpritePerformersShowTheirHitsAndCommit) {
  const SpriteCase cases[] = {
      {"three blows", 50, 1, 3, 0, 0, 3},
      {"a volley of three", 50, 5, 3, 100, 0, 3},
      {"a volley is at most 16 shots", 50, 5, 40, 0, 0, 16},
      {"a missing magic sprite", 50, 3, 5, 0, 0, 1},
      {"a smoke stream", 50, 6, 3, 0, -1, 1},
      {"five throws, one on the target", 56, 0, 0, 50, 0, 1},
      {"another special", 57, 0, 0, 0, 0, 0},
  };
  for (const SpriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fight(Spec([&c](std::vector<ItemRecord>* abilities, auto*, auto*) {
      abilities->push_back(Technique(c.id, c.type, c.s0, c.s1, c.s2));
    }));
    UseOn(c.id);
    // As a chain member the actor's every hit shown counts on its target.
    Unit(kMember0)->chainMember = 1;
    ASSERT_GE(ThroughPerform(), 0);
    // The count comes from the hits shown, while the HP below comes from the commit. The last row
    // shows no hit at all and still has to commit.
    EXPECT_EQ(Unit(kEnemy0)->hitCounter, c.hits) << "outcome " << decided_.outcome;
    EXPECT_EQ(Unit(kEnemy0)->hp, decided_.hp);
    TearDown();
    SetUp();
  }
}

// Each turn's queue as text: every command with its arguments and results.
std::string Dump(const ActionCommand* current) {
  std::string s;
  auto one = [&s](const ActionCommand* c) {
    s += std::to_string(c->type) + ":";
    for (int a : c->args) s += std::to_string(a) + ",";
    // Results are read for perform commands alone, where args[6] is their count.
    if (c->type == ACTION_PERFORM)
      for (int i = 0; i < c->args[6]; ++i) {
        const ActionResult& r = c->results[i];
        // Units are written by index, with -1 for none, because pointers could differ between two
        // equal runs.
        s += "[" + std::to_string(r.unit ? r.unit->index : -1) + " " + std::to_string(r.hp) + " " +
             std::to_string(r.mp) + " " + std::to_string(r.status) + " " + std::to_string(r.outcome) + "]";
      }
    s += " ";
  };
  // The current command is no longer in the queue, so it is written first to keep the playing
  // order.
  if (current) one(current);
  PtrQueue& q = g_BattleObject->actions;
  for (int i = 0; i < q.GetCount(); ++i) one(static_cast<const ActionCommand*>(q.GetAt(i)));
  return s;
}

TEST_F(PerformersTest, ASeededBattleWithTheSameCommandsPlaysTheSameTwice) {
  std::vector<std::string> runs[2];
  int ends[2] = {};
  for (int run = 0; run < 2; ++run) {
    Fight(Spec());
    for (int turn = 0; turn < 30 && g_BattleObject; ++turn) {
      int target = -1;
      // Picks the first enemy still alive, so both members move on to the second enemy once the
      // first has fallen.
      for (int e : {kEnemy0, kEnemy1})
        if (target < 0 && UnitIsAlive(Unit(e), TRUE)) target = e;
      while (ICommandGadget* w = testkit::TopCommandWindow()) w->Kill();
      ClearTurnCommands();
      for (int m : {kMember0, kMember1}) SetUnitCommand(COMMAND_ATTACK, m, target, 0, -1, 0, 0);
      MergeAutomaticCommands(TRUE);
      ShowStatusPanels(0);
      ChangeBattleMode(BATTLE_MODE_PERFORM);
      FreeBattleModeData(BATTLE_MODE_COMMAND);
      // Taken before any frame of the turn is played, while its commands are still waiting in the
      // queue.
      runs[run].push_back(Dump(Current()));
      // A turn ends with the next command input, the result screen or the battle gone. The limit
      // is 3000 frames, or 48 seconds at 16 ms.
      ASSERT_GE(RunUntil([] { return !g_BattleObject || InMode(BATTLE_MODE_COMMAND) || InMode(BATTLE_MODE_RESULT); },
                         3000),
                0);
      if (InMode(BATTLE_MODE_RESULT)) break;
    }
    // If the battle is already gone, the negated selection stands in for the mode.
    ends[run] = g_BattleObject ? g_BattleObject->mode : -Var(VAR_SELECT);
    TearDown();
    SetUp();
  }
  EXPECT_EQ(ends[0], BATTLE_MODE_RESULT);  // the party's blows win
  EXPECT_EQ(ends[0], ends[1]);
  EXPECT_EQ(runs[0], runs[1]);
  // The comparison has to cover at least two turns, so that a difference carried over from the
  // first could show.
  EXPECT_GE(runs[0].size(), 2u);
}

}  // namespace

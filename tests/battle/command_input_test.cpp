// Command input on a real battle: the unit selector and the command chain driven by clicks, the
// undo of the last commit, the automatic commands and the turn order, the debug words and the
// party change after the team screens.
#include "tests/battle/battle_input_fixture.h"

#include "battle/screen/status_gadgets.h"
#include "core/messages.h"
#include "scenario/tables.h"
#include "testkit/game_data.h"
#include "testkit/script_asm.h"

namespace {

class CommandInput : public BattleInputTest {
 protected:
  // Pictures are drawn only where a test looks at them.
  void Enter(const testkit::BattleGameSpec& spec = testkit::BattleGameSpec(), bool render = false) {
    g_NoRendering = render ? 0 : 1;
    Start(spec);
    WithSounds();
    ASSERT_TRUE(ToCommandInput());
    Frame();
  }
  static CommandRecord* Record() { return GetCommandRecord(); }
  static std::vector<int> Actors() {
    std::vector<int> v;
    for (int i = 0; i < g_BattleObject->unitCommands.GetCount(); ++i)
      v.push_back(static_cast<UnitCommand*>(g_BattleObject->unitCommands.GetAt(i))->actor);
    return v;
  }
  static inline std::vector<int> s_performed;
  static void SeeTurn(int mode) {
    Observe(mode);
    if (mode != BATTLE_MODE_PERFORM) return;
    s_performed.clear();
    for (int i = 0; i < g_BattleObject->unitCommands.GetCount(); ++i)
      s_performed.push_back(static_cast<UnitCommand*>(g_BattleObject->unitCommands.GetAt(i))->actor);
  }
  // Orders the turn by hand: order[rank] = unit.
  static void SetOrder(const std::vector<int>& order) {
    CommandRecord* r = Record();
    for (int rank = 0; rank < (int)order.size(); ++rank) {
      r->order[rank] = order[rank];
      r->rank[order[rank]] = rank;
    }
  }
};

// Two players (units 0, 1), the summon slot (2), two enemies (3, 4).
TEST_F(CommandInput, CommitsReopenTheSelectorAndACancelTakesBackTheLastOne) {
  Enter();
  EXPECT_EQ(Rows(), "race1:0 race2:1 Status:-3 Change Team:-1");
  ASSERT_TRUE(Click(0));
  EXPECT_EQ(Caption(), "race1");
  EXPECT_EQ(Rows().substr(0, 9), "Attack:1 ");
  ASSERT_TRUE(Click(COMMAND_GUARD));
  // Unit 0 is done; "Change Team" is closed once a member has its command.
  EXPECT_EQ(Rows(), "race1:0- race2:1 Status:-3 Change Team:-1-");
  EXPECT_EQ(Unit(0)->command.kind, COMMAND_GUARD);
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Click(COMMAND_ATTACK));
  EXPECT_EQ(Caption(), g_MessageText[45]);
  EXPECT_EQ(Rows(), "race21:3 race22:4");
  // A cancel in the target list goes back to the unit's menu, a second one to the selector.
  Cancel();
  EXPECT_EQ(Caption(), "race2");
  Cancel();
  EXPECT_EQ(Rows(), "race1:0- race2:1 Status:-3 Change Team:-1-");
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Click(COMMAND_ATTACK));
  ASSERT_TRUE(Click(4));
  EXPECT_EQ(Unit(1)->command.kind, COMMAND_ATTACK);
  EXPECT_EQ(Unit(1)->command.target, 4);
  // Every living unit has its command: the confirmation.
  EXPECT_EQ(Caption(), "Is this ok? ");
  EXPECT_EQ(Rows(), "Yes:1 No:0");
  ASSERT_TRUE(Click(0));
  EXPECT_EQ(Unit(1)->command.kind, COMMAND_NONE);
  EXPECT_EQ(Unit(0)->command.kind, COMMAND_GUARD);
  EXPECT_EQ(Rows(), "race1:0- race2:1 Status:-3 Change Team:-1-");
  Cancel();
  EXPECT_EQ(Unit(0)->command.kind, COMMAND_NONE);
  EXPECT_EQ(Rows(), "race1:0 race2:1 Status:-3 Change Team:-1");
  // With nothing to take back the cancel changes nothing.
  ClearSounds();
  Cancel();
  EXPECT_EQ(Rows(), "race1:0 race2:1 Status:-3 Change Team:-1");
  EXPECT_FALSE(Played("se002"));
  EXPECT_TRUE(InMode(BATTLE_MODE_COMMAND));
}

TEST_F(CommandInput, AutomaticCommandsWaitForTheFirstUncommandedMember) {
  Enter();
  struct Case {
    std::vector<int> order;
    std::vector<int> atOnce;  // the list after the first merge
  } cases[] = {
      {{3, 0, 4, 1, 2}, {3}},     // enemy 3 acts before member 0: placed at once
      {{0, 3, 1, 4, 2}, {}},      // both after member 0: they wait
      {{3, 4, 0, 1, 2}, {3, 4}},
  };
  for (const Case& c : cases) {
    ClearTurnCommands();
    SetOrder(c.order);
    EXPECT_TRUE(MergeAutomaticCommands(FALSE));
    EXPECT_EQ(Actors(), c.atOnce);
    EXPECT_TRUE(MergeAutomaticCommands(TRUE));
    EXPECT_EQ(Actors().size(), 2u);
  }
  // The list meets its commands in rank order: the automatic ones slot in before later ranks.
  ClearTurnCommands();
  SetOrder({0, 3, 1, 4, 2});
  Unit(1)->command = UnitCommand{COMMAND_GUARD, 1, -1, 0, 0, 0, 0, nullptr, nullptr};
  g_BattleObject->unitCommands.Add(&Unit(1)->command);
  MergeAutomaticCommands(FALSE);
  EXPECT_EQ(Actors(), (std::vector<int>{3, 1}));
  // A member that cannot take orders gets an automatic command too; the living count is the
  // present one, so the confirmation comes without the absent players.
  Unit(0)->status |= STATUS_SLEEP;
  EXPECT_FALSE(MergeAutomaticCommands(TRUE));
  EXPECT_EQ(Actors(), (std::vector<int>{0, 3, 1, 4}));
  EXPECT_EQ(Unit(0)->command.kind, COMMAND_AUTO);
}

TEST_F(CommandInput, CommitsInReverseRankOrderReachTheTurnInRankOrder) {
  Enter();
  SetOrder({4, 1, 3, 0, 2});
  g_BattleModeObserver = SeeTurn;
  ASSERT_TRUE(Click(0));
  ASSERT_TRUE(Click(COMMAND_GUARD));
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Click(COMMAND_GUARD));
  EXPECT_EQ(Caption(), "Is this ok? ");
  ASSERT_TRUE(Click(1));
  EXPECT_EQ(s_performed, (std::vector<int>{4, 1, 3, 0}));
}

struct ItemCase {
  uint16_t targetKind;
  int16_t kind;
  uint16_t cures;
  const char* rows;  // the target selector's rows; null: committed without one
};

class ItemTargets : public CommandInput, public testing::WithParamInterface<ItemCase> {};

TEST_P(ItemTargets, AnItemCommitsAtOnceOrOffersItsTargets) {
  const ItemCase& c = GetParam();
  testkit::BattleGameSpec spec;
  spec.players = {1, 2, 3};
  spec.party[2] = 3;
  Enter(spec);
  ItemRecord* potion = FindItemRecord(1);
  ASSERT_NE(potion, nullptr);
  potion->targetKind = c.targetKind;
  potion->kind = c.kind;
  potion->bitsB = c.cures;
  // A fallen member stays on the field; only a reviving item offers it.
  Unit(2)->hp = 0;
  Unit(2)->status |= STATUS_DOWN;
  ASSERT_TRUE(Click(0));
  ASSERT_TRUE(Click(COMMAND_ITEM));
  EXPECT_EQ(Caption(), g_MessageText[48]);
  ASSERT_TRUE(Click(1));
  if (c.rows) {
    EXPECT_EQ(Caption(), "Potion");
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Unit(0)->command.kind, COMMAND_NONE);
  } else {
    EXPECT_EQ(Unit(0)->command.kind, COMMAND_ITEM);
    EXPECT_EQ(Unit(0)->command.id, 1);
    EXPECT_EQ(Unit(0)->command.target, -1);
    EXPECT_EQ(Unit(0)->command.second, -1);
    EXPECT_EQ(Rows().substr(0, 9), "race1:0- ");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemTargets,
                         testing::Values(ItemCase{0x0, ITEM_KIND_RECOVERY, 0, "race1:0 race2:1"},
                                         ItemCase{0x0, ITEM_KIND_RECOVERY, 0x1, "race1:0 race2:1 race3:2"},
                                         ItemCase{0x100, ITEM_KIND_ATTACK, 0, "race21:4 race22:5"},
                                         ItemCase{0x3, ITEM_KIND_RECOVERY, 0, nullptr}));

struct WordCase {
  const char* word;
  int select;
};

class DebugWords : public CommandInput, public testing::WithParamInterface<WordCase> {};

TEST_P(DebugWords, OnlyAfterTheSwitchWordAWordEndsTheBattle) {
  Enter();
  g_BattleDebug = FALSE;
  Type(GetParam().word);
  Frame();
  ASSERT_NE(g_BattleObject, nullptr);  // not yet switched on
  Type("wandlemux");
  Frame();
  EXPECT_TRUE(g_BattleDebug);
  Type(GetParam().word);
  Frame();
  EXPECT_EQ(g_BattleObject, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), GetParam().select);
  Frames(3);
  EXPECT_EQ(RegReadDword("Main", "BattleResult"), (DWORD)GetParam().select);
}

INSTANTIATE_TEST_SUITE_P(Words, DebugWords,
                         testing::Values(WordCase{"success", BATTLE_WIN}, WordCase{"fail", BATTLE_LOSE},
                                         WordCase{"escape", BATTLE_ESCAPE}));

TEST_F(CommandInput, TheDebugWordsChangeTheActorOrTheWholeParty) {
  Enter();
  g_BattleDebug = TRUE;
  // "manycredit" with no unit chosen is kind 4: nothing at all.
  g_Players[0].credit = 3;
  ClearSounds();
  Type("manycredit");
  Frame();
  EXPECT_EQ(g_Players[0].credit, 3);
  EXPECT_FALSE(Played("se001"));
  Unit(0)->hp = 5;
  Type("heal");
  Frame();
  EXPECT_EQ(Unit(0)->hp, Unit(0)->maxHp);
  // With a unit's menu open the words act on it alone.
  ASSERT_TRUE(Click(1));
  Unit(0)->mp = 0;
  Unit(1)->mp = 0;
  Type("cure");
  Frame();
  EXPECT_EQ(Unit(0)->mp, 0);
  EXPECT_EQ(Unit(1)->mp, Unit(1)->maxMp);
  Type("pilgrast");
  Frame();
  EXPECT_FALSE(g_BattleDebug);
  Type("fail");
  Frame();
  EXPECT_NE(g_BattleObject, nullptr);
}

TEST_F(CommandInput, HoldingCtrlHidesTheStatusPanels) {
  Enter();
  BattleUnit* u = Unit(0);
  ASSERT_NE(u->statusPanel, nullptr);
  auto listed = [u] { return g_BattleObject->gadgets.GetArray()->Find(u->statusPanel) >= 0; };
  EXPECT_TRUE(listed());
  Key(true, VK_CONTROL);
  Frame();
  EXPECT_FALSE(listed());
  Key(false, VK_CONTROL);
  Frame();
  EXPECT_TRUE(listed());
}

// The team screens are the scenario's "battle" script; "form" swaps the party, "status" not.
TEST_F(CommandInput, ATeamChangeFadesTheOldFrontOutAndTheNewIn) {
  testkit::BattleGameSpec spec;
  spec.players = {1, 2, 3};
  Enter(spec);
  ASSERT_TRUE(testkit::PutScript("battle", "status:\n Return \"*\"\nform:\n sys.SetParty 3 2 0\n Return \"*\"\n"));
  ASSERT_TRUE(Click(COMMAND_ROW_STATUS));
  ASSERT_GE(RunUntil([] { return testkit::TopCommandWindow() != nullptr; }, 200), 0);
  EXPECT_TRUE(InMode(BATTLE_MODE_COMMAND));
  EXPECT_NE(Rows().find("Status:-3"), std::string::npos);
  EXPECT_EQ(g_BattleObject->modeData[BATTLE_MODE_PARTY_CHANGE], nullptr);

  ASSERT_TRUE(Click(COMMAND_ROW_CHANGE_TEAM));
  ASSERT_GE(RunUntil([] { return InMode(BATTLE_MODE_PARTY_CHANGE); }, 200), 0);
  BattleUnit* old = g_BattleObject->front[0];
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->raceId, 1);
  EXPECT_EQ(old->fadeTime[1], 500);
  // The fade-out, then the new front fades in, then command input again.
  ASSERT_GE(RunUntil([] { return g_BattleObject->front[0] && g_BattleObject->front[0]->raceId == 3; }, 100), 0);
  BattleUnit* fresh = g_BattleObject->front[0];
  EXPECT_TRUE(fresh->present);
  EXPECT_FALSE(old->present);
  EXPECT_EQ(fresh->fadeTime[0], 500);
  ASSERT_GE(RunUntil([] { return InMode(BATTLE_MODE_COMMAND) && testkit::TopCommandWindow(); }, 100), 0);
  EXPECT_EQ(Rows(), "race3:2 race2:1 Status:-3 Change Team:-1");
}

}  // namespace

namespace {

// The windows of one member's command chain, each dumped for a person's look; the item list's
// note follows the hovered row.
TEST_F(CommandInput, TheChainsWindowsShowTheirRowsCaptionsAndNotes) {
  Enter(testkit::BattleGameSpec(), true);
  ItemRecord* potion = FindItemRecord(1);
  ASSERT_NE(potion, nullptr);
  // "ポーション" and a two-line note in Shift-JIS.
  std::snprintf(potion->name, sizeof potion->name, "%s", "\x83\x7C\x81\x5B\x83\x56\x83\x87\x83\x93");
  std::snprintf(potion->description, sizeof potion->description, "%s",
                "HP\x82\xF0\x89\xF1\x95\x9C*One ally");
  const std::string dir = testing::TempDir();
  Frame();
  ASSERT_TRUE(DumpBack(dir + "/cmd_selector.png"));
  // A drive file's points from the layout alone meet the live rows: the selector without a
  // caption, the unit's menu with one.
  int live[2], laid[2];
  ASSERT_TRUE(testkit::CommandRowPoint(testkit::TopCommandWindow(), 1, &live[0], &live[1]));
  testkit::CommandRowPointAt(320, 52, false, 1, &laid[0], &laid[1]);
  EXPECT_EQ(std::vector<int>(live, live + 2), std::vector<int>(laid, laid + 2));
  ASSERT_TRUE(Click(0));
  Frame();
  ASSERT_TRUE(DumpBack(dir + "/cmd_unit_menu.png"));
  ASSERT_TRUE(testkit::CommandRowPoint(testkit::TopCommandWindow(), COMMAND_GUARD, &live[0], &live[1]));
  testkit::CommandRowPointAt(320, 4, true, COMMAND_GUARD - 1, &laid[0], &laid[1]);
  EXPECT_EQ(std::vector<int>(live, live + 2), std::vector<int>(laid, laid + 2));
  ASSERT_TRUE(Click(COMMAND_ITEM));
  Hover(1);
  ICommandGadget* list = testkit::TopCommandWindow();
  EXPECT_STREQ(list->GetNoteLine(0), "HP\x82\xF0\x89\xF1\x95\x9C");
  EXPECT_STREQ(list->GetNoteLine(1), "One ally");
  ASSERT_TRUE(DumpBack(dir + "/cmd_items.png"));
  ASSERT_TRUE(Click(1));
  Frame();
  EXPECT_EQ(Caption(), potion->name);
  ASSERT_TRUE(DumpBack(dir + "/cmd_targets.png"));
  ASSERT_TRUE(Click(0));
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Click(COMMAND_GUARD));
  Frame();
  EXPECT_EQ(Caption(), g_MessageText[43]);
  ASSERT_TRUE(DumpBack(dir + "/cmd_confirm.png"));
}

}  // namespace

namespace {

// A list comes back at the first visible row it was left with, its scroll buttons set by the
// end it stands at; taking an entry drops every newer one.
TEST_F(CommandInput, AReopenedListReturnsToTheRowItWasLeftAt) {
  testkit::BattleGameSpec spec;
  for (int i = 0; i < 8; ++i) {
    EnemyRecord e = testkit::MakeEnemy(testkit::kEnemyRaces[i % 2]);
    e.x = -4.0f + (float)i;
    e.z = (float)(i % 3) - 1.0f;
    spec.enemies.push_back(e);
  }
  Enter(spec);
  ASSERT_TRUE(Click(0));
  ASSERT_TRUE(Click(COMMAND_ATTACK));
  ICommandGadget* first = testkit::TopCommandWindow();
  IMenu* m = first->GetMenuGadget()->GetMenu();
  ASSERT_EQ(m->count, 8);
  ASSERT_EQ(m->visibleRows, 6);
  ASSERT_NE(m->downButton, nullptr);
  m->firstVisible = 2;
  RememberMenuPosition(1, first);
  m->firstVisible = 1;
  RememberMenuPosition(2, first);
  m->firstVisible = 0;
  RememberMenuPosition(1, first);  // the newest of level 1
  struct Case {
    int level;
    LONG first;
    LONG up, down;  // the scroll buttons' state words
  } cases[] = {
      {1, 0, 2, 0},   // the newest level-1 entry, at the top
      {2, 1, 0, 0},   // the level-2 entry, between the ends
      {1, 2, 0, 2},   // the oldest, at the bottom end
      {1, 0, 0, 2},   // none left: nothing changes, the buttons included
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 10 + c.first);
    RestoreMenuPosition(c.level, first);
    EXPECT_EQ(m->firstVisible, c.first);
    EXPECT_EQ(GetWindowLongPtrA(m->upButton, 8), c.up);
    EXPECT_EQ(GetWindowLongPtrA(m->downButton, 8), c.down);
    m->firstVisible = 0;
  }
}

}  // namespace

namespace {

// A dual attack is two commits, the partner's consumed one last: one cancel takes back both.
TEST_F(CommandInput, UndoTakesADualAttackBackWhole) {
  Enter();
  CommandRecord* r = Record();
  r->command = UnitCommand{COMMAND_DUAL, 0, -1, CombinationAbilityId(1, 2), 1, 0, 0, nullptr, nullptr};
  CommitCommand(FALSE);
  r->command = UnitCommand{COMMAND_PARTNER, 1, 0, 0, 0, 0, 0, nullptr, nullptr};
  CommitCommand(TRUE);
  Frame();
  EXPECT_EQ(Actors().size(), 4u);  // both members, then the enemies' automatic commands
  EXPECT_EQ(Caption(), g_MessageText[43]);
  EXPECT_EQ(Unit(0)->command.id, 29);
  ASSERT_TRUE(Click(0));  // "No"
  EXPECT_EQ(Unit(0)->command.kind, COMMAND_NONE);
  EXPECT_EQ(Unit(1)->command.kind, COMMAND_NONE);
  EXPECT_EQ(Rows(), "race1:0 race2:1 Status:-3 Change Team:-1");
}

}  // namespace

namespace {

// A commit makes the actor say the voice of its command; without one, or when it does not play,
// the choice sound plays instead. Race 1 has voices 2, 4, 5 and 12 here, none for techniques.
TEST_F(CommandInput, ACommitSaysTheVoiceOfItsKindOrPlaysTheChoiceSound) {
  Enter();
  WithVoices({2, 4, 5, 12});
  struct Case {
    const char* name;
    std::vector<long> clicks;  // after the unit's row; the sounds are those of the last click
    const char* voice;         // null: none at all
  } cases[] = {
      {"guard", {COMMAND_GUARD}, "a04"},
      {"run", {COMMAND_RUN}, nullptr},
      {"attack", {COMMAND_ATTACK, 3}, "a02"},
      {"item", {COMMAND_ITEM, 1, 0}, "a05"},
      {"technique, no voice file", {COMMAND_TECHNIQUE, 11, 1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Click(0));
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      if (i + 1 == c.clicks.size()) ClearSounds();
      ASSERT_TRUE(Click(c.clicks[i]));
    }
    EXPECT_NE(Unit(0)->command.kind, COMMAND_NONE);
    const std::vector<std::string> sounds = Sounds();
    if (c.voice) {
      EXPECT_EQ(sounds, std::vector<std::string>{c.voice});
    } else {
      EXPECT_EQ(sounds, std::vector<std::string>{"se001"});
    }
    Cancel();  // takes the command back
    ASSERT_EQ(Unit(0)->command.kind, COMMAND_NONE);
  }
}

// Below a tenth of its HP a unit says voice 12 when the selector opens its menu; stepping back
// to the menu from a later window says nothing.
TEST_F(CommandInput, AUnitBelowATenthOfItsHpSpeaksWhenItsMenuOpens) {
  Enter();
  WithVoices({12});
  struct Case {
    int hp;
    bool speaks;
  } cases[] = {{9, true}, {10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hp);
    Unit(0)->hp = c.hp;
    ClearSounds();
    ASSERT_TRUE(Click(0));
    EXPECT_EQ(Played("a12"), c.speaks);
    ASSERT_TRUE(Click(COMMAND_ATTACK));
    ClearSounds();
    Cancel();
    EXPECT_EQ(Caption(), "race1");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"se002"});
    Cancel();
  }
}

}  // namespace

namespace {

class TechniqueLists : public CommandInput {
 protected:
  void SetUp() override {
    CommandInput::SetUp();
    testkit::BattleGameSpec spec;
    spec.techniques = true;
    Enter(spec);
  }
  static IMenu* Menu() { return testkit::TopCommandWindow()->GetMenuGadget()->GetMenu(); }
  static std::string Note() {
    ICommandGadget* w = testkit::TopCommandWindow();
    return std::string(w->GetNoteLine(0)) + "|" + w->GetNoteLine(1);
  }
};

// Race 1's techniques with their costs, those above its MP disabled; the note follows the
// pointer; one on every enemy commits at once.
TEST_F(TechniqueLists, TheTechniqueListShowsCostsAndNotesAndASideWideOneCommitsAtOnce) {
  Unit(0)->mp = 10;
  ASSERT_TRUE(Click(0));
  ASSERT_TRUE(Click(COMMAND_TECHNIQUE));
  EXPECT_EQ(Caption(), g_MessageText[46]);
  EXPECT_EQ(Rows(), testkit::Sjis("ヒール") + "      5:11 Flare       8:12 Mend All   12:13-");
  Hover(testkit::kHealTech);
  EXPECT_EQ(Note(), testkit::Sjis("HPを50回復|One ally"));
  Hover(testkit::kFlareTech);
  EXPECT_EQ(Note(), "Fire on every foe.|Element: fire");
  ASSERT_TRUE(Click(testkit::kFlareTech));
  EXPECT_EQ(Unit(0)->command.kind, COMMAND_TECHNIQUE);
  EXPECT_EQ(Unit(0)->command.id, testkit::kFlareTech);
  EXPECT_EQ(Unit(0)->command.target, -1);
  EXPECT_EQ(Rows().substr(0, 9), "race1:0- ");
}

}  // namespace

namespace {

// The summon opens the friend list: eight friends, six shown, the one above race 2's MP
// disabled. The driver scrolls to the last one like a player; its target selector's cancel
// comes back to the friend list as it was left, a second cancel to the techniques. A friend
// that strikes every enemy asks for a confirmation instead.
TEST_F(TechniqueLists, ASummonsTargetCancelReturnsToTheFriendListWhereItWasLeft) {
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Click(COMMAND_TECHNIQUE));
  EXPECT_EQ(Rows(), "Summon     2:21 Barrier    6:22");
  ASSERT_TRUE(Click(ABILITY_SUMMON));
  EXPECT_EQ(Caption(), g_MessageText[86]);
  EXPECT_EQ(Rows(),
            "Wisp          3:9 Bramble       4:10 Ember         5:11 Frostling     6:12 Gale          7:13 "
            "Pebblekin     8:14 Thornback    30:15- Tidecaller   10:16");
  ASSERT_EQ(Menu()->visibleRows, 6);
  EXPECT_EQ(Menu()->firstVisible, 0);
  // A drive file's scroll buttons from the layout alone meet the live ones.
  for (bool down : {false, true}) {
    RECT r;
    ASSERT_TRUE(GetWindowRect(down ? Menu()->downButton : Menu()->upButton, &r));
    POINT live = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(g_hWndMain, &live);
    int x, y;
    testkit::CommandScrollPointAt(320, 4, true, testkit::kFriendRowChars, down, &x, &y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({(int)live.x, (int)live.y})) << down;
  }
  const int last = testkit::kFriendRaces[7];
  ASSERT_TRUE(Click(last));
  EXPECT_EQ(Caption(), "Tidecaller");
  EXPECT_EQ(Rows(), "race21:3 race22:4");
  Cancel();
  EXPECT_EQ(Caption(), g_MessageText[86]);
  EXPECT_EQ(Menu()->firstVisible, 2);
  Hover(last);
  EXPECT_EQ(Note(), "Tidecaller strikes one foe.|");
  Cancel();
  EXPECT_EQ(Caption(), g_MessageText[46]);
  Cancel();
  EXPECT_EQ(Caption(), "race2");

  ASSERT_TRUE(Click(COMMAND_TECHNIQUE));
  ASSERT_TRUE(Click(ABILITY_SUMMON));
  ASSERT_TRUE(Click(testkit::kFriendRaces[0]));
  EXPECT_EQ(Caption(), "Wisp");
  EXPECT_EQ(Rows(), "Yes:1 No:0");
  ASSERT_TRUE(Click(1));
  const UnitCommand& c = Unit(1)->command;
  EXPECT_EQ(std::vector<int>({c.kind, c.id, c.target, c.fourth}),
            std::vector<int>({COMMAND_TECHNIQUE, ABILITY_SUMMON, -1, testkit::kFriendRaces[0]}));
}

// Races 1 and 2 are partners: the list offers the other with the combination's name as its
// note, and a choice commits both, the partner's command consumed.
TEST_F(TechniqueLists, ADualAttackThroughThePartnerListCommitsBoth) {
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(Click(COMMAND_DUAL));
  EXPECT_EQ(Caption(), g_MessageText[47]);
  EXPECT_EQ(Rows(), "race1:0");
  Hover(0);
  EXPECT_EQ(Note(), "Twin Strike|");
  ASSERT_TRUE(Click(0));
  const UnitCommand& dual = Unit(1)->command;
  const UnitCommand& partner = Unit(0)->command;
  EXPECT_EQ(std::vector<int>({dual.kind, dual.id, dual.second, partner.kind, partner.target}),
            std::vector<int>({COMMAND_DUAL, testkit::kTwinStrike, 0, COMMAND_PARTNER, 1}));
  EXPECT_EQ(Caption(), g_MessageText[43]);
}

}  // namespace

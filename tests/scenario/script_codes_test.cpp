// Every command and sub-command, assembled and run for one frame, reads exactly its operands and
// ends the frame's commands or not as its table says; then the sub-commands' own edge cases.
#include <cstring>

#include "scenario/party.h"
#include "scenario/tables.h"
#include "testkit/game_data.h"
#include "tests/scenario/script_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ends tells whether the interpreter stops for this frame after the line or goes straight on to
// the next command.
struct CodeCase {
  const char* line;
  bool ends;
};

// With nothing loaded and no other subsystem built, as the stand-ins leave the game.
const CodeCase kCases[] = {
    {"Face \"*\"", false}, {"Speaker \"n\"", false}, {"WaitClick", true}, {"Background \"bg\"", false},
    {"Background \"*o\" 1 2", false}, {"Stand \"s\"", false}, {"StandNoFade \"s\"", false},
    {"FadeInBlack 1", true}, {"FadeOutBlack 1", true}, {"FadeInWhite 1", true}, {"FadeOutWhite 1", true},
    {"Wait 1", true}, {"Goto \"next\"", false}, {"GotoEq \"next\"", false}, {"GotoNe \"next\"", false},
    {"GotoLt \"next\"", false}, {"GotoGe \"next\"", false}, {"Choice \"a\" \"b\"", true},
    {"SetVar 200 1", false}, {"CopyVar 200 201", false}, {"AddVar 200 1", false}, {"SubVar 200 1", false},
    {"CmpVar 200 1", false}, {"CmpVarVar 200 201", false}, {"Switch \"*\" \"*\"", false},
    {"Transition 1 5", true}, {"Transition 4 5 2", true}, {"PlayMusic 0 1", false}, {"StopMusic", false},
    {"Sound \"*\"", false}, {"WaitSound 1", false}, {"ClearScreen 2", false}, {"FadeMusic 50 1", false},
    {"RegLoad \"r\"", false}, {"RegSave \"r\" 200", false}, {"Random 5", false}, {"Voice \"v\"", false},
    {"Movie \"absent\" 0 1", true}, {"StopMovie", true}, {"Yield", true}, {"SaveBackground", true},
    {"RestoreBackground", true}, {"RememberMusic", false}, {"ResumeMusic 1", true},
    {"AddVarVar 200 201", false}, {"SubVarVar 200 201", false},
    {"sys.OpeningMovie 0", true}, {"sys.StopMovie", true}, {"sys.Snapshot", false},
    {"sys.ClearVars 0", false}, {"sys.SavePoint 0", false}, {"sys 0x06", true},
    {"sys.UnlockReplay 2 1", false}, {"sys.EnableMenu 0 1", false}, {"sys.EnableMenu 9 1", false},
    {"sys.Title 1", false}, {"sys.TownMapSymbol 1 2 3 \"x\"", false}, {"sys.TownMapFace 1 2", false},
    {"sys.Shop2", true}, {"sys.Shop1", true}, {"sys.GrowthScreen", false}, {"sys.TeamPanels", false},
    {"sys.GiveCredit 5", true}, {"sys.TeamView", false}, {"sys.EnterField \"m\" 1 2", true},
    {"sys.FieldLeave", false}, {"sys.FieldAddEvent 1 2 3 1", false}, {"sys.FieldRemoveEvent 0", true},
    {"sys.FieldFree 0", true}, {"sys.FieldEncounter 1 2 \"x\"", false}, {"sys.FieldPlaceParty", true},
    {"sys.FieldAddEventEx 1 2 20 0", false}, {"sys.Shatter", true}, {"sys.MessageBox \"x\"", true},
    {"sys.Battle 0 \"b\"", true}, {"sys.InitPlayers 1", false}, {"sys.RecoverPlayers", false},
    {"sys.SetVaryParty 1 1", false}, {"sys.SetParty 1 2 3", false}, {"sys.LearnCombination 1", false},
    {"sys.GetItemCount 1", false}, {"sys.SetItem 1 2", false}, {"sys.AddItem 1 1", false},
    {"sys.RecordCg 1", false}, {"sys.JobList", false}, {"sys.JobCountdown", true}, {"sys.AddMoney 5", true},
    {"sys.FindItem 1", true}, {"sys.UseItem", false}, {"sys.Crossfade 128 1", true},
    {"sys.FieldSetYaw 90", true}, {"sys.FieldTurn 90", true}, {"sys.FieldCellSprite 1 2 \"x\"", false},
    {"sys 0x32", true}, {"sys.StaffRoll 0", true}, {"sys.ForbidSkip", false}, {"sys.DimScreen", false},
    {"sys.AllowSkip", false}, {"sys.FallingSprite 1 2 \"x\" 0", true}, {"sys.FallSound 1", true},
    {"sys.Marker 1 2", true}, {"sys 0x3B", true}, {"sys.SellInfo 10", false}, {"sys.InfoList", false},
    {"sys.MarkInfo 1", false}, {"sys.HasItem 1", true}, {"sys.NewPage", true}, {"sys 0x41", true},
    {"sys 0xFFFF", true}, {"sys.TeamScreen", false},
};

TEST_F(ScriptTest, EveryCodeReadsItsOperandsAndEndsTheFrameAsItsTableSays) {
  for (const CodeCase& c : kCases) {
    // Variable 100 is the marker for having gone on, so it must be back at 0 before each case.
    Reset();
    g_ModalCount = 0;
    // The command alone: its bytes after the magic and the directory's end.
    const size_t length = testkit::Script(c.line).size() - 5;
    // The label "next" gives the Goto lines a target directly behind themselves, so a jump taken
    // and a jump not taken both reach the SetVar.
    Run(std::string("start:\n ") + c.line + "\nnext:\n SetVar 100 1\n Yield\n");
    const uint32_t start = Pos();
    Frame(0);
    if (c.ends) {
      EXPECT_EQ(Var(100), 0) << c.line;
      // Reading too few or too many operand bytes would leave the position somewhere other than
      // the start of the next command.
      EXPECT_EQ(Pos(), start + length) << c.line;
    } else {
      // The marker is set only if reading resumed at a proper command, which also checks the
      // operand length of lines that don't end the frame.
      EXPECT_EQ(Var(100), 1) << c.line;
    }
    // One script on the stack means the line neither left a called script behind nor ended its
    // own.
    EXPECT_EQ(g_ScriptDepth, 1) << c.line;
  }
}

TEST_F(ScriptTest, ClearVarsKeepsTheClearFlagsAndMoneyAndShowsTheRenderingSetting) {
  for (WORD& v : g_ScriptVars) v = 9;
  g_NoRendering = 1;
  Run("start:\n sys.ClearVars 0\n Yield\n");
  for (WORD& v : g_ScriptVars) v = 9;
  Frame(0);
  // With operand 0, variables 0 to 6 survive, money being number 6. Clearing starts at 7, and 511
  // checks the far end.
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(Var(i), 9) << i;
  // This variable is not simply cleared: it takes the value of g_NoRendering, which is 1 here and
  // 0 in the second run.
  EXPECT_EQ(Var(VAR_NORENDER), 1);
  EXPECT_EQ(Var(7), 0);
  EXPECT_EQ(Var(511), 0);
  g_NoRendering = 0;
  // Variable 0 still holds 9 from the first run, so finding 0 afterwards shows that operand 1
  // clears the kept range too.
  Run("start:\n sys.ClearVars 1\n Yield\n");
  Frame(0);
  EXPECT_EQ(Var(0), 0);
  EXPECT_EQ(Var(VAR_NORENDER), 0);
}

TEST_F(ScriptTest, MoneyStaysWithinZeroAndThirtyTwoThousand) {
  // 300 - 500 would wrap to 65336 in an unsigned WORD, so the sum has to be limited before it is
  // stored. 20000 + 20000 stops at 32000, yet the message still names the full 20000 found. The
  // bytes 81 69 and 81 6A are full-width brackets in Shift-JIS; i and j are not hex digits, so
  // each escape ends before them.
  const struct {
    int money, add;
    int expect;
    const char* text;
  } cases[] = {{300, -500, 0, "You have 0 Zel right now."},
               {20000, 20000, 32000, "Found 20000 Zel! \x81iMoney: 32000 Zel\x81j"},
               {10, 5, 15, "Found 5 Zel! \x81iMoney: 15 Zel\x81j"}};
  for (const auto& c : cases) {
    Reset();
    Run("start:\n sys.AddMoney " + std::to_string(c.add) + "\n");
    g_ScriptVars[VAR_MONEY] = static_cast<WORD>(c.money);
    Frame(0);
    EXPECT_EQ(Var(VAR_MONEY), c.expect);
    EXPECT_STREQ(g_MenuMessageText, c.text);
  }
}

// Supplies an item file with two pieces of equipment and one recovery item, and players who own
// and wear nothing until a test changes that.
class ItemScriptTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ItemRecord sword = testkit::MakeItem(5);
    std::strcpy(sword.name, "Sword");
    sword.kind = ITEM_KIND_EQUIPMENT;
    sword.cost = 120;
    ItemRecord herb = testkit::MakeItem(6);
    std::strcpy(herb.name, "Herb");
    herb.kind = ITEM_KIND_RECOVERY;
    ItemRecord broken = testkit::MakeItem(7);
    std::strcpy(broken.name, "Broken");
    broken.kind = ITEM_KIND_EQUIPMENT;
    broken.cost = -40;  // a damaged price must not take money below 0
    ASSERT_TRUE(testkit::PutGameFile("data/item.dat", testkit::ItemBytes({sword, herb, broken})));
    ASSERT_TRUE(testkit::PutGameFile("data/ability.dat", testkit::ItemBytes({testkit::MakeItem(1)})));
    // The new files must be in place before the tables are freed and the player data is set up
    // again, so that nothing from an earlier item file stays in use.
    FreeItemTables();
    InitializePlayerData(TRUE);
    for (int i = 0; i < PLAYER_COUNT; ++i) {
      // Blank records leave each member unavailable and without equipment; ids start at 1 while
      // the array starts at 0.
      g_Players[i] = PlayerRecord{};
      g_Players[i].id = static_cast<int16_t>(i + 1);
    }
    for (uint16_t& n : g_ItemCounts) n = 0;
  }
  void TearDown() override {
    FreeItemTables();
    ScriptTest::TearDown();
  }
};

TEST_F(ItemScriptTest, FindItemAddsAnItemOrPaysForWornEquipment) {
  Put("main", "payment:\n SetVar 150 1\n Return \"*\"\n");
  Run("start:\n sys.FindItem 5\n Yield\n");
  g_ScriptVars[VAR_CHAPTER] = 1;
  Frame(0);
  // The equal flag is the script's answer: set when the item was added, clear when money was paid
  // instead.
  EXPECT_TRUE(g_CompareEqual);
  EXPECT_EQ(GetItemCount(5), 1);
  EXPECT_STREQ(g_MenuMessageText, "Found Sword!");
  // Worn by an available member: paid out instead, and in the prologue "main" runs "payment".
  IMenu::Delete(g_MessageMenu);
  // Reset() deletes whatever this pointer holds, so it must not keep a menu that is already gone.
  g_MessageMenu = nullptr;
  // The first find left one sword. Starting again from 0 lets the later count show that the
  // paid-out sword was not added as well.
  g_ItemCounts[5] = 0;
  g_Players[0].available = 1;
  g_Players[0].arm = 5;
  g_ScriptVars[VAR_CHAPTER] = 0;
  // 31950 + 120 is 32070, which is cut to 32000, while the message still gives the full price of
  // 120.
  g_ScriptVars[VAR_MONEY] = 31950;
  Run("start:\n sys.FindItem 5\n Yield\n");
  Frame(0);
  EXPECT_FALSE(g_CompareEqual);
  EXPECT_EQ(Var(VAR_MONEY), 32000);
  EXPECT_EQ(GetItemCount(5), 0);
  EXPECT_STREQ(g_MenuMessageText, "Obtained 120 Zel!");
  EXPECT_EQ(g_ScriptDepth, 3);  // the two test scripts and "main"
  IMenu::Delete(g_MessageMenu);
  g_MessageMenu = nullptr;
  // The "payment" script was only started by the previous frame; its SetVar runs in this one,
  // after the message has been removed.
  Frame(0);
  EXPECT_EQ(Var(150), 1);
  // A negative price from the item file leaves the money at 0 at least.
  g_Players[0].body = 7;
  // 10 - 40 is -30, which must end as 0 rather than wrap to a large unsigned amount.
  g_ScriptVars[VAR_MONEY] = 10;
  g_ScriptVars[VAR_CHAPTER] = 2;
  Run("start:\n sys.FindItem 7\n Yield\n");
  Frame(0);
  EXPECT_EQ(Var(VAR_MONEY), 0);
}

TEST_F(ItemScriptTest, UnknownItemsClearEqAndShowNothing) {
  for (const char* line : {"sys.FindItem 77", "sys.HasItem 77"}) {
    Reset();
    // Reset() leaves the flag at 0, so it is set first; otherwise a command that never touched it
    // would pass.
    g_CompareEqual = 1;
    // Both lines log the same text, so the second must not find the entry left by the first.
    ClearLog();
    Run(std::string("start:\n ") + line + "\n Yield\n");
    Frame(0);
    EXPECT_FALSE(g_CompareEqual) << line;
    EXPECT_EQ(g_MessageMenu, nullptr) << line;
    EXPECT_NE(LogText().find("no item 77"), std::string::npos) << line;
  }
}

TEST_F(ItemScriptTest, HasItemCountsOwnedAndWornItems) {
  // sys.HasItem ends the frame, so each Frame() call below runs one of the two. Item 5 is worn but
  // not in the counts; item 6 is in the counts but not worn.
  Run("start:\n sys.HasItem 5\n sys.HasItem 6\n");
  g_Players[1].available = 1;
  g_Players[1].leg = 5;
  Frame(0);
  EXPECT_TRUE(g_CompareEqual);
  g_ItemCounts[6] = 1;
  Frame(0);
  EXPECT_TRUE(g_CompareEqual);
}

TEST_F(ItemScriptTest, SellingInformationPaysOnceForEachNewKind) {
  for (uint16_t& f : g_FriendFlags) f = 0;
  g_FriendFlags[0] = 1;
  // 0x101 still counts as one kind. Index 17 is 16 + 1, so it is recorded as bit 1 of the second
  // information word, giving 2, while index 0 sets bit 0 of the first. Two new kinds at 10 each
  // pay 20.
  g_FriendFlags[17] = 0x101;
  Run("start:\n sys.SellInfo 10\n sys.SellInfo 10\n SetVar 100 1\n");
  Frame(0);
  // Showing a message ends the frame. Had the second sys.SellInfo run as well, it would have found
  // nothing new and left 0 here.
  EXPECT_EQ(Var(VAR_SELECT), 2);
  EXPECT_EQ(Var(VAR_MONEY), 20);
  EXPECT_EQ(Var(VAR_INFOBITS), 1);
  EXPECT_EQ(Var(VAR_INFOBITS + 1), 2);
  EXPECT_STREQ(g_MenuMessageText, "You exchanged 2 information for 20 Zel! ");
  IMenu::Delete(g_MessageMenu);
  g_MessageMenu = nullptr;
  Frame(0);  // nothing new: no message, and the script goes straight on
  EXPECT_EQ(g_MessageMenu, nullptr);
  EXPECT_EQ(Var(VAR_SELECT), 0);
  EXPECT_EQ(Var(100), 1);
}

TEST_F(ScriptTest, JobCountdownFinishesTheJobInProgressAndStartsItsResult) {
  Put("contract", "Work03:\n SetVar 150 3\n Return \"*\"\nWork16:\n SetVar 150 16\n Return \"*\"\n");
  Run("start:\n sys.JobCountdown\n sys.JobCountdown\n Yield\n");
  g_ScriptVars[VAR_JOBWORKING] = 2;
  // 2 in this variable marks the job in progress. Finishing it changes the value to 3 and picks
  // the label "Work03".
  g_ScriptVars[22] = 2;
  Frame(0);
  EXPECT_EQ(Var(VAR_JOBWORKING), 1);
  EXPECT_EQ(g_ScriptDepth, 1);
  Frame(0);
  EXPECT_EQ(Var(22), 3);
  // The countdown reaching 0 starts "contract" on top of the test script, but its commands wait
  // for the next frame.
  EXPECT_EQ(g_ScriptDepth, 2);
  Frame(0);
  EXPECT_EQ(Var(150), 3);
  // No job in progress: the label is made with 16.
  Run("start:\n sys.JobCountdown\n Yield\n");
  // Variable 22 still holds 3 from above, so no job counts as in progress when the countdown runs
  // out.
  g_ScriptVars[VAR_JOBWORKING] = 1;
  Frame(0);
  Frame(0);
  EXPECT_EQ(Var(150), 16);
}

TEST_F(ScriptTest, HandOversThatRefuseLeaveTheScenarioRunning) {
  // A refused battle (no name) reports an error result; a field that does not load keeps the script.
  Run("start:\n sys.Battle 0 \"\"\n sys.EnterField \"m\" 1 2\n SetVar 100 1\n");
  Frame(0);
  EXPECT_EQ(Var(VAR_SELECT), 100);
  Frame(0);
  // Reset() sets the mode to 10, so the 1 was set after it, and the refused field has not replaced
  // it.
  EXPECT_EQ(g_GameMode, 1u);
  EXPECT_EQ(g_ScriptDepth, 1);
  Frame(0);
  EXPECT_EQ(Var(100), 1);
}

TEST_F(ScriptTest, ShatterWithoutRenderingRunsTheLineWipe) {
  g_NoRendering = 1;
  Run("start:\n sys.Shatter\n Yield\n");
  // Cleared after the script has started, so the 300 below must come from the frame that runs
  // sys.Shatter.
  g_TransitionDuration = 0;
  Frame(16);
  EXPECT_EQ(g_TransitionDuration, 300u);
  EXPECT_EQ(g_ShatterTask, nullptr);
  // The setting is global and Reset() does not assign it, so it is put back for the tests that
  // follow.
  g_NoRendering = 0;
}

TEST_F(ScriptTest, StaffRollAndOpeningMovieDoNotStartWhileSkipping) {
  Run("start:\n sys.StaffRoll 0\n sys.OpeningMovie 12\n SetVar 100 1\n");
  // The key must be down before the frame. Both commands normally end it, so reaching SetVar
  // within one frame shows that neither started. The 12 is still stored in the music number
  // variable although no movie plays.
  Ctrl(true);
  Frame(0);
  Ctrl(false);
  EXPECT_EQ(Var(100), 1);
  EXPECT_EQ(Var(VAR_MUSICNO), 12);
  EXPECT_FALSE(g_ClickWait);
}

TEST_F(ScriptTest, MenuSwitchesAndSkippingSwitches) {
  // The first operand picks the entry, 0 load, 1 save and 2 title, and the second switches it on
  // or off. Entry 1 is switched on and then off, so it ends at 0.
  Run("start:\n sys.EnableMenu 0 1\n sys.EnableMenu 1 1\n sys.EnableMenu 2 1\n sys.EnableMenu 1 0\n"
      " sys.ForbidSkip\n Yield\n sys.AllowSkip\n Yield\n");
  g_MenuLoadEnabled = g_MenuSaveEnabled = g_MenuTitleEnabled = 0;
  g_SkipMode = 1;
  Frame(0);
  EXPECT_EQ(g_MenuLoadEnabled, 1u);
  EXPECT_EQ(g_MenuSaveEnabled, 0u);
  EXPECT_EQ(g_MenuTitleEnabled, 1u);
  EXPECT_TRUE(g_ForbidSkip);
  // Forbidding also stops skipping that is already under way, not just later attempts.
  EXPECT_EQ(g_SkipMode, 0u);
  Frame(0);
  EXPECT_FALSE(g_ForbidSkip);
}

TEST_F(ScriptTest, AMeaninglessSubCommandEndsTheFrameAndTheNextGoesOn) {
  // The position has to move past the sub-command even though it does nothing; otherwise the
  // script would stay on it frame after frame.
  Run("start:\n sys 0x06\n SetVar 100 1\n Yield\n");
  Frame(0);
  EXPECT_EQ(Var(100), 0);
  Frame(0);
  EXPECT_EQ(Var(100), 1);
}

}  // namespace

// The interpreter's run loop: waits on the test clock, skipping by dialog skip and Ctrl and its
// prohibition, calls and returns within a frame, the end of a script, variables and
// comparisons at their edges, switches, menus and messages holding the scenario, sound waits,
// missing labels and out-of-range indices.
#include <cstring>

#include "core/messages.h"
#include "media/movie.h"
#include "testkit/avi.h"
#include "testkit/wav.h"
#include "tests/scenario/script_fixture.h"

namespace {

// Runs small scripts written as text: Run starts one as the bottom script, Put stores another
// under a name, and Frame(ms) lets the interpreter go on with that much frame time. Within a
// frame, commands follow one another until something holds the script, such as a wait, an open
// menu, a Yield or a change of game mode. A SetVar placed after a command serves as a marker that
// shows whether the script got past it. Stack, variables and flags are global, so the loops over
// cases call Reset before each Run and set starting values after it.
TEST_F(ScriptTest, WaitsRunOnFrameTimeAndAZeroFrameAdvancesNone) {
  Run("start:\n Wait 5\n SetVar 100 1\n");
  Frame(0);
  EXPECT_EQ(g_WaitTime, 500u);
  Frame(0);  // a frame of 0 ms runs no time off the wait
  EXPECT_EQ(g_WaitTime, 500u);
  // Wait counts tenths of a second, so 5 is 500 ms. 499 leaves 1, and the next frame of 1 ms both
  // ends the wait and runs the SetVar.
  Frame(499);
  EXPECT_EQ(Var(100), 0);
  Frame(1);
  EXPECT_EQ(Var(100), 1);
}

TEST_F(ScriptTest, CtrlMakesAWaitOneMillisecondAndForbiddingSkipStopsThat) {
  Run("start:\n Wait 5\n SetVar 100 1\n sys.ForbidSkip\n Wait 5\n SetVar 101 1\n");
  Ctrl(true);
  Frame(0);
  // Ctrl does not leave the wait out but shortens it to 1 ms, so the frame still ends here.
  EXPECT_EQ(g_WaitTime, 1u);
  Frame(0);  // skipping: the wait is dropped at once in the next frame
  EXPECT_EQ(Var(100), 1);
  EXPECT_EQ(g_WaitTime, 500u);  // skipping forbidden: Ctrl counts for nothing
  Frame(100);
  EXPECT_EQ(g_WaitTime, 400u);
  Ctrl(false);
  g_SkipMode = 1;  // dialog skip is cleared while skipping is forbidden
  Frame(0);
  EXPECT_EQ(g_SkipMode, 0u);
  EXPECT_EQ(g_WaitTime, 400u);
  Frame(400);
  EXPECT_EQ(Var(101), 1);
}

TEST_F(ScriptTest, DialogSkipTurnsPagesAndClickWaitsHoldOtherwise) {
  Run("start:\n \"Hello.\"\n WaitClick\n SetVar 100 1\n");
  Frame(16);
  EXPECT_TRUE(g_ClickWait);
  EXPECT_TRUE(g_MessageShown);
  Frame(1000);
  EXPECT_EQ(Var(100), 0);
  // A full second did not end the click wait, as it has no time limit. Dialog skip does end it,
  // turns the page and lets the script run on in the same frame.
  g_SkipMode = 1;
  Frame(16);
  EXPECT_FALSE(g_ClickWait);
  EXPECT_EQ(g_MessagePos, -1);
  EXPECT_EQ(Var(100), 1);
}

TEST_F(ScriptTest, CallAndReturnStarResumeAfterTheCallInTheSameFrame) {
  Put("sub", "entry:\n SetVar 100 5\n Return \"*\"\n");
  Run("start:\n Call \"sub\" \"entry\"\n AddVar 100 1\n Call \"*\" \"own\"\n Yield\nown:\n AddVar 100 10\n Return \"*\"\n");
  Frame(16);
  // "sub" sets 5, the line after the call adds 1 and "own" adds 10, which makes 16. A file name of
  // "*" calls a label of the running script itself.
  EXPECT_EQ(Var(100), 16);
  EXPECT_EQ(g_ScriptDepth, 1);
  EXPECT_EQ(g_GameMode, 1u);
}

TEST_F(ScriptTest, TheEndOfAScriptRestoresTheModeAndTheBottomScriptsEndQuits) {
  Put("sub", "entry:\n SetVar 100 1\n");
  Run("start:\n Yield\n SetVar 101 1\n");
  g_GameMode = 3;  // as a battle would start an event script
  ASSERT_TRUE(Start("sub", "entry"));
  Frame(16);
  EXPECT_EQ(Var(100), 1);
  // Starting "sub" saved mode 3, and its end puts that back. The bottom script does not go on in
  // mode 3, so its Yield is still to come.
  EXPECT_EQ(g_GameMode, 3u);
  EXPECT_EQ(g_ScriptDepth, 1);
  // The scenario runs in mode 1, so the test sets it back by hand before the bottom script can
  // continue.
  g_GameMode = 1;
  Frame(16);  // the Yield
  Frame(16);
  EXPECT_EQ(Var(101), 1);
  EXPECT_EQ(s_destroys, 1);
  EXPECT_EQ(g_ScriptDepth, 0);
}

TEST_F(ScriptTest, ReturnFromTheBottomScriptQuitsAndAnotherModeEndsTheFrame) {
  Put("sub", "entry:\n Return \"back\"\n");
  Run("start:\n Call \"sub\" \"entry\"\n SetVar 100 1\nback:\n SetVar 101 1\n Return \"*\"\n");
  Frame(16);
  // Return with a label resumes the caller at that label instead of after the call, so the SetVar
  // of 100 is jumped over. The Return "*" that follows has no caller left and quits.
  EXPECT_EQ(Var(100), 0);
  EXPECT_EQ(Var(101), 1);
  EXPECT_EQ(s_destroys, 1);
  // A script the field started returns to mode 8 and the frame ends there.
  Run("start:\n Yield\n");
  g_GameMode = 8;
  Put("ev", "e:\n Return \"*\"\n SetVar 102 1\n");
  ASSERT_TRUE(Start("ev", "e"));
  Frame(16);
  EXPECT_EQ(g_GameMode, 8u);
}

// The command runs with start in variable 100, and expect is what 100 holds afterwards.
struct VarCase {
  const char* code;
  int start;
  int expect;
};

TEST_F(ScriptTest, VariableArithmeticFloorsAtZeroAndKeepsSixteenBits) {
  // Going below zero stops at 0, as in 3 - 10, while going above 65535 keeps the low 16 bits:
  // 65535 + 1 gives 0, and 65535 + 2 = 65537 gives 1. Subtracting -1 from 65535 wraps in the same
  // way, and setting -1 stores 65535.
  const VarCase cases[] = {
      {"AddVar 100 -10", 3, 0},    {"AddVar 100 1", 65535, 0},   {"SubVar 100 5", 3, 0},
      {"SubVar 100 -1", 65535, 0}, {"AddVarVar 100 101", 65535, 1}, {"SubVarVar 100 101", 0, 0},
      {"CopyVar 100 101", 9, 2},   {"SetVar 100 65535", 0, 65535}, {"SetVar 100 -1", 0, 65535},
  };
  for (const VarCase& c : cases) {
    Reset();
    Run(std::string("start:\n ") + c.code + "\n Yield\n");
    g_ScriptVars[100] = static_cast<WORD>(c.start);
    // Commands starting with Sub or Set get 1 as their second operand and the others get 2, so
    // SubVarVar tries 0 - 1 and CopyVar copies a 2.
    g_ScriptVars[101] = c.code[0] == 'S' && c.code[3] == 'V' ? 1 : 2;
    Frame(0);
    EXPECT_EQ(Var(100), c.expect) << c.code;
  }
}

// v goes into variable 100 while 101 holds 7; eq and lt are the two flags expected after the
// command.
struct CmpCase {
  const char* code;
  int v;
  bool eq, lt;
};

TEST_F(ScriptTest, ComparisonsTakeTheVariableUnsignedAndTheConstantSigned) {
  // 65535 against the constant -1 is neither equal nor less, though the two share the same 16
  // bits. Between variables both sides are unsigned, so 7 is less than 65535.
  const CmpCase cases[] = {
      {"CmpVar 100 -1", 65535, false, false}, {"CmpVar 100 5", 5, true, false},
      {"CmpVar 100 6", 5, false, true},       {"CmpVarVar 100 101", 65535, false, false},
      {"CmpVarVar 101 100", 65535, false, true},
  };
  for (const CmpCase& c : cases) {
    Reset();
    Run(std::string("start:\n ") + c.code + "\n Yield\n");
    g_ScriptVars[100] = static_cast<WORD>(c.v);
    g_ScriptVars[101] = 7;
    Frame(0);
    EXPECT_EQ(g_CompareEqual, c.eq) << c.code;
    EXPECT_EQ(g_CompareLess, c.lt) << c.code;
  }
}

TEST_F(ScriptTest, ConditionalJumpsFollowTheFlags) {
  Run("start:\n CmpVar 100 3\n GotoEq \"eq\"\n SetVar 101 1\neq:\n GotoLt \"lt\"\n SetVar 102 1\nlt:\n"
      " GotoGe \"ge\"\n SetVar 103 1\nge:\n GotoNe \"end\"\n SetVar 104 1\nend:\n Yield\n");
  // 3 equals 3, so GotoEq and GotoGe jump over their markers while GotoLt and GotoNe fall through
  // to theirs. One CmpVar serves all four jumps, so the flags must survive jumps and SetVar.
  g_ScriptVars[100] = 3;
  Frame(0);
  EXPECT_EQ(Var(101), 0);
  EXPECT_EQ(Var(102), 1);
  EXPECT_EQ(Var(103), 0);
  EXPECT_EQ(Var(104), 1);
}

TEST_F(ScriptTest, SwitchJumpsByTheChoiceResultAndNowhereAtCountOrStar) {
  const struct {
    int select;
    int expect;
  } cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}};
  for (const auto& c : cases) {
    Reset();
    // Result 0 goes to "one" and 1 to "two". Result 2 picks "*" and 3 equals the number of labels;
    // both go on with the next command.
    Run("start:\n Switch \"one\" \"two\" \"*\"\n Yield\none:\n SetVar 100 1\n Yield\ntwo:\n SetVar 100 2\n Yield\n");
    g_ScriptVars[VAR_SELECT] = static_cast<WORD>(c.select);
    Frame(0);
    EXPECT_EQ(Var(100), c.expect) << c.select;
  }
}

TEST_F(ScriptTest, AMissingLabelIsLoggedAndTheScriptGoesOnAfterTheCommand) {
  Run("start:\n Goto \"nowhere\"\n SetVar 100 1\n Switch \"gone\"\n SetVar 101 1\n Call \"t\" \"gone\"\n"
      " SetVar 102 1\n Jump \"t\" \"gone\"\n SetVar 103 1\n Jump \"absent\" \"x\"\n SetVar 104 1\n"
      " sys.ReturnTo \"gone\"\n SetVar 105 1\n Yield\n");
  ClearLog();
  Frame(0);
  // A marker follows each failing command, so all six being set shows that none of them stopped or
  // moved the script.
  for (int v = 100; v <= 105; ++v) EXPECT_EQ(Var(v), 1) << v;
  EXPECT_EQ(g_ScriptDepth, 1);
  const std::string log = LogText();
  EXPECT_NE(log.find("label nowhere is not found"), std::string::npos) << log;
  EXPECT_NE(log.find("label gone is not found"), std::string::npos) << log;
  EXPECT_NE(log.find("absent at x did not start"), std::string::npos) << log;
  EXPECT_NE(log.find("no caller to return to"), std::string::npos) << log;
}

TEST_F(ScriptTest, JumpReplacesTheScriptAndReturnToGoesBackToACallersLabel) {
  Put("other", "there:\n SetVar 100 1\n sys.ReturnTo \"back\"\n SetVar 101 1\n");
  // Jump puts "other" in the place of "x" on the stack, so its caller is still the bottom script.
  // ReturnTo therefore finds "back" there, and the line after the Call never runs.
  Put("x", "y:\n Jump \"other\" \"there\"\n");
  Run("start:\n Call \"x\" \"y\"\n SetVar 102 1\n Yield\nback:\n SetVar 103 1\n Yield\n");
  Frame(0);
  EXPECT_EQ(Var(100), 1);
  EXPECT_EQ(Var(101), 0);
  EXPECT_EQ(Var(102), 0);
  EXPECT_EQ(Var(103), 1);
  EXPECT_EQ(g_ScriptDepth, 1);
}

TEST_F(ScriptTest, IndicesOutsideTheVariablesReadZeroAndWriteNothing) {
  Run("start:\n SetVar 512 9\n SetVar -1 9\n CopyVar 100 600\n CmpVar 700 0\n sys.MarkInfo 69\n"
      " sys.FieldAddEventEx 1 2 900 0\n sys.FieldAddEventEx 1 2 20 16\n sys.StaffRoll 1000\n");
  // The 5 makes the read visible: copying from variable 600, which does not exist, has to
  // overwrite it with 0. CmpVar 700 0 comes out equal for the same reason.
  g_ScriptVars[100] = 5;
  ClearLog();
  Frame(0);
  EXPECT_EQ(Var(100), 0);
  EXPECT_TRUE(g_CompareEqual);
  const std::string log = LogText();
  for (const char* what : {"no variable 512", "no variable -1", "no variable 600", "no variable 700",
                           "no creature kind 69", "no variable 900", "or bit 16", "no variable 1000"})
    EXPECT_NE(log.find(what), std::string::npos) << what << "\n" << log;
}

TEST_F(ScriptTest, MenusAndMessagesHoldTheScenarioAndItsWaits) {
  Run("start:\n sys.MessageBox \"Note\"\n Wait 2\n SetVar 100 1\n");
  Frame(16);
  ASSERT_NE(g_MessageMenu, nullptr);
  EXPECT_STREQ(g_MenuMessageText, "Note");
  Frame(1000);
  EXPECT_EQ(g_WaitTime, 0u);  // the wait has not even begun
  // The test closes the box itself and also clears the pointer, since an open menu is what holds
  // the scenario.
  IMenu::Delete(g_MessageMenu);
  g_MessageMenu = nullptr;
  Frame(16);
  EXPECT_EQ(g_WaitTime, 200u);
  MenuItem row;
  char text[] = "row";
  MenuItem_InitText(&row, text);
  g_ScriptMenu = IMenu::New(g_hWndMain, 10, 10, 5, 1, 1, &row, [](IMenu*, int, int, UINT_PTR) -> BOOL { return 1; });
  ASSERT_NE(g_ScriptMenu, nullptr);
  Frame(500);
  // The menu opened in the middle of a wait, and a frame of 500 ms took nothing off the 200 that
  // were left.
  EXPECT_EQ(g_WaitTime, 200u);
  IMenu::Delete(g_ScriptMenu);
  g_ScriptMenu = nullptr;
  Frame(200);
  EXPECT_EQ(Var(100), 1);
}

TEST_F(ScriptTest, WaitSoundEndsWhenTheSoundStopsOrTheTimeRunsOut) {
  ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  // 4410 samples at 44100 a second last 100 ms, far less than the 5000 ms of WaitSound 50.
  ASSERT_TRUE(testkit::PutGameFile("sound/beep.wav", testkit::WavBytes(testkit::RampSamples(4410, 1, 7), 1, 44100)));
  Run("start:\n Sound \"beep\"\n WaitSound 50\n SetVar 100 1\n Sound \"+beep\"\n WaitSound 3\n SetVar 101 1\n");
  Frame(0);
  ASSERT_NE(g_ScriptSound, nullptr);
  EXPECT_TRUE(g_WaitForSound);
  EXPECT_EQ(g_WaitTime, 5000u);
  // Twenty rounds of 16 ms come to 320 ms, so the time limit of 5000 cannot be what ends this
  // wait.
  for (int i = 0; i < 20 && Var(100) == 0; ++i) {
    Wait(16);
    Frame(16);
  }
  EXPECT_EQ(Var(100), 1);  // the 100 ms sound ended the 5 s wait
  EXPECT_TRUE(g_WaitForSound);
  Wait(200);
  Frame(200);
  EXPECT_EQ(Var(101), 0);  // the looping sound holds the wait until its 300 ms are over
  Frame(100);
  EXPECT_EQ(Var(101), 1);
  EXPECT_EQ(g_ScriptSound, nullptr);
  EXPECT_FALSE(g_WaitForSound);
}

TEST_F(ScriptTest, ChoicesOutsideOneToFiveOpenNothing) {
  Run("start:\n.count 6\n Choice \"a\" \"b\" \"c\" \"d\" \"e\" \"f\"\n SetVar 100 1\n");
  // The 9 is there to be overwritten: a refused choice still writes 0 to VAR_SELECT.
  g_ScriptVars[VAR_SELECT] = 9;
  ClearLog();
  Frame(0);
  EXPECT_EQ(Var(VAR_SELECT), 0);
  EXPECT_EQ(g_ScriptMenu, nullptr);
  EXPECT_NE(LogText().find("a choice of 6 rows"), std::string::npos);
  Frame(0);
  EXPECT_EQ(Var(100), 1);  // all six strings were read
}

TEST_F(ScriptTest, RegistryValuesOfTheScenarioButNotOfTheEngine) {
  RegWriteDword("Main", "SoundVolume", 80);
  RegWriteDword("Main", "Cleared", 0x12345);
  Run("start:\n RegLoad \"Cleared\"\n SetVar 100 42\n RegSave \"Done\" 100\n RegSave \"soundvolume\" 100\n"
      " RegSave \"SafetyQuit\" 100\n RegSave \"WindowRect\" 100\n Yield\n");
  Frame(0);
  // A script variable holds 16 bits, so 0x12345 arrives as 0x2345.
  EXPECT_EQ(Var(VAR_SELECT), 0x2345);
  EXPECT_EQ(RegReadDword("Main", "Done"), 42u);
  // The refusal ignores case: "soundvolume" does not replace the stored 80 with 42.
  EXPECT_EQ(RegReadDword("Main", "SoundVolume"), 80u);
  EXPECT_EQ(RegReadDword("Main", "SafetyQuit"), 0u);
  EXPECT_EQ(RegReadDword("Main", "WindowRect"), 0u);
}

TEST_F(ScriptTest, AMovieThatDoesNotOpenDoesNotStopTheScenario) {
  Run("start:\n Movie \"absent\" 0 0\n SetVar 100 1\n");
  Frame(16);
  // A failed open must leave this at 0, since no movie would be there to end the hold.
  EXPECT_EQ(g_ModalCount, 0);
  Frame(16);
  EXPECT_EQ(Var(100), 1);
}

TEST_F(ScriptTest, ThePlayClockCountsTenthsOfASecond) {
  Run("start:\n Wait 100\n");
  Frame(250);
  Frame(1000);
  EXPECT_EQ(g_PlayClock, 1250u);
  // 250 + 1000 = 1250 ms is 12.5 tenths, and the fraction is dropped.
  EXPECT_EQ(Var(VAR_SYNC), 12);
}

TEST_F(ScriptTest, AScriptThatNeverEndsAFrameStillLetsTheFrameEnd) {
  Run("start:\n AddVar 100 1\n Goto \"start\"\n");
  ClearLog();
  Frame(16);
  EXPECT_EQ(Var(100), 5000);  // two commands an item each, 10,000 items a frame
  Frame(16);
  // The second frame carries on where the limit cut the first and adds another 5000.
  EXPECT_EQ(Var(100), 10000);
  EXPECT_NE(LogText().find("without ending a frame"), std::string::npos);
}

TEST_F(ScriptTest, AMovieThatOpensHoldsTheScenarioUntilItIsClosed) {
  AVI_Init();
  ASSERT_TRUE(testkit::WriteAvi(testkit::GameDir() + "/movie/m.avi", testkit::AviOptions{}));
  Run("start:\n Movie \"m\" 0 0\n SetVar 100 1\n");
  Frame(16);
  ASSERT_NE(g_ScriptMovie.stream, nullptr);
  EXPECT_EQ(g_ModalCount, 1);
  EXPECT_FALSE(g_ClickWait);
  Frame(5000);
  EXPECT_EQ(Var(100), 0);
  AVI_Close(&g_ScriptMovie);  // as the movie's end does
  g_ModalCount = 0;
  Frame(16);
  EXPECT_EQ(Var(100), 1);
  AVI_Exit();
}

TEST_F(ScriptTest, TheTeamAndGrowthScreensShowTheirSpritesAndHint) {
  Run("start:\n Wait 10\n");
  g_TeamScreenOpen = 1;
  Frame(16);
  ASSERT_NE(g_TeamHint, 0u);
  EXPECT_STREQ(g_MenuMessageText, g_MessageText[60]);
  // For the team screen g_TeamHint holds the menu's pointer as a number, so it is cast back to be
  // deleted.
  IMenu::Delete(reinterpret_cast<IMenu*>(g_TeamHint));
  g_TeamHint = 0;
  g_TeamScreenOpen = 0;
  g_GrowthScreenOpen = 1;
  g_TransitionKind = 2;  // not while a transition runs
  Frame(16);
  EXPECT_EQ(g_TeamHint, 0u);
  g_TransitionKind = 0;
  Frame(16);
  // For the growth screen the hint is just a mark of 1, not a pointer, so it is reset below
  // without a delete.
  EXPECT_EQ(g_TeamHint, 1u);
  g_GrowthScreenOpen = 0;
  g_TeamHint = 0;
}

}  // namespace

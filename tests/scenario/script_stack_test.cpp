// Script files and the stack: pushing at labels (case, duplicates, misses), the 40-frame limit,
// the null path, refused and hostile files, the readers' bounds and the engine reset.
#include <cstring>

#include "tests/scenario/script_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(ScriptTest, LabelsMatchWithoutCaseAndTheFirstOfTwoWins) {
  const char* source = "Load:\n Yield\nlater:\n Yield\n.label load 0\n";
  Put("t", source);
  const Bytes bytes = testkit::Script(source);
  g_SkipMode = 1;
  g_MessagePos = 3;
  g_GameMode = 7;
  ASSERT_TRUE(Start("t", "LOAD"));
  // The directory: magic, "Load" + 5, "later" + 5, "load" + 5, its end: the code starts at 25.
  EXPECT_EQ(Pos(), 4u + 9 + 10 + 9 + 1);
  EXPECT_EQ(g_ScriptDepth, 1);
  EXPECT_EQ(g_GameMode, 1u);
  EXPECT_EQ(g_SkipMode, 0u);
  EXPECT_EQ(g_MessagePos, 0);
  EXPECT_EQ(ScriptTop()->savedMode, 7);
  EXPECT_EQ(ScriptTop()->size, bytes.size());
  EXPECT_TRUE(GotoLabel("LATER"));
  EXPECT_EQ(Pos(), 4u + 9 + 10 + 9 + 1 + 2);
}

TEST_F(ScriptTest, AMissingLabelDropsTheFileAndGotoStopsOnTheDirectoryEnd) {
  Put("t", "a:\n Yield\n");
  ASSERT_TRUE(Start("t", "a"));
  g_GameMode = 4;
  EXPECT_FALSE(Start("t", "b"));
  EXPECT_EQ(g_ScriptDepth, 1);
  EXPECT_EQ(g_GameMode, 4u);
  EXPECT_FALSE(GotoLabel("b"));
  EXPECT_EQ(Pos(), 4u + 6);  // on the zero byte after the one entry
  EXPECT_EQ(LogText().find("ExecScript"), std::string::npos) << LogText();
}

TEST_F(ScriptTest, FortyFramesAreTheLimitAndAFullStackLogs) {
  Put("t", "start:\n Yield\n");
  for (int i = 0; i < SCRIPT_STACK_SIZE; ++i) ASSERT_TRUE(Start("t", "start")) << i;
  ClearLog();
  ScriptTop()->position = 9;
  EXPECT_FALSE(Start("t", "start"));
  EXPECT_EQ(g_ScriptDepth, SCRIPT_STACK_SIZE);
  EXPECT_EQ(Pos(), 9u);
  EXPECT_NE(LogText().find("stack is full"), std::string::npos);
}

TEST_F(ScriptTest, ANullPathLoadsTheTopFileAgainIntoItsOwnBuffer) {
  EXPECT_FALSE(ExecScript(nullptr, "start"));
  Run("start:\n Yield\n Yield\nsecond:\n Yield\n");
  const uint32_t first = Pos() + 2;
  ScriptTop()->position = first;
  ASSERT_TRUE(ExecScript(nullptr, "second"));
  EXPECT_EQ(g_ScriptDepth, 2);
  EXPECT_NE(g_ScriptStack[0].buffer, g_ScriptStack[1].buffer);
  EXPECT_STREQ(g_ScriptStack[0].path, g_ScriptStack[1].path);
  ScriptPopFrame();
  EXPECT_EQ(Pos(), first);
}

TEST_F(ScriptTest, FilesWithoutTheMagicAreRefused) {
  const Bytes cases[] = {{'B', 'S', 'F'}, {'B', 'S', 'F', '0', 'a', 0, 4, 0, 0, 0, 0},
                         {'b', 'S', 'F', '1', 0}, {'B', 'S', 'F', '1' ^ 0x80, 0}};
  for (const Bytes& bytes : cases) {
    ClearLog();
    ASSERT_TRUE(testkit::PutGameFile("script/bad.scr", bytes));
    EXPECT_FALSE(Start("bad", "a"));
    EXPECT_EQ(g_ScriptDepth, 0);
    EXPECT_NE(LogText().find("script:ExecScript:: Illegal file."), std::string::npos);
  }
  ClearLog();
  EXPECT_FALSE(Start("absent", "a"));
  EXPECT_NE(LogText().find("script:ExecScript:: "), std::string::npos);
  EXPECT_NE(LogText().find("absent.scr is not found."), std::string::npos);
}

// Directories that no label can be found in, or whose entries point nowhere.
TEST_F(ScriptTest, HostileDirectoriesFindNoLabel) {
  const char* const sources[] = {
      "Yield\n",                         // no labels at all
      ".label a 9999\n Yield\n",         // an offset past the end
      ".nodirend\n",                     // the file ends where the directory should
      ".label a 30\n.nodirend\n",        // an entry, then the end of the file
  };
  for (const char* source : sources) {
    ASSERT_TRUE(testkit::PutGameFile("script/bad.scr", testkit::Script(source))) << source;
    EXPECT_FALSE(Start("bad", "a")) << source;
    EXPECT_EQ(g_ScriptDepth, 0);
  }
  // A name that runs off the file.
  ASSERT_TRUE(testkit::PutGameFile("script/bad.scr", Bytes{'B', 'S', 'F', '1', 'a', 'b'}));
  EXPECT_FALSE(Start("bad", "ab"));
  // An offset at exactly the end names no code either, and a later entry of the name still can.
  Put("t", ".label a 999\nstart:\n \"x\"\n.label a 1\n");
  EXPECT_TRUE(Start("t", "a"));
  EXPECT_EQ(Pos(), 1u);
}

TEST_F(ScriptTest, ReadersStopAtTheEndOfTheFile) {
  Run("start:\n.bytes 0x34 0x12 0x78 0x56 0x34 0x12 0x41 0x42 0 0x43\n");
  EXPECT_EQ(ScriptReadWord(), 0x1234);
  EXPECT_EQ(ScriptReadLong(), 0x12345678);
  EXPECT_STREQ(ScriptReadString(), "AB");
  EXPECT_FALSE(ScriptOperandFault());
  ClearLog();
  EXPECT_STREQ(ScriptReadString(), "");  // "C" has no terminator
  EXPECT_TRUE(ScriptOperandFault());
  EXPECT_EQ(Pos(), ScriptTop()->size);
  EXPECT_EQ(ScriptReadLong(), 0);
  EXPECT_EQ(ScriptReadWord(), 0);
  EXPECT_NE(LogText().find("ends inside a command"), std::string::npos);
}

TEST_F(ScriptTest, ResetEmptiesTheStackAndTheEngineFlagsButKeepsTheVariables) {
  Run("start:\n Yield\n");
  ASSERT_TRUE(Start("t", "start"));
  g_ScriptVars[100] = 7;
  g_ForbidSkip = g_ClickWait = g_WaitForSound = 1;
  g_WaitTime = 500;
  g_ModalCount = 2;
  g_ScreenFadeKind = 6;
  g_TransitionKind = 1;
  g_MessagePos = 2;
  std::strcpy(g_SpeakerName, "Someone");
  ResetScriptEngine();
  EXPECT_EQ(g_ScriptDepth, 0);
  EXPECT_EQ(Var(100), 7);
  EXPECT_FALSE(g_ForbidSkip || g_ClickWait || g_WaitForSound || g_WaitTime || g_ModalCount || g_ScreenFadeKind ||
               g_TransitionKind || g_MessagePos || g_SpeakerName[0]);
}

// Damaged scripts stop with a log line: operands and texts that run off the file end the script
// as its end of file does; refused files never start.
TEST_F(ScriptTest, HostileScriptsStopWithALogLine) {
  const struct {
    const char* source;
    const char* label;
    const char* logged;
  } cases[] = {
      {"start:\n SetVar 100 1\n.bytes 0x13 0x00 0x05\n", "start", "ends inside a command"},
      {"start:\n SetVar 100 1\n.bytes 0x0C\n", "start", "ends inside a command"},
      {"start:\n SetVar 100 1\n.bytes 0x0C 0x00\n.open \"label\"\n", "start", "ends inside a command"},
      {"start:\n SetVar 100 1\n.open \"An unterminated text\"\n", "start", "ends inside a command"},
      {"start:\n SetVar 100 1\n.count 9\n Switch \"a\" \"b\"\n", "start", "ends inside a command"},
      {"start:\n SetVar 100 1\n Background \"*o\" 1 2\n.label mid 40\n", "mid", "ends inside a command"},
      {".magic \"BSF2\"\nstart:\n SetVar 100 1\n", "start", "Illegal file."},
      {".nodirend\n.label start 5\n", "start", nullptr},
  };
  for (const auto& c : cases) {
    Reset();
    ClearLog();
    ASSERT_TRUE(testkit::PutGameFile("script/bad.scr", testkit::Script(c.source))) << c.source;
    g_GameMode = 1;
    if (Start("bad", c.label)) {
      for (int i = 0; i < 4 && g_ScriptDepth > 0; ++i) Frame(16);
      EXPECT_EQ(g_ScriptDepth, 0) << c.source;
      EXPECT_EQ(s_destroys, 1) << c.source;  // the bottom script's end ends the game
      s_destroys = 0;
    }
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.source << "\n" << LogText();
    }
  }
}

}  // namespace

// The battle set-up through the frame routine: a script's battle reaches command input, names,
// failures by file, the drop, the colour scale, the party slots, fallen members, the event
// scripts.
#include "tests/battle/battle_game_fixture.h"

#include <cstring>
#include <filesystem>

#include "battle/screen/stage_gadgets.h"
#include "core/log.h"
#include "core/util.h"
#include "media/sprite.h"
#include "battle/screen/status_gadgets.h"
#include "testkit/app_png.h"
#include "testkit/game_data.h"

namespace {

// The fixture collects the modes in s_modes as the battle enters them. RunUntil gives a frame
// count, or a negative number when its condition is not met within the limit, so a set-up that
// hangs fails here and prints its log.
TEST_F(BattleGameTest, AScriptsBattleReachesCommandInputInBoundedFrames) {
  Start();
  const int frames = RunUntil([] { return InMode(BATTLE_MODE_COMMAND); }, 1000);
  ASSERT_GE(frames, 0) << testkit::ReadLog();
  // The drop lasts 880 ms, the camera then settles and the banner plays: about five seconds.
  EXPECT_LT(frames, 600);
  // A picture of the screen is written only when this environment variable names a directory; a
  // normal run skips it.
  if (const char* dir = getenv("QUILLON_DEBUG_DUMP")) DumpBack(std::string(dir) + "/command.png");
  EXPECT_EQ(g_GameMode, (DWORD)MODE_BATTLE);
  // Command input offers Load and Return to Title again, never Save.
  EXPECT_EQ(g_MenuLoadEnabled, 1u);
  EXPECT_EQ(g_MenuTitleEnabled, 1u);
  EXPECT_EQ(g_MenuSaveEnabled, 0u);
  // The whole list is compared, so a mode entered twice or out of order fails as well as a missing
  // one.
  EXPECT_EQ(s_modes, (std::vector<int>{BATTLE_MODE_SETUP, BATTLE_MODE_TURN_START, BATTLE_MODE_COMMAND}));
  EXPECT_STREQ(g_BattleObject->name, testkit::kBattleName);
  EXPECT_EQ(g_BattleObject->turnCount, 1);
  // Two players, the summon slot, two enemies; every sprite landed and standing.
  ASSERT_EQ(g_BattleObject->unitCount, 5);
  // Index 2 is left out because the summon slot has no sprite yet, and the checks below would read
  // through a null pointer.
  for (int i : {0, 1, 3, 4}) {
    ASSERT_NE(Unit(i)->sprite, nullptr) << i;
    EXPECT_STREQ(Unit(i)->sprite->GetAnimName(), "STAND") << i;
    EXPECT_EQ(Unit(i)->sprite->GetAlpha(), 255) << i;
    EXPECT_EQ(Unit(i)->sprite->worldPos.y, Unit(i)->position.y) << i;
  }
  EXPECT_EQ(Unit(2)->sprite, nullptr);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

}  // namespace

namespace {

// ExecuteBattle is called directly here, without a script. Only the last extension is cut, so
// "field.part.dat" keeps "field.part". The name ".dat" is accepted although nothing of it is left
// to store, while a name given as empty or null is refused and creates no battle object.
TEST_F(BattleGameTest, TheNameDropsItsExtensionAndASecondBattleIsRefused) {
  Open(32);
  struct {
    const char* given;
    const char* stored;
  } cases[] = {{"field.part.dat", "field.part"}, {"plain", "plain"}, {".dat", ""}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ExecuteBattle(0, c.given)) << c.given;
    EXPECT_STREQ(g_BattleObject->name, c.stored);
    EXPECT_FALSE(ExecuteBattle(0, "another"));
    EXPECT_STREQ(g_BattleObject->name, c.stored);
    // Each pass must end its battle, because the next ExecuteBattle would otherwise be refused
    // like "another" above.
    EXPECT_TRUE(EndBattle(0, BATTLE_KEEP_SELECT));
  }
  EXPECT_FALSE(ExecuteBattle(0, ""));
  EXPECT_FALSE(ExecuteBattle(0, nullptr));
  EXPECT_EQ(g_BattleObject, nullptr);
}

// One file damaged in one way: taken away when missing is true, present but unusable when it is
// false.
struct FileCase {
  testkit::BattleFile file;
  bool missing;
  const char* logLine;  // null: the battle goes on without it
};

// The log lines are searched for as plain text, so a change in a message's wording has to be
// repeated here. The last three files are optional: without them the battle still gets past its
// set-up.
const FileCase kFileCases[] = {
    {testkit::BattleFile::Item, true, "Failed load item."},
    {testkit::BattleFile::BattleData, true, "Failed load battle data."},
    {testkit::BattleFile::MapInfo, true, "Failed load mapinfo."},
    {testkit::BattleFile::MapInfo, false, "Failed load mapinfo."},
    {testkit::BattleFile::Encounter, true, "Failed load field."},
    {testkit::BattleFile::Encounter, false, "Failed load field."},
    {testkit::BattleFile::StageMap, true, "Failed load map."},
    {testkit::BattleFile::StageMap, false, "Failed load map."},
    {testkit::BattleFile::PlayerSprite, true, "Failed load sprite. (1:1:race1)"},
    {testkit::BattleFile::EnemySprite, false, "Failed load sprite. (21:21:race21)"},
    {testkit::BattleFile::Fight, true, nullptr},
    {testkit::BattleFile::SystemSprite, true, nullptr},
    {testkit::BattleFile::Smoke, true, nullptr},
};

class BattleFileTest : public BattleGameTest, public testing::WithParamInterface<FileCase> {
 protected:
  // The empty body lets the fixture be a concrete class; TEST_P derives its own class from it and
  // overrides the body with the test.
  void TestBody() override {}
};

// The player records are copied just before the battle starts and compared after it has failed, so
// a set-up that gives up halfway must not have changed the party. A file without a log line has to
// let the battle reach its first turn instead.
TEST_P(BattleFileTest, AMissingOrBadFileEndsTheSetUpWithTheErrorResult) {
  const FileCase& c = GetParam();
  PlayerRecord before[PLAYER_COUNT];
  g_NoRendering = 1;  // cheaper frames: the stage is drawn once
  StartWithParty(testkit::BattleGameSpec(), [&] {
    g_Players[0].hp = 55;
    // The tables are loaded by their first user: here the battle loads the item tables itself.
    FreeItemTables();
    ASSERT_TRUE(testkit::BreakBattleFile(c.file, c.missing));
    // Copied after the HP edit, so the 55 is part of what must survive.
    std::memcpy(before, g_Players, sizeof before);
  });
  Frame();  // the script starts the battle
  // Stops at either outcome. The null test comes first, so InMode is not asked once the battle is
  // gone.
  ASSERT_GE(RunUntil([] { return !g_BattleObject || !InMode(BATTLE_MODE_SETUP); }, 1000), 0);
  const std::string log = testkit::ReadLog();
  if (c.logLine) {
    EXPECT_EQ(g_BattleObject, nullptr);
    EXPECT_EQ(Var(VAR_SELECT), BATTLE_ERROR);
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    EXPECT_NE(log.find("Failed initialize."), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(before, g_Players, sizeof before), 0);
    EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  } else {
    // The turn start may already have handed over to command input when the condition is looked
    // at, so both modes count as success.
    EXPECT_TRUE(InMode(BATTLE_MODE_TURN_START) || InMode(BATTLE_MODE_COMMAND));
    EXPECT_EQ(log.find("Failed initialize."), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BattleFileTest, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& i) {
                           // GoogleTest takes no spaces in a parameter name, hence the
                           // underscores. The suffix keeps names unique, since MapInfo, Encounter
                           // and StageMap each appear both missing and bad.
                           std::string name = testkit::BattleFileName(i.param.file);
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name + (i.param.missing ? "_missing" : "_bad");
                         });

// Sprites start 11 units up and fall one unit in 80 ms: 11 * 80 = 880 ms in all. The first battle
// measures a single frame of 33 ms, which is 33 / 80 = 0.4125 units; the second follows the fall
// down to the landing.
TEST_F(BattleGameTest, TheDropAdds16AlphaIn33MsAndLandsFrom11In880Ms) {
  Start();
  ASSERT_GE(RunUntil([] { return InSetupState(4); }), 0);
  BattleUnit* u = Unit(0);
  ASSERT_NE(u->sprite, nullptr);
  EXPECT_EQ(u->sprite->GetAlpha(), 0);
  EXPECT_FLOAT_EQ(u->sprite->worldPos.y, u->position.y + 11.0f);
  Frame(33);
  EXPECT_EQ(u->sprite->GetAlpha(), 16);
  EXPECT_EQ(SetupRecord()->dropTime, 1u);
  EXPECT_NEAR(u->sprite->worldPos.y, u->position.y + 11.0f - 33.0f / 80.0f, 1e-4);
  // A new battle is needed, because the 33 ms already spent would shift the frame count below.
  TearDown();
  SetUp();

  Start();
  ASSERT_GE(RunUntil([] { return InSetupState(4); }), 0);
  u = Unit(0);
  // 54 frames of 16 ms are 864 ms, or 10.8 units, which leaves 0.2 to fall.
  Frames(54);
  EXPECT_NEAR(u->sprite->worldPos.y - u->position.y, 0.2f, 1e-3);
  EXPECT_EQ(u->sprite->user, 1u);
  Frame();
  // Frame 55 completes the 880 ms and brings the sprite to the ground; the change to landing
  // follows one frame later.
  EXPECT_NEAR(u->sprite->worldPos.y, u->position.y, 0.005f);
  Frame();
  EXPECT_EQ(u->sprite->user, 2u);  // landing
  EXPECT_STREQ(u->sprite->GetAnimName(), "LANDING");
  EXPECT_GE(SmokeGadget_Count(), 1);
}

TEST_F(BattleGameTest, TheColourScaleRisesInTheDropOnlyWithRealTimeRendering) {
  for (bool realTime : {true, false}) {
    SCOPED_TRACE(realTime);
    g_NoRendering = realTime ? 0 : 1;
    Start();
    ASSERT_GE(RunUntil([] { return InSetupState(4); }), 0);
    EXPECT_EQ(g_BattleColorScale[0], realTime ? 0.0f : 1.0f);
    // Starts at full scale, so it stays 1 if the picture is never darkened.
    float lowest = 1.0f;
    ASSERT_GE(RunUntil([&] {
                // Sampled inside the condition, so the value is taken every time RunUntil looks,
                // not only at the end.
                lowest = MinFloat(lowest, g_BattleColorScale[0]);
                EXPECT_EQ(g_BattleColorScale[1], g_BattleColorScale[0]);
                return !InMode(BATTLE_MODE_SETUP);
              }),
              0);
    EXPECT_EQ(lowest, realTime ? 0.0f : 1.0f);
    EXPECT_EQ(g_BattleColorScale[0], 1.0f);
    TearDown();
    SetUp();
  }
}

// The second 3 is set to 0 and the slots do not close up, so race 5 stays in front[2] and front[1]
// is null. The positions go by the number of members instead: the gap takes no room, and the two
// stand at -5 - 1 and -5 + 1.
TEST_F(BattleGameTest, RepeatedPartySlotsAreClearedBeforeTheFrontIsChosen) {
  g_NoRendering = 1;
  testkit::BattleGameSpec spec;
  spec.players = {3, 5};
  spec.party[0] = 3, spec.party[1] = 3, spec.party[2] = 5;
  Start(spec);
  ASSERT_TRUE(ToCommandInput());
  EXPECT_EQ(g_Party[0], 3);
  EXPECT_EQ(g_Party[1], 0);
  EXPECT_EQ(g_Party[2], 5);
  ASSERT_NE(g_BattleObject->front[0], nullptr);
  EXPECT_EQ(g_BattleObject->front[0]->raceId, 3);
  EXPECT_EQ(g_BattleObject->front[1], nullptr);
  ASSERT_NE(g_BattleObject->front[2], nullptr);
  EXPECT_EQ(g_BattleObject->front[2]->raceId, 5);
  // Two front members stand 2.0 apart about the party origin (z -5).
  EXPECT_FLOAT_EQ(g_BattleObject->front[0]->position.z, -6.0f);
  EXPECT_FLOAT_EQ(g_BattleObject->front[2]->position.z, -4.0f);
}

TEST_F(BattleGameTest, AMemberWithoutHpStartsDownAndFainted) {
  g_NoRendering = 1;
  testkit::BattleGameSpec spec;
  // The HP is changed in the player record before the battle builds its units from it; unit 1 is
  // untouched and shows the normal case.
  StartWithParty(spec, [] { g_Players[0].hp = 0; });
  ASSERT_TRUE(ToCommandInput());
  EXPECT_EQ(Unit(0)->status, STATUS_DOWN);
  EXPECT_STREQ(Unit(0)->sprite->GetAnimName(), "FAINT");
  EXPECT_STREQ(Unit(1)->sprite->GetAnimName(), "STAND");
}

TEST_F(BattleGameTest, AnEncounterWithoutEnemiesFails) {
  testkit::BattleGameSpec spec;
  spec.noEnemies = true;
  Start(spec);
  // There is no battle object until the script has started the battle, so waiting for its end
  // straight away would succeed at once.
  ASSERT_GE(RunUntil([] { return g_GameMode == MODE_BATTLE; }), 0);
  ASSERT_GE(RunUntil([] { return !g_BattleObject; }), 0);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_ERROR);
  EXPECT_NE(testkit::ReadLog().find("Failed no participate unit. 2"), std::string::npos) << testkit::ReadLog();
}

// Flag 0x1 runs "mes1" of the battle's own script, an event word of 1 runs "b001" of start.scr,
// and with neither no script touches the two variables.
TEST_F(BattleGameTest, TheSetUpQueuesTheBattlesEventScript) {
  struct {
    int flags, eventWord;
    int var101, var102;  // start.scr's label "b001", b001.scr's "mes1"
  } cases[] = {{0x1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    // Traces the cases as 10, 1 and 0.
    SCOPED_TRACE(c.flags * 10 + c.eventWord);
    g_NoRendering = 1;
    testkit::BattleGameSpec spec;
    spec.battleFlags = c.flags;
    spec.eventScript = c.eventWord;
    Start(spec);
    ASSERT_GE(RunUntil([] { return InSetupState(6) || InSetupState(7); }), 0);
    Frames(3);
    EXPECT_EQ(Var(101), c.var101);
    EXPECT_EQ(Var(102), c.var102);
    EXPECT_TRUE(g_BattleObject != nullptr);
    TearDown();
    SetUp();
  }
}

// Three things hold the turn start back, tried one after another: smoke still counted, a camera
// away from its goal, and a running effect. The counters are set by hand, so no real smoke or
// effect is needed.
TEST_F(BattleGameTest, TheTurnStartWaitsForTheSmokeAndASettledCamera) {
  Start();
  ASSERT_TRUE(ToCommandInput());
  const int turn = g_BattleObject->turnCount;
  g_SmokeGadgetCount = 1;
  g_BattleCamYaw += 0.5f;  // the turn start sends it back to the stage's view
  ASSERT_TRUE(ChangeBattleMode(BATTLE_MODE_TURN_START));
  // The turn is counted by the mode change itself, before any frame runs.
  EXPECT_EQ(g_BattleObject->turnCount, turn + 1);
  Frames(30);
  EXPECT_TRUE(InMode(BATTLE_MODE_TURN_START));
  // The smoke ends and the goal moves between the same two frames, so the battle never sees a
  // frame with nothing to wait for.
  g_SmokeGadgetCount = 0;
  g_BattleCamYawGoal += 0.5f;  // a goal the camera has not reached
  Frames(2);
  EXPECT_TRUE(InMode(BATTLE_MODE_TURN_START));
  const int frames = RunUntil([] { return InMode(BATTLE_MODE_COMMAND); }, 200);
  EXPECT_GT(frames, 0);
  EXPECT_NEAR(g_BattleCamYaw, g_BattleCamYawGoal, 0.01f);
  g_FxRunning = 1;
  ASSERT_TRUE(ChangeBattleMode(BATTLE_MODE_TURN_START));
  Frames(100);  // the camera settles again meanwhile
  EXPECT_TRUE(InMode(BATTLE_MODE_TURN_START));
  g_FxRunning = 0;
  // One frame is enough, since the camera has long settled and only the effect was left.
  Frames(1);
  EXPECT_TRUE(InMode(BATTLE_MODE_COMMAND));
}

// Two party members, the summon slot and the 54 enemies added here make 57 units, one too many.
TEST_F(BattleGameTest, MoreThan56UnitsFailTheSetUp) {
  testkit::BattleGameSpec spec;
  for (int i = 0; i < 54; ++i) spec.enemies.push_back(testkit::MakeEnemy(testkit::kEnemyRaces[0]));
  Start(spec);
  // Lets the script start the battle first; before that the object is null and the wait would end
  // at once.
  Frame();
  ASSERT_GE(RunUntil([] { return !g_BattleObject; }, 50), 0);
  EXPECT_EQ(Var(VAR_SELECT), BATTLE_ERROR);
  EXPECT_NE(testkit::ReadLog().find("Failed initialize. (57 units)"), std::string::npos) << testkit::ReadLog();
}

TEST_F(BattleGameTest, ThePanelsStandInARowByTheNumberOfFrontMembers) {
  g_NoRendering = 1;
  testkit::BattleGameSpec spec;
  spec.players = {1, 2, 3};
  spec.party[2] = 3;
  Start(spec);
  ASSERT_TRUE(ToCommandInput());
  const LONG xs[3] = {2, 216, 430};
  for (int i = 0; i < 3; ++i) {
    IStatusGadget* panel = g_BattleObject->front[i]->statusPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetX(), xs[i]);
    EXPECT_EQ(panel->GetY(), 368);
    EXPECT_GE(g_BattleObject->gadgets.GetArray()->Find(panel), 0);
  }
  EXPECT_EQ(g_BattleObject->panelGadget->GetTag(), 1u);
  ShowStatusPanels(0);
  // Hiding takes the panel out of the gadget list but does not delete it: the member still points
  // to it, and Find answers with a negative index.
  EXPECT_LT(g_BattleObject->gadgets.GetArray()->Find(g_BattleObject->front[0]->statusPanel), 0);
  EXPECT_EQ(g_BattleObject->panelGadget->GetTag(), 0u);
}

TEST_F(BattleGameTest, WithoutRealTimeRenderingTheStageIsTakenAsAPicture) {
  // Without rendering no scene is open and the set-up takes the pictures at once; emulation
  // keeps the frame's scene open and hands them to one-shot gadgets of the 2D pass.
  for (bool emulation : {false, true}) {
    SCOPED_TRACE(emulation);
    g_NoRendering = emulation ? 0 : 1;
    g_UseEmulation = emulation ? 1 : 0;
    Start();
    ASSERT_TRUE(ToCommandInput());
    EXPECT_FALSE(g_BattleObject->realTime3D);
    EXPECT_NE(g_BattleObject->stageSurface, nullptr);
    EXPECT_NE(g_BattleObject->stageBitmap, nullptr);
    EXPECT_GT(g_BattleObject->panelGadget->copiedHeight, 0);
    EXPECT_EQ(g_BattleObject->stageComposition, 0);
    EXPECT_TRUE(g_BattleObject->stagePasses);
    EXPECT_EQ(testkit::ReadLog().find("Failed"), std::string::npos) << testkit::ReadLog();
    TearDown();
    SetUp();
  }
}

TEST_F(BattleGameTest, EndingInTheMiddleOfTheDropLeavesNothingBehind) {
  Start();
  ASSERT_GE(RunUntil([] { return InSetupState(4); }), 0);
  // 10 frames of 16 ms are 160 of the 880 ms, so the sprites are still in the air when the battle
  // is ended.
  Frames(10);
  EXPECT_TRUE(TerminateBattle(0, 1));
  int sprites = 0;
  // A pool entry with a file is in use, so each one counted is a sprite the battle failed to
  // release.
  for (const ISprite& s : g_SpritePool) sprites += s.file != nullptr;
  EXPECT_EQ(sprites, 0);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
}

}  // namespace

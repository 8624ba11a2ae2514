// The battle openings on the battle harness: which opening a battle's flags choose, the camera
// and colour curves at their given times, the sweep's late units, the end held back by a
// reactivation, the fly-through's stage, and the view handed back to the battle.
#include <cmath>
#include <filesystem>

#include "battle/opening.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/stage_gadgets.h"
#include "media/sprite.h"
#include "platform/sys/clock.h"
#include "tests/battle/battle_game_fixture.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;
// The harness stage: look-at (7, 1, -5), yaw 60, pitch 20, distance 50.
const Vec3 kStageLookAt(7.0f, 1.0f, -5.0f);

// Steps a battle to its opening with whole harness frames, then samples the opening at chosen
// times by setting the clock by hand. Each mode keeps its block in modeData, and the block's start
// time is the base for these samples.
class OpeningTest : public BattleGameTest {
 protected:
  // Starts a battle with the flags and runs it to its opening's mode; false when it never came.
  bool ToOpening(int flags, bool realTime, int mode) {
    g_NoRendering = realTime ? 0 : 1;
    testkit::BattleGameSpec spec;
    spec.battleFlags = flags;
    Start(spec);
    // Command input also stops the run, because a battle that skips the opening would otherwise
    // use up the whole frame limit. The second InMode tells the two outcomes apart.
    return RunUntil([&] { return InMode(mode) || InMode(BATTLE_MODE_COMMAND); }) >= 0 && InMode(mode);
  }
  // Sets the clock to t ms after the opening's start and runs one opening frame.
  void At(uint32_t start, uint32_t t) {
    host_.SetClock(start + t);
    // Calls the mode's frame routine directly instead of Frame(), so no draw follows. A
    // reactivated flag set by a test therefore stays set until the test clears it.
    g_BattleObject->frame();
  }
  static void ExpectStageView() {
    EXPECT_NEAR(g_BattleLookAt.x, kStageLookAt.x, 1e-4f);
    EXPECT_NEAR(g_BattleLookAt.y, kStageLookAt.y, 1e-4f);
    EXPECT_NEAR(g_BattleLookAt.z, kStageLookAt.z, 1e-4f);
    EXPECT_NEAR(g_BattleCamYaw, 60.0f * kDeg, 1e-5f);
    EXPECT_NEAR(g_BattleCamPitch, 20.0f * kDeg, 1e-5f);
    EXPECT_FLOAT_EQ(g_BattleCamDistance, 50.0f);
    // Goals equal to the current values show that the opening left no camera move under way for
    // the battle to finish.
    EXPECT_FLOAT_EQ(g_BattleCamYawGoal, g_BattleCamYaw);
    EXPECT_FLOAT_EQ(g_BattleCamPitchGoal, g_BattleCamPitch);
    EXPECT_FLOAT_EQ(g_BattleCamDistanceGoal, g_BattleCamDistance);
    for (float c : g_BattleColorScale) EXPECT_EQ(c, 1.0f);
    EXPECT_FLOAT_EQ(g_BattleNearZ, 0.1f);
    EXPECT_FLOAT_EQ(g_BattleFarZ, 9999.0f);
    EXPECT_FLOAT_EQ(g_BattleFov, 3.14159265f / 16.0f);
    for (int e : g_BattleCamEase) EXPECT_EQ(e, 4);
  }
  // True when each present unit with a sprite is in the asked state, so a mixed party gives false
  // for both arguments. Assert UnitsVisible(true) or UnitsVisible(false) as true; a false result
  // does not prove the opposite state.
  static bool UnitsVisible(bool shown) {
    for (int i = 0; i < g_BattleObject->unitCount; ++i) {
      BattleUnit* u = Unit(i);
      if (!UnitIsPresent(u) || !u->sprite) continue;
      if (!!u->sprite->IsVisible() != shown) return false;
      // The first 32-bit word of the shadow entry is read as its shown flag, and it has to agree
      // with the sprite. Units without an entry are judged by the sprite alone.
      if (u->shadowEntry && (*static_cast<int32_t*>(u->shadowEntry) != 0) != shown) return false;
    }
    return true;
  }
  // Lets one test run several battles. TearDown comes first so that the fixture is left set up for
  // the framework's own closing TearDown. Pointers taken from the earlier battle must not be used
  // afterwards.
  void Reset() {
    TearDown();
    SetUp();
  }
};

// Counts the frames spent in each opening mode on the way to command input. The first case sets
// two opening bits at once (0xc = 0x4 | 0x8) and expects no opening; the last asks for the sky
// without its pictures.
TEST_F(OpeningTest, TheFlagsChooseTheOpeningAndEachHandsBackAtSetUpState5) {
  struct Case {
    int flags;
    bool realTime;
    bool removeSky;
    int mode;  // 0: none
  } cases[] = {
      {0xc, true, false, 0},
      {0x4, true, false, BATTLE_MODE_OPENING_FADE},
      {0x4, false, false, BATTLE_MODE_OPENING_FADE},
      {0x8, false, false, BATTLE_MODE_OPENING_FLY},     // the fade-in's routines
      {0x10, false, false, BATTLE_MODE_OPENING_SWEEP},  // the same
      {0x20, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " real time " << c.realTime);
    g_NoRendering = c.realTime ? 0 : 1;
    testkit::BattleGameSpec spec;
    spec.battleFlags = c.flags;
    Start(spec);
    // The pictures go after Start but before the first frame is run, so the battle starts normally
    // and finds them gone only when it comes to load the sky.
    if (c.removeSky)
      for (const char* f : {"bmp/sky_01.bmp", "bmp/sky_02.bmp", "texture/sky_00.bmp"})
        std::filesystem::remove(testkit::GameDir() + "/" + f);
    bool sawState5AfterOpening = false;
    bool colourStayedOne = true;
    int alphaMid = -1;
    int framesIn[BATTLE_MODE_COUNT] = {};
    ASSERT_GE(RunUntil([&] {
                if (!g_BattleObject) return false;
                const int mode = g_BattleObject->mode;
                if (mode >= BATTLE_MODE_OPENING_FADE && mode <= BATTLE_MODE_OPENING_SKY) {
                  ++framesIn[mode];
                  if (g_BattleColorScale[0] != 1.0f) colourStayedOne = false;
                  // The 16th of 32 frames is about 256 ms into the 500 ms fade, so the alpha must
                  // lie strictly between 0 and 255.
                  if (framesIn[mode] == 16 && Unit(0)->sprite) alphaMid = Unit(0)->sprite->GetAlpha();
                }
                // Checked inside the predicate because set-up state 5 is passed through on the way
                // to command input; the view has to be right already at the first sight of it.
                if (!sawState5AfterOpening && c.mode && framesIn[c.mode] && InSetupState(5)) {
                  sawState5AfterOpening = true;
                  ExpectStageView();
                }
                return InMode(BATTLE_MODE_COMMAND);
              }),
              0);
    for (int m = BATTLE_MODE_OPENING_FADE; m <= BATTLE_MODE_OPENING_SKY; ++m)
      if (m != c.mode) {
        EXPECT_EQ(framesIn[m], 0) << m;
      }
    if (c.removeSky) {
      EXPECT_EQ(g_BattleObject->backdrop, nullptr);
    }
    if (c.mode) {
      EXPECT_TRUE(sawState5AfterOpening);
      // The fade-in plays its 500 ms of frame time in 16 ms frames.
      EXPECT_EQ(framesIn[c.mode], 32);
      // Without real-time rendering the fade works through sprite alpha, so the colour scale has
      // to stay at 1 throughout.
      if (!c.realTime) {
        EXPECT_TRUE(colourStayedOne);
        EXPECT_GT(alphaMid, 0);
        EXPECT_LT(alphaMid, 255);
      }
    }
    Reset();
  }
}

TEST_F(OpeningTest, TheFlyThroughFollowsItsCurvesAndEndsOnTheStageView) {
  ASSERT_TRUE(ToOpening(0x8, true, BATTLE_MODE_OPENING_FLY));
  auto* k = static_cast<OpeningFlyBlock*>(g_BattleObject->modeData[BATTLE_MODE_OPENING_FLY]);
  ASSERT_NE(k, nullptr);
  for (int i = 0; i < CAMERA_CURVE_COUNT; ++i) EXPECT_NE(k->curves[i], nullptr) << i;
  // Copied out because the block leaves modeData when the opening ends, while later samples still
  // need the start time.
  const uint32_t start = k->start;
  At(start, 1000);
  EXPECT_EQ(g_BattleColorScale[0], 0.0f);
  EXPECT_NEAR(g_BattleLookAt.x, 14.0f, 1e-3f);
  At(start, 1700);
  EXPECT_EQ(g_BattleColorScale[0], 0.0f);
  At(start, 3430);  // the colour's bezier is half way
  EXPECT_NEAR(g_BattleColorScale[0], 0.5f, 0.02f);
  At(start, 5140);
  EXPECT_NEAR(g_BattleColorScale[0], 1.0f, 0.005f);
  At(start, 12000);
  EXPECT_NEAR(g_BattleLookAt.x, 14.0f, 1e-3f);  // the line ends here
  // Pitch, distance and yaw have arrived by now, while the look-at point still has to travel from
  // x 14 to x 7 by 24000 ms.
  At(start, 20000);
  EXPECT_NEAR(g_BattleCamPitch, 20.0f * kDeg, 0.002f);
  EXPECT_NEAR(g_BattleCamDistance, 50.0f, 0.02f);
  EXPECT_NEAR(g_BattleCamYaw, 60.0f * kDeg, 0.002f);
  At(start, 23990);
  EXPECT_NEAR(g_BattleLookAt.x, 7.0f, 0.05f);
  EXPECT_NEAR(g_BattleLookAt.z, -5.0f, 0.05f);
  EXPECT_FLOAT_EQ(g_BattleLookAtGoal.x, g_BattleLookAt.x);

  // A reactivation holds the end until a draw has cleared it.
  g_BattleObject->reactivated = 1;
  At(start, 30000);
  EXPECT_TRUE(InMode(BATTLE_MODE_OPENING_FLY));
  // At does no drawing, so the test clears the flag itself; the next frame, 16 ms later, may then
  // end the opening.
  g_BattleObject->reactivated = 0;
  At(start, 30016);
  ASSERT_TRUE(InSetupState(5));
  EXPECT_EQ(g_BattleObject->modeData[BATTLE_MODE_OPENING_FLY], nullptr);
  ExpectStageView();
  EXPECT_EQ(g_BattleObject->stageMap, 1);  // no "st31": the group's own map again
  EXPECT_TRUE(ToCommandInput());
}

TEST_F(OpeningTest, AfterAFlyThroughTheBattleIsFoughtOnStage31) {
  g_NoRendering = 0;
  testkit::BattleGameSpec spec;
  spec.battleFlags = 0x8;
  Start(spec);
  // The map has to exist before the opening ends, since that is when stage 31 is chosen. Without
  // the file the battle keeps stage 1, as the previous test shows.
  std::filesystem::copy_file(testkit::GameDir() + "/map/st01.map", testkit::GameDir() + "/map/st31.map");
  ASSERT_GE(RunUntil([] { return InMode(BATTLE_MODE_OPENING_FLY); }), 0);
  auto* k = static_cast<OpeningFlyBlock*>(g_BattleObject->modeData[BATTLE_MODE_OPENING_FLY]);
  ASSERT_NE(k, nullptr);
  At(k->start, 24000);
  EXPECT_TRUE(InSetupState(5));
  EXPECT_EQ(g_BattleObject->stageMap, 31);
}

TEST_F(OpeningTest, AClockReadingOf0SkipsTheFrame) {
  ASSERT_TRUE(ToOpening(0x10, true, BATTLE_MODE_OPENING_SWEEP));
  auto* k = static_cast<OpeningSweepBlock*>(g_BattleObject->modeData[BATTLE_MODE_OPENING_SWEEP]);
  ASSERT_NE(k, nullptr);
  const float yaw = g_BattleCamYaw, colour = g_BattleColorScale[0];
  host_.SetClock(0);  // far past the end, as an unsigned difference
  // Not run through At, which would add the start time. With a start of 1000, 0 - 1000 wraps to
  // 4294966296 ms, so without the skip the sweep would end at once.
  g_BattleObject->frame();
  EXPECT_TRUE(InMode(BATTLE_MODE_OPENING_SWEEP));
  EXPECT_EQ(g_BattleCamYaw, yaw);
  EXPECT_EQ(g_BattleColorScale[0], colour);
}

TEST_F(OpeningTest, TheSweepHidesTheUnitsUntilAfter13SecondsAndHoldsPitch0Until9) {
  ASSERT_TRUE(ToOpening(0x10, true, BATTLE_MODE_OPENING_SWEEP));
  auto* k = static_cast<OpeningSweepBlock*>(g_BattleObject->modeData[BATTLE_MODE_OPENING_SWEEP]);
  ASSERT_NE(k, nullptr);
  const uint32_t start = k->start;
  EXPECT_TRUE(UnitsVisible(false));
  At(start, 500);
  EXPECT_EQ(g_BattleCamPitch, 0.0f);
  EXPECT_NEAR(g_BattleCamDistance, 20.0f, 0.1f);
  At(start, 1000);
  EXPECT_NEAR(g_BattleColorScale[0], 0.5f, 0.02f);
  At(start, 8990);
  EXPECT_EQ(g_BattleCamPitch, 0.0f);
  At(start, 12000);
  EXPECT_GT(g_BattleCamPitch, 0.05f);
  // The limit is exclusive: at exactly 13000 ms the units are still hidden. The reactivation then
  // holds them back at 13016 as well, and the first frame without it shows sprites and shadows
  // together.
  At(start, 13000);
  EXPECT_TRUE(UnitsVisible(false));
  EXPECT_EQ(k->shadowsPending, 1);
  g_BattleObject->reactivated = 1;
  At(start, 13016);
  EXPECT_TRUE(UnitsVisible(false));
  g_BattleObject->reactivated = 0;
  At(start, 13032);
  EXPECT_TRUE(UnitsVisible(true));
  EXPECT_EQ(k->shadowsPending, 0);
  At(start, 15000);
  EXPECT_NEAR(g_BattleCamPitch, 20.0f * kDeg, 0.002f);
  EXPECT_TRUE(InMode(BATTLE_MODE_OPENING_SWEEP));
  // The camera has settled by 15000 ms but the mode goes on; the end comes no later than this
  // frame.
  At(start, 15999);
  EXPECT_TRUE(InSetupState(5));
  ExpectStageView();
  EXPECT_TRUE(ToCommandInput());
}

TEST_F(OpeningTest, TheSkyRiseLiftsTheUnitsAndRestsItsScroll) {
  for (bool realTime : {true, false}) {
    SCOPED_TRACE(realTime);
    ASSERT_TRUE(ToOpening(0x20, realTime, BATTLE_MODE_OPENING_SKY));
    EXPECT_EQ(g_BattleObject->shadowGadget, nullptr);  // no shadows under the sky
    auto* k = static_cast<OpeningSkyBlock*>(g_BattleObject->modeData[BATTLE_MODE_OPENING_SKY]);
    ASSERT_NE(k, nullptr);
    ASSERT_NE(k->sky, nullptr);
    EXPECT_EQ(k->sky->follow, 0u);
    // Kept to prove that the battle takes over this very object as its backdrop instead of loading
    // another sky.
    ISkyBackdrop* skyOfOpening = k->sky;
    const uint32_t start = k->start;  // 2 s before the enter
    BattleUnit* u = Unit(0);
    ASSERT_TRUE(u->sprite);
    EXPECT_EQ(u->sprite->worldPos.y, -14.0f);
    // The start lies 2000 ms before the enter, so this sample is only 16 ms into the opening:
    // still black, with the pitch at 40 degrees.
    At(start, 2016);
    EXPECT_NEAR(g_BattleColorScale[0], 0.0f, 0.001f);
    EXPECT_NEAR(g_BattleCamPitch, 40.0f * kDeg, 1e-3f);
    At(start, 5990);
    EXPECT_EQ(u->sprite->worldPos.y, -14.0f);
    EXPECT_NEAR(g_BattleColorScale[0], 1.0f, 0.005f);
    At(start, 8000);
    EXPECT_GT(u->sprite->worldPos.y, -14.0f);
    EXPECT_LT(u->sprite->worldPos.y, 0.0f);
    At(start, 11990);
    EXPECT_NEAR(u->sprite->worldPos.y, 0.0f, 0.01f);
    EXPECT_NEAR(g_BattleCamPitch, 20.0f * kDeg, 0.002f);
    At(start, 12000);
    ASSERT_TRUE(InSetupState(5));
    // Exact, unlike the sample 10 ms earlier: the end has to put the units on the ground and not
    // leave the curve's last remainder.
    EXPECT_EQ(u->sprite->worldPos.y, 0.0f);
    EXPECT_EQ(static_cast<IBackdrop*>(skyOfOpening), g_BattleObject->backdrop);
    auto* sky = static_cast<ISkyBackdrop*>(g_BattleObject->backdrop);
    // Only the real-time sky comes to rest scrolled by 40 and follows from then on; the 2D form
    // keeps scroll 0 and follow 0.
    EXPECT_EQ(sky->scrollY, realTime ? 40 : 0);
    EXPECT_EQ(sky->follow, realTime ? 1u : 0u);
    EXPECT_EQ(g_BattleObject->stageComposition, realTime ? 2 : 0);
    ExpectStageView();
    Reset();
  }
}

}  // namespace

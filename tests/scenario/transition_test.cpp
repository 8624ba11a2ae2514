// Transitions and fades over the adventure screen: every kind at its start, half way and end,
// skipping and VisualFade off, durations of 0 and below, the dither dissolve's tiles, the line
// wipe's frames, the push's four directions, the four fades and the crossfade.
#include <gtest/gtest.h>

#include "core/random.h"
#include "platform/sys/random.h"
#include "tests/scenario/adventure_fixture.h"

namespace {

// Plays short scenarios that bring one picture in over another or fade a single one, advances the
// clock by hand and compares back buffer pixels with values worked out from the source pictures.
// Begin leaves a transition standing at 0 ms, Step moves it on, and Check compares a case's probes
// and whether g_TransitionKind is back at 0. Mix and Fill do the channel arithmetic for crossfades
// and fades. Where a test sets g_GameMode, it does so after Reset and before Run.
enum Which { OLD, NEW };

// The screen position and the source position are kept apart because the push and the closing and
// opening kinds move the pictures: a pixel at x 10 may have to show column 330.
struct Probe {
  int x, y;
  Which which;
  int sx, sy;  // the pixel of that picture expected there
};

struct TransitionCase {
  const char* name;
  std::string command;  // the transition command
  DWORD ms;             // time after its first frame
  std::vector<Probe> probes;
  // Checked both ways: a transition that ends too early fails just as one that ends too late.
  bool ended;
};

// Weights run from 0 (all new) to 256 (all old), channel by channel, rounded down. With weight
// 129, an old channel of 0 and a new one of 255 give 255 * 127 / 256 = 126.
uint32_t Mix(uint32_t oldPx, uint32_t newPx, int weightOld) {
  uint32_t r = 0;
  for (int s = 0; s < 24; s += 8)
    r |= static_cast<uint32_t>((((oldPx >> s) & 0xFF) * weightOld + ((newPx >> s) & 0xFF) * (256 - weightOld)) / 256) << s;
  return r;
}

// The clamp keeps a channel from running over into its neighbour: 200 + 127 stops at 255, and 100
// - 127 stops at 0.
uint32_t Fill(uint32_t px, int g, bool add) {
  uint32_t r = 0;
  for (int s = 0; s < 24; s += 8) {
    const int c = static_cast<int>((px >> s) & 0xFF) + (add ? g : -g);
    r |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << s;
  }
  return r;
}

class TransitionTest : public AdventureTest {
 protected:
  // These two are the expected side of the comparisons, so they must match what the scripts load
  // as "town" and "forest".
  testkit::SpritePicture town_ = testkit::AdventureBackground(0, "町");
  testkit::SpritePicture forest_ = testkit::AdventureBackground(1, "森");
  uint32_t Pic(Which w, int x, int y) const {
    return (w == OLD ? town_ : forest_).pixels[static_cast<size_t>(y) * 640 + x];
  }
  // The town, then the forest brought in by `command`; after the frame of the command and the
  // next one (its first with time) the transition stands at 0 ms.
  void Begin(const std::string& command) {
    Reset();
    // A fixed seed makes random draws repeat from run to run; it is set after Reset and before the
    // script starts.
    sys::SeedRandom(7);
    g_RandomSeeded = 1;
    Play("start:\n Background \"town\"\n Yield\n Background \"forest\"\n " + command + "\n Yield\n SetVar 100 1\n Yield\n");
    Step();
    Step();
  }
  void Check(const TransitionCase& c) {
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(Back(p.x, p.y), Pic(p.which, p.sx, p.sy)))
          << c.name << " at (" << p.x << ", " << p.y << ") " << std::hex << Back(p.x, p.y);
    EXPECT_EQ(g_TransitionKind == 0, c.ended) << c.name;
  }
};

TEST_P(TransitionTest, EveryKindAtItsStartHalfWayAndEnd) {
  // The number after the kind counts tenths of a second, so 16 ends at 1600 ms and 10 at 1000. A
  // horizontal push has moved 320 pixels half way, so x 10 shows column 330 of the old picture. In
  // closing and opening each half has moved 160: x 10 shows column 170 and x 630 column 470. The
  // dither's (2, 2) changes between 99 and 100 ms, and (321, 200) lies whole multiples of 8 away
  // from (1, 0), so it changes together with it.
  const std::vector<TransitionCase> cases = {
      {"dither 0", "Transition 1 16", 0, {{0, 0, NEW, 0, 0}, {1, 0, OLD, 1, 0}, {2, 2, OLD, 2, 2}}, false},
      {"dither 99", "Transition 1 16", 99, {{0, 0, NEW, 0, 0}, {2, 2, OLD, 2, 2}}, false},
      {"dither 100", "Transition 1 16", 100, {{2, 2, NEW, 2, 2}, {1, 0, OLD, 1, 0}}, false},
      {"dither 800", "Transition 1 16", 800, {{1, 0, NEW, 1, 0}, {0, 1, OLD, 0, 1}, {321, 200, NEW, 321, 200}}, false},
      {"dither end", "Transition 1 16", 1600, {{0, 1, NEW, 0, 1}, {333, 201, NEW, 333, 201}}, true},
      {"alpha end", "Transition 3 10", 1000, {{100, 200, NEW, 100, 200}}, true},
      {"alpha start", "Transition 3 10", 0, {{100, 200, OLD, 100, 200}}, false},
      {"push left half", "Transition 4 10 0", 500, {{10, 200, OLD, 330, 200}, {330, 200, NEW, 10, 200}}, false},
      {"push right half", "Transition 4 10 1", 500, {{10, 200, NEW, 330, 200}, {330, 200, OLD, 10, 200}}, false},
      {"push down half", "Transition 4 10 2", 500, {{100, 10, NEW, 100, 250}, {100, 250, OLD, 100, 10}}, false},
      {"push up half", "Transition 4 10 3", 500, {{100, 10, OLD, 100, 250}, {100, 250, NEW, 100, 10}}, false},
      {"push end", "Transition 4 10 0", 1000, {{10, 200, NEW, 10, 200}, {630, 200, NEW, 630, 200}}, true},
      {"closing 0", "Transition 5 10", 0, {{10, 200, OLD, 10, 200}, {630, 200, OLD, 630, 200}}, false},
      {"closing half", "Transition 5 10", 500,
       {{10, 200, NEW, 170, 200}, {320, 200, OLD, 320, 200}, {630, 200, NEW, 470, 200}}, false},
      {"closing end", "Transition 5 10", 1000, {{10, 200, NEW, 10, 200}, {630, 200, NEW, 630, 200}}, true},
      {"opening half", "Transition 6 10", 500,
       {{10, 200, OLD, 170, 200}, {320, 200, NEW, 320, 200}, {630, 200, OLD, 470, 200}}, false},
      {"opening end", "Transition 6 10", 1000, {{10, 200, NEW, 10, 200}, {630, 200, NEW, 630, 200}}, true},
      {"duration 0", "Transition 5 0", 0, {{10, 200, NEW, 10, 200}}, true},
      {"duration below 0", "Transition 6 -1", 0, {{10, 200, NEW, 10, 200}}, true},
  };
  for (const TransitionCase& c : cases) {
    Begin(c.command);
    // Begin has already drawn the frame at 0 ms, so cases at 0 take no further step.
    if (c.ms) Step(c.ms);
    Check(c);
    if (std::string(c.name) == "dither 800" || std::string(c.name) == "push left half" ||
        std::string(c.name) == "closing half" || std::string(c.name) == "opening half")
      Dump(std::string("transition_") + c.name);
  }
}

TEST_P(TransitionTest, TheAlphaCrossfadeMixesHalfWay) {
  Begin("Transition 3 10");
  Step(500);
  // Integer division gives 127 here, which leaves the old picture a weight of 129 in Mix. At 16
  // bits the channels are coarser, hence the wider tolerance of 10.
  const int a = 500 * 255 / 1000;
  EXPECT_TRUE(Near(Back(100, 200), Mix(Pic(OLD, 100, 200), Pic(NEW, 100, 200), 256 - a), Bits() == 16 ? 10 : 1));
  Dump("transition_alpha_half");
  g_VisualBlend = 0;  // the command's alpha crossfade becomes the dither dissolve
  Begin("Transition 3 10");
  EXPECT_EQ(g_TransitionKind, 1);
}

TEST_P(TransitionTest, SkippingAndVisualFadeOffEndInTheFirstDrawnFrame) {
  for (int k = 1; k <= 6; ++k) {
    for (int way = 0; way < 2; ++way) {
      g_VisualFade = way;  // way 1 skips with the Ctrl key instead
      Reset();
      g_GameMode = 1;
      // A length of 50 is 5000 ms for the timed kinds, so the single 16 ms frame below cannot
      // finish them by itself. Kind 4 also takes a direction.
      Run("start:\n Background \"town\"\n Yield\n Background \"forest\"\n Transition " + std::to_string(k) +
          (k == 4 ? " 50 1" : " 50") + "\n Yield\n");
      Step();
      if (way) Ctrl(true);
      Step(16);
      EXPECT_EQ(g_TransitionKind, 0) << k << " " << way;
      EXPECT_TRUE(Near(Back(300, 200), Pic(NEW, 300, 200))) << k << " " << way;
      // Ctrl must be up again before the next kind, whose first round tests VisualFade alone.
      if (way) Ctrl(false);
    }
  }
}

TEST_P(TransitionTest, TheLineWipeWithdrawsWithinTwentyFourFrames) {
  Begin("Transition 2 10");
  EXPECT_TRUE(Near(Back(300, 100), Pic(OLD, 300, 100)));  // every row still 577 pixels or longer
  // Column 620 lies beyond the 577 pixels a row is sure to have, so either picture is right there.
  EXPECT_TRUE(Near(Back(620, 100), Pic(NEW, 620, 100)) || Near(Back(620, 100), Pic(OLD, 620, 100)));
  Step();
  Dump("transition_wipe");
  // Begin's last frame and the Step above are the first two.
  int frames = 2;
  // The limit of 40 lets a wipe that never finishes fail the expectation below instead of hanging
  // the test.
  while (g_TransitionKind && frames < 40) {
    Step();
    ++frames;
  }
  EXPECT_EQ(g_TransitionKind, 0);
  EXPECT_LE(frames, 24);
  EXPECT_TRUE(Near(Back(10, 100), Pic(NEW, 10, 100)));
  // The wipe's row data must not outlive it.
  EXPECT_EQ(g_TransitionRows, nullptr);
}

TEST_P(TransitionTest, AMissingOrTinyDitherShowsTheNewSceneAtOnce) {
  for (int variant = 0; variant < 3; ++variant) {
    // Only the first round runs without the file; the other two write a dither of their own before
    // Begin.
    if (variant == 0) std::remove((testkit::GameDir() + "/bmp/dither.bmp").c_str());
    if (variant == 1) ASSERT_TRUE(testkit::PutDither(7, 2));
    if (variant == 2) ASSERT_TRUE(testkit::PutDither(8, 1));
    Begin("Transition 1 16");
    EXPECT_EQ(g_TransitionKind, 0) << variant;
    EXPECT_TRUE(Near(Back(1, 0), Pic(NEW, 1, 0))) << variant;
    // SetVar 100 stands behind the Yield that follows the transition, so a 1 there shows that the
    // scenario was not held up.
    Step();
    EXPECT_EQ(Var(100), 1) << variant;
  }
}

TEST_P(TransitionTest, AKindWithoutAStepIsRefusedAndTheScenarioGoesOn) {
  Begin("Transition 7 10");
  EXPECT_EQ(g_TransitionKind, 0);
  // The refusal has to leave a trace in the log that names the kind.
  EXPECT_NE(LogText().find("transition kind 7"), std::string::npos);
  EXPECT_TRUE(Near(Back(300, 200), Pic(NEW, 300, 200)));
  Step();
  EXPECT_EQ(Var(100), 1);
}

TEST_P(TransitionTest, FadesPassBetweenThePictureAndBlackOrWhite) {
  struct FadeCase {
    const char* command;
    bool add;
    bool toColour;  // ends in black or white rather than the picture
  };
  const FadeCase cases[] = {{"FadeInBlack 10", false, false}, {"FadeOutBlack 10", false, true},
                            {"FadeInWhite 10", true, false}, {"FadeOutWhite 10", true, true}};
  for (const FadeCase& c : cases) {
    Reset();
    g_GameMode = 1;
    Run(std::string("start:\n Background \"town\"\n Yield\n ") + c.command + "\n Yield\n");
    Step();
    Step();  // the fade command: the still picture at level 0
    ASSERT_NE(g_ScreenFadeKind, 0) << c.command;
    Step(16);  // its first frame with time stands at 0
    Step(500);
    const int level = 500 * 255 / 1000;
    // A fade out grows from 0 and a fade in falls from 255, so half way they stand at 127 and 128.
    // For a channel of 200, FadeOutBlack gives 73 and FadeInBlack 72.
    const int g = c.toColour ? level : 255 - level;
    EXPECT_TRUE(Near(Back(100, 200), Fill(Pic(OLD, 100, 200), g, c.add), Bits() == 16 ? 10 : 0)) << c.command;
    if (c.add && c.toColour) Dump("fade_white_half");
    Step(500);
    EXPECT_EQ(g_ScreenFadeKind, 0) << c.command;
    const uint32_t end = c.toColour ? (c.add ? 0xFFFFFF : 0) : Pic(OLD, 100, 200);
    EXPECT_TRUE(Near(Back(100, 200), end)) << c.command;
  }
  // With VisualFade off a fade out shows black at once and ends in its first frame.
  Reset();
  g_VisualFade = 0;
  g_GameMode = 1;
  Run("start:\n Background \"town\"\n Yield\n FadeOutBlack 10\n Yield\n");
  Step();
  // No time passes in this frame, so the fade's end cannot come from its duration running out.
  Step(0);
  EXPECT_EQ(Back(100, 200), 0u);
  EXPECT_EQ(g_ScreenFadeKind, 0);
}

TEST_P(TransitionTest, TheCrossfadeEndsOnAnEvenMixAsTheBackground) {
  Begin("sys.Crossfade 128 10");
  EXPECT_EQ(g_TransitionKind, 3);
  Step(1000);
  EXPECT_EQ(g_TransitionKind, 0);
  const uint32_t mix = Mix(Pic(OLD, 100, 200), Pic(NEW, 100, 200), 128);
  EXPECT_TRUE(Near(Back(100, 200), mix, Bits() == 16 ? 10 : 1));
  // The transition is over by now, so the background picture itself has to hold the mix and not
  // the plain forest.
  EXPECT_TRUE(Near(Rgb(g_AdventureBackground, 100, 200), mix, Bits() == 16 ? 10 : 1));
  Dump("crossfade_end");
}

INSTANTIATE_TEST_SUITE_P(Depths, TransitionTest, testing::Values(16, 32));

}  // namespace

// The opening logo: states, positions and sounds at given counts of 16 ms frames, a click in
// the fade-in, frames of 0 and 5000 ms, and a run without the sprite file.
#include <filesystem>

#include "media/sound.h"
#include "testkit/wav.h"
#include "tests/scenario/screens_fixture.h"

namespace {

// Drives the opening logo frame by frame and reads its globals: the state, the time within it, the
// two sprites, the fade surfaces and the game mode. Setup zeroes state and time, which outlive a
// test, and writes the sprite file. Tear-down forces the end state and makes one more call before
// the base fixture goes. Frames() passes the same dt to the sprites and then to the logo, so
// positions and labels can be worked out from a frame count.
class LogoTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    g_LogoState = 0;
    g_LogoTime = 0;
    ASSERT_TRUE(testkit::WriteScreenSprites(testkit::GameDir()));
  }
  void TearDown() override {
    g_LogoState = LOGO_STATE_END;
    PlayOpeningLogo(0);  // releases what a test left
    ScreensTest::TearDown();
  }
  // Counts slots that hold a buffer, whether or not it is playing at that moment.
  static int Sounding() {
    int n = 0;
    for (const SoundSlot& s : g_SoundSlots) n += s.buffer != nullptr;
    return n;
  }
  static POINT Pos(ISprite* s) {
    INT x = 0, y = 0;
    float z;
    s->GetScreenPos(&x, &y, &z);
    return POINT{x, y};
  }
  static void Frames(int n, DWORD dt = 16) {
    for (int i = 0; i < n; ++i) {
      UpdateAllSprites(dt);
      PlayOpeningLogo(dt);
    }
  }
};

TEST_P(LogoTest, StatesPositionsAndSoundsFollowTheFramesTimes) {
  ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  for (const char* name : {"logo00", "logo01", "logo03", "logo04"})
    ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/sound/" + name + ".wav",
                                        testkit::WavBytes(testkit::RampSamples(44100 * 30, 2, 3), 2, 44100)));
  g_GameMode = MODE_LOGO;
  // The first frame starts state 1 at time 0, so the 2000 ms fade ends 125 frames later, at frame
  // 126. From there the walk's v is 220 - t / 15 in whole numbers, and y moves by half of it: at
  // frame 315, t is 189 * 16 = 3024, v is 220 - 201 = 19 and y is 162 - 9.
  struct Case {
    int frame;  // frames of 16 ms run so far
    DWORD state;
    const char* logo;
    const char* figure;
    int logoY, figureX, figureY;  // 0: not checked
    int sounds;
  } cases[] = {
      {1, 1, "logo0", "enter", 240, 0, 0, 0},       // the fade-in starts in the first frame
      {125, 1, "logo0", "enter", 0, 0, 0, 0},
      {126, 2, "logo0", "enter", 0, 0, 0, 1},        // 2000 ms: "logo00"
      {226, 2, "logo0", "enter", 0, 464 + 114, 162 - 57, 1},  // v = 220 - 1600 / 15
      {315, 2, "logo0", "land", 0, 464 + 19, 162 - 9, 1},
      {333, 3, "logo0", "stand", 0, 464, 162, 2},    // arrived: "logo01"
      {349, 3, "logo0", "stand", 247, 464, 169, 2},  // the hop at t 256: 8 sin(0.51 pi)
      {428, 5, "logo1", "stand", 0, 0, 0, 2},
      {441, 5, "logo1", "pinch", 0, 0, 0, 2},
      {491, 6, "logo0", "stand", 0, 0, 0, 2},
      {554, 7, "logo0", "rest", 0, 0, 0, 2},
      {679, 8, "logo1", "rest", 0, 0, 0, 2},
      {742, 9, "logo2", "rest", 0, 0, 0, 3},         // "logo03"
      {805, 9, "logo2", "pinch", 240 + 1008 * 1008 / 500, 0, 0, 3},
      {930, 10, "logo2", "pinch", 0, 0, 0, 3},
      {962, 11, "logo2", "land", 0, 0, 0, 4},        // "logo04"
      {1087, 12, "logo2", "land", 0, 464, 162 + 4000, 4},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // Runs the difference to the previous row, so the rows must stay in rising frame order.
    Frames(c.frame - run);
    run = c.frame;
    EXPECT_EQ(g_LogoState, c.state);
    ASSERT_NE(g_LogoSprite, nullptr);
    ASSERT_NE(g_LogoMascot, nullptr);
    EXPECT_STREQ(g_LogoSprite->GetAnimName(), c.logo);
    EXPECT_STREQ(g_LogoMascot->GetAnimName(), c.figure);
    if (c.logoY) {
      EXPECT_EQ(Pos(g_LogoSprite).y, c.logoY);
    }
    if (c.figureX) {
      EXPECT_EQ(Pos(g_LogoMascot).x, c.figureX);
      EXPECT_EQ(Pos(g_LogoMascot).y, c.figureY);
    }
    EXPECT_EQ(Sounding(), c.sounds);
    EXPECT_EQ(g_LogoFadeSource != nullptr, c.state == 1);
  }
  Frames(1);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_LogoState, 0u);
  EXPECT_EQ(g_LogoSprite, nullptr);
  EXPECT_EQ(g_LogoMascot, nullptr);
}

TEST_P(LogoTest, AClickInTheFadeInEndsAtTheNextFrameOverWhiteAndTheLogo) {
  g_GameMode = MODE_LOGO;
  Frames(10);
  ASSERT_EQ(g_LogoState, 1u);
  // The click is answered with 0 and the mouse move with 1; the end is checked after one more
  // frame.
  EXPECT_EQ(OpeningLogoOnMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
  EXPECT_EQ(OpeningLogoOnMessage(window_, WM_MOUSEMOVE, 0, 0), 1);
  Frames(1);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_LogoFadeSource, nullptr);
  EXPECT_EQ(g_LogoFadeWork, nullptr);
  EXPECT_EQ(g_LogoSprite, nullptr);
  EXPECT_EQ(Pixel(DD_GetBackBuffer(), 5, 5), Native(0xFFFFFF));
  EXPECT_EQ(Pixel(DD_GetBackBuffer(), 320 - 90, 240 - 30), Native(0x2050C0));  // the logo's face
}

TEST_P(LogoTest, AFrameOfNothingRedrawsAndALongOneMovesOneState) {
  g_GameMode = MODE_LOGO;
  Frames(226);
  ASSERT_EQ(g_LogoState, 2u);
  const DWORD time = g_LogoTime;
  const POINT figure = Pos(g_LogoMascot);
  // Blackened first, so the white read below must come from the call with 0 ms.
  DD_GetBackBuffer()->Fill(nullptr, RGB(0, 0, 0));
  PlayOpeningLogo(0);
  EXPECT_EQ(g_LogoState, 2u);
  EXPECT_EQ(g_LogoTime, time);
  EXPECT_EQ(Pos(g_LogoMascot).x, figure.x);
  EXPECT_EQ(Pixel(DD_GetBackBuffer(), 5, 5), Native(0xFFFFFF));
  // 5000 ms: the walk ends, and only the walk.
  PlayOpeningLogo(5000);
  EXPECT_EQ(g_LogoState, 3u);
  // Time left over is dropped: 1600 + 5000 passes the walk's 3300 ms by 3300, yet the next state
  // starts at 0.
  EXPECT_EQ(g_LogoTime, 0u);
  PlayOpeningLogo(5000);
  EXPECT_EQ(g_LogoState, 4u);
  // From the start, a long first frame only begins the fade-in.
  g_LogoState = LOGO_STATE_END;
  PlayOpeningLogo(0);
  g_GameMode = MODE_LOGO;
  PlayOpeningLogo(5000);
  EXPECT_EQ(g_LogoState, 1u);
  EXPECT_EQ(g_LogoTime, 0u);
}

TEST_P(LogoTest, WithoutTheSpriteFileTheTimingRunsOverWhite) {
  std::filesystem::remove(testkit::GameDir() + "/sprite/tsl.spk");
  g_GameMode = MODE_LOGO;
  Frames(200);
  EXPECT_EQ(g_LogoSprite, nullptr);
  EXPECT_EQ(g_LogoMascot, nullptr);
  EXPECT_EQ(g_LogoState, 2u);
  EXPECT_EQ(Pixel(DD_GetBackBuffer(), 320, 240), Native(0xFFFFFF));
  // The frame counts match the run with sprites: state 12 at frame 1087 and the end one frame
  // later.
  Frames(1087 - 200);
  EXPECT_EQ(g_LogoState, 12u);
  Frames(1);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
}

INSTANTIATE_TEST_SUITE_P(Depths, LogoTest, testing::Values(16, 32));

}  // namespace

// The scenario's movie (its frame clock with and without music, its end leaving the last frame
// as the background) and the falling petals with their cue and sound, and the marker.
#include <gtest/gtest.h>

#include "testkit/avi.h"
#include "tests/scenario/adventure_fixture.h"

namespace {

// Runs short scripts frame by frame and checks what movies and petals do after a given number of
// milliseconds. Time comes only from the value passed to each step, so the expected moments can be
// worked out by hand. The helpers write test movies, count occupied sound slots and find petals in
// the sprite pool by their x position. A step updates sprites before it runs the script, so what a
// script command sets reaches the petals one frame later.
class AdventureMediaTest : public AdventureTest {
 protected:
  void SetUp() override {
    AdventureTest::SetUp();
    AVI_Init();
  }
  void TearDown() override {
    // The base tear-down goes first, so that it still runs with AVI initialised.
    AdventureTest::TearDown();
    AVI_Exit();
  }
  // The speed is rate / scale frames per second: 30000 / 1001 is about 29.97. A failed write ends
  // only this helper, not the calling test.
  void PutMovie(const std::string& name, int frames, int rate, int scale) {
    testkit::AviOptions o;
    o.width = 32;
    o.height = 24;
    o.frames = frames;
    o.rate = rate;
    o.scale = scale;
    ASSERT_TRUE(testkit::WriteAvi(testkit::GameDir() + "/movie/" + name + ".avi", o));
  }
  // Sound effects still in their slots (se817 lasts two seconds).
  static int SoundsPlaying() {
    int n = 0;
    for (const SoundSlot& s : g_SoundSlots)
      if (s.buffer) ++n;
    return n;
  }
  // Skips free slots and sprites other than petals. The result points into the pool, so a test can
  // still read its file after the petal is released.
  static ISprite* SpriteAt(int x) {
    for (ISprite& s : g_SpritePool) {
      int32_t sx, sy;
      if (!s.file || s.updateProc != FallingSpriteUpdate) continue;
      Sprite_GetPosInt(&s, &sx, &sy);
      if (sx == x) return &s;
    }
    return nullptr;
  }
};

TEST_P(AdventureMediaTest, AMovieRunsOnFrameTimeAndLeavesItsLastFrame) {
  struct Case {
    const char* name;
    int frames, rate, scale;
    int music;
    DWORD openAt, closedBy;  // ms of frames
  };
  // 100 frames at 10 per second last 10000 ms, and the last one starts at 9900. 30 frames at
  // 30000/1001 last 1001 ms. A music number with nothing to play must not change the timing.
  const Case cases[] = {
      {"100 at 10 per second", 100, 10, 1, 0, 9900, 10016},
      {"music missing", 100, 10, 1, 7, 9900, 10016},
      {"30000/1001", 30, 30000, 1001, 0, 950, 1020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    PutMovie("m", c.frames, c.rate, c.scale);
    Play("start:\n Background \"town\"\n Movie \"m\" " + std::to_string(c.music) + " 0\n SetVar 100 1\n Yield\n");
    ASSERT_NE(g_ScriptMovie.stream, nullptr) << LogText();
    EXPECT_EQ(g_ModalCount, 1);
    // Leaves out the 16 ms frame that Play has already run.
    DWORD t = 0;
    while (t < c.openAt) {
      Step(20);
      t += 20;
    }
    EXPECT_NE(g_ScriptMovie.stream, nullptr);
    EXPECT_EQ(Var(100), 0);  // the scenario stands still meanwhile
    if (c.music == 0 && c.rate == 10) Dump("movie");
    while (t < c.closedBy) {
      Step(20);
      t += 20;
    }
    EXPECT_EQ(g_ScriptMovie.stream, nullptr);
    EXPECT_EQ(g_ModalCount, 0);
    // The script goes on only in a frame after the movie has closed.
    Step();
    EXPECT_EQ(Var(100), 1);
    const int last = c.frames - 1;
    // The movie is just 32 x 24, so these two points also show that its last frame was stretched
    // over the screen.
    EXPECT_TRUE(Near(Rgb(g_AdventureBackground, 320, 100), testkit::AviFrameColour(last, true), 12));
    EXPECT_TRUE(Near(Rgb(g_AdventureBackground, 320, 400), testkit::AviFrameColour(last, false), 12));
  }
}

TEST_P(AdventureMediaTest, APetalHangsUntilItsCueAndFallsOnceWithOneSound) {
  ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  // 88200 samples at 44100 Hz last two seconds, longer than the fall, so a sound once started
  // still counts at the end.
  ASSERT_TRUE(testkit::PutGameFile("sound/se817.wav", testkit::WavBytes(testkit::RampSamples(88200, 1, 1), 1, 44100)));
  Play("start:\n Background \"town\"\n sys.FallingSprite 100 100 \"petal\" 5\n sys.FallingSprite 200 100 \"petal\" 5\n"
       " Wait 5\n sys.FallSound 5\n Wait 100\n");
  Step();  // each petal ends its frame
  ISprite* first = SpriteAt(100);
  ISprite* second = SpriteAt(200);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Gives up after 60 frames, so a cue that never comes fails the assertion instead of hanging the
  // test.
  for (int i = 0; i < 60 && g_FallCue != 5; ++i) Step();  // past the wait: the cue is given
  ASSERT_EQ(g_FallCue, 5u);
  EXPECT_EQ(SoundsPlaying(), 0);
  int32_t x, y;
  Sprite_GetPosInt(first, &x, &y);
  EXPECT_EQ(y, 100);
  // One petal takes the cue, starts the sound and resets the cue to 0, which leaves the other
  // petal hanging.
  Step();
  EXPECT_EQ(SoundsPlaying(), 1);
  EXPECT_EQ(g_FallCue, 0u);
  Dump("petals");
  int32_t lastY = 100;
  // Starts at 16 for the frame above, in which the fall began.
  DWORD fell = 16;
  while (first->file && fell < 2000) {
    // Read before the step, because the step may release the petal.
    Sprite_GetPosInt(first, &x, &lastY);
    Step();
    fell += 16;
  }
  EXPECT_EQ(first->file, nullptr);     // released
  EXPECT_LE(lastY, 960);               // in the first frame past 960
  // With y = 100 + 1000 t², 912 ms gives about 932 and 928 ms about 961, the first frame past 960.
  EXPECT_GE(fell, 928u);
  EXPECT_LE(fell, 960u);
  Sprite_GetPosInt(second, &x, &y);
  EXPECT_EQ(y, 100);                   // still hanging
  EXPECT_EQ(second->user, 0u);
  EXPECT_EQ(SoundsPlaying(), 1);
}

TEST_P(AdventureMediaTest, APetalOfCueZeroFallsAtOnceWithOneSound) {
  ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  ASSERT_TRUE(testkit::PutGameFile("sound/se817.wav", testkit::WavBytes(testkit::RampSamples(88200, 1, 1), 1, 44100)));
  Play("start:\n sys.FallingSprite 300 100 \"petal\" 0\n sys.Marker 400 300\n Wait 100\n");
  ISprite* petal = SpriteAt(300);
  ASSERT_NE(petal, nullptr);
  // 50 frames of 16 ms make 800 ms, which puts the petal near 740, still short of the 960 where it
  // would be released.
  Steps(50);
  int32_t x, y;
  Sprite_GetPosInt(petal, &x, &y);
  EXPECT_GT(y, 600);  // about 100 + 0.8² x 1000
  EXPECT_EQ(SoundsPlaying(), 1);
  // The marker's arrow has played once and gone.
  int markers = 0;
  for (ISprite& s : g_SpritePool)
    if (s.file && std::string(s.GetAnimName()) == "arrow") ++markers;
  EXPECT_EQ(markers, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, AdventureMediaTest, testing::Values(32));

}  // namespace

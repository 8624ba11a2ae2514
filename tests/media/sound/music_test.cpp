// Music: the PCM device's stream thread on the headless clock, repeat modes, the hand-over to
// the sequel, pause, fades, and the CD device of a machine without a CD drive.
#include <chrono>
#include <cstring>
#include <thread>

#include "media/music.h"
#include "media/sound.h"
#include "testkit/archive.h"
#include "tests/media/sound/media_fixture.h"

namespace {

class MusicTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ASSERT_NE(DS_Init(main_, nullptr), nullptr);
    ASSERT_EQ(Music_Create(main_, MUSIC_DEVICE_PCM), 1);
  }
  void TearDown() override {
    Music_Destroy();
    DS_Term();
    MediaTest::TearDown();
  }

  // Waits, in real time and bounded, until `done` holds (the stream thread runs on its own).
  template <typename F>
  static bool WaitFor(F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  static std::string CurrentPath() {
    char p[MAX_PATH];
    Music_GetCurrentPath(p, sizeof(p));
    return p;
  }
  // Asks for a piece until `started` holds. An old stream that outlasts the hand-over's wait (in
  // real time: the test clock stands still) drops the request and ends by itself, leaving the
  // path empty; the request is then made again.
  template <typename F>
  static bool Request(int number, DWORD repeat, BOOL now, F started) {
    Music_Play(number, ResolvePath(PATH_MUSIC, number), repeat, now);
    return WaitFor([&] {
      if (started()) return true;
      if (CurrentPath().empty()) Music_Play(number, ResolvePath(PATH_MUSIC, number), repeat, now);
      return false;
    });
  }
  // Starts a piece and waits for its thread's first poll.
  void Start(int number, DWORD repeat, BOOL now = TRUE) {
    host_.RecordedAudio().clear();
    ASSERT_TRUE(Request(number, repeat, now, [] { return g_MusicPlaying && MusicPcm_LastPoll() != 0; }));
  }
  // Plays on for `ms`, letting the thread take every poll that falls due.
  void Play(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      host_.AdvanceClock(10);
      Pump();
      ASSERT_TRUE(WaitFor([this] { return !g_MusicPlaying || host_.Milliseconds() - MusicPcm_LastPoll() < 100; }));
    }
  }
  // A stereo piece of `frames` frames as music\bgmNNx.wav; returns its samples.
  std::vector<int16_t> Piece(int number, char which, int frames, int step) {
    std::vector<int16_t> s = testkit::RampSamples(frames, 2, step);
    char name[32];
    std::snprintf(name, sizeof(name), "music/bgm%02d%c.wav", number, which);
    Write(name, testkit::WavBytes(s, 2, 44100));
    return s;
  }
  std::vector<int16_t> Recorded() { return host_.RecordedAudio(); }
  static std::vector<int16_t> Concat(std::initializer_list<const std::vector<int16_t>*> parts, size_t total) {
    std::vector<int16_t> out;
    while (out.size() < total)
      for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    out.resize(total);
    return out;
  }
  static size_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return i;
    return n;
  }
};

TEST_F(MusicTest, ShortPieceOnceThenSilenceOrLoopedInTheBuffer) {
  struct Case {
    DWORD repeat;
    bool loops;
  } cases[] = {{MUSIC_ONCE, false}, {MUSIC_LOOP, true}};
  for (const Case& c : cases) {
    std::vector<int16_t> a = Piece(1, 'a', 8820, 3);  // 200 ms, 35280 bytes
    Start(1, c.repeat);
    Play(700);
    std::vector<int16_t> got = Recorded();
    ASSERT_GE(got.size(), 3 * a.size());
    std::vector<int16_t> silence(a.size(), 0);
    std::vector<int16_t> want = c.loops ? Concat({&a}, got.size()) : Concat({&a, &silence, &silence, &silence}, got.size());
    EXPECT_EQ(FirstDifference(got, want), got.size()) << c.repeat;
    EXPECT_TRUE(Music_IsPlaying());  // a piece played once keeps its state until stopped
    Music_Stop();
    EXPECT_FALSE(g_MusicPlaying);
  }
}

TEST_F(MusicTest, LongPieceStreamsFromDiskAndFromAnArchive) {
  struct Case {
    bool archived;
    DWORD repeat;
  } cases[] = {{false, MUSIC_LOOP}, {true, MUSIC_LOOP}, {false, MUSIC_ONCE}};
  int number = 10;
  for (const Case& c : cases) {
    std::vector<int16_t> a = testkit::RampSamples(66150, 2, 5);  // 1.5 s, twice the ring
    std::vector<uint8_t> wav = testkit::WavBytes(a, 2, 44100);
    char rel[32];
    std::snprintf(rel, sizeof(rel), "music\\bgm%02da.wav", ++number);
    if (c.archived) {
      testkit::ArchiveFile f{rel, std::string(wav.begin(), wav.end())};
      ASSERT_TRUE(testkit::WriteArchiveFile(Game("game00.dat"), testkit::ArchiveBytes({f})));
      ASSERT_TRUE(LoadArchiveDirectory());
    } else {
      std::snprintf(rel, sizeof(rel), "music/bgm%02da.wav", number);
      Write(rel, wav);
    }
    Start(number, c.repeat);
    Play(3300);
    std::vector<int16_t> got = Recorded();
    std::vector<int16_t> silence(a.size(), 0);
    std::vector<int16_t> want = c.repeat == MUSIC_LOOP ? Concat({&a}, got.size()) : Concat({&a, &silence, &silence}, got.size());
    EXPECT_EQ(FirstDifference(got, want), got.size()) << (c.archived ? "archive" : "disk") << " " << c.repeat;
    EXPECT_TRUE(g_MusicPlaying);  // in mode 0 too, playing silence, until stopped
    Music_Stop();
  }
}

TEST_F(MusicTest, OpeningOnceThenSequelLoopedWithoutAGap) {
  struct Case {
    int aFrames, bFrames;
  } cases[] = {{8820, 44100}, {44100, 13230}};  // short opening, long sequel; and the reverse
  for (const Case& c : cases) {
    std::vector<int16_t> a = Piece(3, 'a', c.aFrames, 3);
    std::vector<int16_t> b = Piece(3, 'b', c.bFrames, 11);
    Start(3, MUSIC_SEQUEL);
    char path[MAX_PATH];
    Music_GetCurrentPath(path, sizeof(path));
    EXPECT_NE(std::strstr(path, "bgm03b.wav"), nullptr) << path;
    Play(2500);
    std::vector<int16_t> got = Recorded();
    std::vector<int16_t> want = a;
    want.insert(want.end(), b.begin(), b.end());
    while (want.size() < got.size()) want.insert(want.end(), b.begin(), b.end());
    want.resize(got.size());
    EXPECT_EQ(FirstDifference(got, want), got.size()) << c.aFrames;
    // The opening asked for again starts it again, since the sequel is what plays now.
    DWORD start = g_MusicStartTime;
    Play(10);
    ASSERT_TRUE(Request(3, MUSIC_SEQUEL, TRUE, [&] { return g_MusicStartTime != start && g_MusicPlaying; }));
    Music_Stop();
  }
}

TEST_F(MusicTest, SequelMissingLoopsTheOpening) {
  std::vector<int16_t> a = Piece(4, 'a', 8820, 3);
  Start(4, MUSIC_SEQUEL);
  Play(1000);
  std::vector<int16_t> got = Recorded();
  EXPECT_EQ(FirstDifference(got, Concat({&a}, got.size())), got.size());
}

TEST_F(MusicTest, SequelMissingStillNamesItSoTheOpeningCanStartAgain) {
  std::vector<int16_t> a = Piece(5, 'a', 44100, 3);
  Start(5, MUSIC_SEQUEL);
  char path[MAX_PATH];
  Music_GetCurrentPath(path, sizeof(path));
  EXPECT_NE(std::strstr(path, "bgm05b.wav"), nullptr) << path;
  Play(300);
  DWORD start = g_MusicStartTime;
  size_t mark = Recorded().size();
  ASSERT_TRUE(Request(5, MUSIC_SEQUEL, TRUE,
                      [&] { return g_MusicStartTime != start && g_MusicPlaying && MusicPcm_LastPoll() != 0; }));
  Play(200);
  // Heard from its start again.
  std::vector<int16_t> got = Recorded();
  std::vector<int16_t> tail(got.begin() + (long)mark, got.end());
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ(FirstDifference(tail, Concat({&a}, tail.size())), tail.size());
  Music_Stop();
}

TEST_F(MusicTest, APartFrameAtTheEndIsLeftOutSoTheLoopStaysInStep) {
  std::vector<int16_t> a = testkit::RampSamples(66150, 2, 5);  // 1.5 s, twice the ring
  std::vector<uint8_t> wav = testkit::WavBytes(a, 2, 44100);
  wav.push_back(0x55);  // one byte of a frame more, and the header counting it
  const uint32_t data = (uint32_t)(wav.size() - 44);
  for (int i = 0; i < 4; ++i) wav[40 + i] = (uint8_t)(data >> (8 * i));
  Write("music/bgm06a.wav", wav);
  Start(6, MUSIC_LOOP);
  Play(3300);
  std::vector<int16_t> got = Recorded();
  EXPECT_EQ(FirstDifference(got, Concat({&a}, got.size())), got.size());
  Music_Stop();
}

TEST_F(MusicTest, SameRequestIsIgnoredAndANewPieceReplacesTheOld) {
  std::vector<int16_t> a = Piece(1, 'a', 44100, 3);
  std::vector<int16_t> b = Piece(2, 'a', 44100, 9);
  Start(1, MUSIC_LOOP);
  Play(200);
  DWORD started = g_MusicStartTime;
  Music_Play(1, ResolvePath(PATH_MUSIC, 1), MUSIC_LOOP, TRUE);
  EXPECT_EQ(g_MusicStartTime, started);
  Play(100);
  std::vector<int16_t> got = Recorded();
  EXPECT_EQ(FirstDifference(got, Concat({&a}, got.size())), got.size());
  size_t mark = Recorded().size();
  // The new path with a first poll is the new piece playing; the clock stands still meanwhile,
  // so nothing is mixed in between.
  ASSERT_TRUE(Request(2, MUSIC_LOOP, TRUE, [] {
    return CurrentPath().find("bgm02a") != std::string::npos && MusicPcm_LastPoll() != 0;
  }));
  Play(300);
  got = Recorded();
  std::vector<int16_t> tail(got.begin() + (long)mark, got.end());
  EXPECT_EQ(FirstDifference(tail, Concat({&b}, tail.size())), tail.size());
  EXPECT_EQ(Music_GetRepeatMode(), (DWORD)MUSIC_LOOP);
}

TEST_F(MusicTest, PauseResumesWhereItStoppedAndAHeldPieceStartsOnResume) {
  std::vector<int16_t> a = Piece(5, 'a', 44100, 3);
  Start(5, MUSIC_LOOP);
  Play(300);
  EXPECT_GT(Music_GetPosition(), 0u);
  Music_Pause(TRUE);
  EXPECT_FALSE(Music_IsPlaying());
  EXPECT_EQ(Music_GetPosition(), 0u);
  size_t paused = Recorded().size();
  Play(400);
  size_t resumed = Recorded().size();
  Music_Pause(FALSE);
  Play(300);
  std::vector<int16_t> got = Recorded();
  std::vector<int16_t> want(a.begin(), a.begin() + (long)paused);
  want.resize(resumed, 0);
  want.insert(want.end(), a.begin() + (long)paused, a.begin() + (long)(paused + got.size() - resumed));
  EXPECT_EQ(FirstDifference(got, want), got.size());
  Music_Stop();

  Start(5, MUSIC_LOOP, FALSE);  // held
  EXPECT_FALSE(Music_IsPlaying());
  Play(300);
  for (int16_t v : Recorded()) ASSERT_EQ(v, 0);
  size_t from = Recorded().size();
  Music_Pause(FALSE);
  Play(200);
  got = Recorded();
  std::vector<int16_t> tail(got.begin() + (long)from, got.end());
  EXPECT_EQ(FirstDifference(tail, a), tail.size());
  EXPECT_GE(Music_GetPosition(), 200u);
  EXPECT_LT(Music_GetPosition(), 300u);
}

TEST_F(MusicTest, FadesRunInFiftyMillisecondTicks) {
  Piece(1, 'a', 44100, 3);
  Start(1, MUSIC_LOOP);
  struct Case {
    DWORD ms;
    LONG from, target;
    uint32_t ticks;
  } cases[] = {{1000, 100, 0, 20}, {30, 0, 80, 1}, {500, 80, 40, 10}};
  for (const Case& c : cases) {
    Music_SetVolume(c.from);
    Music_Fade(c.ms, c.target);
    EXPECT_TRUE(Music_IsFading() || c.from == c.target);
    Play(50 * (c.ticks - 1));
    EXPECT_TRUE(Music_IsFading()) << c.ms;
    EXPECT_NE(g_MusicCurVolume, c.target);
    Play(50);
    EXPECT_FALSE(Music_IsFading()) << c.ms;
    EXPECT_EQ(g_MusicCurVolume, c.target) << c.ms;
  }
  // At 0 the ring is silent; the attenuation of a setting.
  Music_SetVolume(0);
  size_t mark = Recorded().size();
  Play(100);
  std::vector<int16_t> got = Recorded();
  for (size_t i = mark; i < got.size(); ++i) ASSERT_EQ(got[i], 0);
  EXPECT_EQ(Music_PcmAttenuation(0), -10000);
  EXPECT_EQ(Music_PcmAttenuation(1), -4950);
  EXPECT_EQ(Music_PcmAttenuation(100), 0);
  // A new piece during a fade stops the music first and plays at the fade's target.
  Music_SetVolume(100);
  Music_Fade(1000, 20);
  Play(100);
  Music_Play(1, ResolvePath(PATH_MUSIC, 1), MUSIC_LOOP, TRUE);
  EXPECT_FALSE(Music_IsFading());
  EXPECT_EQ(g_MusicCurVolume, 20);
}

TEST_F(MusicTest, StopSilencesAndAMissingPieceIsLogged) {
  Piece(1, 'a', 44100, 3);
  Start(1, MUSIC_LOOP);
  Play(100);
  Music_Stop();
  EXPECT_FALSE(g_MusicPlaying);
  EXPECT_FALSE(Music_IsPlaying());
  size_t mark = Recorded().size();
  Play(200);
  std::vector<int16_t> got = Recorded();
  for (size_t i = mark; i < got.size(); ++i) ASSERT_EQ(got[i], 0);

  std::string path = ResolvePath(PATH_MUSIC, 9);
  Music_Play(9, path.c_str(), MUSIC_LOOP, TRUE);
  std::string line = "dslib:DS_LoadWave: " + path + " is not found.";
  ASSERT_TRUE(WaitFor([&] { return LogText().find(line) != std::string::npos; })) << LogText();
  Play(200);
  EXPECT_FALSE(g_MusicPlaying);
}

TEST(MusicDevices, WithoutSoundAndWithoutACdDrive) {
  host::HeadlessHost h;
  h.AudioAvailable = false;
  host::SetCurrent(&h);
  win::ResetForTests();
  ResetFileState();
  EXPECT_EQ(DS_Init(nullptr, nullptr), nullptr);
  EXPECT_EQ(Music_Create(nullptr, MUSIC_DEVICE_PCM), 0);
  EXPECT_EQ(g_MusicWnd, nullptr);
  Music_Play(0, "C:\\music\\bgm01a.wav", MUSIC_LOOP, TRUE);
  EXPECT_FALSE(Music_IsPlaying());
  EXPECT_EQ(Music_GetPosition(), 0u);
  EXPECT_EQ(Music_Create(nullptr, 7), 0);

  // The CD device opens, finds no drive and plays nothing.
  ASSERT_EQ(Music_Create(nullptr, MUSIC_DEVICE_CD), 1);
  EXPECT_TRUE(Music_IsReady());
  EXPECT_EQ(Music_SetCdDrive("D:\\"), 0);
  Music_Play(2, nullptr, MUSIC_LOOP, TRUE);
  EXPECT_FALSE(Music_IsPlaying());
  Music_Fade(100, 0);
  EXPECT_TRUE(Music_IsFading());
  Music_Destroy();
  EXPECT_FALSE(Music_IsReady());

  MCI_OPEN_PARMSA o{};
  o.lpstrDeviceType = "cdaudio";
  MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, (DWORD_PTR)&o);
  EXPECT_NE(e, 0u);
  char text[128];
  EXPECT_TRUE(mciGetErrorStringA(e, text, sizeof(text)));
  EXPECT_GT(std::strlen(text), 0u);
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  HMIXER mx = nullptr;
  EXPECT_NE(mixerOpen(&mx, 0, 0, 0, 0), 0u);
  win::ResetForTests();
  ResetFileState();
  host::SetCurrent(nullptr);
}

}  // namespace

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stream thread stuck in a read that never returns (a pipe with no writer): a new piece is
// refused after the 1000 ms wait, a stop detaches the thread after 4000 ms with a log line, and
// the thread, let go later, ends on its own without touching the music that plays by then.
TEST_F(MusicTest, AStuckStreamThreadIsDetachedAndOwnsWhatItHolds) {
  std::vector<int16_t> b = Piece(2, 'a', 44100, 9);
  ASSERT_EQ(mkdir(Game("music").c_str(), 0755) == 0 || errno == EEXIST, true);
  const std::string fifo = Game("music/bgm08a.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  Music_Play(8, ResolvePath(PATH_MUSIC, 8), MUSIC_LOOP, TRUE);
  Music_Play(2, ResolvePath(PATH_MUSIC, 2), MUSIC_ONCE, TRUE);
  EXPECT_EQ(Music_GetRepeatMode(), (DWORD)MUSIC_LOOP);  // dropped: the old thread still runs
  EXPECT_FALSE(g_MusicPlaying);
  Music_Stop();
  EXPECT_NE(LogText().find("Music: the stream thread did not end in time"), std::string::npos) << LogText();
  // The new piece plays; then the stuck thread is let go and ends by itself.
  Start(2, MUSIC_LOOP);
  int w = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  close(w);
  const std::string gone = "dslib:DS_LoadWave: " + std::string(ResolvePath(PATH_MUSIC, 8)) + " is not found.";
  ASSERT_TRUE(WaitFor([&] { return LogText().find(gone) != std::string::npos; })) << LogText();
  Play(500);
  EXPECT_TRUE(g_MusicPlaying);
  std::vector<int16_t> got = Recorded();
  EXPECT_EQ(FirstDifference(got, Concat({&b}, got.size())), got.size());
  Music_Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the detached thread returns
}

}  // namespace

// The headless host: its clock, its input queue and the picture it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/host/headless.h"
#include "testkit/testdir.h"

TEST(HeadlessHost, ClockStartsAtOneMillionAndAdvances) {
  host::HeadlessHost h;
  EXPECT_EQ(h.Milliseconds(), 1000000u);
  h.AdvanceClock(16);
  EXPECT_EQ(h.Milliseconds(), 1000016u);
}

TEST(HeadlessHost, EventsComeOutInOrder) {
  host::HeadlessHost h;
  host::Event a, b, out;
  a.type = host::EventType::KeyDown;
  a.vk = 0x20;
  b.type = host::EventType::MouseMove;
  b.x = 5;
  h.PushEvent(a);
  h.PushEvent(b);
  ASSERT_TRUE(h.PollEvent(&out));
  EXPECT_EQ(out.vk, 0x20u);
  ASSERT_TRUE(h.PollEvent(&out));
  EXPECT_EQ(out.x, 5);
  EXPECT_FALSE(h.PollEvent(&out));
}

TEST(HeadlessHost, PresentConverts565AndDumpsPng) {
  host::HeadlessHost h;
  // Pitch wider than the row, so a converter that assumes width * bytes reads the wrong pixels.
  std::vector<uint8_t> mem(3 * 8, 0xEE);
  const uint16_t px[] = {0xF800, 0x07E0, 0x001F};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) std::memcpy(&mem[y * 8 + x * 2], &px[x], 2);
  PixelView v;
  v.bits = mem.data();
  v.width = 3;
  v.height = 2;
  v.pitch = 8;
  v.kind = PixelKind::RGB565;
  h.Present(v);
  PixelView last = h.LastPresented();
  ASSERT_EQ(last.width, 3);
  uint32_t p[3];
  std::memcpy(p, last.Row(1), 12);
  EXPECT_EQ(p[0], 0xFF0000u);
  EXPECT_EQ(p[1], 0x00FF00u);
  EXPECT_EQ(p[2], 0x0000FFu);
  std::string path = testkit::TestDir() + "/f.png";
  ASSERT_TRUE(h.DumpFrame(path));
  std::ifstream f(path, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
}

static void Ramp(void* user, int16_t* out, int frames) {
  int* n = static_cast<int*>(user);
  for (int i = 0; i < frames; ++i) out[i * 2] = out[i * 2 + 1] = (int16_t)(*n)++;
}

TEST(HeadlessHost, AudioIsMixedAsTheClockAdvances) {
  host::HeadlessHost h;
  int n = 0;
  ASSERT_TRUE(h.OpenAudio(44100, Ramp, &n));
  h.AdvanceClock(1000);
  EXPECT_EQ(h.RecordedAudio().size(), 44100u * 2);
  h.AudioAvailable = false;
  h.CloseAudio();
  EXPECT_FALSE(h.OpenAudio(44100, Ramp, &n));
}

// Ten minutes of a scripted run keep only the latest seconds, unless a test asks for all.
TEST(HeadlessHost, RecordedAudioKeepsABoundedWindowOfTheLatestFrames) {
  for (uint32_t keepMs : {10000u, 0u}) {
    host::HeadlessHost h;
    h.AudioKeepMs = keepMs;
    int n = 0;
    ASSERT_TRUE(h.OpenAudio(44100, Ramp, &n));
    for (int s = 0; s < 600; ++s) h.AdvanceClock(1000);
    const std::vector<int16_t>& a = h.RecordedAudio();
    if (keepMs) {
      EXPECT_GE(a.size(), 10u * 44100 * 2);
      EXPECT_LE(a.size(), 20u * 44100 * 2);
    } else {
      EXPECT_EQ(a.size(), 600u * 44100 * 2);
    }
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.back(), (int16_t)(n - 1));  // the newest frame is the last one mixed
  }
}

// Where a frame of 640 x 500 goes: kept whole on the display it overlaps most, centred on the
// first when its place is not known or lies off every display.
TEST(HostPlace, FramesStayOnAVisibleDisplay) {
  const host::DisplayRect displays[] = {{0, 0, 1024, 768}, {1024, -200, 1920, 1080}};
  const struct {
    const char* name;
    int x, y;
    bool known;
    int wantX, wantY;
  } cases[] = {
      {"inside", 100, 50, true, 100, 50},
      {"not known", 100, 50, false, 192, 134},
      {"off every display", 5000, 5000, true, 192, 134},
      {"above the desktop", 100, -900, true, 192, 134},
      {"hanging below the bottom edge", 300, 600, true, 300, 768 - 500},
      {"mostly on the second display", 1000, 0, true, 1024, 0},
      {"on the second display's top", 1500, -300, true, 1500, -200},
  };
  for (const auto& c : cases) {
    int x = c.x, y = c.y;
    host::FitOnDisplays(displays, 2, 640, 500, c.known, &x, &y);
    EXPECT_EQ(x, c.wantX) << c.name;
    EXPECT_EQ(y, c.wantY) << c.name;
  }
}

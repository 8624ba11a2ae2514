// QUILLON_DRIVE files: parsing, and the headless host releasing steps on its idle clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/drive.h"
#include "platform/host/headless.h"
#include "testkit/testdir.h"

using host::DriveScript;
using host::DriveStep;
using host::EventType;

// Tests scripted input from its text form to its release by a headless host. ParseDrive turns a
// timed line into one or more steps, or returns false with an error that names the line. After
// LoadDrive, each Idle call moves the host's clock on, and steps that have come due appear through
// PollEvent, through TakeScriptedAnswer or as a written PNG. The last test covers the frame that
// such a dump writes, with and without full screen.
TEST(Drive, ParsesEveryCommand) {
  DriveScript s;
  std::string err;
  ASSERT_TRUE(host::ParseDrive("# a comment\n"
                               "limit 5000\n"
                               "0 key down F8\n"
                               "016 key up 0x77\n"
                               "32 key a\n"
                               "48 move 10 -5\n"
                               "64 click left 100 200\n"
                               "80 down right 1 2\n"
                               "80 up right 1 2\n"
                               "96 text Hello world\n"
                               "100 answer YES\n"
                               "101 answer 1001\n"
                               "200 dump out/frame one.png\r\n"
                               "300 wheel -1 5 6\n"
                               "400 focus off\n"
                               "500 quit\n",
                               &s, &err))
      << err;
  EXPECT_EQ(s.limitMs, 5000u);
  // One line can give several steps: a key without up or down gives both, a click gives move, down
  // and up, and a lone button command is preceded by a move. The time 016 is read as decimal 16.
  // For answers and dumps the type is only a filler and is not compared.
  struct Want {
    uint32_t at;
    DriveStep::Kind kind;
    EventType type;
  } want[] = {
      {0, DriveStep::Input, EventType::KeyDown},    {16, DriveStep::Input, EventType::KeyUp},
      {32, DriveStep::Input, EventType::KeyDown},   {32, DriveStep::Input, EventType::KeyUp},
      {48, DriveStep::Input, EventType::MouseMove}, {64, DriveStep::Input, EventType::MouseMove},
      {64, DriveStep::Input, EventType::MouseDown}, {64, DriveStep::Input, EventType::MouseUp},
      {80, DriveStep::Input, EventType::MouseMove}, {80, DriveStep::Input, EventType::MouseDown},
      {80, DriveStep::Input, EventType::MouseMove}, {80, DriveStep::Input, EventType::MouseUp},
      {96, DriveStep::Input, EventType::Text},      {100, DriveStep::Answer, EventType::KeyDown},
      {101, DriveStep::Answer, EventType::KeyDown}, {200, DriveStep::Dump, EventType::KeyDown},
      {300, DriveStep::Input, EventType::MouseWheel}, {400, DriveStep::Input, EventType::FocusLost},
      {500, DriveStep::Input, EventType::CloseRequest},
  };
  // Fatal, because the loop and the fixed indexes below rely on both lists having the same length.
  ASSERT_EQ(s.steps.size(), std::size(want));
  for (size_t i = 0; i < s.steps.size(); ++i) {
    EXPECT_EQ(s.steps[i].at, want[i].at) << i;
    EXPECT_EQ(s.steps[i].kind, want[i].kind) << i;
    if (want[i].kind == DriveStep::Input) {
      EXPECT_EQ(s.steps[i].event.type, want[i].type) << i;
    }
  }
  EXPECT_EQ(s.steps[0].event.vk, 0x77u);
  EXPECT_EQ(s.steps[2].event.vk, (uint32_t)'A');
  EXPECT_EQ(s.steps[4].event.y, -5);
  EXPECT_EQ(s.steps[9].event.button, host::kRight);
  EXPECT_STREQ(s.steps[12].event.text, "Hello world");
  // YES stands for the Win32 button id IDYES, which is 6; a plain number is taken as it is.
  EXPECT_EQ(s.steps[13].answer, 6);
  EXPECT_EQ(s.steps[14].answer, 1001);
  // The path keeps its inner space but not the carriage return that ended its line.
  EXPECT_EQ(s.steps[15].path, "out/frame one.png");
  EXPECT_EQ(s.steps[16].event.wheel, -1);
}

TEST(Drive, LongTextIsCutBetweenCharacters) {
  DriveScript s;
  std::string err;
  // 20 three-byte characters: pieces of at most 15 bytes, never a split character.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "\xE3\x81\x82";
  ASSERT_TRUE(host::ParseDrive("0 text " + text + "\n", &s, &err)) << err;
  std::string joined;
  for (const DriveStep& st : s.steps) {
    size_t n = strlen(st.event.text);
    // Each character has three bytes, so a length that is a multiple of three means that no piece
    // ends inside one.
    EXPECT_EQ(n % 3, 0u);
    joined += st.event.text;
  }
  EXPECT_EQ(joined, text);
}

TEST(Drive, RejectsBadLinesNamingThem) {
  struct Case {
    const char* text;
    const char* lineTag;
  } cases[] = {
      {"0 key down NOPE\n", "line 1"},
      {"0 key\n", "line 1"},
      {"10 move 1\n", "line 1"},
      {"10 move 1 2\n5 move 1 2\n", "line 2"},
      {"x move 1 2\n", "line 1"},
      {"# c\n0 click sideways 1 2\n", "line 2"},
      {"0 answer\n", "line 1"},
      {"0 dump\n", "line 1"},
      {"limit 0\n", "line 1"},
      {"limit 10\nlimit 20\n", "line 2"},
      {"0 fly 1 2\n", "line 1"},
      {"0 move 1 99999999\n", "line 1"},
      {"0 focus maybe\n", "line 1"},
  };
  for (const Case& c : cases) {
    DriveScript s;
    std::string err;
    EXPECT_FALSE(host::ParseDrive(c.text, &s, &err)) << c.text;
    // rfind with position 0 matches only at the start, so the message has to begin with the tag.
    EXPECT_EQ(err.rfind(c.lineTag, 0), 0u) << c.text << " -> " << err;
  }
}

// Global because the callback receives only the limit and has nowhere else to record it.
static uint32_t g_limitHit = 0;
static void LimitHit(uint32_t ms) { g_limitHit = ms; }

TEST(Drive, IdleAdvancesTheClockAndReleasesDueSteps) {
  host::HeadlessHost h;
  EXPECT_FALSE(h.Idle());  // nobody drives it: nothing can change
  DriveScript s;
  std::string err;
  std::string png = testkit::TestDir() + "/d.png";
  ASSERT_TRUE(host::ParseDrive("limit 100\n0 key down A\n40 answer 7\n40 move 3 4\n50 dump " + png + "\n", &s, &err));
  h.OnDriveLimit = LimitHit;
  h.LoadDrive(s);
  host::Event e;
  // A step at time 0 is due as soon as the script is loaded, before any call to Idle.
  ASSERT_TRUE(h.PollEvent(&e));  // due at once
  EXPECT_EQ(e.vk, (uint32_t)'A');
  EXPECT_FALSE(h.PollEvent(&e));
  int answer = 0;
  EXPECT_FALSE(h.TakeScriptedAnswer(&answer));
  EXPECT_TRUE(h.Idle());
  EXPECT_TRUE(h.Idle());
  // Each Idle adds 16 ms, so two calls give 32 and the steps at 40 must still be held back.
  EXPECT_EQ(h.Milliseconds(), host::HeadlessHost::kStartMs + 32);
  EXPECT_FALSE(h.PollEvent(&e));
  h.Idle();  // 48: the answer and the move are due
  // Answers have their own way out and do not appear among the polled events, so the next event is
  // the move.
  ASSERT_TRUE(h.TakeScriptedAnswer(&answer));
  EXPECT_EQ(answer, 7);
  ASSERT_TRUE(h.PollEvent(&e));
  EXPECT_EQ(e.type, EventType::MouseMove);
  EXPECT_EQ(h.MouseX(), 3);
  h.ShowMainWindow(true);
  h.Idle();  // 64: the dump, of the black frame of a shown window not yet presented
  EXPECT_TRUE(std::filesystem::exists(png));
  // Five more calls take the clock from 64 to 144, past the limit of 100. The callback gets the
  // limit itself, not the time reached.
  for (int i = 0; i < 5; ++i) h.Idle();
  EXPECT_EQ(g_limitHit, 100u);
}

TEST(Drive, DumpsTheComposedFrameOfTheMainWindow) {
  host::HeadlessHost h;
  std::vector<uint32_t> px(4 * 3, 0x00FF00);
  PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(px.data());
  v.width = 4;
  v.height = 3;
  v.pitch = 16;
  v.kind = PixelKind::XRGB8888;
  // Outside full screen the bar adds its rows above the picture: 2 + 3 = 5, so row 2 of the frame
  // is the picture's first row.
  h.SetMenuBarHeight(2);
  h.Present(v);
  PixelView f = h.LastFrame();
  ASSERT_EQ(f.width, 4);
  ASSERT_EQ(f.height, 5);
  uint32_t top, below;
  memcpy(&top, f.Row(0), 4);
  memcpy(&below, f.Row(2), 4);
  EXPECT_EQ(top, 0u);  // the bar rows, drawn by the window layer's hook (none here)
  EXPECT_EQ(below, 0x00FF00u);
  h.SetFullScreen(true);  // in full screen the bar covers the picture's top rows
  f = h.LastFrame();
  EXPECT_EQ(f.height, 3);
  std::string png = testkit::TestDir() + "/f.png";
  EXPECT_TRUE(h.DumpFrame(png));
  // A PNG signature alone takes 8 bytes, so a larger file holds more than the signature.
  EXPECT_GT(std::filesystem::file_size(png), 8u);
}

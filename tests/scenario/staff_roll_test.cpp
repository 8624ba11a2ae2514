// The staff roll: the ending's pictures, the scroll and the fades by the song's position (the
// host clock while no song plays), the blank lead-in, the end and the skip, the music at the
// end, a line wider than the strip, and the staff text reader over hostile files.
#include <cstring>

#include "media/music.h"
#include "platform/sys/text.h"
#include "tests/scenario/scenario_fixture.h"
#include "tests/scenario/screens_fixture.h"

namespace {

class StaffRollTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    for (int h = 2; h <= 6; ++h) ASSERT_TRUE(testkit::WriteEndingPictures(testkit::GameDir(), h));
    ASSERT_TRUE(testkit::WriteStaffText(testkit::GameDir(), testkit::StaffText(testkit::StaffCredits())));
  }
  // Starts the roll from the adventure and delivers its start message.
  void Begin(int ending = 2) {
    g_GameMode = MODE_ADVENTURE;
    ASSERT_TRUE(StartStaffRoll(ending));
    ASSERT_EQ(g_GameMode, (DWORD)MODE_STAFFROLL);
    StaffRollOnMessage(window_, STAFF_START_MESSAGE, (WPARAM)ending, 0);
  }
  // Lets the host clock run to a song position (no song plays) and draws a frame there.
  void At(DWORD song) {
    const DWORD now = g_StaffRoll ? g_StaffRoll->song : 0;
    if (song > now) host_.AdvanceClock(song - now);
    DrawStaffRoll();
  }
  static uint32_t Back(int x, int y) { return Px(DD_GetBackBuffer(), x, y) & 0xFFFFFF; }
  static bool StripIsWhite() {
    for (int y = 0; y < 480; y += 3)
      for (int x = 320; x < 640; x += 3)
        if (Back(x, y) != 0xFFFFFF) return false;
    return true;
  }
};

TEST_P(StaffRollTest, EndingNumbersPickTheirNinePictures) {
  struct Case {
    int ending;
    const char* first;
  } cases[] = {{0, "y011"}, {1, "y011"}, {2, "y011"}, {4, "y031"}, {6, "y051"}, {7, "y051"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    Begin(c.ending);
    for (int k = 0; k < STAFF_PICTURE_COUNT; ++k) {
      ASSERT_NE(g_StaffRollPictures[k], nullptr) << k;
      std::string want = c.first;
      want.back() = (char)('1' + k);
      EXPECT_NE(std::string(g_StaffRollPictures[k]->GetName()).find(want + ".bmp"), std::string::npos);
    }
    EndStaffRoll();
    EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  }
}

TEST_P(StaffRollTest, PositionGivesTheLineOffsetAndThePictureLevel) {
  const DWORD t = g_StaffPictureTimes[1];  // 27 s
  struct Case {
    DWORD position;
    DWORD offset;  // 5724 * position / 248000
    int picture;
    DWORD level;
  } cases[] = {
      {t, 623, 1, 255},            // picture 1 once picture 0's 26 s have passed, still white
      {t + 1000, 646, 1, 128},     // picture 1 fading in from white
      {t + 2000, 669, 1, 0},
      {t + 24000, 1177, 1, 0},
      {t + 25000, 1200, 1, 127},   // fading out to white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(StaffScrollOffset(c.position, 480), c.offset);
    EXPECT_EQ(StaffPictureAt(c.position), c.picture);
    EXPECT_EQ(StaffPictureLevel(c.position, g_StaffPictureTimes[c.picture]), c.level);
  }
  EXPECT_EQ(StaffScrollOffset(248000, 480), 5724u);
  EXPECT_EQ(StaffScrollOffset(400000, 480), 5724u);
  EXPECT_EQ(StaffPictureAt(216000 + 26000), 8);
  EXPECT_EQ(StaffPictureAt(216000 + 26001), -1);

  // Drawn: ending 2's second picture stands at its colour between its fades.
  Begin(2);
  At(STAFF_LEAD_IN + t + 10000);
  EXPECT_EQ(g_StaffRoll->position, t + 10000);
  const uint32_t colour = ((uint32_t)(0x20 * 2) << 16) | ((uint32_t)(0x18 * 2) << 8) | 0x60;
  EXPECT_EQ(Back(34, 66), Native(colour));
  EXPECT_EQ(Back(10, 10), 0xFFFFFFu);  // outside the picture's rectangle
  At(STAFF_LEAD_IN + t + 25000);       // half way back to white
  const uint32_t half = Back(34, 66);
  EXPECT_EQ(half & 0xFF, std::min(255u, 0x60u + 127u));
  EXPECT_EQ((half >> 16) & 0xFF, 0x40u + 127u);
}

TEST_P(StaffRollTest, TheStripIsBlankDuringTheLeadInAndTheFirstPictureWhite) {
  Begin();
  At(25000);
  EXPECT_EQ(g_StaffRoll->position, 0u);
  EXPECT_TRUE(StripIsWhite());
  for (int y = 64; y < 416; y += 7)
    for (int x = 32; x < 320; x += 7) ASSERT_EQ(Back(x, y), 0xFFFFFFu) << x << "," << y;
  At(STAFF_LEAD_IN + 2000);  // the title line has come up into the strip
  EXPECT_FALSE(StripIsWhite());
}

TEST_P(StaffRollTest, TheLastLineStopsInTheMiddleAndTheRollEndsAfter) {
  g_ScriptVars[VAR_MUSICNO] = 5;
  Begin();
  At(STAFF_LEAD_IN + STAFF_LENGTH);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_STAFFROLL);
  // Line 228 at y = 480 - 5724 + 24 x 228 = 228: the middle of the strip less half a line.
  EXPECT_EQ(480 - (int)StaffScrollOffset(g_StaffRoll->position, 480) + 24 * 228, 228);
  At(STAFF_LEAD_IN + STAFF_LENGTH + 16);
  EXPECT_EQ(g_StaffRoll, nullptr);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_ScriptVars[VAR_MUSICNO], 5);  // the song plays on
  for (IDDSurface* s : g_StaffRollPictures) EXPECT_EQ(s, nullptr);
}

TEST_P(StaffRollTest, AClickSkipsOnlyOnceTheGameIsCleared) {
  Begin();
  At(STAFF_LEAD_IN + 5000);
  EXPECT_EQ(StaffRollOnMessage(window_, WM_LBUTTONDOWN, 0, 0), 0);
  At(STAFF_LEAD_IN + 5016);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_STAFFROLL);
  g_ScriptVars[VAR_CLR_FLAG] = 1;
  EXPECT_EQ(StaffRollOnMessage(window_, WM_RBUTTONDOWN, 0, 0), 0);
  At(STAFF_LEAD_IN + 5032);
  EXPECT_EQ(g_StaffRoll, nullptr);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
}

TEST_P(StaffRollTest, EndingFromOutsideStopsTheMusicAndClearsItsNumber) {
  g_ScriptVars[VAR_MUSICNO] = 7;
  Begin();
  At(STAFF_LEAD_IN + 100);
  EndStaffRoll();
  EXPECT_EQ(g_ScriptVars[VAR_MUSICNO], 0);
  EXPECT_EQ(g_StaffRoll, nullptr);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EndStaffRoll();  // twice is harmless
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
}

TEST_P(StaffRollTest, WithoutMusicTheHostClockCarriesTheRollToItsEnd) {
  Begin();
  ASSERT_FALSE(Music_IsPlaying());
  // Frames of 16 ms at first, then long steps: the position only grows.
  DWORD last = 0;
  for (int i = 0; i < 10; ++i) {
    host_.AdvanceClock(16);
    DrawStaffRoll();
    ASSERT_GE(g_StaffRoll->position, last);
    last = g_StaffRoll->position;
  }
  for (int i = 0; i < 300 && g_StaffRoll; ++i) {
    host_.AdvanceClock(1000);
    DrawStaffRoll();
  }
  EXPECT_EQ(g_StaffRoll, nullptr);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
}

TEST_P(StaffRollTest, ALineWiderThanTheStripStartsAtItsLeftEdge) {
  IDDSurface* strip = Make(320, 480);
  strip->Fill(nullptr, RGB(255, 0, 0));
  LOGFONTA font = g_TextFont;
  font.lfWeight = 700;
  font.lfHeight = 18;
  HFONT f = CreateFontIndirectA(&font);
  HDC dc = nullptr;
  ASSERT_EQ(strip->GetDC(&dc), S_OK);
  DrawStaffLine(dc, f, RGB(0, 0, 0), 0, 32767, 100, std::string(60, 'W').c_str());  // 540 pixels
  DrawStaffLine(dc, f, RGB(0, 0, 0), 0, 32767, 200, "ab");
  strip->ReleaseDC(dc);
  DeleteObject(f);
  // The box and its ink start at x 0: nothing of the red is left there.
  bool ink = false;
  for (int x = 0; x < 20; ++x)
    for (int y = 101; y < 112; ++y) {
      const uint32_t p = Px(strip, x, y) & 0xFFFFFF;
      ASSERT_NE(p, 0xFF0000u) << x << "," << y;
      ink = ink || (p & 0xFF) < 0x80;
    }
  EXPECT_TRUE(ink);
  // A short line sits in the middle: red on both sides of it.
  EXPECT_EQ(Px(strip, 100, 205) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Px(strip, 160, 205) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_P(StaffRollTest, StaffFilesAreCutIntoWholeCharactersAndBoundedLines) {
  using testkit::StaffDamage;
  struct Case {
    StaffDamage damage;
    int lines;
  } cases[] = {{StaffDamage::LongLines, 5},        {StaffDamage::SplitCharacter, 1},
               {StaffDamage::TooManyLines, 229},   {StaffDamage::NoNewline, 1},
               {StaffDamage::NulBytes, 2},         {StaffDamage::LoneLeadByte, 2},
               {StaffDamage::LoneCarriageReturns, 1}};
  static char lines[STAFF_LINE_COUNT][STAFF_LINE_BYTES];
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.damage);
    const std::vector<uint8_t> bytes = testkit::DamagedStaffText(c.damage);
    EXPECT_EQ(ParseStaffLines(bytes.data(), (DWORD)bytes.size(), lines), c.lines);
    for (auto& line : lines) {
      const size_t n = strnlen(line, STAFF_LINE_BYTES);
      ASSERT_LT(n, (size_t)STAFF_LINE_BYTES);
      // No line ends inside a double-byte character.
      size_t i = 0;
      while (i < n) i += IsDBCSLeadByte((BYTE)line[i]) ? 2 : 1;
      EXPECT_EQ(i, n);
    }
  }
  const std::vector<uint8_t> split = testkit::DamagedStaffText(StaffDamage::SplitCharacter);
  ParseStaffLines(split.data(), (DWORD)split.size(), lines);
  EXPECT_EQ(std::strlen(lines[0]), 126u);
  const std::vector<uint8_t> lone = testkit::DamagedStaffText(StaffDamage::LoneLeadByte);
  ParseStaffLines(lone.data(), (DWORD)lone.size(), lines);
  EXPECT_STREQ(lines[0], "abc");
  EXPECT_STREQ(lines[1], "de");
  // The game's own file, line for line.
  const std::vector<std::string> credits = testkit::StaffCredits();
  InitStaffLines();
  for (int i = 0; i < STAFF_LINE_COUNT; ++i) {
    std::string utf8;
    ASSERT_TRUE(sys::Cp932ToUtf8(g_StaffLines[i], std::strlen(g_StaffLines[i]), &utf8));
    EXPECT_EQ(utf8, credits[(size_t)i]) << i;
  }
}

TEST_P(StaffRollTest, WithoutAStaffFileTheRollShowsItsOwnLines) {
  std::remove((testkit::GameDir() + "/data/staff.txt").c_str());
  ForgetStaffLines();
  Begin();
  EXPECT_EQ(g_StaffLines[0][0], '$');
  EXPECT_GT(std::strlen(g_StaffLines[0]), 1u);
  EXPECT_STREQ(g_StaffLines[12], "Quillon");
  EXPECT_TRUE(scenario_test::LogHas("staff:InitStaffLines: no staff.txt"));
}

INSTANTIATE_TEST_SUITE_P(Depth, StaffRollTest, testing::Values(32));

}  // namespace

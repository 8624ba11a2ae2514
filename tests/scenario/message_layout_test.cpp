// Message text layout: line breaks at 20 (14 with a face) double-width characters, hanging
// non-starters, readings over their base, groups that do not fit or are not closed, the speaker
// line, and texts that end early; every case drawn beside a reference made of the expected lines.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/text.h"
#include "tests/scenario/adventure_fixture.h"

namespace {

std::string S(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(sys::Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}
std::string Times(const std::string& utf8, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += S(utf8);
  return s;
}

struct Drawn {
  std::string text;  // Shift-JIS
  int x, y;
  COLORREF colour;
  int height;
};

struct LayoutCase {
  std::string name;
  std::string text;  // Shift-JIS, without its terminator
  bool face;
  std::string speaker;
  std::vector<Drawn> drawn;
  // Byte offsets, the last one counting the terminator: fifty double-width characters are 100
  // bytes, so the calls end at 40, 80 and 101.
  std::vector<uint32_t> positions;  // after each call, until the text is done
};

// COLORREF keeps red in its low byte, so 0xFFFF80 is red 0x80 with full green and blue.
constexpr COLORREF kWhite = 0xFFFFFF, kCyan = 0xFFFF80;

class MessageLayoutTest : public AdventureTest {
 protected:
  IDDSurface* Page() {
    IDDSurface* s = Make(572, 152, DDSCAPS_SYSTEMMEMORY);
    s->SetColorKeyRGB(0);
    return s;
  }
  static std::vector<uint32_t> Pixels(IDDSurface* s) {
    std::vector<uint32_t> v;
    for (int y = 0; y < 152; ++y)
      for (int x = 0; x < 572; ++x) v.push_back(Px(s, x, y));
    return v;
  }
};

TEST_P(MessageLayoutTest, TextsBreakIntoLinesAsTheTableSays) {
  const std::string a20 = Times("あ", 20);
  // A line holds 40 bytes, 28 beside a face, and may overrun by one character: a single full stop
  // after a20 ends it at 42, a double-width character begun at column 39 ends it at 41. A group
  // moves as a whole, since 38 columns plus its 4-column base exceed 40. Lines are 38 pixels
  // apart, so a fourth would start at 127 + 38 = 165, below the 152-pixel page: its call advances
  // the position but shows nothing. A speaker line takes a call of its own and leaves the position
  // at 0.
  const std::vector<LayoutCase> cases = {
      {"fifty", Times("あ", 50), false, "",
       {{a20, 0, 51, kWhite, 26}, {a20, 0, 89, kWhite, 26}, {Times("あ", 10), 0, 127, kWhite, 26}},
       {40, 80, 101}},
      {"face", Times("あ", 42), true, "",
       {{Times("あ", 14), 156, 51, kWhite, 26}, {Times("あ", 14), 156, 89, kWhite, 26},
        {Times("あ", 14), 156, 127, kWhite, 26}},
       {28, 56, 85}},
      {"fourth line unseen", Times("あ", 43), true, "",
       {{Times("あ", 14), 156, 51, kWhite, 26}, {Times("あ", 14), 156, 89, kWhite, 26},
        {Times("あ", 14), 156, 127, kWhite, 26}},
       {28, 56, 84, 87}},
      {"full stop hangs", a20 + S("。い"), false, "",
       {{a20 + S("。"), 0, 51, kWhite, 26}, {S("い"), 0, 89, kWhite, 26}}, {42, 45}},
      {"two non-starters do not", a20 + S("。」い"), false, "",
       {{a20, 0, 51, kWhite, 26}, {S("。」い"), 0, 89, kWhite, 26}}, {40, 47}},
      {"ASCII never hangs", a20 + "AB", false, "", {{a20, 0, 51, kWhite, 26}, {"AB", 0, 89, kWhite, 26}}, {40, 43}},
      {"double-width at 39", std::string(39, 'a') + S("あい"), false, "",
       {{std::string(39, 'a') + S("あ"), 0, 51, kWhite, 26}, {S("い"), 0, 89, kWhite, 26}}, {41, 44}},
      {"ruby", S("(漢字/かんじ)です"), false, "",
       {{S("かんじ"), 11, 40, kWhite, 10}, {S("漢字です"), 0, 51, kWhite, 26}}, {18}},
      {"ruby star", S("(漢字/*かんじ)"), false, "",
       {{S("かんじ"), 11, 40, kWhite, 10}, {S("漢字"), 0, 51, kWhite, 26}}, {15}},
      {"group to the next line", Times("あ", 19) + S("(漢字/かんじ)"), false, "",
       {{Times("あ", 19), 0, 51, kWhite, 26}, {S("かんじ"), 11, 78, kWhite, 10}, {S("漢字"), 0, 89, kWhite, 26}},
       {38, 52}},
      {"no slash", S("あ(い"), false, "", {{S("あい"), 0, 51, kWhite, 26}}, {6}},
      {"no close", S("(漢字/かんじ"), false, "", {{S("かんじ"), 11, 40, kWhite, 10}, {S("漢字"), 0, 51, kWhite, 26}}, {13}},
      {"lone lead byte", S("あ") + "\x82", false, "", {{S("あ") + "\x82", 0, 51, kWhite, 26}}, {4}},
      {"percent", "%s%d", false, "", {{"%s%d", 0, 51, kWhite, 26}}, {5}},
      {"empty", "", false, "", {}, {1}},
      {"speaker", S("はい"), false, S("名前"),
       {{S("名前"), 13, 13, kCyan, 26}, {S("はい"), 0, 51, kWhite, 26}}, {0, 5}},
      {"speaker and face", S("はい"), true, S("名前"),
       {{S("名前"), 169, 13, kCyan, 26}, {S("はい"), 156, 51, kWhite, 26}}, {0, 5}},
      {"long speaker", "x", false, std::string(130, 'N'),
       {{std::string(40, 'N'), 13, 13, kCyan, 26}, {"x", 0, 51, kWhite, 26}}, {0, 2}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseAllSprites();
    g_FaceSprite = c.face ? LoadSprite("girlface.spk", 1) : nullptr;
    g_FaceShown = c.face;
    DWORD ms = 0;
    // "*" stands for no speaker: such cases get no speaker line, so their first call already
    // consumes text.
    OP_Speaker(c.speaker.empty() ? "*" : c.speaker.c_str(), &ms);
    g_FaceShown = c.face;  // the speaker command hides the face; this page shows it
    // The 130-byte name is stored as 127 bytes, while its line shows just the first 40.
    if (!c.speaker.empty()) EXPECT_EQ(strlen(g_SpeakerName), std::min<size_t>(c.speaker.size(), 127));

    // The text, its terminator and bytes that must never be read as part of it.
    std::vector<BYTE> bytes(c.text.begin(), c.text.end());
    bytes.push_back(0);
    // These bytes lie within the size passed below, so only the terminator marks the end. A search
    // for the missing slash or closing bracket of an open group that ran past it would find one
    // here and shift the position.
    for (char ch : std::string("(X/Y)ZZ")) bytes.push_back(static_cast<BYTE>(ch));
    IDDSurface* page = Page();
    page->Fill(nullptr, 0x123456);  // the first line clears the page
    uint32_t position = 0;
    std::vector<uint32_t> positions;
    // The longest case needs four calls; the limit keeps a layout that never reports done from
    // looping forever.
    for (int call = 0; call < 8; ++call) {
      const BOOL done = LayoutMessageLine(page, bytes.data(), static_cast<uint32_t>(bytes.size()), &position);
      positions.push_back(position);
      if (done) break;
    }
    EXPECT_EQ(positions, c.positions);

    IDDSurface* expected = Page();
    expected->Fill(nullptr, 0);
    // The text goes through "%s", so the percent case is drawn as its four characters instead of
    // being read as a format.
    for (const Drawn& d : c.drawn)
      DrawShadowText(d.x, d.y, expected, &g_TextFont, d.height, d.colour, "%s", d.text.c_str());
    EXPECT_TRUE(Pixels(page) == Pixels(expected));
    g_FaceSprite = nullptr;
  }
}

TEST_P(MessageLayoutTest, AScriptTextShowsTheSpeakerAndItsFirstLineInOnePass) {
  // Face comes after Speaker because the speaker command hides the face. Beside it a line holds 14
  // characters: the first stops at 13, as the two-character group that follows would make 15.
  Play("start:\n Background \"town\"\n Speaker \"リサ\"\n Face \"girlface\"\n"
       " \"(今日/きょう)はいい(天気/てんき)ですね。(町/まち)の(広場/ひろば)へ(行/い)きましょう。あそこの(花/はな)が(咲/さ)いています。\"\n"
       " WaitClick\n");
  EXPECT_EQ(g_MessagePos, 4);  // the speaker line and three text lines
  EXPECT_TRUE(g_ClickWait);
  Dump("speaker_face_ruby");
}

// A TEST_P body runs once for each value listed here, so with 32 alone each test runs once.
INSTANTIATE_TEST_SUITE_P(Depths, MessageLayoutTest, testing::Values(32));

}  // namespace

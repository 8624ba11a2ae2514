// The adventure screen's composition: background and overlays, standing pictures and their
// places, the one-colour screen, the message window's band, shade and face, the kept background
// and the wait cursor's moods, at 16 and 32 bits.
#include <gtest/gtest.h>

#include "tests/scenario/adventure_fixture.h"

namespace {

const uint32_t kGirl = 0xD04070, kBoy = 0x3060D0;

uint32_t Sub(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int s = 0; s < 24; s += 8) r |= static_cast<uint32_t>(std::max(0, static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF))) << s;
  return r;
}

class AdventureScreenTest : public AdventureTest {
 protected:
  testkit::SpritePicture town_ = testkit::AdventureBackground(0, "町");
  uint32_t Town(int x, int y) const { return town_.pixels[static_cast<size_t>(y) * 640 + x]; }
  // A figure's body at screen x: its centre column 100 pixels above its feet.
  bool AnyNear(int x0, int y0, int w, int h, uint32_t colour) const {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (Near(Back(x, y), colour, 24)) return true;
    return false;
  }
  bool FigureAt(int x, uint32_t colour) const { return Near(Back(x, 380), colour, 12); }
};

TEST_P(AdventureScreenTest, StandingPicturesTakeTheirPlaces) {
  Play("start:\n Background \"town\"\n StandNoFade \"girl\"\n Yield\n"
       " StandNoFade \"+boy\"\n Yield\n StandNoFade \"*\"\n Yield\n StandNoFade \"*\"\n StandNoFade \"+boy\"\n Yield\n");
  EXPECT_TRUE(Near(Back(10, 10), Town(10, 10)));
  EXPECT_TRUE(FigureAt(320, kGirl));
  EXPECT_FALSE(g_StandSprites[0]->IsVisible());  // drawn only into the composed screen
  Dump("stand_one");
  Step();
  EXPECT_TRUE(FigureAt(160, kGirl));
  EXPECT_TRUE(FigureAt(480, kBoy));
  EXPECT_TRUE(Near(Back(320, 380), Town(320, 380)));
  Dump("stand_two");
  Step();  // "*" takes the second away: the first goes back to the middle
  EXPECT_TRUE(FigureAt(320, kGirl));
  EXPECT_TRUE(Near(Back(480, 380), Town(480, 380)));
  Step();  // "+" with the first slot empty fills the first
  EXPECT_TRUE(FigureAt(320, kBoy));
  EXPECT_EQ(g_StandSprites[1], nullptr);
}

TEST_P(AdventureScreenTest, OverlaysDrawIntoTheBackground) {
  struct Case {
    const char* name;
    uint32_t border;  // at (102, 52), the sign's black border
  };
  const Case cases[] = {{"*sign", Town(102, 52)}, {"+sign", 0x000000}};
  for (const Case& c : cases) {
    Reset();
    Play(std::string("start:\n Background \"town\"\n StandNoFade \"girl\"\n Background \"") + c.name +
         "\" 100 50\n Yield\n");
    EXPECT_TRUE(Near(Back(115, 65), 0x804020)) << c.name;
    EXPECT_TRUE(Near(Back(102, 52), c.border)) << c.name;
    EXPECT_TRUE(Near(Back(400, 300), Town(400, 300))) << c.name;
    EXPECT_EQ(g_StandSprites[0], nullptr) << c.name;
    Dump(std::string("overlay_") + (c.name[0] == '*' ? "key" : "opaque"));
  }
  // An overlay without a background draws onto a new black one.
  Reset();
  Play("start:\n Background \"*sign\" 0 0\n Yield\n");
  EXPECT_TRUE(Near(Back(15, 15), 0x804020));
  EXPECT_EQ(Back(300, 300), 0u);
}

TEST_P(AdventureScreenTest, ClearScreenFillsOneColourAndAMissingPictureShowsBlack) {
  const std::pair<int, uint32_t> cases[] = {{0, 0x000000}, {1, 0xFFFFFF}, {2, 0xFF0000}};
  for (const auto& [code, colour] : cases) {
    Reset();
    Play("start:\n Background \"town\"\n ClearScreen " + std::to_string(code) + "\n Yield\n");
    EXPECT_EQ(Back(320, 240), colour) << code;
  }
  Reset();
  Play("start:\n Background \"town\"\n Background \"absent\"\n Yield\n");
  EXPECT_EQ(g_AdventureBackground, nullptr);
  EXPECT_EQ(Back(320, 240), 0u);
}

TEST_P(AdventureScreenTest, TheWindowDarkensTheBandAndItsShadeFadesUpwards) {
  Play("start:\n Background \"town\"\n \"テスト\"\n WaitClick\n");
  ASSERT_TRUE(g_MessageShown);
  const uint32_t wnd = 0x808080;
  EXPECT_TRUE(Near(Back(300, 470), Sub(Town(300, 470), wnd)));
  EXPECT_TRUE(Near(Back(300, 309), Sub(Town(300, 309), wnd)));
  EXPECT_TRUE(Near(Back(300, 308), Sub(Town(300, 308), wnd)));  // the shade's black bottom row
  EXPECT_TRUE(Near(Back(300, 285), Town(300, 285)));            // its white top row
  EXPECT_TRUE(Near(Back(300, 284), Town(300, 284)));
  EXPECT_TRUE(AnyNear(26, 360, 78, 26, 0xFFFFFF));                // the text on line 1
  Dump("window");
  // A new window colour reaches the band once the shade is built again.
  g_WndColor = 0x404040;
  InvalidateMessageShade();
  EXPECT_EQ(g_MessageShade, nullptr);
  Step();
  EXPECT_TRUE(Near(Back(300, 470), Sub(Town(300, 470), 0x404040)));
  EXPECT_TRUE(Near(Back(300, 308), Sub(Town(300, 308), 0x404040)));
}

TEST_P(AdventureScreenTest, AMissingShadeLeavesTheBandAlone) {
  std::remove((testkit::GameDir() + "/bmp/shade.bmp").c_str());
  Play("start:\n Background \"town\"\n \"テスト\"\n WaitClick\n");
  EXPECT_TRUE(Near(Back(300, 470), Sub(Town(300, 470), 0x808080)));
  EXPECT_TRUE(Near(Back(300, 308), Town(300, 308)));
}

TEST_P(AdventureScreenTest, TheFaceSitsInTheWindowWithOrWithoutItsSmoothedEdge) {
  std::vector<uint32_t> edges[2];
  for (int anti = 0; anti < 2; ++anti) {
    Reset();
    g_StandAnti = static_cast<DWORD>(anti);
    Play("start:\n Background \"town\"\n Face \"girlface\"\n \"テスト\"\n WaitClick\n");
    ASSERT_TRUE(g_FaceShown);
    EXPECT_TRUE(Near(Back(79, 395), 0xF0C8A0, 48));  // skin, not darkened by the band
    for (int y = 320; y < 480; ++y)
      for (int x = 0; x < 156; ++x) edges[anti].push_back(Back(x, y));
    if (anti) Dump("face");
  }
  EXPECT_NE(edges[0], edges[1]);
}

TEST_P(AdventureScreenTest, AKeptBackgroundComesBack) {
  Play("start:\n Background \"town\"\n SaveBackground\n ClearScreen 1\n Yield\n RestoreBackground\n Yield\n"
       " RestoreBackground\n SetVar 100 1\n");
  EXPECT_EQ(Back(320, 240), 0xFFFFFFu);
  Step();
  EXPECT_TRUE(Near(Back(320, 240), Town(320, 240)));
  EXPECT_EQ(g_KeptBackground, nullptr);
  Step();  // without a kept copy the frame ends
  EXPECT_EQ(Var(100), 0);
}

TEST_P(AdventureScreenTest, SnapshotAndDimMakeTheScreenTheBackground) {
  Play("start:\n Background \"town\"\n StandNoFade \"girl\"\n Yield\n sys.Snapshot\n sys.DimScreen\n Yield\n");
  Step();
  EXPECT_EQ(g_StandSprites[0], nullptr);
  const uint32_t girl = Rgb(g_AdventureBackground, 320, 380);
  EXPECT_TRUE(Near(Back(320, 380), girl));
  EXPECT_TRUE(Near(Back(10, 10), Sub(Town(10, 10), 0x404040)));
  EXPECT_EQ(SnapshotScreen(nullptr), S_OK);  // the back buffer
}

TEST_P(AdventureScreenTest, TheWaitCursorWakesAtAClickWaitAndDozesWhileSkipping) {
  Play("start:\n \"テスト\"\n WaitClick\n \"次\"\n WaitClick\n");
  ASSERT_NE(g_WaitCursor, nullptr);
  EXPECT_TRUE(g_WaitCursor->IsVisible());  // shown with the window; it wakes at the next pass
  Step();
  EXPECT_STREQ(g_WaitCursor->GetAnimName(), "awake");
  Steps(20);
  EXPECT_STREQ(g_WaitCursor->GetAnimName(), "dibo");
  Dump("wait_cursor");
  g_SkipMode = 1;
  Step();
  EXPECT_STREQ(g_WaitCursor->GetAnimName(), "goodnight");
  Steps(20);
  EXPECT_STREQ(g_WaitCursor->GetAnimName(), "sleep");
  g_SkipMode = 0;
}

INSTANTIATE_TEST_SUITE_P(Depths, AdventureScreenTest, testing::Values(16, 32));

}  // namespace

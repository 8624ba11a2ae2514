// Framed windows: slots, the frozen darkened interior, the border tiles, the shared bitmap's
// lifetime, hidden frames, a missing bitmap, and shadowed text.
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"

namespace {

std::vector<std::string> g_painted;

int Record(IFrame*, IDDSurface*, DWORD, void* context) {
  g_painted.push_back(static_cast<const char*>(context));
  return 1;
}

class FrameTest : public UiTest {
 protected:
  void SetUp() override {
    OpenUi(32);
    g_painted.clear();
  }
};

TEST_F(FrameTest, SlotsFillLowestFirstAndHoldTen) {
  std::vector<std::unique_ptr<IFrame>> frames;
  for (int i = 0; i < FRAME_SLOT_COUNT; ++i) {
    frames.push_back(std::make_unique<IFrame>());
    ASSERT_TRUE(frames.back()->Register(0, 0, 1, 1));
  }
  IFrame eleventh;
  EXPECT_FALSE(eleventh.Register(0, 0, 1, 1));
  EXPECT_EQ(eleventh.slot, nullptr);
  for (int i = 0; i < FRAME_SLOT_COUNT; ++i) EXPECT_EQ(g_FrameSlots[i], frames[i].get());

  // A, B, C; B goes; D takes B's place and paints between A and C.
  frames.clear();
  IFrame a, c;
  auto b = std::make_unique<IFrame>();
  IFrame d;
  a.Register(0, 0, 1, 1);
  b->Register(0, 0, 1, 1);
  c.Register(0, 0, 1, 1);
  a.SetHandler(Record, (void*)"A");
  c.SetHandler(Record, (void*)"C");
  d.SetHandler(Record, (void*)"D");
  b.reset();
  ASSERT_TRUE(d.Register(0, 0, 1, 1));
  EXPECT_EQ(g_FrameSlots[1], &d);
  IFrame::DrawAll(16);
  EXPECT_EQ(g_painted, (std::vector<std::string>{"A", "D", "C"}));
}

TEST_F(FrameTest, SmallestFrameIsCornersOverADarkenedInterior) {
  IFrame f;
  f.Register(100, 100, 0, 0);  // 40 x 48 of corner tiles, interior 28 x 16 at (104, 116)
  IFrame::DrawAll(16);
  // The default colour takes 0x7f from red and green and 0x3f from blue.
  // Where the tiles are transparent the interior shows; the border lies over its edges.
  EXPECT_EQ(BackPx(112, 118), 0x010141u);
  EXPECT_EQ(BackPx(125, 118), 0x010141u);
  EXPECT_EQ(BackPx(104, 116), 0x010141u);  // the interior's top-left pixel
  EXPECT_EQ(BackPx(108, 118), testkit::kFrameShade);
  EXPECT_EQ(BackPx(110, 112), testkit::kFrameEdge);  // top edge line of tile (0,0)
  EXPECT_EQ(BackPx(132, 120), testkit::kFrameEdge);  // right edge line of tile (2,0)
  EXPECT_EQ(BackPx(101, 120), 0x808080u);            // black in the bitmap is transparent
  EXPECT_EQ(BackPx(100, 100), 0x808080u);
  EXPECT_EQ(BackPx(140, 120), 0x808080u);            // outside the 40-pixel frame
}

TEST_F(FrameTest, InteriorIsFrozenUntilShownAgain) {
  IFrame f;
  f.Register(100, 100, 2, 1);
  IFrame::DrawAll(16);
  ASSERT_EQ(BackPx(120, 130), 0x010141u);  // a pixel of the interior no tile covers
  DD_GetBackBuffer()->Fill(nullptr, RGB(0x40, 0x40, 0x40));
  f.SetColor(0);  // black, but the cached picture stays until the frame is shown again
  IFrame::DrawAll(16);
  EXPECT_EQ(BackPx(120, 130), 0x010141u);
  f.SetShown(TRUE);
  DD_GetBackBuffer()->Fill(nullptr, RGB(0x40, 0x40, 0x40));
  IFrame::DrawAll(16);
  EXPECT_EQ(BackPx(120, 130), 0x000000u);

  f.SetColor(0xffffff);  // white: no interior at all
  f.SetShown(TRUE);
  DD_GetBackBuffer()->Fill(nullptr, RGB(0x40, 0x40, 0x40));
  IFrame::DrawAll(16);
  EXPECT_EQ(BackPx(120, 130), 0x404040u);
}

TEST_F(FrameTest, HiddenFrameDrawsNothingButItsHandlerRuns) {
  IFrame f;
  f.Register(100, 100, 2, 1);
  f.SetHandler(Record, (void*)"F");
  f.flags |= FRAME_HIDDEN;
  IFrame::DrawAll(16);
  EXPECT_EQ(BackPx(120, 130), 0x808080u);
  EXPECT_EQ(BackPx(110, 112), 0x808080u);
  EXPECT_EQ(g_painted, std::vector<std::string>{"F"});
}

TEST_F(FrameTest, LastFrameReleasesTheSharedBitmapAndTheNextLoadsIt) {
  auto f = std::make_unique<IFrame>();
  f->Register(0, 0, 1, 1);
  EXPECT_EQ(IFrame::GetSharedBitmap(), nullptr);
  IFrame::DrawAll(16);
  EXPECT_NE(IFrame::GetSharedBitmap(), nullptr);
  f.reset();
  EXPECT_EQ(IFrame::GetSharedBitmap(), nullptr);
  IFrame g;
  g.Register(0, 0, 1, 1);
  IFrame::DrawAll(16);
  EXPECT_NE(IFrame::GetSharedBitmap(), nullptr);
}

TEST_F(FrameTest, MissingBitmapIsLoggedAndTheHandlerStillRuns) {
  std::remove((testkit::GameDir() + "/bmp/frame.bmp").c_str());
  IFrame f;
  f.Register(100, 100, 1, 1);
  f.SetHandler(Record, (void*)"F");
  EXPECT_LT(f.Paint(DD_GetBackBuffer(), 16), 0);
  EXPECT_EQ(g_painted, std::vector<std::string>{"F"});
  EXPECT_NE(LogText().find("IFrame::Draw: "), std::string::npos);
  EXPECT_EQ(BackPx(120, 130), 0x808080u);
}

TEST_F(FrameTest, ShadowTextIsTheTextAgainTwoPixelsDownRight) {
  IDDSurface* back = DD_GetBackBuffer();
  back->Fill(nullptr, 0);
  DrawShadowText(10, 10, back, &g_TextFont, 12, 0x00ff00, "FPS=%3d", 60);
  // Green ink (the text) and grey ink (the shadow): the shadow's box is the text's moved by 2.
  int gx1 = -1, gy1 = -1, sx1 = -1, sy1 = -1, gx0 = 1000, sx0 = 1000;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      uint32_t p = BackPx(x, y);
      int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (g > r + 8) {
        gx0 = std::min(gx0, x), gx1 = std::max(gx1, x), gy1 = std::max(gy1, y);
      } else if (r == g && g == b && r > 0) {
        sx0 = std::min(sx0, x), sx1 = std::max(sx1, x), sy1 = std::max(sy1, y);
      }
    }
  ASSERT_GE(gx1, 0);
  ASSERT_GE(sx1, 0);
  EXPECT_EQ(sx1, gx1 + 2);
  EXPECT_EQ(sy1, gy1 + 2);
  EXPECT_GE(gx0, 10);
  EXPECT_GT(sx0, gx0);
  EXPECT_EQ(back->textColour, (COLORREF)0x00ff00);
}

}  // namespace

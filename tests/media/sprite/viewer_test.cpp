// The sprite viewer run: a testkit sprite file played on the headless host with every blend kind,
// mirrored and moving, presented and dumped to PNG (into QUILLON_SPRITE_VIEW_DIR when set) so
// that a person can look at the timing and the blends.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/sprite_demo.h"
#include "tests/media/sprite/display.h"

using spritetest::Rgb;
using spritetest::SpriteDisplayTest;

namespace {

std::string ViewDir() {
  const char* env = std::getenv("QUILLON_SPRITE_VIEW_DIR");
  return env && *env ? env : testkit::TestDir();
}

class SpriteViewer : public SpriteDisplayTest {};

}  // namespace

TEST_P(SpriteViewer, PlaysEveryBlendKindAndDumpsFrames) {
  ASSERT_TRUE(testkit::WriteDemoSprites(testkit::GameDir() + "/sprite"));

  struct Placed {
    int kind, override_, alpha;
    const char* anim;
    DWORD flags;
    int x, y;
  } placed[] = {
      // Row 1: each image kind with its own blend.
      {0, 0, 255, "SPIN", 0x19, 80, 80},   {1, 0, 160, "SPIN", 0x19, 200, 80},
      {2, 0, 255, "SPIN", 0x19, 320, 80},  {3, 0, 255, "SPIN", 0x19, 440, 80},
      {4, 4, 255, "SPIN", 0x19, 560, 80},
      // Row 2: overrides on the colour-keyed picture, and the anti-aliased one keyed only.
      {0, 1, 96, "BLINK", 0x19, 80, 200},  {0, 2, 200, "BLINK", 0x19, 200, 200},
      {0, 3, 200, "BLINK", 0x19, 320, 200}, {0, 4, 255, "BLINK", 0x19, 440, 200},
      {4, 0, 255, "BLINK", 0x19, 560, 200},
      // Row 3: walking right, and mirrored walking left; row 4 mirrored up-down and both ways.
      {0, 0, 255, "WALK", 0x19, 60, 320},  {2, 0, 255, "WALK", 0x1B, 580, 320},
      {0, 0, 255, "SPIN", 0x1D, 240, 420}, {1, 0, 200, "SPIN", 0x1F, 400, 420},
  };
  std::vector<ISprite*> sprites;
  for (const Placed& p : placed) {
    ISprite* s = LoadSprite(("ball" + std::to_string(p.kind) + ".spk").c_str(), 1);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->SetAnimation(p.anim, p.flags, 0));
    s->SetBlendMode((DWORD)p.override_);
    s->SetAlpha(p.alpha);
    s->SetPosition2D(p.x, p.y);
    sprites.push_back(s);
  }

  IDDSurface* back = Back();
  const std::string tag = std::to_string(GetParam());
  DWORD elapsed = 0;
  int dumped = 0;
  for (int frame = 0; frame <= 40; ++frame) {
    // Dark on the left, light on the right, so that every blend shows on both.
    RECT left{0, 0, 320, 480}, right{320, 0, 640, 480}, band{0, 140, 640, 150};
    back->Fill(&left, RGB(40, 44, 64));
    back->Fill(&right, RGB(176, 180, 196));
    back->Fill(&band, RGB(255, 255, 255));
    DrawAllSprites();
    // Four times enlarged: the keyed ball (bottom left) and the smoothed one (bottom right).
    RECT keyed{63, 63, 97, 97}, smooth{543, 63, 577, 97};
    RECT insetL{0, 344, 136, 480}, insetR{504, 344, 640, 480};
    back->Blt(&insetL, back, &keyed, DDBLT_WAIT, nullptr);
    back->Blt(&insetR, back, &smooth, DDBLT_WAIT, nullptr);
    ASSERT_EQ(DD_Flip(1), S_OK);
    if (frame % 10 == 0) {
      std::string png = ViewDir() + "/sprites" + tag + "_" + std::to_string(elapsed) + "ms.png";
      ASSERT_TRUE(host_.DumpFrame(png)) << png;
      ++dumped;
    }
    UpdateAllSprites(16);
    elapsed += 16;
  }
  EXPECT_EQ(dumped, 5);
  // The walker moves 10 pixels at each pattern shown after it was placed: six in 656 ms.
  INT x, y;
  float z;
  sprites[10]->GetScreenPos(&x, &y, &z);
  EXPECT_EQ(x, 60 + 6 * 10);
  sprites[11]->GetScreenPos(&x, &y, &z);
  EXPECT_EQ(x, 580 - 6 * 10);
}

INSTANTIATE_TEST_SUITE_P(Depths, SpriteViewer, testing::Values(16, 32));

// The sprite viewer run: a testkit sprite file played on the headless host with every blend kind,
// mirrored and moving, presented and dumped to PNG (into QUILLON_SPRITE_VIEW_DIR when set) so
// that a person can look at the timing and the blends.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/media/sprite/display.h"

using spritetest::Rgb;
using spritetest::SpriteDisplayTest;
using testkit::SpriteFrameSpec;
using testkit::SpritePicture;
using testkit::SpriteWriter;

namespace {

// Four 32 x 32 patterns side by side: a shaded ball with a bright spot that goes round.
SpritePicture Ball() {
  SpritePicture p;
  p.width = 128;
  p.height = 32;
  p.pixels.assign(128 * 32, 0);
  for (int f = 0; f < 4; ++f) {
    double a = f * 3.14159265 / 2;
    double sx = 16 + 8 * std::cos(a), sy = 16 - 8 * std::sin(a);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
        double r = std::sqrt(dx * dx + dy * dy);
        if (r > 14) continue;
        double shade = 1.0 - r / 20;
        double spot = std::exp(-((x - sx) * (x - sx) + (y - sy) * (y - sy)) / 10.0);
        int red = (int)std::min(255.0, 60 + 180 * shade + 120 * spot);
        int green = (int)std::min(255.0, 30 + 120 * shade + 160 * spot);
        int blue = (int)std::min(255.0, 200 * shade + 200 * spot);
        p.pixels[(size_t)y * 128 + (size_t)(f * 32 + x)] = (uint32_t)(red << 16 | green << 8 | blue);
      }
  }
  return p;
}

std::string ViewDir() {
  const char* env = std::getenv("QUILLON_SPRITE_VIEW_DIR");
  return env && *env ? env : testkit::TestDir();
}

class SpriteViewer : public SpriteDisplayTest {};

}  // namespace

TEST_P(SpriteViewer, PlaysEveryBlendKindAndDumpsFrames) {
  const std::string dir = testkit::GameDir() + "/sprite";
  SpritePicture ball = Ball();
  // The anti-alias map of the picture, made by the surface library's own builder.
  {
    SpriteWriter w;
    w.Picture("ball4.bmp", ball);
    ASSERT_TRUE(w.WriteAll(dir, "unused.spk"));
    IDDSurface* s = nullptr;
    ASSERT_EQ(DD_LoadBitmap(ResolvePath(PATH_SPRITE, "ball4.bmp"), 0, &s), S_OK);
    ASSERT_EQ(s->CreateAntiMap(), S_OK);
    std::vector<uint8_t> map(s->antiMap, s->antiMap + s->antiMapSize);
    s->Release();
    SpriteWriter m;
    m.Extra("ball4.ant", map);
    ASSERT_TRUE(m.WriteAll(dir, "unused.spk"));
  }
  for (int kind = 0; kind <= 4; ++kind) {
    SpriteWriter w;
    std::string pic = "ball" + std::to_string(kind) + ".bmp";
    w.Image(pic, (uint32_t)kind);
    for (int f = 0; f < 4; ++f) w.Frame({0, (uint16_t)(f + 1), (int16_t)(f * 32), 0, 32, 32, -16, -16});
    w.Anim("SPIN", "s120p1-4").Anim("WALK", "s100p1-4m40,0").Anim("BLINK", "s60p1,3,1,3,2-4");
    if (kind != 4) w.Picture(pic, ball);
    ASSERT_TRUE(w.WriteAll(dir, "ball" + std::to_string(kind) + ".spk"));
  }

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

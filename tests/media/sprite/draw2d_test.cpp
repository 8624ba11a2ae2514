// Sprites drawn in two dimensions: every blend kind and override, mirrored and clipped at the
// screen's edges, anti-aliased edges, depth order, the drawn flag and rectangle, shared pictures.
#include <string>
#include <vector>

#include "tests/media/sprite/display.h"

using spritetest::Picture;
using spritetest::Rgb;
using spritetest::SpriteDisplayTest;
using testkit::SpriteFrameSpec;
using testkit::SpriteWriter;

namespace {

const Rgb kA{200, 96, 48}, kB{48, 200, 96}, kC{96, 48, 200}, kKey{0, 0, 0}, kBg{128, 128, 128};
// Two rows, so that mirroring up-down shows too; black is the colour key.
const std::vector<Rgb> kPicture = {kA, kB, kKey, kC, kC, kKey, kB, kA};
const SpriteFrameSpec kFrame{0, 1, 0, 0, 4, 2, -2, -1};

class Draw2D : public SpriteDisplayTest {
 protected:
  // A file of one picture of the kind, with pattern 1 made of kFrame.
  ISprite* Load(const std::string& name, DWORD kind) {
    SpriteWriter w;
    w.Image(name + ".bmp", kind).Frame(kFrame).Anim("SHOW", "p1");
    w.Picture(name + ".bmp", Picture(4, 2, kPicture));
    EXPECT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", name + ".spk"));
    ISprite* s = LoadSprite((name + ".spk").c_str(), 1);
    EXPECT_NE(s, nullptr);
    if (s) {
      EXPECT_TRUE(s->SetAnimation("SHOW", 0x09, 0));
    }
    return s;
  }

  // The destination pixel of one source colour drawn by a kind over the background.
  uint32_t Blend(DWORD kind, Rgb src, int alpha) const {
    int a = alpha + 1;  // the blenders' weight out of 256
    bool key = src.r == 0 && src.g == 0 && src.b == 0;
    int s[3], d[3], mx[3], out[3];
    Split(Pix(src), s, mx);
    Split(Pix(kBg), d, mx);
    for (int i = 0; i < 3; ++i) {
      switch (kind) {
        case 0: out[i] = key ? d[i] : s[i]; break;
        case 1: out[i] = key ? d[i] : (s[i] * a + d[i] * (256 - a)) / 256; break;
        case 2: out[i] = std::min(mx[i], d[i] + s[i] * a / 256); break;
        default: out[i] = std::max(0, d[i] - s[i] * a / 256); break;
      }
    }
    return Join(out);
  }
};

}  // namespace

TEST_P(Draw2D, BlendKindsMirroredAndClippedAtTheEdges) {
  struct Case {
    DWORD image, override_, drawnAs;
  } cases[] = {
      {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3},
      {4, 0, 0},  // an anti-aliased image with override 0 is drawn with its colour key only
      {2, 1, 1},  // override alpha on an additive image: alpha-blended in two dimensions
      {0, 2, 2}, {0, 3, 3}, {3, 4, 3},
  };
  const int alpha = 160;
  int n = 0;
  for (const Case& c : cases) {
    ISprite* s = Load("k" + std::to_string(n++), c.image);
    ASSERT_NE(s, nullptr);
    s->SetBlendMode(c.override_);
    s->SetAlpha(alpha);
    for (DWORD mirror : {0u, 0x02u, 0x04u, 0x06u}) {
      for (POINT pos : {POINT{1, 0}, POINT{639, 479}}) {
        s->flags = (s->flags & ~0x06u) | mirror | SPRITE_VISIBLE;
        s->SetPosition2D(pos.x, pos.y);
        Clear(kBg);
        s->Draw(Back());
        // Where the picture's top-left lands, after the mirror moved the offsets.
        int x0 = pos.x + ((mirror & 2) ? -(4 + kFrame.ox) : kFrame.ox);
        int y0 = pos.y + ((mirror & 4) ? -(2 + kFrame.oy) : kFrame.oy);
        RECT r;
        s->GetRect(&r);
        EXPECT_EQ(r.left, x0);
        EXPECT_EQ(r.top, y0);
        EXPECT_EQ(r.right, x0 + 4);
        EXPECT_EQ(r.bottom, y0 + 2);
        for (int y = pos.y - 3; y <= pos.y + 3; ++y) {
          for (int x = pos.x - 4; x <= pos.x + 4; ++x) {
            if (x < 0 || y < 0 || x >= 640 || y >= 480) continue;
            int px = x - x0, py = y - y0;
            uint32_t want = Pix(kBg);
            if (px >= 0 && px < 4 && py >= 0 && py < 2) {
              if (mirror & 2) px = 3 - px;
              if (mirror & 4) py = 1 - py;
              want = Blend(c.drawnAs, kPicture[py * 4 + px], alpha);
            }
            ASSERT_EQ(At(x, y), want) << "image " << c.image << " override " << c.override_
                                      << " mirror " << mirror << " at " << x << "," << y;
          }
        }
      }
    }
    s->Release();
  }
}

TEST_P(Draw2D, AntiAliasedEdgesOnlyWithOverrideFour) {
  // The key pixel right of B is smoothed toward B (left neighbour, step 1).
  SpriteWriter w;
  w.Image("edge.bmp", 4).Frame(kFrame).Anim("SHOW", "p1");
  w.Picture("edge.bmp", Picture(4, 2, kPicture));
  w.Extra("edge.ant", testkit::EncodeAntiMap({{0, 0, 0x41}, {}}));
  ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "edge.spk"));
  // The same picture without its map loads and draws unsmoothed.
  SpriteWriter bare;
  bare.Image("bare.bmp", 4).Frame(kFrame).Anim("SHOW", "p1");
  bare.Picture("bare.bmp", Picture(4, 2, kPicture));
  ASSERT_TRUE(bare.WriteAll(testkit::GameDir() + "/sprite", "bare.spk"));

  ISprite* s = LoadSprite("edge.spk", 1);
  ISprite* b = LoadSprite("bare.spk", 1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(s->file->images[0]->surface->GetAntiMap(), nullptr);
  EXPECT_EQ(b->file->images[0]->surface->GetAntiMap(), nullptr);
  for (ISprite* sp : {s, b}) {
    sp->SetAnimation("SHOW", 0x09, 0);
    sp->SetPosition2D(100, 100);
  }
  int x0 = 100 + kFrame.ox, y0 = 100 + kFrame.oy;

  Clear(kBg);
  s->Draw(Back());  // override 0: colour key only
  EXPECT_EQ(At(x0 + 2, y0), Pix(kBg));
  s->SetBlendMode(4);
  b->SetBlendMode(4);
  b->Draw(Back());
  EXPECT_EQ(At(x0 + 2, y0), Pix(kBg));
  s->Draw(Back());
  uint32_t smoothed = At(x0 + 2, y0);
  EXPECT_NE(smoothed, Pix(kBg));
  EXPECT_NE(smoothed, Pix(kB));
  // Everything else is the colour-keyed picture.
  EXPECT_EQ(At(x0 + 1, y0), Pix(kB));
  EXPECT_EQ(At(x0 + 1, y0 + 1), Pix(kBg));
  EXPECT_EQ(At(x0 + 3, y0 + 1), Pix(kA));
}

TEST_P(Draw2D, DepthOrderAndTheDrawnFlag) {
  SpriteWriter w;
  w.Image("a.bmp", 0).Image("c.bmp", 0);
  w.Frame({0, 1, 0, 0, 4, 2, 0, 0}).Frame({1, 2, 0, 0, 4, 2, 0, 0});
  w.Anim("A", "p1").Anim("C", "p2");
  w.Picture("a.bmp", Picture(4, 2, std::vector<Rgb>(8, kA)));
  w.Picture("c.bmp", Picture(4, 2, std::vector<Rgb>(8, kC)));
  ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "two.spk"));
  ISprite* near_ = LoadSprite("two.spk", 1);
  ISprite* far_ = LoadSprite("two.spk", 1);
  ASSERT_NE(far_, nullptr);
  near_->SetAnimation("C", 0x09, 0);
  far_->SetAnimation("A", 0x09, 0);
  near_->SetScreenPos(10, 10, 0.2f);
  far_->SetScreenPos(10, 10, 0.5f);  // later in the pool, but farther: drawn first

  Clear(kBg);
  DrawAllSprites();
  EXPECT_EQ(At(10, 10), Pix(kC));
  // Drawn once between updates: a second pass in the same frame draws nothing.
  Clear(kBg);
  DrawAllSprites();
  EXPECT_EQ(At(10, 10), Pix(kBg));
  UpdateAllSprites(16);
  near_->SetScreenPos(10, 10, 0.9f);
  DrawAllSprites();
  EXPECT_EQ(At(10, 10), Pix(kA));

  // Invisible: nothing drawn and no rectangle; a pattern without frames draws nothing.
  RECT r;
  near_->SetVisible(0);
  near_->GetRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, -1);
  EXPECT_EQ(r.bottom, -1);
  near_->SetVisible(1);
  UpdateAllSprites(16);
  near_->pattern = 7;
  Clear(kBg);
  near_->Draw(Back());
  near_->GetRect(&r);
  EXPECT_EQ(r.left, 9999);
  EXPECT_EQ(r.top, 9999);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
  EXPECT_EQ(At(10, 10), Pix(kBg));
}

TEST_P(Draw2D, PicturesAreSharedAndReleasedWithTheirLastFile) {
  auto write = [](const std::string& file, const std::string& pic) {
    SpriteWriter w;
    w.Image(pic, 0).Frame({0, 1, 0, 0, 4, 2, 0, 0}).Anim("A", "p1");
    w.Picture(pic, Picture(4, 2, std::vector<Rgb>(8, kB)));
    return w.WriteAll(testkit::GameDir() + "/sprite", file);
  };
  ASSERT_TRUE(write("one.spk", "same.bmp"));
  ASSERT_TRUE(write("two.spk", "same.bmp"));
  ISprite* a = LoadSprite("one.spk", 1);
  ISprite* b = LoadSprite("two.spk", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->file, b->file);
  EXPECT_EQ(a->file->images[0], b->file->images[0]);
  EXPECT_EQ(a->file->images[0]->refCount, 2);
  IDDSurface* surface = a->file->images[0]->surface;
  ASSERT_NE(surface, nullptr);
  std::string path = surface->GetName();
  // Without sharing, the same picture becomes a surface of its own.
  ISprite* c = LoadSprite("one.spk", 0);
  EXPECT_NE(c->file->images[0], a->file->images[0]);
  EXPECT_NE(c->file->images[0]->surface, surface);
  c->Release();
  a->Release();
  EXPECT_EQ(DD_FindSurface(nullptr, path.c_str()), surface);
  b->Release();
  EXPECT_EQ(DD_FindSurface(nullptr, path.c_str()), nullptr);

  // Pictures are shared by their exact name: another case is another image of the same file.
  ASSERT_TRUE(write("upper.spk", "SAME.bmp"));
  ASSERT_TRUE(write("lower.spk", "same.bmp"));
  ISprite* u = LoadSprite("upper.spk", 1);
  ISprite* l = LoadSprite("lower.spk", 1);
  ASSERT_NE(u, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_NE(u->file->images[0], l->file->images[0]);
  EXPECT_NE(u->file->images[0]->surface, nullptr);
  EXPECT_NE(l->file->images[0]->surface, nullptr);
}

TEST_P(Draw2D, PicturesThatFailToLoadDrawNothing) {
  SpriteWriter w;
  w.Image("missing.bmp", 0).Image("../../outside.bmp", 1).Frame({0, 1, 0, 0, 4, 2, 0, 0});
  w.Frame({1, 1, 0, 0, 4, 2, 0, 0}).Anim("A", "p1");
  ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "holes.spk"));
  ISprite* s = LoadSprite("holes.spk", 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->file->images[0]->surface, nullptr);
  EXPECT_EQ(s->file->images[1]->surface, nullptr);  // refused: it would leave the sprite folder
  s->SetAnimation("A", 0x09, 0);
  s->SetPosition2D(10, 10);
  Clear(kBg);
  DrawAllSprites();
  EXPECT_EQ(At(10, 10), Pix(kBg));
}

INSTANTIATE_TEST_SUITE_P(Depths, Draw2D, testing::Values(16, 32));

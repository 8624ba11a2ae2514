// Sprites through Direct3D: world sprites gathered into quad batches inside the scene and drawn
// in four passes (recorded by the device), the override table of the textured path, batching by
// texture and kind, the vertex limit, and the texture mode switched off.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/d3d_state.h"
#include "tests/media/sprite/display.h"

using spritetest::Picture;
using spritetest::Rgb;
using testkit::SpriteWriter;

namespace {

const Rgb kA{200, 96, 48};

class Draw3D : public spritetest::SpriteDisplayTest {
 protected:
  std::vector<d3d::RecordedCall> log_;

  void SetUp() override {
    bits_ = GetParam();
    window_ = testkit::OpenTestWindow(&host_, bits_);
    g_D3D = D3D_Init(window_, nullptr);
    ASSERT_NE(g_D3D, nullptr);
    ASSERT_EQ(D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits_, 1), S_OK);
    ASSERT_NE(g_D3D->device, nullptr);
    std::filesystem::create_directories(testkit::GameDir() + "/sprite");
    SetSpriteTextureMode(1);
  }
  void TearDown() override {
    d3d::SetRecorder(g_D3D->device, nullptr);
    SpriteTest::TearDown();
    D3D_Term();
    g_D3D = nullptr;
    testkit::CloseTestWindow();
  }

  // A world sprite file of one 8 x 4 picture of a kind, its pattern 1 one frame with offsets.
  ISprite* World(const std::string& name, DWORD kind, int frames = 1) {
    SpriteWriter w(true);
    w.Image(name + ".bmp", kind);
    for (int i = 0; i < frames; ++i) w.Frame({0, 1, 2, 1, 4, 2, -3, -5});
    w.Anim("SHOW", "p1").Picture(name + ".bmp", Picture(8, 4, std::vector<Rgb>(32, kA)));
    EXPECT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", name + ".spx"));
    ISprite* s = LoadSprite((name + ".spx").c_str(), 1);
    EXPECT_NE(s, nullptr);
    if (s) {
      EXPECT_TRUE(s->SetAnimation("SHOW", 0x09, 0));
    }
    return s;
  }

  std::vector<const d3d::RecordedCall*> Draws() const {
    std::vector<const d3d::RecordedCall*> out;
    for (const d3d::RecordedCall& c : log_)
      if (c.kind == d3d::RecordedCall::kDraw) out.push_back(&c);
    return out;
  }
  // The last value given to a render state before the draw at index i of the log.
  DWORD StateBefore(const d3d::RecordedCall* draw, DWORD state) const {
    DWORD v = 0xDEADu;
    for (const d3d::RecordedCall& c : log_) {
      if (&c == draw) break;
      if (c.kind == d3d::RecordedCall::kRenderState && c.a == state) v = c.b;
    }
    return v;
  }
  void DrawScene() {
    d3d::SetRecorder(g_D3D->device, &log_);
    D3D_BeginScene();
    DrawAllSprites();
    D3D_EndScene();
    d3d::SetRecorder(g_D3D->device, nullptr);
  }
};

}  // namespace

TEST_P(Draw3D, PassesBlendTheOverrideTableAndBatchByTexture) {
  struct Case {
    DWORD image, override_;
    DWORD src, dest;  // the blend factors of the pass it lands in; alpha blending off for ONE/ZERO
  } cases[] = {
      {0, 0, D3DBLEND_ONE, D3DBLEND_ZERO},
      {4, 0, D3DBLEND_ONE, D3DBLEND_ZERO},
      {4, 4, D3DBLEND_ONE, D3DBLEND_ZERO},  // drawn opaque, without smoothing
      {0, 4, D3DBLEND_ONE, D3DBLEND_ZERO},
      {1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
      {0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
      {2, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE},  // override 1 keeps an additive image additive
      {3, 1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
      {2, 0, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
      {0, 3, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
  };
  int n = 0;
  for (const Case& c : cases) {
    ISprite* s = World("w" + std::to_string(n++), c.image);
    ASSERT_NE(s, nullptr);
    s->SetBlendMode(c.override_);
    s->SetVisible(1);
    s->SetPos(0, 0, 5);
    log_.clear();
    DrawScene();
    std::vector<const d3d::RecordedCall*> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << c.image << "/" << c.override_;
    EXPECT_EQ(StateBefore(draws[0], D3DRENDERSTATE_SRCBLEND), c.src) << c.image << "/" << c.override_;
    EXPECT_EQ(StateBefore(draws[0], D3DRENDERSTATE_DESTBLEND), c.dest) << c.image << "/" << c.override_;
    bool opaque = c.src == D3DBLEND_ONE;
    EXPECT_EQ(StateBefore(draws[0], D3DRENDERSTATE_ALPHABLENDENABLE), opaque ? 0u : 1u);
    EXPECT_EQ(StateBefore(draws[0], D3DRENDERSTATE_ZWRITEENABLE), opaque ? 1u : 0u);
    EXPECT_EQ(draws[0]->primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0]->fvf, 0x1C4u);
    s->Release();
  }
}

TEST_P(Draw3D, QuadsCarryPositionTextureAndColour) {
  ISprite* s = World("q", 3);
  ISprite* t = s->Clone();  // same texture and kind: one batch, one call
  ASSERT_NE(t, nullptr);
  for (ISprite* sp : {s, t}) {
    sp->SetBlendMode(3);
    sp->SetAlpha(100);
    sp->SetVisible(1);
  }
  s->SetPos(0, 0, 5);
  t->SetPos(1, 0, 5);
  t->flags |= SPRITE_MIRROR_X;
  DrawScene();
  std::vector<const d3d::RecordedCall*> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const d3d::RecordedCall& d = *draws[0];
  ASSERT_EQ(d.vertexCount, 8u);
  EXPECT_EQ(d.indices, (std::vector<WORD>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  ASSERT_EQ(d.vertices.size(), 8 * sizeof(D3DTLVERTEX));
  D3DTLVERTEX v[8];
  std::memcpy(v, d.vertices.data(), sizeof v);
  // Equal depth keys keep pool order: s first.
  Vec3 screen;
  Vec3 world(0, 0, 5);
  D3D_WorldToScreen(&screen, &world, nullptr);
  EXPECT_FLOAT_EQ(v[0].sx, screen.x - 3);
  EXPECT_FLOAT_EQ(v[0].sy, screen.y - 5 + 2);
  EXPECT_FLOAT_EQ(v[1].sy, screen.y - 5);
  EXPECT_FLOAT_EQ(v[2].sx, screen.x - 3 + 4);
  EXPECT_FLOAT_EQ(v[0].sz, screen.z);
  EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
  EXPECT_FLOAT_EQ(v[0].tu, 2.0f / 8);
  EXPECT_FLOAT_EQ(v[0].tv, 3.0f / 4);
  EXPECT_FLOAT_EQ(v[1].tv, 1.0f / 4);
  EXPECT_FLOAT_EQ(v[3].tu, 6.0f / 8);
  // Subtractive override: the colour bytes carry the alpha too.
  EXPECT_EQ(v[0].color, 0x64646464u);
  EXPECT_EQ(v[0].specular, 0u);
  // Mirrored: the offset turns about the position and u runs backwards.
  Vec3 world2(1, 0, 5), screen2;
  D3D_WorldToScreen(&screen2, &world2, nullptr);
  EXPECT_FLOAT_EQ(v[4].sx, screen2.x - (4 - 3));
  EXPECT_FLOAT_EQ(v[4].tu, 6.0f / 8);
  EXPECT_FLOAT_EQ(v[6].tu, 2.0f / 8);
  // After the passes: no texture, depth writes and tests on.
  const d3d::RecordedCall* lastTexture = nullptr;
  for (const d3d::RecordedCall& c : log_)
    if (c.kind == d3d::RecordedCall::kTexture) lastTexture = &c;
  ASSERT_NE(lastTexture, nullptr);
  EXPECT_EQ(lastTexture->surface, nullptr);
  // The arrays are gone; the capacity stays.
  EXPECT_EQ(g_SpriteBatches, nullptr);
  EXPECT_EQ(g_SpriteVertices, nullptr);
  EXPECT_EQ(g_SpriteVertexCount, 0);
}

TEST_P(Draw3D, ScreenSpritesWaitForTheTwoDimensionalPass) {
  ISprite* w = World("w", 0);
  SpriteWriter sw;
  sw.Image("flat.bmp", 0).Frame({0, 1, 0, 0, 8, 4, 0, 0}).Anim("SHOW", "p1");
  sw.Picture("flat.bmp", Picture(8, 4, std::vector<Rgb>(32, kA)));
  ASSERT_TRUE(sw.WriteAll(testkit::GameDir() + "/sprite", "flat.spk"));
  ISprite* f = LoadSprite("flat.spk", 1);
  ASSERT_NE(f, nullptr);
  f->SetAnimation("SHOW", 0x09, 0);
  f->SetPosition2D(300, 200);
  w->SetVisible(1);
  w->SetPos(0, 0, 5);
  DrawScene();
  EXPECT_EQ(Draws().size(), 1u);
  EXPECT_EQ(w->drawnFlag, 1u);
  EXPECT_EQ(f->drawnFlag, 0u);
  // After the scene: the screen sprite in two dimensions, the world sprite not again.
  log_.clear();
  d3d::SetRecorder(g_D3D->device, &log_);
  DrawAllSprites();
  d3d::SetRecorder(g_D3D->device, nullptr);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(f->drawnFlag, 1u);
  EXPECT_EQ(At(300, 200), Pix(kA));

  // With the texture mode off, world sprites are projected and drawn in two dimensions.
  w->Release();
  SetSpriteTextureMode(0);
  ISprite* plain = World("plain", 0);
  plain->SetVisible(1);
  plain->SetPos(0, 0, 5);
  log_.clear();
  DrawScene();
  EXPECT_TRUE(Draws().empty());
  RECT r;
  plain->GetRect(&r);
  Vec3 world(0, 0, 5), screen;
  D3D_WorldToScreen(&screen, &world, nullptr);
  EXPECT_EQ(r.left, (LONG)screen.x - 3);
  EXPECT_EQ(At(r.left + 1, r.top + 1), Pix(kA));
}

TEST_P(Draw3D, VertexArrayNeverWraps) {
  // Five sprites of 4000 frames in one pattern: 80000 vertices would pass the 16-bit count.
  ISprite* s = World("many", 0, 4000);
  ASSERT_NE(s, nullptr);
  s->SetVisible(1);
  s->SetPos(0, 0, 5);
  for (int i = 0; i < 4; ++i) ASSERT_NE(s->Clone(), nullptr);
  DrawScene();
  std::vector<const d3d::RecordedCall*> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->vertexCount, kSpriteVertexLimit);
  EXPECT_EQ(draws[0]->indices.size(), kSpriteVertexLimit / 4 * 6);
  EXPECT_EQ(g_SpriteVertexCapacity, kSpriteVertexLimit);
  std::string log = spritetest::ReadLog();
  size_t first = log.find("Too many sprite vertices");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Too many sprite vertices", first + 1), std::string::npos);
  // The next frames draw again, up to the limit, without another line.
  for (int frame = 0; frame < 3; ++frame) {
    UpdateAllSprites(16);
    log_.clear();
    DrawScene();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->vertexCount, kSpriteVertexLimit);
  }
  log = spritetest::ReadLog();
  EXPECT_EQ(log.find("Too many sprite vertices", first + 1), std::string::npos) << log;
}

TEST_P(Draw3D, PicturesWithoutASurfaceDrawNothingAndLogOnce) {
  // A world sprite whose picture is missing: its texture record holds no surface.
  SpriteWriter w(true);
  w.Image("gone.bmp", 0).Frame({0, 1, 0, 0, 4, 2, 0, 0}).Anim("SHOW", "p1");
  ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "gone.spx"));
  ISprite* s = LoadSprite("gone.spx", 1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->file->images[0]->surface, nullptr);
  ASSERT_EQ(s->file->images[0]->surface->GetSurface(), nullptr);
  ASSERT_TRUE(s->SetAnimation("SHOW", 0x09, 0));
  s->SetPos(0, 0, 5);
  const std::string loaded = spritetest::ReadLog();
  ASSERT_NE(loaded.find("gone.bmp"), std::string::npos) << loaded;
  // Inside the scene through Direct3D, then in two dimensions after it, frame after frame.
  for (int frame = 0; frame < 3; ++frame) {
    UpdateAllSprites(16);
    log_.clear();
    DrawScene();
    EXPECT_TRUE(Draws().empty()) << frame;
    DrawAllSprites();
  }
  EXPECT_EQ(spritetest::ReadLog(), loaded);
}

TEST_P(Draw3D, LostSurfacesAreRestoredAndTheBatchDrawnOnceMore) {
  ISprite* s = World("lost", 0);
  ASSERT_NE(s, nullptr);
  s->SetVisible(1);
  s->SetPos(0, 0, 5);
  d3d::SetRecorder(g_D3D->device, &log_);
  D3D_BeginScene();
  ddraw::TestLoseSurfaces(g_D3D->dd->directDraw);
  DrawAllSprites();
  D3D_EndScene();
  d3d::SetRecorder(g_D3D->device, nullptr);
  std::vector<const d3d::RecordedCall*> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->result, DDERR_SURFACELOST);
  EXPECT_EQ(draws[1]->result, S_OK);
  EXPECT_EQ(Back()->IsLost(), S_OK);
}

TEST_P(Draw3D, TexturesStaySharedUnderUnsharedLoads) {
  ISprite* a = World("tex", 0);
  ISprite* b = LoadSprite("tex.spx", 0);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->file->images[0], b->file->images[0]);
  IDDSurface* texture = a->file->images[0]->surface;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(b->file->images[0]->surface, texture);
  std::string name = texture->GetName();
  a->Release();
  EXPECT_EQ(DD_FindSurface(nullptr, name.c_str()), texture);
  b->Release();
  EXPECT_EQ(DD_FindSurface(nullptr, name.c_str()), nullptr);
}

// The viewer run of world sprites: every blend kind as quads inside the scene over a
// two-dimensional background, dumped to PNG (into QUILLON_SPRITE_VIEW_DIR when set).
TEST_P(Draw3D, ViewerPlaysWorldSpritesInTheScene) {
  testkit::SpritePicture ball;
  ball.width = 128;
  ball.height = 32;
  ball.pixels.assign(128 * 32, 0);
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double dx = x + 0.5 - 16, dy = y + 0.5 - 16, r = std::sqrt(dx * dx + dy * dy);
        if (r > 14) continue;
        double a = f * 3.14159265 / 2;
        double sx = 16 + 8 * std::cos(a) - x, sy = 16 - 8 * std::sin(a) - y;
        double spot = std::exp(-(sx * sx + sy * sy) / 10.0), shade = 1.0 - r / 20;
        int red = (int)std::min(255.0, 60 + 180 * shade + 120 * spot);
        int green = (int)std::min(255.0, 30 + 120 * shade + 160 * spot);
        int blue = (int)std::min(255.0, 200 * shade + 200 * spot);
        ball.pixels[(size_t)y * 128 + (size_t)(f * 32 + x)] = (uint32_t)(red << 16 | green << 8 | blue);
      }
  for (int kind = 0; kind <= 4; ++kind) {
    std::string n = std::to_string(kind);
    SpriteWriter w(true);
    w.Image("orb" + n + ".bmp", (uint32_t)kind).Picture("orb" + n + ".bmp", ball);
    for (int f = 0; f < 4; ++f) w.Frame({0, (uint16_t)(f + 1), (int16_t)(f * 32), 0, 32, 32, -16, -16});
    w.Anim("SPIN", "s120p1-4").Anim("RISE", "s100p1-4m0,1,0");
    ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "orb" + n + ".spx"));
  }
  struct Placed {
    int kind, override_, alpha;
    const char* anim;
    DWORD flags;
    float x, y, z;
  } placed[] = {
      {0, 0, 255, "SPIN", 0x19, -6, 3, 10}, {1, 0, 128, "SPIN", 0x19, -3, 3, 10},
      {2, 0, 255, "SPIN", 0x19, 0, 3, 10},  {3, 0, 255, "SPIN", 0x19, 3, 3, 10},
      {4, 4, 255, "SPIN", 0x19, 6, 3, 10},
      {0, 1, 96, "SPIN", 0x19, -6, -1, 10}, {2, 1, 200, "SPIN", 0x19, -3, -1, 10},
      {0, 3, 160, "SPIN", 0x1B, 0, -1, 10}, {0, 0, 255, "RISE", 0x1D, 3, -4, 10},
      // Overlapping at two depths: the nearer one covers the farther one.
      {0, 0, 255, "SPIN", 0x19, 8.2f, -1.6f, 12}, {2, 0, 255, "SPIN", 0x19, 6.5f, -1.5f, 9},
  };
  for (const Placed& p : placed) {
    ISprite* s = LoadSprite(("orb" + std::to_string(p.kind) + ".spx").c_str(), 1);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->SetAnimation(p.anim, p.flags, 0));
    s->SetBlendMode((DWORD)p.override_);
    s->SetAlpha(p.alpha);
    s->SetPos(p.x, p.y, p.z);
  }
  const char* env = std::getenv("QUILLON_SPRITE_VIEW_DIR");
  std::string dir = env && *env ? env : testkit::TestDir();
  IDDSurface* back = Back();
  for (int frame = 0; frame <= 30; ++frame) {
    RECT left{0, 0, 320, 480}, right{320, 0, 640, 480};
    back->Fill(&left, RGB(40, 44, 64));
    back->Fill(&right, RGB(176, 180, 196));
    D3D_BeginScene();
    D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawAllSprites();
    D3D_EndScene();
    DrawAllSprites();  // the two-dimensional pass: nothing left to draw
    ASSERT_EQ(DD_Flip(1), S_OK);
    if (frame % 10 == 0) {
      ASSERT_TRUE(host_.DumpFrame(dir + "/world" + std::to_string(bits_) + "_" +
                                  std::to_string(frame * 16) + "ms.png"));
    }
    UpdateAllSprites(16);
  }
  // The opaque orb on the left of the top row shows its own colours at its centre.
  Vec3 w(-6, 3, 10), c;
  D3D_WorldToScreen(&c, &w, nullptr);
  EXPECT_NE(At((int)c.x, (int)c.y), Pix(Rgb{40, 44, 64}));
}

INSTANTIATE_TEST_SUITE_P(Depths, Draw3D, testing::Values(16, 32));

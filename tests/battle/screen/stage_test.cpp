// The shadows (geometry and strength in both modes, the darkening blit, the quad list's growth,
// removal and its renumbering, the depth bias that lifts them), the landing smoke and the start
// banner.
#include <cmath>
#include <filesystem>

#include "battle/screen/quad_list.h"
#include "battle/screen/stage_gadgets.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

class StageTest : public BattleScreenTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    OpenBattle(GetParam(), 1);
    FlatCamera();
    g_SmokeGadgetCount = 0;
  }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  // The corners and colour of a quad as its list holds them.
  static std::vector<D3DLVERTEX> QuadVertices(IQuadList3D* q, int quad) {
    auto* v = static_cast<D3DLVERTEX*>(q->Lock(DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
    std::vector<D3DLVERTEX> out(v + 4 * quad, v + 4 * quad + 4);
    q->Unlock();
    return out;
  }
  static bool Shown(IQuadList* q, int quad) {
    for (DWORD r = 0; r < q->shownCount; ++r)
      if (q->indices[6 * r] / 4 == (WORD)quad) return true;
    return false;
  }
};

TEST_P(StageTest, ShadowShapesSizesAndStrengthsInBothModes) {
  struct Case {
    int shape;
    float size, strength;
    float halfWidth;  // 3D
    DWORD grey;       // 3D
    RECT source;      // 2D
    DWORD darkening;  // 2D
  };
  const Case cases[] = {
      {0, 1.0f, 1.0f, 0.0f, 240, {0, 0, 0, 0}, 160},
      {2, 1.0f, 0.5f, 0.7f, 120, {0, 32, 64, 64}, 80},
      {1, 0.5f, 0.25f, 0.175f, 60, {72, 32, 120, 64}, 40},
      {7, 1.0f, 3.0f, 1.05f, 240, {8, 0, 88, 32}, 160},
      {-2, 1.0f, -1.0f, 0.0f, 0, {0, 0, 0, 0}, 0},
  };
  const Vec3 at(2.0f, 1.0f, -3.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    IShadowGadget flat(0), lit(1);
    EXPECT_EQ(flat.mask, (DWORD)GADGET_DRAW2D);
    EXPECT_EQ(lit.mask, (DWORD)GADGET_LAYER3);
    ShadowEntry* e = lit.AddEntry(TRUE, c.shape, &at, c.size, c.strength);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->colour, 0xF0000000u | c.grey * 0x010101u);
    const std::vector<D3DLVERTEX> v = QuadVertices(lit.quads, e->quad);
    const float signs[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, at.x + signs[i][0] * c.halfWidth);
      EXPECT_FLOAT_EQ(v[i].y, 0.005f);
      EXPECT_FLOAT_EQ(v[i].z, at.z + signs[i][1] * c.halfWidth);
      EXPECT_EQ(v[i].color, e->colour);
    }
    EXPECT_FLOAT_EQ(v[3].tu, 1.0f);
    EXPECT_FLOAT_EQ(v[3].tv, 1.0f);
    ShadowEntry* f = flat.AddEntry(TRUE, c.shape, &at, c.size, c.strength);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->colour, c.darkening);
    EXPECT_EQ(f->source.left, c.source.left);
    EXPECT_EQ(f->source.right, c.source.right);
    EXPECT_EQ(f->source.bottom, c.source.bottom);
    EXPECT_EQ(f->hotX, -(c.source.right - c.source.left) / 2);
    EXPECT_EQ(f->hotY, -(c.source.bottom - c.source.top) / 2);
    EXPECT_FLOAT_EQ(f->position.y, 0.0f);
  }
}

TEST_P(StageTest, AFlatShadowDarkensByItsStrength) {
  IShadowGadget g(0);
  const Vec3 at = WorldAt(200, 240);
  ShadowEntry* e = g.AddDefaultEntry(TRUE, &at, 1.0f, 0.5f);
  ASSERT_NE(e, nullptr);
  Back()->Fill(nullptr, 0xC0C0C0);
  const uint32_t ground = Rgb(Back(), 0, 0);
  g.Draw2D(Back());
  // Shape 2 (64 x 32) centred on (200, 245): its middle takes the shadow grey 0x60 x 81 / 256
  // off the ground, in the surface's own channel bits.
  auto want = [&](int bits) {
    const int g8 = (int)(ground & 0xFF);
    if (bits == 32) return g8 - (0x60 * 81 >> 8);
    return ((g8 >> 3) - ((0x60 >> 3) * 81 >> 8)) << 3;
  };
  EXPECT_EQ((int)(Rgb(Back(), 200, 245) & 0xFF), want(GetParam()));
  EXPECT_EQ(Rgb(Back(), 200, 228), ground);  // above the picture
  EXPECT_EQ(Rgb(Back(), 169, 230), ground);  // the picture's black corner
  // Hidden, or of shape 0, it blits nothing.
  Back()->Fill(nullptr, 0xC0C0C0);
  g.ShowEntry(e, FALSE, nullptr, 0, 0);
  g.Draw2D(Back());
  EXPECT_EQ(Rgb(Back(), 200, 245), ground);
  g.SetEntry(e, TRUE, 0, &at, 1.0f, 1.0f);
  g.Draw2D(Back());
  EXPECT_EQ(Rgb(Back(), 200, 245), ground);
}

TEST_P(StageTest, TheSeventeenthShadowGrowsTheListAndRemovalRenumbers) {
  IShadowGadget g(1);
  std::vector<ShadowEntry*> e;
  for (int i = 0; i < 16; ++i) {
    const Vec3 at((float)i, 0.0f, 0.0f);
    e.push_back(g.AddEntry(i % 3 != 0, 2, &at, 1.0f, 0.5f));
    ASSERT_NE(e.back(), nullptr);
  }
  ASSERT_EQ(g.quads->GetCapacity(), 16u);
  const Vec3 at17(50.0f, 0.0f, 0.0f);
  e.push_back(g.AddEntry(TRUE, 2, &at17, 1.0f, 0.5f));
  ASSERT_NE(e.back(), nullptr);
  EXPECT_EQ(g.quads->GetCapacity(), 24u);
  for (int i = 0; i < 17; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i]->quad, i);
    EXPECT_FLOAT_EQ(QuadVertices(g.quads, i)[1].x, (i < 16 ? (float)i : 50.0f) - 0.7f);
    EXPECT_EQ(Shown(g.quads, i), i == 16 || i % 3 != 0);
  }
  EXPECT_FALSE(Shown(g.quads, 17));

  // Showing and hiding without a position touches only the flag and the quad's shown state.
  EXPECT_TRUE(g.ShowEntry(e[0], TRUE, nullptr, 0, 0));
  EXPECT_TRUE(Shown(g.quads, 0));
  EXPECT_FLOAT_EQ(QuadVertices(g.quads, 0)[1].x, -0.7f);

  // Removing the second entry moves every later one down a quad, with its shown state.
  EXPECT_TRUE(g.RemoveEntry(e[1]));
  EXPECT_EQ(g.entries.GetCount(), 16);
  for (int i = 1; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i + 1]->quad, i);
    EXPECT_FLOAT_EQ(QuadVertices(g.quads, i)[1].x, (i + 1 < 16 ? (float)(i + 1) : 50.0f) - 0.7f);
    EXPECT_EQ(Shown(g.quads, i), i + 1 == 16 || (i + 1) % 3 != 0);
  }
  EXPECT_FALSE(Shown(g.quads, 16));
  EXPECT_FALSE(g.RemoveEntry(e[1]));  // deleted: no longer listed
  EXPECT_FALSE(g.RemoveEntry(nullptr));
  EXPECT_FALSE(g.SetEntry(nullptr, TRUE, 2, &at17, 1, 1));
}

// One bias step is 2 units of the 16-bit depth: a shadow lifted by 1 step wins over ground 1 unit
// nearer than it, and a picture at 16 steps stays behind a quad 0.001 nearer.
TEST_P(StageTest, DepthBiasStepsStayBelowTheListStep) {
  struct Case {
    DWORD bias;
    float nearer;  // how much nearer the ground is drawn, in depth
    bool overWins;
  };
  const Case cases[] = {{0, 1.0f / 65535.0f, false}, {1, 1.0f / 65535.0f, true}, {16, 0.001f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bias);
    IQuadList2D ground, over;
    ASSERT_TRUE(ground.Create(1));
    ASSERT_TRUE(over.Create(1));
    for (IQuadList2D* q : {&ground, &over}) {
      auto* v = static_cast<D3DTLVERTEX*>(q->Lock(DDLOCK_WAIT, nullptr));
      q->SetRect(v, 10, 10, 50, 50, 0.0f);
      for (int i = 0; i < 4; ++i) v[i].color = q == &ground ? 0xFF00F800u : 0xFFF80000u;
      q->Unlock();
    }
    Back()->Fill(nullptr, 0);
    D3D_BeginScene();
    testkit::ScreenPass_StageStates();
    testkit::ScreenPass_LayerBlend(0x100);
    D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ground.Draw(0.5f - c.nearer);
    D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, c.bias);
    over.Draw(0.5f);
    D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, 0);
    D3D_EndScene();
    EXPECT_EQ(Rgb(Back(), 30, 30), c.overWins ? 0xF80000u : 0x00F800u);
  }
}

TEST_P(StageTest, SmokeDriftsIsCountedAndEndsWithItsFirstSprite) {
  const Vec3 at(1.0f, 2.0f, 3.0f);
  auto* a = new ISmokeGadget;
  auto* b = new ISmokeGadget;
  EXPECT_EQ(a->mask, (DWORD)GADGET_UPDATE);
  ASSERT_TRUE(a->Start(&at));
  ASSERT_TRUE(b->Start(&at));
  EXPECT_EQ(SmokeGadget_Count(), 2);
  Vec3 p;
  a->sprites[2]->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 0.9f);
  EXPECT_FLOAT_EQ(p.y, 1.9f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  EXPECT_EQ(a->sprites[2]->flags & (SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP), (DWORD)(SPRITE_VISIBLE | SPRITE_ANIMATING));
  // SetPos leaves the puff where it started.
  const Vec3 elsewhere(9.0f, 9.0f, 9.0f);
  EXPECT_FALSE(a->SetPos(&elsewhere));
  a->sprites[0]->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 1.1f);
  // 300 ms: a tenth of a unit outward, 0.075 up.
  a->Update(300);
  a->sprites[1]->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 1.9f + 0.075f);
  EXPECT_FLOAT_EQ(p.z, 3.2f);
  a->SetVisible(0);
  for (ISprite* s : a->sprites) EXPECT_FALSE(s->IsVisible());

  IGadgetList list;
  list.Add(a, -1);
  list.Add(b, -1);
  // The animation lasts 200 ms: the first sprite to end kills its puff.
  UpdateAllSprites(250);
  EXPECT_TRUE(a->IsDead());
  EXPECT_TRUE(b->IsDead());
  const int freeBefore = FreeSpriteSlots();
  list.Update(16);  // deletes them
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(SmokeGadget_Count(), 0);
  EXPECT_EQ(FreeSpriteSlots(), freeBefore + 8);

  // A sprite whose context holds no smoke is freed by the handler itself.
  ISprite* stray = g_ScreenGroup.LoadSprite("smoke_s.spk");
  ASSERT_NE(stray, nullptr);
  ISmokeGadget other;
  EXPECT_FALSE(ISmokeGadget::OnEnd(stray, 0, reinterpret_cast<DWORD_PTR>(&other)));
  EXPECT_EQ(stray->file, nullptr);
  EXPECT_FALSE(other.IsDead());

  g_SmokeGadgetCount = -3;
  EXPECT_EQ(SmokeGadget_Count(), 0);
  EXPECT_EQ(g_SmokeGadgetCount, 0);
  std::filesystem::remove(testkit::GameDir() + "/sprite/smoke_s.spk");
  ISmokeGadget missing;
  EXPECT_FALSE(missing.Start(&at));
  EXPECT_EQ(SmokeGadget_Count(), 0);
}

TEST_P(StageTest, TheBannerWaitsForSixMillisecondsHoldsAndCountsOnce) {
  int32_t counter = 5;
  IFightGadget g;
  EXPECT_EQ(g.mask, (DWORD)(GADGET_UPDATE | GADGET_DRAW2D));
  ASSERT_TRUE(g.Start(&counter));
  EXPECT_FLOAT_EQ(g.x, 640.0f);
  EXPECT_EQ(g.source.right, testkit::kFightWidth);
  g.Update(3);
  EXPECT_FLOAT_EQ(g.x, 640.0f);
  g.Update(3);
  EXPECT_FLOAT_EQ(g.x, 628.0f);  // min(6 x 640 / 200, 50 x 6 - 288)
  DWORD held = 0;
  for (int i = 0; i < 100000 && !g.IsDead(); ++i) {
    const DWORD phase = g.phase;
    g.Update(3);
    if (phase == 1) held += 3;
    if (g.phase == 1) {
      EXPECT_FLOAT_EQ(g.x, 0.0f);
    }
  }
  ASSERT_TRUE(g.IsDead());
  EXPECT_EQ(g.phase, 3u);
  EXPECT_GE(held, 200u);
  EXPECT_LE(held, 203u);
  EXPECT_EQ(counter, 6);
  g.Update(3);
  EXPECT_EQ(counter, 6);

  // Drawn at its x along the top.
  IFightGadget d;
  ASSERT_TRUE(d.Start(nullptr));
  d.x = 100.7f;
  Back()->Fill(nullptr, 0);
  d.Draw2D(Back());
  EXPECT_EQ(Rgb(Back(), 100, 8), testkit::kFightColour);
  EXPECT_EQ(Rgb(Back(), 99, 8), 0u);

  std::filesystem::remove(testkit::GameDir() + "/bmp/fight.bmp");
  g_ImageCache.Clear();
  IFightGadget missing;
  EXPECT_FALSE(missing.Start(&counter));
  EXPECT_EQ(missing.started, 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, StageTest, testing::Values(16, 32));

}  // namespace

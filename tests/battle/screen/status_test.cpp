// The bottom panel, the value bars and the status panels: fills in pixels and quads, the digits
// and their strip row, the failures of Create, the frame's one depth and its bias states, the 3D
// panel against its 2D blits, portrait names and shared portraits, and the panel's darkening and
// frozen copy.
#include <cstdlib>
#include <cstring>

#include "battle/screen/quad_list.h"
#include "battle/screen/status_gadgets.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

constexpr uint32_t kGround = 0x808080;

class StatusTest : public BattleScreenTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override { OpenBattle(GetParam(), 1); }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  static void Ground() { Back()->Fill(nullptr, kGround); }
  // The list's 3D pass over a fresh ground.
  static void Draw3D(IGadgetList* list) {
    Ground();
    testkit::ScreenPass_Draw3D(list);
  }
  // Pixels of the colour on one row from x0 to x1 (exclusive).
  int CountRow(int y, int x0, int x1, uint32_t colour) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += Rgb(Back(), x, y) == colour;
    return n;
  }
  static float QuadX(IQuadList2D* q, int vertex) {
    auto* v = static_cast<D3DTLVERTEX*>(q->Lock(DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
    const float x = v ? v[vertex].sx : -1.0f;
    q->Unlock();
    return x;
  }
};

TEST_P(StatusTest, GaugeFillsItsShareOf83Pixels) {
  struct Case {
    int minimum, maximum, value, fill;
  };
  const Case cases[] = {{0, 100, 1, 1}, {0, 100, 0, 0},  {0, 100, 100, 83},   {20, 100, 60, 33},
                        {0, 0, 5, 0},   {0, -10, 5, 0}, {0, 100, 500, 83}, {-100, 100, 100, 83}};
  const uint32_t fill = testkit::kGaugeFillColours[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SCOPED_TRACE(c.maximum);
    for (DWORD threeD : {0u, 1u}) {
      SCOPED_TRACE(threeD);
      IGaugeGadget g(threeD);
      ASSERT_TRUE(g.Create(100, 200, 0, c.value, c.minimum, c.maximum));
      EXPECT_EQ(g.FillWidth(), c.fill);
      // The fill's rows below its tick marks, from x + 4.
      if (threeD) {
        ASSERT_NE(g.quads, nullptr);
        EXPECT_FLOAT_EQ(QuadX(g.quads, 5), 104.0f + (float)c.fill);
        IGadgetList list;
        list.Add(&g, 0);
        Draw3D(&list);
        list.RemoveAt(0);
      } else {
        EXPECT_EQ(g.quads, nullptr);
        Ground();
        g.Draw2D(Back());
      }
      for (int y = 206; y < 212; ++y) {
        EXPECT_EQ(CountRow(y, 100, 300, fill), c.fill) << "row " << y;
        if (c.fill > 0) {
          EXPECT_EQ(Rgb(Back(), 104, y), fill);
        }
        EXPECT_NE(Rgb(Back(), 104 + c.fill, y), fill);
      }
      // The frame shows whatever the value.
      EXPECT_EQ(Rgb(Back(), 100, 200), testkit::kGaugeFrameColour);
    }
  }
  IGaugeGadget bad(0);
  EXPECT_FALSE(bad.Create(0, 0, 2, 0, 0, 10));
  EXPECT_EQ(bad.row, -1);
  int lo = -1, hi = -1;
  IGaugeGadget g(0);
  ASSERT_TRUE(g.Create(0, 0, 1, 50, 0, 100));
  g.SetRange(10, 40);
  g.GetRange(&lo, &hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 40);
  EXPECT_EQ(g.value, 40);
}

TEST_P(StatusTest, ValuesShowTheirDigitsInTheRowOfTheirSign) {
  constexpr int B = kStatusBlank;
  auto D = [](int d) { return 16 * d + 32; };
  struct Case {
    int value, maximum;
    int row;
    int valueDigits[4], maximumDigits[4];
  };
  const Case cases[] = {
      {7, 250, 136, {B, B, B, D(7)}, {B, D(2), D(5), D(0)}},
      {0, 250, 112, {B, B, B, D(0)}, {B, D(2), D(5), D(0)}},
      {12345, 9999, 136, {D(9), D(9), D(9), D(9)}, {D(9), D(9), D(9), D(9)}},
      {-5, 30, 112, {B, B, B, D(0)}, {B, B, D(3), D(0)}},
      {1005, 20000, 136, {D(1), D(0), D(0), D(5)}, {D(9), D(9), D(9), D(9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    IStatusGadget s(1);
    ASSERT_TRUE(s.Create(0, 0, "name", 1, c.maximum, 50, 0));
    s.SetValues(c.value, 10);
    EXPECT_EQ(s.stripRow, c.row);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.valueDigits[i], c.valueDigits[i]) << i;
      EXPECT_EQ(s.maximumDigits[i], c.maximumDigits[i]) << i;
      // 3D: quads 3..6 the maximum, 7..10 the value, shown exactly for the shown slots.
      bool shownMax = false, shownValue = false;
      for (DWORD r = 0; r < s.statusQuads->shownCount; ++r) {
        shownMax = shownMax || s.statusQuads->indices[6 * r] / 4 == (WORD)(3 + i);
        shownValue = shownValue || s.statusQuads->indices[6 * r] / 4 == (WORD)(7 + i);
      }
      EXPECT_EQ(shownMax, c.maximumDigits[i] != B);
      EXPECT_EQ(shownValue, c.valueDigits[i] != B);
    }
  }
  // 7 of 250 in 2D: ink of the row at 136 where the ones and the maximum's digits stand, none
  // where the blank slots would.
  battle_->realTime3D = 0;
  IStatusGadget s;
  ASSERT_EQ(s.threeD, 0u);
  ASSERT_TRUE(s.Create(100, 300, "name", 2, 250, 50, 1));
  s.SetValues(7, 10);
  Ground();
  s.Draw2D(Back());
  auto inkIn = [&](int x0) {
    int n = 0;
    for (int y = 352; y < 368; ++y)
      for (int x = x0; x < x0 + 8; ++x) n += Rgb(Back(), x, y) == testkit::kStatusInkColours[1];
    return n;
  };
  EXPECT_EQ(inkIn(100 + 128 + 4), 0);   // value thousands: blank
  EXPECT_GT(inkIn(100 + 152 + 4), 0);   // value ones: 7
  EXPECT_EQ(inkIn(100 + 170 + 4), 0);   // maximum thousands: blank
  EXPECT_GT(inkIn(100 + 178 + 4), 0);   // maximum hundreds: 2
}

TEST_P(StatusTest, CreateRefusesBadFramesCharactersAndNames) {
  IStatusGadget s(1);
  EXPECT_FALSE(s.Create(0, 0, "n", 0, 10, 10, 0));
  EXPECT_FALSE(s.Create(0, 0, "n", 9, 10, 10, 0));
  EXPECT_FALSE(s.Create(0, 0, "n", 1, 10, 10, 8));
  EXPECT_FALSE(s.Create(0, 0, "n", 1, 10, 10, -1));
  EXPECT_FALSE(s.Create(0, 0, nullptr, 1, 10, 10, 0));
  EXPECT_EQ(s.frame, 0);
  EXPECT_FALSE(s.LoadPortrait(TRUE, 0));
  ASSERT_TRUE(s.Create(0, 0, "n", 8, 10, 10, 7));
  EXPECT_EQ(s.frame, 8);
}

TEST_P(StatusTest, PanelsOfOneFrameShareTheFirstDepthAndRestoreTheirStates) {
  IStatusGadget a(1), b(1);
  ASSERT_TRUE(a.Create(0, 0, "a", 1, 100, 50, 0));
  ASSERT_TRUE(b.Create(200, 0, "b", 2, 100, 50, 1));
  for (IStatusGadget* s : {&a, &b}) {
    ASSERT_TRUE(s->LoadPortrait(TRUE, 0));
    s->SetValues(50, 25);
  }
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  D3D_SetRenderState(D3DRENDERSTATE_ZBIAS, 3);
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  battle_->frameCounter = 7;
  D3D_BeginScene();
  a.Draw3D(0.5f, 0x100);
  b.Draw3D(0.4f, 0x100);
  ++battle_->frameCounter;
  b.Draw3D(0.4f, 0x100);
  D3D_EndScene();
  d3d::SetRecorder(g_D3D->device, nullptr);

  // Per draw: its depth and the bias then in force.
  std::vector<float> depths;
  std::vector<DWORD> biases;
  DWORD bias = 3, zOn = 0, zWrite = 0;
  for (const d3d::RecordedCall& c : log) {
    if (c.kind == d3d::RecordedCall::kRenderState) {
      if (c.a == D3DRENDERSTATE_ZBIAS) bias = c.b;
      if (c.a == D3DRENDERSTATE_ZENABLE) zOn = c.b;
      if (c.a == D3DRENDERSTATE_ZWRITEENABLE) zWrite = c.b;
    }
    if (c.kind != d3d::RecordedCall::kDraw) continue;
    float z = 0;
    ASSERT_GE(c.vertices.size(), 12u);
    std::memcpy(&z, c.vertices.data() + 8, sizeof z);
    depths.push_back(z);
    biases.push_back(bias);
    EXPECT_EQ(zOn, 1u);
    EXPECT_EQ(zWrite, 1u);
  }
  // Portrait, strip, two gauges; twice at 0.5, then at 0.4 in the next frame.
  const float want[12] = {0.5f, 0.49f, 0.499f, 0.499f, 0.5f, 0.49f, 0.499f, 0.499f, 0.4f, 0.39f, 0.399f, 0.399f};
  const DWORD wantBias[4] = {16, 0, 0, 0};
  ASSERT_EQ(depths.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_FLOAT_EQ(depths[i], want[i]) << i;
    EXPECT_EQ(biases[i], wantBias[i % 4]) << i;
  }
  EXPECT_EQ(bias, 3u);
  EXPECT_EQ(zOn, 0u);
  EXPECT_EQ(zWrite, 0u);
}

// Character 4's portrait is the widest (224 pixels from x - 44): under it lie the gauges, the
// name frame and the strip. With the bias of 16 steps above the list's 0.001 it would cover the
// gauges in 3D.
TEST_P(StatusTest, APanelOverAWidePortraitDrawsIn3DAsItsBlits) {
  auto build = [&](IStatusGadget* s, int value) {
    ASSERT_TRUE(s->Create(60, 340, "n", 5, 300, 80, 4));
    ASSERT_TRUE(s->LoadPortrait(TRUE, 1));
    s->SetValues(value, 80);
  };
  for (int value : {300, 120}) {
    SCOPED_TRACE(value);
    IStatusGadget flat(0), quads(1);
    build(&flat, value);
    build(&quads, value);
    Ground();
    flat.Draw2D(Back());
    std::vector<uint32_t> blits;
    for (int y = 320; y < 480; ++y)
      for (int x = 0; x < 320; ++x) blits.push_back(Rgb(Back(), x, y));
    IGadgetList list;
    list.Add(&quads, 0);
    ++battle_->frameCounter;
    Draw3D(&list);
    list.RemoveAt(0);
    int differ = 0, first = -1;
    for (int y = 320; y < 480; ++y)
      for (int x = 0; x < 320; ++x) {
        // A part fill stretches the picture in 3D and cuts it in 2D: the tick rows differ.
        const bool ticks = value != 300 && y >= 340 + 75 && y < 340 + 77 && x >= 180 && x < 263;
        if (ticks || Rgb(Back(), x, y) == blits[(size_t)(y - 320) * 320 + x]) continue;
        if (first < 0) first = (y << 16) | x;
        ++differ;
      }
    EXPECT_EQ(differ, 0) << "first at " << (first & 0xFFFF) << "," << (first >> 16);
    // Below the ticks the fill is one colour along x in both.
    const int f = quads.gauges[0]->FillWidth();
    EXPECT_EQ(CountRow(340 + 72 + 7, 180, 263, testkit::kGaugeFillColours[0]), f);
  }
}

TEST_P(StatusTest, PortraitsByCharacterAndFace) {
  struct Case {
    int character, variant;
    const char* file;
    int row;
  };
  const Case cases[] = {{0, 0, "b_aa01.bmp", 0},   {0, 1, "b_aa02.bmp", 0}, {0, 2, "b_aa01.bmp", 144},
                        {5, 2, "b_fa01.bmp", 144}, {6, 2, "b_ha01.bmp", 0}, {7, 1, "b_ga01.bmp", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (DWORD threeD : {0u, 1u}) {
      IStatusGadget s(threeD);
      ASSERT_TRUE(s.Create(100, 300, "n", 1, 10, 10, c.character));
      ASSERT_TRUE(s.LoadPortrait(TRUE, c.variant));
      ASSERT_NE(s.portrait, nullptr);
      const char* name = s.portrait->entry->name;
      ASSERT_GE(strlen(name), strlen(c.file));
      EXPECT_STRCASEEQ(name + strlen(name) - strlen(c.file), c.file);
      const int k = c.character <= 5 ? c.variant : 0;
      EXPECT_EQ((int)s.portrait->GetTag(), k);
      if (threeD) {
        auto* v = static_cast<D3DTLVERTEX*>(s.portraitQuad->Lock(DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
        ASSERT_NE(v, nullptr);
        const float side = (float)s.portrait->GetSurface()->height;
        EXPECT_FLOAT_EQ(v[0].tv, (float)c.row / side);
        EXPECT_FLOAT_EQ(v[0].sx, 100.0f + (float)g_PortraitOffsets[c.character][k]);
        EXPECT_FLOAT_EQ(v[1].sx - v[0].sx, (float)g_PortraitSizes[c.character][k].cx);
        s.portraitQuad->Unlock();
      } else {
        // The variant's own rows of the picture (the fallen face from v 144), black keyed out.
        Back()->Fill(nullptr, kGround);
        const uint32_t ground = Rgb(Back(), 0, 0);
        s.Draw2D(Back());
        IDDSurface* picture = s.portrait->GetSurface();
        const int left = 100 + g_PortraitOffsets[c.character][k];
        int differ = 0;
        for (int py = 0; py < 50; ++py)  // above the name frame and the strip
          for (int px = 0; px < 110; ++px) {
            const uint32_t src = Rgb(picture, px, c.row + py);
            differ += Rgb(Back(), left + px, 300 + py) != (src ? src : ground);
          }
        EXPECT_EQ(differ, 0);
      }
    }
  }
  IStatusGadget s(1);
  ASSERT_TRUE(s.Create(0, 0, "n", 1, 10, 10, 0));
  EXPECT_FALSE(s.LoadPortrait(TRUE, 3));
  EXPECT_EQ(s.portrait, nullptr);
  EXPECT_TRUE(s.LoadPortrait(FALSE, 0));
  EXPECT_EQ(s.portraitQuad, nullptr);
}

TEST_P(StatusTest, ASecondPortraitLeavesOtherHoldersAPicture) {
  IStatusGadget s(0);
  ASSERT_TRUE(s.Create(0, 0, "n", 1, 10, 10, 2));
  ASSERT_TRUE(s.LoadPortrait(TRUE, 0));
  IImageRef* other = g_ImageCache.Load(IMAGE_SURFACE, ResolvePath(13, "b_ca01.bmp"), 0);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->entry, s.portrait->entry);
  ASSERT_TRUE(s.LoadPortrait(TRUE, 0));
  ASSERT_TRUE(s.LoadPortrait(TRUE, 1));
  IDDSurface* p = other->GetSurface();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->surface, nullptr);
  Ground();
  RECT r = {0, 0, 64, 64};
  EXPECT_EQ(Back()->BltFast(10, 10, p, &r, DDBLTFAST_WAIT), S_OK);
  EXPECT_EQ(Rgb(Back(), 18, 18), testkit::kNameFrameColour);
  other->Destroy();
}

TEST_P(StatusTest, PanelDarkensUnderTheLastLayerAndFreezesIntoACopy) {
  IPanelGadget panel;
  EXPECT_EQ(panel.mask, (DWORD)GADGET_LAYER3);
  EXPECT_EQ(panel.visible, 0);
  EXPECT_EQ(panel.top, 480);
  ASSERT_TRUE(panel.Show(336));
  EXPECT_EQ(panel.top, 336);
  ASSERT_NE(panel.quads, nullptr);
  IGadgetList list;
  list.Add(&panel, 0);
  Back()->Fill(nullptr, 0xC8C8C8);
  const uint32_t ground = Rgb(Back(), 0, 0);
  testkit::ScreenPass_Draw3D(&list);
  list.RemoveAt(0);
  // dest x (255 - source) / 255, rounded, with the grey of each row's top edge: 0 at the top line,
  // 0xB0 x 31 / 32 rounded on the quad's last row, 0xB0 on the body; 5-bit blue at 16 bits.
  // At 16 bits the device widens the 5-bit channel by repeating its top bits before blending.
  auto want = [&](int grey) {
    int g = (int)(ground & 0xFF);
    if (GetParam() == 16) g |= g >> 5;
    const int v = (2 * g * (255 - grey) + 255) / 510;
    return GetParam() == 16 ? v & 0xF8 : v;
  };
  const int rows[3] = {336, 336 + 31, 336 + 32};
  const int greys[3] = {0, (0xB0 * 31 + 16) / 32, 0xB0};
  for (int i = 0; i < 3; ++i)
    for (int x : {0, 300, 639}) EXPECT_EQ((int)(Rgb(Back(), x, rows[i]) & 0xFF), want(greys[i])) << rows[i];
  EXPECT_EQ(Rgb(Back(), 300, 479), Rgb(Back(), 300, 336 + 32));
  EXPECT_EQ(Rgb(Back(), 300, 335), ground);

  // The freeze: the screen below the top line, back after the surfaces are lost.
  std::vector<uint32_t> px((size_t)64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) px[(size_t)y * 64 + x] = (uint32_t)((x * 4) << 16 | (y * 5) << 8 | 0x40) & 0xF8FCF8;
  PutPicture("bmp/frozen.bmp", 64, 48, px);
  IDDSurface* source = nullptr;
  ASSERT_EQ(DD_LoadBitmap(ResolvePath(4, "frozen"), 0, &source), S_OK);
  Back()->Fill(nullptr, 0);
  RECT whole = {0, 0, 64, 48};
  for (int ty = 0; ty < 480; ty += 48)
    for (int tx = 0; tx < 640; tx += 64) Back()->BltFast(tx, ty, source, &whole, DDBLTFAST_WAIT);
  source->Release();
  std::vector<uint32_t> screen;
  for (int y = 0; y < 480; ++y) screen.push_back(Rgb(Back(), 7, y));
  panel.SetTop(400);
  ASSERT_TRUE(panel.SetBackground(Back()));
  EXPECT_EQ(panel.copiedHeight, 80);
  EXPECT_EQ(panel.mask, (DWORD)GADGET_DRAW2D);
  ASSERT_NE(panel.copy, nullptr);
  for (int y = 0; y < 80; ++y) ASSERT_EQ(Rgb(panel.copy, 7, y), screen[(size_t)400 + y]) << y;
  ddraw::TestLoseSurfaces(DD_GetState()->directDraw);
  EXPECT_NE(panel.copy->IsLost(), S_OK);
  ASSERT_EQ(DD_RestoreAllSurfaces(), S_OK);
  // At 16 bits the bitmap keeps 5 bits of green.
  const int slack = GetParam() == 16 ? 4 : 0;
  auto near = [slack](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > slack) return false;
    return true;
  };
  for (int y = 0; y < 80; ++y) ASSERT_TRUE(near(Rgb(panel.copy, 7, y), screen[(size_t)400 + y])) << y;
  Back()->Fill(nullptr, 0);
  panel.Draw2D(Back());
  EXPECT_EQ(Rgb(Back(), 7, 399), 0u);
  for (int y = 400; y < 480; ++y) ASSERT_TRUE(near(Rgb(Back(), 7, y), screen[(size_t)y])) << y;
  // Shown again, it darkens in 3D once more.
  ASSERT_TRUE(panel.Show(336));
  EXPECT_EQ(panel.copiedHeight, 0);
  EXPECT_EQ(panel.mask, (DWORD)GADGET_LAYER3);
}

INSTANTIATE_TEST_SUITE_P(Depths, StatusTest, testing::Values(16, 32));

}  // namespace

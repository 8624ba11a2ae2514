// Order numbers (digits, strip rows, the height above or below the point, the layout that waits
// for a camera change), damage popups (rise, life, the screen-live flag, the miss mark) and the
// hit display (digit cells, landing, expiry).
#include <cmath>
#include <cstring>
#include <filesystem>

#include "battle/screen/basic_gadgets.h"
#include "battle/screen/number_gadgets.h"
#include "battle/screen/quad_list.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

class NumberTest : public BattleScreenTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    OpenBattle(GetParam(), 1);
    FlatCamera();
  }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  int Count(int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Rgb(Back(), x, y) == colour;
    return n;
  }
  // The screen x and y of the first vertex of each recorded draw.
  static std::vector<std::pair<float, float>> DrawnCorners(const std::vector<d3d::RecordedCall>& log) {
    std::vector<std::pair<float, float>> out;
    for (const d3d::RecordedCall& c : log)
      if (c.kind == d3d::RecordedCall::kDraw && c.vertices.size() >= 8) {
        float xy[2];
        std::memcpy(xy, c.vertices.data(), sizeof xy);
        out.push_back({xy[0], xy[1]});
      }
    return out;
  }
};

TEST_P(NumberTest, NumbersShowUpToFourDigitsOfTheirRow) {
  struct Case {
    int value, row;
    DWORD count;
    int digits[4];
    int sourceY;
  };
  const Case cases[] = {{0, 0, 1, {0}, 158},          {10, 1, 2, {1, 0}, 190},         {12345, 2, 4, {9, 9, 9, 9}, 222},
                        {-3, 7, 1, {0}, 158},         {305, 0, 3, {3, 0, 5}, 158},     {1000, 1, 4, {1, 0, 0, 0}, 190}};
  const Vec3 at = WorldAt(320, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (DWORD threeD : {0u, 1u}) {
      INumberGadget g(threeD);
      EXPECT_EQ(g.mask, threeD ? (DWORD)GADGET_LAYER0 : (DWORD)GADGET_DRAW2D);
      ASSERT_TRUE(g.Create(c.value, &at, 0.0f, c.row));
      EXPECT_EQ(g.digitCount, c.count);
      EXPECT_EQ(g.sourceY, c.sourceY);
      for (DWORD i = 0; i < c.count; ++i) EXPECT_EQ(g.sourceX[i], 16 * c.digits[i] + 8) << i;
      if (threeD) {
        EXPECT_EQ(g.quads->shownCount, c.count);
      }
    }
  }
}

TEST_P(NumberTest, TheScaleRaisesTheDigitsAndTheLayoutWaitsForTheCamera) {
  struct Case {
    float scale;
    float y;  // of the digits' top over the point at y 200
  };
  const Case cases[] = {{-0.2f, 212.8f}, {1.5f, 104.0f}, {0.0f, 200.0f}};
  const Vec3 at = WorldAt(320, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    INumberGadget flat(0), quads(1);
    ASSERT_TRUE(flat.Create(42, &at, c.scale, 0));
    ASSERT_TRUE(quads.Create(42, &at, c.scale, 0));
    EXPECT_EQ(flat.screenY, (int)c.y);
    EXPECT_EQ(flat.screenX[0], 320 - 14);
    EXPECT_EQ(flat.screenX[1], 320);
    auto* v = static_cast<D3DTLVERTEX*>(quads.quads->Lock(DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
    EXPECT_FLOAT_EQ(v[0].sy, c.y);
    EXPECT_FLOAT_EQ(v[2].sy, c.y + 20.0f);
    EXPECT_FLOAT_EQ(v[0].sx, 306.0f);
    EXPECT_FLOAT_EQ(v[4].sx, 320.0f);
    EXPECT_FLOAT_EQ(v[5].sx, 336.0f);
    quads.quads->Unlock();
  }

  // A number moved without SetPos stays where it was laid out until the view or the eye change.
  INumberGadget g(1);
  ASSERT_TRUE(g.Create(7, &at, 0.0f, 0));
  g.position = WorldAt(100, 100);
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  D3D_BeginScene();
  g.Draw3D(0.5f, 0x100);
  D3D_State()->view._41 = 0.0f;  // rewritten with its own value: no change
  g.Draw3D(0.5f, 0x100);
  D3D_State()->view._43 = 0.5f;
  g.Draw3D(0.5f, 0x100);
  D3D_State()->view._43 = 0.0f;
  g.Draw3D(0.5f, 0x100);
  g.position = WorldAt(400, 300);
  D3D_State()->eye.y = 3.0f;
  g.Draw3D(0.5f, 0x100);
  D3D_EndScene();
  d3d::SetRecorder(g_D3D->device, nullptr);
  const auto corners = DrawnCorners(log);
  ASSERT_EQ(corners.size(), 5u);
  EXPECT_FLOAT_EQ(corners[0].first, 313.0f);
  EXPECT_FLOAT_EQ(corners[1].first, 313.0f);
  EXPECT_NE(corners[2].first, 313.0f);   // the view moved: laid out again
  EXPECT_FLOAT_EQ(corners[3].first, 93.0f);
  EXPECT_FLOAT_EQ(corners[4].first, 393.0f);  // the eye moved
  EXPECT_FLOAT_EQ(corners[4].second, 300.0f);

  // Blitted in 2D at the laid-out cells.
  INumberGadget f(0);
  ASSERT_TRUE(f.Create(8, &at, 0.0f, 1));
  Back()->Fill(nullptr, 0);
  f.Draw2D(Back());
  EXPECT_GT(Count(313, 200, 329, 220, testkit::kNumberInkColours[1]), 0);
  EXPECT_EQ(Rgb(Back(), 313, 200), testkit::kCellShade);
  EXPECT_EQ(Rgb(Back(), 312, 200), 0u);
}

TEST_P(NumberTest, APopupRisesLivesItsTimeAndHidesWhileTheScreenIsCovered) {
  const Vec3 at = WorldAt(320, 240);
  IPopupGadget g(0);
  EXPECT_EQ(g.mask, (DWORD)(GADGET_DRAW2D | GADGET_UPDATE));
  EXPECT_EQ(IPopupGadget(1).mask, (DWORD)(GADGET_LAYER0 | GADGET_UPDATE));
  ASSERT_TRUE(g.CreateNumber(&at, 25, 0.5f, 1, 1500));
  ASSERT_NE(g.number, nullptr);
  EXPECT_EQ(g.number->sourceY, 190);
  EXPECT_EQ(g.life, 1500u);
  EXPECT_FLOAT_EQ(g.target.y, at.y + 0.2f);
  // Half the way up in 50 ms, the rest of it in a frame of 100 ms or more.
  g.Update(50);
  EXPECT_FLOAT_EQ(g.position.y, at.y + 0.1f);
  EXPECT_FLOAT_EQ(g.number->position.y, at.y + 0.1f);
  g.Update(950);
  EXPECT_FLOAT_EQ(g.position.y, at.y + 0.2f);
  EXPECT_FALSE(g.IsDead());
  EXPECT_EQ(g.life, 500u);

  const int sy = (int)(240.0f - 0.2f * 240.0f - 32.0f);
  battle_->frameMayRun = 0;
  Back()->Fill(nullptr, 0);
  g.Draw2D(Back());
  EXPECT_EQ(Count(290, sy - 4, 350, sy + 24, testkit::kNumberInkColours[1]), 0);
  battle_->frameMayRun = 1;
  g.Draw2D(Back());
  EXPECT_GT(Count(290, sy - 4, 350, sy + 24, testkit::kNumberInkColours[1]), 0);

  g.Update(600);
  EXPECT_TRUE(g.IsDead());
  EXPECT_EQ(g.life, 0u);

  // The miss mark: the system picture's part with its hot spot on the raised point.
  IPopupGadget miss(0);
  ASSERT_TRUE(miss.CreateImage(&at, 0.25f, 1500));
  ASSERT_NE(miss.image, nullptr);
  EXPECT_FLOAT_EQ(miss.position.y, at.y + 0.25f);
  Back()->Fill(nullptr, 0);
  miss.Draw2D(Back());
  const int my = 240 - 60;
  EXPECT_EQ(Rgb(Back(), 320 - 32, my - 16), testkit::kCellShade);
  EXPECT_EQ(Rgb(Back(), 320 - 33, my - 16), 0u);
  EXPECT_GT(Count(320 - 32, my - 16, 320 + 32, my + 16, testkit::kMissColour), 0);
}

TEST_P(NumberTest, HitNumbersStandOnTheAnchorLandAndExpire) {
  struct Case {
    int value, count;
    int digits[3];
    int x[3];  // of the used slots
  };
  const Case cases[] = {{7, 1, {7, 10, 10}, {447}},
                        {1000, 3, {9, 9, 9}, {337, 391, 445}},
                        {-4, 1, {0, 10, 10}, {446}},
                        {42, 2, {4, 2, 10}, {390, 445}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    IHitGadget g;
    EXPECT_EQ(g.mask, (DWORD)(GADGET_UPDATE | GADGET_DRAW2D));
    ASSERT_TRUE(g.AddNumber(c.value, FALSE));
    auto* e = static_cast<HitEntry*>(g.entries.GetAt(0));
    EXPECT_EQ(e->digitCount, c.count);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e->digits[i], c.digits[i]) << i;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(e->digitX[i], c.x[i]) << i;
    EXPECT_EQ(e->anchorX, 500);
    EXPECT_EQ(e->y, 24);
    EXPECT_EQ(e->flags, (DWORD)HIT_EXPIRES);
  }

  // A kept number lands; a second one drops while it stays, and removes it as it lands.
  IHitGadget g;
  ASSERT_TRUE(g.AddNumber(3, TRUE));
  int frames = 0;
  auto* first = static_cast<HitEntry*>(g.entries.GetAt(0));
  while (!(first->flags & HIT_LANDED) && frames < 100) g.Update(16), ++frames;
  ASSERT_LT(frames, 100);
  EXPECT_LE(std::fabs(first->yFloat), 1.0f);
  ASSERT_TRUE(g.AddNumber(7, FALSE));
  g.Update(16);
  EXPECT_EQ(g.entries.GetCount(), 2);
  auto* second = static_cast<HitEntry*>(g.entries.GetAt(1));
  while (!(second->flags & HIT_LANDED) && frames < 200) g.Update(16), ++frames;
  EXPECT_EQ(g.entries.GetCount(), 1);
  EXPECT_EQ(g.entries.GetAt(0), second);

  Back()->Fill(nullptr, 0);
  g.Draw2D(Back());
  const int y = second->y;
  EXPECT_GT(Count(447, y + 10, 500, y + 90, testkit::kHitColour), 0);
  EXPECT_EQ(Count(360, y + 10, 447, y + 90, testkit::kHitColour), 0);
  EXPECT_EQ(Rgb(Back(), 500, y + 35), testkit::kCellShade);  // the word's corner

  // Expiry: 500 ms after landing, not sooner.
  g.Update(499);
  EXPECT_EQ(g.entries.GetCount(), 1);
  g.Update(1);
  EXPECT_EQ(g.entries.GetCount(), 0);

  // A long frame lands a number at once rather than past its place.
  ASSERT_TRUE(g.AddNumber(5, TRUE));
  g.Update(250);
  auto* e = static_cast<HitEntry*>(g.entries.GetAt(0));
  EXPECT_TRUE(e->flags & HIT_LANDED);
  EXPECT_EQ(e->y, 0);
  g.Free();
  EXPECT_EQ(g.entries.GetCount(), 0);
  EXPECT_NE(g.picture, nullptr);
  g.Clear();
  EXPECT_EQ(g.picture, nullptr);

  std::filesystem::remove(testkit::GameDir() + "/bmp/hit.bmp");
  g_ImageCache.Clear();
  IHitGadget missing;
  EXPECT_FALSE(missing.AddNumber(4, FALSE));
  EXPECT_EQ(missing.entries.GetCount(), 0);
  missing.Update(16);
  missing.Draw2D(Back());
}

INSTANTIATE_TEST_SUITE_P(Depths, NumberTest, testing::Values(16, 32));

}  // namespace

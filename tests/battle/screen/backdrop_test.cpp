// The backdrops: the base's device state and fade through the recorder and in pixels, the star
// field's life, rebirth and drift with a seeded generator, and the sky's scroll, pan and glow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battle/screen/backdrop.h"
#include "battle/screen/quad_list.h"
#include "battle/stage.h"
#include "core/random.h"
#include "platform/sys/random.h"
#include "testkit/app_png.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

using Calls = std::vector<d3d::RecordedCall>;

constexpr float kPi = 3.14159265358979f;

class BackdropTest : public BattleScreenTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    sys::SeedRandom(4242);
    g_RandomSeeded = TRUE;
  }
  void OpenAt(DWORD realTime) {
    OpenBattle(GetParam(), realTime);
    battle_->frameSurface = Back();
    testkit::ScreenPass_BattleCamera();
  }
  static IDDSurface* Back() { return DD_GetBackBuffer(); }
  static Calls Record(const std::function<void()>& f) {
    Calls log;
    d3d::SetRecorder(g_D3D->device, &log);
    D3D_BeginScene();
    f();
    D3D_EndScene();
    d3d::SetRecorder(g_D3D->device, nullptr);
    return log;
  }
  static int Count(const Calls& log, d3d::RecordedCall::Kind kind) {
    return (int)std::count_if(log.begin(), log.end(), [&](const d3d::RecordedCall& c) { return c.kind == kind; });
  }
  static int StateSets(const Calls& log, DWORD state) {
    return (int)std::count_if(log.begin(), log.end(), [&](const d3d::RecordedCall& c) {
      return c.kind == d3d::RecordedCall::kRenderState && c.a == state;
    });
  }
  static int Alive(const IStarBackdrop& s) {
    int n = 0;
    for (int i = 0; i < s.starCount; ++i) n += s.stars[i].alive != 0;
    return n;
  }
};

// A backdrop without a scene of its own: only the base's fade draws.
class BareBackdrop : public IBackdrop {
 public:
  BareBackdrop() { ready = 1; }
  ~BareBackdrop() override { Close(); }
  void Destroy() override { delete this; }
  void DrawScene() override { ++scenes; }
  void Update(DWORD) override {}
  int scenes = 0;
};

TEST_P(BackdropTest, TheBaseKeepsTheDeviceStateAndClearsTheDepth) {
  OpenAt(1);
  IStarBackdrop stars;
  ASSERT_TRUE(stars.Create(Vec3(0.0f, 2.0f, 0.0f), Vec3(-0.0349066f, 0.0f, 0.0f)));
  // Odd states and a world transform that the draw must give back.
  const DWORD before[6] = {D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCCOLOR, 0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) D3D_SetRenderState(g_BackdropPresetStates[i], before[i]);
  D3DMATRIX world;
  Mat_Translation(&world, 1.0f, 2.0f, 3.0f);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);

  struct Case {
    int level;
    int draws;
    DWORD fadeColour;  // of the last draw; 0 for none
  };
  const Case cases[] = {{0, 0, 0}, {-5, 0, 0}, {255, 1, 0}, {999, 1, 0}, {127, 2, 0xF0808080u}, {200, 2, 0xF0373737u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const Calls log = Record([&] { stars.Draw(c.level); });
    EXPECT_EQ(Count(log, d3d::RecordedCall::kDraw), c.draws);
    ASSERT_GE(Count(log, d3d::RecordedCall::kClear), 1);
    const d3d::RecordedCall* clear = nullptr;
    for (const auto& r : log)
      if (r.kind == d3d::RecordedCall::kClear) clear = &r;
    EXPECT_EQ(clear->a, (DWORD)D3DCLEAR_ZBUFFER);
    EXPECT_EQ(clear->z, 1.0f);
    EXPECT_EQ(log[log.size() - 2].kind, d3d::RecordedCall::kClear);  // after everything, before the scene's end
    if (c.fadeColour) {
      const d3d::RecordedCall* last = nullptr;
      for (const auto& r : log)
        if (r.kind == d3d::RecordedCall::kDraw) last = &r;
      D3DTLVERTEX v;
      std::memcpy(&v, last->vertices.data(), sizeof v);
      EXPECT_EQ(v.color, c.fadeColour);
    }
    for (int i = 0; i < 6; ++i) {
      DWORD now = 0;
      D3D_GetRenderState(g_BackdropPresetStates[i], &now);
      EXPECT_EQ(now, before[i]) << i;
    }
    D3DMATRIX after;
    D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &after);
    EXPECT_EQ(std::memcmp(&after, &world, sizeof world), 0);
  }
  // A preset is set only when it changes: the sky's five picture pairs share one additive set.
  ISkyBackdrop sky;
  ASSERT_TRUE(sky.Create(1, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 40.0f));
  const Calls log = Record([&] { sky.Draw(255); });
  EXPECT_EQ(Count(log, d3d::RecordedCall::kDraw), 6);
  EXPECT_EQ(StateSets(log, D3DRENDERSTATE_SRCBLEND), 3);  // opaque, additive, restore
  const Calls dark = Record([&] { sky.Draw(127); });
  EXPECT_EQ(Count(dark, d3d::RecordedCall::kDraw), 7);
  EXPECT_EQ(StateSets(dark, D3DRENDERSTATE_SRCBLEND), 4);
  // Hidden: nothing at all, not even the depth clear.
  sky.SetShown(FALSE);
  EXPECT_EQ(Record([&] { sky.Draw(255); }).size(), 2u);  // the scene's brackets
}

TEST_P(BackdropTest, TheFadeQuadDarkensBehindItExactly) {
  OpenAt(1);
  BareBackdrop b;
  // A ground of every channel value in steps.
  std::vector<COLORREF> colours;
  for (int i = 0; i < 64; ++i) colours.push_back(RGB(i * 4 + 3, 255 - i * 4, (i * 37) & 0xFF));
  for (int i = 0; i < 64; ++i) {
    RECT r = {i * 10, 0, i * 10 + 10, 480};
    Back()->Fill(&r, colours[(size_t)i]);
  }
  std::vector<uint32_t> ground;
  for (int i = 0; i < 64; ++i) ground.push_back(Rgb(Back(), i * 10 + 5, 100));
  const Calls log = Record([&] { b.Draw(127); });
  EXPECT_EQ(b.scenes, 1);
  EXPECT_EQ(b.fadeLevel, 128u);
  const bool is565 = GetParam() == 16;
  for (int i = 0; i < 64; ++i) {
    uint32_t want = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      uint32_t c = ground[(size_t)i] >> sh & 0xFF;
      if (is565) c |= c >> (sh == 8 ? 6 : 5);  // the device widens 565 by repeating the top bits
      uint32_t t = c * 127 + 128;
      uint32_t v = (t + (t >> 8)) >> 8;
      if (is565) v &= sh == 8 ? 0xFC : 0xF8;
      want |= v << sh;
    }
    EXPECT_EQ(Rgb(Back(), i * 10 + 5, 100), want) << i;
  }
  // Level 0 draws neither the scene nor the fade.
  b.scenes = 0;
  Record([&] { b.Draw(0); });
  EXPECT_EQ(b.scenes, 0);
}

TEST_P(BackdropTest, StarsStartThreeQuartersAliveAndAreRebornInBatches) {
  for (DWORD realTime : {0u, 1u}) {
    SCOPED_TRACE(realTime);
    OpenAt(realTime);
    IStarBackdrop s;
    ASSERT_TRUE(s.Create(Vec3(0.0f, 2.0f, 0.0f), Vec3(-0.0349066f, 0.0f, 0.0f)));
    EXPECT_EQ(s.starCount, realTime ? 300 : 500);
    EXPECT_EQ(Alive(s), realTime ? 225 : 375);
    EXPECT_EQ(s.quads != nullptr, realTime != 0);
    if (s.quads) {
      EXPECT_EQ(s.quads->shownCount, 225u);
    }
    int pictures[5] = {};
    for (int i = 0; i < s.starCount; ++i) ++pictures[s.stars[i].picture];
    EXPECT_GT(pictures[2], pictures[4]);

    // A frame of 0 ms changes nothing.
    std::vector<StarRecord> kept(s.stars, s.stars + s.starCount);
    const DWORD timer = s.driftTimer;
    s.Update(0);
    EXPECT_EQ(std::memcmp(kept.data(), s.stars, sizeof(StarRecord) * kept.size()), 0);
    EXPECT_EQ(s.driftTimer, timer);
    EXPECT_EQ(s.spawnMs, 0.0f);

    // Every star alive and young: none is reborn while the time since the last rebirth grows.
    for (int i = 0; i < s.starCount; ++i) s.InitStar(&s.stars[i]);
    if (s.quads) s.quads->SetShown(-1, TRUE);
    for (int f = 0; f < 7; ++f) s.Update(16);
    EXPECT_EQ(s.spawnMs, 112.0f);
    EXPECT_EQ(Alive(s), s.starCount);
    // Ten die at once; with more than 100 ms gathered they are all reborn in the same frame.
    for (int i = 0; i < 10; ++i) s.stars[3 * i].age = s.stars[3 * i].lifetime;
    s.Update(16);
    EXPECT_EQ(Alive(s), s.starCount);
    EXPECT_EQ(s.spawnMs, 0.0f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.stars[3 * i].age, 0.0f);
    // A smaller gathering brings back part of a batch: trunc(dead x ms / 100).
    for (int i = 0; i < 10; ++i) s.stars[3 * i].age = s.stars[3 * i].lifetime;
    s.Update(50);
    EXPECT_EQ(Alive(s), s.starCount - 5);
    if (s.quads) {
      EXPECT_EQ(s.quads->shownCount, (DWORD)s.starCount - 5);
    }
    TearDown();
  }
}

TEST_P(BackdropTest, ADriftBeginsThreeToFourSecondsAfterTheLast) {
  OpenAt(1);
  IStarBackdrop s;
  ASSERT_TRUE(s.Create(Vec3(0.0f, 2.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)));
  // The drift timer counts the rest since the last drift ended.
  int starts = 0;
  DWORD minRest = 0xFFFFFFFFu, maxRest = 0;
  for (int f = 0; f < 3000; ++f) {
    const bool resting = s.driftDuration == 0;
    const DWORD rest = s.driftTimer;
    s.Update(16);
    if (resting && s.driftDuration != 0) {
      ++starts;
      minRest = std::min(minRest, rest);
      maxRest = std::max(maxRest, rest);
      EXPECT_EQ(s.driftDuration % 1000, 0u);
      EXPECT_LE(s.driftDuration, 4000u);
    }
  }
  EXPECT_GT(starts, 5);
  EXPECT_GT(minRest, 3000u);
  EXPECT_LE(maxRest, 4016u);
  // Long past the rest a drift begins in the very next frame.
  for (DWORD timer : {4001u, 20000u}) {
    s.driftDuration = 0;
    s.driftTimer = timer;
    s.Update(16);
    EXPECT_EQ(s.driftTimer, 16u) << timer;
  }
}

// The field's picture at one depth: the other's blend arithmetic is the fade test's.
class StarPictureTest : public BackdropTest {};

TEST_P(StarPictureTest, TheStarFieldMatchesItsPicture) {
  OpenAt(1);
  IStarBackdrop s;
  ASSERT_TRUE(s.Create(Vec3(0.0f, 2.0f, 0.0f), Vec3(-0.0349066f, 0.0f, 0.0f)));
  for (int f = 0; f < 60; ++f) s.Update(16);
  RECT all = {0, 0, 640, 480};
  Back()->Fill(&all, 0);
  D3D_BeginScene();
  testkit::ScreenPass_BackdropStates();
  s.Draw(255);
  D3D_EndScene();
  int onScreen = 0;
  for (int i = 0; i < s.starCount; ++i)
    onScreen += s.stars[i].alive && s.stars[i].size > 0 && s.stars[i].screen.x >= 0 && s.stars[i].screen.x < 640 &&
                s.stars[i].screen.y >= 0 && s.stars[i].screen.y < 480;
  EXPECT_GT(onScreen, 100);
  ASSERT_EQ(DD_Flip(1), S_OK);
  const std::string dump = testkit::TestDir() + "/star_field_565.png";
  ASSERT_TRUE(host_.DumpFrame(dump));
  const std::string golden = testkit::GoldenPath("star_field_565.png");
  if (getenv("QUILLON_UPDATE_GOLDEN")) {
    ASSERT_TRUE(host_.DumpFrame(golden));
  }
  testkit::PngImage want, got;
  ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
  ASSERT_TRUE(testkit::ReadPng(dump, &got));
  EXPECT_EQ(testkit::GoldenMismatch(want, got), "");
  int lit = 0;
  for (uint32_t p : got.pixels) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 500);
}

// Sky bitmaps whose every row has its own colour (exact in 565): red and green count the row,
// blue tells the two pictures apart.
uint32_t SkyRow(int picture, int y) { return (uint32_t)((y % 32) * 8) << 16 | (uint32_t)((y / 32) * 16) << 8 | (picture ? 0xF8u : 0x08u); }

TEST_P(BackdropTest, TheSkyBitmapsScrollAndDarken) {
  OpenAt(0);
  for (int picture = 0; picture < 2; ++picture) {
    std::vector<uint32_t> px(640 * 480);
    for (int y = 0; y < 480; ++y) std::fill(px.begin() + y * 640, px.begin() + (y + 1) * 640, SkyRow(picture, y));
    PutPicture(picture ? "bmp/sky_02.bmp" : "bmp/sky_01.bmp", 640, 480, px);
  }
  ISkyBackdrop sky;
  ASSERT_TRUE(sky.Create(0, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 10.0f));
  EXPECT_EQ(sky.scrollY, 0);
  struct Case {
    int scroll, shownScroll;
  };
  for (const Case c : {Case{0, 0}, Case{290, 290}, Case{400, 290}, Case{-3, 0}, Case{120, 120}}) {
    SCOPED_TRACE(c.scroll);
    sky.SetScroll(77, c.scroll);
    EXPECT_EQ(sky.scrollY, c.shownScroll);
    RECT all = {0, 0, 640, 480};
    Back()->Fill(&all, RGB(200, 0, 200));
    sky.Draw(255);
    for (int y = 0; y < 480; ++y) {
      const uint32_t want = y < 480 - c.shownScroll ? SkyRow(0, y + c.shownScroll) : SkyRow(1, y - (480 - c.shownScroll));
      ASSERT_EQ(Rgb(Back(), 320, y), want) << y;
    }
  }
  // Level 0 draws nothing; between, the sky darkens by the grey 255 - level, saturating.
  RECT all = {0, 0, 640, 480};
  Back()->Fill(&all, RGB(200, 0, 200));
  const uint32_t ground = Rgb(Back(), 320, 240);
  sky.Draw(0);
  EXPECT_EQ(Rgb(Back(), 320, 240), ground);
  sky.SetScroll(0, 0);
  sky.Draw(255 - 0x50);
  for (int y = 0; y < 480; y += 7) {
    const uint32_t c = SkyRow(0, y);
    uint32_t want = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      int v = (int)(c >> sh & 0xFF) - 0x50;
      want |= (uint32_t)std::max(v, 0) << sh;
    }
    ASSERT_EQ(Rgb(Back(), 100, y), want) << y;
  }
  // Hidden, it draws nothing either.
  sky.SetShown(FALSE);
  Back()->Fill(&all, RGB(200, 0, 200));
  sky.Draw(255);
  EXPECT_EQ(Rgb(Back(), 320, 240), ground);
}

TEST_P(BackdropTest, TheSkyPansWithTheCameraAndItsPicturesGlowInTurn) {
  OpenAt(1);
  const float yaw = 0.3f, pitch = 10.0f * kPi / 180.0f, distance = 30.0f;
  ISkyBackdrop sky;
  ASSERT_TRUE(sky.Create(1, Vec3(1.0f, 0.0f, 2.0f), yaw, pitch, distance));
  // The camera that sees the stage as given, then turned and raised.
  auto look = [&](float dYaw, float dPitch) {
    const float y = yaw - dYaw, p = pitch + dPitch;
    const Vec3 at(1.0f, 0.0f, 2.0f);
    const Vec3 eye = at + Vec3(std::cos(y) * std::cos(p) * distance, std::sin(p) * distance,
                               std::sin(y) * std::cos(p) * distance);
    const Vec3 up(0.0f, 1.0f, 0.0f);
    D3D_SetCamera(&eye, &at, &up);
  };
  struct Case {
    float dYaw, dPitch;  // degrees
    int x, y;
  };
  // At the stage's own pitch the sky stands 20 pixels above its middle.
  const Case cases[] = {{0, 0, 80, 40}, {10, 0, 100, 40}, {-25, 0, 30, 40}, {0, 15, 80, 70},
                        {100, 0, 160, 40}, {0, -40, 80, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dYaw);
    look(c.dYaw * kPi / 180.0f, c.dPitch * kPi / 180.0f);
    sky.Update(16);
    EXPECT_NEAR(sky.scrollX, c.x, 1);
    EXPECT_NEAR(sky.scrollY, c.y, 1);
  }
  // An unmoved camera leaves the pan where the battle put it.
  sky.SetScroll(5, 7);
  sky.Update(16);
  EXPECT_EQ(sky.scrollX, 5);
  EXPECT_EQ(sky.scrollY, 7);
  // Without following, a turned camera leaves it too.
  sky.SetFollowCamera(FALSE);
  look(0.2f, 0.0f);
  sky.Update(16);
  EXPECT_EQ(sky.scrollX, 5);
  // The background quad follows the pan.
  D3DTLVERTEX* v = static_cast<D3DTLVERTEX*>(sky.background->Lock(DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0].sx, -5.0f);
  EXPECT_EQ(v[3].sy, 793.0f);
  EXPECT_EQ(v[0].sz, 0.9f);
  sky.background->Unlock();

  // Glow: never above 160, each picture's first glow within 5 s.
  sky.Free();
  ASSERT_TRUE(sky.Create(1, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 40.0f));
  DWORD firstGlow[10];
  std::fill(firstGlow, firstGlow + 10, 0xFFFFFFFFu);
  DWORD maxLevel = 0;
  bool wentDark = false;
  for (DWORD t = 16; t <= 30000; t += 16) {
    sky.Update(16);
    for (int i = 0; i < 10; ++i) {
      if (sky.state[i] == 1 && firstGlow[i] == 0xFFFFFFFFu) firstGlow[i] = t;
      maxLevel = std::max(maxLevel, sky.level[i]);
      if (sky.state[i] == 0 && t > 10000 && sky.level[i] < 10) wentDark = true;
    }
  }
  EXPECT_LE(maxLevel, 160u);
  EXPECT_GT(maxLevel, 140u);
  EXPECT_TRUE(wentDark);
  for (int i = 0; i < 10; ++i) EXPECT_LE(firstGlow[i], 5016u) << i;
  // The vertices carry the level.
  sky.SetQuadLevel(3, 999);
  v = static_cast<D3DTLVERTEX*>(sky.pictureLists[1]->Lock(DDLOCK_WAIT | DDLOCK_READONLY, nullptr));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[4].color, 0xF0FFFFFFu);
  sky.pictureLists[1]->Unlock();
  EXPECT_EQ(sky.level[3], 255u);
}

TEST_P(BackdropTest, MissingPicturesFailOrLeaveTheirPartsOut) {
  OpenAt(1);
  std::filesystem::remove(testkit::GameDir() + "/texture/stars3.bmp");
  std::filesystem::remove(testkit::GameDir() + "/texture/sky_1213.bmp");
  IStarBackdrop stars;
  EXPECT_FALSE(stars.Create(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)));
  EXPECT_EQ(stars.ready, 0u);
  stars.Update(16);
  EXPECT_EQ(Record([&] { stars.Draw(255); }).size(), 2u);
  ISkyBackdrop sky;
  ASSERT_TRUE(sky.Create(1, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 40.0f));
  EXPECT_EQ(sky.pictureLists[1], nullptr);
  EXPECT_EQ(Count(Record([&] { sky.Draw(255); }), d3d::RecordedCall::kDraw), 5);
  std::filesystem::remove(testkit::GameDir() + "/texture/sky_00.bmp");
  g_ImageCache.Clear();
  EXPECT_FALSE(sky.Create(1, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 40.0f));
  // The bitmap path stands with one of its two pictures and blits only that one.
  battle_->realTime3D = 0;
  std::filesystem::remove(testkit::GameDir() + "/bmp/sky_02.bmp");
  ISkyBackdrop flat;
  ASSERT_TRUE(flat.Create(0, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 10.0f));
  flat.SetScroll(0, 100);
  RECT all = {0, 0, 640, 480};
  Back()->Fill(&all, RGB(200, 0, 200));
  const uint32_t ground = Rgb(Back(), 10, 470);
  flat.Draw(255);
  EXPECT_EQ(Rgb(Back(), 10, 470), ground);
  EXPECT_NE(Rgb(Back(), 10, 10), ground);
  std::filesystem::remove(testkit::GameDir() + "/bmp/sky_01.bmp");
  g_ImageCache.Clear();
  EXPECT_FALSE(flat.Create(0, Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 10.0f));
}

INSTANTIATE_TEST_SUITE_P(Depths, BackdropTest, testing::Values(16, 32));
INSTANTIATE_TEST_SUITE_P(Depth16, StarPictureTest, testing::Values(16));

}  // namespace

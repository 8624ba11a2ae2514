// The combination cut-in over time on the effect stage: the pair's classes, resting places and
// calls, the slide of a portrait, its after-images, the band, the captures, and what is hidden
// and paused while it shows.
#include "tests/effects/toolkit/fx_fixture.h"

#include <algorithm>

#include "core/app_globals.h"
#include "core/files.h"
#include "platform/win/win.h"
#include "tests/effects/toolkit/sound_watch.h"

namespace {

const std::vector<std::string> kCutInSounds = {"se082", "se050", "se075", "se076", "se113", "b34",
                                               "c34",   "d34",   "e34",   "f34",   "g34"};

// A combination technique's frame procedure that does nothing but its opening.
EffectScript g_record;
int ComboProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) g_record.totalMs += ms, g_record.stepMs += ms;
  return Fx_ComboCutIn(&g_record, message, g_record.stepMs);
}

struct Quad {
  float x, y;
  DWORD alpha;
};

class CutInTest : public FxTest {
 protected:
  std::vector<d3d::RecordedCall> log_;

  void StartPair(int classA, int classB, DWORD casterPair = 0x10000) {
    stage_.units[0]->user = (DWORD)classA;
    stage_.units[1]->user = (DWORD)classB;
    g_record = EffectScript{};
    g_record.targets = &stage_.units[1], g_record.nTargets = 1;
    g_record.casters = stage_.units, g_record.nCasters = 2, g_record.casterPair = casterPair;
    TaskSlot* t = Task_Alloc();
    ASSERT_NE(t, nullptr);
    t->proc = ComboProc;
  }
  // 100 ms frames until the opening's own step 3 has run for `ms` (it starts at the fourth frame).
  void RunToStep3(DWORD ms) {
    for (int i = 0; i < 4 && g_record.step < 3; ++i) stage_.Step(100);
    ASSERT_EQ(g_record.step, 3u);
    for (DWORD t = 0; t < ms; t += 100) stage_.Step(100);
  }
  void Record() {
    log_.clear();
    d3d::SetRecorder(g_D3D->device, &log_);
  }
  // The 256-pixel tile quads drawn while recording, in order.
  std::vector<Quad> TileQuads() {
    d3d::SetRecorder(g_D3D->device, nullptr);
    std::vector<Quad> out;
    for (const d3d::RecordedCall& c : log_) {
      if (c.kind != d3d::RecordedCall::kDraw || c.fvf != D3DFVF_TLVERTEX || c.vertexCount != 4) continue;
      const D3DTLVERTEX* v = reinterpret_cast<const D3DTLVERTEX*>(c.vertices.data());
      if (std::fabs(v[1].sx - v[0].sx - 256) > 0.01f || std::fabs(v[2].sy - v[0].sy - 256) > 0.01f) continue;
      out.push_back({v[0].sx, v[0].sy, v[0].color >> 24});
    }
    return out;
  }
  // Left edges of the fully opaque portrait quads, one run per portrait drawn.
  std::vector<float> PortraitLefts() {
    std::vector<float> lefts;
    bool inRun = false;
    for (const Quad& q : TileQuads()) {
      if (q.alpha != 255) {
        inRun = false;
        continue;
      }
      if (!inRun) lefts.push_back(q.x);
      else lefts.back() = std::min(lefts.back(), q.x);
      inRun = true;
    }
    return lefts;
  }
};

TEST_F(CutInTest, ThePairRestsByClassAndTheHigherClassCalls) {
  struct Case {
    int a, b;  // classes of the acting caster and the partner
    DWORD casterPair;
    std::vector<float> rests;  // lower, then higher (a class outside 1 to 8 draws none)
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {5, 2, 0x10000, {70, 200}, {"se113", "e34"}},
      {2, 5, 0x10000, {70, 200}, {"se113", "e34"}},
      {1, 7, 0x10000, {-50, 170}, {"se113"}},
      {4, 8, 0x10000, {140, 270}, {"se113", "g34"}},
      {9, 3, 0x10000, {70}, {"se113"}},       // class 9: no portrait, rest or call
      {6, 3, 0x50000, {30, 200}, {"se113", "f34"}},  // partner index 5 reads caster 0: both class 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
    Open();
    StartPair(c.a, c.b, c.casterPair);
    SoundWatch sounds(kCutInSounds);
    stage_.Step(100);
    EXPECT_EQ(sounds.Poll(), (std::vector<std::string>{"se082", "se050"}));
    stage_.Step(100), stage_.Step(100);
    EXPECT_TRUE(sounds.Poll().empty());
    stage_.Step(100);
    EXPECT_EQ(sounds.Poll(), (std::vector<std::string>{"se075", "se076"}));
    RunToStep3(500);
    EXPECT_EQ(sounds.Poll(), c.calls) << "the calls at 400 ms, after 350";
    Record();
    stage_.Step(100);  // both at rest at 600 ms
    const std::vector<float> lefts = PortraitLefts();
    EXPECT_EQ(lefts.size(), c.rests.size());
    for (size_t i = 0; i < std::min(lefts.size(), c.rests.size()); ++i) EXPECT_NEAR(lefts[i], c.rests[i], 0.01f) << i;
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(CutInTest, TheCallsComeOnceTheStepPasses350Ms) {
  Open();
  StartPair(5, 2);
  SoundWatch sounds(kCutInSounds);
  RunToStep3(300);
  sounds.Poll();
  stage_.Step(50);  // 350: not yet
  EXPECT_TRUE(sounds.Poll().empty());
  stage_.Step(1);
  EXPECT_EQ(sounds.Poll(), (std::vector<std::string>{"se113", "e34"}));
  stage_.Run(600, 50);
  EXPECT_TRUE(sounds.Poll().empty()) << "once";
}

TEST_F(CutInTest, APortraitSlidesInDriftsAndLeaves) {
  Open();
  struct Case {
    DWORD t;
    float x70, x290;
  };
  // In over 600 ms decelerating, 30 pixels of drift over the next 600, out accelerating.
  const Case cases[] = {{0, 640, 640},          {300, 212.5f, 377.5f}, {600, 70, 290},      {900, 55, 275},
                        {1200, 40, 260},        {1500, -304.75f, -61}, {1800, -1339, -1024}};
  ICutInPortrait* p = nullptr;
  ASSERT_TRUE(Fx_CreateCutInPortrait(2, &p));
  for (const Case& c : cases) {
    for (float rest : {70.0f, 290.0f}) {
      Record();
      p->SlideIn(1800, c.t, rest, 0, 1.0f);
      const std::vector<float> lefts = PortraitLefts();
      ASSERT_EQ(lefts.size(), 1u) << c.t;
      EXPECT_NEAR(lefts[0], rest == 70 ? c.x70 : c.x290, 0.01f) << c.t << " ms, rest " << rest;
    }
  }
  delete p;
  // A class outside 1 to 8 has no portrait.
  EXPECT_FALSE(Fx_CreateCutInPortrait(0, &p));
  EXPECT_FALSE(Fx_CreateCutInPortrait(9, &p));
  EXPECT_EQ(p, nullptr);
}

TEST_F(CutInTest, AfterImagesFadeByPowersOfSevenTenthsAndFollowEvery60Ms) {
  Open();
  ICutInPortrait* p = nullptr;
  ASSERT_TRUE(Fx_CreateCutInPortrait(4, &p));  // 4 tiles
  // The first call only places the after-images; they follow the portrait from 61 ms apart.
  for (DWORD t : {0u, 61u, 122u, 183u}) {
    Record();
    p->SlideIn(1800, t, 70, 1, 1.0f);
    TileQuads();
  }
  Record();
  p->SlideIn(1800, 244, 70, 1, 1.0f);
  std::vector<DWORD> alphas;
  for (const Quad& q : TileQuads())
    if (alphas.empty() || alphas.back() != q.alpha) alphas.push_back(q.alpha);
  // Oldest first: 0.7^4 .. 0.7, then the portrait.
  EXPECT_EQ(alphas, (std::vector<DWORD>{61, 87, 124, 178, 255}));
  delete p;
}

TEST_F(CutInTest, WithoutDirect3DThePortraitsAreKeyedCopiesWithoutAfterImages) {
  Open(32, false);
  ICutInPortrait* p = nullptr;
  ASSERT_TRUE(Fx_CreateCutInPortrait(2, &p));
  IDDSurface* back = DD_GetBackBuffer();
  Record();
  for (DWORD t : {0u, 100u, 200u, 300u, 400u, 500u}) p->SlideIn(1800, t, 70, 1, 1.0f);
  back->Fill(nullptr, RGB(0, 0, 255));
  p->SlideIn(1800, 600, 70, 1, 1.0f);
  EXPECT_TRUE(TileQuads().empty()) << "nothing through the device";
  // Tile 0 at (70, -32): its disc's rim in the class colour, its black corners keyed.
  EXPECT_EQ(stage_.Pixel(70 + 128, -32 + 250), testkit::EffectCodeColour(1));
  EXPECT_EQ(stage_.Pixel(72, 0), 0x0000FFu);
  delete p;
}

TEST_F(CutInTest, TheBandScrollsTwoPixelsPerMillisecond) {
  Open();
  ICutInBackdrop* b = nullptr;
  ASSERT_EQ(Fx_CreateCutInBackdrop(&b), S_OK);
  ASSERT_EQ(b->LoadOverlay(ResolvePath(PATH_TEXTURE, "ef02.bmp")), S_OK);
  const uint32_t inner = testkit::EffectCodeColour(7), rim = (inner >> 1) & 0x7F7F7F;
  b->Draw(400 * 2);  // s = 800 mod 640 = 160
  // The 32-pixel band stretched to 640: 20-pixel rims, the left copy ending where the right begins.
  for (int y : {60, 400}) {
    EXPECT_EQ(stage_.Pixel(130, y), inner) << y;
    EXPECT_EQ(stage_.Pixel(150, y), rim) << y;
    EXPECT_EQ(stage_.Pixel(170, y), rim) << y;
    EXPECT_EQ(stage_.Pixel(190, y), inner) << y;
  }
  b->Draw(0);
  EXPECT_EQ(stage_.Pixel(10, 60), rim);
  EXPECT_EQ(stage_.Pixel(30, 60), inner);
  delete b;
}

TEST_F(CutInTest, TheScreenCaptureReadsTheLastPresentedFrameAtTheWindow) {
  Open();
  MoveWindow(g_hWndMain, 100, 50, 640, 480, TRUE);
  IDDSurface* back = DD_GetBackBuffer();
  auto paint = [&](COLORREF left, COLORREF right) {
    RECT l = {0, 0, 320, 480}, r = {320, 0, 640, 480}, dot = {10, 20, 11, 21};
    back->Fill(&l, left);
    back->Fill(&r, right);
    back->Fill(&dot, RGB(255, 255, 255));
  };
  paint(RGB(255, 0, 0), RGB(0, 255, 0));
  ASSERT_EQ(DD_Flip(0), DD_OK);
  paint(RGB(0, 0, 255), RGB(255, 255, 0));  // drawn since, not shown

  ICutInBackdrop b;
  ASSERT_EQ(b.CaptureScreen(), S_OK);
  ASSERT_NE(b.capture, nullptr);
  b.Draw(0);
  EXPECT_EQ(stage_.Pixel(5, 5), 0xFF0000u);
  EXPECT_EQ(stage_.Pixel(10, 20), 0xFFFFFFu);
  EXPECT_EQ(stage_.Pixel(11, 20), 0xFF0000u);
  EXPECT_EQ(stage_.Pixel(639, 479), 0x00FF00u);

  paint(RGB(0, 0, 255), RGB(255, 255, 0));
  ASSERT_EQ(b.CaptureBackBuffer(), S_OK);
  back->Fill(nullptr, 0);
  b.Draw(0);
  EXPECT_EQ(stage_.Pixel(5, 5), 0x0000FFu);
  EXPECT_EQ(stage_.Pixel(639, 479), 0xFFFF00u);
}

TEST_F(CutInTest, UnitsAndStageHideFromStep2ToTheEndOfStep3WhileEffectsArePaused) {
  Open();
  StartPair(5, 2);
  struct Seen {
    DWORD step;
    bool unitsShown, fieldShown, paused;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    seen.push_back({g_record.step, stage_.units[0]->IsVisible() && stage_.units[1]->IsVisible(),
                    g_BattleMap.GetDrawFlag() != 0, Fx_IsPaused() != 0});
  };
  look();
  for (int i = 0; i < 4; ++i) stage_.Step(100), look();
  EXPECT_EQ(g_ComboCutIn.lowerClass, 2);
  EXPECT_EQ(g_ComboCutIn.higherClass, 5);
  EXPECT_NE(g_ComboCutIn.lower, nullptr);
  EXPECT_NE(g_ComboCutIn.backdrop, nullptr);
  stage_.Run(1900, 100);  // step 3 at 1900 ms
  look();
  stage_.Step(100);  // 2000: step 4
  look();
  const std::vector<std::tuple<DWORD, bool, bool, bool>> want = {
      {0, true, true, false},  {1, true, true, false},  {1, true, true, false}, {2, true, true, false},
      {3, false, false, true}, {3, false, false, true}, {4, true, true, false}};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(std::make_tuple(seen[i].step, seen[i].unitsShown, seen[i].fieldShown, seen[i].paused), want[i]) << i;
  EXPECT_EQ(g_ComboCutIn.lower, nullptr);
  EXPECT_EQ(g_ComboCutIn.higher, nullptr);
  EXPECT_EQ(g_ComboCutIn.backdrop, nullptr);
}

TEST_F(CutInTest, DestroyedWhileItShowsItFreesItsPiecesAndShowsTheStageButNotTheUnits) {
  Open();
  StartPair(5, 2);
  const int surfaces = stage_.Counts().surfaces;
  RunToStep3(300);
  EXPECT_GT(stage_.Counts().surfaces, surfaces);
  stage_.EndBattle();
  EXPECT_EQ(stage_.Counts().surfaces, surfaces);
  EXPECT_FALSE(Fx_IsPaused());
  EXPECT_EQ(g_BattleMap.GetDrawFlag(), 1);
  EXPECT_FALSE(stage_.units[0]->IsVisible()) << "the units stay hidden";
}

}  // namespace

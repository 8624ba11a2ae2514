// AnotherDimension on the technique bench: its score after the cut-in on both paths, what it
// hides and shows, the movie over the sky steps, the camera, projection and divisors given
// back; the battle's end at every step; the clones' dashes; the grid's wrap and its two clips,
// the ease curve and the projection's refusal; equal frames on one and four render threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "battle/stage.h"
#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/another_dimension.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "testkit/technique_bench.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kId = 20;
// Cut-in steps 0 to 3, then the technique's 4 to 14 (the last is the closing wait).
const std::vector<DWORD> kSteps = {0, 200, 0, 2000, 0, 1000, 800, 700, 4000, 3000, 500, 9000, 700, 3500, 500};

TechAnotherDimensionRecord* RecordOf(TaskSlot* task) {
  return task ? reinterpret_cast<TechAnotherDimensionRecord*>(task->user) : nullptr;
}

// Steps until the effect's record reaches the step (or the effect ends).
void RunToStep(testkit::TechniqueBench& bench, DWORD step, DWORD dt) {
  for (int i = 0; i < 5000 && bench.task; ++i) {
    if (!bench.trace.frames.empty() && bench.trace.frames.back().step >= step) return;
    bench.Step(dt);
  }
}

struct Path {
  bool threeD;
  DWORD dt;
};
std::string PathName(const testing::TestParamInfo<Path>& p) {
  return std::string(p.param.threeD ? "ThreeD" : "TwoD") + "_" + std::to_string(p.param.dt) + "ms";
}

class AnotherDimensionTest : public testing::TestWithParam<Path> {
 protected:
  testkit::TechniqueBench bench_;
  void Open(bool assets = true) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    o.writeAssets = assets;
    ASSERT_TRUE(bench_.Open(o));
  }
  void SetUp() override { Open(); }
  void TearDown() override { bench_.Close(); }
  DWORD dt() const { return GetParam().dt; }
  bool threeD() const { return GetParam().threeD; }
};

TEST_P(AnotherDimensionTest, PlaysItsScoreHidingAndShowingTheUnitsAndGivesTheCameraBack) {
  struct Run {
    int targets;
    bool combination;
  };
  // The sky steps draw heavily with Direct3D: one run per frame length there, all three without.
  std::vector<Run> runs = {{1, true}, {3, true}, {3, false}};
  if (threeD()) runs = {dt() == 16 ? Run{1, true} : Run{3, false}};
  for (const Run run : runs) {
    SCOPED_TRACE(std::to_string(run.targets) + " targets, pair " + (run.combination ? "0x10000" : "0"));
    ASSERT_TRUE(bench_.Place({1, 2}, std::vector<int>((size_t)run.targets, 9)));
    const float nearZ = FxCam_GetNear(), farZ = FxCam_GetFar(), fov = FxCam_GetFov();
    int32_t ease[3];
    std::memcpy(ease, g_BattleCamEase, sizeof ease);
    ASSERT_NE(bench_.Start(kId, 0, run.combination), nullptr);
    // The stage's field, by the step each frame ends in.
    std::vector<std::pair<DWORD, bool>> field;
    while (bench_.task && bench_.BenchMs() < 40000) {
      bench_.Step(dt());
      if (bench_.task) field.push_back({bench_.trace.frames.back().step, g_BattleMap.GetDrawFlag() != 0});
    }
    const testkit::BenchTrace& t = bench_.trace;
    SCOPED_TRACE(t.Dump());
    ASSERT_TRUE(t.ended);

    DWORD sum = 0;
    for (size_t k = 1; k < kSteps.size(); ++k) {
      sum += kSteps[k - 1];
      const testkit::BenchStepMark* m = t.Step((DWORD)k);
      ASSERT_NE(m, nullptr) << "step " << k;
      EXPECT_GE(m->startMs, sum) << "step " << k;
      EXPECT_LE(m->startMs, sum + (DWORD)k * dt()) << "step " << k;
    }
    // 23.2 s after the cut-in, plus the closing half second.
    EXPECT_GE(t.endMs, t.Step(4)->startMs + 23200 + 500);
    EXPECT_LE(t.endMs, t.Step(4)->startMs + 23200 + 500 + 12 * dt());
    EXPECT_TRUE(t.impacts.empty());

    bool damageAtImpact = false;
    for (const testkit::BenchFrame& f : t.frames) {
      if (!f.effectLive) continue;
      SCOPED_TRACE("frame at " + std::to_string(f.totalMs) + " ms, step " + std::to_string(f.step));
      // The movie stands in for the sky, exactly over its steps, without Direct3D only.
      EXPECT_EQ(f.movie != 0, !threeD() && (f.step == 8 || f.step == 9));
      const bool castersGone = f.step >= 7 && f.step <= 13;
      const bool targetsGone = f.step == 3 || f.step == 8 || f.step == 9;
      for (const testkit::BenchUnitState& u : f.casters) EXPECT_EQ(u.visible, !castersGone && f.step != 3);
      for (const testkit::BenchUnitState& u : f.targets) EXPECT_EQ(u.visible, !targetsGone);
      if (f.step == 13 && !damageAtImpact) {
        damageAtImpact = true;
        // The storm is watched where the targets stand again (without Direct3D they come home).
        Vec3 centre(0, 0, 0);
        for (const testkit::BenchUnitState& u : f.targets) {
          EXPECT_EQ(u.label, "DAMAGE");
          centre += u.position * (1.0f / (float)f.targets.size());
        }
        EXPECT_NEAR(f.lookAt.x, centre.x, 1.5f);
        EXPECT_NEAR(f.lookAt.y, centre.y + 1, 1.5f);
        EXPECT_NEAR(f.lookAt.z, centre.z, 1.5f);
      }
    }
    EXPECT_TRUE(damageAtImpact);
    for (const auto& [step, shown] : field) EXPECT_EQ(shown, step != 3 && (step < 8 || step > 12)) << "step " << step;
    const std::vector<std::string> opening = t.SoundsInStep(4);
    ASSERT_GE(opening.size(), 2u);
    EXPECT_EQ(opening[0], "se107");
    EXPECT_EQ(opening[1], "se104");
    EXPECT_EQ(t.CountSound("se101"), 1);
    EXPECT_EQ(t.CountSound("se929"), 1);

    // The partner of pair 0 is casters[0] again: the second caster never chants.
    bool secondChanted = false, firstChanted = false;
    for (const testkit::BenchFrame& f : t.frames) {
      firstChanted |= f.casters[0].label.rfind("ARIA", 0) == 0;
      secondChanted |= f.casters[1].label.rfind("ARIA", 0) == 0;
    }
    EXPECT_TRUE(firstChanted);
    EXPECT_EQ(secondChanted, run.combination);

    const testkit::BenchFrame& last = t.frames.back();
    EXPECT_FLOAT_EQ(last.lookAt.x, g_FxCamDefaults.lookAt.x);
    EXPECT_FLOAT_EQ(last.lookAt.z, g_FxCamDefaults.lookAt.z);
    EXPECT_FLOAT_EQ(last.yaw, g_FxCamDefaults.yaw);
    EXPECT_FLOAT_EQ(last.distance, g_FxCamDefaults.distance);
    EXPECT_FLOAT_EQ(last.nearZ, nearZ);
    EXPECT_FLOAT_EQ(last.farZ, farZ);
    EXPECT_FLOAT_EQ(last.fov, fov);
    EXPECT_EQ(std::memcmp(ease, g_BattleCamEase, sizeof ease), 0);
    for (float c : last.colour) EXPECT_FLOAT_EQ(c, 1.0f);
    for (const testkit::BenchUnitState& u : last.casters) {
      EXPECT_TRUE(u.visible);
      EXPECT_EQ(u.alpha, 255);
    }
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_FALSE(Fx_IsMoviePlaying());
    bench_.Settle(4000, dt());
    EXPECT_EQ(bench_.Leaks(), "");
    EXPECT_EQ(FxSnd_LiveCount(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AnotherDimensionTest,
                         testing::Values(Path{true, 16}, Path{true, 33}, Path{false, 16}, Path{false, 33}), PathName);

// The battle's end and the missing files on each path, reached in long frames (every step
// length is a multiple of 100 ms, so no overshoot tells the runs apart).
class AnotherDimensionPathTest : public testing::TestWithParam<bool> {
 protected:
  testkit::TechniqueBench bench_;
  void Open(bool assets = true) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam();
    o.writeAssets = assets;
    ASSERT_TRUE(bench_.Open(o));
  }
  void SetUp() override { Open(); }
  void TearDown() override { bench_.Close(); }
};

TEST_P(AnotherDimensionPathTest, TheBattlesEndAtEveryStepGivesEverythingBack) {
  ASSERT_TRUE(bench_.Place({1, 2}, {9, 9, 9}));
  for (DWORD step = 0; step < kSteps.size(); ++step) {
    SCOPED_TRACE("cut at step " + std::to_string(step));
    ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
    RunToStep(bench_, step, 500);
    ASSERT_NE(bench_.task, nullptr);
    ASSERT_LE(RecordOf(bench_.task)->step, step + 1);  // an immediate step passes on at once
    bench_.Step(33);
    bench_.stage.EndBattle();
    EXPECT_FALSE(bench_.trace.ended);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_FALSE(Fx_IsMoviePlaying());
    EXPECT_EQ(g_FxListener, nullptr);
    // The 32 star loops and the hum are each given back (ASan sees a second release).
    EXPECT_EQ(FxSnd_LiveCount(), 0);
    bench_.Settle(4000, 100);
    EXPECT_EQ(bench_.Leaks(), "");
    // The stage and the units show again for the next start.
    FxScene_ShowField(1);
    for (ISprite* u : bench_.casters) u->SetVisible(1);
    for (ISprite* u : bench_.targets) u->SetVisible(1);
  }
}

TEST_P(AnotherDimensionPathTest, WithoutItsFilesTheStepsAreTheSame) {
  std::vector<std::vector<DWORD>> starts;
  for (bool assets : {true, false}) {
    bench_.Close();
    Open(assets);
    ASSERT_TRUE(bench_.Place({1, 2}, {9, 9}));
    ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
    bench_.RunToEnd(100, 40000);
    ASSERT_TRUE(bench_.trace.ended);
    std::vector<DWORD> s;
    for (const testkit::BenchStepMark& m : bench_.trace.steps) s.push_back(m.startMs);
    starts.push_back(s);
    EXPECT_EQ(bench_.trace.impacts.size(), 0u);
    bench_.Settle(4000, 100);
    EXPECT_EQ(bench_.Leaks(), "");
    EXPECT_EQ(FxSnd_LiveCount(), 0);
  }
  EXPECT_EQ(starts[0].size(), kSteps.size());
  EXPECT_EQ(starts[0], starts[1]);
}

// A dash launched late in step 11 keeps its group: in groups 0 to 7 it refuses the closing
// launch and ends at step 12's first update (its start lies ahead of the new step clock); in 8 to
// 15 it is no longer moved and stands until the clones are freed. The closing dashes reach their
// hit in the update that closes step 12.
TEST_P(AnotherDimensionPathTest, LateDashesKeepTheirGroupsAndTheClosingDashesHitAtTheClose) {
  ASSERT_TRUE(bench_.Place({1, 2}, {9, 9}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  RunToStep(bench_, 11, 100);
  TechAnotherDimensionRecord* r = RecordOf(bench_.task);
  while (bench_.task && r->stepMs < 7700) bench_.Step(50);
  ASSERT_EQ(r->step, 11u);
  const DWORD late = r->stepMs;
  for (int g : {3, 12}) {
    r->cloneStart[g] = -1;  // whatever it did before, it starts now
    ASSERT_EQ(TechAnotherDimension_LaunchClone(r, late, 0, g, 1), 1);
    EXPECT_EQ(TechAnotherDimension_LaunchClone(r, late, 0, g, 1), 0) << "a dashing group is busy";
  }
  while (bench_.task && r->step == 11) bench_.Step(50);
  ASSERT_EQ(r->step, 12u);
  // The closing launch: every group of 0 to 7 that was idle starts at 0 on "SPECIAL5".
  EXPECT_EQ(r->cloneStart[3], (int32_t)late);
  EXPECT_STRNE(r->clones[3][0]->GetAnimName(), "SPECIAL5");
  int closing = 0;
  for (int g = 0; g < 8; ++g)
    if (r->cloneStart[g] == 0) {
      ++closing;
      EXPECT_STREQ(r->clones[g][0]->GetAnimName(), "SPECIAL5");
    }
  EXPECT_GE(closing, 5);
  Vec3 standing;
  r->clones[12][0]->GetPosition(&standing);
  bench_.Step(50);
  EXPECT_EQ(r->cloneStart[3], -1);
  EXPECT_FALSE(r->clones[3][0]->IsVisible());
  EXPECT_EQ(r->cloneStart[12], (int32_t)late);
  EXPECT_TRUE(r->clones[12][0]->IsVisible());
  while (bench_.task && r->step == 12) {
    Vec3 p;
    r->clones[12][0]->GetPosition(&p);
    EXPECT_EQ(p.x, standing.x);
    EXPECT_EQ(p.y, standing.y);
    bench_.Step(50);
  }
  ASSERT_EQ(r->step, 13u);
  for (const auto& group : r->clones)
    for (ISprite* s : group) EXPECT_EQ(s, nullptr);
  int hitsAtClose = 0;
  for (const testkit::BenchSound& s : bench_.trace.sounds)
    hitsAtClose += s.name == "se061" && s.totalMs == bench_.trace.Step(13)->startMs;
  EXPECT_EQ(hitsAtClose, closing);
}

INSTANTIATE_TEST_SUITE_P(Paths, AnotherDimensionPathTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "ThreeD" : "TwoD"; });

// The clones, the grid and the clips on an open bench with a record of the test's own.
class AnotherDimensionPartsTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  TechAnotherDimensionRecord r_{};
  void SetUp() override {
    testkit::TechniqueBenchOptions o;
    ASSERT_TRUE(bench_.Open(o));
  }
  void TearDown() override {
    TechAnotherDimension_FreeClones(&r_);
    RandomScript_End();
    bench_.Close();
  }
  void Clones(int nTargets) {
    ASSERT_TRUE(bench_.Place({1, 2}, std::vector<int>((size_t)nTargets, 9)));
    r_.targets = nTargets ? bench_.targets.data() : nullptr;
    r_.nTargets = (DWORD)nTargets;
    const Vec3 p(5, 1, 0);
    TechAnotherDimension_CreateClones(&r_, &p);
    bench_.trace.sounds.clear();
  }
};

// One target takes every dash; without targets the dashes cross the centre and hit nothing.
TEST_F(AnotherDimensionPartsTest, EveryDashAimsAtTheOneTargetAndNoTargetsShowNoHit) {
  for (int n : {1, 0}) {
    SCOPED_TRACE(std::to_string(n) + " targets");
    TechAnotherDimension_FreeClones(&r_);
    Clones(n);
    for (int i = 0; i < 16; ++i) TechAnotherDimension_LaunchRandomClone(&r_, 100);
    for (int g = 0; g < 16; ++g) {
      EXPECT_EQ(r_.cloneStart[g], 100) << "group " << g;
      EXPECT_EQ(r_.cloneTarget[g], 0u);
    }
    EXPECT_EQ(bench_.trace.CountSound("se082"), 16);
    TechAnotherDimension_LaunchRandomClone(&r_, 200);  // all dashing: nothing starts
    EXPECT_EQ(bench_.trace.CountSound("se082"), 16);
    for (int g = 0; g < 16; ++g) TechAnotherDimension_UpdateClone(&r_, 800, g);
    Vec3 q;
    Fx_GetGroupCenter(&q, nullptr, r_.targets, n);
    q += Vec3(0, 0.4f, 0);
    for (int g = 0; g < 16; ++g) {
      Vec3 p;
      r_.clones[g][0]->GetPosition(&p);
      EXPECT_NEAR(p.x, q.x, 1e-4f) << "the leader crosses the target at the dash's middle";
      EXPECT_NEAR(p.y, q.y, 1e-4f);
      EXPECT_NEAR(p.z, q.z, 1e-4f);
      EXPECT_EQ(r_.cloneHit[g], 1u);
    }
    EXPECT_EQ(bench_.trace.CountSound("se061"), n ? 16 : 0);
    if (n) {
      EXPECT_STREQ(bench_.targets[0]->GetAnimName(), "DAMAGE");
    }
    for (int g = 0; g < 16; ++g) TechAnotherDimension_UpdateClone(&r_, 1500, g);
    for (int g = 0; g < 16; ++g) {
      EXPECT_EQ(r_.cloneStart[g], -1);
      for (ISprite* s : r_.clones[g]) EXPECT_FALSE(s->IsVisible());
    }
  }
}

// A generator that keeps naming a busy group gives up after 64 draws for the first idle one.
TEST_F(AnotherDimensionPartsTest, TheRandomLaunchTakesTheFirstIdleGroupAfterItsDraws) {
  Clones(1);
  for (int g = 0; g < 15; ++g) ASSERT_EQ(TechAnotherDimension_LaunchClone(&r_, 5, 0, g, 1), 1);
  RandomScript_Begin(nullptr, 0);
  for (int i = 0; i < 64 * 3 + 3; ++i) RandomScript_Push(0);
  TechAnotherDimension_LaunchRandomClone(&r_, 100);
  EXPECT_EQ(r_.cloneStart[15], 100);
  EXPECT_EQ(r_.cloneStart[0], 5);
}

TEST_F(AnotherDimensionPartsTest, TheGridWrapsByOneCellAndHoldsItsLines) {
  IDirect3DVertexBuffer7* grid = Fx_CreateLineGrid(50, 0xFFFFFFFF);
  ASSERT_NE(grid, nullptr);
  D3DVERTEXBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(grid->GetVertexBufferDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.dwNumVertices, 408u);
  const Vec3 scale(50, 50, 50), axis(0, 1, 0);
  D3DMATRIX projection, view;
  ASSERT_EQ(TechAnotherDimension_ProjectionMatrix(&projection, 0.1f, 9999, kPi / 2), 0);
  const Vec3 target(0, 0, 0);
  TechAnotherDimension_OrbitViewMatrix(&view, &target, kPi / 2, 0, 25);
  struct Case {
    Vec3 in, out;
  };
  const Case cases[] = {
      {Vec3(120, 0, 0), Vec3(20, 0, 0)},
      {Vec3(-120, 0, 0), Vec3(-20, 0, 0)},
      {Vec3(50, 0, -50), Vec3(50, 0, -50)},
      {Vec3(0, 300, 170), Vec3(0, 300, 20)},
  };
  for (const Case& c : cases) {
    for (int gdi = 0; gdi < 2; ++gdi) {
      Vec3 pos = c.in;
      if (gdi)
        TechAnotherDimension_DrawLinesGDI(grid, &pos, axis, scale, &projection, &view);
      else
        TechAnotherDimension_DrawLines3D(grid, &pos, axis, scale);
      EXPECT_FLOAT_EQ(pos.x, c.out.x) << c.in.x << (gdi ? " GDI" : " 3D");
      EXPECT_FLOAT_EQ(pos.y, c.out.y);
      EXPECT_FLOAT_EQ(pos.z, c.out.z);
    }
  }
  grid->Release();
}

// The near clip in the effect's own projection, the view and world left as the identity.
TEST_F(AnotherDimensionPartsTest, TheNearClipCutsAtDepthOneAndDropsWhatLiesNearer) {
  D3DState* d = D3D_State();
  const D3DMATRIX savedView = d->view, savedProjection = d->projection;
  Mat_Identity(&d->view);
  ASSERT_EQ(TechAnotherDimension_ProjectionMatrix(&d->projection, 0.1f, 9999, kPi / 2), 0);
  D3DMATRIX world;
  Mat_Identity(&world);
  struct Case {
    const char* name;
    Vec3 a, b;
    int kept;
    float ax, bx;  // screen x of the ends
  };
  // At depth 1 the projection gives x' = 0.75 x (640 by 480), so screen x = 320 + 240 x.
  const Case cases[] = {
      {"both nearer", Vec3(0, 0, 0.5f), Vec3(1, 0, -3), 0, 0, 0},
      {"both beyond", Vec3(0, 0, 2), Vec3(2, 0, 2), 1, 320, 560},
      {"b behind the eye", Vec3(2, 0, 5), Vec3(-2, 0, -3), 1, 320 + 240 * 2 / 5.0f, 320},
      // (|b.z| + 1) / D would put this cut at x = 1 (screen 560).
      {"b between the eye and depth 1", Vec3(4, 0, 5), Vec3(-0.5f, 0, 0.5f), 1, 320 + 240 * 4 / 5.0f, 320},
      {"a between the eye and depth 1", Vec3(-0.5f, 0, 0.5f), Vec3(4, 0, 5), 1, 320, 320 + 240 * 4 / 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 a = c.a, b = c.b;
    ASSERT_EQ(Fx_ClipLineNear(&a, &b, &world), c.kept);
    if (!c.kept) continue;
    EXPECT_NEAR(a.x, c.ax, 1e-3f);
    EXPECT_NEAR(b.x, c.bx, 1e-3f);
    EXPECT_NEAR(a.y, 240, 1e-3f);
    EXPECT_NEAR(b.y, 240, 1e-3f);
  }
  d->view = savedView;
  d->projection = savedProjection;
}

TEST(AnotherDimensionClips, TheScreenClipBringsEndsOntoTheScreenOrRejects) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Vec3 a, b;
    int kept;
    POINT p, q;
  };
  const Case cases[] = {
      {"inside", Vec3(10.7f, 20.2f, 0), Vec3(630.9f, 470.5f, 0), 1, {10, 20}, {630, 470}},
      {"wholly left", Vec3(-10, 20, 0), Vec3(-1, 400, 0), 0, {}, {}},
      {"wholly right", Vec3(650, 20, 0), Vec3(700, 400, 0), 0, {}, {}},
      {"crossing the left edge", Vec3(-100, 100, 0), Vec3(100, 300, 0), 1, {0, 200}, {100, 300}},
      {"crossing the bottom", Vec3(100, 100, 0), Vec3(100, 580, 0), 1, {100, 100}, {100, 480}},
      {"both ends outside", Vec3(-320, 240, 0), Vec3(960, 240, 0), 1, {0, 240}, {640, 240}},
      {"never settles", Vec3(nan, 100, 0), Vec3(100, 100, 0), 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 a = c.a, b = c.b;
    POINT p{-1, -1}, q{-1, -1};
    ASSERT_EQ(Fx_ClipLineScreen(&p, &q, &a, &b), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(p.x, c.p.x);
    EXPECT_EQ(p.y, c.p.y);
    EXPECT_EQ(q.x, c.q.x);
    EXPECT_EQ(q.y, c.q.y);
  }
}

TEST(AnotherDimensionCurves, TheEaseSwingsThroughItsThreeValuesAndTheProjectionRefusesAThinRange) {
  const float b = kPi / 3;
  struct Case {
    float t, want;
  };
  const Case cases[] = {{0, 0}, {0.25f, b * 0.75f}, {0.5f, b}, {0.75f, b * 0.9375f}, {1, 0}};
  for (const Case& c : cases) EXPECT_NEAR(Fx_EaseThrough(0, b, 0, c.t), c.want, 1e-6f) << "t " << c.t;
  EXPECT_NEAR(Fx_EaseThrough(1, 2, 5, 1), 5, 1e-6f);

  D3DMATRIX m;
  std::memset(&m, 0x5A, sizeof m);
  const D3DMATRIX before = m;
  EXPECT_EQ(TechAnotherDimension_ProjectionMatrix(&m, 5, 5.005f, kPi / 2), E_INVALIDARG);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
  // Without a device the aspect is 1.
  ASSERT_EQ(TechAnotherDimension_ProjectionMatrix(&m, 1, 101, kPi / 2), 0);
  const float c = std::cos(kPi / 4), s = std::sin(kPi / 4), q = s / (1 - 1 / 101.0f);
  EXPECT_FLOAT_EQ(m._11, c);
  EXPECT_FLOAT_EQ(m._22, c);
  EXPECT_FLOAT_EQ(m._33, q);
  EXPECT_FLOAT_EQ(m._34, s);
  EXPECT_FLOAT_EQ(m._43, -q);
  EXPECT_EQ(m._44, 0);
}

// The capture, its blit and the GDI lines touch the back buffer in the middle of the scene: the
// device's queued draws land first, so four render threads give the very frames of one.
TEST(AnotherDimensionThreads, FramesOfTheCapturedSkyAreTheSameOnOneAndFourRenderThreads) {
  std::vector<std::vector<uint32_t>> frames[2];
  for (int k = 0; k < 2; ++k) {
    testkit::TechniqueBench bench;
    testkit::TechniqueBenchOptions o;
    o.stage.threads = k == 0 ? 1 : 4;
    o.stage.fill = true;
    ASSERT_TRUE(bench.Open(o));
    ASSERT_TRUE(bench.Place({1, 2}, {9, 9, 9}));
    ASSERT_NE(bench.Start(kId, 0, true), nullptr);
    RunToStep(bench, 10, 250);
    for (int frame = 0; bench.task && bench.trace.frames.back().step <= 12; ++frame) {
      bench.Step(frame % 2 ? 100 : 33);
      if (frame % 16 != 0) continue;
      std::vector<uint32_t> px;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) px.push_back(bench.stage.Pixel(x, y));
      frames[k].push_back(std::move(px));
    }
    bench.Close();
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  ASSERT_GE(frames[0].size(), 5u);
  for (size_t i = 0; i < frames[0].size(); ++i) EXPECT_TRUE(frames[0][i] == frames[1][i]) << "frame " << i;
}

}  // namespace


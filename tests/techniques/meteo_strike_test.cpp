// The falling-model strikes (ids 6 and 16) on the bench: their scores in both paths, the
// units, movie and projection over the steps, the wind's one raise, the idle start of the
// landing, the cloud disc's collapse, the 2D faller, and the release at every step.
#include <cstdio>
#include <cstring>

#include "battle/stage.h"
#include "effects/techniques/meteo_strike.h"
#include "tests/techniques/technique_fixture.h"

namespace {

// Cut-in 0-3, then steps 4 to 16; id 16 skips the cut-in.
const std::vector<int> kScore6 = {0, 200, 0, 2000, 0, 1000, 800, 700, 2000, 1800, 1000, 3000, 1000, 800, 1500, 3500, 500};
const std::vector<int> kScore16 = {-1, -1, -1, -1, 0, 1000, 800, 700, 2000, 1800, 1000, 3000, 1000, 800, 1500, 3500, 500};

TechMeteoStrikeRecord* Record(TaskSlot* task) {
  return task ? reinterpret_cast<TechMeteoStrikeRecord*>(task->user) : nullptr;
}

using MeteoStrikeTest = TechniqueTest;

TEST_P(MeteoStrikeTest, ScoresUnitsMovieAndRestore) {
  struct Case {
    int id;
    const std::vector<int>* score;
    std::vector<int> targets;
  };
  const Case cases[] = {{6, &kScore6, {2, 3, 5}}, {16, &kScore16, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + ", " + std::to_string(c.targets.size()) + " targets");
    ASSERT_TRUE(bench_.Place({1, 2}, c.targets));
    const testkit::BenchFrame before = [&] {
      bench_.Step(dt());
      return bench_.trace.frames.back();
    }();
    ASSERT_NE(bench_.Start(c.id, 0, true), nullptr);
    bench_.RunToEnd(dt(), 30000);
    const testkit::BenchTrace& tr = bench_.trace;
    ASSERT_TRUE(tr.ended);
    EXPECT_TRUE(tr.impacts.empty()) << "the strike reports no hits";
    EXPECT_EQ(LabelStarts("DAMAGE", true), std::vector<int>(c.targets.size(), 1));
    if (c.id == 16) {
      EXPECT_EQ(tr.frames.front().step, 5u) << "its first update plays step 4";
    }
    for (const testkit::BenchFrame& f : tr.frames) {
      if (!f.effectLive) continue;
      SCOPED_TRACE("step " + std::to_string(f.step) + " at " + std::to_string(f.totalMs));
      EXPECT_EQ(f.movie != 0, !threeD() && f.step >= 8 && f.step <= 14) << "the movie is open over steps 8 to 14";
      const bool targetsHidden = f.step == 3 || (f.step >= 8 && f.step <= 14);
      for (const testkit::BenchUnitState& u : f.targets) EXPECT_EQ(u.visible, !targetsHidden);
      const bool castersHidden = f.step == 3 || (f.step >= 7 && f.step <= 15);
      for (const testkit::BenchUnitState& u : f.casters) EXPECT_EQ(u.visible, !castersHidden);
      if (f.step == 9) {
        EXPECT_FLOAT_EQ(f.fov, 1.0471976f) << "the sky's wide projection";
      }
    }
    const testkit::BenchFrame& last = tr.frames.back();
    EXPECT_FLOAT_EQ(last.nearZ, before.nearZ);
    EXPECT_FLOAT_EQ(last.farZ, before.farZ);
    EXPECT_FLOAT_EQ(last.fov, before.fov);
    int divisors[3];
    FxCam_GetSavedDivisors(divisors);
    EXPECT_EQ(g_BattleCamEase[0], divisors[0]);
    EXPECT_EQ(g_BattleCamEase[2], divisors[2]);
    EXPECT_EQ(g_MeteoWindRaised, 0u);
    EXPECT_EQ(FxSnd_LiveCount(), 0);
    EXPECT_EQ(g_FxListener, nullptr);
    CheckScore(*c.score);
  }
}

TEST_P(MeteoStrikeTest, TheWindIsRaisedOnceAtTheFirstUpdateOfStepTenPast200Ms) {
  ASSERT_TRUE(bench_.Place({1, 2}, {2}));
  ASSERT_NE(bench_.Start(16, 0, true), nullptr);
  RunToStep(10);
  TechMeteoStrikeRecord* r = Record(bench_.task);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->windSound, nullptr);
  EXPECT_EQ(r->windSound->volume, 90u);
  while (r->step == 10 && r->stepMs + dt() < 200) {
    bench_.Step(dt());
    EXPECT_EQ(g_MeteoWindRaised, 0u) << r->stepMs;
  }
  bench_.Step(dt());
  ASSERT_GE(r->stepMs, 200u);
  EXPECT_EQ(g_MeteoWindRaised, 1u);
  EXPECT_EQ(r->windSound->volume, 100u);
  r->windSound->volume = 55;  // a second raise would set it again
  while (r->step == 10) bench_.Step(dt());
  EXPECT_EQ(r->windSound->volume, 55u);
  bench_.stage.EndBattle();
  EXPECT_EQ(g_MeteoWindRaised, 0u) << "the destroy clears it";
}

TEST_P(MeteoStrikeTest, TheLandingIdlesFor300MsYetClosesAt1000) {
  ASSERT_TRUE(bench_.Place({1, 2}, {2}));
  ASSERT_NE(bench_.Start(16, 0, true), nullptr);
  RunToStep(12);
  TechMeteoStrikeRecord* r = Record(bench_.task);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->faller, nullptr);
  Vec3 landing;
  r->faller->GetPosition(&landing);
  EXPECT_FLOAT_EQ(landing.y, 115.0f);
  auto growth = [&] {
    TaskSlot* t = r->cloudDisc[0];
    return t ? static_cast<DustCloudData*>(reinterpret_cast<RingRecord*>(t->user)->params.user)->growth : 0.0f;
  };
  const float grown = growth();
  while (r->stepMs + dt() < 300) {
    bench_.Step(dt());
    Vec3 p;
    r->faller->GetPosition(&p);
    EXPECT_FLOAT_EQ(p.y, landing.y) << r->stepMs;
    EXPECT_FLOAT_EQ(growth(), grown) << "the cloud's texture stands";
  }
  RunToStep(13);
  const testkit::BenchStepMark* s12 = bench_.trace.Step(12);
  const testkit::BenchStepMark* s13 = bench_.trace.Step(13);
  ASSERT_TRUE(s12 && s13);
  // An open movie keeps the overshoot of step 11 in step 12.
  EXPECT_GE(s13->startMs - s12->startMs, threeD() ? 1000u : 1000u - dt());
  EXPECT_LE(s13->startMs - s12->startMs, 1000u + dt());
  Vec3 p;
  r->faller->GetPosition(&p);
  EXPECT_LT(p.y, landing.y) << "it sinks from 300 ms on";
}

// The disc's collapse: with a = 0 the rings only sink and droop; a closing rate closes the rings
// from the inside in turn, and a ring whose inner edge passed its outer one ends next update.
TEST_P(MeteoStrikeTest, CloudDiscCollapseClosesRingsFromTheInside) {
  if (!threeD()) GTEST_SKIP() << "the cloud discs are Direct3D primitives";
  struct Case {
    float a;
    DWORD ms;
    int calls;
    int cleared;  // handles cleared after the calls
  };
  // Inner and outer radii 0-1, 1-3, 3-7, 7-15, 15-100; a ring moves its inner edge only while
  // the ring inside it has closed in the same call.
  const Case cases[] = {{0, 100, 50, 0}, {0, 1000, 5, 0}, {0.5f, 1000, 1, 0}, {0.5f, 1000, 2, 1},
                        {2, 1000, 1, 2},  {5, 1000, 1, 3}, {100, 1000, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("a " + std::to_string(c.a) + " x" + std::to_string(c.calls));
    TaskSlot* h[METEO_CLOUD_RINGS] = {};
    TechMeteoStrike_CreateCloudDisc(h, Vec3(0, 100, 0), 100, 0.6f);
    for (TaskSlot* t : h) ASSERT_NE(t, nullptr);
    TaskSlot* made[METEO_CLOUD_RINGS];
    std::memcpy(made, h, sizeof made);
    for (int i = 0; i < c.calls; ++i) TechMeteoStrike_CollapseCloudDisc(h, c.ms, Vec3(0, 100, 0), c.a, -8);
    int cleared = 0;
    for (int i = 0; i < METEO_CLOUD_RINGS; ++i) {
      cleared += h[i] == nullptr;
      if (i < c.cleared) {
        EXPECT_EQ(h[i], nullptr) << "ring " << i << " closed";
      }
    }
    EXPECT_EQ(cleared, c.cleared);
    // Closed rings end at the next update; the others live on.
    bench_.Step(16);
    for (int i = 0; i < METEO_CLOUD_RINGS; ++i) EXPECT_EQ(made[i]->active != 0, h[i] != nullptr) << "ring " << i;
    for (TaskSlot*& t : h) FxPrim_Stop(&t);
    bench_.Step(16);
  }
}

TEST_P(MeteoStrikeTest, CloudRingEdgesFadeWithTheirHeightAboutY0) {
  if (!threeD()) GTEST_SKIP() << "the cloud discs are Direct3D primitives";
  EXPECT_EQ(TechMeteoStrike_UpdateCloudRing(nullptr, 0, 1, 1, 1, 1), 1.0f);
  TaskSlot* h[METEO_CLOUD_RINGS] = {};
  TechMeteoStrike_CreateCloudDisc(h, Vec3(0, 100, 0), 100, 0.6f);
  ASSERT_NE(h[2], nullptr);
  const RingParams& p = reinterpret_cast<RingRecord*>(h[2]->user)->params;
  // Ring 2 (3 to 7): down 5, inner edge down 3 more: the outer edge at 5, the inner at 8 away.
  EXPECT_FLOAT_EQ(TechMeteoStrike_UpdateCloudRing(h[2], 100, -5, -3, 1, 0), 4.0f - 7.0f);
  EXPECT_EQ(p.outerColour >> 24, (DWORD)(255.0f * 0.5f));
  EXPECT_EQ(p.innerColour >> 24, (DWORD)(255.0f * (1 - 0.8f)));
  EXPECT_EQ(p.outerColour & 0xFFFFFF, 0x999999u & p.outerColour);
  EXPECT_FLOAT_EQ(TechMeteoStrike_UpdateCloudRing(h[2], 100, -10, 0, 3, 0), 0.0f);
  EXPECT_EQ(p.outerColour >> 24, 0u) << "15 away: clear";
  EXPECT_EQ(p.lifetimeMs, 0u) << "inner reached outer: it ends";
  for (TaskSlot*& t : h) FxPrim_Stop(&t);
}

TEST_P(MeteoStrikeTest, WithoutDirect3DTheFallerStillMovesAndItsSoundFollows) {
  ASSERT_TRUE(bench_.Place({1, 2}, {2}));
  ASSERT_NE(bench_.Start(16, 0, true), nullptr);
  RunToStep(9);
  TechMeteoStrikeRecord* r = Record(bench_.task);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->faller, nullptr);
  EXPECT_EQ(r->spiral == nullptr, !threeD());
  EXPECT_EQ(r->skySphere == nullptr, !threeD());
  Vec3 a, b;
  r->faller->GetPosition(&a);
  for (int i = 0; i < 10; ++i) bench_.Step(dt());
  r->faller->GetPosition(&b);
  const Vec3 n = Vec3_Normalize(Vec3(-1, -20, -50));
  const Vec3 moved = b - a;
  EXPECT_NEAR(moved.x / n.x, 40.0f * (float)(10 * dt()) / 1000.0f, 1e-2f) << "40 units a second along n";
  EXPECT_NEAR(moved.z / n.z, 40.0f * (float)(10 * dt()) / 1000.0f, 1e-2f);
  ASSERT_NE(r->windSound, nullptr);
  ASSERT_NE(r->windSound->buffer3D, nullptr);
  D3DVECTOR at = {};
  r->windSound->buffer3D->GetPosition(&at);
  EXPECT_NEAR(at.x, b.x, 1e-4f);
  EXPECT_NEAR(at.y, b.y, 1e-4f);
  EXPECT_NEAR(at.z, b.z, 1e-4f);
}

// Without Direct3D the first model's name picks the movie: "EVIDENCE02.m" in any case opens the
// first strike's, any other name the second's (left out here, so it does not open).
TEST_P(MeteoStrikeTest, TheFirstModelsNameInAnyCasePicksTheMovie) {
  if (threeD()) GTEST_SKIP() << "the movie stands in for the Direct3D scene";
  ASSERT_EQ(std::remove((testkit::GameDir() + "/movie/MonsterStrike.avi").c_str()), 0);
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {{"EVIDENCE02.m", true}, {"evidence02.M", true}, {"Evidence02.m", true},
                        {"EVIDENCE02.mm", false}, {"MONSTERFALL01.m", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bench_.Place({1, 2}, {2}));
    ASSERT_NE(bench_.Start(16, 0, true), nullptr);
    std::snprintf(Record(bench_.task)->modelName, 32, "%s", c.name);
    RunToStep(8);
    EXPECT_EQ(Fx_IsMoviePlaying() != 0, c.opens);
    bench_.stage.EndBattle();
    EXPECT_FALSE(Fx_IsMoviePlaying());
  }
}

INSTANTIATE_BENCH_PATHS(MeteoStrikeTest);

// Cut short by the battle's end at the first update of every step, and played without files.
struct CutParam {
  int id;
  bool threeD;
};
class MeteoStrikeCutTest : public testing::TestWithParam<CutParam> {
 protected:
  testkit::TechniqueBench bench_;
  void Open(bool assets) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    o.writeAssets = assets;
    ASSERT_TRUE(bench_.Open(o));
    ASSERT_TRUE(bench_.Place({1, 2}, {2, 3}));
  }
  void TearDown() override { bench_.Close(); }
};

TEST_P(MeteoStrikeCutTest, TheBattlesEndAtEveryStepReleasesEverything) {
  Open(true);
  for (DWORD step = GetParam().id == 16 ? 4 : 0; step <= 16; ++step) {
    SCOPED_TRACE("cut at step " + std::to_string(step));
    ASSERT_NE(bench_.Start(GetParam().id, 0, true), nullptr);
    // Long frames up to the step's start (the update that closed the step before), then its first update.
    while (bench_.task && (bench_.trace.frames.empty() || bench_.trace.frames.back().step < step)) bench_.Step(100);
    ASSERT_NE(bench_.task, nullptr);
    bench_.Step(33);
    bench_.stage.EndBattle();
    EXPECT_FALSE(bench_.trace.ended);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_FALSE(Fx_IsMoviePlaying());
    EXPECT_EQ(g_MeteoWindRaised, 0u);
    EXPECT_EQ(FxSnd_LiveCount(), 0);
    EXPECT_EQ(g_FxListener, nullptr);
    bench_.Settle(900, 100);
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(MeteoStrikeCutTest, MissingFilesChangeNoStep) {
  std::vector<testkit::BenchStepMark> steps[2];
  for (int full = 0; full <= 1; ++full) {
    SCOPED_TRACE(full ? "with its files" : "without");
    if (full) bench_.Close();
    Open(full == 1);
    ASSERT_NE(bench_.Start(GetParam().id, 0, true), nullptr);
    bench_.RunToEnd(33, 30000);
    EXPECT_TRUE(bench_.trace.ended);
    steps[full] = bench_.trace.steps;
    bench_.Settle(4500, 100);
    EXPECT_EQ(bench_.Leaks(), "");
  }
  // Without Direct3D a missing movie drops the steps' overshoot, which an open one keeps.
  ASSERT_EQ(steps[0].size(), steps[1].size());
  for (size_t k = 0; k < steps[0].size(); ++k) {
    EXPECT_EQ(steps[0][k].step, steps[1][k].step) << k;
    if (GetParam().threeD) {
      EXPECT_EQ(steps[0][k].startMs, steps[1][k].startMs) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ids, MeteoStrikeCutTest,
                         testing::Values(CutParam{6, true}, CutParam{6, false}, CutParam{16, true}, CutParam{16, false}),
                         [](const testing::TestParamInfo<CutParam>& i) {
                           return "id" + std::to_string(i.param.id) + (i.param.threeD ? "_3d" : "_2d");
                         });

}  // namespace

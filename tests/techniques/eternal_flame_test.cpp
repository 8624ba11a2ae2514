// EternalFlame on the bench: its score over both paths, what it hides and shows, its sounds, the
// landing's labels, its release at every step, and the laws of the phoenix's and the sky's parts.
#include "effects/techniques/eternal_flame.h"

#include <cmath>

#include "battle/stage.h"
#include "core/task.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx_screen.h"
#include "media/movie.h"
#include "tests/techniques/technique_fixture.h"

namespace {

constexpr int kId = 8;
// Steps 0 to 17: the cut-in's four, then the score's.
const std::vector<int> kDurations = {0, 200, 0, 2000, 0, 1000, 800, 700, 2000, 2000,
                                     1000, 1000, 1000, 1000, 1800, 2500, 3500, 500};

struct ScoreCase {
  std::vector<int> targets;
  bool combination;
};

class EternalFlameTest : public TechniqueTest {
 protected:
  // The sky scene fills the screen with additive layers: four render threads keep the runs short.
  void SetUp() override { OpenFast(true); }
  void OpenFast(bool writeAssets) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD();
    o.stage.threads = 4;
    o.stage.bits = 16;
    o.writeAssets = writeAssets;
    open_ = true;
    ASSERT_TRUE(bench_.Open(o));
    AVI_Init();  // as the game does at its start
  }
  void TearDown() override {
    TechniqueTest::TearDown();
    AVI_Exit();
  }
  // The battle's end a few frames into each step of [from, to]: the scene, its sounds, listener
  // and movie released, nothing left once what outlives the effect has run out.
  void CutAtSteps(DWORD from, DWORD to);
  void PlayScores(const std::vector<ScoreCase>& cases);
  TechEternalFlameRecord* Record() const {
    return bench_.task ? reinterpret_cast<TechEternalFlameRecord*>(bench_.task->user) : nullptr;
  }
  // Steps frame by frame until the effect ends, calling `look` after each frame.
  template <class F>
  void RunWatching(F look, DWORD limitMs = 40000) {
    for (DWORD t = 0; bench_.task && t < limitMs; t += dt()) {
      bench_.Step(dt());
      look();
    }
  }
};

TEST_P(EternalFlameTest, ScoreHidesAndShowsOverItsStepsAndLandsOnItsTarget) {
  PlayScores({{{66}, true}});
}

TEST_P(EternalFlameTest, ScoreLandsOnEveryTargetAndKeepsAFaintOneWhateverThePair) {
  PlayScores({{{66, 68, 9}, true}, {{66, 68, 9}, false}});
}

// Each case played to its end: units, stage and movie over the steps, the sounds by step, the
// landing's labels (the second of several targets held in FAINT) and the score's shape.
void EternalFlameTest::PlayScores(const std::vector<ScoreCase>& cases) {
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.targets.size()) + " targets, pair " + (c.combination ? "0x10000" : "0"));
    ASSERT_TRUE(bench_.Place({1, 4}, c.targets));
    const bool faint = c.targets.size() > 1;
    if (faint) bench_.targets[1]->SetAnimation("FAINT", FX_FLAGS_LOOP, 0);
    ASSERT_NE(bench_.Start(kId, 0, c.combination), nullptr);
    struct Seen {
      DWORD step;
      bool casters, targets, field, movie;
    };
    std::vector<Seen> seen;
    RunWatching([&] {
      const testkit::BenchFrame& f = bench_.trace.frames.back();
      if (!f.effectLive) return;
      bool cs = true, ts = true;
      for (const auto& u : f.casters) cs = cs && u.visible;
      for (const auto& u : f.targets) ts = ts && u.visible;
      seen.push_back({f.step, cs, ts, g_BattleMap.GetDrawFlag() != 0, f.movie != 0});
    });
    // Per step: casters, targets and stage shown, movie open (the movie only without Direct3D).
    auto want = [&](DWORD s) {
      const bool cut = s == 3, sky = s >= 8 && s <= 15;
      return std::make_tuple(!cut && !(s >= 7 && s <= 16), !cut && !(s >= 8 && s <= 15), !cut && !sky,
                             !threeD() && sky);
    };
    for (const Seen& s : seen)
      EXPECT_EQ(std::make_tuple(s.casters, s.targets, s.field, s.movie), want(s.step)) << "step " << s.step;
    EXPECT_TRUE(bench_.trace.impacts.empty());
    // Sounds by the step they play in (a step's closing sounds fall into the next one).
    const std::vector<std::pair<DWORD, std::vector<std::string>>> sounds = {
        {4, {"se107", "se104"}},
        {10, {"se131"}},
        {11, {"se934", "se936"}},
        {15, {"se082", "se100", "se109", "se930", "se933", "se936"}},
        {16, {"se929", "se937", "se062", "se077", "se078", "se079"}}};
    for (const auto& [step, names] : sounds) EXPECT_EQ(bench_.trace.SoundsInStep(step), names) << "step " << step;
    const std::vector<int> damage = LabelStarts("DAMAGE", true);
    for (size_t i = 0; i < damage.size(); ++i) EXPECT_EQ(damage[i], faint && i == 1 ? 0 : 1) << "target " << i;
    if (faint) {
      EXPECT_STREQ(bench_.targets[1]->GetAnimName(), "FAINT");
    }
    CheckScore(kDurations);
  }
}

TEST_P(EternalFlameTest, TheBattlesEndInTheOpeningOrTheCruiseReleasesTheScene) { CutAtSteps(0, 9); }
TEST_P(EternalFlameTest, TheBattlesEndInTheClimbReleasesTheScene) { CutAtSteps(10, 13); }
TEST_P(EternalFlameTest, TheBattlesEndInTheDiveOrTheLandingReleasesTheScene) { CutAtSteps(14, 17); }

void EternalFlameTest::CutAtSteps(DWORD from, DWORD to) {
  for (DWORD step = from; step <= to; ++step) {
    SCOPED_TRACE("cut at step " + std::to_string(step));
    ASSERT_TRUE(bench_.Place({1, 4}, {66, 68}));
    ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
    RunToStep(step);
    // Into the step, so that its parts are under way.
    for (int i = 0; i < 3 && bench_.task; ++i) bench_.Step(dt());
    ASSERT_NE(bench_.task, nullptr);
    bench_.stage.EndBattle();
    EXPECT_EQ(bench_.task, nullptr);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_FALSE(Fx_IsMoviePlaying());
    EXPECT_EQ(g_FxMovie.stream, nullptr);
    EXPECT_EQ(g_FxListener, nullptr);
    EXPECT_EQ(FxSnd_LiveCount(), 0);
    bench_.Settle(3200, dt());  // the puffs, ribbons and sparks run out on their own
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

// The primitives of a kind on the task pool.
int CountTasks(TaskProc proc) {
  int n = 0;
  for (int i = 0; i < TASK_POOL_SIZE; ++i) n += g_TaskPool[i].active && g_TaskPool[i].proc == proc;
  return n;
}

TEST_P(EternalFlameTest, WithoutDirect3DTheSkyIsTheMovieAndThePhoenixOnlyCarriesItsSounds) {
  if (threeD()) GTEST_SKIP() << "the two-dimensional path";
  ASSERT_TRUE(bench_.Place({1, 4}, {66, 68}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  Vec3 first(0, 0, 0);
  bool moved = false;
  RunWatching([&] {
    EXPECT_EQ(CountTasks(FxPrim_GridProc) + CountTasks(FxPrim_SphereProc) + CountTasks(FxPrim_RingProc), 0);
    EXPECT_EQ(FxPrim_CountTriangles(), 0u);
    EXPECT_EQ(g_BillboardCount, 0u);
    const TechEternalFlameRecord* r = Record();
    if (!r) return;
    for (DWORD stamp : r->ghostStamp) EXPECT_EQ(stamp, 0u);
    if (!r->phoenix || !r->loopSounds[0] || !r->loopSounds[0]->buffer3D) return;
    D3DVECTOR at{};
    r->loopSounds[0]->buffer3D->GetPosition(&at);
    EXPECT_NEAR(at.x, r->phoenix->position.x, 1e-3f);
    EXPECT_NEAR(at.y, r->phoenix->position.y, 1e-3f);
    EXPECT_NEAR(at.z, r->phoenix->position.z, 1e-3f);
    if (first.z == 0) first = r->phoenix->position;
    moved = moved || Vec3_Length(r->phoenix->position - first) > 100;
  });
  EXPECT_TRUE(moved) << "the phoenix flies without Direct3D too";
  EXPECT_TRUE(bench_.trace.ended);
}

TEST_P(EternalFlameTest, MissingFilesKeepTheStepsAndTheLanding) {
  struct Seen {
    std::vector<testkit::BenchStepMark> steps;
    std::vector<int> damage;
  };
  Seen seen[2];
  for (int full = 0; full <= 1; ++full) {
    bench_.Close();
    OpenFast(full == 1);
    ASSERT_TRUE(bench_.Place({1, 4}, {66, 68}));
    ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
    bench_.RunToEnd(dt(), 40000);
    ASSERT_TRUE(bench_.trace.ended);
    seen[full] = {bench_.trace.steps, LabelStarts("DAMAGE", true)};
    bench_.Settle(3200, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
  EXPECT_EQ(seen[0].damage, seen[1].damage);
  ASSERT_EQ(seen[0].steps.size(), seen[1].steps.size());
  for (size_t k = 0; k < seen[0].steps.size(); ++k) {
    EXPECT_EQ(seen[0].steps[k].step, seen[1].steps[k].step);
    // Without the movie the sky's steps drop their overshoot: a frame per step at most.
    const DWORD slack = threeD() ? 0 : (DWORD)k * dt();
    EXPECT_LE(seen[0].steps[k].startMs, seen[1].steps[k].startMs + slack) << "step " << k;
    EXPECT_GE(seen[0].steps[k].startMs + slack, seen[1].steps[k].startMs) << "step " << k;
  }
}

// ---- the sky scene's laws, with Direct3D ----

TEST_P(EternalFlameTest, AfterimagesFillOnTheFirstDrawThenShiftOncePerSampleOfMoreThan20Ms) {
  if (!threeD()) GTEST_SKIP() << "afterimages are drawn with Direct3D";
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  RunToStep(8);
  TechEternalFlameRecord* r = Record();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->step, 8u);
  for (int i = 0; i < PHOENIX_GHOSTS; ++i) {
    EXPECT_EQ(r->ghostStamp[i], r->totalMs) << i;
    EXPECT_FLOAT_EQ(r->ghostPos[i].z, r->phoenix->position.z) << i;
  }
  DWORD lastSample = r->totalMs;
  Vec3 before[PHOENIX_GHOSTS];
  for (int frame = 0; frame < 12; ++frame) {
    for (int i = 0; i < PHOENIX_GHOSTS; ++i) before[i] = r->ghostPos[i];
    bench_.Step(dt());
    const bool sample = r->totalMs - lastSample > 20;
    for (int i = 0; i < PHOENIX_GHOSTS; ++i) {
      SCOPED_TRACE("frame " + std::to_string(frame) + " slot " + std::to_string(i));
      EXPECT_EQ(r->ghostStamp[i], sample ? r->totalMs : lastSample);
      const float want = !sample ? before[i].z : i == 0 ? r->phoenix->position.z : before[i - 1].z;
      EXPECT_FLOAT_EQ(r->ghostPos[i].z, want);
    }
    if (sample) lastSample = r->totalMs;
  }
}

TEST_P(EternalFlameTest, ThePhoenixPitchesAsTheFlightStepsSayWhateverItsRoll) {
  if (!threeD() || dt() != 16) GTEST_SKIP() << "one path shows the flight";
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  // The pitch a, in degrees, of the forward direction (0, sin a, -cos a) by step and progress.
  auto pitch = [](DWORD step, float t) {
    switch (step) {
      case 10: return 96 * t;
      case 11:
      case 12: return 96.0f;
      default: return 96 - 186 * t;
    }
  };
  int checked = 0;
  RunToStep(10);
  while (bench_.task && Record()->step <= 13) {
    const TechEternalFlameRecord* r = Record();
    const float t = std::fmin((float)r->stepMs, 1000.0f) / 1000.0f, a = pitch(r->step, t) * 3.14159265f / 180;
    Vec3 f;
    r->phoenix->TransformVector(&f, 0, 0, 1);
    EXPECT_NEAR(f.x, 0, 1e-4f) << "step " << r->step << " at " << r->stepMs;
    EXPECT_NEAR(f.y, std::sin(a), 1e-4f) << "step " << r->step << " at " << r->stepMs;
    EXPECT_NEAR(f.z, -std::cos(a), 1e-4f) << "step " << r->step << " at " << r->stepMs;
    ++checked;
    bench_.Step(dt());
  }
  EXPECT_GT(checked, 200);
  // The aim: straight at the eye, fast enough to pass it by 100 units in the dive's 1800 ms.
  const TechEternalFlameRecord* r = Record();
  ASSERT_EQ(r->step, 14u);
  Vec3 eye, f;
  FxCam_GetEye(&eye);
  const Vec3 d = eye - r->phoenix->position;
  r->phoenix->TransformVector(&f, 0, 0, 1);
  EXPECT_NEAR(r->diveSpeed, (Vec3_Length(d) + 100) / 1800, 1e-5f);
  const Vec3 u = Vec3_Normalize(d);
  EXPECT_NEAR(Vec3_Dot(f, u), 1.0f, 1e-5f) << "d " << d.x << " " << d.y << " " << d.z << " f " << f.x << " " << f.y
                                          << " " << f.z;
}

// The newest wing ribbon's creation serial (0 for none).
DWORD NewestRibbon() {
  DWORD newest = 0;
  for (const TriangleSlot& s : g_TrianglePool)
    if (s.record && s.record->fn == TechEternalFlame_WingQuadUpdate && s.record->serial > newest)
      newest = s.record->serial;
  return newest;
}

TEST_P(EternalFlameTest, TheDivesRibbonsStartInItsLast540Ms) {
  if (!threeD()) GTEST_SKIP() << "ribbons are Direct3D triangles";
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  RunToStep(14);
  DWORD newest = NewestRibbon(), firstNew = 0;
  int newFrames = 0;
  while (bench_.task && Record()->step == 14) {
    const DWORD stepMs = Record()->stepMs;
    if (NewestRibbon() > newest) {
      newest = NewestRibbon();
      if (!firstNew) firstNew = stepMs;
      ++newFrames;
      EXPECT_GT(stepMs, 1260u);
    }
    bench_.Step(dt());
  }
  // The first call after the aim's reset only records the points.
  EXPECT_GT(firstNew, 1260u + dt());
  EXPECT_GE(newFrames, (int)(500 / dt()));
}

class EternalFlamePartsTest : public EternalFlameTest {};

TEST_P(EternalFlamePartsTest, TheFirstWingRibbonAfterAResetJoinsNothingTheNextJoinsBothPoses) {
  TechEternalFlameRecord r{};
  TechEternalFlameRecord_Init(&r);
  ASSERT_TRUE(Fx_CreateModel("PHOENIX.m", &r.phoenix) || r.phoenix);
  r.phoenix->SetScaleXYZ(0.3f, 0.5f, 0.3f);
  TechEternalFlame_ResetWingTrail();
  const DWORD before = FxPrim_CountTriangles();
  TechEternalFlame_ModelFlames(&r, 16);
  EXPECT_EQ(FxPrim_CountTriangles(), before);
  Vec3 old[PHOENIX_WING_POINTS], now[PHOENIX_WING_POINTS];
  TechEternalFlame_WingPoints(r.phoenix, old);
  EXPECT_FLOAT_EQ(old[2].x, 12);  // the right wing tip, scaled
  EXPECT_FLOAT_EQ(old[5].z, -11.4f);
  r.phoenix->MoveXYZ(1, 0, 0, 10);
  TechEternalFlame_ModelFlames(&r, 40);
  TechEternalFlame_WingPoints(r.phoenix, now);
  if (!threeD()) {
    EXPECT_EQ(FxPrim_CountTriangles(), before);
    Tech_Release(&r.phoenix);
    return;
  }
  ASSERT_EQ(FxPrim_CountTriangles(), before + 8);
  // The first pair joins the right inner edge of both calls; the older edge at 1 - 40/1000.
  const TriangleRecord* t[2] = {};
  int k = 0;
  for (const TriangleSlot& s : g_TrianglePool)
    if (s.record && s.record->fn == TechEternalFlame_WingQuadUpdate && k < 2) t[k++] = s.record;
  ASSERT_EQ(k, 2);
  EXPECT_FLOAT_EQ(t[0]->params.corner[0].z, now[0].z);
  EXPECT_FLOAT_EQ(t[0]->params.corner[1].x, now[1].x);
  EXPECT_FLOAT_EQ(t[0]->params.corner[2].z, old[1].z);
  EXPECT_FLOAT_EQ(t[1]->params.corner[2].z, old[0].z);
  EXPECT_EQ(t[0]->params.colour[0], 0xFFFF7F19u);
  EXPECT_EQ(t[0]->params.colour[2], 0xF4FF7F19u);  // trunc(255 * 0.96) = 244
  EXPECT_EQ(t[1]->params.colour[1] >> 24, 244u);
  Tech_Release(&r.phoenix);
}

TEST_P(EternalFlamePartsTest, ACloudLayersRimFadesFromThreeQuartersOfItsRadiusToIt) {
  if (!threeD()) GTEST_SKIP() << "a Direct3D grid";
  TaskSlot* task = Fx_SpawnCloudRing(Vec3(0, 0, 0), 1.0f, 0.4f, Vec3(0, 1, 0));
  ASSERT_NE(task, nullptr);
  GridRecord* g = reinterpret_cast<GridRecord*>(task->user);
  // 6 x 6 vertices 300 apart over 1500: R = 750, the fade between 562.5 and 750.
  struct Case {
    int column, row;
    float a;
  };
  const Case cases[] = {
      {2, 2, 1},                                  // (-150, 150): d 212
      {3, 1, 1},                                  // (150, 450): d 474
      {4, 1, 1 - (636.396f - 562.5f) / 187.5f},  // (450, 450): inside the rim
      {5, 2, 0},                                  // (750, 150): past R
      {0, 0, 0},                                  // a corner
  };
  for (float level : {1.0f, 0.5f}) {
    if (level != 1.0f) Fx_UpdateCloudRing(task, level);
    void* data = nullptr;
    ASSERT_EQ(g->vb->Lock(DDLOCK_WAIT, &data, nullptr), DD_OK);
    const D3DLVERTEX* v = static_cast<const D3DLVERTEX*>(data);
    for (const Case& c : cases) {
      const D3DLVERTEX& x = v[c.row * 6 + c.column];
      SCOPED_TRACE("vertex " + std::to_string(c.column) + "," + std::to_string(c.row) + " level " +
                   std::to_string(level));
      EXPECT_EQ(x.color >> 24, (DWORD)(255 * c.a * 0.4f * level));
      EXPECT_EQ(x.color & 0xFFFFFF, 0xFFFFFFu);
    }
    g->vb->Unlock();
  }
  const float u = g->params.uOrigin, vv = g->params.vOrigin;
  bench_.Step(100);
  EXPECT_NEAR(g->params.uOrigin, u - 0.006f, 1e-6f);
  EXPECT_NEAR(g->params.vOrigin, vv + 0.002f, 1e-6f);
  FxPrim_Stop(&task);
  bench_.Step(16);
  EXPECT_EQ(CountTasks(FxPrim_GridProc), 0);
}

TEST_P(EternalFlamePartsTest, TheSheathIsOpaqueAtItsHeadAndGoneBelowTheEquator) {
  if (!threeD()) GTEST_SKIP() << "a Direct3D sphere";
  TaskSlot* task = TechEternalFlame_CreateSheath(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 1));
  ASSERT_NE(task, nullptr);
  SphereRecord* s = reinterpret_cast<SphereRecord*>(task->user);
  bench_.Step(dt());
  void* data = nullptr;
  D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
  ASSERT_EQ(s->vb->GetVertexBufferDesc(&desc), DD_OK);
  ASSERT_EQ(s->vb->Lock(DDLOCK_WAIT, &data, nullptr), DD_OK);
  const D3DLVERTEX* v = static_cast<const D3DLVERTEX*>(data);
  // Heights on the unit sphere: the pole, the equator, the last ring (22.5 degrees below).
  struct Case {
    float y;
    DWORD alpha;
  };
  const Case cases[] = {{1.0f, 255}, {0.0f, 51}, {-0.382683f, 0}};
  for (const Case& c : cases) {
    int found = 0;
    for (DWORD i = 0; i < desc.dwNumVertices; ++i)
      if (std::fabs(v[i].y - c.y) < 1e-4f) {
        ++found;
        EXPECT_NEAR((double)(v[i].color >> 24), (double)c.alpha, 1.0) << "height " << c.y;
        EXPECT_EQ(v[i].color & 0xFFFFFF, 0xB26633u);
      }
    EXPECT_GT(found, 0) << "height " << c.y;
  }
  float minV = 1e9f;
  for (DWORD i = 0; i < desc.dwNumVertices; ++i) minV = std::fmin(minV, v[i].tv);
  EXPECT_NEAR(minV, -(float)dt() / 1000, 1e-5f);  // the pole's v started at 0
  s->vb->Unlock();
  FxPrim_Stop(&task);
  bench_.Step(16);
  EXPECT_EQ(CountTasks(FxPrim_SphereProc), 0);
}

INSTANTIATE_BENCH_PATHS(EternalFlameTest);
INSTANTIATE_BENCH_PATHS(EternalFlamePartsTest);

}  // namespace

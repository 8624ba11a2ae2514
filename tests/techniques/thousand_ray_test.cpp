// ThousandRay on the bench: its score over both paths, what it hides and shows, its sounds and
// strikes, its release at every step (the comets flying on), and the laws of its parts: the
// storm's depth fix, the strikes' ground points and bursts, the flights' 10 ms slices, the
// billboards' laws, and the glyphs' fade, end and pictures on one and four render threads.
#include "effects/techniques/thousand_ray.h"

#include <cmath>
#include <cstdlib>

#include "battle/stage.h"
#include "core/task.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx_screen.h"
#include "media/d3d_state.h"
#include "media/movie.h"
#include "platform/d3d/d3d.h"
#include "tests/techniques/technique_fixture.h"

namespace {

constexpr int kId = 7;
// Steps 0 to 16: the cut-in's four, then the score's.
const std::vector<int> kDurations = {0, 200, 0, 2000, 0, 1000, 800, 700, 3000, 800, 200, 1200, 1400, 1000, 2000,
                                     2500, 500};

// The ribbon records of the flights on the task pool whose mover is `mover`.
std::vector<RibbonRecord*> Flights(RibbonMover mover) {
  std::vector<RibbonRecord*> out;
  for (TaskSlot& t : g_TaskPool) {
    if (!t.active || t.proc != FxPrim_TrailProc || !t.user) continue;
    auto* r = static_cast<RibbonRecord*>(reinterpret_cast<TrailRecord*>(t.user)->params.user);
    if (r && r->mover == mover) out.push_back(r);
  }
  return out;
}
std::vector<Billboard*> Billboards(FxPrimFn fn) {
  std::vector<Billboard*> out;
  for (const BillboardSlot& s : g_BillboardPool)
    if (s.record && s.record->fn == fn) out.push_back(s.record);
  return out;
}
std::vector<TaskSlot*> Tasks(TaskProc proc) {
  std::vector<TaskSlot*> out;
  for (TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == proc) out.push_back(&t);
  return out;
}
Vec3 EyeNow() {
  Vec3 e;
  FxCam_GetEye(&e);
  return e;
}

class ThousandRayTest : public TechniqueTest {
 protected:
  void SetUp() override { OpenFast(true); }
  void OpenFast(bool writeAssets) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD();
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
  TechThousandRayRecord* Record() const {
    return bench_.task ? reinterpret_cast<TechThousandRayRecord*>(bench_.task->user) : nullptr;
  }
  template <class F>
  void RunWatching(F look, DWORD limitMs = 30000) {
    for (DWORD t = 0; bench_.task && t < limitMs; t += dt()) {
      bench_.Step(dt());
      look();
    }
  }
  // To the step: 50 ms frames up to the step before it (the long sky scene is costly to draw
  // under the sanitizers), then the case's own frames.
  void Approach(DWORD step) {
    while (bench_.task && Record() && Record()->step + 1 < step) bench_.Step(50);
    RunToStep(step);
  }
  void PlayScore(const std::vector<int>& targets, bool combination);
  void CutAtSteps(DWORD from, DWORD to);
};

TEST_P(ThousandRayTest, ScoreOnOneTargetHidesAndShowsOverItsStepsAndStrikesTwelveTimes) { PlayScore({66}, true); }
TEST_P(ThousandRayTest, ScoreOnThreeTargetsForThePair) { PlayScore({66, 68, 9}, true); }
TEST_P(ThousandRayTest, ScoreOnThreeTargetsForTheFirstCasterAlone) { PlayScore({66, 68, 9}, false); }

// Units, stage and movie over the steps, the sounds by step, the twelve strikes with every
// target in "DAMAGE" as each lands, and the score's shape.
void ThousandRayTest::PlayScore(const std::vector<int>& targets, bool combination) {
  SCOPED_TRACE(std::to_string(targets.size()) + " targets, pair " + (combination ? "0x10000" : "0"));
  ASSERT_TRUE(bench_.Place({1, 4}, targets));
  ASSERT_NE(bench_.Start(kId, 0, combination), nullptr);
  struct Seen {
    DWORD step;
    bool casters, targets, field, movie;
  };
  std::vector<Seen> seen;
  int strikes = 0;
  RunWatching([&] {
    const testkit::BenchFrame& f = bench_.trace.frames.back();
    if (!f.effectLive) return;
    bool cs = true, ts = true;
    for (const auto& u : f.casters) cs = cs && u.visible;
    for (const auto& u : f.targets) ts = ts && u.visible;
    seen.push_back({f.step, cs, ts, g_BattleMap.GetDrawFlag() != 0, f.movie != 0});
    const TechThousandRayRecord* r = Record();
    if (!r || r->step != 14) return;
    int fired = 0;
    for (DWORD t : r->strikeTimes) fired += t == 0;
    if (fired > strikes) {
      for (const auto& u : f.targets) EXPECT_EQ(u.label, "DAMAGE") << "strike " << fired;
    }
    strikes = fired;
  });
  EXPECT_EQ(strikes, THOUSAND_RAY_STRIKES);
  // Per step: casters, targets and stage shown, movie open (only without Direct3D).
  auto want = [&](DWORD s) {
    const bool cut = s == 3, sky = s >= 8 && s <= 13;
    // The return replays every unit's label, which shows the casters again (still faded out).
    return std::make_tuple(!cut && !(s >= 7 && s <= 13), !cut && !sky, !cut && !sky, !threeD() && sky);
  };
  for (const Seen& s : seen)
    EXPECT_EQ(std::make_tuple(s.casters, s.targets, s.field, s.movie), want(s.step)) << "step " << s.step;
  EXPECT_TRUE(bench_.trace.impacts.empty());
  std::vector<std::string> strikeSounds;
  for (int k = 0; k < THOUSAND_RAY_STRIKES; ++k) strikeSounds.insert(strikeSounds.end(), {"se934", "se062"});
  const std::vector<std::pair<DWORD, std::vector<std::string>>> sounds = {
      {4, {"se107", "se104"}},
      {13, {}},
      {14, strikeSounds},
      {15, {"se929", "se937", "se062", "se077", "se078", "se079"}},
      {16, {}}};
  for (const auto& [step, names] : sounds) EXPECT_EQ(bench_.trace.SoundsInStep(step), names) << "step " << step;
  CheckScore(kDurations);
}

TEST_P(ThousandRayTest, TheBattlesEndInTheOpeningOrTheStormReleasesTheScene) { CutAtSteps(0, 8); }
TEST_P(ThousandRayTest, TheBattlesEndInTheFlightLeavesTheCometsToEndOnTheirOwn) { CutAtSteps(9, 13); }
TEST_P(ThousandRayTest, TheBattlesEndInTheStrikesOrTheFinaleReleasesTheScene) { CutAtSteps(14, 16); }

void ThousandRayTest::CutAtSteps(DWORD from, DWORD to) {
  for (DWORD step = from; step <= to; ++step) {
    SCOPED_TRACE("cut at step " + std::to_string(step));
    ASSERT_TRUE(bench_.Place({1, 4}, {66, 68}));
    ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
    Approach(step);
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
    // The battle's end destroys every task, the comets' with it; their states go with them.
    EXPECT_TRUE(Flights(TechThousandRay_WobbleUpdate).empty());
    bench_.Settle(1000, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(ThousandRayTest, DestroyedDuringTheFlightTheCometsFlyOnTo4100MsAndFreeTheirStates) {
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  Approach(11);
  ASSERT_EQ(Flights(TechThousandRay_WobbleUpdate).size(), (size_t)THOUSAND_RAY_COMETS);
  // Destroyed as the task pool destroys a single task: the comets are not the effect's to stop.
  TaskSlot* task = bench_.task;
  task->proc(task, TASK_DESTROY, 0);
  task->active = 0;
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_EQ(FxSnd_LiveCount(), 0);
  auto flying = [] {
    int n = 0;
    for (RibbonRecord* c : Flights(TechThousandRay_WobbleUpdate)) n += c->moverData != nullptr;
    return n;
  };
  DWORD flown = 0;
  while (flying() == THOUSAND_RAY_COMETS && flown < 6000) {
    bench_.Step(dt());
    flown += dt();
  }
  // Set off at most a frame before the cut, every comet ends its flight, freeing its state, in
  // the same update once its 4100 ms have passed.
  EXPECT_EQ(flying(), 0);
  EXPECT_GE(flown + 2 * dt(), 4100u);
  EXPECT_LE(flown, 4100u + dt());
  bench_.Settle(1000, dt());
  EXPECT_TRUE(Flights(TechThousandRay_WobbleUpdate).empty());
}

TEST_P(ThousandRayTest, WithoutDirect3DTheSkyIsTheMovieAndTheFlightsOnlyCarryTheSounds) {
  if (threeD()) GTEST_SKIP() << "the two-dimensional path";
  ASSERT_TRUE(bench_.Place({1, 4}, {66, 68}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  bool followed = false;
  Vec3 last(0, 0, 0);  // the comet's position after the frame before
  RunWatching([&] {
    EXPECT_TRUE(Tasks(FxPrim_GridProc).empty());
    EXPECT_TRUE(Tasks(TechThousandRay_GlyphProc).empty());
    EXPECT_TRUE(Billboards(TechThousandRay_InRayUpdate).empty());
    EXPECT_TRUE(Billboards(TechThousandRay_GrowFlashUpdate).empty());
    EXPECT_TRUE(Flights(TechThousandRay_StrikeUpdate).empty());
    const TechThousandRayRecord* r = Record();
    if (r && r->step >= 8 && r->step <= 13) {
      EXPECT_TRUE(Tasks(FxPrim_LightningProc).empty()) << "step " << r->step;
      EXPECT_TRUE(Tasks(FxPrim_SphereProc).empty()) << "step " << r->step;
    }
    if (!r || !r->ribbonSound || !r->comets[5] || !r->cometSounds[5] || !r->cometSounds[5]->buffer3D) {
      last = Vec3(0, 0, 0);
      return;
    }
    Vec3 at;
    FxPrim_GetPosition(&at, r->comets[5]);
    // The effect's update places the sound before the comet's own update moves it.
    if (last.y != 0) {
      D3DVECTOR heard{};
      r->cometSounds[5]->buffer3D->GetPosition(&heard);
      EXPECT_NEAR(heard.x, last.x, 1e-3f);
      EXPECT_NEAR(heard.z, last.z, 1e-3f);
    }
    last = at;
    followed = followed || Vec3_Length(at - r->centre) > 50;
  });
  EXPECT_TRUE(followed) << "the comets fly without Direct3D too";
  EXPECT_TRUE(bench_.trace.ended);
}

TEST_P(ThousandRayTest, MissingFilesKeepTheStepsAndTheStrikes) {
  struct Seen {
    std::vector<testkit::BenchStepMark> steps;
    int damage;
  };
  Seen seen[2];
  for (int full = 0; full <= 1; ++full) {
    bench_.Close();
    OpenFast(full == 1);
    ASSERT_TRUE(bench_.Place({1, 4}, {66, 68}));
    ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
    bench_.RunToEnd(dt(), 30000);
    ASSERT_TRUE(bench_.trace.ended);
    seen[full] = {bench_.trace.steps, bench_.trace.CountSound("se934")};
    bench_.Settle(1000, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
  // The twelve strikes' and the ribbon's, tried whether or not the file is there.
  EXPECT_EQ(seen[1].damage, THOUSAND_RAY_STRIKES + 1);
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

TEST_P(ThousandRayTest, TheStormsBoltsStayInFrontOfTheEye) {
  if (!threeD()) GTEST_SKIP() << "glyphs are drawn with Direct3D";
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  Approach(8);
  std::vector<TaskSlot*> known;
  int moved = 0, glyphs = 0;
  while (bench_.task && Record()->step == 8) {
    const float eyeZ = EyeNow().z;  // where the update about to run reads the eye
    bench_.Step(dt());
    for (TaskSlot* t : Tasks(TechThousandRay_GlyphProc)) {
      if (std::find(known.begin(), known.end(), t) != known.end()) continue;
      known.push_back(t);
      const auto* g = reinterpret_cast<const TechThousandRayGlyphRecord*>(t->user);
      ++glyphs;
      EXPECT_GE(g->position.z, eyeZ + 1 - 1e-4f);
      moved += std::fabs(g->position.z - (eyeZ + 1)) < 1e-4f;
      const float s = g->halfSize;
      EXPECT_TRUE((s == 8 && g->lifetimeMs == 500) || (s == 14 && g->lifetimeMs == 800) ||
                  (s == 30 && g->lifetimeMs == 1000))
          << s << " " << g->lifetimeMs;
    }
    known.erase(std::remove_if(known.begin(), known.end(), [](TaskSlot* t) { return !t->active; }), known.end());
  }
  // Every small and big bolt is due within the storm; seeded, some fell behind the eye.
  EXPECT_GE(glyphs, 8);
  EXPECT_GT(moved, 0);
}

TEST_P(ThousandRayTest, OneTargetsStrikesLand28FromItAndBurstOnTheirPoints) {
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  ASSERT_NE(bench_.Start(kId, 0, true), nullptr);
  Approach(14);
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, bench_.targets.data(), 1);
  std::vector<Vec3> points;
  std::vector<DWORD> serials;  // of the creations seen, as two strikes may share a point
  auto note = [&](DWORD serial, const Vec3& s) {
    if (std::find(serials.begin(), serials.end(), serial) != serials.end()) return;
    serials.push_back(serial);
    points.push_back(s);
  };
  while (bench_.task && Record()->step == 14) {
    bench_.Step(dt());
    // With Direct3D the comets' target points; without, the 200 ms beams standing on them.
    for (RibbonRecord* s : Flights(TechThousandRay_StrikeUpdate)) note(s->headBillboard.serial, s->velocity);
    for (Billboard* b : Billboards(TechThousandRay_BeamUpdate))
      if (b->params.lifetimeMs == 200) note(b->serial, Vec3(b->params.position.x, c.y, b->params.position.z));
  }
  EXPECT_EQ(points.size(), (size_t)THOUSAND_RAY_STRIKES);
  for (const Vec3& s : points) {
    EXPECT_NEAR(std::hypot(s.x - c.x, s.z - c.z), 2.8f, 1e-4f);
    EXPECT_FLOAT_EQ(s.y, c.y);
  }
}

// ---- the parts, on the bench without the effect ----

class ThousandRayPartsTest : public ThousandRayTest {};

// The flights' one update of n ms is n / 10 slices of 10 ms and a remainder: the same as updates
// of those lengths one by one; a 10 ms update is a single step of the direction's length.
TEST_P(ThousandRayPartsTest, FlightsMoveIn10MsSlicesAndARemainder) {
  if (dt() != 16 || !threeD()) GTEST_SKIP() << "the flight law is the same on every path";
  TaskSlot task{};
  task.active = 1;
  const Vec3 start(0, 70, 0), g(-250, -330, -1047), d = Vec3_Normalize(g - start) + Vec3(1, 1, 0);
  struct Split {
    DWORD whole;
    std::vector<DWORD> parts;
  };
  const Split splits[] = {{10, {10}}, {16, {10, 6}}, {33, {10, 10, 10, 3}}, {20, {10, 10}}, {7, {7}}};
  for (const Split& sp : splits) {
    SCOPED_TRACE(sp.whole);
    RibbonRecord a{}, b{};
    RibbonRecord_Init(&a);
    a.start = a.head = start, a.velocity = g, a.acceleration = d;
    b = a;
    ASSERT_EQ(TechThousandRay_HomingUpdate(&task, &a, sp.whole), 1);
    for (DWORD p : sp.parts) TechThousandRay_HomingUpdate(&task, &b, p);
    EXPECT_EQ(a.head.x, b.head.x);
    EXPECT_EQ(a.head.y, b.head.y);
    EXPECT_EQ(a.acceleration.z, b.acceleration.z);
    // The comet's state: chaser, axis point and homing point in the same slices.
    WobbleState wa, wb;
    WobbleState_Init(&wa);
    wa.h = wa.a = wa.c = start;
    wa.e = Vec3_Normalize(g - start) + Vec3(3, 0, 3);
    wb = wa;
    RibbonRecord ca = a, cb = a;
    ca.head = cb.head = start, ca.acceleration = cb.acceleration = d;
    ca.moverData = &wa, cb.moverData = &wb;
    ASSERT_EQ(TechThousandRay_WobbleUpdate(&task, &ca, sp.whole), 1);
    for (DWORD p : sp.parts) TechThousandRay_WobbleUpdate(&task, &cb, p);
    EXPECT_EQ(ca.head.x, cb.head.x);
    EXPECT_EQ(ca.head.z, cb.head.z);
    EXPECT_EQ(wa.c.y, wb.c.y);
  }
  // 10 ms: the head moves by the (unnormalised) direction exactly, then turns toward g.
  RibbonRecord r{};
  RibbonRecord_Init(&r);
  r.start = r.head = start, r.velocity = g, r.acceleration = d;
  TechThousandRay_HomingUpdate(&task, &r, 10);
  EXPECT_FLOAT_EQ(r.head.x, start.x + d.x);
  EXPECT_FLOAT_EQ(r.head.y, start.y + d.y);
  EXPECT_NEAR(Vec3_Length(r.acceleration), 1.0f, 1e-6f);
  // The comet's head is its homing point displaced by the chaser's offset from the axis point.
  WobbleState w;
  WobbleState_Init(&w);
  w.h = w.a = w.c = start, w.e = Vec3(0, 0, 3);
  RibbonRecord c = r;
  c.head = start, c.acceleration = d, c.moverData = &w;
  TechThousandRay_WobbleUpdate(&task, &c, 10);
  const Vec3 want = w.h + (w.c - w.a);
  EXPECT_FLOAT_EQ(c.head.x, want.x);
  EXPECT_FLOAT_EQ(c.head.z, want.z);
  EXPECT_NEAR(w.c.z - w.a.z, 3 * 50 / 60.0f - Vec3_Normalize(g - start).z * 10 / 60.0f, 1e-5f);
  // Past 4100 ms, or without a state, the flight ends.
  task.elapsed = 4101;
  EXPECT_EQ(TechThousandRay_HomingUpdate(&task, &r, 16), 0);
  EXPECT_EQ(TechThousandRay_WobbleUpdate(&task, &c, 16), 0);
  task.elapsed = 0;
  c.moverData = nullptr;
  EXPECT_EQ(TechThousandRay_WobbleUpdate(&task, &c, 16), 0);
}

// A strike's comet falls 100 units a second; in the update that crosses the target point's
// height it bursts there (not beside it, whatever that height), and ends with its sounds in the
// next.
TEST_P(ThousandRayPartsTest, AStrikeBurstsOnItsPointAndEndsWithItsSoundsInTheNextUpdate) {
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  const testkit::EffectStageCounts before = bench_.stage.Counts();
  const Vec3 s(1.5f, 2.25f, -3), f = s + Vec3(2.8f, 10, -1.2f), d = Vec3_Normalize(s - f);
  TechThousandRay_StrikeBolt(f, s, d);
  if (!threeD()) {
    // At once: the burst, its sounds and a 200 ms beam standing on the point up to the height.
    EXPECT_EQ(bench_.trace.CountSound("se934"), 1);
    EXPECT_EQ(bench_.trace.CountSound("se062"), 1);
    const std::vector<Billboard*> beams = Billboards(TechThousandRay_BeamUpdate);
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_FLOAT_EQ(beams[0]->params.position.y, s.y + 5);
    EXPECT_FLOAT_EQ(beams[0]->params.height, 10);
    EXPECT_EQ(beams[0]->params.lifetimeMs, 200u);
    bench_.Settle(2500, dt());  // the burst's puffs last 1800 ms
    EXPECT_EQ(bench_.stage.Counts(), before);
    return;
  }
  ASSERT_EQ(Flights(TechThousandRay_StrikeUpdate).size(), 1u);
  RibbonRecord* comet = Flights(TechThousandRay_StrikeUpdate)[0];
  const int sprites = bench_.stage.Counts().sprites;
  int updates = 0;
  while (comet->head.y > s.y && updates < 100) {
    const Vec3 before = comet->head;
    bench_.Step(dt());
    ++updates;
    if (comet->head.y > s.y) {
      EXPECT_NEAR(Vec3_Length(comet->head - before), (float)dt() / 10, 1e-4f);
      EXPECT_EQ(bench_.stage.Counts().sprites, sprites);
    }
  }
  EXPECT_EQ(updates, (int)std::ceil(Vec3_Length(f - s) * 10 / (float)dt() - 1e-4f));
  EXPECT_NEAR(comet->head.x, s.x, 1e-4f);
  EXPECT_FLOAT_EQ(comet->head.y, s.y);
  EXPECT_NEAR(comet->head.z, s.z, 1e-4f);
  EXPECT_GT(bench_.stage.Counts().sprites, sprites) << "the burst's sprites";
  EXPECT_EQ(bench_.trace.CountSound("se934"), 0);
  bench_.Step(dt());
  EXPECT_EQ(bench_.trace.CountSound("se934"), 1);
  EXPECT_EQ(bench_.trace.CountSound("se062"), 1);
  bench_.Settle(2500, dt());
  EXPECT_TRUE(Flights(TechThousandRay_StrikeUpdate).empty());
  EXPECT_EQ(bench_.stage.Counts(), before);
}

TEST_P(ThousandRayPartsTest, TheBeamOpensWidensThenJumpsToFullAndNarrows) {
  struct Case {
    DWORD e, L;
    float width;
  };
  // L/8, L/2 and 3L/4 taken by shifts: 312, 1250 and 1875 of 2500; 25, 100 and 150 of 200.
  const Case cases[] = {{0, 2500, 0},      {156, 2500, 0.4f},     {312, 2500, 0.8f},  {1250, 2500, 0.90005f},
                        {1251, 2500, 0.9992f}, {1875, 2500, 0.5f}, {2500, 2500, 0},    {25, 200, 0.8f},
                        {100, 200, 0.9f},  {101, 200, 0.99f},     {150, 200, 0.5f}};
  for (const Case& c : cases)
    EXPECT_NEAR(TechThousandRay_BeamWidth(c.e, c.L), c.width, 1e-5f) << c.e << " of " << c.L;
  // So short a life has no eighth: no division by zero, a width in range.
  for (DWORD e = 0; e <= 7; ++e) {
    const float w = TechThousandRay_BeamWidth(e, 7);
    EXPECT_TRUE(std::isfinite(w) && w >= 0 && w <= 1) << e << ": " << w;
  }
  // On the bench: the width follows the law, the texture scrolls with Direct3D only, the beam
  // ends after its life.
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  TechThousandRay_SpawnBeam(200, Vec3(1, 0.5f, 2), 6, 8);
  std::vector<Billboard*> b = Billboards(TechThousandRay_BeamUpdate);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FLOAT_EQ(b[0]->params.position.y, 4.5f);
  bench_.Step(dt());
  EXPECT_FLOAT_EQ(b[0]->params.scale.x, TechThousandRay_BeamWidth(dt(), 200));
  EXPECT_FLOAT_EQ(b[0]->params.vTop, threeD() ? (float)dt() / 1000 : 0);
  EXPECT_FLOAT_EQ(b[0]->params.vBottom, threeD() ? 1 + (float)dt() / 1000 : 1);
  bench_.Settle(300, dt());
  EXPECT_TRUE(Billboards(TechThousandRay_BeamUpdate).empty());
}

TEST_P(ThousandRayPartsTest, RaysFlyIntoTheCentreAndTheFlashGrowsOverTheirLives) {
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  const Vec3 c(0, 70, 0);
  TechThousandRay_SpawnInRay(400, c, 20, 3);
  TechThousandRay_SpawnGrowFlash(400, c, Vec3(0, 0, 0), Vec3(20, 20, 20));
  const std::vector<Billboard*> rays = Billboards(TechThousandRay_InRayUpdate);
  const std::vector<Billboard*> flashes = Billboards(TechThousandRay_GrowFlashUpdate);
  ASSERT_EQ(rays.size(), 1u);
  ASSERT_EQ(flashes.size(), 1u);
  const Vec3 start = rays[0]->params.position;
  EXPECT_NEAR(Vec3_Length(start - c), 20, 1e-3f);
  EXPECT_FLOAT_EQ(rays[0]->params.scale.y, 3);
  DWORD e = 0;
  for (int k = 0; k < 3; ++k) {
    bench_.Step(100);
    e += 100;
    const float t = (float)e / 400;
    const Vec3 want = start + (c - start) * t;
    EXPECT_NEAR(rays[0]->params.position.x, want.x, 1e-4f);
    EXPECT_NEAR(rays[0]->params.position.y, want.y, 1e-4f);
    EXPECT_NEAR(flashes[0]->params.scale.x, 20 * t, 1e-4f);
    EXPECT_FLOAT_EQ(flashes[0]->params.position.y, 70);
  }
  bench_.Step(100);  // at its lifetime: still there
  EXPECT_EQ(Billboards(TechThousandRay_InRayUpdate).size(), 1u);
  bench_.Step(16);
  EXPECT_TRUE(Billboards(TechThousandRay_InRayUpdate).empty());
  EXPECT_TRUE(Billboards(TechThousandRay_GrowFlashUpdate).empty());
}

TEST_P(ThousandRayPartsTest, BurstSpheresSwellOnlyWithDirect3D) {
  ASSERT_TRUE(bench_.Place({1, 4}, {66}));
  TaskSlot* t = TechThousandRay_SpawnBurstSphere(2000, Vec3(1, 0, 2), 0.4f, 0xFF3333CC);
  if (!threeD()) {
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(Tasks(FxPrim_SphereProc).empty());
    return;
  }
  ASSERT_NE(t, nullptr);
  const SphereRecord* s = reinterpret_cast<const SphereRecord*>(t->user);
  const auto* d = static_cast<const StagedSphereData*>(s->params.user);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->stage1Ms, 1000u);
  EXPECT_EQ(d->stage3Ms, 1000u);
  EXPECT_FLOAT_EQ(d->scale1, 8);
  EXPECT_FLOAT_EQ(d->scale2, 10);
  EXPECT_EQ(d->sphereFlags, (DWORD)FX_SPHERE_FADE);
  EXPECT_EQ(s->params.colour, 0xFF3333CCu);
  bench_.Step(500);
  EXPECT_NEAR(s->params.scale.x, 0.1f + 7.9f * 0.5f, 1e-4f);
  bench_.Settle(1600, 100);
  EXPECT_TRUE(Tasks(FxPrim_SphereProc).empty());
}

INSTANTIATE_BENCH_PATHS(ThousandRayTest);
INSTANTIATE_BENCH_PATHS(ThousandRayPartsTest);

// ---- glyphs: their fade, their end in the draw message, their pictures on 1 and 4 threads ----

class ThousandRayGlyphTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  bool open_ = false;
  void Open(int threads) {
    testkit::TechniqueBenchOptions o;
    o.stage.threads = threads;
    o.stage.fill = true;  // the glyphs are read off the screen
    open_ = true;
    ASSERT_TRUE(bench_.Open(o));
  }
  void Close() {
    if (open_) bench_.Close();
    open_ = false;
  }
  void TearDown() override { Close(); }
  // The draw pass of the task pool alone, over a cleared frame.
  std::vector<uint32_t> Frame() { return DrawnFrame(bench_.stage, Task_DrawAll); }
};

TEST_F(ThousandRayGlyphTest, AGlyphFadesFlatInItsPlaneAndEndsInTheDrawAfterItsLife) {
  TechThousandRayGlyphRecord g;
  TechThousandRayGlyphRecord_Init(&g);
  g.lifetimeMs = 400, g.halfSize = 8;
  struct Case {
    DWORD elapsed, alpha;
  };
  for (const Case& c : {Case{0, 255}, Case{100, 191}, Case{200, 127}, Case{399, 0}, Case{400, 0}}) {
    D3DLVERTEX v[4];
    TechThousandRay_BuildGlyph(v, &g, c.elapsed);
    EXPECT_EQ(v[0].color, c.alpha << 24 | 0xFFFFFFu) << c.elapsed;
    EXPECT_EQ(v[3].color, v[0].color);
  }
  D3DLVERTEX v[4];
  TechThousandRay_BuildGlyph(v, &g, 0);
  const float want[4][5] = {{-8, 0, -8, 0, 0}, {8, 0, -8, 1, 0}, {-8, 0, 8, 0, 1}, {8, 0, 8, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]);
    EXPECT_EQ(v[i].y, want[i][1]);
    EXPECT_EQ(v[i].z, want[i][2]);
    EXPECT_EQ(v[i].tu, want[i][3]);
    EXPECT_EQ(v[i].tv, want[i][4]);
  }

  Open(1);
  const int surfaces = bench_.stage.Counts().surfaces;
  TaskSlot* t = TechThousandRay_SpawnGlyph(100, Vec3(0, 0, 0), 2);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(reinterpret_cast<TechThousandRayGlyphRecord*>(t->user)->texture, nullptr);
  Task_UpdateAll(101);
  EXPECT_TRUE(t->active && t->proc == TechThousandRay_GlyphProc) << "updates never end it";
  Frame();
  EXPECT_FALSE(t->active && t->proc == TechThousandRay_GlyphProc);
  EXPECT_EQ(bench_.stage.Counts().surfaces, surfaces);
}

TEST_F(ThousandRayGlyphTest, GlyphsAreTheSameOnOneAndFourThreadsAndGiveTheStatesBack) {
  std::vector<uint32_t> frames[2];
  for (int i = 0; i < 2; ++i) {
    Open(i == 0 ? 1 : 4);
    // Seen from below, as the storm's camera sees them.
    const Vec3 at(7, 1, -5), eye = at + Vec3(0, -12, -30), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    TaskSlot* young = TechThousandRay_SpawnGlyph(1000, at, 2);
    TaskSlot* old = TechThousandRay_SpawnGlyph(1000, at + Vec3(1.5f, 0.5f, 0), 3);
    ASSERT_TRUE(young && old);
    old->elapsed = 700;
    D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    frames[i] = Frame();
    DWORD lighting = 0, zTest = 0;
    int lit = 0;
    for (uint32_t p : frames[i]) lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 200);
    // Task_DrawAll turns lighting off at its end: a second glyph draw alone shows it given back.
    D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    D3D_BeginScene();
    young->proc(young, TASK_DRAW, 0);
    D3D_EndScene();
    D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
    D3D_GetRenderState(D3DRENDERSTATE_ZENABLE, &zTest);
    EXPECT_EQ(lighting, 1u);
    EXPECT_EQ(zTest, 1u);
    Close();
  }
  EXPECT_TRUE(frames[0] == frames[1]);
}

}  // namespace

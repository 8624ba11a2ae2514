// The effects the battle starts itself on the bench: the domes of 200 along the side given, the
// flights of 201 and its aim, the ring of 203 and its unit's vanishing, each score's length and
// what it leaves, in both paths.
#include "effects/techniques/direct_effects.h"
#include "effects/toolkit/fx_prim.h"
#include "tests/techniques/technique_fixture.h"

namespace {

using DirectEffectTest = TechniqueTest;

// Steps a directly started effect to its end: the totals at which each step began and the end.
struct DirectRun {
  // Entry k is the total at the end of the update in which the k-th step was first seen; entry 0
  // is the start itself.
  std::vector<DWORD> stepStarts;
  // Stays 0 when the effect outlives the 20 second limit, which then fails the lower bound in
  // ExpectSteps.
  DWORD endMs = 0;
};
// Steps the bench and compares the effect's step number before and after each update. The effect's
// record has to begin with its EffectTiming, as the user data is read as one. The check gets the
// step before the update and the timing after it, and is not called for the update that ends the
// effect.
template <class Check>
DirectRun RunDirect(testkit::TechniqueBench& bench, TaskSlot* task, EffectFrameProc proc, DWORD dt, Check check) {
  DirectRun run;
  run.stepStarts.push_back(0);
  DWORD lastStep = 0;
  for (DWORD ms = 0; ms < 20000; ms += dt) {
    const auto* timing = reinterpret_cast<const EffectTiming*>(task->user);
    const DWORD before = timing->step;
    bench.Step(dt);
    // Tested before user is read again, since the record is no longer the effect's once its slot
    // is idle or has another proc.
    if (!task->active || task->proc != proc) {
      run.endMs = ms + dt;
      break;
    }
    timing = reinterpret_cast<const EffectTiming*>(task->user);
    // One update adds at most one entry, so passing two steps at once leaves the list short and
    // ExpectSteps reports the count.
    if (timing->step != lastStep) run.stepStarts.push_back(ms + dt), lastStep = timing->step;
    check(before, timing);
  }
  return run;
}

// A step may not start early, but each one passed may add up to a frame of delay, with one frame
// more to spare. For durations 0, 2200, 1200 and 500, step 2 must start between 2200 and 2200 + 3
// dt, and the end lie between 3900 and 3900 + 5 dt.
void ExpectSteps(const DirectRun& run, const std::vector<DWORD>& durations, DWORD dt) {
  // Guards the indexing below. A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(run.stepStarts.size(), durations.size());
  DWORD sum = 0;
  for (size_t k = 1; k < durations.size(); ++k) {
    sum += durations[k - 1];
    EXPECT_GE(run.stepStarts[k], sum) << "step " << k;
    EXPECT_LE(run.stepStarts[k], sum + (k + 1) * dt) << "step " << k;
  }
  sum += durations.back();
  EXPECT_GE(run.endMs, sum);
  EXPECT_LE(run.endMs, sum + (durations.size() + 1) * dt);
}

// The counts of the stage before a direct start, for the leak check.
testkit::EffectStageCounts g_before;

// The caller has to fill g_before after placing its units and before starting the effect, so that
// the units count on both sides and anything extra belongs to the effect. At least one frame must
// have been stepped, as the last one's colour is read.
void ExpectSettled(testkit::TechniqueBench& bench, DWORD dt) {
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_TRUE(bench.trace.impacts.empty());
  for (float c : bench.trace.frames.back().colour) EXPECT_FLOAT_EQ(c, 1.0f);
  // Particles and sounds may outlast the effect's task, so they get 2600 ms to run out before the
  // counts are compared.
  bench.Settle(2600, dt);
  const testkit::EffectStageCounts now = bench.stage.Counts();
  EXPECT_EQ(now.tasks, g_before.tasks);
  EXPECT_EQ(now.sprites, g_before.sprites);
  EXPECT_EQ(now.surfaces, g_before.surfaces);
  EXPECT_EQ(now.soundSlots, g_before.soundSlots);
}

TEST_P(DirectEffectTest, DomesAndRingsOf200TurnAlongTheSideGiven) {
  for (float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side);
    ASSERT_TRUE(bench_.Place({1}, {2, 3, 4}));
    g_before = bench_.stage.Counts();
    TaskSlot* task = Tech200_Start(bench_.targets.data(), 3, Vec3(side, 0, 0));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Tech200_Start(bench_.targets.data(), 3, Vec3(side, 0, 0)), nullptr) << "refused while one runs";
    int spheres = 0;
    const DirectRun run = RunDirect(bench_, task, Tech200_Frame, dt(), [&](DWORD before, const EffectTiming* t) {
      // Looks once, at the update that goes from step 1 to step 2; counting on every frame would
      // add the same domes again and again.
      if (before != 1 || t->step != 2) return;
      for (int i = 0; i < TASK_POOL_SIZE; ++i)
        if (g_TaskPool[i].active && g_TaskPool[i].proc == FxPrim_SphereProc && g_TaskPool[i].user) {
          const auto* s = reinterpret_cast<const SphereRecord*>(g_TaskPool[i].user);
          EXPECT_FLOAT_EQ(s->params.direction.x, side);
          ++spheres;
        }
    });
    // Two domes on each target with Direct3D, none without.
    EXPECT_EQ(spheres, threeD() ? 6 : 0);
    ExpectSteps(run, {0, 2200, 1200, 500}, dt());
    ExpectSettled(bench_, dt());
  }
}

TEST_P(DirectEffectTest, LightsOf201FlyToTheAimAndTheStepLastsTheLongestFlight) {
  struct Case {
    int receiver;
    float lift;
  };
  // The height of the aim above the receiver depends on the unit: 2.0 for unit 68, 0.4 for unit 1.
  for (const Case& c : {Case{68, 2.0f}, Case{1, 0.4f}}) {
    SCOPED_TRACE(c.receiver);
    ASSERT_TRUE(bench_.Place({c.receiver}, {2, 3}));
    const Vec3 aim = Tech_UnitPosition(bench_.casters[0]) + Vec3(0, c.lift, 0);
    // The second target stands 0.5 below its flight's end: the shortest flight, 60 ms.
    bench_.targets[1]->SetPosition(aim - Vec3(0, 2.5f, 0));
    g_before = bench_.stage.Counts();
    TaskSlot* task = Tech201_Start(bench_.targets.data(), 2, bench_.casters[0]);
    ASSERT_NE(task, nullptr);
    auto* r = reinterpret_cast<Tech201Record*>(task->user);
    EXPECT_FLOAT_EQ(r->aim.y, aim.y);
    DWORD longest = 0, flight1 = 0;
    bool checked = false;
    const DirectRun run = RunDirect(bench_, task, Tech201_Frame, dt(), [&](DWORD, const EffectTiming* t) {
      // The timing sits at the start of the record, so its pointer is also the record's.
      const auto* rec = reinterpret_cast<const Tech201Record*>(t);
      if (t->step == 2) {
        // Copied out while step 2 runs, because the record cannot be read after the effect has
        // ended. The longest flight then serves as the expected length of this step.
        longest = rec->longestFlight, flight1 = rec->flightMs[1];
        // The early light waits at the aim at full alpha.
        if (t->stepMs > 60 && rec->lights[1]) {
          Vec3 p;
          rec->lights[1]->GetPosition(&p);
          EXPECT_NEAR(Vec3_Length(p - aim), 0, 1e-3f);
          EXPECT_EQ(rec->lights[1]->GetAlpha(), 255);
          checked = true;
        }
      }
    });
    EXPECT_EQ(flight1, 60u);
    // The checks above are skipped if the light is missing or the step is too short, so this makes
    // sure they ran.
    EXPECT_TRUE(checked);
    ExpectSteps(run, {0, 2400, longest, 2000, 500}, dt());
    ExpectSettled(bench_, dt());
  }
}

TEST_P(DirectEffectTest, AStartOf201WithoutUnitsCentresOnTheAim) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  g_before = bench_.stage.Counts();
  // With no targets there are no positions to average, and the aim itself has to stand in as the
  // centre.
  TaskSlot* task = Tech201_Start(nullptr, 0, bench_.casters[0]);
  ASSERT_NE(task, nullptr);
  const auto* r = reinterpret_cast<const Tech201Record*>(task->user);
  EXPECT_FLOAT_EQ(r->centre.x, r->aim.x);
  EXPECT_FLOAT_EQ(r->centre.y, r->aim.y);
  RunDirect(bench_, task, Tech201_Frame, dt(), [](DWORD, const EffectTiming*) {});
  ExpectSettled(bench_, dt());
}

TEST_P(DirectEffectTest, TheRingOf203SpiralsInWhileItsUnitVanishesAndReturns) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  ISprite* unit = bench_.targets[0];
  g_before = bench_.stage.Counts();
  TaskSlot* task = TechUnitRing_Start(unit);
  ASSERT_NE(task, nullptr);
  bench_.Step(dt());
  auto* r = reinterpret_cast<TechUnitRingRecord*>(task->user);
  // At 0 ms only the first light of each arm has started; the last starts at 900 and is at the
  // centre at 2900.
  TechUnitRing_UpdateRing(r, 0, 2000);
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 16; ++j) {
      ASSERT_NE(r->lights[k][j], nullptr);
      EXPECT_EQ(r->lights[k][j]->GetAlpha(), 0) << k << " " << j;
    }
  TechUnitRing_UpdateRing(r, 1100, 2000);
  EXPECT_GT(r->lights[0][15]->GetAlpha(), 0);
  TechUnitRing_UpdateRing(r, 900, 2000);
  EXPECT_EQ(r->lights[0][15]->GetAlpha(), 0);
  TechUnitRing_UpdateRing(r, 2900, 2000);
  Vec3 p;
  r->lights[3][15]->GetPosition(&p);
  EXPECT_NEAR(Vec3_Length(p - r->centre), 0, 1e-4f);
  // The last light arrives with 2 x 240 / 17 = 28.2, cut down to 28, so it is dim but not gone at
  // the centre.
  EXPECT_EQ(r->lights[3][15]->GetAlpha(), (int)(2 * 240.0f / 17.0f));
  int lowest = 255;
  // The totals count from here, one update after the start.
  const DirectRun run = RunDirect(bench_, task, TechUnitRing_Frame, dt(), [&](DWORD, const EffectTiming* t) {
    // Samples the unit once its fade should be well under way. Starting from 255, lowest also
    // fails the check below if no frame was sampled.
    if (t->step == 1 && t->stepMs > 2000 + dt()) lowest = std::min(lowest, unit->GetAlpha());
  });
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(unit->GetAlpha(), 255);
  ExpectSteps(run, {0, 4500, 1000, 2000, 500}, dt());
  ExpectSettled(bench_, dt());
}

INSTANTIATE_BENCH_PATHS(DirectEffectTest);

}  // namespace

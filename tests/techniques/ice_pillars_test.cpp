// The ice pillars and the three ice-pillar techniques on the bench: how a pillar grows and ends,
// the trail's and the field's hits and pillars, the prison's twelve ticks, in both paths.
#include "effects/techniques/ice_pillars.h"
#include "effects/toolkit/fx_prim.h"
#include "tests/techniques/technique_fixture.h"

namespace {

// Lets every pillar and what it left run out.
void RunOut(testkit::TechniqueBench& bench, DWORD dt) {
  // The loop stops once no pillar lives, with 1000 steps as a bound, so a pillar that never ends
  // cannot hang the test. The 2600 ms after it are for the shards and puffs, which LivePillars
  // does not list.
  for (int i = 0; i < 1000 && !LivePillars().empty(); ++i) bench.Step(dt);
  bench.Settle(2600, dt);
}

// Expected length of a travel step: distance times perUnit in ms, cut to whole ms and never under
// 30. At 60 ms a unit, 10 units give 600, while 0.3 units give 18, raised to 30.
DWORD TravelMs(float distance, float perUnit) {
  const DWORD t = (DWORD)(distance * perUnit);
  return t < 30 ? 30 : t;
}

using IcePillarTest = TechniqueTest;

TEST_P(IcePillarTest, GrowthStopsWithinATenthOfTheMaximumAndStays) {
  if (!threeD()) GTEST_SKIP() << "pillars are Direct3D primitives";
  struct Case {
    const char* name;
    PillarPreset preset;
    DWORD dt;
    float exactY;  // 0: pulled back somewhere in [1.0, 1.1) of the maximum
  };
  // The exact heights fit a start at 1 and a growth per second: 62.5 over 16 ms adds 1.0 and lands
  // on 2.0, and 200 adds 3.2 for 4.2, still under 1.1 * 4.1 = 4.51. At 33 ms the same rate adds
  // 6.6, far past 4.4, so only the range can be checked.
  const Case cases[] = {
      {"lands on the maximum", {Vec3(0, 62.5f, 0), Vec3(1, 2, 1), 0.04f, 0}, 16, 2.0f},
      {"lands inside the tenth", {Vec3(0, 200, 0), Vec3(1, 4.1f, 1), 0.04f, 0}, 16, 4.2f},
      {"overshoots and is pulled back", {Vec3(50, 200, 50), Vec3(1.5f, 4, 1.5f), 0.04f, 0}, 33, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fx_IcePillar(7, 0, -5, 0, 1, 0, 400, &c.preset, 0);
    std::vector<SphereRecord*> p = LivePillars();
    ASSERT_EQ(p.size(), 1u);
    // Three frames are enough for each case to reach its maximum. The height found then is the one
    // that must not move any more.
    for (int i = 0; i < 3; ++i) bench_.Step(c.dt);
    const float y = p[0]->params.scale.y;
    if (c.exactY) {
      EXPECT_NEAR(y, c.exactY, 1e-4f);
    }
    EXPECT_GE(y, c.preset.maxSize.y - 1e-4f);
    EXPECT_LT(y, 1.1f * c.preset.maxSize.y);
    for (int i = 0; i < 5; ++i) bench_.Step(c.dt);
    EXPECT_FLOAT_EQ(p[0]->params.scale.y, y);
    // Each case expects exactly one live pillar after its own start, so the previous one has to be
    // gone first.
    RunOut(bench_, dt());
  }
}

TEST_P(IcePillarTest, ScrollZeroKeepsTextureAndAlphaAndTheScrollFadesTheFoot) {
  if (!threeD()) GTEST_SKIP() << "pillars are Direct3D primitives";
  for (float scroll : {0.0f, 0.04f}) {
    SCOPED_TRACE(scroll);
    const PillarPreset preset = {Vec3(50, 200, 50), Vec3(2, 6, 2), scroll, 0};
    Fx_IcePillar(7, 0, -5, 0, 1, 0, 400, &preset, 0);
    std::vector<SphereRecord*> p = LivePillars();
    ASSERT_EQ(p.size(), 1u);
    // Copies the vertices out of the buffer, since later frames may rewrite it in place. The
    // vertex count comes from the byte size that Lock returns.
    auto read = [&] {
      void* data = nullptr;
      DWORD size = 0;
      EXPECT_TRUE(SUCCEEDED(p[0]->vb->Lock(0, &data, &size)));
      std::vector<D3DLVERTEX> v(static_cast<D3DLVERTEX*>(data), static_cast<D3DLVERTEX*>(data) + size / sizeof(D3DLVERTEX));
      p[0]->vb->Unlock();
      return v;
    };
    // Read before the first step, so the six frames that follow account for the whole scroll: at
    // 16 ms and 0.04 a second, 96 ms move tv by 0.00384.
    const std::vector<D3DLVERTEX> before = read();
    for (int i = 0; i < 6; ++i) bench_.Step(dt());
    const std::vector<D3DLVERTEX> after = read();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (scroll == 0) {
        EXPECT_FLOAT_EQ(after[i].tv, before[i].tv);
        EXPECT_EQ(after[i].color, before[i].color);
      } else {
        EXPECT_NEAR(after[i].tv - before[i].tv, 6 * dt() * scroll / 1000.0f, 1e-4f);
        // The expected opacity rises with the vertex's own height: none at y = -0.39 and below,
        // full (0xCC, 204) from 0.61 up. At y = 0 it is 0.39 * 204 = 79.56, cut to 79.
        float k = after[i].y + 0.39f;
        k = k > 1 ? 1 : k < 0 ? 0 : k;
        EXPECT_EQ(after[i].color >> 24, (DWORD)(k * 0xCC)) << "vertex " << i;
        EXPECT_EQ(after[i].color & 0xFFFFFF, 0xFFFFFFu);
      }
    }
    RunOut(bench_, dt());
  }
}

TEST_P(IcePillarTest, TheEndShattersWithSoundsByFlagAndHeight) {
  if (!threeD()) GTEST_SKIP() << "pillars are Direct3D primitives";
  struct Case {
    bool rock;
    DWORD flag;
    const PillarPreset* preset;
    std::vector<std::string> sounds;
  };
  // The flag puts one more sound in front, and the large preset brings its own pair whatever the
  // flag. With the medium preset and no flag the end is silent. The order within a list counts, as
  // whole vectors are compared.
  const Case cases[] = {
      {false, 0, &g_PillarPresetM, {}},
      {false, 1, &g_PillarPresetM, {"se093"}},
      {false, 0, &g_PillarPresetL, {"se050", "se093"}},
      {false, 1, &g_PillarPresetL, {"se112", "se050", "se093"}},
      {true, 0, &g_PillarPresetM, {}},
      {true, 1, &g_PillarPresetM, {"se061"}},
      {true, 0, &g_PillarPresetL, {"se060", "se061"}},
      {true, 1, &g_PillarPresetL, {"se062", "se060", "se061"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rock ? "rock" : "ice") + " flag " + std::to_string(c.flag) + " max " +
                 std::to_string(c.preset->maxSize.y));
    (c.rock ? Fx_RockPillar : Fx_IcePillar)(7, 0, -5, 0, 1, 0, 300, c.preset, c.flag);
    ASSERT_EQ(LivePillars().size(), 1u);
    // Both counts are taken after the pillar is made, so that only what its end adds is compared.
    const size_t before = bench_.trace.sounds.size();
    const DWORD shardsBefore = FxPrim_CountTriangles();
    // The pillar lives 300 ms and may end up to a frame late: at 16 ms the loop allows 20 steps,
    // 320 ms. It stops on the frame in which the pillar goes.
    for (DWORD t = 0; t <= 300 + dt() && !LivePillars().empty(); t += dt()) bench_.Step(dt());
    EXPECT_TRUE(LivePillars().empty());
    std::vector<std::string> played;
    for (size_t i = before; i < bench_.trace.sounds.size(); ++i)
      if (!bench_.trace.sounds[i].name.empty() && bench_.trace.sounds[i].event == 0)
        played.push_back(bench_.trace.sounds[i].name);
    EXPECT_EQ(played, c.sounds);
    // The pillar broke into flying shards.
    EXPECT_GT(FxPrim_CountTriangles(), shardsBefore);
    RunOut(bench_, dt());
  }
}

INSTANTIATE_BENCH_PATHS(IcePillarTest);

using IceTrailTest = TechniqueTest;

TEST_P(IceTrailTest, TwoHitsAndTheScoreWithTheTravelOfTheDistance) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  // Measured before the start, from the units' placed positions; the score below uses it twice.
  // For 10 units, step 3 lasts 600 ms and step 5 lasts 2100.
  const DWORD travel =
      TravelMs(Vec3_Length(Tech_UnitPosition(bench_.targets[0]) - Tech_UnitPosition(bench_.casters[0])), 60);
  ASSERT_NE(bench_.Start(3), nullptr);
  bench_.RunToEnd(dt());
  EXPECT_EQ(bench_.trace.impacts.size(), 2u);
  for (const testkit::BenchImpact& i : bench_.trace.impacts) EXPECT_EQ(i.step, 4u);
  EXPECT_EQ(bench_.trace.SoundsInStep(0), (std::vector<std::string>{"c27", "se075"}));
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1}));
  CheckScore({0, 800, 1400, (int)travel, 150, (int)travel + 1500, 500});
}

TEST_P(IceTrailTest, UnitsCloseTogetherTravelThirtyMillisecondsWithoutATravellingPillar) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  const Vec3 c = Tech_UnitPosition(bench_.casters[0]);
  // 0.3 units at 60 ms each would be 18 ms, so the lower limit of 30 decides the travel time.
  bench_.targets[0]->SetPosition(c + Vec3(0.3f, 0, 0));
  ASSERT_NE(bench_.Start(3), nullptr);
  RunToStep(4);
  // The travel is step 3, so its length is the gap between the start marks of steps 3 and 4. Steps
  // change only on a frame, hence the slack of two frames above 30 ms.
  const testkit::BenchStepMark* travel = bench_.trace.Step(3);
  const testkit::BenchStepMark* next = bench_.trace.Step(4);
  ASSERT_TRUE(travel && next);
  EXPECT_GE(next->startMs - travel->startMs, 30u);
  EXPECT_LE(next->startMs - travel->startMs, 30u + 2 * dt());
  EXPECT_TRUE(LivePillars().empty());
  EXPECT_EQ(bench_.trace.CountSound("se052"), 0);
  bench_.RunToEnd(dt());
  EXPECT_EQ(bench_.trace.impacts.size(), 2u);
}

INSTANTIATE_BENCH_PATHS(IceTrailTest);

using IceFieldTest = TechniqueTest;

TEST_P(IceFieldTest, SixHitsPerTargetAndRingsOfTenAndFifteen) {
  for (int n : {1, 3, 16}) {
    SCOPED_TRACE(n);
    std::vector<int> targets(n, 2);
    ASSERT_TRUE(bench_.Place({1}, targets));
    Vec3 centre;
    float radius;
    Fx_GetGroupCenter(&centre, &radius, bench_.targets.data(), n);
    // Read before the start, because the toggle outlives each run and decides which ring pillars
    // sound. From 0, pillars 1, 3 and so on to 25 play, 13 in all; from 1, the even ones, 12.
    const int toggle = g_IceFieldSoundToggle;
    ASSERT_NE(bench_.Start(10), nullptr);
    // By step 5 both rings are complete, and the pillars from step 3 have not yet run out.
    RunToStep(5);
    if (threeD()) {
      // The three large pillars of step 3 and the two rings still stand.
      int inner = 0, outer = 0, big = 0;
      for (SphereRecord* p : LivePillars()) {
        // Pillars are sorted by horizontal distance from the group's centre, so the height is
        // dropped. A radius that fits no group fails the test.
        Vec3 d = p->params.position - centre;
        d.y = 0;
        const float r = Vec3_Length(d);
        if (r < 0.01f) ++big;
        else if (std::fabs(r - 2.6f) < 1e-3f) ++inner;
        else if (std::fabs(r - 3.9f) < 1e-3f) ++outer;
        else ADD_FAILURE() << "a pillar at radius " << r;
      }
      EXPECT_EQ(big, 3);
      EXPECT_EQ(inner, 10);
      EXPECT_EQ(outer, 15);
    }
    // 25 ring pillars flip the toggle an odd number of times: it carries over to the next use.
    EXPECT_EQ(g_IceFieldSoundToggle, toggle ^ 1);
    bench_.RunToEnd(dt());
    // One hit per target in step 3 and five in step 4: three targets take 3 + 15 = 18.
    ASSERT_EQ(bench_.trace.impacts.size(), (size_t)(6 * n));
    EXPECT_EQ(ImpactsInStep(3).size(), (size_t)n);
    EXPECT_EQ(ImpactsInStep(4).size(), (size_t)(5 * n));
    // Three from the large pillars, then every second ring pillar.
    EXPECT_EQ(bench_.trace.CountSound("se052"), 3 + (toggle ? 12 : 13));
    EXPECT_EQ(LabelStarts("DAMAGE", true), std::vector<int>(n, 1));
    bench_.Settle(2600, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(IceFieldTest, TheScoreWithTheLightsFlight) {
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  Vec3 centre;
  float radius;
  Fx_GetGroupCenter(&centre, &radius, bench_.targets.data(), 2);
  // The light flies from the caster to the centre of the group, not to a single target, at 30 ms a
  // unit: 10 units take 300 ms.
  const DWORD travel = TravelMs(Vec3_Length(centre - Tech_UnitPosition(bench_.casters[0])), 30);
  ASSERT_NE(bench_.Start(10), nullptr);
  bench_.RunToEnd(dt());
  EXPECT_EQ(bench_.trace.SoundsInStep(0), (std::vector<std::string>{"se071", "c32"}));
  CheckScore({0, 2000, (int)travel, 150, 150, 2000, 500});
}

INSTANTIATE_BENCH_PATHS(IceFieldTest);

using IceWallUnitTest = TechniqueTest;

TEST_P(IceWallUnitTest, TwelveTicksThenTheColourBackWithoutHitsOrLabels) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  const std::string label = bench_.targets[0]->GetAnimName();
  // Taken before the start, so that the last check can show that the stage holds just what it held
  // before.
  const testkit::EffectStageCounts before = bench_.stage.Counts();
  TaskSlot* task = TechIceWallUnit_Start(bench_.targets[0]);
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(Fx_IsRunning());
  EXPECT_EQ(TechIceWallUnit_Start(bench_.targets[0]), nullptr) << "refused while an effect runs";
  std::vector<DWORD> stepStarts = {0};
  DWORD ms = 0, lastStep = 0;
  size_t maxPillars = 0;
  // The slot is tested by its proc as well as its active flag, since a freed slot can be taken by
  // another task. The 10000 ms only bound a run that never ends.
  while (task->active && task->proc == TechIceWallUnit_Frame && ms < 10000) {
    bench_.Step(dt());
    ms += dt();
    maxPillars = std::max(maxPillars, LivePillars().size());
    // Tested again after the step, because the effect may have ended in it and user would then no
    // longer hold this record.
    if (!task->active || task->proc != TechIceWallUnit_Frame) break;
    const auto* r = reinterpret_cast<IceWallUnitRecord*>(task->user);
    if (r->step != lastStep) stepStarts.push_back(ms), lastStep = r->step;
  }
  // Steps 0 to 3 were each seen at a frame's end; the indexing below relies on these four entries.
  ASSERT_EQ(stepStarts.size(), 4u);
  EXPECT_LE(stepStarts[1], dt());
  EXPECT_GE(stepStarts[2], 600u);
  EXPECT_LE(stepStarts[2], 600u + 2 * dt());
  // Step 2, which holds the ticks, has only a lower limit of 1800 ms; the steps before and after
  // it are also held to within two frames.
  EXPECT_GE(stepStarts[3], stepStarts[2] + 1800);
  EXPECT_GE(ms, stepStarts[3] + 500);
  EXPECT_LE(ms, stepStarts[3] + 500 + 2 * dt());
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_TRUE(bench_.trace.impacts.empty());
  // One a tick, and the three tallest pillars (scale above 10) at their end.
  EXPECT_EQ(bench_.trace.CountSound("se050"), threeD() ? 15 : 12);
  // All twelve pillars stand together at the peak. Without Direct3D none is made, which is also
  // why the three closing sounds are missing there.
  EXPECT_EQ(maxPillars, threeD() ? 12u : 0u);
  EXPECT_EQ(label, bench_.targets[0]->GetAnimName());
  bench_.Settle(2600, dt());
  EXPECT_TRUE(bench_.stage.Counts() == before);
}

INSTANTIATE_BENCH_PATHS(IceWallUnitTest);

}  // namespace

// Thunderstorm and crimson burst on the bench: the storm's hits and reactions on every target,
// its sparser two-dimensional form, the caster's class; the caster's journey and the two bursts.
#include "tests/techniques/technique_fixture.h"

#include <strings.h>

namespace {

using ThunderstormTest = TechniqueTest;

// Explosions are counted by their sounds, summed over the four names, so sprites that are still
// showing cannot be counted twice.
int Explosions(const testkit::BenchTrace& t) {
  int n = 0;
  for (const char* s : {"se062", "se063", "se064", "se065"}) n += t.CountSound(s);
  return n;
}

TEST_P(ThunderstormTest, HitsEveryQuarterSecondAndEveryTargetReactsOnce) {
  ASSERT_TRUE(bench_.Place({1}, {2, 3, 5}));
  ASSERT_NE(bench_.Start(5), nullptr);
  bench_.RunToEnd(dt());
  // Six impacts for three targets: the storm reports one per hit, not one per target. The sixth is
  // due at 1644 ms and a seventh would fit at 1918 ms, inside the 2420 ms step, so the number is a
  // limit of its own and not the step's length.
  const std::vector<DWORD> hits = ImpactsInStep(3);
  ASSERT_EQ(hits.size(), 6u);
  // Each hit falls in the first frame at or after its multiple of 274 ms, so lateness must not add
  // up: at 33 ms frames the third lies from 822 up to, but not including, 855.
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_GE(hits[i], 274 * (i + 1));
    EXPECT_LT(hits[i], 274 * (i + 1) + dt());
  }
  // Six hits, yet each target enters "DAMAGE" once, so later hits must not restart the label.
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(bench_.trace.CountSound("se078"), 6);  // the six thunderbolts
  EXPECT_EQ(bench_.trace.CountSound("se077"), 1);
  EXPECT_EQ(bench_.trace.SoundsInStep(0), (std::vector<std::string>{"se107", "se109", "e33"}));
  EXPECT_GT(CountLabel("CAST9", false), 0);
  CheckScore({0, 800, 800, 2420, 300});
}

TEST_P(ThunderstormTest, AForeignClassCastsWithItsOwnLabel) {
  ASSERT_TRUE(bench_.Place({66}, {2}));
  ASSERT_NE(bench_.Start(5), nullptr);
  bench_.RunToEnd(dt());
  // Class 66 lacks the third opening sound that class 1 plays, and it casts with "CAST1" in place
  // of "CAST9"; the six hits stay the same.
  EXPECT_EQ(bench_.trace.SoundsInStep(0), (std::vector<std::string>{"se107", "se109"}));
  EXPECT_EQ(CountLabel("ARIA9", false), 0);
  EXPECT_GT(CountLabel("CAST1", false), 0);
  EXPECT_EQ(bench_.trace.impacts.size(), 6u);
}

// A plain test with its own benches, because it compares the two paths with each other; index 0 is
// the two-dimensional run, 1 the Direct3D one.
TEST(ThunderstormPaths, TheTwoDimensionalStormIsSparser) {
  int explosions[2] = {}, shocks[2] = {};
  for (int threeD = 0; threeD < 2; ++threeD) {
    testkit::TechniqueBench bench;
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD;
    ASSERT_TRUE(bench.Open(o));
    ASSERT_TRUE(bench.Place({1}, {2, 3}));
    ASSERT_NE(bench.Start(5), nullptr);
    while (bench.task) {
      bench.Step(16);
      // This adds up visible shock sprites frame by frame, so one shock counts as often as it is
      // seen. Only zero against more than zero means anything.
      for (const ISprite& s : g_SpritePool)
        shocks[threeD] += s.file && s.IsVisible() && strncasecmp(s.file->name, "shock", 5) == 0;
    }
    explosions[threeD] = Explosions(bench.trace);
    EXPECT_EQ(bench.trace.impacts.size(), 6u);
    bench.Close();
  }
  // 2420 ms of 15 ms ticks: one in four explodes in 3D, where the other three shock; without
  // Direct3D no shocks, and three of four explosions end the update's strikes instead.
  EXPECT_GT(explosions[1], 20);
  EXPECT_LT(explosions[0], explosions[1]);
  EXPECT_GT(shocks[1], 0);
  EXPECT_EQ(shocks[0], 0);
}

INSTANTIATE_BENCH_PATHS(ThunderstormTest);

using CrimsonBurstTest = TechniqueTest;

TEST_P(CrimsonBurstTest, TwoBurstsHitEveryTargetAndTheCasterComesHome) {
  ASSERT_TRUE(bench_.Place({1}, {2, 3, 5}));
  const Vec3 home = Tech_UnitPosition(bench_.casters[0]);
  ASSERT_NE(bench_.Start(9), nullptr);
  bench_.RunToEnd(dt());
  // Unlike the storm, each burst reports one impact per target. Step 5 is due at 2300 ms and step
  // 6 at 2500, and the second burst does not start "DAMAGE" again.
  EXPECT_EQ(ImpactsInStep(5).size(), 3u);
  EXPECT_EQ(ImpactsInStep(6).size(), 3u);
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1, 1, 1}));
  // Halfway between the sides while it casts.
  bool moved = false;
  // One frame of step 3 at x = 7 is enough.
  for (const testkit::BenchFrame& f : bench_.trace.frames)
    if (f.step == 3) moved = moved || std::abs(f.casters[0].position.x - 7.0f) < 1e-4f;
  EXPECT_TRUE(moved);
  EXPECT_EQ(Tech_UnitPosition(bench_.casters[0]).x, home.x);
  // The caster outlives the effect, so no end callback may stay on its sprite.
  EXPECT_EQ(bench_.casters[0]->endProc, nullptr);
  // The one caster starts "FADEOUT" twice in the run.
  EXPECT_EQ(LabelStarts("FADEOUT", false), (std::vector<int>{2}));
  EXPECT_EQ(bench_.trace.SoundsInStep(3), (std::vector<std::string>{"se105", "a32"}));
  CheckScore({0, 300, 300, 1300, 400, 200, 800, 300, 300});
}

TEST_P(CrimsonBurstTest, WithoutTargetsTheCasterStaysAndWithoutAFadeItStaysVisible) {
  ASSERT_TRUE(bench_.Place({9}, {}));
  const Vec3 home = Tech_UnitPosition(bench_.casters[0]);
  ASSERT_NE(bench_.Start(9), nullptr);
  bench_.RunToEnd(dt());
  EXPECT_TRUE(bench_.trace.impacts.empty());
  for (const testkit::BenchFrame& f : bench_.trace.frames) {
    EXPECT_EQ(f.casters[0].position.x, home.x);
    EXPECT_TRUE(f.casters[0].visible);
    EXPECT_NE(f.casters[0].label, "FADEOUT");
  }
  // The same durations as with three targets: an empty target list neither skips nor shortens a
  // step.
  CheckScore({0, 300, 300, 1300, 400, 200, 800, 300, 300});
}

INSTANTIATE_BENCH_PATHS(CrimsonBurstTest);

}  // namespace

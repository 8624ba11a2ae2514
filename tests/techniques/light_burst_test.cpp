// Light burst and electric burst on the bench: their step tables, the hits and when they land,
// the damage reaction, the sounds of each step and the caster's class.
#include "tests/techniques/technique_fixture.h"

namespace {

using LightBurstTest = TechniqueTest;

TEST_P(LightBurstTest, OneHitAtTheEndOfTheFlightAndTheScoreAsWritten) {
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  ASSERT_NE(bench_.Start(1), nullptr);
  bench_.RunToEnd(dt());
  ASSERT_EQ(bench_.trace.impacts.size(), 1u);
  const DWORD hit = bench_.trace.impacts[0].totalMs;
  // The hit is due when the first five steps are over: 0 + 1000 + 1500 + 200 + 120 = 2820 ms. Each
  // of them may run over by part of a frame, hence the slack of five frames.
  EXPECT_GE(hit, 2820u);
  EXPECT_LE(hit, 2820u + 5 * dt());
  EXPECT_EQ(bench_.trace.SoundsInStep(0), (std::vector<std::string>{"a28", "se076"}));
  EXPECT_EQ(bench_.trace.SoundsInStep(4), (std::vector<std::string>{"se042"}));
  EXPECT_EQ(bench_.trace.SoundsInStep(5), (std::vector<std::string>{"se020", "se024", "se061"}));
  // Only the main target reacts.
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1, 0}));
  // The flag chooses whose animations are searched: true for the targets, false for the casters.
  EXPECT_GT(CountLabel("ARIA4", false), 0);
  CheckScore({0, 1000, 1500, 200, 120, 800, 300});
}

TEST_P(LightBurstTest, AnAilingTargetKeepsItsPoseAndAForeignClassDoesNotChant) {
  ASSERT_TRUE(bench_.Place({9}, {2}));
  // The pose has to be set after Place, which puts the target there, and before the effect starts.
  bench_.targets[0]->SetAnimation("STONE", FX_FLAGS_LOOP, 0);
  ASSERT_NE(bench_.Start(1), nullptr);
  bench_.RunToEnd(dt());
  // The hit still lands on the petrified target; just the DAMAGE animation is held back.
  EXPECT_EQ(bench_.trace.impacts.size(), 1u);
  EXPECT_EQ(CountLabel("DAMAGE", true), 0);
  EXPECT_EQ(CountLabel("ARIA4", false) + CountLabel("CAST4", false), 0);
}

INSTANTIATE_BENCH_PATHS(LightBurstTest);

using ElectricBurstTest = TechniqueTest;

TEST_P(ElectricBurstTest, ThreeHitsAHundredMillisecondsApartAndOneReaction) {
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  ASSERT_NE(bench_.Start(4), nullptr);
  bench_.RunToEnd(dt());
  const std::vector<DWORD> hits = ImpactsInStep(3);
  ASSERT_EQ(hits.size(), 3u);
  for (size_t i = 0; i < hits.size(); ++i) {
    // The times count from the start of step 3, so the hits are due at 100, 200 and 300 ms, and
    // each may come late by less than one frame.
    EXPECT_GE(hits[i], 100 * (i + 1));
    EXPECT_LT(hits[i], 100 * (i + 1) + dt());
  }
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1, 0}));
  EXPECT_EQ(bench_.trace.SoundsInStep(0), (std::vector<std::string>{"e28", "se075"}));
  EXPECT_EQ(bench_.trace.SoundsInStep(3), (std::vector<std::string>{"se062", "se060"}));
  // The five steps add up to 0 + 800 + 800 + 800 + 300 = 2700 ms, so the effect cannot end
  // earlier.
  EXPECT_GE(bench_.trace.endMs, 2700u);
  CheckScore({0, 800, 800, 800, 300});
}

TEST_P(ElectricBurstTest, LongFramesInTheHitStepGiveTwoAtOnceOrNone) {
  struct Case {
    const char* name;
    std::vector<DWORD> frames;  // into step 3
    size_t hits;
  };
  // The first case passes the 100 and 200 ms marks in one frame and meets 300 in the short frames
  // after it, giving three hits. The second stands at 100, 290 and 400 ms; its last frame jumps
  // over the 300 ms mark and brings no hit, so two remain.
  const Case cases[] = {
      {"a 250 ms frame", {250, dt(), dt(), dt(), dt(), dt(), dt(), dt(), dt()}, 3},
      {"from 290 to 400", {100, 190, 110}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(bench_.Start(4), nullptr);
    RunToStep(3);
    ASSERT_EQ(bench_.trace.frames.back().step, 3u);
    const size_t before = bench_.trace.impacts.size();
    for (DWORD ms : c.frames) bench_.Step(ms);
    EXPECT_EQ(bench_.trace.impacts.size() - before, c.hits);
    if (c.frames[0] == 250) {
      ASSERT_GE(bench_.trace.impacts.size(), before + 2);
      // Equal times show that both hits came from the one long frame.
      EXPECT_EQ(bench_.trace.impacts[before].totalMs, bench_.trace.impacts[before + 1].totalMs);
    }
    EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1}));
    // The run is played out and its sprites are given time to go before the next case starts the
    // effect again.
    bench_.RunToEnd(dt());
    bench_.Settle(1000, dt());
  }
}

TEST_P(ElectricBurstTest, ClassZeroChantsNothingButCallsAndNineOnlyHums) {
  struct Case {
    int number;
    std::vector<std::string> opening;
  };
  for (const Case& c : {Case{0, {"e28", "se075"}}, Case{9, {"se075"}}}) {
    SCOPED_TRACE(c.number);
    ASSERT_TRUE(bench_.Place({9}, {2}));
    // The caster's class is read from the sprite's user value, so it is written after Place and
    // before Start. Class 0 gives the call and the hum, class 9 the hum alone, and the three hits
    // land either way.
    bench_.casters[0]->user = (DWORD_PTR)c.number;
    ASSERT_NE(bench_.Start(4), nullptr);
    bench_.RunToEnd(dt());
    EXPECT_EQ(bench_.trace.SoundsInStep(0), c.opening);
    EXPECT_EQ(CountLabel("ARIA4", false), 0);
    EXPECT_EQ(bench_.trace.impacts.size(), 3u);
  }
}

INSTANTIATE_BENCH_PATHS(ElectricBurstTest);

}  // namespace

// The spell hit and the hit spark on the bench: the refusal, the flash windows on the screen,
// the hum's level, the two-dimensional path's sparks and field, the colour codes; the hit
// spark's task-free burst.
#include "tests/techniques/technique_fixture.h"

#include <strings.h>

#include <cstring>

#include "core/settings.h"
#include "core/task.h"
#include "effects/toolkit/fx_prim.h"

namespace {

using SpellHitTest = TechniqueTest;

// Two nearly opposite corners of the 640 x 480 screen must both be exactly white, so a bright
// sprite in the middle does not pass for a flash.
bool White(const testkit::TechniqueBench& b) { return b.stage.Pixel(4, 4) == 0xFFFFFF && b.stage.Pixel(630, 470) == 0xFFFFFF; }

// Shown sprites of a file now (the effect's keepers are hidden).
int LiveSprites(const char* prefix) {
  int n = 0;
  // The file is tested before its name is read, as a pool entry may have none. The match is by
  // prefix and ignores case, so "light_g" counts each file whose name begins that way.
  for (const ISprite& s : g_SpritePool)
    if (s.file && s.IsVisible() && strncasecmp(s.file->name, prefix, std::strlen(prefix)) == 0) ++n;
  return n;
}

TEST_P(SpellHitTest, RunsItsTwoStepsHoldingTheFlagAndRefusesASecond) {
  ASSERT_NE(bench_.Start(testkit::kBenchSpellHit, 2), nullptr);
  bench_.Step(dt());
  EXPECT_TRUE(Fx_IsRunning());
  // With the first effect still running, both ways in must give null: the direct start and the
  // table's entry. The sound counts below then belong to one run alone.
  EXPECT_EQ(TechSpellHit_Start(0, 0, 0, 1), nullptr);
  EXPECT_EQ(g_TechniqueEffectTable[0].six(bench_.targets.data(), 1, 0, bench_.casters.data(), 1, 0), nullptr);
  bench_.RunToEnd(dt());
  ASSERT_TRUE(bench_.trace.ended);
  const testkit::BenchStepMark* two = bench_.trace.Step(2);
  ASSERT_NE(two, nullptr);
  // Step 2 may come up to two frames late: between 4000 and 4066 ms at 33 ms frames. The closing
  // wait has to be exceeded, not just reached, so at 16 ms frames it measures 2501 to 2516 ms.
  EXPECT_GE(two->startMs, 4000u);
  EXPECT_LE(two->startMs, 4000u + 2 * dt());
  EXPECT_GT(bench_.trace.endMs - two->startMs, 2500u);
  EXPECT_LE(bench_.trace.endMs - two->startMs, 2500u + dt());
  EXPECT_EQ(bench_.trace.CountSound("se931"), 3);
  EXPECT_EQ(bench_.trace.CountSound("se077"), 2);
  for (const char* s : {"se929", "se937", "se062", "se078", "se079"}) EXPECT_EQ(bench_.trace.CountSound(s), 1) << s;
  EXPECT_TRUE(bench_.trace.impacts.empty());
  bench_.Settle(2600, dt());
  EXPECT_EQ(bench_.Leaks(), "");
}

TEST_P(SpellHitTest, TheScreenIsWhiteAtTheHeartOfEachFlashWindowAndNotBetween) {
  // The test reads pixels, and the fixture opened the stage without fill, so it is switched on
  // before the effect starts.
  bench_.stage.SetFill(true);
  ASSERT_NE(bench_.Start(testkit::kBenchSpellHit, 0), nullptr);
  bench_.Step(dt());  // step 1 starts with this update
  ASSERT_EQ(bench_.trace.frames.back().step, 1u);
  struct Case {
    DWORD t;
    bool white;
  };
  DWORD t = 0;
  for (const Case c : {Case{250, false}, Case{350, true}, Case{1000, false}, Case{1525, true}, Case{1700, false},
                       Case{1900, true}, Case{2500, false}}) {
    // Whole frames run while they end before the wanted time, then one shorter frame lands exactly
    // on it. For 250 ms at 16 ms frames that is fifteen frames to 240 and one of 10. The cases
    // must stay in rising order, since the unsigned c.t - t would wrap otherwise.
    SCOPED_TRACE(c.t);
    while (t + dt() < c.t) bench_.Step(dt()), t += dt();
    bench_.Step(c.t - t);
    t = c.t;
    EXPECT_EQ(White(bench_), c.white);
  }
}

TEST_P(SpellHitTest, TheHumStaysFullToThreeSecondsAndEndsAtSeventyPercent) {
  g_SoundVolume = 100;
  ASSERT_NE(bench_.Start(testkit::kBenchSpellHit, 3), nullptr);
  bench_.RunToEnd(dt());
  const testkit::BenchFrame* last = nullptr;
  for (const testkit::BenchFrame& f : bench_.trace.frames) {
    // Only step 1's frames with a loop playing count. The last of them is kept for the closing
    // level, and if there is none the assertion after the loop fails.
    if (f.step != 1 || f.loopVolumes.empty()) continue;
    const DWORD t = f.totalMs - bench_.trace.Step(1)->startMs;
    if (t < 3000) {
      EXPECT_EQ(f.loopVolumes[0], 0) << t;
    }
    last = &f;
  }
  ASSERT_NE(last, nullptr);
  // Levels are 0 at full and negative below it. A straight fall to -3000 over the step's last
  // second would lose 3 a millisecond, so a last frame 33 ms early would be 99 off, just within
  // the tolerance.
  EXPECT_NEAR(last->loopVolumes[0], -3000, 100);
  EXPECT_EQ(bench_.trace.frames.back().loopVolumes.size(), 0u);  // stopped and given back
}

TEST_P(SpellHitTest, TheEndBurstAndTheFieldOfExplosionsShowOnBothPaths) {
  ASSERT_NE(bench_.Start(testkit::kBenchSpellHit, 1), nullptr);
  RunToStep(2);
  // More than half of the burst is enough here; the exact 32 is checked on the hit spark, where no
  // frame has passed since the start.
  EXPECT_GT(LiveSprites("light_g"), 16);  // the 32 sparks of the burst, colour 1
  bench_.stage.Run(600, dt());
  bench_.Step(dt());
  EXPECT_GT(LiveSprites("explode04"), 0);
}

int Tasks(TaskProc proc) {
  int n = 0;
  for (const TaskSlot& t : g_TaskPool) n += t.active && t.proc == proc;
  return n;
}

TEST_P(SpellHitTest, TwoSpheresSwellAndHundredMillisecondFramesMakeTwoOrThreeArcs) {
  struct Case {
    int colour;
    DWORD sphere, blend;
  };
  for (const Case c : {Case{2, 0xFF3333CC, 2}, Case{8, 0xFF999999, 3}, Case{9, 0xFFB26633, 2}}) {
    SCOPED_TRACE(c.colour);
    ASSERT_NE(bench_.Start(testkit::kBenchSpellHit, c.colour), nullptr);
    // The first frame is 16 ms in both frame lengths' runs, so the 100 ms frames below start from
    // the same time in each.
    bench_.Step(16);
    if (!threeD()) {
      EXPECT_EQ(Tasks(FxPrim_SphereProc), 0);
    } else {
      ASSERT_EQ(Tasks(FxPrim_SphereProc), 2);
      for (const TaskSlot& t : g_TaskPool)
        if (t.active && t.proc == FxPrim_SphereProc) {
          const SphereRecord* s = reinterpret_cast<const SphereRecord*>(t.user);
          EXPECT_EQ(s->params.colour, c.sphere);
          EXPECT_EQ(s->params.blend, c.blend);
        }
    }
    for (int frame = 0; frame < 3; ++frame) {
      // New bolts are found as the growth of the task count over one frame, which holds only while
      // no older bolt ends in that frame. Growth of 4 gives two arcs and 6 gives three.
      const int before = Tasks(FxPrim_LightningProc);
      bench_.Step(100);
      const int arcs = (Tasks(FxPrim_LightningProc) - before) / 2;  // two bolts an arc
      if (threeD()) {
        EXPECT_GE(arcs, 2);
        EXPECT_LE(arcs, 3);
      } else {
        EXPECT_EQ(arcs, 0);
      }
    }
    // Each colour's run has to finish before the next, because a start is refused while an effect
    // is running.
    bench_.RunToEnd(dt());
    bench_.Settle(2600, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

// Code 12 is not refused: the effect starts and its burst is made of the "light_w" sprites.
TEST_P(SpellHitTest, AColourOutsideTheCodesPlaysWhite) {
  ASSERT_NE(bench_.Start(testkit::kBenchSpellHit, 12), nullptr);
  RunToStep(2);
  EXPECT_GT(LiveSprites("light_w"), 16);
}

TEST_P(SpellHitTest, TheHitSparkMakesNoTaskAndHoldsNoFlag) {
  const int tasks = bench_.stage.Counts().tasks;
  // A null return is the expected success here, since the spark has no task to hand back; the
  // sprites counted below show that it did play.
  EXPECT_EQ(bench_.Start(testkit::kBenchHitSpark, 2), nullptr);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_EQ(LiveSprites("light_b"), 32);
  EXPECT_LE(bench_.stage.Counts().tasks - tasks, threeD() ? 1 : 0);  // the ring's own, in 3D
  // A null unit is accepted and adds nothing: the count stays at the first burst's 32.
  Fx_HitSparkAtUnit(nullptr, 2);
  EXPECT_EQ(LiveSprites("light_b"), 32);
  bench_.Settle(600, dt());
  EXPECT_EQ(bench_.Leaks(), "");
}

INSTANTIATE_BENCH_PATHS(SpellHitTest);

}  // namespace

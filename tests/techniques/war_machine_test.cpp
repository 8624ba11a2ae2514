// WarMachine (effect 18) on the bench: its score on both paths (step starts, the scene's span,
// the volleys, the falling trees' thuds, the rain and its one damage motion, who is hidden when,
// the movie), the battle's end at every step and with missiles still falling, and the runs
// without its files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/stage.h"
#include "core/task.h"
#include "effects/techniques/war_machine.h"
#include "media/movie.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "technique_fixture.h"

namespace {

TechWarMachineRecord* Record(TaskSlot* task) {
  return task ? reinterpret_cast<TechWarMachineRecord*>(task->user) : nullptr;
}

// Steps 0 to 24; steps 11 and 12 run longer without Direct3D.
std::vector<int> Durations(bool threeD) {
  return {0,    200,  0,    2000, 0,    1000, 800,  700,  1500, 3500, 3500, threeD ? 3500 : 3750, threeD ? 1000 : 1250,
          400,  400,  400,  400,  8000, 1200, 1200, 4000, 800,  3600, 3500, 500};
}

int CountRainSprites() {
  int n = 0;
  for (const ISprite& s : g_SpritePool) n += s.file && s.updateProc == TechWarMachine_MissileSpriteUpdate;
  return n;
}

class WarMachineTest : public TechniqueTest {
 protected:
  // The movie library, as the game opens it at its start.
  void SetUp() override {
    AVI_Init();
    TechniqueTest::SetUp();
  }
  void TearDown() override {
    TechniqueTest::TearDown();
    AVI_Exit();
  }
  // Updates without drawing (and without the trace's frames) until the record reaches the step;
  // the cut-in's frames are drawn, since its drawing moves it on.
  void UpdateToStep(DWORD step) {
    for (int i = 0; i < 100000 && bench_.task && Record(bench_.task)->step < step; ++i) {
      if (Record(bench_.task)->step <= 3) {
        bench_.Step(dt());
        continue;
      }
      bench_.stage.host.AdvanceClock(dt());
      Task_UpdateAll(dt());
      UpdateAllSprites(dt());
    }
  }
  // While the movie plays a step starts with the last one's overshoot on its clock.
  long stepOffset_[32] = {};
  void NoteStepClock(const EffectTiming* r) {
    const testkit::BenchStepMark* m = bench_.trace.Step(r->step);
    if (m && r->step < 32) stepOffset_[r->step] = (long)r->stepMs - (long)(r->totalMs - m->startMs);
  }
  // A sound's time in its step's own milliseconds.
  DWORD InStep(const testkit::BenchSound& s) const {
    const testkit::BenchStepMark* m = bench_.trace.Step(s.step);
    return m ? (DWORD)((long)(s.totalMs - m->startMs) + (s.step < 32 ? stepOffset_[s.step] : 0)) : 0;
  }
  std::vector<DWORD> SoundTimes(const std::string& name, DWORD step) const {
    std::vector<DWORD> out;
    for (const testkit::BenchSound& s : bench_.trace.sounds)
      if (s.name == name && s.step == step && s.event == SOUND_FILE_PLAY) out.push_back(InStep(s));
    return out;
  }
  // One run of the score: the steps, the scene's span, who is shown when, the movie, the
  // trees' thuds, the volleys and the rain.
  void PlayScore(int targets, bool pair) {
    SCOPED_TRACE(std::to_string(targets) + " targets, pair " + (pair ? "0x10000" : "0"));
    ASSERT_TRUE(bench_.Place({1, 2}, std::vector<int>((size_t)targets, 2)));
    ASSERT_NE(bench_.Start(18, 0, pair), nullptr);
    std::vector<int> fieldShown;  // per traced frame
    int loudTrees = -1;
    bool listenerInScene = true, lightCameDown = false;
    while (bench_.task) {
      bench_.Step(dt());
      fieldShown.push_back(g_BattleMap.GetDrawFlag());
      const TechWarMachineRecord* r = Record(bench_.task);
      if (!r) continue;
      NoteStepClock(r);
      if (r->step == 8 && loudTrees < 0) {
        loudTrees = 0;
        for (int32_t a : r->nearTreeAngle) loudTrees += a > 180;
      }
      if (r->step >= 8 && r->step <= 23 && !g_FxListener) listenerInScene = false;
      // The light streaking down from the sky over step 22.
      if (r->step == 22 && r->lightSprite) {
        EXPECT_STREQ(r->lightSprite->GetAnimName(), "LL");
        Vec3 p;
        r->lightSprite->GetPosition(&p);
        if (p.y < r->lightStart.y - 100) lightCameDown = true;
      }
    }
    EXPECT_TRUE(lightCameDown);
    CheckScore(Durations(threeD()));
    const testkit::BenchTrace& t = bench_.trace;
    ASSERT_NE(t.Step(8), nullptr);
    ASSERT_NE(t.Step(22), nullptr);
    const DWORD scene = t.Step(22)->startMs - t.Step(8)->startMs, sceneMs = threeD() ? 29800 : 30300;
    EXPECT_GE(scene, sceneMs);
    EXPECT_LE(scene, sceneMs + 14 * dt());
    EXPECT_TRUE(t.impacts.empty());
    EXPECT_TRUE(listenerInScene);

    // Who is shown when: the casters are hidden from the end of step 6 to the end of step 23,
    // the targets and the stage from the end of step 7 to the end of step 21.
    bool secondChanted = false;
    for (size_t i = 0; i < t.frames.size(); ++i) {
      const testkit::BenchFrame& f = t.frames[i];
      if (!f.effectLive || f.step < 4) continue;
      SCOPED_TRACE("frame at step " + std::to_string(f.step) + ", " + std::to_string(f.totalMs) + " ms");
      for (const testkit::BenchUnitState& c : f.casters) EXPECT_EQ(c.visible, f.step < 7 || f.step > 23);
      for (const testkit::BenchUnitState& u : f.targets) EXPECT_EQ(u.visible, f.step < 8 || f.step > 21);
      EXPECT_EQ(fieldShown[i] != 0, f.step < 8 || f.step > 21);
      // Without Direct3D the movie stands in for the scene over exactly its steps.
      EXPECT_EQ(f.movie != 0, !threeD() && f.step >= 8 && f.step <= 21);
      if (f.step == 5 && f.casters[1].label.rfind("ARIA", 0) == 0) secondChanted = true;
    }
    EXPECT_EQ(secondChanted, pair);

    // Every target flinches once, at the first missile's burst in step 22.
    EXPECT_EQ(LabelStarts("DAMAGE", true), std::vector<int>((size_t)targets, 1));
    for (const testkit::BenchFrame& f : t.frames)
      for (const testkit::BenchUnitState& u : f.targets)
        if (u.label == "DAMAGE") {
          EXPECT_GE(f.step, 22u);
        }
    // Sixteen missiles burst, each with its thunder.
    EXPECT_EQ(SoundTimes("se007", 22).size() + SoundTimes("se007", 23).size(), 16u);

    // The trees that fall away from the camera thud where they land, 2.1 to 3.4 s into step 8,
    // through the listener on both paths.
    std::vector<DWORD> thuds;
    for (const testkit::BenchSound& s : t.sounds)
      if (s.name == "se060" && s.step >= 8 && s.step <= 10) thuds.push_back(s.totalMs - t.Step(8)->startMs);
    EXPECT_EQ((int)thuds.size(), loudTrees);
    EXPECT_GT(loudTrees, 0);
    for (DWORD ms : thuds) {
      EXPECT_GE(ms, 2100u);
      EXPECT_LE(ms, 3400u + dt());
    }

    // The first tick that an update past 6500 ms of step 17 crosses fires nothing (6500 itself
    // when that update is later than 6500, else 6600); shots 1 to 8 follow a tick apart, then
    // none.
    const bool on6500 = (6500 - stepOffset_[17]) % (long)dt() == 0;
    const DWORD firstTick = on6500 ? 6600 : 6500;
    const std::vector<DWORD> volley = SoundTimes("se061", 17);
    ASSERT_EQ(volley.size(), 8u);
    for (size_t k = 0; k < volley.size(); ++k) {
      const DWORD tick = firstTick + 100 * (DWORD)(k + 1);
      EXPECT_GE(volley[k], tick) << k;
      EXPECT_LT(volley[k], tick + dt()) << k;
    }
    // Steps 18 and 19 fire shot 1 (its shell's sound) on their first tick.
    for (DWORD step : {18u, 19u}) {
      SCOPED_TRACE("step " + std::to_string(step));
      EXPECT_EQ(SoundTimes("se061", step).size(), 8u);
      const std::vector<DWORD> first = SoundTimes("se079", step);
      ASSERT_EQ(first.size(), 1u);
      EXPECT_GE(first[0], 100u);
      EXPECT_LT(first[0], 100u + dt());
    }
  }
};

// With pair 0x10000 the second caster chants too; with 0 the first stands for both.
TEST_P(WarMachineTest, PlaysItsScoreOnOneTargetForThePair) { PlayScore(1, true); }
TEST_P(WarMachineTest, PlaysItsScoreOnThreeTargetsForTheFirstCaster) { PlayScore(3, false); }

TEST_P(WarMachineTest, TheCannonSlidesOutInStep17) {
  ASSERT_NE(bench_.Start(18, 0, true), nullptr);
  UpdateToStep(17);
  const TechWarMachineRecord* r = Record(bench_.task);
  ASSERT_NE(r, nullptr);
  // Step 16's end sets both parts out; each update of step 17 draws them in.
  EXPECT_FLOAT_EQ(r->cannonSlideA.z, 4.8f);
  EXPECT_FLOAT_EQ(r->cannonSlideB.z, 2.0f);
  for (bench_.Step(dt()); bench_.task && r->step == 17; bench_.Step(dt())) {
    const DWORD e = r->stepMs;
    SCOPED_TRACE(std::to_string(e) + " ms into step 17");
    if (e < 3000) {
      EXPECT_NEAR(r->cannonSlideA.z, 4.8f * (1 - e / 3000.0f), 1e-4f);
      EXPECT_FLOAT_EQ(r->cannonSlideB.z, 2.0f);
    } else {
      EXPECT_FLOAT_EQ(r->cannonSlideA.z, 0.0f);
      EXPECT_NEAR(r->cannonSlideB.z, 2.0f * (1 - std::min(e - 3000, 1500u) / 1500.0f), 1e-4f);
    }
  }
}

// The battle's end at every step, once at 33 ms frames on each path (the steps' own times do not
// depend on the frame).
class WarMachineReleaseTest : public WarMachineTest {};

TEST_P(WarMachineReleaseTest, TheBattlesEndAtEveryStepLeavesNothing) {
  for (DWORD step = 0; step <= 24; ++step) {
    SCOPED_TRACE("cut at step " + std::to_string(step));
    ASSERT_NE(bench_.Start(18, 0, true), nullptr);
    UpdateToStep(step);
    ASSERT_NE(bench_.task, nullptr);
    ASSERT_EQ(Record(bench_.task)->step, step);
    bench_.Step(dt());  // one drawn frame of the step
    if (step == 22) UpdateToStep(23);
    bench_.stage.EndBattle();
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_EQ(g_FxListener, nullptr);
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    bench_.Settle(2600, 100);
    EXPECT_EQ(bench_.Leaks(), "");
    EXPECT_EQ(g_BattleMap.GetDrawFlag(), 1);
  }
}

TEST_P(WarMachineReleaseTest, DestroyedWithMissilesInFlightLeavesNoneFalling) {
  ASSERT_NE(bench_.Start(18, 0, true), nullptr);
  UpdateToStep(22);
  TechWarMachineRecord* r = Record(bench_.task);
  ASSERT_NE(r, nullptr);
  while (r->stepMs < 1000) {
    bench_.Step(dt());
  }
  ASSERT_GT(CountRainSprites(), 0);
  // Only the effect's task goes: the sprites that still fall must not outlive its record.
  TaskSlot* task = bench_.task;
  task->proc(task, TASK_DESTROY, 0);
  task->active = 0;
  EXPECT_EQ(CountRainSprites(), 0);
  bench_.Settle(2600, dt());
  EXPECT_EQ(bench_.Leaks(), "");
}

TEST_P(WarMachineTest, WithoutItsFilesTheStepsStayTheSame) {
  Reopen(false);
  ASSERT_TRUE(bench_.Place({1, 2}, {2, 2, 2}));
  ASSERT_NE(bench_.Start(18, 0, true), nullptr);
  bench_.RunToEnd(dt(), 60000);
  CheckScore(Durations(threeD()));
  EXPECT_TRUE(bench_.trace.impacts.empty());
  // The rain still falls as far as the ground without its sprite file: nothing to burst.
  EXPECT_EQ(CountLabel("DAMAGE", true), 0);
}

INSTANTIATE_BENCH_PATHS(WarMachineTest);
INSTANTIATE_TEST_SUITE_P(Paths, WarMachineReleaseTest, testing::Values(BenchPath{true, 33}, BenchPath{false, 33}),
                         BenchPathName);

}  // namespace

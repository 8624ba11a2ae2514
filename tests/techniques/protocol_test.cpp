// The starter, frame and destroy contract on the bench with a probe technique of its own: the
// refusals, the step timer's frames, the target-list positions, sounds at a level, and what the
// battle's end and a normal end leave behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "battle/stage.h"
#include "core/settings.h"
#include "core/task.h"
#include "effects/techniques/protocol.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "testkit/technique_bench.h"

namespace {

// The probe: step 0 plays "se900" at level 85 and moves on; step 1 waits 200 ms and reports a
// hit; step 2 waits 300 ms; step 3 restores after 300 ms. It keeps one hidden sprite.
struct ProbeRecord : EffectScript {
  // Loaded by ProbeStart and released on destroy; it gives the leak checks a resource that a
  // skipped destroy would leave behind.
  ISprite* keeper;
};

// Returns 1 to live on and 0 to end. Destroy is handled before the null check, so Tech_Destroy
// runs even when there is no record, and the sprite is released while the record is still at hand.
int ProbeFrame(TaskSlot* task, UINT message, DWORD ms) {
  auto* r = static_cast<ProbeRecord*>(Tech_FrameHead(task, message, ms));
  if (message == TASK_DESTROY) {
    if (r) Tech_Release(&r->keeper);
    Tech_Destroy(task);
    return 0;
  }
  if (!r || message != TASK_UPDATE) return 1;
  switch (r->step) {
    case 0:
      Tech_PlaySound("se900", 85);
      // Closes step 0 in its own update, but the switch has already chosen its case: step 1 gets
      // its first time in the next update.
      Fx_NextStep(r);
      break;
    case 1:
      // The wait is true only in the update that closes the step, so the hit is reported once,
      // with the step already moved on to 2.
      if (Fx_StepWait(r, 200)) Tech_Impact();
      break;
    case 2:
      Fx_StepWait(r, 300);
      break;
    default:
      // Strictly more than 300, unlike the waits above, which close on reaching their time. The
      // restore sits only on this path, so a task destroyed earlier never runs it.
      if (r->stepMs > 300) {
        Tech_RestoreSix(r);
        return 0;
      }
  }
  return 1;
}

// Tech_Begin yields no record when an effect is running or the task pool is full. The sprite is
// loaded only after that check, so a refused start has nothing to give back.
TaskSlot* ProbeStart(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters, int pair) {
  TaskSlot* task;
  auto* r = static_cast<ProbeRecord*>(
      Tech_Begin(&task, sizeof(ProbeRecord), targets, nTargets, targetIndex, casters, nCasters, pair));
  if (!r) return nullptr;
  r->keeper = Tech_LoadHidden("fxspark.spk");
  return Tech_Finish(task, r, ProbeFrame);
}

constexpr int kProbeId = 21;  // a table entry no technique holds here

class TechProtocolTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  TechniqueEffectEntry saved_{};

  void SetUp() override {
    ASSERT_TRUE(bench_.Open());
    // The table is global, so the entry is kept here and put back in TearDown for the tests that
    // follow.
    saved_ = g_TechniqueEffectTable[kProbeId - 1];
    g_TechniqueEffectTable[kProbeId - 1].six = ProbeStart;
  }
  void TearDown() override {
    g_TechniqueEffectTable[kProbeId - 1] = saved_;
    bench_.Close();
    // One test lowers the setting to 50; the others count on 100.
    g_SoundVolume = 100;
  }
};

TEST_F(TechProtocolTest, ASecondStartIsRefusedAndTheFirstRunsOn) {
  TaskSlot* first = bench_.Start(kProbeId);
  ASSERT_NE(first, nullptr);
  const DWORD_PTR record = first->user;
  bench_.Step(16);
  const testkit::EffectStageCounts during = bench_.stage.Counts();
  // Called directly and not through the bench, which keeps following the first task.
  EXPECT_EQ(ProbeStart(bench_.targets.data(), 1, 0, bench_.casters.data(), 1, 0), nullptr);
  EXPECT_EQ(bench_.stage.Counts(), during);
  EXPECT_EQ(first->user, record);
  EXPECT_TRUE(Fx_IsRunning());
  bench_.RunToEnd(16);
  EXPECT_TRUE(bench_.trace.ended);
  EXPECT_EQ(bench_.trace.impacts.size(), 1u);
  EXPECT_FALSE(Fx_IsRunning());
}

TEST_F(TechProtocolTest, AFullTaskPoolRefusesAndAllocatesNothing) {
  const testkit::EffectStageCounts before = bench_.stage.Counts();
  // Takes every free slot, so the start below fails for want of a task and not because an effect
  // is running.
  std::vector<TaskSlot*> busy;
  while (TaskSlot* t = Task_Alloc()) busy.push_back(t);
  EXPECT_EQ(busy.size(), (size_t)TASK_POOL_SIZE - before.tasks);
  EXPECT_EQ(bench_.Start(kProbeId), nullptr);
  testkit::EffectStageCounts after = bench_.stage.Counts();
  // The slots in busy still count as tasks; evening out that one number lets the comparison cover
  // everything else.
  after.tasks = before.tasks;
  EXPECT_EQ(after, before);
  EXPECT_FALSE(Fx_IsRunning());
  for (TaskSlot* t : busy) t->active = 0;
}

TEST_F(TechProtocolTest, FramesMoveTheStepTimerAndOvershootIsKeptOnlyUnderAMovie) {
  struct Case {
    const char* name;
    bool movie;
    DWORD step3At;  // 250 ms frames: step 2 (300 ms) closes after two frames, or one with 50 kept
  };
  // Steps 1 and 2 start at 250 and 500 in both cases. Step 1 waited 200 of its 250 ms: plain, step
  // 2 starts from 0, has 250 at 750 and closes at 1000; under a movie it starts from 50, reaches
  // exactly 300 at 750 and closes there.
  const Case cases[] = {{"plain", false, 1000}, {"movie", true, 750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(bench_.Start(kProbeId), nullptr);
    // Only the flag is set, no movie is opened; it is cleared after the run so that it doesn't
    // reach the next one.
    Fx_SetMoviePlaying(c.movie);
    bench_.Step(0);  // a repaint frame: no update
    EXPECT_TRUE(bench_.trace.updateMs.empty());
    bench_.RunToEnd(250);
    Fx_SetMoviePlaying(0);
    for (DWORD ms : bench_.trace.updateMs) EXPECT_NE(ms, 0u);
    ASSERT_NE(bench_.trace.Step(1), nullptr);
    ASSERT_NE(bench_.trace.Step(2), nullptr);
    ASSERT_NE(bench_.trace.Step(3), nullptr);
    EXPECT_EQ(bench_.trace.Step(1)->startMs, 250u);
    EXPECT_EQ(bench_.trace.Step(2)->startMs, 500u);
    EXPECT_EQ(bench_.trace.Step(3)->startMs, c.step3At);
    ASSERT_EQ(bench_.trace.impacts.size(), 1u);
    EXPECT_EQ(bench_.trace.impacts[0].totalMs, 500u);
    EXPECT_EQ(bench_.trace.impacts[0].step, 2u);  // reported as the step closes
  }
}

TEST_F(TechProtocolTest, SoundsPlayAtTheirLevelOfTheSetting) {
  g_SoundVolume = 50;
  ASSERT_NE(bench_.Start(kProbeId), nullptr);
  bench_.Step(16);
  ASSERT_EQ(bench_.trace.sounds.size(), 1u);
  const testkit::BenchSound& s = bench_.trace.sounds[0];
  EXPECT_EQ(s.name, "se900");
  EXPECT_EQ(s.volume, -5800);  // ((50 * 85 / 100) * 10000) / 100 - 10000, in integers
  EXPECT_EQ(s.result, 1);
  EXPECT_FALSE(s.held);

  // The caller owns the held loop and has to release it, which also records the stop checked at
  // the end.
  LPDIRECTSOUNDBUFFER loop = Tech_HoldLoop("se901", 100);
  ASSERT_NE(loop, nullptr);
  DWORD status = 0;
  loop->GetStatus(&status);
  EXPECT_TRUE(status & DSBSTATUS_LOOPING);
  Tech_SetLoopLevel(loop, 0.7f);
  LONG v = 0;
  loop->GetVolume(&v);
  EXPECT_EQ(v, -6500);  // trunc(50 * 0.7) * 100 - 10000
  // A null loop is accepted and ignored.
  Tech_SetLoopLevel(nullptr, 0.5f);
  Tech_Release(&loop);
  EXPECT_EQ(loop, nullptr);
  EXPECT_EQ(bench_.trace.sounds.back().event, SOUND_FILE_STOP);
}

TEST_F(TechProtocolTest, TheTargetListStarterKeepsAtMostSixteenPositions) {
  // Static so that the lambda can reach them without a capture; the count is reset because statics
  // outlive one run of the test.
  static PositionsRecord seen;
  static int refusals;
  refusals = 0;
  auto create = [](const Vec3* positions, int n) -> TaskSlot* {
    TaskSlot* task;
    PositionsRecord* r = Tech_BeginPositions(&task, sizeof(PositionsRecord), positions, n);
    if (!r) {
      ++refusals;
      return nullptr;
    }
    // Copies the record for the checks, then frees it and gives the slot back by hand. No effect
    // is left running, so the next case can begin.
    seen = *r;
    std::free(r);
    task->active = 0;
    return nullptr;
  };
  struct Case {
    int units, kept;
  };
  // Below, at and past the limits: 17 units are cut to 16, and 0 units still make a record, with a
  // count of 0.
  for (const Case c : {Case{3, 3}, Case{17, 16}, Case{0, 0}}) {
    SCOPED_TRACE(c.units);
    std::vector<int> numbers((size_t)c.units, 2);
    ASSERT_TRUE(bench_.Place({1}, numbers));
    Tech_StartPositions(bench_.targets.data(), c.units, create);
    EXPECT_EQ(seen.count, (DWORD)c.kept);
    EXPECT_EQ(seen.totalMs + seen.stepMs + seen.step, 0u);
    EXPECT_EQ(seen.targets, nullptr);
    EXPECT_EQ(seen.casters, nullptr);
    // Goes over all the slots, so those past the kept ones are checked to be zero.
    for (int i = 0; i < TECH_MAX_POSITIONS; ++i) {
      const Vec3 want = i < c.kept ? Tech_UnitPosition(bench_.targets[(size_t)i]) : Vec3(0, 0, 0);
      EXPECT_EQ(seen.positions[i].x, want.x) << i;
      EXPECT_EQ(seen.positions[i].z, want.z) << i;
    }
  }
  // A creator refuses while an effect runs.
  ASSERT_NE(bench_.Start(kProbeId), nullptr);
  Tech_StartPositions(bench_.targets.data(), 1, create);
  EXPECT_EQ(refusals, 1);
}

TEST_F(TechProtocolTest, TheBattlesEndAtAnyStepLeavesNothingAndSkipsTheRestore) {
  for (DWORD cutStep = 0; cutStep <= 3; ++cutStep) {
    SCOPED_TRACE(cutStep);
    ASSERT_NE(bench_.Start(kProbeId), nullptr);
    const Vec3 look(1, 2, 3);
    // The 200 frames (3200 ms) only bound the loop; the whole probe takes about 800 ms.
    while (bench_.task && bench_.trace.frames.size() < 200 &&
           (bench_.trace.frames.empty() || bench_.trace.frames.back().step < cutStep))
      bench_.Step(16);
    g_BattleLookAt = g_BattleLookAtGoal = look;  // the last step would put the camera back
    bench_.stage.EndBattle();
    EXPECT_FALSE(bench_.trace.ended);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_EQ(bench_.task, nullptr);
    bench_.Settle(600);
    EXPECT_EQ(bench_.Leaks(), "");
    EXPECT_EQ(g_BattleLookAt.x, look.x);
  }
}

TEST_F(TechProtocolTest, ANormalEndRestoresAndLeavesNothing) {
  for (DWORD dt : {16u, 33u}) {
    SCOPED_TRACE(dt);
    ASSERT_NE(bench_.Start(kProbeId), nullptr);
    // Takes the caster out of its standing animation first, so that "STAND" at the end shows the
    // restore did its work.
    bench_.casters[0]->SetAnimation("ARIA1", FX_FLAGS_ONCE, 0);
    bench_.RunToEnd(dt);
    EXPECT_TRUE(bench_.trace.ended);
    EXPECT_STREQ(bench_.casters[0]->GetAnimName(), "STAND");
    // Time for what outlives the task to run out before leaks are counted.
    bench_.Settle(600);
    EXPECT_EQ(bench_.Leaks(), "") << bench_.trace.Dump();
    const testkit::BenchFrame& f = bench_.trace.frames.back();
    EXPECT_EQ(f.lookAt.x, g_FxCamDefaults.lookAt.x);
    EXPECT_EQ(f.yaw, g_FxCamDefaults.yaw);
  }
}

}  // namespace

// The effects of this set cut short by the battle's end at the first update of every step, and
// played without their files: the flags clear, nothing is left behind, and missing files change
// neither the steps nor the hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "effects/techniques/scores.h"
#include "media/sprite.h"
#include "testkit/technique_bench.h"

namespace {

struct Effect {
  int id;
  DWORD steps;  // the score's step count
};
const Effect kEffects[] = {{2, 10},  {14, 5},  {17, 7},  {21, 8},  {100, 3}, {101, 3}, {102, 3},
                           {103, 3}, {104, 3}, {105, 3}, {106, 3}, {107, 3}, {108, 3}, {109, 4},
                           {115, 3}, {116, 3}, {119, 3}, {120, 3},
                           {117, 5}, {118, 5},
                           {11, 7},  {15, 7}};

struct Param {
  int effect;  // index into kEffects
  bool threeD;
};

class MoreLifecycleTest : public testing::TestWithParam<Param> {
 protected:
  testkit::TechniqueBench bench_;
  const Effect& e = kEffects[GetParam().effect];
  void Open(bool assets) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    o.writeAssets = assets;
    ASSERT_TRUE(bench_.Open(o));
    ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  }
  void TearDown() override { bench_.Close(); }
};

TEST_P(MoreLifecycleTest, TheBattlesEndAtTheFirstUpdateOfEveryStepLeavesNothing) {
  Open(true);
  for (DWORD step = 0; step < e.steps; ++step) {
    SCOPED_TRACE("cut at step " + std::to_string(step));
    ASSERT_NE(bench_.Start(e.id), nullptr);
    // Up to the step's start (the update that closed the step before), then its first update.
    while (bench_.task && step > 0 && (bench_.trace.frames.empty() || bench_.trace.frames.back().step < step))
      bench_.Step(33);
    ASSERT_NE(bench_.task, nullptr);
    bench_.Step(33);
    bench_.stage.EndBattle();
    EXPECT_FALSE(bench_.trace.ended);
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_EQ(g_FlameDamageShown, 0u);
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    bench_.Settle(900, 100);  // trails and primitives run out by their own times
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(MoreLifecycleTest, MissingFilesChangeNeitherStepsNorHits) {
  std::vector<testkit::BenchStepMark> steps[2];
  size_t impacts[2] = {};
  for (int full = 0; full <= 1; ++full) {
    SCOPED_TRACE(full ? "with its files" : "without");
    if (full) bench_.Close();
    Open(full == 1);
    ASSERT_NE(bench_.Start(e.id), nullptr);
    bench_.RunToEnd(33);
    EXPECT_TRUE(bench_.trace.ended);
    steps[full] = bench_.trace.steps;
    impacts[full] = bench_.trace.impacts.size();
    bench_.Settle(4500, 100);
    EXPECT_EQ(bench_.Leaks(), "");
  }
  ASSERT_EQ(steps[0].size(), steps[1].size());
  for (size_t k = 0; k < steps[0].size(); ++k) EXPECT_EQ(steps[0][k].startMs, steps[1][k].startMs) << k;
  EXPECT_EQ(impacts[0], impacts[1]);
}

std::vector<Param> AllParams() {
  std::vector<Param> out;
  for (int i = 0; i < (int)(sizeof kEffects / sizeof kEffects[0]); ++i) {
    out.push_back({i, true});
    out.push_back({i, false});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Effects, MoreLifecycleTest, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& i) {
                           return "id" + std::to_string(kEffects[i.param.effect].id) + (i.param.threeD ? "_3d" : "_2d");
                         });

}  // namespace

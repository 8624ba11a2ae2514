// The one-caster techniques of the table (flame rays, flame, angel, arhat) on the bench, one row
// each: step starts, hits with their steps, the first sounds with their levels, the camera and
// scene colour back at the battle's, the caster's label and place restored, nothing left behind;
// at 16 and 33 ms frames, 1, 3 and 16 targets, on both paths.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "battle/stage.h"
#include "effects/techniques/scores.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "testkit/technique_bench.h"

namespace {

struct SoundSpec {
  const char* name;
  DWORD step;
  bool held = false;
};

struct SoloRow {
  int id;
  // Step durations (0 immediate; the last is the settling wait); a function gives a step's
  // length from the record where it is drawn at the start.
  std::vector<DWORD> steps;
  std::function<DWORD(const void* record)> variableStep;  // the length of step `variableIndex`
  size_t variableIndex;
  int minHits, maxHits;  // per target: the flame ticks about six times over a random window
  int hitStep;           // the step every hit comes in
  std::vector<SoundSpec> firstSounds;  // the start of the played list (class 1 caster)
};

const SoloRow kRows[] = {
    {2, {0, 300, 300, 1000, 1200, 400, 500, 1800, 300, 300}, nullptr, 0, 3, 3, 7,
     {{"se076", 3}, {"a32", 4}, {"a30", 6}, {"se062", 7}, {"se077", 7}, {"se078", 7}, {"se079", 7}}},
    {14, {0, 800, 0, 500, 500},
     [](const void* r) { return static_cast<const TechFlameRecord*>(r)->lastLanding + 1500; }, 2, 5, 7, 2,
     {{"se107", 0}, {"se109", 0}, {"f33", 2}}},
    {17, {0, 800, 1000, 1000, 3000, 1000, 300}, nullptr, 0, 0, 0, 0,
     {{"se107", 0}, {"se109", 0}, {"c33", 2}, {"se106", 3}, {"se107", 3}, {"se103", 4}, {"se108", 4},
      {"se112", 4}, {"se923", 4, true}}},
    {21, {0, 800, 1000, 2200, 600, 3500, 1000, 300}, nullptr, 0, 5, 5, 5,
     {{"se107", 0}, {"se109", 0}, {"d33", 1}, {"se077", 2}, {"se064", 3}}},
};

struct Param {
  int row;
  bool threeD;
};

class SoloScoreTest : public testing::TestWithParam<Param> {
 protected:
  testkit::TechniqueBench bench_;
  void SetUp() override {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    ASSERT_TRUE(bench_.Open(o));
  }
  void TearDown() override { bench_.Close(); }
};

TEST_P(SoloScoreTest, PlaysItsScoreAndComesBackToTheBattle) {
  const SoloRow& row = kRows[GetParam().row];
  const std::pair<DWORD, int> runs[] = {{16, 1}, {16, 16}, {33, 3}};
  for (const auto& [dt, n] : runs) {
    SCOPED_TRACE("dt " + std::to_string(dt) + ", " + std::to_string(n) + " targets");
    ASSERT_TRUE(bench_.Place({1}, std::vector<int>((size_t)n, 2)));
    const Vec3 home = Tech_UnitPosition(bench_.casters[0]);
    ASSERT_NE(bench_.Start(row.id), nullptr);
    std::vector<DWORD> steps = row.steps;
    if (row.variableStep) steps[row.variableIndex] = row.variableStep(reinterpret_cast<void*>(bench_.task->user));
    bench_.RunToEnd(dt);
    const testkit::BenchTrace& t = bench_.trace;
    ASSERT_TRUE(t.ended) << t.Dump();

    DWORD sum = 0;
    for (size_t k = 0; k + 1 < steps.size(); ++k) {
      sum += steps[k];
      const testkit::BenchStepMark* m = t.Step((DWORD)k + 1);
      ASSERT_NE(m, nullptr) << k + 1;
      EXPECT_GE(m->startMs, sum) << "step " << k + 1;
      EXPECT_LE(m->startMs, sum + (DWORD)(k + 1) * dt) << "step " << k + 1;
    }
    sum += steps.back();
    EXPECT_GT(t.endMs, sum);
    EXPECT_LE(t.endMs, sum + (DWORD)steps.size() * dt);

    EXPECT_GE(t.impacts.size(), (size_t)(row.minHits * n)) << t.Dump();
    EXPECT_LE(t.impacts.size(), (size_t)(row.maxHits * n)) << t.Dump();
    EXPECT_EQ(t.impacts.size() % (size_t)n, 0u);
    for (const testkit::BenchImpact& i : t.impacts) EXPECT_EQ(i.step, (DWORD)row.hitStep);

    std::vector<const testkit::BenchSound*> plays;
    for (const testkit::BenchSound& s : t.sounds)
      if (s.event == SOUND_FILE_PLAY) plays.push_back(&s);
    ASSERT_GE(plays.size(), row.firstSounds.size()) << t.Dump();
    for (size_t i = 0; i < row.firstSounds.size(); ++i) {
      EXPECT_EQ(plays[i]->name, row.firstSounds[i].name) << i;
      EXPECT_EQ(plays[i]->volume, 0) << plays[i]->name;
      EXPECT_EQ(plays[i]->step, row.firstSounds[i].step) << plays[i]->name;
      EXPECT_EQ(plays[i]->held, row.firstSounds[i].held) << plays[i]->name;
    }

    const testkit::BenchFrame& last = t.frames.back();
    EXPECT_EQ(last.lookAt.x, g_FxCamDefaults.lookAt.x);
    EXPECT_EQ(last.lookAt.z, g_FxCamDefaults.lookAt.z);
    EXPECT_EQ(last.yaw, g_FxCamDefaults.yaw);
    EXPECT_EQ(last.distance, g_FxCamDefaults.distance);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(last.colour[i], 1.0f);
    EXPECT_EQ(last.casters[0].label, "STAND");
    EXPECT_EQ(last.casters[0].position.x, home.x);
    EXPECT_EQ(last.casters[0].position.z, home.z);
    EXPECT_TRUE(last.casters[0].visible);
    bench_.Settle(4500, 100);  // hearts and sparks live on by their own times
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

std::vector<Param> AllParams() {
  std::vector<Param> out;
  for (int i = 0; i < (int)(sizeof kRows / sizeof kRows[0]); ++i) {
    out.push_back({i, true});
    out.push_back({i, false});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Techniques, SoloScoreTest, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& i) {
                           return "id" + std::to_string(kRows[i.param.row].id) + (i.param.threeD ? "_3d" : "_2d");
                         });

}  // namespace

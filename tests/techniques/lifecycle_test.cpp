// Every built effect cut short by the battle's end at the first update of each of its steps, and
// every one played without its files or with all of them: the flags clear, nothing is left, and
// the missing files change neither the steps nor the hits.
#include "tests/techniques/technique_fixture.h"

#include <fstream>
#include <sstream>

#include "core/log.h"
#include "core/settings.h"
#include "media/sprite.h"

namespace {

struct Effect {
  int id;
  DWORD steps;  // the score's step count
  std::vector<int> casters, targets;
};
const Effect kEffects[] = {
    {1, 7, {1}, {2, 3}},   {4, 5, {1}, {2}},      {5, 5, {1}, {2, 3}},  {9, 9, {1}, {2, 3}},
    {12, 7, {1}, {2}},     {12, 7, {4}, {9}},     {13, 5, {1}, {2, 3}}, {testkit::kBenchSpellHit, 3, {1}, {66}},
};

std::string Name(const Effect& e) { return "effect " + std::to_string(e.id) + " caster " + std::to_string(e.casters[0]); }

using TechniqueLifecycleTest = TechniqueTest;

TEST_P(TechniqueLifecycleTest, TheBattlesEndAtEveryStepLeavesNothing) {
  for (const Effect& e : kEffects) {
    for (DWORD step = 0; step < e.steps; ++step) {
      SCOPED_TRACE(Name(e) + " cut at step " + std::to_string(step));
      ASSERT_TRUE(bench_.Place(e.casters, e.targets));
      ASSERT_NE(bench_.Start(e.id, 2), nullptr);
      RunToStep(step);
      bench_.stage.EndBattle();
      EXPECT_FALSE(bench_.trace.ended);
      EXPECT_EQ(bench_.task, nullptr);
      EXPECT_FALSE(Fx_IsRunning());
      EXPECT_FALSE(Fx_IsPaused());
      EXPECT_FALSE(Fx_IsMoviePlaying());
      EXPECT_EQ(g_FxCamMoveTask, nullptr);
      bench_.Settle(1200, dt());  // the sprites that outlive the effect run out
      EXPECT_EQ(bench_.Leaks(), "");
    }
  }
}

std::string ReadLog() {
  std::ifstream in(testkit::GameDir() + "/qlon.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool LogsAFileFault(const std::string& log) {
  for (const char* word : {"open error", "Failed", "failed", "bad bitmap", "not found", "cannot"})
    if (log.find(word) != std::string::npos) return true;
  return false;
}

TEST_P(TechniqueLifecycleTest, MissingFilesChangeNeitherStepsNorHitsAndTheFullSetLoadsClean) {
  struct Seen {
    std::vector<testkit::BenchStepMark> steps;
    std::vector<testkit::BenchImpact> impacts;
  };
  std::vector<Seen> seen[2];
  for (int full = 0; full <= 1; ++full) {  // without first: the full set stays on disk
    Reopen(full == 1);
    RestartLog();
    for (const Effect& e : kEffects) {
      SCOPED_TRACE(Name(e) + (full ? " with its files" : " without"));
      ASSERT_TRUE(bench_.Place(e.casters, e.targets));
      ASSERT_NE(bench_.Start(e.id, 2), nullptr);
      bench_.RunToEnd(dt());
      EXPECT_TRUE(bench_.trace.ended);
      seen[full].push_back({bench_.trace.steps, bench_.trace.impacts});
      bench_.Settle(1200, dt());
      EXPECT_EQ(bench_.Leaks(), "");
    }
    const std::string log = ReadLog();
    EXPECT_EQ(LogsAFileFault(log), full == 0) << log;
  }
  for (size_t i = 0; i < seen[0].size(); ++i) {
    SCOPED_TRACE(Name(kEffects[i]));
    ASSERT_EQ(seen[0][i].steps.size(), seen[1][i].steps.size());
    for (size_t k = 0; k < seen[0][i].steps.size(); ++k) {
      EXPECT_EQ(seen[0][i].steps[k].step, seen[1][i].steps[k].step);
      EXPECT_EQ(seen[0][i].steps[k].startMs, seen[1][i].steps[k].startMs);
    }
    ASSERT_EQ(seen[0][i].impacts.size(), seen[1][i].impacts.size());
    for (size_t k = 0; k < seen[0][i].impacts.size(); ++k)
      EXPECT_EQ(seen[0][i].impacts[k].totalMs, seen[1][i].impacts[k].totalMs);
  }
}

INSTANTIATE_BENCH_PATHS(TechniqueLifecycleTest);

}  // namespace

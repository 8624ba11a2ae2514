// The target-list effects' scores on the bench, one row each: step starts, sounds with their
// levels, no hits, the scene colour back and the camera untouched, the end, and nothing left
// behind; at 16 and 33 ms frames, 1, 3 and 16 targets, on both paths; and the single-unit start
// the battle's unit motions make.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "battle/stage.h"
#include "core/task.h"
#include "effects/techniques/scores.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "testkit/technique_bench.h"

namespace {

// Each row of kRows is the expected score of one effect, and the tests hold it against what the
// bench recorded. The first test starts the effect through the bench, runs it with fixed frames to
// its end, then turns the row's durations into a time window for each step and compares the sounds
// in playing order. The second starts the same effect straight from the effect table with one unit
// and follows only its record and its end. Both run per row and per path, with the bench opened
// before and closed after each.
struct SoundSpec {
  const char* name;
  // Level in percent; Level() turns it into the volume the bench is expected to record.
  DWORD k;
  DWORD step;  // the record's step when it plays: a closing action counts in the next step
  bool held = false;
};

struct ListRow {
  int id;
  std::vector<DWORD> steps;  // durations; 0 an immediate step; the last is the settling wait
  std::vector<SoundSpec> sounds;
};

const ListRow kRows[] = {
    {100, {0, 2300, 500}, {{"se071", 90, 0}, {"se076", 100, 0}}},
    {101, {0, 2300, 500}, {{"se071", 90, 0}}},  // and each comet's pop (see the comet tests)
    {102, {0, 2200, 500}, {{"se071", 90, 0}, {"se050", 100, 2}}},
    {103, {0, 2300, 500}, {{"se105", 100, 0}, {"se100", 100, 0}}},
    {104, {0, 2400, 500}, {{"se101", 100, 0}, {"se106", 85, 0}}},
    {105, {0, 1500, 500}, {{"se924", 70, 0, true}}},
    {106, {0, 1500, 500}, {{"se083", 100, 0}}},
    {107, {0, 2400, 500}, {{"se103", 100, 0}}},
    {108, {0, 3000, 500}, {{"se108", 100, 0}}},
    {109, {0, 500, 2400, 500}, {{"se071", 90, 0}, {"se106", 85, 0}, {"se107", 100, 2}, {"se103", 100, 2}}},
    {115, {0, 2000, 500}, {{"se021", 100, 0}, {"se024", 100, 0}, {"se077", 100, 0, true}}},
    {116, {0, 2400, 500}, {{"se097", 100, 0}, {"se100", 100, 0}}},
    {119, {0, 2200, 500}, {{"se071", 90, 0}, {"se050", 90, 2}, {"se107", 100, 2}}},
    {120, {0, 2200, 500}, {{"se071", 90, 0}, {"se076", 100, 0}, {"se101", 100, 0}, {"se106", 85, 0}, {"se050", 100, 2}}},
};

// Expected volume in hundredths of a decibel with the sound setting at 100. For k = 85: 85 * 10000
// / 100 = 8500, less 10000 gives -1500. The cast comes before the subtraction because DWORD is
// unsigned and would wrap below zero.
LONG Level(DWORD k) { return (LONG)(((100 * k / 100) * 10000) / 100) - 10000; }

struct Param {
  // Index into kRows, not the effect id.
  int row;
  bool threeD;
};

class ListScoreTest : public testing::TestWithParam<Param> {
 protected:
  testkit::TechniqueBench bench_;
  void SetUp() override {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    ASSERT_TRUE(bench_.Open(o));
  }
  void TearDown() override { bench_.Close(); }
};

TEST_P(ListScoreTest, PlaysItsScoreAndRestoresOnlyTheSceneColour) {
  const ListRow& row = kRows[GetParam().row];
  // Each frame length meets each target count in three runs: (16, 1), (16, 16), (33, 3).
  const std::pair<DWORD, int> runs[] = {{16, 1}, {16, 16}, {33, 3}};
  for (const auto& [dt, n] : runs) {
    SCOPED_TRACE("dt " + std::to_string(dt) + ", " + std::to_string(n) + " targets");
    ASSERT_TRUE(bench_.Place({1}, std::vector<int>((size_t)n, 2)));
    // Camera and colour are read before the start, so the closing checks compare with the state
    // the effect found.
    const Vec3 look = g_BattleLookAt;
    float colour[4];
    for (int i = 0; i < 4; ++i) colour[i] = g_BattleColorScale[i];
    ASSERT_NE(bench_.Start(row.id), nullptr);
    EXPECT_TRUE(Fx_IsRunning());
    const PositionsRecord* r = reinterpret_cast<const PositionsRecord*>(bench_.task->user);
    EXPECT_EQ(r->count, (DWORD)n);
    EXPECT_EQ(r->targets, nullptr);
    bench_.RunToEnd(dt);
    const testkit::BenchTrace& t = bench_.trace;
    ASSERT_TRUE(t.ended) << t.Dump();

    // A step can close only on a frame, so each closed step may add up to one frame of overshoot.
    // Row 100 at 33 ms: step 1 starts within 0 to 33, step 2 within 2300 to 2366, and the end
    // falls after 2800 and by 2899.
    DWORD sum = 0;
    for (size_t k = 0; k + 1 < row.steps.size(); ++k) {
      sum += row.steps[k];
      const testkit::BenchStepMark* m = t.Step((DWORD)k + 1);
      ASSERT_NE(m, nullptr) << k + 1;
      EXPECT_GE(m->startMs, sum) << "step " << k + 1;
      EXPECT_LE(m->startMs, sum + (DWORD)(k + 1) * dt) << "step " << k + 1;
    }
    sum += row.steps.back();
    EXPECT_GT(t.endMs, sum);
    EXPECT_LE(t.endMs, sum + (DWORD)row.steps.size() * dt);
    EXPECT_TRUE(t.impacts.empty());

    std::vector<const testkit::BenchSound*> plays;
    // "se072" is left out for every row, so neither its count nor its timing is compared here.
    for (const testkit::BenchSound& s : t.sounds)
      if (s.event == SOUND_FILE_PLAY && s.name != "se072") plays.push_back(&s);
    // Must stop the test on a mismatch: the loop below indexes the row's sounds by the recorded
    // ones.
    ASSERT_EQ(plays.size(), row.sounds.size()) << t.Dump();
    for (size_t i = 0; i < plays.size(); ++i) {
      EXPECT_EQ(plays[i]->name, row.sounds[i].name);
      EXPECT_EQ(plays[i]->volume, Level(row.sounds[i].k)) << row.sounds[i].name;
      EXPECT_EQ(plays[i]->step, row.sounds[i].step) << row.sounds[i].name;
      EXPECT_EQ(plays[i]->held, row.sounds[i].held) << row.sounds[i].name;
    }

    const testkit::BenchFrame& last = t.frames.back();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(last.colour[i], colour[i]);
    EXPECT_EQ(last.lookAt.x, look.x);
    EXPECT_EQ(last.lookAt.z, look.z);
    EXPECT_FALSE(Fx_IsRunning());
    // One loop at most in any frame, even with 16 targets: loops are not started per target.
    for (const testkit::BenchFrame& f : t.frames) EXPECT_LE(f.loopVolumes.size(), 1u);
    bench_.Settle(row.id == 108 ? 4500 : 2000, 100);  // hearts bounce on for seconds
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

TEST_P(ListScoreTest, TheUnitMotionsSingleUnitStartPlaysTheWholeScore) {
  const ListRow& row = kRows[GetParam().row];
  ISprite* unit = bench_.targets[0];
  // The list effects follow the numbered ones in the table: id 100 is at index 21, id 120 at 41.
  TaskSlot* task = g_TechniqueEffectTable[21 + row.id - 100].two(&unit, 1);
  ASSERT_NE(task, nullptr);
  const PositionsRecord* r = reinterpret_cast<const PositionsRecord*>(task->user);
  ASSERT_EQ(r->count, 1u);
  EXPECT_EQ(r->positions[0].x, Tech_UnitPosition(unit).x);
  // Slots past the count stay zero.
  EXPECT_EQ(r->positions[1].x, 0.0f);
  // A second start while it runs is refused.
  EXPECT_EQ(g_TechniqueEffectTable[21 + row.id - 100].two(&unit, 1), nullptr);
  // 400 frames are 6400 ms, well past the longest row (3500 ms for id 108), so an effect that
  // never ends fails the next check instead of hanging.
  for (int i = 0; i < 400 && Fx_IsRunning(); ++i) bench_.Step(16);
  EXPECT_FALSE(Fx_IsRunning());
  bench_.Settle(4500, 100);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

std::vector<Param> AllParams() {
  std::vector<Param> out;
  for (int i = 0; i < (int)(sizeof kRows / sizeof kRows[0]); ++i) {
    out.push_back({i, true});
    out.push_back({i, false});
  }
  return out;
}

// Names carry the effect id instead of the row index, as in "id100_3d", so they survive a
// reordering of kRows.
INSTANTIATE_TEST_SUITE_P(Effects, ListScoreTest, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& i) {
                           return "id" + std::to_string(kRows[i.param.row].id) + (i.param.threeD ? "_3d" : "_2d");
                         });

}  // namespace

// What the target-list effects put at their targets, read from the spawners' own records in the
// task pool and from the sprites: gathering twinkles, rings that turn or stand, columns, the
// two-dimensional stand-ins, the comets, the hearts' bounces, the loops' levels and the one-shot
// sounds that a long frame skips.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <strings.h>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/task.h"
#include "effects/techniques/scores.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "testkit/technique_bench.h"

namespace {

// The caller must name the record type that belongs to proc, since nothing checks the cast. The
// result follows the pool's slot order, which some tests use to tell which record belongs to which
// target.
template <typename Record>
std::vector<Record*> Records(TaskProc proc) {
  std::vector<Record*> out;
  for (TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == proc && t.user) out.push_back(reinterpret_cast<Record*>(t.user));
  return out;
}

int CountTasks(TaskProc proc) {
  int n = 0;
  for (const TaskSlot& t : g_TaskPool) n += t.active && t.proc == proc;
  return n;
}

// Columns and flash rings: the ring primitives with their flash data.
std::vector<const FlashRingData*> FlashRings() {
  // Ring primitives without user data are passed over; the cast takes it that the others in these
  // effects carry FlashRingData.
  std::vector<const FlashRingData*> out;
  for (RingRecord* r : Records<RingRecord>(FxPrim_RingProc))
    if (r->params.user) out.push_back(static_cast<const FlashRingData*>(r->params.user));
  return out;
}

// Without a file name the sprites of any sheet count; with one, case is ignored. The test of
// s.file must come first because its name is read afterwards.
int CountSprites(SpriteUpdateProc proc, const char* file = nullptr) {
  int n = 0;
  for (const ISprite& s : g_SpritePool)
    n += s.file && s.updateProc == proc && (!file || strcasecmp(s.file->name, file) == 0);
  return n;
}

class ListPartsTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  // A failed assertion here leaves just this helper, not the test that called it, so opened_ is
  // set last and tells TearDown whether there is a bench to close.
  void Open(bool threeD = true) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD;
    ASSERT_TRUE(bench_.Open(o));
    opened_ = true;
  }
  void TearDown() override {
    if (opened_) bench_.Close();
    // The volume is a global that the poison test changes, so it is put back for the tests that
    // follow.
    g_SoundVolume = 100;
  }
  // Starts the effect at n targets and runs its first update.
  void StartAndUpdate(int id, int n) {
    ASSERT_TRUE(bench_.Place({1}, std::vector<int>((size_t)n, 2)));
    ASSERT_NE(bench_.Start(id), nullptr);
    bench_.Step(16);
  }
  Vec3 Target(int i) { return Tech_UnitPosition(bench_.targets[(size_t)i]); }
  void Run(DWORD ms) {
    // The time is rounded up to whole 16 ms frames: Run(500) makes 32 frames, which is 512 ms.
    for (DWORD t = 0; t < ms; t += 16) bench_.Step(16);
  }
  bool opened_ = false;
};

TEST_F(ListPartsTest, GatheringTwinklesFlyInOnThePointAboveEachTarget) {
  Open();
  struct Case {
    int id;
    std::vector<float> spins;  // of each target's bursts, in order
  };
  for (const Case& c : {Case{102, {2.0f, 1.0f, 0.2f}}, Case{119, {0.0f}}, Case{120, {2.0f, 1.0f, 0.2f}}}) {
    SCOPED_TRACE(c.id);
    StartAndUpdate(c.id, 3);
    std::vector<TwinkleBurstRecord*> bursts = Records<TwinkleBurstRecord>(Fx_TwinkleBurstTask);
    ASSERT_EQ(bursts.size(), 3 * c.spins.size());
    // The bursts lie target by target, with the spins of one target in order. With three spins, k
    // = 4 is target 1 (4 / 3) and its second spin (4 % 3 = 1).
    for (size_t k = 0; k < bursts.size(); ++k) {
      const Vec3 q = Target((int)(k / c.spins.size())) + Vec3(0, 0.4f, 0);
      EXPECT_EQ(bursts[k]->flyIn, 1u);
      EXPECT_FLOAT_EQ(bursts[k]->spin, c.spins[k % c.spins.size()]);
      EXPECT_FLOAT_EQ(bursts[k]->centre.x, q.x);
      EXPECT_FLOAT_EQ(bursts[k]->centre.y, q.y);
      EXPECT_FLOAT_EQ(bursts[k]->centre.z, q.z);
    }
    // The effect is finished and settled because the next case scans the same pool and would count
    // leftover bursts.
    bench_.RunToEnd(33);
    bench_.Settle(1000);
  }
}

TEST_F(ListPartsTest, RingsColumnsAndGlowsOfTheWaitingEffects) {
  Open();
  // 104: two still rings above each target and two columns turning opposite ways.
  StartAndUpdate(104, 2);
  std::vector<TwinkleRingRecord*> rings = Records<TwinkleRingRecord>(Fx_TwinkleRingTask);
  ASSERT_EQ(rings.size(), 4u);
  for (TwinkleRingRecord* r : rings) {
    EXPECT_EQ(r->spin, 0.0f);
    EXPECT_EQ(r->flyDown, 0u);
    EXPECT_NEAR(r->centre.y, 0.4f, 1e-6f);
  }
  std::vector<const FlashRingData*> columns = FlashRings();
  ASSERT_EQ(columns.size(), 4u);
  int up = 0, down = 0;
  for (const FlashRingData* d : columns) {
    // The sign of the scroll speed gives the direction of turning, so two targets with one column
    // each way make two and two.
    up += d->scrollInnerU > 0;
    down += d->scrollInnerU < 0;
    EXPECT_FLOAT_EQ(d->heightFrom, 0.5f);
    EXPECT_FLOAT_EQ(d->heightTo, 3.0f);
  }
  EXPECT_EQ(up, 2);
  EXPECT_EQ(down, 2);
  bench_.RunToEnd(33);
  bench_.Settle(1000);

  // 107: three falling rings, two turning opposite ways and one still; the twinkles start 2.2
  // above the target and sink.
  StartAndUpdate(107, 1);
  rings = Records<TwinkleRingRecord>(Fx_TwinkleRingTask);
  ASSERT_EQ(rings.size(), 3u);
  // A multiset makes the order of the rings irrelevant but still notices a spin that occurs twice.
  std::multiset<float> spins;
  for (TwinkleRingRecord* r : rings) {
    EXPECT_EQ(r->flyDown, 1u);
    spins.insert(r->spin);
  }
  EXPECT_EQ(spins, (std::multiset<float>{-1.0f, 0.0f, 1.0f}));
  ISprite* twinkle = nullptr;
  float firstY = 0;
  // The search stops at the first visible twinkle, or after 120 frames. Its height is taken in the
  // frame it first shows, before it has sunk far, which is why 0.1 is enough tolerance below.
  for (int f = 0; f < 120 && !twinkle; ++f) {
    bench_.Step(16);
    for (TwinkleRingRecord* r : Records<TwinkleRingRecord>(Fx_TwinkleRingTask))
      for (TwinkleRingParticle& p : r->particles)
        if (!twinkle && p.sprite && p.sprite->IsVisible()) twinkle = p.sprite, firstY = Tech_UnitPosition(p.sprite).y;
  }
  ASSERT_NE(twinkle, nullptr);
  EXPECT_NEAR(firstY, Target(0).y + 2.2f, 0.1f);
  Run(400);
  EXPECT_LT(Tech_UnitPosition(twinkle).y, firstY - 0.5f);
}

TEST_F(ListPartsTest, WithoutDirect3DTheFlashRingsBecomeSparkRingsAndNoColumnsStand) {
  Open(false);
  struct Case {
    int id;
    int twinkleRings, sparkRings;  // per target
  };
  for (const Case& c : {Case{103, 3, 2}, Case{116, 1, 2}, Case{104, 2, 0}}) {
    SCOPED_TRACE(c.id);
    StartAndUpdate(c.id, 3);
    int twinkles = 0, sparks = 0;
    // Spark rings and twinkle rings run the same task, and the sparks field of the record tells
    // them apart.
    for (TwinkleRingRecord* r : Records<TwinkleRingRecord>(Fx_TwinkleRingTask)) (r->sparks ? sparks : twinkles)++;
    EXPECT_EQ(twinkles, 3 * c.twinkleRings);
    EXPECT_EQ(sparks, 3 * c.sparkRings);
    EXPECT_EQ(CountTasks(FxPrim_RingProc), 0);
    for (TwinkleRingRecord* r : Records<TwinkleRingRecord>(Fx_TwinkleRingTask)) {
      // The colour is demanded of the spark rings of effect 103 alone; other rings pass through
      // one of the first two conditions.
      EXPECT_TRUE(c.id != 103 || !r->sparks || r->colour == 6);
    }
    bench_.RunToEnd(33);
    bench_.Settle(1000);
  }
}

TEST_F(ListPartsTest, TheSmokeScreensSparksSmokeAndFallingHum) {
  Open();
  ASSERT_TRUE(bench_.Place({1}, {2, 2, 2}));
  ASSERT_NE(bench_.Start(115), nullptr);
  bench_.Step(16);
  EXPECT_EQ(CountSprites(Fx_LightSparkUpdate, "light_w.spk"), 96);
  // Smoke: three bursts at every 200 ms mark of step 1 before 1800 ms.
  std::set<std::pair<TaskSlot*, DWORD_PTR>> seen;
  std::vector<DWORD> newAt;  // step ms of each frame that made bursts, once per burst
  while (bench_.task) {
    bench_.Step(16);
    for (TaskSlot& t : g_TaskPool)
      if (t.active && t.proc == Fx_SpriteBurstTask && seen.insert({&t, t.user}).second)
        newAt.push_back(bench_.trace.frames.back().step == 1 ? bench_.trace.frames.back().totalMs : 0);
  }
  ASSERT_EQ(newAt.size(), 24u);
  for (size_t i = 0; i < newAt.size(); ++i) {
    // Three bursts share a mark, so entries 0 to 2 belong to 200 ms and entries 21 to 23 to 1600
    // ms. At 16 ms a frame the first mark is met 208 ms into the step, 224 ms in total, inside the
    // range 216 to 232. A burst outside step 1 was stored as 0 and fails here.
    const DWORD mark = 200 * (DWORD)(i / 3 + 1);
    EXPECT_GE(newAt[i], mark + 16) << i;  // step 1 began at 16 ms
    EXPECT_LT(newAt[i], mark + 32) << i;
  }
  // The hum: full at step 1's start, 70 % at its end, then stopped.
  std::vector<LONG> hum;
  for (const testkit::BenchFrame& f : bench_.trace.frames)
    if (f.step == 1 && !f.loopVolumes.empty()) hum.push_back(f.loopVolumes[0]);
  ASSERT_FALSE(hum.empty());
  EXPECT_GE(hum.front(), -100);
  EXPECT_NEAR(hum.back(), -3000, 100);
  for (size_t i = 1; i < hum.size(); ++i) EXPECT_LE(hum[i], hum[i - 1]);
  EXPECT_TRUE(bench_.trace.frames.back().loopVolumes.empty());
}

TEST_F(ListPartsTest, ThePoisonLoopSwellsAndFallsAndNeverOutlivesTheEffect) {
  Open();
  struct Case {
    DWORD volume;
    LONG low, high;
  };
  // The levels run from -10000 (silent) to 0 (full), and the global volume scales the loop's own
  // 70 to 100 %. At volume 50 the low is 35 %, or -6500, and the high 50 %, or -5000; at volume 0
  // both stay at -10000.
  for (const Case& c : {Case{100, -3000, 0}, Case{50, -6500, -5000}, Case{0, -10000, -10000}}) {
    SCOPED_TRACE(c.volume);
    g_SoundVolume = c.volume;
    ASSERT_NE(bench_.Start(105), nullptr);
    bench_.RunToEnd(16);
    // The start values lie outside the range of levels: 1 makes a moment that was missed fail its
    // check, and -10001 lets even a silent loop record a peak.
    LONG at0 = 1, peak = -10001, at1500 = 1;
    DWORD peakAt = 0;
    for (const testkit::BenchFrame& f : bench_.trace.frames) {
      if (f.step != 1 || f.loopVolumes.empty()) continue;
      const DWORD t = f.totalMs - 16;  // step 1 began at 16 ms
      if (t <= 16) at0 = f.loopVolumes[0];
      // The strict comparison keeps the first of several equal highs. At volume 0 the level is
      // flat and has no meaningful peak time, so the time is checked at full volume.
      if (f.loopVolumes[0] > peak) peak = f.loopVolumes[0], peakAt = t;
      if (t >= 1480) at1500 = f.loopVolumes[0];
    }
    EXPECT_NEAR(at0, c.low, 120);
    EXPECT_NEAR(peak, c.high, 100);  // 16 ms frames meet 500 ms only at 496 and 512
    if (c.volume == 100) {
      EXPECT_NEAR((double)peakAt, 500.0, 16.0);
    }
    EXPECT_NEAR(at1500, c.low, 120);
    EXPECT_TRUE(bench_.trace.frames.back().loopVolumes.empty());
    EXPECT_EQ(bench_.trace.sounds.back().event, SOUND_FILE_STOP);
  }
  // The battle's end in the middle of the swell stops it too.
  g_SoundVolume = 100;
  ASSERT_NE(bench_.Start(105), nullptr);
  // About 300 ms is still on the way up, since the loop peaks 500 ms into step 1.
  Run(300);
  bench_.stage.EndBattle();
  EXPECT_EQ(bench_.trace.sounds.back().event, SOUND_FILE_STOP);
  bench_.Settle(600);
  EXPECT_EQ(bench_.Leaks(), "");
}

TEST_F(ListPartsTest, TheBlueShowersChimeSoundsOnceUnlessOneFrameJumpsOverItsWindow) {
  Open();
  ASSERT_NE(bench_.Start(109), nullptr);
  bench_.RunToEnd(16);
  ASSERT_EQ(bench_.trace.CountSound("se103"), 1);
  for (const testkit::BenchSound& s : bench_.trace.sounds)
    if (s.name == "se103") {
      EXPECT_EQ(s.step, 2u);
      const DWORD stepMs = s.totalMs - bench_.trace.Step(2)->startMs;
      EXPECT_GT(stepMs, 600u);
      EXPECT_LT(stepMs, 2000u);
    }
  // Starting again clears the trace, so the chime counted in the first run does not appear in the
  // counts below.
  ASSERT_NE(bench_.Start(109), nullptr);
  while (bench_.trace.frames.empty() || bench_.trace.frames.back().step < 2) bench_.Step(16);
  const int sparks = CountSprites(Fx_LightSparkUpdate, "light_b.spk");
  bench_.Step(2100);  // from the step's start past 2000 ms in one frame
  EXPECT_EQ(bench_.trace.CountSound("se103"), 0);
  // The long frame skips the shower's sparks as well as the chime: old ones may have run out, but
  // no extra ones may have come.
  EXPECT_LE(CountSprites(Fx_LightSparkUpdate, "light_b.spk"), sparks);
  bench_.RunToEnd(16);
  EXPECT_EQ(bench_.trace.CountSound("se103"), 0);
}

TEST_F(ListPartsTest, HeartsLeaveUpAndSidewaysAndBounceOut) {
  Open();
  StartAndUpdate(108, 1);
  int hearts = 0;
  for (ISprite& s : g_SpritePool) {
    if (!s.file || s.updateProc != Fx_BouncingSpriteUpdate) continue;
    ++hearts;
    const BouncerRecord* b = reinterpret_cast<const BouncerRecord*>(s.updateParam);
    const float side = std::hypot(b->velocity.x, b->velocity.z);
    EXPECT_GE(side, 0.75f - 1e-4f);
    EXPECT_LE(side, 1.0f + 1e-4f);
    // Gravity takes 6 units a second from the speed each second, so a 16 ms frame costs 0.096,
    // which the 0.1 covers.
    EXPECT_GE(b->velocity.y, 10.0f / 3 - 0.1f - 1e-3f);  // one frame of gravity spent
    EXPECT_LE(b->velocity.y, 5.0f);
  }
  EXPECT_EQ(hearts, 32);
  Run(500);
  // With the first update 528 ms have passed, and the marks from 50 to 450 ms have added nine
  // hearts.
  EXPECT_EQ(CountSprites(Fx_BouncingSpriteUpdate), 32 + 9);  // one more per 50 ms mark before 500
}

TEST_F(ListPartsTest, ABounceKeepsSeventyPercentUpAndNinetySidewaysUntilTooSlow) {
  Open();
  struct Case {
    float fall;  // speed at the ground
    bool keeps;
  };
  for (const Case& c : {Case{10.0f, true}, Case{3.0f, true}, Case{2.8f, false}, Case{1.0f, false}}) {
    SCOPED_TRACE(c.fall);
    // The heart starts just above the ground, so even the slowest case, falling 0.001 in 1 ms,
    // lands within the single update made below.
    const Vec3 at(5, 0.0001f, -5), v(1.0f, -c.fall, -2.0f);
    ISprite* s = Fx_SpawnBouncingSprite("heart.spk", "ROTATE", &at, &v);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->IsVisible() ? 1 : 0, 1);
    const BouncerRecord* b = reinterpret_cast<const BouncerRecord*>(s->updateParam);
    const float vy = -c.fall - 0.006f;  // a 1 ms step's gravity before the landing
    // The update is called directly, with 1 ms, so that its return value can be seen and exactly
    // one landing happens. A fall of 3.0 rebounds at 0.7 x 3.006 = 2.104 and goes on; one of 2.8
    // would rebound at 1.964 and ends.
    const BOOL kept = Fx_BouncingSpriteUpdate(s, 1, s->updateParam);
    EXPECT_EQ(kept != 0, c.keeps);
    if (!c.keeps) {
      // The ended sprite has given up its slot, so the case stops here without reading the record
      // behind b.
      EXPECT_EQ(s->file, nullptr);
      continue;
    }
    EXPECT_NEAR(b->velocity.y, -0.7f * vy, 1e-4f);
    EXPECT_NEAR(b->velocity.x, 0.9f, 1e-5f);
    EXPECT_NEAR(b->velocity.z, -1.8f, 1e-5f);
    EXPECT_EQ(b->position.y, 0.0f);
    EXPECT_EQ(Tech_UnitPosition(s).y, 0.0f);
    // A heart that was kept would go on bouncing, so it is released by hand; otherwise the count
    // of owned sprites after the loop would not be zero.
    s->Release();
  }
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

TEST_F(ListPartsTest, HeartsStillBouncingAtTheBattlesEndGoWithIt) {
  Open();
  ASSERT_NE(bench_.Start(108), nullptr);
  Run(600);
  // Hearts must be in the air at this point, or finding none after the battle's end would prove
  // nothing.
  ASSERT_GT(CountSprites(Fx_BouncingSpriteUpdate), 0);
  EXPECT_GT(Fx_CountOwnedSprites(), 0);
  bench_.stage.EndBattle();
  EXPECT_EQ(CountSprites(Fx_BouncingSpriteUpdate), 0);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  bench_.Settle(600);
  EXPECT_EQ(bench_.Leaks(), "");
}

}  // namespace

// The warp rush and the juggle on the bench: their scores and hits over 1, 3 and 16 targets, the
// main target carried and put back while the others stand; the rush's blows one per update and
// on the ground, the juggle's delayed strikes, its two loops and the burn's reaction.
#include "effects/techniques/rush.h"

#include <strings.h>

#include <set>

#include "media/sound.h"
#include "tests/techniques/technique_fixture.h"

namespace {

struct SoundSpec {
  const char* name;
  DWORD step;  // of the trace: a step's closing sounds count in the step that follows
};

struct ScoreRow {
  int id;
  std::vector<int> steps;  // durations; the last is the closing wait
  std::vector<SoundSpec> sounds;  // every sound played, in order
  DWORD hitStep;           // where the blows, strikes and ticks land
};

const ScoreRow kScores[] = {
    {11,
     {0, 800, 300, 300, 5000, 300, 2500},
     {{"a33", 0}, {"se107", 0}, {"se109", 0}, {"se082", 4}, {"se062", 4}, {"se060", 4}, {"se061", 4},
      {"se023", 6}, {"se024", 6}, {"se025", 6}, {"se062", 6}, {"se060", 6}, {"se061", 6}, {"se937", 6}},
     4},
    {15,
     {0, 800, 300, 300, 7000, 300, 300},
     {{"b33", 0}, {"se107", 0}, {"se109", 0}, {"b33a", 4}, {"se082", 4}, {"b33b", 4}, {"b33c", 4}, {"b33d", 4},
      {"b33e", 4}, {"b33f", 4}},
     4},
};

// The step times at or after which the hits of step `hitStep` come, in order.
std::vector<DWORD> ExpectedHitMarks(int id, DWORD dt) {
  std::vector<DWORD> marks;
  if (id == 11) {
    for (const WarpRushBlow& b : g_WarpRushTimeline) marks.push_back(b.ms);
    // The fountain: every 100 ms mark an update passes between 2900 and 3301.
    for (DWORD m = 2900; m <= 3300; m += 100) {
      const DWORD firstPast = (m / dt + (m % dt ? 1 : 0)) * dt;  // the update that passes the mark
      if (firstPast > 2900 && firstPast < 3301) marks.push_back(m);
    }
  } else {
    for (const JuggleStrike& s : g_JuggleStrikes) marks.push_back(s.ms);
    for (DWORD m : {3000u, 3300u, 3600u, 3900u, 5200u, 5300u, 5400u, 5500u, 5600u}) marks.push_back(m);
  }
  std::sort(marks.begin(), marks.end());
  return marks;
}

class RushScoreTest : public TechniqueTest {
 protected:
  void PlaysItsScore(const ScoreRow& row, int n);
};

// The score's steps, sounds and hits over n targets; only the main target travels.
void RushScoreTest::PlaysItsScore(const ScoreRow& row, int n) {
  SCOPED_TRACE("effect " + std::to_string(row.id) + ", " + std::to_string(n) + " targets");
  ASSERT_TRUE(bench_.Place({1}, std::vector<int>((size_t)n, 2)));
  std::vector<Vec3> homes;
  for (ISprite* t : bench_.targets) homes.push_back(Tech_UnitPosition(t));
  const Vec3 casterHome = Tech_UnitPosition(bench_.casters[0]);
  ASSERT_NE(bench_.Start(row.id), nullptr);
  bench_.RunToEnd(dt());
  const testkit::BenchTrace& t = bench_.trace;

  const std::vector<DWORD> marks = ExpectedHitMarks(row.id, dt());
  const std::vector<DWORD> hits = ImpactsInStep(row.hitStep);
  ASSERT_EQ(hits.size(), marks.size()) << t.Dump();
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_GE(hits[i], marks[i]) << "hit " << i;
    EXPECT_LE(hits[i], marks[i] + dt()) << "hit " << i;
  }
  if (row.id == 11) {
    // 17 blows, 4 or 5 on the fountain, and the landing about 620 ms into the fall.
    EXPECT_TRUE(hits.size() == 21 || hits.size() == 22);
    const std::vector<DWORD> landing = ImpactsInStep(6);
    ASSERT_EQ(landing.size(), 1u);
    EXPECT_GT(landing[0], 560u);
    EXPECT_LT(landing[0], 680u);
    EXPECT_EQ(t.CountSound("se937"), 1);
  } else {
    EXPECT_EQ(t.impacts.size(), 19u);
  }
  std::vector<const testkit::BenchSound*> plays;
  for (const testkit::BenchSound& s : t.sounds)
    if (s.event == SOUND_FILE_PLAY) plays.push_back(&s);
  ASSERT_EQ(plays.size(), row.sounds.size()) << t.Dump();
  for (size_t i = 0; i < plays.size(); ++i) {
    EXPECT_EQ(plays[i]->name, row.sounds[i].name) << i;
    EXPECT_EQ(plays[i]->step, row.sounds[i].step) << plays[i]->name;
    EXPECT_EQ(plays[i]->volume, 0) << plays[i]->name;
  }

  // Only the main target travels, and it ends where it stood; the caster comes home.
  bool moved = false;
  for (const testkit::BenchFrame& f : t.frames) {
    moved |= Vec3_Length(f.targets[0].position - homes[0]) > 1.0f;
    for (size_t i = 1; i < f.targets.size(); ++i)
      ASSERT_LT(Vec3_Length(f.targets[i].position - homes[i]), 1e-6f) << "target " << i << " moved";
  }
  EXPECT_TRUE(moved);
  const testkit::BenchFrame& last = t.frames.back();
  EXPECT_LT(Vec3_Length(last.targets[0].position - homes[0]), 1e-6f);
  EXPECT_LT(Vec3_Length(last.casters[0].position - casterHome), 1e-6f);
  CheckScore(row.steps);
}

// One case per effect and count of targets, so that each runs in its own process.
TEST_P(RushScoreTest, WarpRushOnOneTarget) { PlaysItsScore(kScores[0], 1); }
TEST_P(RushScoreTest, WarpRushOnThreeTargets) { PlaysItsScore(kScores[0], 3); }
TEST_P(RushScoreTest, WarpRushOnSixteenTargets) { PlaysItsScore(kScores[0], 16); }
TEST_P(RushScoreTest, JuggleOnOneTarget) { PlaysItsScore(kScores[1], 1); }
TEST_P(RushScoreTest, JuggleOnThreeTargets) { PlaysItsScore(kScores[1], 3); }
TEST_P(RushScoreTest, JuggleOnSixteenTargets) { PlaysItsScore(kScores[1], 16); }

INSTANTIATE_BENCH_PATHS(RushScoreTest);

// Live sprites of a file that are not in `before`.
std::vector<const ISprite*> NewSprites(const std::set<const ISprite*>& before, const char* file) {
  std::vector<const ISprite*> out;
  for (const ISprite& s : g_SpritePool)
    if (s.file && s.IsVisible() && strcasecmp(s.file->name, file) == 0 && !before.count(&s)) out.push_back(&s);
  return out;
}
std::set<const ISprite*> LiveSprites() {
  std::set<const ISprite*> out;
  for (const ISprite& s : g_SpritePool)
    if (s.file) out.insert(&s);
  return out;
}

class RushPartsTest : public TechniqueTest {
 protected:
  template <typename R>
  R* Record() {
    return bench_.task ? reinterpret_cast<R*>(bench_.task->user) : nullptr;
  }
  // Steps at the frame length until the record is in the step with at least `ms` on its clock.
  template <typename R>
  R* RunTo(DWORD step, DWORD ms) {
    RunToStep(step);
    while (bench_.task && Record<R>()->step == step && Record<R>()->stepMs + dt() < ms) bench_.Step(dt());
    return Record<R>();
  }
  size_t ImpactsAfter(size_t before) const { return bench_.trace.impacts.size() - before; }
};

TEST_P(RushPartsTest, WarpRushLandsBlowsThatOneUpdatePassesInSuccessiveUpdates) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  ASSERT_NE(bench_.Start(11), nullptr);
  TechWarpRushRecord* r = RunTo<TechWarpRushRecord>(4, 1300);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->step, 4u);
  ASSERT_TRUE(r->hitDone[4] && !r->hitDone[5]);
  size_t n = bench_.trace.impacts.size();
  bench_.Step(1450 - r->stepMs);  // past blow 5 (1340 ms) and blow 6 (1440 ms) at once
  EXPECT_EQ(ImpactsAfter(n), 1u);
  EXPECT_TRUE(r->hitDone[5]);
  EXPECT_FALSE(r->hitDone[6]);
  n = bench_.trace.impacts.size();
  bench_.Step(1);
  EXPECT_EQ(ImpactsAfter(n), 1u);
  EXPECT_TRUE(r->hitDone[6]);
}

TEST_P(RushPartsTest, WarpRushBlowsOfTheLaunchBurstAtTheGroundUnderTheRaisedTarget) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  ASSERT_NE(bench_.Start(11), nullptr);
  TechWarpRushRecord* r = RunTo<TechWarpRushRecord>(4, 3400);
  ASSERT_NE(r, nullptr);
  // Blow 15 lifts off from the ground (its burst and explosion at height 0), blow 16 explodes a
  // unit above the ground: neither at the target's height.
  const struct {
    int blow;
    float explosionY;
  } kBlows[] = {{15, 0.0f}, {16, 1.0f}};
  for (const auto& b : kBlows) {
    SCOPED_TRACE("blow " + std::to_string(b.blow));
    std::set<const ISprite*> before;
    while (bench_.task && !r->hitDone[b.blow]) {
      before = LiveSprites();
      bench_.Step(dt());
    }
    ASSERT_TRUE(r->hitDone[b.blow]);
    EXPECT_GT(r->targetPos.y, 0.2f);
    int sparks = 0;
    for (const ISprite& s : g_SpritePool)
      if (s.file && s.updateProc == Fx_LightSparkUpdate && !before.count(&s)) {
        Vec3 p;
        s.GetPosition(&p);
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
        ++sparks;
      }
    EXPECT_EQ(sparks, 32);
    const std::vector<const ISprite*> puffs = NewSprites(before, "explode00.spk");
    EXPECT_FALSE(puffs.empty());
    for (const ISprite* s : puffs) {
      Vec3 p;
      s->GetPosition(&p);
      EXPECT_NEAR(p.y, b.explosionY, 0.45f);
    }
  }
}

TEST_P(RushPartsTest, JuggleStrikesOncePerUpdateAfterALongFrame) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  ASSERT_NE(bench_.Start(15), nullptr);
  JuggleRecord* r = RunTo<JuggleRecord>(4, 1400);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->fired[0] && !r->fired[1]);
  // One frame to 1900 ms passes strikes 1 to 5; they land one per update from then on.
  size_t n = bench_.trace.impacts.size();
  bench_.Step(1900 - r->stepMs);
  EXPECT_EQ(ImpactsAfter(n), 1u);
  for (int k = 2; k <= 5; ++k) {
    EXPECT_FALSE(r->fired[k]) << k;
    n = bench_.trace.impacts.size();
    bench_.Step(1);
    EXPECT_EQ(ImpactsAfter(n), 1u) << k;
    EXPECT_TRUE(r->fired[k]) << k;
  }
  EXPECT_FALSE(r->fired[6]);  // 1950 ms is still ahead
}

TEST_P(RushPartsTest, JuggleLoopsTwiceAndRestsInFrontOfTheCaster) {
  ASSERT_TRUE(bench_.Place({1}, {2}));
  ASSERT_NE(bench_.Start(15), nullptr);
  JuggleRecord* r = RunTo<JuggleRecord>(4, 2800);
  ASSERT_NE(r, nullptr);
  const Vec3 base = r->base;
  float top[2] = {-1, -1}, left[2] = {1, 1};
  int rests = 0;
  while (bench_.task && r->step == 4) {
    bench_.Step(dt());
    if (r->step != 4) break;
    const DWORD t = r->stepMs;
    const Vec3 at = Tech_UnitPosition(bench_.targets[0]);
    Vec3 eye, look;
    FxCam_GetEye(&eye);
    FxCam_GetTarget(&look);
    const Vec3 rest = base + Vec3(0, 0.35f, 0) + Vec3_Normalize(eye - look);
    const int loop = t > 2800 && t < 3200 ? 0 : t > 3700 && t < 4100 ? 1 : -1;
    if (loop >= 0) {
      top[loop] = std::max(top[loop], at.y - rest.y);
      left[loop] = std::min(left[loop], at.x - rest.x);
    } else if (t >= 3200 && t < 5100) {  // the camera stands still here
      EXPECT_NEAR(at.x, rest.x, 1e-3f) << t;
      EXPECT_NEAR(at.y, rest.y, 1e-3f) << t;
      EXPECT_NEAR(at.z, rest.z, 1e-3f) << t;
      ++rests;
    }
  }
  EXPECT_GT(rests, 20);
  for (int loop = 0; loop < 2; ++loop) {
    EXPECT_GT(top[loop], 1.8f) << "loop " << loop;  // up to 2 over the rest
    EXPECT_LE(top[loop], 2.0f + 1e-4f) << "loop " << loop;
    EXPECT_LT(left[loop], -0.55f) << "loop " << loop;  // out to 0.7 toward -x
  }
}

TEST_P(RushPartsTest, JuggleBurnsWithBakeOrElseDamage) {
  const struct {
    int sprite;
    const char* label;
  } kCases[] = {{2, "BAKE"}, {9, "DAMAGE"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(bench_.Place({1}, {c.sprite}));
    ASSERT_NE(bench_.Start(15), nullptr);
    JuggleRecord* r = RunTo<JuggleRecord>(4, 5350);
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(r->burned);
    while (bench_.task && !r->burned) bench_.Step(dt());
    ASSERT_TRUE(r->burned);
    EXPECT_GT(r->stepMs, 5400u);
    EXPECT_STREQ(bench_.targets[0]->GetAnimName(), c.label);
    bench_.RunToEnd(dt());
    EXPECT_EQ(bench_.trace.impacts.size(), 19u);
    bench_.Settle(1500, dt());
  }
}

TEST_P(RushPartsTest, CutShortTheTargetStaysWhereTheRushLeftIt) {
  for (int id : {11, 15}) {
    SCOPED_TRACE("effect " + std::to_string(id));
    ASSERT_TRUE(bench_.Place({1}, {2}));
    const Vec3 home = Tech_UnitPosition(bench_.targets[0]);
    ASSERT_NE(bench_.Start(id), nullptr);
    ASSERT_NE((RunTo<EffectScript>(4, 3000)), nullptr);  // knocked back and lifted, or looping
    bench_.Step(dt());
    const Vec3 left = Tech_UnitPosition(bench_.targets[0]);
    EXPECT_GT(Vec3_Length(left - home), 0.5f);
    bench_.stage.EndBattle();
    bench_.Settle(500, dt());
    EXPECT_LT(Vec3_Length(Tech_UnitPosition(bench_.targets[0]) - left), 1e-6f);
    EXPECT_EQ(bench_.Leaks(), "");
  }
}

INSTANTIATE_BENCH_PATHS(RushPartsTest);

}  // namespace

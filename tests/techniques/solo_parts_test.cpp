// The pieces of the one-caster techniques and of the comets, on hand-made records where a law is
// plain and on the bench where timing matters: the arhat's orbs and apparitions, the angel's
// twinkles, lights, halo and chime, the flame's balls and hits, the flame rays' bands, the
// spiral comets and the screen shatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "battle/stage.h"
#include "core/task.h"
#include "effects/techniques/scores.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/d3d/d3d.h"
#include "testkit/technique_bench.h"
#include "testkit/testdir.h"

namespace {

// Counts the pool sprites that run `proc`, whether visible or not. The test of s.file comes first
// because an empty slot has no file to read a name from; a null `file` counts sprites of any name.
int CountSprites(SpriteUpdateProc proc, const char* file = nullptr) {
  int n = 0;
  for (const ISprite& s : g_SpritePool)
    n += s.file && s.updateProc == proc && (!file || strcasecmp(s.file->name, file) == 0);
  return n;
}

// A slot's proc counts only together with its active flag, so a finished task that left its proc
// behind is not counted.
int CountTasks(TaskProc proc) {
  int n = 0;
  for (const TaskSlot& t : g_TaskPool) n += t.active && t.proc == proc;
  return n;
}

// Each test opens the bench itself, since the choice between 3D and 2D is made at opening. A
// failed ASSERT returns from Open before opened_ is set, so TearDown closes only a bench that did
// open.
class SoloPartsTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  bool opened_ = false;
  void Open(bool threeD = true) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD;
    ASSERT_TRUE(bench_.Open(o));
    opened_ = true;
  }
  void TearDown() override {
    if (opened_) bench_.Close();
  }
  void Run(DWORD ms, DWORD dt = 16) {
    for (DWORD t = 0; t < ms; t += dt) bench_.Step(dt);
  }
  // Steps at 16 ms until the newest frame has reached `step` or a later one, so a step shorter
  // than a frame cannot make it run past forever. It also stops when the effect ends, and the
  // caller may then find no task.
  void RunToStep(DWORD step) {
    while (bench_.task && (bench_.trace.frames.empty() || bench_.trace.frames.back().step < step)) bench_.Step(16);
  }
  template <typename R>
  R* Record() {
    // The task's user data is read as R with no check, so the caller must name the record of the
    // effect it started. The result is null once the effect has ended; fetch it again after
    // stepping.
    return bench_.task ? reinterpret_cast<R*>(bench_.task->user) : nullptr;
  }
  // A record of the arhat's over the bench's targets, orbs far above the ground and aimed up.
  TechArhatRecord* ArhatRecord() {
    // The caller frees this record. Its targets pointer refers to the bench's own vector, so Place
    // has to come before this call and not again while the record is in use.
    auto* r = static_cast<TechArhatRecord*>(std::calloc(1, sizeof(TechArhatRecord)));
    TechArhatRecord_Init(r);
    r->targets = bench_.targets.data();
    r->nTargets = (DWORD)bench_.targets.size();
    for (int i = 0; i < 10; ++i) {
      // At height 50 and heading up, an orb never meets the ground, so a test sees bursts only
      // from the orbs it moves and aims itself.
      r->orbPos[i] = Vec3((float)i, 50, 0);
      r->orbDir[i] = Vec3(0, 1, 0);
      r->orbTime[i] = 500;  // wound up: flying
    }
    return r;
  }
};

// The order of landing separates the two effects of a burst. Orb 3 reports one hit for each of the
// two targets but leaves them in STAND; orb 0 turns them to DAMAGE and reports nothing; orb 5
// reports two more, giving 2, 2 and 4.
TEST_F(SoloPartsTest, OnlyOrbZeroShowsTheDamageAndEveryOtherBurstIsAHit) {
  Open();
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  // A static can be used by the observer's lambda without a capture. It keeps its value between
  // runs of the test in one process, hence the reset on the next line.
  static int count;
  count = 0;
  Tech_SetImpactObserver([] { ++count; });
  TechArhatRecord* r = ArhatRecord();
  // Orb 3 comes down first, then orb 0, then orb 5; orb 7 flies level and never bursts.
  r->orbPos[3] = Vec3(5, 0.1f, -5), r->orbDir[3] = Vec3(0, -1, 0);
  r->orbPos[0] = Vec3(5, 0.5f, -5), r->orbDir[0] = Vec3(0, -1, 0);
  r->orbPos[5] = Vec3(5, 0.9f, -5), r->orbDir[5] = Vec3(0, -1, 0);
  r->orbPos[7] = Vec3(5, 0.2f, -5), r->orbDir[7] = Vec3(1, 0, 0);
  struct Expect {
    int burst;  // orb whose burst this update shows
    const char* label;
    int hits;  // reported so far
  };
  const Expect steps[] = {{3, "STAND", 2}, {0, "DAMAGE", 2}, {5, "DAMAGE", 4}};
  for (const Expect& e : steps) {
    SCOPED_TRACE(e.burst);
    while (!r->orbHit[e.burst]) TechArhat_UpdateOrbs(r, 2000, 10);
    EXPECT_STREQ(bench_.targets[0]->GetAnimName(), e.label);
    EXPECT_STREQ(bench_.targets[1]->GetAnimName(), e.label);
    EXPECT_EQ(count, e.hits);
    EXPECT_EQ(r->orbPos[e.burst].y < 0.01f, true);
  }
  // hitCount counts bursts, not targets: orbs 3, 0 and 5 make three, although orb 0 reported no
  // hit to the observer.
  EXPECT_EQ(r->hitCount, 3u);
  // Another 5000 ms of updates with three orbs already below the ground: the mark in orbHit must
  // keep each of them from bursting a second time.
  for (int k = 0; k < 500; ++k) TechArhat_UpdateOrbs(r, 2000, 10);
  EXPECT_EQ(r->orbHit[7], 0u);
  EXPECT_EQ(r->hitCount, 3u);  // the burst orbs fly on below the ground and burst no more
  Tech_SetImpactObserver(nullptr);
  std::free(r);
  bench_.stage.EndBattle();
}

TEST_F(SoloPartsTest, TheSecondApparitionPulsesAndTheOrbsCircleFacingTheCamera) {
  Open();
  TechArhatRecord* r = ArhatRecord();
  r->ghost2 = LoadSprite("arhat2.spk", 1);
  ASSERT_NE(r->ghost2, nullptr);
  struct Case {
    DWORD now;
    int alpha;
  };
  // The alpha dips from 255 to 144 and back every 1750 ms, lowest at 875 and again at 2625. At
  // 1749 it is a fraction under 255 and truncates to 254. At 9000, past the 3500 ms limit, it
  // rests at 255, where a pulse still running would be partway down.
  for (const Case& c : {Case{0, 255}, Case{875, 144}, Case{1749, 254}, Case{1750, 255}, Case{2625, 144},
                        Case{9000, 255}}) {
    TechArhat_PulseGhost(r, 1750, 3500, c.now);
    EXPECT_EQ(r->ghost2->GetAlpha(), c.alpha) << c.now;
  }
  // The circle of radius 2 about p stands across the view: turned by -(yaw + 90 degrees).
  const Vec3 p(3, 4, -2);
  TechArhat_AimOrbs(r, p);
  const float yaw = FxCam_GetYaw();
  for (int i = 0; i < 10; ++i) {
    const Vec3 v = r->orbPos[i] - p;
    EXPECT_NEAR(Vec3_Length(v), 2.0f, 1e-4f);
    // The dot product with (cos yaw, sin yaw) is zero for a point in the upright plane across the
    // view, so together with the length of 2 this places each orb on the circle.
    EXPECT_NEAR(v.x * std::cos(yaw) + v.z * std::sin(yaw), 0.0f, 1e-4f) << i;  // across the view
    EXPECT_NEAR(Vec3_Length(r->orbDir[i]), 1.0f, 1e-4f);
    // ArhatRecord aimed the orbs straight up, so a downward direction here shows that
    // TechArhat_AimOrbs replaced it.
    EXPECT_LT(r->orbDir[i].y, 0.0f);
  }
  Vec3 turned;
  const Vec3 x(1, 2, 0);
  // A quarter turn takes +x to -z and leaves the height alone. This pins the sign of the rotation,
  // which a length check would not notice.
  TechArhat_RotateY(&turned, &x, 3.14159265f / 2);
  EXPECT_NEAR(turned.x, 0, 1e-6f);
  EXPECT_NEAR(turned.y, 2, 1e-6f);
  EXPECT_NEAR(turned.z, -1, 1e-6f);
  r->ghost2->Release();
  std::free(r);
}

TEST_F(SoloPartsTest, WithoutDirect3DTheArhatStandsLowerAndShowsOneApparition) {
  Open(false);
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, bench_.targets.data(), 2);
  ASSERT_NE(bench_.Start(21), nullptr);
  EXPECT_FLOAT_EQ(Record<TechArhatRecord>()->aimPoint.y, c.y + 2.5f);
  EXPECT_FLOAT_EQ(Record<TechArhatRecord>()->aimPoint.x, c.x + 4.0f);
  RunToStep(3);
  EXPECT_NE(Record<TechArhatRecord>()->ghost1, nullptr);
  EXPECT_EQ(Record<TechArhatRecord>()->ghost2, nullptr);
  bench_.RunToEnd(16);
  // Five hits on each of the two targets, so the missing second apparition costs none of them.
  EXPECT_EQ(bench_.trace.impacts.size(), 10u);
}

TEST_F(SoloPartsTest, WithoutTheFirstApparitionTheOrbsStillComeDownAndHit) {
  Open();
  // The file has to be gone before the effect starts, and the removal itself is asserted, because
  // with the sprite still there the test would pass without trying the missing case.
  ASSERT_EQ(std::remove((testkit::GameDir() + "/sprite/arhat1.spk").c_str()), 0);
  ASSERT_TRUE(bench_.Place({1}, {2, 3, 4}));
  ASSERT_NE(bench_.Start(21), nullptr);
  bench_.RunToEnd(16);
  EXPECT_TRUE(bench_.trace.ended);
  // Five hits on each of the three targets, the same rate as with the apparition present.
  EXPECT_EQ(bench_.trace.impacts.size(), 15u);
}

TEST_F(SoloPartsTest, TheAngelShedsTwinklesLightsTheActingUnitsOnceAndKeepsItsHaloFaint) {
  Open();
  ASSERT_TRUE(bench_.Place({1, 2}, {3}));
  ASSERT_NE(bench_.Start(17), nullptr);
  RunToStep(4);
  // Twinkles: 20 ms updates cross two or three 8 ms marks each.
  for (int k = 0; k < 10; ++k) {
    // The difference is net: a twinkle that expired during the update would lower it.
    const int before = CountSprites(Fx_MovingTimedSpriteUpdate, "twinkle.spk");
    bench_.Step(20);
    const int made = CountSprites(Fx_MovingTimedSpriteUpdate, "twinkle.spk") - before;
    EXPECT_GE(made, 2) << k;
    EXPECT_LE(made, 3) << k;
  }
  // Lights: once, at the first update past 700 ms, two on each acting unit.
  int lightsAt = -1, lights = 0;
  int halo = 0;
  while (bench_.task) {
    const int before = CountSprites(Fx_ElementLightMove);
    bench_.Step(16);
    const int made = CountSprites(Fx_ElementLightMove) - before;
    const testkit::BenchFrame& f = bench_.trace.frames.back();
    if (made > 0 && f.step == 4) {
      lights += made;
      // The time is taken from the start of step 4, not of the effect. Only the first batch sets
      // it, while `lights` goes on adding, so a second batch would show up in the total of 4.
      if (lightsAt < 0) lightsAt = (int)(f.totalMs - bench_.trace.Step(4)->startMs);
    }
    // The step just taken may have ended the effect, so the record is fetched anew and checked
    // before its halo is read.
    if (TechAngelRecord* r = Record<TechAngelRecord>())
      if (r->halo) halo = std::max(halo, r->halo->GetAlpha());
  }
  EXPECT_EQ(lights, 4);
  EXPECT_GT(lightsAt, 700);
  // The first 16 ms update past 700 ms can be at most 716 ms into the step.
  EXPECT_LE(lightsAt, 716);
  EXPECT_EQ(halo, 200);
  // The chime: full at step 4's start, 70 % at its end, 40 % at step 5's.
  LONG start4 = 1, end4 = 1, end5 = 1;
  // The marker 1 means not yet seen, which works because DirectSound volumes are 0 or below.
  // start4 keeps the first volume of step 4, while end4 and end5 are overwritten until the last
  // frame of their step.
  for (const testkit::BenchFrame& f : bench_.trace.frames) {
    if (f.loopVolumes.empty()) continue;
    if (f.step == 4 && start4 == 1) start4 = f.loopVolumes[0];
    if (f.step == 4) end4 = f.loopVolumes[0];
    if (f.step == 5) end5 = f.loopVolumes[0];
  }
  EXPECT_GE(start4, -100);
  // The volumes are hundredths of a decibel from 0 down to -10000, taken linearly: 70 % is -10000
  // * 0.3 = -3000 and 40 % is -6000. The margin of 100 allows for the last frame falling short of
  // the step's end.
  EXPECT_NEAR(end4, -3000, 100);
  EXPECT_NEAR(end5, -6000, 100);
}

TEST_F(SoloPartsTest, WithoutDirect3DTheAngelStandsLowerWithoutAHalo) {
  Open(false);
  Vec3 c;
  Fx_GetGroupCenter(&c, nullptr, bench_.casters.data(), 1);
  ASSERT_NE(bench_.Start(17), nullptr);
  EXPECT_FLOAT_EQ(Record<TechAngelRecord>()->spot.y, c.y + 3.5f);
  EXPECT_FLOAT_EQ(Record<TechAngelRecord>()->spot.x, c.x - 3.0f);
  bool angel = false;
  while (bench_.task) {
    bench_.Step(33);
    if (TechAngelRecord* r = Record<TechAngelRecord>()) {
      EXPECT_EQ(r->halo, nullptr);
      angel = angel || r->angel;
    }
  }
  EXPECT_TRUE(angel);
}

TEST_F(SoloPartsTest, TheFlamesBallsByTheCastersClass) {
  Open();
  struct Case {
    int caster;
    bool hearts;
  };
  for (const Case& c : {Case{1, true}, Case{8, true}, Case{9, false}, Case{66, false}}) {
    SCOPED_TRACE(c.caster);
    ASSERT_TRUE(bench_.Place({c.caster}, {2}));
    ASSERT_NE(bench_.Start(14), nullptr);
    const TechFlameRecord* r = Record<TechFlameRecord>();
    // With hearts, balls 0, 4 and 8 have kind 0 and the other nine do not; without hearts no ball
    // has kind 0.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r->kind[i] == 0, c.hearts && i % 4 == 0) << i;
    EXPECT_GE(r->launchMs[0], 1u);
    EXPECT_LE(r->launchMs[0], 300u);
    // Ball 11 leaves 3300 ms after ball 0's range, which fits one launch slot of 300 ms for each
    // ball with a delay of 1 to 300 ms inside it.
    EXPECT_GE(r->launchMs[11], 3301u);
    EXPECT_LE(r->launchMs[11], 3600u);
    const Vec3 a = Tech_UnitPosition(bench_.casters[0]);
    EXPECT_FLOAT_EQ(r->start.y, a.y + (c.caster == 66 ? 4.0f : 0.4f));
    for (int i = 0; i < 12; ++i) EXPECT_GE(r->flightMs[i], 60u);
    std::vector<std::string> labels;
    while (bench_.task) {
      bench_.Step(33);
      const std::string& l = bench_.trace.frames.back().casters[0].label;
      // Repeats of the same label are folded, so the list holds the order of the animations and
      // not their lengths.
      if (labels.empty() || labels.back() != l) labels.push_back(l);
    }
    if (c.hearts) {
      EXPECT_EQ(bench_.trace.CountSound("f33"), 1);
    } else {
      EXPECT_EQ(bench_.trace.CountSound("f33"), 0);
      EXPECT_EQ(labels, (std::vector<std::string>{"ARIA1", "CAST1", "STAND"}));
    }
    bench_.Settle(4000, 100);
  }
}

TEST_F(SoloPartsTest, ABallLandsWithoutMovingAndTheHitsFollowTheLandings) {
  Open();
  auto* r = static_cast<TechFlameRecord*>(std::calloc(1, sizeof(TechFlameRecord)));
  TechFlameRecord_Init(r);
  r->start = Vec3(9, 0.4f, -5);
  r->kind[0] = 1;
  r->launchMs[0] = 100, r->flightMs[0] = 200;
  r->dest[0] = Vec3(5, 0, -5), r->apex[0] = Vec3(7, 5.4f, -5);
  // The other eleven balls are given launch times far beyond the test's clock, so only ball 0
  // moves.
  for (int i = 1; i < 12; ++i) r->launchMs[i] = 99999;
  // Launched at 100 with a flight of 200, the ball is at (200 - 100) / 200 = 0.5 of its way: x is
  // midway between 9 and 5, and y is the apex height.
  TechFlame_MoveProjectiles(r, 200, 16);  // halfway: over the middle at the apex
  EXPECT_NEAR(r->pos[0].x, 7.0f, 1e-4f);
  EXPECT_NEAR(r->pos[0].y, 5.4f, 1e-4f);
  const Vec3 before = r->pos[0];
  // The flight ended at 300, so this update lands the ball. It clears flightMs and leaves the
  // position of the last update in flight, not the destination; the call at 400 must not move it
  // either.
  TechFlame_MoveProjectiles(r, 301, 101);
  EXPECT_EQ(r->flightMs[0], 0u);
  EXPECT_EQ(r->pos[0].x, before.x);
  EXPECT_EQ(r->pos[0].y, before.y);
  TechFlame_MoveProjectiles(r, 400, 99);
  EXPECT_EQ(r->pos[0].x, before.x);
  std::free(r);
  bench_.stage.EndBattle();

  // On the bench: one frame far past both landings shows the damage once and counts no hit; a
  // frame across two marks of the window counts two hits on each target at once.
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  ASSERT_NE(bench_.Start(14), nullptr);
  RunToStep(2);
  const TechFlameRecord* f = Record<TechFlameRecord>();
  bench_.Step(f->lastLanding + 20);
  EXPECT_STREQ(bench_.targets[0]->GetAnimName(), "DAMAGE");
  EXPECT_EQ(g_FlameDamageShown, 1u);
  EXPECT_TRUE(bench_.trace.impacts.empty());
  bench_.stage.EndBattle();
  // g_FlameDamageShown is global and outlives the effect's record, so ending the battle has to
  // clear it or the next start would find the damage already shown.
  EXPECT_EQ(g_FlameDamageShown, 0u);

  ASSERT_NE(bench_.Start(14), nullptr);
  RunToStep(2);
  f = Record<TechFlameRecord>();
  // The hits are spread over the window between the first and the last landing, one mark every
  // sixth of it.
  const DWORD period = (f->lastLanding - f->firstLanding) / 6;
  while (bench_.trace.frames.back().totalMs - bench_.trace.Step(2)->startMs <= f->firstLanding) bench_.Step(16);
  ASSERT_EQ(bench_.trace.impacts.size(), 2u);  // the first update past the first landing
  // Two periods in one frame cross two marks, and each mark hits both targets: 2 + 2 * 2 = 6
  // impacts.
  bench_.Step(2 * period);
  EXPECT_EQ(bench_.trace.impacts.size(), 6u);
  const int sounds = bench_.trace.CountSound("se082");
  EXPECT_GT(sounds, 0);
}

TEST_F(SoloPartsTest, TheFireSparkSourceSparksByItsPeriodAndSmokesOnlyWhenAsked) {
  Open();
  const Vec3 p(7, 1, -5);
  struct Case {
    DWORD period, stepMs, dt;
    int smoke;
    int sparks, puffs;
  };
  // The sparks equal dt / period rounded down: 50 / 20 gives 2, 16 / 3 gives 5 and 300 / 3 gives
  // 100. The puffs fit a mark at 200 ms: the updates from 170 to 220 and from 100 to 400 cross it,
  // the one from 84 to 100 does not.
  for (const Case& c : {Case{20, 50, 50, 0, 2, 0}, Case{20, 250, 50, 0, 2, 0}, Case{20, 220, 50, 1, 2, 1},
                        Case{3, 100, 16, 1, 5, 0}, Case{3, 400, 300, 1, 100, 1}}) {
    SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.stepMs) + " " + std::to_string(c.dt));
    const int sparks = CountSprites(Fx_LightSparkUpdate, "light_f.spk"), puffs = CountTasks(Fx_SpriteBurstTask);
    Fx_SpawnSmokePuffs(200, p, c.period, c.stepMs, c.dt, c.smoke);
    EXPECT_EQ(CountSprites(Fx_LightSparkUpdate, "light_f.spk") - sparks, c.sparks);
    EXPECT_EQ(CountTasks(Fx_SpriteBurstTask) - puffs, c.puffs);
  }
  // No update has run since the cases above, so their bursts are still in the pool as they were
  // made. Particles without a sprite are passed over.
  for (TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == Fx_SpriteBurstTask) {
      const SpriteBurstRecord* b = reinterpret_cast<const SpriteBurstRecord*>(t.user);
      EXPECT_NEAR(b->centre.y, p.y + 0.7f, 1e-5f);
      for (const SpriteBurstParticle& q : b->particles)
        if (q.sprite) {
          EXPECT_EQ(q.sprite->blend, 3u);
          EXPECT_EQ(q.sprite->GetAlpha(), 220);
        }
    }
  bench_.stage.EndBattle();
}

TEST_F(SoloPartsTest, FlameBandsFollowTheirPathAndFadeOut) {
  Open();
  const DWORD before = g_TriangleCount;
  ASSERT_NE(Fx_FlameBandPath(1500, Vec3(1, 0, 1), Vec3(2.5f, 0, 1), 2.5f, 0xFF7F33), nullptr);
  ASSERT_EQ(g_TriangleCount - before, 4u);  // one segment: two triangles, each twice
  int whiteFirst = 0;
  for (const TriangleSlot& s : g_TrianglePool) {
    if (!s.record || s.record->fn != Fx_FlameBandUpdate) continue;
    const TriangleParams& p = s.record->params;
    // The mask drops the alpha byte, which changes as the band fades. Two of the four triangles
    // start with a white corner, half of the doubled set.
    whiteFirst += (p.colour[0] & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(p.colour[1] & 0xFFFFFF, 0xFF7F33u);
    for (const Vec3& c : p.corner) {
      EXPECT_TRUE(c.x == 1.0f || c.x == 2.5f);
      EXPECT_TRUE(c.y == 0.0f || c.y == 2.5f);
    }
  }
  EXPECT_EQ(whiteFirst, 2);
  // A path of 16 units: 16 segments, the first a short hop, the last ending at the end point.
  const DWORD mid = g_TriangleCount;
  Fx_FlameBandPath(1500, Vec3(0, 0, 0), Vec3(16, 0, 0), 2.5f, 0xFF7F33);
  EXPECT_EQ(g_TriangleCount - mid, 64u);

  // The update is called directly on a hand-made task and record, so each age can be set exactly
  // without stepping the stage.
  TaskSlot task{};
  TriangleRecord t{};
  t.params.lifetimeMs = 1500;
  t.params.colour[0] = t.params.colour[1] = t.params.colour[2] = 0xFF7F33;
  struct Case {
    DWORD age;
    int keep;
    DWORD alpha;
  };
  // Alpha falls linearly and is truncated: 255 * (1 - 750 / 1500) = 127.5 becomes 127, and 1125
  // gives 63. At exactly 1500 the band is still kept at alpha 0; one millisecond later the update
  // returns 0, and the colour no longer matters.
  for (const Case& c : {Case{0, 1, 255}, Case{750, 1, 127}, Case{1125, 1, 63}, Case{1500, 1, 0}, Case{1501, 0, 0}}) {
    task.elapsed = c.age;
    EXPECT_EQ(Fx_FlameBandUpdate(&task, &t, 16), c.keep) << c.age;
    for (DWORD col : t.params.colour) {
      EXPECT_TRUE(!c.keep || col >> 24 == c.alpha) << c.age;
    }
  }
  bench_.stage.EndBattle();
}

TEST_F(SoloPartsTest, WithoutTargetsTheRaysCasterStaysHomeAndTheHitsComeAtTheirMarks) {
  Open();
  ASSERT_TRUE(bench_.Place({1}, {}));
  const Vec3 home = Tech_UnitPosition(bench_.casters[0]);
  ASSERT_NE(bench_.Start(2), nullptr);
  RunToStep(3);
  EXPECT_NEAR(g_BattleLookAtGoal.x, home.x, 1e-3f);
  EXPECT_NEAR(g_BattleLookAtGoal.z, home.z, 1e-3f);
  bench_.RunToEnd(16);
  for (const testkit::BenchFrame& f : bench_.trace.frames) {
    // The comparison is exact on purpose of the rule that the caster does not travel: x and z may
    // not drift at all, while y is left unchecked.
    EXPECT_EQ(f.casters[0].position.x, home.x);
    EXPECT_EQ(f.casters[0].position.z, home.z);
  }
  EXPECT_TRUE(bench_.trace.impacts.empty());

  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  ASSERT_NE(bench_.Start(2), nullptr);
  bench_.RunToEnd(16);
  ASSERT_EQ(bench_.trace.impacts.size(), 6u);
  const DWORD s7 = bench_.trace.Step(7)->startMs;
  for (size_t i = 0; i < 6; ++i) {
    // The impacts come in pairs, one for each target, so i / 2 + 1 numbers the marks: 450, 900 and
    // 1350 ms after the start of step 7. Each may be late by less than one 16 ms frame.
    const DWORD at = bench_.trace.impacts[i].totalMs - s7, mark = 450 * (DWORD)(i / 2 + 1);
    EXPECT_GE(at, mark);
    EXPECT_LT(at, mark + 16);
  }
}

// The comets' trails and their records.
std::vector<RibbonRecord*> Comets() {
  std::vector<RibbonRecord*> out;
  for (TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == FxPrim_TrailProc && t.user) {
      auto* trail = reinterpret_cast<TrailRecord*>(t.user);
      // Other trails share FxPrim_TrailProc, so the update function is what tells that params.user
      // holds a RibbonRecord; the cast is valid only after that test. The pointers serve until the
      // next step, after which a comet may be gone.
      if (trail->fn == Fx_CometTrailUpdate && trail->params.user) out.push_back(static_cast<RibbonRecord*>(trail->params.user));
    }
  return out;
}

TEST_F(SoloPartsTest, SpiralCometsAtEveryTargetAsThePoolsAllow) {
  Open();
  ASSERT_TRUE(bench_.Place({1}, std::vector<int>(16, 2)));
  ASSERT_NE(bench_.Start(100), nullptr);
  bench_.Step(16);
  // Two comets for each of the 16 targets, each with one billboard for its head.
  EXPECT_EQ(Comets().size(), 32u);
  EXPECT_EQ(g_BillboardCount, 32u);
  bench_.RunToEnd(16);
  bench_.Settle(1500, 50);
  EXPECT_EQ(bench_.Leaks(), "");

  // Spiral pop: 3 rings a target take the task pool first; the comets that find no task are
  // missing and the effect keeps its time; each comet that flies pops once at 1.6 s.
  ASSERT_NE(bench_.Start(101), nullptr);
  bench_.Step(16);
  const size_t flying = Comets().size();
  EXPECT_LT(flying, 32u);
  EXPECT_GT(flying, 0u);
  for (TaskSlot& t : g_TaskPool) EXPECT_TRUE(t.active);  // the pool is full, nothing beyond it
  bench_.RunToEnd(16);
  EXPECT_LE(bench_.trace.endMs, 2300u + 500u + 4 * 16u);
  // The number flying after the first update is the measure for the sounds, so a comet that got no
  // task must not pop either.
  EXPECT_EQ((size_t)bench_.trace.CountSound("se072"), flying);
  for (const testkit::BenchSound& s : bench_.trace.sounds)
    if (s.name == "se072") {
      EXPECT_GT(s.totalMs, 1600u);
      EXPECT_LE(s.totalMs, 1650u);
    }
  bench_.Settle(1500, 50);
  EXPECT_EQ(bench_.Leaks(), "");
}

TEST_F(SoloPartsTest, ARisingSpiralCometEndsOnTheAxisHigherByOnePointFourFour) {
  Open();
  ASSERT_TRUE(bench_.Place({1}, {2}));
  const Vec3 p = Tech_UnitPosition(bench_.targets[0]);
  ASSERT_NE(bench_.Start(120), nullptr);
  bench_.Step(16);
  std::vector<RibbonRecord*> comets = Comets();
  ASSERT_EQ(comets.size(), 2u);
  for (RibbonRecord* c : comets) EXPECT_NEAR(Vec3_Length(c->head - p), 1.0f, 0.01f);
  // A comet's record is lost when its trail ends, so the heads are copied before each step; what
  // remains after the loop is the last position seen in flight.
  Vec3 last[2] = {comets[0]->head, comets[1]->head};
  while (!Comets().empty() && bench_.trace.frames.back().totalMs < 1700) {
    comets = Comets();
    for (size_t i = 0; i < comets.size() && i < 2; ++i) last[i] = comets[i]->head;
    bench_.Step(16);
  }
  for (const Vec3& h : last) {
    EXPECT_NEAR(h.x, p.x, 0.02f);
    EXPECT_NEAR(h.z, p.z, 0.02f);
    EXPECT_NEAR(h.y, p.y + 1.44f, 0.03f);
  }
  bench_.RunToEnd(16);
}

TEST_F(SoloPartsTest, AMissingTrailLeavesTheSpiralOnTime) {
  Open();
  // Four slots stay: the effect, its darkening, the heads' billboard pool and one comet's trail.
  std::vector<TaskSlot*> busy;
  while (TaskSlot* t = Task_Alloc()) busy.push_back(t);
  // The freed slots are also dropped from `busy`. Otherwise the loop at the end would clear the
  // active flag of slots that the effect had taken meanwhile.
  for (int i = 0; i < 4; ++i) busy.back()->active = 0, busy.pop_back();
  ASSERT_TRUE(bench_.Place({1}, {2, 3}));
  ASSERT_NE(bench_.Start(100), nullptr);
  bench_.Step(16);
  // Two targets call for four comets, but one slot is left for a trail, so three are missing and
  // the effect must still end in time.
  EXPECT_EQ(Comets().size(), 1u);
  bench_.RunToEnd(16);
  EXPECT_TRUE(bench_.trace.ended);
  EXPECT_LE(bench_.trace.endMs, 2300u + 500u + 4 * 16u);
  for (TaskSlot* t : busy) t->active = 0;
}

TEST_F(SoloPartsTest, TheScreenShatterFadesFromHalfItsFlightAndShowsEverythingAfter) {
  Open();
  ASSERT_TRUE(bench_.Place({1}, {2}));
  ISprite* targets[1] = {bench_.targets[0]};
  ISprite* casters[1] = {bench_.casters[0]};
  DD_Flip(0);
  TaskSlot* t = TechScreenShatter_Start(targets, 1, 0, casters, 1, 0);
  ASSERT_NE(t, nullptr);
  // A second start while the first shatter is running is refused with null.
  EXPECT_EQ(TechScreenShatter_Start(targets, 1, 0, casters, 1, 0), nullptr);
  EXPECT_FALSE(bench_.targets[0]->IsVisible());
  EXPECT_FALSE(bench_.casters[0]->IsVisible());
  std::vector<d3d::RecordedCall> log;
  struct Shot {
    DWORD at;
    int alpha;  // of the pieces' corners
  };
  // The flight lasts 1500 ms and the pieces stay opaque until 750. After that alpha is 255 * (1500
  // - at) / 750: 127 at 1125 and 5 at 1485.
  const Shot shots[] = {{375, 255}, {750, 255}, {1125, 127}, {1485, 5}};
  DWORD now = 0;
  for (const Shot& s : shots) {
    while (now + 15 < s.at) bench_.stage.Step(15), now += 15;
    log.clear();
    d3d::SetRecorder(g_D3D->device, &log);
    // The loop above stops 1 to 15 ms short, so this step lands exactly on the time of the shot,
    // and the recorder holds the draws of that one update.
    bench_.stage.Step(s.at - now);
    now = s.at;
    d3d::SetRecorder(g_D3D->device, nullptr);
    // Stays -1 when no piece was drawn, which fails the check below even for the nearly
    // transparent last shot.
    int alpha = -1;
    for (const d3d::RecordedCall& c : log)
      if (c.kind == d3d::RecordedCall::kDraw && c.fvf == D3DFVF_TLVERTEX && c.primitive == D3DPT_TRIANGLESTRIP &&
          c.vertexCount >= 3 && c.vertexCount <= 7) {
        D3DTLVERTEX v;
        // The recorded vertices are raw bytes, so the first one is copied out instead of being
        // read through a cast pointer; alpha is the top byte of its colour.
        std::memcpy(&v, c.vertices.data(), sizeof v);
        alpha = (int)(v.color >> 24);
        break;
      }
    EXPECT_NEAR(alpha, s.alpha, 1) << s.at;
  }
  while (Fx_IsRunning() && now < 2000) bench_.stage.Step(15), now += 15;
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_TRUE(bench_.targets[0]->IsVisible());
  EXPECT_TRUE(bench_.casters[0]->IsVisible());
  EXPECT_TRUE(g_BattleMap.GetDrawFlag());
}

}  // namespace

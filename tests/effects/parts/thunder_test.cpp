// The thunder toolkit: the spiral's bolts and their swell, the re-jitter periods, the electric
// arc's shared joint, the strikes in both paths and the degenerate bolt.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>
#include <vector>

#include "effects/toolkit/fx_prim.h"

namespace {

constexpr float kPi = 3.14159265f;

// Walks the task pool and keeps the active lightning tasks whose update function is fn; a null fn
// accepts every lightning task. Results come in pool order, which the tests read as spawn order
// (bolts[0] is the first one made). The pointers lead into the slots' own storage, so fetch them
// again once a bolt has ended or the stage has been cleared.
std::vector<LightningRecord*> Bolts(FxPrimFn fn) {
  std::vector<LightningRecord*> out;
  for (const TaskSlot& t : g_TaskPool)
    if (t.active && t.proc == FxPrim_LightningProc) {
      LightningRecord* r = reinterpret_cast<LightningRecord*>(t.user);
      if (!fn || r->fn == fn) out.push_back(r);
    }
  return out;
}

// One turn is cut into half turns, one bolt each: the control point sits a quarter turn on and the
// end a half turn on, both on the radius, and the last end is pulled in to the axis at full
// height. With H = 6 the heights run 0, 1.5, 3, then 3, 4.5, 6. Position stays apart in the
// params, since the points are local to it.
TEST_F(FxTest, ASpiralOfOneTurnIsTwoBoltsEndingHalfwayRoundThenOnTheAxis) {
  Open();
  const Vec3 pos(7, 0, -5);
  const float r = 2.0f, H = 6.0f, a0 = 0.3f;
  TaskSlot* last = Fx_SpawnThunder(1600, a0, 2.0f, pos, 1.5f, r, H, 1.0f);
  ASSERT_NE(last, nullptr);
  std::vector<LightningRecord*> bolts = Bolts(Fx_ThunderBoltUpdate);
  ASSERT_EQ(bolts.size(), 2u);
  // The spawner hands back the task of the last bolt, not the first.
  EXPECT_EQ(reinterpret_cast<LightningRecord*>(last->user), bolts[1]);
  const LightningParams& p0 = bolts[0]->params;
  const LightningParams& p1 = bolts[1]->params;
  ExpectNear(p0.start, Vec3(0, 0, 0));
  ExpectNear(p0.control, Vec3(r * std::cos(a0 + kPi / 2), H / 4, r * std::sin(a0 + kPi / 2)));
  ExpectNear(p0.end, Vec3(r * std::cos(a0 + kPi), H / 2, r * std::sin(a0 + kPi)));
  ExpectNear(p1.start, p0.end);
  ExpectNear(p1.control, Vec3(r * std::cos(a0 + 1.5f * kPi), 0.75f * H, r * std::sin(a0 + 1.5f * kPi)));
  ExpectNear(p1.end, Vec3(0, H, 0));
  for (const LightningParams* p : {&p0, &p1}) {
    EXPECT_TRUE(p->local);
    ExpectNear(p->position, pos);
    ExpectNear(p->direction, Vec3(0, 1, 0));
    // A bolt is born at scale zero, before any update has run; the swell comes from
    // Fx_ThunderBoltUpdate.
    ExpectNear(p->scale, Vec3(0, 0, 0));
    EXPECT_EQ(p->colour, 0xFFB2B2FFu);
    EXPECT_EQ(p->blend, 2u);
    EXPECT_EQ(p->intervalMs, 25u);  // 1600 / 50 held at 25
    // Both bolts span 2 sideways and 3 upward, so L is sqrt(13), about 3.61. The r / 2 factor is 1
    // at this radius. That gives a half width near 0.108 and a jitter near 0.090.
    const float L = Vec3_Length(p->end - p->start) * r / 2;
    EXPECT_NEAR(p->halfWidth, L / 60 * (H / 5 * 1.5f), 1e-5f);
    EXPECT_NEAR(p->jitter, L / 40 * (r / 2), 1e-5f);
    EXPECT_FLOAT_EQ(p->uRight, 0.25f);
    EXPECT_FLOAT_EQ(p->vEnd, 0.2f);
    ASSERT_NE(bolts[0]->texture, nullptr);  // "Thunder.bmp": the file is thunder.bmp
  }
  // Fractional turns still end on the axis: 1.25 turns, three bolts.
  stage_.EndBattle();
  ASSERT_NE(Fx_SpawnThunder(1600, 0, 0, pos, 1, r, H, 1.25f), nullptr);
  bolts = Bolts(Fx_ThunderBoltUpdate);
  // 1.25 turns are 2.5 half turns, and the remainder gets a bolt of its own, hence three.
  ASSERT_EQ(bolts.size(), 3u);
  ExpectNear(bolts[2]->params.end, Vec3(0, H, 0));
  stage_.EndBattle();
  // Zero turns need no bolt, so the result is null and the pool must stay empty.
  EXPECT_EQ(Fx_SpawnThunder(1600, 0, 0, pos, 1, r, H, 0.0f), nullptr);
  EXPECT_EQ(stage_.Counts().tasks, 0);
}

// Checks the scale at points of an 800 ms life: up to 0.8 in the first eighth (100 ms), on to 1 at
// the half (400 ms), then down to 0 at the end. At 250 ms it is 0.8 + 0.2 * 150 / 300 = 0.9. Only
// x and z swell; y keeps its length. Alpha falls in a straight line over the whole life, and is
// cut to a whole number: 127 at 400 ms.
TEST_F(FxTest, ASpiralBoltSwellsShrinksSpinsAndFades) {
  Open();
  ASSERT_NE(Fx_SpawnThunderBolt(800, 2.0f, Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(0, 2, 0), 1, 1, 1), nullptr);
  LightningRecord* b = Bolts(Fx_ThunderBoltUpdate)[0];
  EXPECT_EQ(b->params.intervalMs, 16u);  // 800 / 50
  const struct {
    DWORD at;
    float scale;
  } rows[] = {{50, 0.4f}, {100, 0.8f}, {250, 0.9f}, {400, 1.0f}, {600, 0.5f}, {800, 0.0f}};
  DWORD now = 0;
  for (const auto& row : rows) {
    // Spin accumulates, so it is read before the step and only the difference is compared: at 2 a
    // second, a 50 ms step adds 0.1.
    const float spin = b->params.spin;
    const DWORD dt = row.at - now;
    stage_.Step(dt);
    now = row.at;
    EXPECT_NEAR(b->params.scale.x, row.scale, 1e-5f) << now;
    EXPECT_NEAR(b->params.scale.z, row.scale, 1e-5f) << now;
    EXPECT_FLOAT_EQ(b->params.scale.y, 1.0f);
    EXPECT_EQ(b->params.colour >> 24, (DWORD)((1.0f - (float)now / 800.0f) * 255.0f)) << now;
    EXPECT_NEAR(b->params.spin - spin, (float)dt * 2.0f / 1000.0f, 1e-5f);
  }
  // At exactly 800 ms the bolt still had its update; it takes one more millisecond to pass its
  // life and leave the pool.
  stage_.Step(1);
  EXPECT_TRUE(Bolts(Fx_ThunderBoltUpdate).empty());
  // Lifetimes too short for an eighth or a half skip those phases instead of dividing by 0.
  for (DWORD ms : {1u, 2u, 7u}) {
    // In whole milliseconds an eighth of each of these lives is 0, and for 1 ms the half is 0 too.
    ASSERT_NE(Fx_SpawnThunderBolt(ms, 0, Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(0, 2, 0), 1, 1, 1), nullptr);
    LightningRecord* s = Bolts(Fx_ThunderBoltUpdate)[0];
    stage_.Step(1);
    EXPECT_TRUE(std::isfinite(s->params.scale.x)) << ms;
    EXPECT_GE(s->params.scale.x, 0.0f);
    EXPECT_LE(s->params.scale.x, 1.0f);
    // Outlasts the longest of the three lives, so that Bolts()[0] in the next round is the new
    // bolt.
    stage_.Run(10, 1);
  }
}

// A flickering bolt's period is a fiftieth of its life, held at 25 ms: 2800 / 50 = 56 becomes 25,
// while 400 / 50 = 8 stands. A steady bolt gets its whole life as the period, so no new shape
// falls inside it.
TEST_F(FxTest, FlickeringBoltsTakeANewShapeAtTheirPeriodAndSteadyOnesKeepOne) {
  struct Case {
    DWORD ms;
    int flicker;
    DWORD period;
  };
  const Case cases[] = {{2800, 1, 25}, {400, 1, 8}, {400, 0, 400}, {2800, 0, 2800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ms) + (c.flicker ? " flickering" : " steady"));
    Open();
    ASSERT_NE(Fx_SpawnThunderBolt(c.ms, 0, Vec3(0, 0, 0), Vec3(2, 4, 0), Vec3(0, 8, 0), 1, c.flicker, 2.0f), nullptr);
    LightningRecord* b = Bolts(Fx_ThunderBoltUpdate)[0];
    EXPECT_EQ(b->params.intervalMs, c.period);
    Vec3 shape[FX_LIGHTNING_POINTS];
    std::memcpy(shape, b->jittered, sizeof shape);
    int changes = 0;
    // Stops a millisecond short of the life, because a steady 400 ms bolt reaches its period at
    // 400. Steps of 1 ms let no two changes merge into one.
    for (DWORD now = 1; now < c.ms && now <= 400; ++now) {
      Task_UpdateAll(1);  // the shape is the update's; no drawing needed
      if (std::memcmp(shape, b->jittered, sizeof shape) != 0) ++changes;
      std::memcpy(shape, b->jittered, sizeof shape);
    }
    const DWORD frames = (c.ms < 401 ? c.ms - 1 : 400);
    // The 400 ms flicker runs 399 updates and changes 399 / 8 = 49 times; the 2800 ms one changes
    // 400 / 25 = 16 times; the steady ones give 0.
    EXPECT_EQ(changes, (int)(frames / c.period));
    stage_.Close();
    opened_ = false;
  }
}

// Each bolt has five segments, thus six points, and every point grows at its own rate. The joint
// is stored twice, as point 5 of the first bolt and point 0 of the second, so both copies need the
// same start and the same rate or the arc would split. The comparisons of the joint therefore use
// a tolerance of 0.
TEST_F(FxTest, AnElectricArcsTwoBoltsShareAJointThatGrowsAsOne) {
  Open();
  const Vec3 pos(5, 1, -5);
  TaskSlot* t = Fx_SpawnElectricArc(500, pos, 1.5f);
  ASSERT_NE(t, nullptr);
  std::vector<LightningRecord*> bolts = Bolts(Fx_ArcBoltUpdate);
  ASSERT_EQ(bolts.size(), 2u);
  EXPECT_EQ(reinterpret_cast<LightningRecord*>(t->user), bolts[1]);
  const LightningParams& p0 = bolts[0]->params;
  const LightningParams& p1 = bolts[1]->params;
  ExpectNear(p1.start, p0.end, 0);
  const ArcGrowth* g0 = static_cast<const ArcGrowth*>(p0.user);
  const ArcGrowth* g1 = static_cast<const ArcGrowth*>(p1.user);
  EXPECT_EQ(g1->rate[0], g0->rate[5]);
  // The limits climb from 0.2 to 1.2 along the first bolt and fall from 1.2 back to 0.2 along the
  // second, so the arc moves most at its joint.
  for (int i = 0; i < 6; ++i) {
    EXPECT_LE(g0->rate[i], (float)(i + 1) * 0.2f);
    EXPECT_LE(g1->rate[i], i == 0 ? 1.2f : (float)(6 - i) * 0.2f);
  }
  for (const LightningParams* p : {&p0, &p1}) {
    EXPECT_EQ(p->segments, 5);
    EXPECT_EQ(p->intervalMs, 500u);
    EXPECT_NEAR(p->halfWidth, 3 * 1.5f / 80, 1e-6f);
    EXPECT_FLOAT_EQ(p->jitter, 0.02f);
    EXPECT_TRUE(p->local);
    ExpectNear(p->position, pos);
    ExpectNear(p->scale, Vec3(1, 1, 1));
    // Out of the point and back near it: the ends lie within 0.4 and 0.81 of it (times 1.5).
    EXPECT_LE(Vec3_Length(p->start), 0.81f * 1.5f + 1e-4f);
  }
  EXPECT_LE(Vec3_Length(p0.start), 0.41f * 1.5f + 1e-4f);
  EXPECT_LE(Vec3_Length(p1.end), 0.41f * 1.5f + 1e-4f);
  // Copied by value, because the updates grow the jittered points in place.
  const Vec3 joint = bolts[0]->jittered[5];
  ExpectNear(bolts[1]->jittered[0], joint, 0);
  DWORD now = 0;
  for (int i = 0; i < 20; ++i) {
    stage_.Step(20);
    now += 20;
    ExpectNear(bolts[1]->jittered[0], bolts[0]->jittered[5], 0);
    Vec3 eye;
    FxCam_GetEye(&eye);
    // The arc is turned to the camera on every update, so the eye is read again after each step.
    ExpectNear(p0.direction, eye - pos, 1e-3f);
    EXPECT_EQ(p0.colour >> 24, (DWORD)((1.0f - (float)now / 500.0f) * 255.0f));
  }
  const float grown = Vec3_Length(bolts[0]->jittered[5]) / Vec3_Length(joint);
  // Each 20 ms step multiplies the point by 1 + 0.02 * rate; a rate of 1.2 would give 1.024^20,
  // about 1.61. The interval equals the life, so no re-jitter disturbs this ratio.
  EXPECT_NEAR(grown, std::pow(1.0f + 0.02f * g0->rate[5], 20.0f), 1e-3f);
  stage_.Run(120, 20);
  EXPECT_TRUE(Bolts(Fx_ArcBoltUpdate).empty());
}

TEST_F(FxTest, StrikesDropABoltFromTheSkyInBothPaths) {
  struct Case {
    const char* name;
    TaskSlot* (*strike)(float, float, float);
    DWORD ms;
    float width, spread;
    const char* sprite;
  };
  const Case cases[] = {{"shock", Fx_SpawnShock, 400, 0.4f, 2, "shock.spk"},
                        {"explosion", Fx_SpawnExplosion3, 800, 1.0f, 4, "explode3.spk"},
                        {"thunder", Fx_SpawnThunderStrike, 1200, 3.0f, 7, "thunder3.spk"}};
  for (bool threeD : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threeD ? " 3D" : " 2D"));
      Open(32, threeD);
      const Vec3 at(7, 0, -5);
      TaskSlot* t = c.strike(at.x, at.y, at.z);
      ASSERT_NE(t, nullptr);
      const LightningRecord* b = reinterpret_cast<const LightningRecord*>(t->user);
      EXPECT_EQ(b->fn, Fx_LightningFade);
      EXPECT_EQ(b->params.lifetimeMs, c.ms);
      EXPECT_EQ(b->params.intervalMs, c.ms);
      // The bolt falls straight from 17 units above the target; only its middle, at 8.5, strays
      // sideways, by at most the row's spread.
      ExpectNear(b->params.start, at + Vec3(0, 17, 0));
      ExpectNear(b->params.end, at);
      EXPECT_FLOAT_EQ(b->params.control.y, at.y + 8.5f);
      EXPECT_LE(std::fabs(b->params.control.x - at.x), c.spread);
      EXPECT_LE(std::fabs(b->params.control.z - at.z), c.spread);
      // Width scales the strip and divides the texture's run: shock at 0.4 gives about 0.113 and
      // 0.5, thunder at 3 gives 0.85 and about 0.067.
      EXPECT_NEAR(b->params.halfWidth, 17.0f / 60 * c.width, 1e-5f);
      EXPECT_NEAR(b->params.vEnd, 0.2f / c.width, 1e-6f);
      EXPECT_NE(b->texture, nullptr);
      int sprites = 0, rings = 0, bursts = 0;
      for (const ISprite& s : g_SpritePool) sprites += s.file && !std::strcmp(s.file->name, c.sprite);
      for (const TaskSlot& s : g_TaskPool) {
        rings += s.active && s.proc == FxPrim_RingProc;
        bursts += s.active && s.proc == Fx_SpriteBurstTask;
      }
      EXPECT_EQ(sprites, 1);
      // Only the thunder strike adds a sprite burst, and its ring and camera shake belong to the
      // 3D path alone.
      const bool great = c.strike == Fx_SpawnThunderStrike;
      EXPECT_EQ(rings, great && threeD ? 1 : 0);
      EXPECT_EQ(bursts, great ? 1 : 0);
      EXPECT_EQ(g_FxShake.running != 0, great && threeD);
      // The lives are whole multiples of 16 ms and a task survives the frame that lands on its
      // life, so one extra frame is needed.
      stage_.Run(c.ms + 16, 16);
      EXPECT_FALSE(t->active);
      stage_.Close();
      opened_ = false;
    }
}

// Segments follow the length, one per unit here, but never drop below 4. Width and jitter are
// proportional to the length and reach 0 when the ends meet.
TEST_F(FxTest, ABoltWhoseEndsMeetHasNoWidthAndTheFewestSegments) {
  Open();
  const Vec3 a(7, 2, -5);
  TaskSlot* t = Fx_SpawnLightningBolt(300, a, a, 2.0f, 1, 1.0f);
  ASSERT_NE(t, nullptr);
  const LightningRecord* b = reinterpret_cast<const LightningRecord*>(t->user);
  EXPECT_EQ(b->params.segments, 4);
  EXPECT_EQ(b->params.halfWidth, 0.0f);
  EXPECT_EQ(b->params.jitter, 0.0f);
  EXPECT_EQ(b->params.intervalMs, 3u);  // 300 / 100
  stage_.Run(100, 16);
  // A straight bolt of 12 units: 12 segments, its middle halfway.
  TaskSlot* s = Fx_SpawnLightningBolt(3000, a, a + Vec3(0, 12, 0), 1.0f, 1, 0.5f);
  const LightningRecord* sb = reinterpret_cast<const LightningRecord*>(s->user);
  EXPECT_EQ(sb->params.segments, 12);
  // 3000 / 100 = 30, held at the 25 ms ceiling.
  EXPECT_EQ(sb->params.intervalMs, 25u);
  ExpectNear(sb->params.control, a + Vec3(0, 6, 0));
  EXPECT_NEAR(sb->params.jitter, 12.0f / 40 * 0.5f, 1e-6f);
  // A caller's own block fades with the strip's texture.
  LightningParams p;
  LightningParams_Init(&p, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0.1f, 0.1f, 8, 50, 0xFFFFFFFF, 0, 0, 1, 1, 2, 0, 200, nullptr);
  TaskSlot* strip = Fx_SpawnThunderStrip(&p);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(reinterpret_cast<const LightningRecord*>(strip->user)->fn, Fx_LightningFade);
  EXPECT_NE(reinterpret_cast<const LightningRecord*>(strip->user)->texture, nullptr);
}

}  // namespace

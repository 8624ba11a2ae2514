// The particle spawners over time on the effect stage: twinkle bursts, rings and spots, sprite
// bursts, light sparks and the colour codes' sprites; the shards' geometry.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>
#include <functional>
#include <set>

#include "core/random.h"
#include "effects/toolkit/fx_prim.h"

namespace {

const Vec3 kAt(7, 1, -5);

// A sprite slot is in use while its file is set. The stage's units are counted as well, so the
// tests compare against a base taken beforehand.
int Sprites() {
  int n = 0;
  for (const ISprite& s : g_SpritePool) n += s.file ? 1 : 0;
  return n;
}

// Reads each particle's window from the burst's record and follows it every 10 ms. The sprite must
// exist from startMs to endMs, both included, and at no other sampled time.
TEST_F(FxTest, EachTwinkleOfABurstShowsForExactlyItsSecondFlyingOutOrIn) {
  for (BOOL flyIn : {0, 1}) {
    SCOPED_TRACE(flyIn ? "fly in" : "fly out");
    Open();
    const int base = Sprites();
    TaskSlot* t = Fx_SpawnTwinkleBurst(kAt.x, kAt.y, kAt.z, flyIn, 1.0f, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Sprites(), base);  // nothing before the first update
    const TwinkleBurstRecord* r = reinterpret_cast<const TwinkleBurstRecord*>(t->user);
    int shown = 0;
    for (DWORD now = 10; now <= 2200; now += 10) {
      stage_.Step(10);
      ASSERT_TRUE(t->active);
      int live = 0;
      for (const TwinkleBurstParticle& p : r->particles) {
        const bool inWindow = now >= p.startMs && now <= p.endMs;
        ASSERT_EQ(p.sprite != nullptr, inWindow) << now;
        if (!p.sprite) continue;
        ++live;
        const float k = (float)(now - p.startMs) / 1000.0f;
        // Flying out fades from 255 to 0 and flying in rises from 0 to 255, both cut to whole
        // numbers after the float arithmetic. A quarter into the second that is 191 flying out and
        // 63 flying in.
        EXPECT_EQ(p.sprite->alpha, flyIn ? (INT)(255.0f * k) : (INT)(255.0f - 255.0f * k));
        EXPECT_STREQ(p.sprite->GetAnimName(), "TWINKLE_B");
        // Flying in is the same path run backwards: it starts at the full reach and ends at the
        // centre. The height is the sine of the particle's elevation times the distance covered so
        // far.
        const float reach = (flyIn ? 1.0f - k : k) * p.reach;
        EXPECT_NEAR(Vec3_Length(At(p.sprite) - kAt), reach, 1e-3f);
        EXPECT_NEAR(At(p.sprite).y - kAt.y, std::sin(p.elevation) * reach, 1e-3f);
      }
      // The pool must have grown by exactly the particles shown, so a sprite that outlives its
      // window is caught even after the record has let go of it.
      EXPECT_EQ(Sprites() - base, live);
      shown += live;
    }
    EXPECT_GT(shown, 0);
    stage_.Step(10);  // 2210 ms: past its life
    EXPECT_FALSE(t->active);
    EXPECT_EQ(Sprites(), base);
    // The stage is opened anew for the other direction, so it is closed by hand here and the
    // fixture's flag is brought into line.
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(FxTest, TwinkleRingsRiseOrFallTheirHeightOnTheirCircle) {
  struct Case {
    BOOL flyDown;
    bool sparkRing;
    float radius, rise;
  };
  // Fx_SpawnTwinkleRingAt takes no rise, so both twinkle rings are expected to cover 2.2. The
  // spark ring is given its rise and must follow it.
  const Case cases[] = {{0, false, 1.0f, 2.2f}, {1, false, 1.5f, 2.2f}, {0, true, 0.8f, 3.0f}, {1, true, 1.3f, 2.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flyDown) + (c.sparkRing ? " spark ring" : " twinkle ring"));
    Open();
    TaskSlot* t = c.sparkRing ? Fx_SpawnSparkEmitter(kAt.x, kAt.y, kAt.z, c.radius, c.rise, c.flyDown, 2.0f, 3)
                              : Fx_SpawnTwinkleRingAt(kAt.x, kAt.y, kAt.z, c.flyDown, 2.0f, c.radius, 3);
    ASSERT_NE(t, nullptr);
    const TwinkleRingRecord* r = reinterpret_cast<const TwinkleRingRecord*>(t->user);
    float lowest = 99, highest = -99;
    for (DWORD now = 20; now <= 2800; now += 20) {
      stage_.Step(20);
      for (const TwinkleRingParticle& p : r->particles) {
        ASSERT_EQ(p.sprite != nullptr, now >= p.startMs && now <= p.endMs) << now;
        if (!p.sprite) continue;
        const float k = (float)(now - p.startMs) / 1000.0f;
        const Vec3 at = At(p.sprite);
        // Height runs evenly through the particle's second, upwards or downwards, while the
        // distance from the axis stays at the radius however far the ring has turned.
        EXPECT_NEAR(at.y - kAt.y, (c.flyDown ? 1.0f - k : k) * c.rise, 1e-4f);
        EXPECT_NEAR(std::hypot(at.x - kAt.x, at.z - kAt.z), c.radius, 1e-4f);
        EXPECT_EQ(p.sprite->alpha, c.flyDown ? (INT)(255.0f * k) : (INT)(255.0f - 255.0f * k));
        if (c.sparkRing) {
          const char* l = p.sprite->GetAnimName();
          EXPECT_TRUE(!std::strcmp(l, "SS") || !std::strcmp(l, "S") || !std::strcmp(l, "M")) << l;
          EXPECT_STREQ(p.sprite->file->name, "light_y.spk");
        }
        lowest = std::min(lowest, at.y - kAt.y), highest = std::max(highest, at.y - kAt.y);
      }
    }
    // Windows need not begin on a sampled time, so the ends of the path may be missed by up to one
    // step. At the largest rise of 3.0 a step of 20 ms covers 0.06, which is inside the margin of
    // 0.1.
    EXPECT_LT(lowest, 0.1f);
    EXPECT_GT(highest, c.rise - 0.1f);
    stage_.Step(20);
    EXPECT_FALSE(t->active);
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(FxTest, ColourCodesPickTheirFilesAndTheDarkeningOne) {
  Open();
  struct Case {
    const char* what;
    std::function<ISprite*()> make;
    const char* file;
    DWORD blend;
  };
  // The first sprite a spawner shows; light sparks show at once.
  auto firstOfRing = [](TaskSlot* t) -> ISprite* {
    if (!t) return nullptr;
    const TwinkleRingRecord* r = reinterpret_cast<const TwinkleRingRecord*>(t->user);
    // Looks before each update and gives up after 200 updates of 10 ms. If no sprite has appeared
    // by then the null result fails the case instead of looping on.
    for (int i = 0; i < 200; ++i) {
      for (const TwinkleRingParticle& p : r->particles)
        if (p.sprite) return p.sprite;
      Task_UpdateAll(10);
    }
    return nullptr;
  };
  auto firstOfBurst = [](TaskSlot* t) -> ISprite* {
    if (!t) return nullptr;
    const TwinkleBurstRecord* r = reinterpret_cast<const TwinkleBurstRecord*>(t->user);
    for (int i = 0; i < 200; ++i) {
      for (const TwinkleBurstParticle& p : r->particles)
        if (p.sprite) return p.sprite;
      Task_UpdateAll(10);
    }
    return nullptr;
  };
  // Codes are not shared between spawners. A light spark darkens with code 8 and takes light_f.spk
  // for 9, while the spark ring has the two the other way round.
  const Case cases[] = {
      {"twinkle 8", [&] { return firstOfBurst(Fx_SpawnTwinkleBurst(0, 0, 0, 0, 0, 8)); }, "twinkle.spk", SPRITE_BLEND_SUB},
      {"twinkle 6", [&] { return firstOfBurst(Fx_SpawnTwinkleBurst(0, 0, 0, 0, 0, 6)); }, "twinkle.spk", 0},
      {"light spark 8", [] { return Fx_SpawnLightSpark(500, &kAt, 0, 0, 0, 0, 0, 0, 8, 1); }, "light_w.spk",
       SPRITE_BLEND_SUB},
      {"light spark 9", [] { return Fx_SpawnLightSpark(500, &kAt, 0, 0, 0, 0, 0, 0, 9, 7); }, "light_f.spk", 0},
      {"spark ring 8", [&] { return firstOfRing(Fx_SpawnSparkEmitter(0, 0, 0, 1, 2, 0, 0, 8)); }, "light_f.spk", 0},
      {"spark ring 9", [&] { return firstOfRing(Fx_SpawnSparkEmitter(0, 0, 0, 1, 2, 0, 0, 9)); }, "light_w.spk",
       SPRITE_BLEND_SUB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ISprite* s = c.make();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->file->name, c.file);
    EXPECT_EQ(s->blend, c.blend);
  }
  // The darkening spark starts at alpha 240, where those of the other colours start at 255.
  ISprite* dark = Fx_SpawnLightSpark(500, &kAt, 0, 0, 0, 0, 0, 0, 8, 3);
  EXPECT_EQ(dark->alpha, 240);
  EXPECT_STREQ(dark->GetAnimName(), "L");
  // Above their codes they make nothing.
  const int tasks = stage_.Counts().tasks, sprites = Sprites();
  EXPECT_EQ(Fx_SpawnTwinkleBurst(0, 0, 0, 0, 0, 9), nullptr);
  EXPECT_EQ(Fx_SpawnTwinkleRingAt(0, 0, 0, 0, 0, 1, 9), nullptr);
  EXPECT_EQ(Fx_SpawnTwinkleSpot(0, 0, 0, 1, 9), nullptr);
  EXPECT_EQ(Fx_SpawnSparkEmitter(0, 0, 0, 1, 2, 0, 0, 10), nullptr);
  EXPECT_EQ(Fx_SpawnLightSpark(500, &kAt, 0, 0, 0, 0, 0, 0, 10, 0), nullptr);
  EXPECT_EQ(Fx_SpawnLightSpark(500, &kAt, 0, 0, 0, 0, 0, 0, -1, 0), nullptr);
  EXPECT_EQ(stage_.Counts().tasks, tasks);
  EXPECT_EQ(Sprites(), sprites);
}

TEST_F(FxTest, ATwinkleSpotPopsItsFirstAtOnceAndFourInAll) {
  Open();
  // Start times of twinkles 1 to 3, then per twinkle its two angles and its spread.
  const int values[] = {40, 300, 650, 0, 90, 50, 90, 0, 100 - 1, 180, 270, 0, 270, 45, 25};
  // Fixes the random numbers in the order in which they are drawn: three start times and then
  // three values for each of four twinkles, fifteen in all. A change in the order or number of
  // draws in the spawner breaks this test.
  RandomScript_Begin(values, (int)(sizeof values / sizeof values[0]));
  TaskSlot* t = Fx_SpawnTwinkleSpot(kAt.x, kAt.y, kAt.z, 0.5f, 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  stage_.Step(16);
  ASSERT_EQ(Fx_CountOwnedSprites(), 1);
  ISprite* first = nullptr;
  for (ISprite& s : g_SpritePool)
    if (Fx_OwnsSprite(&s)) first = &s;
  EXPECT_EQ(first->blend, (DWORD)SPRITE_BLEND_SUB);
  EXPECT_STREQ(first->GetAnimName(), "TWINKLE_W");
  // Three start times and the first twinkle's three values have been drawn. The second starts at
  // 40 ms, so its values must not have been asked for after 16.
  EXPECT_EQ(RandomScript_AskedCount(), 6);
  // Forty more steps bring the time to 656 ms, past the last start at 650. The task ends there
  // while its twinkles live on, which is why the script is closed first and the stage then runs
  // another second until none is left.
  stage_.Run(640, 16);  // 656 ms: the last one is out, the spot is done
  EXPECT_FALSE(t->active);
  EXPECT_EQ(RandomScript_AskedCount(), 15);
  EXPECT_EQ(RandomScript_Remaining(), 0);
  EXPECT_FALSE(RandomScript_Broken());
  RandomScript_End();
  stage_.Run(1000, 16);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);  // each played its label once
}

TEST_F(FxTest, ASpriteBurstPlaysSixPuffsAroundItsCentreThatDrift) {
  Open();
  const int base = Sprites();
  TaskSlot* t = Fx_SpawnSpriteBurst("boom01a.spk", "BOOM", kAt.x, kAt.y, kAt.z, 0, 2, 0, 0.5f);
  ASSERT_NE(t, nullptr);
  const SpriteBurstRecord* r = reinterpret_cast<const SpriteBurstRecord*>(t->user);
  // All six sprites are taken when the burst is made and wait hidden for their start times, unlike
  // the twinkles, whose sprites appear with their windows.
  EXPECT_EQ(Sprites() - base, 6);
  EXPECT_EQ(r->particles[0].startMs, 0u);
  for (const SpriteBurstParticle& p : r->particles) EXPECT_FALSE(p.sprite->IsVisible());
  EXPECT_EQ(Fx_SetSpriteBurstBlend(t, SPRITE_BLEND_ADD, 100), t);
  std::set<const ISprite*> played;
  DWORD startedAt[6] = {};
  for (DWORD now = 10; now <= 1800; now += 10) {
    stage_.Step(10);
    for (int i = 0; i < 6; ++i) {
      const SpriteBurstParticle& p = r->particles[i];
      EXPECT_EQ(p.started != 0, now >= p.startMs);
      if (!p.started) continue;
      // Notes the first sampled time at which the puff had started, and ages are counted from
      // there. Zero can stand for not yet started because the first sample is at 10 ms.
      if (!startedAt[i]) startedAt[i] = now;
      EXPECT_EQ(p.sprite->blend, (DWORD)SPRITE_BLEND_ADD);
      EXPECT_EQ(p.sprite->alpha, 100);
      const DWORD age = now - startedAt[i];  // BOOM plays 300 ms, then the puff waits hidden
      if (age < 280) {
        EXPECT_TRUE(p.sprite->IsVisible()) << now;
        played.insert(p.sprite);
      } else if (age > 310) {
        EXPECT_FALSE(p.sprite->IsVisible()) << now;
      }
      // Drifting up at 2 units a second from a point half a unit from the centre.
      const Vec3 d = At(p.sprite) - kAt - Vec3(0, 2.0f * (float)age / 1000.0f, 0);
      // With the drift taken off, a puff must still be on its starting sphere. At an age of 300 ms
      // the drift is 0.6 upwards and the rest has length 0.5.
      EXPECT_NEAR(Vec3_Length(d), 0.5f, 1e-3f);
    }
  }
  EXPECT_EQ(played.size(), 6u);
  stage_.Step(10);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(Sprites(), base);
  // Smoke is the burst of smoke_s.
  TaskSlot* smoke = Fx_SpawnSmoke(0, 0, 0, 0, 0, 0);
  ASSERT_NE(smoke, nullptr);
  const SpriteBurstRecord* sr = reinterpret_cast<const SpriteBurstRecord*>(smoke->user);
  EXPECT_STREQ(sr->particles[0].sprite->file->name, "smoke_s.spk");
  EXPECT_FLOAT_EQ(sr->radius, 0.25f);
}

TEST_F(FxTest, ALightSparkIsOpaqueForHalfItsLifeThenFadesAndStandsStillWhilePaused) {
  Open();
  ISprite* s = Fx_SpawnLightSpark(1000, &kAt, 2, 0, 0, 0, -4, 0, 2, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetAnimName(), "M");
  EXPECT_STREQ(s->file->name, "light_b.spk");
  struct Row {
    DWORD stepMs;
    bool paused;
    DWORD life;  // the spark's own elapsed time after the step
    INT alpha;
  };
  // In the second half the alpha is 256 times the time left over 500: 250 ms left give 128 and 100
  // left give 51. The two paused rows take stage time but leave life, alpha and position as they
  // were, so the fade resumes from 500.
  const Row rows[] = {{250, false, 250, 255}, {250, false, 500, 255}, {100, true, 500, 255}, {100, true, 500, 255},
                      {250, false, 750, 128}, {150, false, 900, 51},  {100, false, 1000, 0}};
  for (const Row& row : rows) {
    Fx_SetPaused(row.paused);
    const Vec3 before = At(s);
    stage_.Step(row.stepMs);
    ASSERT_NE(s->file, nullptr) << row.life;
    EXPECT_EQ(s->alpha, row.alpha) << row.life;
    if (row.paused) {
      ExpectNear(At(s), before, 0);
      continue;
    }
    // Integrated per step: x at 2 units a second exactly; y under the gravity.
    EXPECT_NEAR(At(s).x - kAt.x, 2.0f * (float)row.life / 1000.0f, 1e-4f) << row.life;
    // The fall depends on how the time is cut into steps, so the height is just required to drop
    // from row to row.
    EXPECT_LT(At(s).y, before.y);
  }
  EXPECT_EQ(Fx_CountOwnedSprites(), 1);
  stage_.Step(1);
  EXPECT_EQ(s->file, nullptr);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

TEST_F(FxTest, AxisAngleBetweenDirections) {
  struct Case {
    Vec3 a, b;
    float angle;
  };
  // Lengths must not matter, hence vectors such as (3, 0, 0). Parallel and opposite pairs are the
  // hard ones: their cross product is zero and gives no axis, yet a perpendicular one is still
  // expected.
  const Case cases[] = {
      {Vec3(1, 0, 0), Vec3(3, 0, 0), 0.0f},
      {Vec3(0, 2, 0), Vec3(0, 1, 0), 0.0f},
      {Vec3(1, 0, 0), Vec3(-1, 0, 0), 3.14159265f},
      {Vec3(0, 1, 0), Vec3(0, -5, 0), 3.14159265f},
      {Vec3(1, 0, 0), Vec3(0, 0, 1), 1.5707963f},
      {Vec3(1, 0, 0), Vec3(-1, 1, 0), 2.3561945f},
  };
  for (const Case& c : cases) {
    Vec3 axis;
    float angle = -1;
    Fx_AxisAngleBetween(&axis, &angle, &c.a, &c.b);
    EXPECT_NEAR(angle, c.angle, 1e-5f);
    EXPECT_GT(Vec3_Length(axis), 0.5f) << "a usable axis even for parallel directions";
    EXPECT_NEAR(Vec3_Dot(axis, c.a), 0.0f, 1e-5f);
  }
}

TEST(FxShards, AShardLeansTowardItsDirectionMoreAsItsLengthGrows) {
  // The same two angles for each length: the shard's tip turns toward d by a growing amount.
  float previous = 10;
  for (float length : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const int angles[] = {200, 30};
    RandomScript_Begin(angles, 2);
    TriangleParams p;
    const Vec3 d = Vec3(0, 1, 0) * length;
    ASSERT_EQ(Fx_RandomShardParams(&p, &d), &p);
    RandomScript_End();
    const Vec3 up(0, 1, 0);
    const float lean = std::acos(Vec3_Dot(Vec3_Normalize(p.corner[0]), up));
    // Without a direction the tip is a unit vector at the scripted elevation of 30 degrees, so its
    // height is 0.5 and its lean from straight up is 60 degrees. The longer directions must each
    // bring that lean down further. The starting value of 10 is above anything acos can return.
    if (length == 0.0f) {
      EXPECT_NEAR(Vec3_Length(p.corner[0]), 1.0f, 1e-5f);
      EXPECT_NEAR(p.corner[0].y, std::sin(30 * 3.14159265f / 180), 1e-5f);
    } else {
      EXPECT_LT(lean, previous) << length;
    }
    previous = lean;
    EXPECT_EQ(p.colour[0], 0x7FFFFFFFu);
    EXPECT_EQ(p.colour[2], 0x7FFFFFFFu);
    EXPECT_EQ(p.blend, 2u);
    EXPECT_EQ(p.lifetimeMs, 0u);
    EXPECT_FLOAT_EQ(p.uv[0][0], 0.5f);
    EXPECT_FLOAT_EQ(p.uv[2][1], 1.0f);
    // The other two corners lie 0.1 from the origin on opposite sides, so their sum is zero and
    // the shard is a thin triangle centred on its base.
    if (length == 0.0f) {
      EXPECT_NEAR(Vec3_Length(p.corner[1]), 0.1f, 1e-5f);
      EXPECT_NEAR(Vec3_Length(p.corner[1] + p.corner[2]), 0.0f, 1e-6f);
    }
  }
}

}  // namespace

namespace {

TEST_F(FxTest, ATriangleBurstsSixtyFourShardsLiveTwoSeconds) {
  Open();
  TaskSlot* t = Fx_SpawnTriangleBurst(stage_.units[1]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, g_TriangleTask);
  // Counts the burst's shards by their update function, since the triangle pool is shared and a
  // used slot alone does not tell whose it is.
  auto shards = [] {
    int n = 0;
    for (const TriangleSlot& s : g_TrianglePool) n += s.record && s.record->fn == Fx_TriangleAgeUpdate;
    return n;
  };
  EXPECT_EQ(shards(), 64);
  for (const TriangleSlot& s : g_TrianglePool) {
    if (!s.record) continue;
    ExpectNear(s.record->params.position, At(stage_.units[1]));
    ExpectNear(s.record->params.scale, Vec3(2, 2, 2));
    EXPECT_EQ(s.record->params.lifetimeMs, 2000u);
    EXPECT_NE(s.record->texture, nullptr);
  }
  // One hundred steps of 20 ms land exactly on the shards' life of 2000 ms. They are still present
  // at that age and go with the next millisecond.
  stage_.Run(2000, 20);
  EXPECT_EQ(shards(), 64);
  stage_.Step(1);
  EXPECT_EQ(shards(), 0);
  EXPECT_EQ(Fx_SpawnTriangleBurst(nullptr), nullptr);
}

TEST_F(FxTest, AScreenStreamSpawnsATwinkleEvery21MsThatFadesOnItsOwn) {
  Open();
  TaskSlot* t = Fx_SpawnScreenTwinkleStream(420, 320, 240, 1, 0);
  ASSERT_NE(t, nullptr);
  // One twinkle every 21 ms makes ten by 210 ms. The stream was given 420 ms, so by 430 it has
  // ended with twenty made, and none of them has lived its 750 ms yet. They outlast the task and
  // need the longer run below to vanish.
  stage_.Run(210, 10);
  EXPECT_EQ(Fx_CountOwnedSprites(), 10);
  for (const ISprite& s : g_SpritePool) {
    if (s.updateProc != Fx_ScreenTwinkleUpdate) continue;
    EXPECT_STREQ(s.file->name, "twinkle.spk");
    EXPECT_LT(s.alpha, 256);
    EXPECT_GT(s.alpha, 128);  // none has lived half of its 750 ms at least
  }
  stage_.Run(220, 10);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(Fx_CountOwnedSprites(), 20);
  stage_.Run(1500, 10);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

}  // namespace

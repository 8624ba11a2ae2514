// The smoke stream and the boom shot over time: the one-effect rule and its flag, the puff
// period by length, the sweep's turning points, the colours, the boom's flight and bursts.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>

namespace {

int Owned(const char* file) {
  int n = 0;
  for (const ISprite& s : g_SpritePool)
    if (Fx_OwnsSprite(&s) && !std::strcmp(s.file->name, file)) ++n;
  return n;
}

int Loaded(const char* file) {
  int n = 0;
  for (const ISprite& s : g_SpritePool)
    if (s.file && !std::strcmp(s.file->name, file)) ++n;
  return n;
}

TEST_F(FxTest, ASmokeStreamHoldsTheEffectFlagAndRefusesASecondOne) {
  Open();
  const testkit::EffectStageCounts base = stage_.Counts();
  const Vec3 a(9, 1, -5), b(5, 1, -5);
  TaskSlot* t = Fx_SmokeGreen(a, b, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(Fx_IsRunning());
  const SmokePuffRecord* r = reinterpret_cast<const SmokePuffRecord*>(t->user);
  ASSERT_NE(r->keeper, nullptr);
  EXPECT_FALSE(r->keeper->IsVisible());
  EXPECT_EQ(Loaded("smoke_g.spk"), 1);
  EXPECT_EQ(r->total, 1800u);
  EXPECT_EQ(Fx_SmokeRed(a, b, 0), nullptr);
  EXPECT_EQ(Fx_SmokePuffs(a, b, 1, 3), nullptr);
  EXPECT_EQ(stage_.Counts().tasks, base.tasks + 1);
  stage_.Step(16);
  EXPECT_EQ(stage_.Counts().soundSlots, base.soundSlots + 2);  // se063 and se064, once
  stage_.Step(16);
  EXPECT_EQ(stage_.Counts().soundSlots, base.soundSlots + 2);
  for (const ISprite& s : g_SpritePool) {
    if (!Fx_OwnsSprite(&s)) continue;
    EXPECT_EQ(s.alpha, 110);
  }
  stage_.Run(1760, 16);  // 1792 ms
  EXPECT_TRUE(t->active);
  EXPECT_TRUE(Fx_IsRunning());
  stage_.Step(16);  // 1808 ms: past its life
  EXPECT_FALSE(t->active);
  EXPECT_FALSE(Fx_IsRunning());
  stage_.Run(800, 16);  // the last puffs play out
  EXPECT_EQ(stage_.Counts().sprites, base.sprites);
  EXPECT_NE(Fx_SmokeRed(a, b, 0), nullptr);  // free again
}

TEST_F(FxTest, SmokeColoursChooseTheirFileAndAlpha) {
  struct Case {
    TaskSlot* (*start)(Vec3, Vec3, int);
    int colour;
    const char* file;
    INT alpha;
  };
  const Case cases[] = {{Fx_SmokeRed, 0, "smoke_r.spk", 250},   {Fx_SmokeGreen, 1, "smoke_g.spk", 110},
                        {Fx_SmokeGrey, 2, "smoke_s.spk", 240},  {Fx_SmokePurple, 3, "smoke_p.spk", 180},
                        {nullptr, 7, "smoke_p.spk", 180},       {nullptr, -1, "smoke_p.spk", 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Open();
    const Vec3 a(9, 1, -5), b(5, 1, -5);
    TaskSlot* t = c.start ? c.start(a, b, 0) : Fx_SmokePuffs(a, b, 0, c.colour);
    ASSERT_NE(t, nullptr);
    stage_.Run(160, 16);
    EXPECT_GT(Owned(c.file), 0);
    for (const ISprite& s : g_SpritePool) {
      if (!Fx_OwnsSprite(&s)) continue;
      EXPECT_STREQ(s.file->name, c.file);
      EXPECT_EQ(s.alpha, c.alpha);
      EXPECT_STREQ(s.animName, "SMOKE");
    }
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(FxTest, ALongerStreamPuffsMoreOften) {
  struct Case {
    float length;
    DWORD period;
  };
  const Case cases[] = {{7.0f, 5}, {10.0f, 5}, {1.0f, 35}, {3.5f, 10}, {0.5f, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(Fx_SmokePeriod(c.length, 1800), c.period);
    Open();
    const Vec3 a(5, 1, -5);
    ASSERT_NE(Fx_SmokeRed(a, a + Vec3(0, 0, c.length), 0), nullptr);
    // 1 ms updates for 350 ms: one puff at every multiple of the period; none dies that early.
    for (int ms = 0; ms < 350; ++ms) Task_UpdateAll(1);
    EXPECT_EQ(Owned("smoke_r.spk"), (int)(350 / c.period));
    stage_.Close();
    opened_ = false;
  }
  // Two points that coincide: no puff at all (its period is the stream's life).
  EXPECT_EQ(Fx_SmokePeriod(0.0f, 1800), 1800u);
  Open();
  const Vec3 a(5, 1, -5);
  TaskSlot* t = Fx_SmokeRed(a, a, 0);
  ASSERT_NE(t, nullptr);
  for (int ms = 0; ms < 1800; ms += 10) Task_UpdateAll(10);
  EXPECT_EQ(Owned("smoke_r.spk"), 0);
  Task_UpdateAll(10);
  EXPECT_FALSE(Fx_IsRunning());
}

TEST_F(FxTest, ASweepingStreamTurnsAtItsPointsAndStopsPuffingBeforeItsEnd) {
  Open();
  const Vec3 a(9, 1, -5), b(5, 1, -5);  // d = (-4, 0, 0): left (5, 1, -9), right (5, 1, -1)
  TaskSlot* t = Fx_SmokePuffs(a, b, 1, 0);
  ASSERT_NE(t, nullptr);
  const SmokePuffRecord* r = reinterpret_cast<const SmokePuffRecord*>(t->user);
  EXPECT_EQ(r->total, 2500u);
  ExpectNear(r->left, Vec3(5, 1, -9));
  ExpectNear(r->right, Vec3(5, 1, -1));
  struct Mark {
    DWORD at;
    Vec3 emitter;
  };
  const Mark marks[] = {{250, Vec3(5, 1, -7)}, {500, Vec3(5, 1, -9)}, {1000, Vec3(5, 1, -5)},
                        {1500, Vec3(5, 1, -1)}, {1750, Vec3(5, 1, -3)}, {2000, Vec3(5, 1, -5)},
                        {2300, Vec3(5, 1, -5)}};
  DWORD now = 0;
  int before2000 = 0;
  for (const Mark& m : marks) {
    while (now < m.at) stage_.Step(10), now += 10;
    ExpectNear(r->emitter, m.emitter, 1e-4f);
    EXPECT_NEAR(r->distance, Vec3_Length(m.emitter - a), 1e-4f);
    if (m.at == 2000) before2000 = Owned("smoke_r.spk");
  }
  // After 2000 ms nothing new: the puffs only play out (each SMOKE lasts 400 ms).
  EXPECT_GT(before2000, 0);
  for (int last = Owned("smoke_r.spk"); now < 2450; now += 10) {
    stage_.Step(10);
    EXPECT_LE(Owned("smoke_r.spk"), last) << now;
    last = Owned("smoke_r.spk");
  }
  EXPECT_EQ(Owned("smoke_r.spk"), 0);
  while (now < 2500) stage_.Step(10), now += 10;
  EXPECT_TRUE(t->active);
  stage_.Step(10);
  EXPECT_FALSE(t->active);
  EXPECT_FALSE(Fx_IsRunning());
}

TEST_F(FxTest, APuffLeavesTheSourceTowardItsAimAndRises) {
  Open();
  const Vec3 a(9, 1, -5), b(5, 1, -5);
  ASSERT_NE(Fx_SmokeRed(a, b, 0), nullptr);
  stage_.Step(8);  // one puff (every 8 ms at 4 units), placed at the source
  ISprite* puff = nullptr;
  for (ISprite& s : g_SpritePool)
    if (Fx_OwnsSprite(&s)) puff = &s;
  ASSERT_NE(puff, nullptr);
  const MoverRecord* m = reinterpret_cast<const MoverRecord*>(puff->updateParam);
  // Aimed within 0.2 x 4 of b: 1.5 times that far a second, braked along it and lifted.
  const Vec3 v0 = m->velocity - m->acceleration * 0.008f;  // before its first 8 ms
  const Vec3 q = a + v0 / 1.5f;
  EXPECT_LE(Vec3_Length(q - b), 0.8f + 1e-3f);
  EXPECT_GE(Vec3_Length(q - b), 0.8f - 1e-3f);
  const Vec3 brake = m->acceleration - Vec3(0, 2.0f, 0);
  EXPECT_NEAR(Vec3_Length(brake), 2.4f, 1e-3f);
  EXPECT_NEAR(Vec3_Dot(Vec3_Normalize(brake), Vec3_Normalize(v0)), -1.0f, 1e-4f);
}

TEST_F(FxTest, ABoomFliesTenUnitsASecondAndBurstsTwelveSprites) {
  Open();
  const Vec3 a(2, 1, -5), b(7, 1, -5);
  TaskSlot* t = Fx_Boom(a, b);
  ASSERT_NE(t, nullptr);
  const BoomRecord* r = reinterpret_cast<const BoomRecord*>(t->user);
  EXPECT_EQ(r->duration, 500u);
  ExpectNear(r->back, Vec3(-1, 0, 0));
  EXPECT_FALSE(Fx_IsRunning());  // the boom takes no part in the one-effect rule
  struct Frame {
    DWORD ms;
    int newPuffs;
  };
  // 25 ms frames cross two 10 ms marks; 5 ms frames one mark every other frame.
  const Frame frames[] = {{25, 2}, {25, 2}, {5, 0}, {5, 1}, {5, 0}, {5, 1}, {1, 0}, {9, 1}, {0, 0}};
  DWORD now = 0;
  for (const Frame& f : frames) {
    const int before = Owned("smoke_r.spk");
    stage_.Step(f.ms);
    now += f.ms;
    EXPECT_EQ(Owned("smoke_r.spk") - before, f.newPuffs) << now;
    ExpectNear(r->current, a + (b - a) * ((float)now / 500.0f), 1e-4f);
  }
  while (now < 500) stage_.Step(10), now += 10;
  EXPECT_TRUE(t->active);
  EXPECT_EQ(Loaded("boom01a.spk"), 0);
  stage_.Step(1);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(Loaded("boom01a.spk"), 12);
  int booms = 0, bursts = 0;
  for (const ISprite& s : g_SpritePool) booms += s.file && !std::strcmp(s.animName, "BOOM");
  for (const TaskSlot& s : g_TaskPool) bursts += s.active && s.proc == Fx_SpriteBurstTask;
  EXPECT_EQ(booms, 12);
  EXPECT_EQ(bursts, 2);
  for (const TaskSlot& s : g_TaskPool)
    if (s.active && s.proc == Fx_SpriteBurstTask) {
      const SpriteBurstRecord* burst = reinterpret_cast<const SpriteBurstRecord*>(s.user);
      ExpectNear(burst->centre, b);
      EXPECT_FLOAT_EQ(burst->radius, 0.5f);
    }
}

}  // namespace

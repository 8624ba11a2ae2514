// The motion timer (its time, restart, refusal and kill), the light burst (its progress, alphas,
// sparks and the sprite pool, also when the pool runs short) and the ailment marks (appearing,
// staggered and circling rows, rows without sprites, SetPos).
#include <cmath>
#include <cstring>

#include "battle/screen/unit_gadgets.h"
#include "tests/battle/screen/battle_screen_fixture.h"

namespace {

// Each test opens a 32-bit battle and drives one of three unit gadgets by hand, with explicit
// millisecond steps instead of a running game loop. The motion timer and the light burst advance
// through their own Update, while the ailment marks move through their sprites when
// UpdateAllSprites runs. Results are read from the gadgets' fields and from the sprites they hold.
// The sprites come from one shared pool, so several tests note the free slots first and compare
// after a gadget has left its scope or been freed.
class UnitGadgetTest : public BattleScreenTest {
 protected:
  void SetUp() override { OpenBattle(32, 1); }
  BattleUnit* Unit(int i) { return &battle_->units[i]; }
  static float Distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
  static Vec3 At(ISprite* s) {
    Vec3 p;
    s->GetPosition(&p);
    return p;
  }
};

TEST_F(UnitGadgetTest, TheMotionTimerRestoresTheIdleMotionOnceItsTimeHasRun) {
  BattleUnit* u = Unit(0);
  GiveSprite(u);
  u->position = Vec3(1.0f, 0.0f, 2.0f);
  struct Step {
    DWORD ms;
    bool restart;
    bool deadAfter;
  };
  // 250 + 250 of 500 is not over; 1 more is. Restart at 400 gives 500 afresh.
  const std::vector<std::vector<Step>> runs = {
      {{250, false, false}, {250, false, false}, {1, false, true}},
      {{400, false, false}, {0, true, false}, {499, false, false}, {2, false, true}},
  };
  // The unit outlives each run while the gadget is new, so the second Attach also depends on the
  // first run having cleared u->motion. In the second run 400 ms are discarded by the restart,
  // then 499 + 2 = 501 passes the 500 limit.
  for (const auto& run : runs) {
    IMotionGadget g;
    EXPECT_EQ(g.mask, (DWORD)GADGET_UPDATE);
    ASSERT_TRUE(g.Attach(u, 500));
    EXPECT_EQ(u->motion, &g);
    // The animation and position are moved away from the idle state first; otherwise the later
    // checks for STAND and for u->position would pass even if nothing had been restored.
    ASSERT_TRUE(u->sprite->SetAnimation("DAMAGE", 0x19, 0));
    u->sprite->SetPos(5.0f, 5.0f, 5.0f);
    for (const Step& s : run) {
      if (s.restart)
        EXPECT_TRUE(g.Restart(500));
      else
        g.Update(s.ms);
      EXPECT_EQ(!!g.IsDead(), s.deadAfter);
    }
    EXPECT_STREQ(u->sprite->GetAnimName(), "STAND");
    EXPECT_FLOAT_EQ(At(u->sprite).x, 1.0f);
    EXPECT_FLOAT_EQ(At(u->sprite).z, 2.0f);
    EXPECT_EQ(u->motion, nullptr);
    EXPECT_EQ(g.unit, nullptr);
    // With its time over the gadget has let go of its unit, so there is nothing left to restart.
    EXPECT_FALSE(g.Restart(100));
  }
}

TEST_F(UnitGadgetTest, TheMotionTimerRefusesASecondUnitAndKillRestoresNothing) {
  BattleUnit* u = Unit(0);
  BattleUnit* v = Unit(1);
  GiveSprite(u);
  GiveSprite(v);
  IMotionGadget g;
  EXPECT_FALSE(g.Attach(nullptr, 100));
  u->present = 0;
  EXPECT_FALSE(g.Attach(u, 100));
  u->present = 1;
  ISprite* keep = v->sprite;
  v->sprite = nullptr;
  EXPECT_FALSE(g.Attach(v, 100));
  // The sprite is put back before v is tried again, so the refusal further down tests that g
  // already holds u and not that v lacks a sprite.
  v->sprite = keep;
  ASSERT_TRUE(g.Attach(u, 100));
  EXPECT_FALSE(g.Attach(v, 100));
  EXPECT_EQ(g.unit, u);
  EXPECT_EQ(v->motion, nullptr);

  ASSERT_TRUE(u->sprite->SetAnimation("DAMAGE", 0x19, 0));
  u->sprite->SetPos(5.0f, 5.0f, 5.0f);
  // Kill breaks the link on both sides, as running out does, but leaves the DAMAGE animation and
  // the position of 5 as they are.
  g.Kill();
  EXPECT_TRUE(g.IsDead());
  EXPECT_STREQ(u->sprite->GetAnimName(), "DAMAGE");
  EXPECT_FLOAT_EQ(At(u->sprite).x, 5.0f);
  EXPECT_EQ(u->motion, nullptr);
  EXPECT_EQ(g.unit, nullptr);
}

TEST_F(UnitGadgetTest, ALightFadesItsLightsAndFliesItsSparksToTheirRadius) {
  const Vec3 at(1.0f, 2.0f, 3.0f);
  ILightGadget refused;
  for (int kind : {-1, 2, 9}) EXPECT_FALSE(refused.Start(&at, kind));
  // Sparks occupy sprites 0 to 19 and lights 20 to 23, so this looks at the first light: a refused
  // kind must not have loaded it.
  EXPECT_EQ(refused.sprites[20], nullptr);

  struct Case {
    DWORD ms;
    float progress;
    int lightAlpha, sparkAlpha;
  };
  // progress = (ms + 1) / 150 from 0; alphas 128 - 128 p and min(240, 480 - 480 p).
  const Case cases[] = {{74, 0.5f, 64, 240}, {104, 0.7f, 39, 144}, {149, 1.0f, 0, 0}, {400, 1.0f, 0, 0}};
  // For 104 ms: 105 / 150 = 0.7, so the lights have 128 - 89.6 = 38.4 and the sparks 480 - 336 =
  // 144. At 74 ms the sparks are still at their cap of 240, and 400 ms shows progress held at 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    for (int kind : {0, 1}) {
      ILightGadget g;
      ASSERT_TRUE(g.Start(&at, kind));
      EXPECT_EQ(g.lightCount, 4);
      EXPECT_EQ(g.sparkCount, 20);
      EXPECT_STREQ(g.sprites[0]->file->name, kind ? "light2.spk" : "light1.spk");
      EXPECT_STREQ(g.sprites[21]->GetAnimName(), "LIGHT");
      EXPECT_STREQ(g.sprites[3]->GetAnimName(), "SPARK");
      EXPECT_EQ(g.sprites[22]->alpha, 0x80);
      EXPECT_EQ(g.sprites[5]->alpha, 0xF0);
      EXPECT_FLOAT_EQ(At(g.sprites[20]).x, 1.01f);
      EXPECT_FLOAT_EQ(At(g.sprites[20]).z, 2.99f);
      // This first update must leave progress at exactly 0, although (0 + 1) / 150 would be about
      // 0.0067. The case's time is counted from here.
      g.Update(0);
      EXPECT_FLOAT_EQ(g.progress, 0.0f);
      g.Update(c.ms);
      EXPECT_NEAR(g.progress, c.progress, 1e-6);
      EXPECT_FALSE(g.IsDead());
      for (int i = 20; i < 24; ++i) EXPECT_NEAR(g.sprites[i]->alpha, c.lightAlpha, 1);
      for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(g.sprites[i]->alpha, c.sparkAlpha, 1);
        // Which of the three radii a spark gets is left open; its distance must match its own
        // radius, for example 0.7 x 1.4 = 0.98.
        const float r = g.radii[i];
        EXPECT_TRUE(std::fabs(r - 1.2f) < 1e-6 || std::fabs(r - 1.4f) < 1e-6 || std::fabs(r - 1.6f) < 1e-6) << r;
        EXPECT_NEAR(Distance(At(g.sprites[i]), at), c.progress * r, 1e-4);
      }
      // Once past 0.99 the next update ends it.
      if (c.progress >= 0.99f) {
        g.Update(16);
        EXPECT_TRUE(g.IsDead());
      }
    }
  }
}

TEST_F(UnitGadgetTest, ALightGivesBackEverySpriteAlsoFromAShortPool) {
  const Vec3 at(0.0f, 0.0f, 0.0f);
  const int free0 = FreeSpriteSlots();
  {
    ILightGadget g;
    ASSERT_TRUE(g.Start(&at, 0));
    // 4 lights and 20 sparks make the 24. The inner scope matters: leaving it destroys the gadget,
    // which must return them all.
    EXPECT_EQ(FreeSpriteSlots(), free0 - 24);
  }
  EXPECT_EQ(FreeSpriteSlots(), free0);
  // Fill the pool up to 10, then 3 free instances.
  std::vector<ISprite*> held;
  while (FreeSpriteSlots() > 10) held.push_back(LoadSprite("smoke_s.spk", 1));
  {
    ILightGadget g;
    ASSERT_TRUE(g.Start(&at, 1));
    EXPECT_EQ(g.lightCount, 4);
    // The lights are served first: of 10 free slots they take 4 and the sparks get the remaining
    // 6. A burst with fewer sparks still counts as started.
    EXPECT_EQ(g.sparkCount, 6);
    EXPECT_EQ(FreeSpriteSlots(), 0);
    g.Update(50);
    g.Update(200);
    g.Update(16);
    EXPECT_TRUE(g.IsDead());
  }
  EXPECT_EQ(FreeSpriteSlots(), 10);
  while (FreeSpriteSlots() > 3) held.push_back(LoadSprite("smoke_s.spk", 1));
  {
    ILightGadget g;
    // Three slots cannot hold the four lights, so Start fails, and whatever it took on the way
    // must be back in the pool afterwards.
    EXPECT_FALSE(g.Start(&at, 0));
  }
  EXPECT_EQ(FreeSpriteSlots(), 3);
  for (ISprite* s : held) s->Release();
}

TEST_F(UnitGadgetTest, SleepMarksAppearOneAfterAnother) {
  IAilmentGadget g;
  EXPECT_EQ(g.mask, 0u);
  const Vec3 at(1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(g.SetPos(&at));
  g.SetStatus(0x2);
  // Here the row equals the bit number, 0x2 being bit 1. That does not hold for higher bits: 0x100
  // is bit 8 but fills row 7, and 0x1000 is bit 12 but fills row 11.
  ISprite* const* row = g.sprites[1];
  ASSERT_NE(row[0], nullptr);
  ASSERT_NE(row[1], nullptr);
  ASSERT_NE(row[2], nullptr);
  EXPECT_STREQ(row[0]->GetAnimName(), "SLEEP1");
  EXPECT_STREQ(row[1]->GetAnimName(), "SLEEP2");
  EXPECT_STREQ(row[2]->GetAnimName(), "SLEEP3");
  EXPECT_EQ(row[0]->user, (DWORD_PTR)1);
  // The user word packs the row in its low 16 bits and the slot above them, so row 1, slot 2 gives
  // 0x20001.
  EXPECT_EQ(row[2]->user, (DWORD_PTR)(1 | 2 << 16));
  struct Step {
    DWORD ms;
    bool shown1, shown2;
  };
  // The times add up: slot 1 appears at 1600 ms and slot 2 at 3200 ms, each checked one
  // millisecond before and at the moment itself.
  const Step steps[] = {{0, false, false}, {1599, false, false}, {1, true, false}, {1599, true, false}, {1, true, true}};
  for (const Step& s : steps) {
    if (s.ms) UpdateAllSprites(s.ms);
    EXPECT_TRUE(row[0]->IsVisible());
    EXPECT_EQ(!!row[1]->IsVisible(), s.shown1) << s.ms;
    EXPECT_EQ(!!row[2]->IsVisible(), s.shown2) << s.ms;
    if (s.ms == 0) {
      // The same bits again change nothing.
      ISprite* before[3] = {row[0], row[1], row[2]};
      g.SetStatus(0x2);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], before[i]);
      EXPECT_EQ(g.rowWords[1][1], 1u);
    }
  }
  EXPECT_EQ(row[0]->updateProc, nullptr);  // nothing left to wait for
}

TEST_F(UnitGadgetTest, CirclingMarksShareTheCircleAndRowsWithoutLabelsHaveNoSprites) {
  IAilmentGadget g;
  const Vec3 at(2.0f, 1.0f, -1.0f);
  g.SetPos(&at);
  g.SetStatus(0x100 | 0x400);
  EXPECT_EQ(g.circlingCount, 2);
  EXPECT_EQ(g.rowWords[7][0], 0u);
  // A full turn is 3000 phase units divided among the circling rows: two rows start at 0 and 1500,
  // three at 0, 1000 and 2000.
  EXPECT_EQ(g.rowWords[9][0], 1500u);
  EXPECT_EQ(g.sprites[8][0], nullptr);
  const int alphas[3] = {64, 128, 192};
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_NE(g.sprites[7][slot], nullptr);
    EXPECT_EQ(g.sprites[7][slot]->alpha, alphas[slot]);
    const Vec3 p = At(g.sprites[9][slot]);
    // The distance is taken in the x-z plane only, since the circle lies flat and the height is
    // checked separately.
    EXPECT_NEAR(std::hypot(p.x - at.x, p.z - at.z), 0.75, 1e-5);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
  }
  // Row 9's slot 0 stands half a turn from row 7's.
  const Vec3 a = At(g.sprites[7][0]), b = At(g.sprites[9][0]);
  EXPECT_NEAR(a.x - at.x, 0.75, 1e-5);
  EXPECT_NEAR(b.x - at.x, -0.75, 1e-5);

  // Adding a row in between must space out the existing ones again, so row 9 moves from 1500 to
  // 2000 while row 7 keeps 0.
  g.SetStatus(0x100 | 0x200 | 0x400);
  EXPECT_EQ(g.circlingCount, 3);
  EXPECT_EQ(g.rowWords[7][0], 0u);
  EXPECT_EQ(g.rowWords[8][0], 1000u);
  EXPECT_EQ(g.rowWords[9][0], 2000u);
  // Each of a row's three sprites advances the shared phase by ms / 2.
  UpdateAllSprites(40);
  // 3 sprites x 40 / 2 = 60, counted from the 0 checked above. A row with fewer sprites would turn
  // more slowly.
  EXPECT_EQ(g.rowWords[7][0], 60u);

  // Bits without a row or a mode show nothing; labelled slots only.
  IAilmentGadget none;
  none.SetStatus(0x20 | 0x40 | 0x80 | 0x2000);
  for (auto& row : none.sprites)
    for (ISprite* s : row) EXPECT_EQ(s, nullptr);
  IAilmentGadget some;
  some.SetStatus(0x4 | 0x1000 | 0x1);
  EXPECT_NE(some.sprites[2][1], nullptr);
  EXPECT_EQ(some.sprites[2][2], nullptr);
  EXPECT_NE(some.sprites[11][0], nullptr);
  EXPECT_EQ(some.sprites[11][1], nullptr);
  EXPECT_EQ(some.sprites[11][2], nullptr);
  // The staggered row starts its slots 640 ms apart in its 200-ms animation.
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_TRUE(some.sprites[0][slot]->IsVisible());
    // Only the place within the 200 ms loop can be compared: 640 leaves 40 for slot 1 and 1280
    // leaves 80 for slot 2. The added 2000 is ten whole loops, which keeps the difference from
    // going below zero without changing the remainder.
    EXPECT_EQ((some.sprites[0][slot]->totalMs + 200 * 10 - some.sprites[0][0]->totalMs) % 200, 640u * slot % 200);
  }
  // Clearing a bit frees its row.
  some.SetStatus(0x1);
  EXPECT_EQ(some.sprites[2][0], nullptr);
  EXPECT_NE(some.sprites[0][0], nullptr);
}

TEST_F(UnitGadgetTest, AilmentSetPosMovesEverySpriteOnlyOnAChange) {
  IAilmentGadget g;
  g.SetStatus(0x8 | 0x1);
  ASSERT_NE(g.sprites[3][0], nullptr);
  const Vec3 before = At(g.sprites[0][1]);
  const Vec3 same(0.0f, 0.0f, 0.0f);
  // A new gadget stands at the origin, so setting the origin is no change and returns false.
  EXPECT_FALSE(g.SetPos(&same));
  const Vec3 moved(1.0f, -2.0f, 0.5f);
  EXPECT_TRUE(g.SetPos(&moved));
  const Vec3 after = At(g.sprites[0][1]);
  // The differences are compared because a mark has its own offset from the gadget's position,
  // which the move must preserve.
  EXPECT_FLOAT_EQ(after.x - before.x, 1.0f);
  EXPECT_FLOAT_EQ(after.y - before.y, -2.0f);
  EXPECT_FLOAT_EQ(after.z - before.z, 0.5f);
  EXPECT_FALSE(g.SetPos(&moved));
  // Confusion: slot 0 stays at its offset, slots 1 and 2 circle half a turn apart.
  EXPECT_FLOAT_EQ(At(g.sprites[3][0]).x, 1.0f);
  EXPECT_EQ(g.rowWords[3][1] - g.rowWords[3][0], 1500u);
  const int free0 = FreeSpriteSlots();
  g.Free();
  // Two rows of three sprites were held, and Free returns them at once, without waiting for the
  // destructor.
  EXPECT_EQ(FreeSpriteSlots(), free0 + 6);
  EXPECT_EQ(g.status, 0);
}

}  // namespace

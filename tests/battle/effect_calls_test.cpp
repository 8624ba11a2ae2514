// The effect parts the battle starts itself, in a fought battle: the hit reactions' shock rings
// and electric arcs, the casting aura, the smoke streams and the boom shot, each cut short by
// the battle's end, which leaves no task, sprite or texture of theirs.
#include "tests/battle/battle_game_fixture.h"

#include <cstring>
#include <functional>
#include <string>

#include "effects/toolkit/fx.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "testkit/effect_assets.h"

namespace {

// Starts effects inside a running battle, checks the records they leave in the task pool, and then
// ends the battle while they are still alive. Fight brings the battle to command input with or
// without real-time rendering, a test starts its effect and runs some frames, and EndAndCheck
// terminates the battle and searches the shared pools and the surface list for leftovers. The
// frame counts matter, since an effect that had already finished would prove nothing about the
// cleanup.
class BattleEffectCallsTest : public BattleGameTest {
 protected:
  void Fight(bool realTime = true) {
    g_NoRendering = realTime ? 0 : 1;
    Start();
    ASSERT_TRUE(testkit::WriteEffectAssets(testkit::ToolkitAssetManifest()));
    ASSERT_TRUE(ToCommandInput());
  }
  static BattleUnit* Enemy() { return g_BattleObject->sideStart[1]; }
  static Vec3 At(const BattleUnit* u) {
    Vec3 p;
    u->sprite->GetPosition(&p);
    return p;
  }
  // Counts the active slots that pass the test; keep is not called for an inactive slot, whose
  // contents may be stale.
  template <typename F>
  static int Tasks(F keep) {
    int n = 0;
    for (const TaskSlot& t : g_TaskPool) n += t.active && keep(t);
    return n;
  }
  // Ends the battle from outside and finds nothing of the effects left.
  void EndAndCheck() {
    // After this no task at all may be active, not just none of the effects'. Surfaces are
    // searched by parts of their names, because other textures may stay loaded.
    ASSERT_TRUE(TerminateBattle(0, 1));
    EXPECT_EQ(Tasks([](const TaskSlot&) { return true; }), 0);
    int sprites = 0;
    for (const ISprite& s : g_SpritePool) sprites += s.file != nullptr;
    EXPECT_EQ(sprites, 0);
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    EXPECT_EQ(g_TriangleCount, 0u);
    EXPECT_FALSE(Fx_IsRunning());
    for (IDDSurface* s = g_SurfaceList; s; s = s->next)
      for (const char* name : {"effect06", "effect07", "thunder", "light_", "smoke_", "boom01a"})
        EXPECT_EQ(std::strstr(s->name, name), nullptr) << s->name;
  }
};

TEST_F(BattleEffectCallsTest, HitReactionsTenToTwelveRingTheUnitOnTheirAxes) {
  const struct {
    int kind;
    Vec3 axis;
  } cases[] = {{10, Vec3(1, 0, 0)}, {11, Vec3(1, 0.01f, -0.5f)}, {12, Vec3(1, -0.01f, 0.5f)}};
  Fight();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    BattleUnit* u = Enemy();
    ASSERT_TRUE(UnitHitReaction(u, 1, 400, c.kind));
    RingRecord* ring = nullptr;
    // The ring is recognised by its task procedure, and the task's user word points to its record.
    // Each pass waits for its ring to vanish, so the next one finds only its own.
    for (const TaskSlot& t : g_TaskPool)
      if (t.active && t.proc == FxPrim_RingProc) ring = reinterpret_cast<RingRecord*>(t.user);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->fn, Fx_FlashRingUpdate);
    EXPECT_EQ(ring->params.outerColour, 0xFF6666u);
    EXPECT_EQ(ring->params.lifetimeMs, 400u);
    EXPECT_FLOAT_EQ(ring->params.vOuter, 1.0f);
    // Compared exactly: the axes of kinds 11 and 12 are not of unit length, so the direction must
    // arrive without being normalised.
    EXPECT_EQ(ring->params.direction.x, c.axis.x);
    EXPECT_EQ(ring->params.direction.y, c.axis.y);
    EXPECT_EQ(ring->params.direction.z, c.axis.z);
    Frames(30);  // it grows and fades out within 400 ms
    EXPECT_EQ(Tasks([](const TaskSlot& t) { return t.proc == FxPrim_RingProc; }), 0);
  }
  ASSERT_TRUE(UnitHitReaction(Enemy(), 1, 400, 10));
  // Ten frames of 16 ms are 160 ms, so the 400 ms ring is still growing when the battle ends.
  Frames(10);
  EndAndCheck();
}

TEST_F(BattleEffectCallsTest, WithoutRealTimeRenderingTheRingKindsShowNoRing) {
  Fight(false);
  ASSERT_TRUE(UnitHitReaction(Enemy(), 1, 400, 11));
  EXPECT_EQ(Tasks([](const TaskSlot& t) { return t.proc == FxPrim_RingProc; }), 0);
  EndAndCheck();
}

TEST_F(BattleEffectCallsTest, HitReactionThirteenCracklesTenArcs) {
  Fight();
  const Vec3 at = At(Enemy());
  ASSERT_TRUE(UnitHitReaction(Enemy(), 1, 700, 13));
  int bolts = 0;
  for (const TaskSlot& t : g_TaskPool) {
    if (!t.active || t.proc != FxPrim_LightningProc) continue;
    const LightningRecord* r = reinterpret_cast<const LightningRecord*>(t.user);
    EXPECT_EQ(r->fn, Fx_ArcBoltUpdate);
    EXPECT_GE(r->params.lifetimeMs, 300u);
    EXPECT_LT(r->params.lifetimeMs, 600u);
    EXPECT_EQ(r->params.position.x, at.x);
    EXPECT_EQ(r->params.position.z, at.z);
    // Size (10 + Random (10)) / 10: the width 3 x size / 80.
    EXPECT_GE(r->params.halfWidth, 3.0f * 1.0f / 80 - 1e-6f);
    // Random (10) gives at most 9, so the size runs from 1.0 to 1.9 and the width from 0.0375 to
    // 0.07125; the small margin absorbs float rounding.
    EXPECT_LE(r->params.halfWidth, 3.0f * 1.9f / 80 + 1e-6f);
    ++bolts;
  }
  EXPECT_EQ(bolts, 20);  // two bolts to an arc
  // About 192 ms, less than the shortest bolt life of 300 ms, so the end of the battle meets all
  // the bolts alive.
  Frames(12);
  EndAndCheck();
}

struct OwnCall {
  const char* what;
  bool realTime;
  // A function rather than a ready task, because the units and sprites it reads exist only once
  // the battle has started.
  std::function<TaskSlot*()> start;
  bool holdsFlag;
};

Vec3 UnitAt(const BattleUnit* u) {
  Vec3 p;
  u->sprite->GetPosition(&p);
  return p;
}

const OwnCall kOwnCalls[] = {
    {"aura", true, [] { return Fx_ElementAuraAtUnit(GetBattleUnit(0)->sprite, 6); }, false},
    {"aura_without_rendering", false, [] { return Fx_ElementAuraAtUnit(GetBattleUnit(0)->sprite, 6); }, false},
    {"smoke", true,
     [] { return Fx_SmokeGreen(UnitAt(GetBattleUnit(0)) + Vec3(0.8f, 1, 0), UnitAt(g_BattleObject->sideStart[1]), 0); },
     true},
    {"sweeping_smoke", false,
     [] { return Fx_SmokePurple(UnitAt(GetBattleUnit(0)) + Vec3(0.8f, 1, 0), UnitAt(g_BattleObject->sideStart[1]), 1); },
     true},
    {"boom", true, [] { return Fx_Boom(UnitAt(GetBattleUnit(0)) + Vec3(0.8f, 1, 0), UnitAt(g_BattleObject->sideStart[1])); },
     false},
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in twice.
class BattleOwnCallTest : public BattleEffectCallsTest, public testing::WithParamInterface<int> {};

TEST_P(BattleOwnCallTest, TheCastingAuraAndTheBattlesOwnSmokeAndBoomEndWithTheBattle) {
  const OwnCall& c = kOwnCalls[GetParam()];
  Fight(c.realTime);
  TaskSlot* t = c.start();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Fx_IsRunning() != 0, c.holdsFlag);
  Frames(20);
  // Sprites and triangles are added up because an effect may draw with either; a sum above 0 shows
  // there is something for the end to remove.
  EXPECT_GT(Fx_CountOwnedSprites() + (int)g_TriangleCount, 0);
  EndAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Calls, BattleOwnCallTest, testing::Range(0, (int)(sizeof kOwnCalls / sizeof kOwnCalls[0])),
                         [](const testing::TestParamInfo<int>& i) { return std::string(kOwnCalls[i.param].what); });

TEST_F(BattleEffectCallsTest, ASmokeStreamHoldsTheEffectFlagThroughTheBattlesFrames) {
  Fight();
  ASSERT_NE(Fx_SmokeRed(At(GetBattleUnit(0)), At(Enemy()), 1), nullptr);
  // The stream holds the flag until its 2500 ms are up, and no technique starts meanwhile.
  const int frames = RunUntil([] { return !Fx_IsRunning(); }, 400);
  // With 16 ms frames, 157 frames make 2512 ms, the first total past 2500. The upper bound allows
  // two frames of slack.
  EXPECT_GE(frames * 16, 2500);
  EXPECT_LE(frames * 16, 2500 + 32);
  EndAndCheck();
}

}  // namespace

// The step timer, the units' saved labels, chant and cast motions, the damage reaction of
// petrified units and group centres.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>

namespace {

// Calls the toolkit's small helpers and reads back the records and sprites they change. The timer
// and record tests work on local structs and need no stage. The label tests share fifteen sprites
// loaded in SetUp, and there the order matters: Fx_SaveUnitLabels has to run first, because both
// the restore and the damage reaction depend on the labels it stored.
TEST(FxStepTimer, ClosesAStepAtItsDurationAndKeepsTheOvershootOnlyWithAMovie) {
  struct Case {
    DWORD stepMs, ms;
    bool movie;
    int result;
    DWORD stepAfter, stepNumberAfter;
  };
  // Reaching the duration exactly closes the step, while 999 of 1000 leaves everything as it was.
  // At 1030 the next step starts from 0, or from the 30 ms left over when a movie is playing.
  const Case cases[] = {
      {1030, 1000, false, 1, 0, 1},
      {1030, 1000, true, 1, 30, 1},
      {1000, 1000, false, 1, 0, 1},
      {999, 1000, false, 0, 999, 0},
  };
  for (const Case& c : cases) {
    EffectScript r = {};
    r.stepMs = c.stepMs;
    Fx_SetMoviePlaying(c.movie);
    EXPECT_EQ(Fx_StepWait(&r, c.ms), c.result) << c.stepMs << " movie " << c.movie;
    EXPECT_EQ(r.stepMs, c.stepAfter) << c.stepMs << " movie " << c.movie;
    EXPECT_EQ(r.step, c.stepNumberAfter);
  }
  // The flag is global and would carry over into later tests.
  Fx_SetMoviePlaying(0);
  // The initialisers are totalMs, stepMs and step. Moving on clears the 77, counts 3 up to 4 and
  // leaves the total at 5.
  EffectTiming t = {5, 77, 3};
  Fx_NextStep(&t);
  EXPECT_EQ(t.stepMs, 0u);
  EXPECT_EQ(t.step, 4u);
  EXPECT_EQ(t.totalMs, 5u);
}

TEST(FxRecords, TheScriptHeadIsNineWordsWithPointerSizedListsAndTheTimingAlone) {
  EXPECT_EQ(sizeof(EffectTiming), 12u);
  // The record derives from the timing words, so its field places are measured on an instance.
  EffectScript s{};
  auto at = [&](const void* field) { return (size_t)((const char*)field - (const char*)&s); };
  // With 8-byte pointers the list cannot start right after the 12 timing bytes and needs padding;
  // with 4-byte pointers it can. The check therefore asks for alignment, not for a fixed offset.
  EXPECT_EQ(at(&s.targets) % sizeof(void*), 0u);
  EXPECT_EQ(sizeof(s.targets), sizeof(void*));
  EXPECT_LT(at(&s.nTargets), at(&s.targetIndex));
  EXPECT_LT(at(&s.casters), at(&s.casterPair));
}

// Opens the stage in SetUp, so its tests must not open it again. Labels alternate between FAINT
// and STAND so that a label restored to the neighbouring unit shows up.
class FxLabelTest : public FxTest {
 protected:
  ISprite* units_[15] = {};
  void SetUp() override {
    Open();
    for (int i = 0; i < 15; ++i) {
      units_[i] = LoadSprite("fxunit.spk", 1);
      ASSERT_NE(units_[i], nullptr);
      units_[i]->SetAnimation(i % 2 ? "FAINT" : "STAND", FX_FLAGS_LOOP, 0);
    }
  }
};

// Only the first twelve labels are kept, so units 12 to 14 stay on DAMAGE. For the others the
// restore also brings back the looping flags and removes the end callback, which is set here so
// that its absence afterwards means something.
TEST_F(FxLabelTest, FifteenTargetsSaveAndRestoreTwelve) {
  Fx_SaveUnitLabels(units_, 15, units_, 0);
  for (ISprite* u : units_) u->SetAnimation("DAMAGE", FX_FLAGS_ONCE, 0);
  for (ISprite* u : units_) u->SetEndCallback(Fx_StopAtAnimEnd, 0);
  Fx_RestoreTargetLabels(units_, 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_STREQ(units_[i]->GetAnimName(), i < 12 ? (i % 2 ? "FAINT" : "STAND") : "DAMAGE") << i;
    if (i < 12) {
      EXPECT_EQ(units_[i]->flags, (DWORD)FX_FLAGS_LOOP);
      EXPECT_EQ(units_[i]->endProc, nullptr);
    }
  }
}

TEST_F(FxLabelTest, AriaAndCastFollowTheClassAndSlot) {
  struct Case {
    DWORD_PTR cls;
    int slot;
    const char* aria;  // the label after Fx_PlayAria, from "STAND"
    const char* cast;  // after Fx_PlayCast
    bool castLoops;
  };
  // The class is read from the sprite's user value, and the slot number ends the label: slot 4
  // gives ARIA4 and CAST4. A class or slot out of range leaves STAND playing.
  const Case cases[] = {
      {7, 2, "STAND", "CAST2", false},  // no aria in that slot; the cast plays once
      {6, 5, "STAND", "CAST5", true},   // no aria; the cast loops
      {1, 4, "ARIA4", "CAST4", false},  // aria loops, cast once
      {3, 9, "ARIA9", "CAST9", true},
      {9, 1, "STAND", "STAND", false},  // no such class
      {2, 11, "STAND", "STAND", false},  // no such slot
  };
  for (const Case& c : cases) {
    ISprite* u = units_[0];
    u->SetAnimation("STAND", FX_FLAGS_LOOP, 0);
    // A cast that plays once leaves Fx_StopAtAnimEnd behind, which would spoil the null check of a
    // looping cast in the next row.
    u->SetEndCallback(nullptr, 0);
    u->user = c.cls;
    Fx_PlayAria(u, c.slot);
    EXPECT_STREQ(u->GetAnimName(), c.aria) << c.cls << "/" << c.slot;
    u->SetAnimation("STAND", FX_FLAGS_LOOP, 0);
    Fx_PlayCast(u, c.slot);
    EXPECT_STREQ(u->GetAnimName(), c.cast) << c.cls << "/" << c.slot;
    // Rows without a cast are left out, since STAND is still looping there while castLoops says
    // false.
    if (std::strcmp(c.cast, "STAND") != 0) {
      EXPECT_EQ(!!(u->flags & SPRITE_LOOP), c.castLoops) << c.cls << "/" << c.slot;
      EXPECT_EQ(u->endProc, c.castLoops ? nullptr : Fx_StopAtAnimEnd);
    }
  }
}

TEST_F(FxLabelTest, DamageKeepsASavedAilmentPoseInAnyCase) {
  units_[0]->SetAnimation("stone", FX_FLAGS_LOOP, 0);
  units_[1]->SetAnimation("STAND", FX_FLAGS_LOOP, 0);
  Fx_SaveUnitLabels(units_, 2, nullptr, 0);
  // Returns 1 although the pose is kept, so the result does not tell whether the animation
  // changed. Only the label missing from the file gives 0 below.
  EXPECT_EQ(Fx_PlayTargetLabel("damage", units_, 0), 1);
  EXPECT_STREQ(units_[0]->GetAnimName(), "stone");
  EXPECT_EQ(Fx_PlayTargetLabel("damage", units_, 1), 1);
  EXPECT_STREQ(units_[1]->GetAnimName(), "DAMAGE");
  EXPECT_EQ(units_[1]->flags, (DWORD)FX_FLAGS_ONCE);
  EXPECT_EQ(Fx_PlayTargetLabel("NO SUCH", units_, 1), 0);
  EXPECT_STREQ(units_[1]->GetAnimName(), "DAMAGE");
}

TEST_F(FxLabelTest, GroupCentreOfOneUnitAndOfNone) {
  units_[0]->SetPos(3, 4, 5);
  // Starting from 9s and 7 shows that both outputs are really written, even where the radius is 0.
  Vec3 c(9, 9, 9);
  float r = 7;
  Fx_GetGroupCenter(&c, &r, units_, 1);
  ExpectNear(c, Vec3(3, 4, 5));
  EXPECT_EQ(r, 0.0f);
  units_[1]->SetPos(7, 4, 5);
  // Units at x = 3 and x = 7 give a centre at 5 and a radius of 2, the distance from there to
  // either unit.
  Fx_GetGroupCenter(&c, &r, units_, 2);
  ExpectNear(c, Vec3(5, 4, 5));
  EXPECT_FLOAT_EQ(r, 2.0f);
  // No units: the battle's default target, radius 0 (no division by zero).
  Fx_GetGroupCenter(&c, &r, units_, 0);
  Vec3 target;
  FxCam_GetBattleTarget(&target);
  ExpectNear(c, target);
  EXPECT_EQ(r, 0.0f);
  EXPECT_TRUE(std::isfinite(c.x));
}

TEST_F(FxLabelTest, ALabelledSpriteDeletesItselfAtItsAnimationEnd) {
  const Vec3 at(1, 2, 3);
  const int before = stage_.Counts().sprites;
  ISprite* s = Fx_SpawnLabelled("fxspark.spk", "SPARK", &at);
  ASSERT_NE(s, nullptr);
  ExpectNear(At(s), at);
  EXPECT_EQ(stage_.Counts().sprites, before + 1);
  EXPECT_EQ(Fx_SpawnLabelled("nosuch.spk", "SPARK", &at), nullptr);
  EXPECT_EQ(Fx_SpawnLabelled(nullptr, "SPARK", &at), nullptr);
  // The sprite must survive 290 ms and be gone by 320, which brackets the end of its animation.
  // The unchanged count also shows that the two failed spawns left no sprite behind.
  stage_.Run(290, 10);
  EXPECT_EQ(stage_.Counts().sprites, before + 1);
  stage_.Run(30, 10);
  EXPECT_EQ(stage_.Counts().sprites, before);
}

}  // namespace

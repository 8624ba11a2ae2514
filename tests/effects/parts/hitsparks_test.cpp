// Hit sparks over time: the two kinds' lengths, the common fade of sprites and light, the sparks'
// slowing approach, the unit's poses and a light that cannot be added.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>

#include "media/d3d_state.h"

namespace {

TEST_F(FxTest, HitSparksFadeTheirSpritesAndLightTogetherAndEndOnTime) {
  struct Case {
    int kind;
    DWORD duration;
    const char* file;
    float r, g, b;
  };
  // Both kinds run through the same checks, each on a stage opened for it. The times are shares of
  // the duration: five steps of a tenth reach exactly half, 200 ms for kind 0 and 500 ms for kind
  // 1.
  for (const Case& c : {Case{0, 400, "light1.spk", 1.0f, 0.5f, 0.0f}, Case{1, 1000, "light2.spk", 0.0f, 0.5f, 1.0f}}) {
    SCOPED_TRACE(c.kind);
    Open();
    const testkit::EffectStageCounts base = stage_.Counts();
    ISprite* unit = stage_.units[1];
    TaskSlot* t = Fx_HitSparks(unit, c.kind);
    ASSERT_NE(t, nullptr);
    EXPECT_STRCASEEQ(unit->GetAnimName(), "damage");
    const HitSparkRecord* r = reinterpret_cast<const HitSparkRecord*>(t->user);
    ExpectNear(r->centre, At(unit) + Vec3(0, 0.2f, 0));
    ASSERT_NE(r->centreSprite, nullptr);
    EXPECT_STREQ(r->centreSprite->file->name, c.file);
    EXPECT_STREQ(r->centreSprite->GetAnimName(), "light");
    ASSERT_GE(r->light, 0);
    D3DLIGHT7 l = {};
    ASSERT_EQ(D3D_GetLight((uint32_t)r->light, &l), S_OK);
    EXPECT_EQ(l.dltType, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(l.dvRange, 2.0f * g_HitSparkKinds[c.kind].spread);
    EXPECT_FLOAT_EQ(l.dvAttenuation2, 0.5f);
    for (const HitSpark& s : r->sparks) {
      ASSERT_NE(s.sprite, nullptr);
      EXPECT_STREQ(s.sprite->GetAnimName(), "spark");
      // The targets are random, so just their distance from the centre is bounded: from the base
      // distance up to base plus spread, with a little room for rounding.
      const float d = Vec3_Length(s.target - r->centre);
      EXPECT_GE(d, g_HitSparkKinds[c.kind].baseDistance - 1e-4f);
      EXPECT_LE(d, g_HitSparkKinds[c.kind].baseDistance + g_HitSparkKinds[c.kind].spread + 1e-4f);
    }
    // k updates: each spark covers 1 - (19/20)^k of its way.
    const DWORD half = c.duration / 2, step = c.duration / 10;
    for (int k = 1; k <= 5; ++k) {
      stage_.Step(step);
      // A spark covers a twentieth of what is left of its way per update, so the approach depends
      // on the number of updates and not on the milliseconds. After five updates it has covered 1
      // - 0.95^5, about 0.226.
      const float covered = 1.0f - std::pow(19.0f / 20.0f, (float)k);
      for (const HitSpark& s : r->sparks) ExpectNear(At(s.sprite), r->centre + (s.target - r->centre) * covered, 1e-4f);
    }
    ASSERT_EQ(t->elapsed, half);
    EXPECT_EQ(r->centreSprite->alpha, 128);
    for (const HitSpark& s : r->sparks) EXPECT_EQ(s.sprite->alpha, 128);
    ASSERT_EQ(D3D_GetLight((uint32_t)r->light, &l), S_OK);
    // The light is dimmed by the same alpha as the sprites, taken over 255: at half time a channel
    // of 1.0 reads 128 / 255, about 0.502, and one of 0.5 about 0.251.
    EXPECT_NEAR(l.dcvDiffuse.r, c.r * 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(l.dcvDiffuse.g, c.g * 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(l.dcvDiffuse.b, c.b * 128.0f / 255.0f, 1e-5f);
    // The index is kept because the record belongs to a task that is about to end, and the light
    // must still be looked up afterwards.
    const int light = r->light;
    // Unlike the flash rings, which still draw when their age equals their life, the hit sparks
    // end on it: active at 399 of 400 ms, gone at 400.
    stage_.Step(half - 1);
    EXPECT_TRUE(t->active);
    stage_.Step(1);
    EXPECT_FALSE(t->active);
    EXPECT_STRCASEEQ(unit->GetAnimName(), "stand");
    BOOL on = TRUE;
    g_D3D->device->GetLightEnable((DWORD)light, &on);
    EXPECT_FALSE(on);
    EXPECT_EQ(stage_.Counts(), base);
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(FxTest, HitSparksGoOnWithoutALightAndRefuseAKindTheyDoNotHave) {
  Open();
  // Every light the device has is taken.
  D3DLIGHT7 l = {};
  l.dltType = D3DLIGHT_POINT;
  // Adds lights until the device refuses one. The limit of 64 keeps the loop finite should it not
  // refuse.
  for (int32_t i = 0, index = 0; i < 64 && SUCCEEDED(D3D_AddLight(&index, &l)); ++i) {
  }
  TaskSlot* t = Fx_HitSparks(stage_.units[0], 0);
  ASSERT_NE(t, nullptr);
  const HitSparkRecord* r = reinterpret_cast<const HitSparkRecord*>(t->user);
  EXPECT_EQ(r->light, -1);
  stage_.Run(200, 16);
  // Run moves in whole steps, so 200 ms at 16 become 13 steps or 208 ms. The alpha is then 256 -
  // 133 = 123, the division being a whole-number one.
  EXPECT_EQ(r->centreSprite->alpha, 256 - 208 * 256 / 400);
  stage_.Run(300, 16);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(Fx_HitSparks(nullptr, 0), nullptr);
  EXPECT_EQ(Fx_HitSparks(stage_.units[0], 2), nullptr);
}

}  // namespace

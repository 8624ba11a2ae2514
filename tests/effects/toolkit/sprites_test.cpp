// Self-freeing effect sprites over time, the light flash's level and the screen flash in both
// drawing paths.
#include "tests/effects/toolkit/fx_fixture.h"

#include <algorithm>
#include <vector>

#include "media/surface.h"
#include "platform/d3d/d3d.h"

namespace {

// Effect sprites that free themselves are stepped through their lives here, with sprite counts
// taken against the number present before the spawn. CountEnd reports into two globals, which a
// test has to zero before it spawns. The light flash is read back from the Direct3D light; the
// screen flash is checked by pixels in the 2D path and by recorded draw calls in the 3D path.
// Tests that open the stage more than once close it and clear opened_ at the end of each round.
int g_endCalls = 0;
int g_endAliveSprites = 0;
// A sprite that still has its file has not been released yet, so the second counter equals the
// first only if each call came before the release.
void CountEnd(ISprite* s, DWORD, MoverRecord*) {
  ++g_endCalls;
  g_endAliveSprites += s->file ? 1 : 0;
}

TEST_F(FxTest, ATimedSpriteGoesAtTheFirstUpdatePastItsTimeAfterItsEndFunction) {
  Open();
  g_endCalls = g_endAliveSprites = 0;
  const Vec3 at(7, 1, -5);
  const int base = stage_.Counts().sprites;
  ISprite* s = Fx_SpawnTimed("fxspark.spk", "GLOW", 500, &at, CountEnd);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, (DWORD)FX_FLAGS_LOOP);
  struct Step {
    DWORD ms;
    int sprites, ends;
  };
  // 250 + 250 = 500 ms is still within the lifetime, and one more millisecond ends it. The last
  // step shows that the end function is not called a second time.
  const Step steps[] = {{250, 1, 0}, {250, 1, 0}, {1, 0, 1}, {100, 0, 1}};
  for (const Step& st : steps) {
    stage_.Step(st.ms);
    EXPECT_EQ(stage_.Counts().sprites - base, st.sprites);
    EXPECT_EQ(g_endCalls, st.ends);
  }
  EXPECT_EQ(g_endAliveSprites, 1);  // called before the release
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  EXPECT_EQ(Fx_SpawnTimed("nosuch.spk", "GLOW", 500, &at, CountEnd), nullptr);
}

TEST_F(FxTest, AMovingSpriteThrownUpPeaksAtHalfASecond) {
  Open();
  const Vec3 at(0, 0, 0);
  // GLOW of fxspark loops: the timed mover lasts its 1000 ms.
  ISprite* s = Fx_SpawnMovingTimed("fxspark.spk", "GLOW", 1000, &at, 0, 4, 0, 0, -8, 0);
  ASSERT_NE(s, nullptr);
  float best = -1, bestAt = 0;
  for (int t = 10; t <= 1000; t += 10) {
    stage_.Step(10);
    const float y = At(s).y;
    // The strict comparison keeps the earliest of equal heights.
    if (y > best) best = y, bestAt = (float)t;
  }
  // With speed 4 and acceleration -8 the peak is due after 4 / 8 = 0.5 s. Moving in 10 ms steps
  // puts the height near 0.98 or 1.02, depending on whether velocity or position is updated first,
  // and 0.03 allows for both.
  EXPECT_NEAR(bestAt, 500.0f, 10.0f);
  EXPECT_NEAR(best, 1.0f, 0.03f);  // v^2 / 2a
  // The sprite was still being read at 1000 ms, so this is the first step past its time.
  stage_.Step(10);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

TEST_F(FxTest, AMovingSpriteGoesWithItsRecordWhenItsLabelHasPlayed) {
  Open();
  const Vec3 at(1, 1, 1);
  const int base = stage_.Counts().sprites;
  ISprite* s = Fx_SpawnMoving("fxspark.spk", "SPARK", &at, 10, 0, 0, 0, 0, 0);
  ASSERT_NE(s, nullptr);
  stage_.Run(100, 10);
  // 100 ms at speed 10 add 1 to the starting x of 1.
  EXPECT_NEAR(At(s).x, 2.0f, 1e-4f);
  stage_.Run(200, 10);
  // 300 ms have passed, exactly the length of the label, and the sprite must still be there.
  EXPECT_EQ(stage_.Counts().sprites, base + 1);
  stage_.Run(30, 10);  // SPARK is 3 x 100 ms
  EXPECT_EQ(stage_.Counts().sprites, base);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

TEST_F(FxTest, TheLightFlashRisesAndFallsAndSwitchesItsLightOff) {
  Open();
  TaskSlot* t = Fx_LightFlash(600, 200, 7, 1, -5, 20, 1.0f, 0.5f, 0.0f, 1.0f);
  ASSERT_NE(t, nullptr);
  const LightFlashRecord* r = reinterpret_cast<LightFlashRecord*>(t->user);
  // The index is copied while the record lives, because the light is queried again after the task
  // has ended.
  const uint32_t light = (uint32_t)r->light;
  struct Sample {
    DWORD at;
    int level;
  };
  // Rise: e * 255 / 200; fall: 255 - (e - 200) * 255 / 400.
  const Sample samples[] = {{50, 63}, {100, 127}, {200, 255}, {400, 128}, {550, 32}};
  // The levels are whole numbers with the division cut off: at 50 ms 12750 / 200 gives 63, and at
  // 550 ms 255 - 350 * 255 / 400 = 255 - 223 = 32.
  DWORD now = 0;
  for (const Sample& s : samples) {
    stage_.Step(s.at - now);
    now = s.at;
    D3DLIGHT7 l = {};
    ASSERT_EQ(D3D_GetLight(light, &l), S_OK);
    EXPECT_NEAR(l.dcvDiffuse.r, s.level / 255.0f, 1e-5f) << s.at;
    EXPECT_NEAR(l.dcvDiffuse.g, s.level * 0.5f / 255.0f, 1e-5f) << s.at;
    EXPECT_EQ(l.dcvDiffuse.b, 0.0f);
  }
  stage_.Step(50);
  // The flash is gone at exactly 600 ms, not one step later as the timed sprites are.
  EXPECT_EQ(stage_.Counts().tasks, 0);
  // Starting from TRUE makes a query that writes nothing fail the test.
  BOOL on = TRUE;
  g_D3D->device->GetLightEnable(light, &on);
  EXPECT_FALSE(on);
}

TEST_F(FxTest, TheTwoDimensionalFlashAddsItsScaledColourSaturating) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    testkit::EffectStageOptions o;
    o.bits = bits;
    o.threeD = false;
    Open(o);
    IDDSurface* back = DD_GetBackBuffer();
    ASSERT_NE(back, nullptr);
    RECT left = {0, 0, 320, 480}, right = {320, 0, 640, 480};
    back->Fill(&left, RGB(0x40, 0x20, 0x08));
    back->Fill(&right, RGB(0xC0, 0x80, 0x40));
    // The fill's colour is the surface's nearest; the flash adds to what is there.
    const uint32_t dark = stage_.Pixel(10, 10), light = stage_.Pixel(600, 470);
    // In 16 bits red has five bits, so its highest value reads back as 0xF8.
    const uint32_t full = bits == 16 ? 0xF8u : 0xFFu;
    // Only red changes, held at the highest value. Red 0x40 becomes 0xC0, while 0xC0 + 0x80 =
    // 0x140 is cut to full; green and blue are carried over.
    auto plusRed = [&](uint32_t c) { return std::min(full, (c >> 16) + 0x80) << 16 | (c & 0xFFFF); };
    Fx_ScreenFlash(0x80FF0000);  // red at 128: 255 * 128 / 255 = 128 added
    EXPECT_EQ(stage_.Pixel(10, 10), plusRed(dark));
    EXPECT_EQ(stage_.Pixel(600, 470), plusRed(light));
    EXPECT_EQ(stage_.Pixel(600, 470) >> 16, full);  // saturated
    Fx_ScreenFlash(0x00FFFFFF);  // alpha 0 adds nothing
    EXPECT_EQ(stage_.Pixel(10, 10), plusRed(dark));
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(FxTest, TheThreeDimensionalFlashIsOneScreenStripUnderPresetOne) {
  Open();
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  // Depth testing and writing are switched on first, so that finding them off later is the flash's
  // own doing. The log is then emptied of these calls.
  D3D_SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  log.clear();
  Fx_ScreenFlash(0x40FFFFFF);
  d3d::SetRecorder(g_D3D->device, nullptr);
  int draws = 0;
  for (const d3d::RecordedCall& c : log) {
    if (c.kind != d3d::RecordedCall::kDraw) continue;
    ++draws;
    EXPECT_EQ(c.primitive, (D3DPRIMITIVETYPE)D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(c.fvf, (DWORD)D3DFVF_TLVERTEX);
    // This has to stop the test on a mismatch, because four vertices are read from the recorded
    // bytes below.
    ASSERT_EQ(c.vertexCount, 4u);
    const D3DTLVERTEX* v = reinterpret_cast<const D3DTLVERTEX*>(c.vertices.data());
    const float xy[4][2] = {{0, 0}, {640, 0}, {0, 480}, {640, 480}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[i].sx, xy[i][0]);
      EXPECT_EQ(v[i].sy, xy[i][1]);
      EXPECT_EQ(v[i].sz, 1.0f);
      EXPECT_EQ(v[i].rhw, 1.0f);
      EXPECT_EQ(v[i].color, 0x40FFFFFFu);
    }
  }
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(Fx_GetBlendMode(), 1);
  // Each variable starts at a value the checks reject, so a state that was not read back cannot
  // pass. The flash leaves its states set when it returns.
  DWORD z = 1, zw = 1, blend = 0, src = 0, dst = 0;
  D3D_GetRenderState(D3DRENDERSTATE_ZENABLE, &z);
  D3D_GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zw);
  D3D_GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
  D3D_GetRenderState(D3DRENDERSTATE_SRCBLEND, &src);
  D3D_GetRenderState(D3DRENDERSTATE_DESTBLEND, &dst);
  EXPECT_EQ(z, 0u);
  EXPECT_EQ(zw, 0u);
  EXPECT_EQ(blend, 1u);
  EXPECT_EQ(src, (DWORD)D3DBLEND_SRCALPHA);
  EXPECT_EQ(dst, (DWORD)D3DBLEND_INVSRCALPHA);
}

}  // namespace

namespace {

// The stage's picture of a flash over the units is the same with 1 and with 4 render threads.
TEST_F(FxTest, TheFlashedStageIsTheSameWithOneAndFourRenderThreads) {
  std::vector<uint32_t> pictures[2];
  for (int k = 0; k < 2; ++k) {
    testkit::EffectStageOptions o;
    o.threads = k ? 4 : 1;
    Open(o);
    // A bare task flashes on each draw message, so the flash runs inside the stage's normal frame
    // and not after it.
    TaskSlot* t = Task_Alloc();
    t->proc = [](TaskSlot*, UINT message, DWORD) {
      if (message == TASK_DRAW) Fx_ScreenFlash(0x6000FF00);
      return 1;
    };
    stage_.Run(48, 16);
    // Every third pixel in both directions gives 160 x 214 = 34240 samples for each picture.
    for (int y = 0; y < 480; y += 3)
      for (int x = 0; x < 640; x += 3) pictures[k].push_back(stage_.Pixel(x, y));
    stage_.Close();
    opened_ = false;
  }
  // Two blank pictures would also be equal, which is why the first pixel is checked as well.
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0][0], 0u);  // the flash covers the black sky too
}

}  // namespace

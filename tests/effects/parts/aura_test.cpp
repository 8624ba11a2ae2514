// Element lights and auras over time: the light's swell, the rays' fade, turn and widening,
// the darkening colour, the two-dimensional path and the unit's offset.
#include "tests/effects/toolkit/fx_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "effects/toolkit/fx_prim.h"
#include "media/d3d_state.h"

namespace {

// Picks the live aura rays out of the shared triangle pool by their callback, in slot order. The
// pointers are good only while the rays live, so tests call this again after a step that may end
// them.
std::vector<TriangleRecord*> Rays() {
  std::vector<TriangleRecord*> out;
  for (const TriangleSlot& s : g_TrianglePool)
    if (s.record && s.record->fn == Fx_ElementAuraParticle) out.push_back(s.record);
  return out;
}

// Angle of corner 1 about the y axis, in radians from -pi to pi. A difference of two such angles
// can therefore jump by a full turn.
float OuterAngle(const TriangleRecord* r) { return std::atan2(r->params.corner[1].z, r->params.corner[1].x); }

TEST_F(FxTest, AnElementLightSwellsInAndOutOnceAndGoes) {
  struct Case {
    int colour;
    INT peak;
    DWORD blend;
    const char* file;
  };
  // The peak depends on the colour code: 255 for code 1, but 240 for code 8, which also blends
  // subtractively.
  for (const Case& c : {Case{1, 255, 0, "light_g.spk"}, Case{8, 240, SPRITE_BLEND_SUB, "light_w.spk"}}) {
    SCOPED_TRACE(c.colour);
    Open();
    ISprite* s = Fx_ElementLight(2000, 7, 1, -5, c.colour);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->file->name, c.file);
    EXPECT_STREQ(s->GetAnimName(), "L");
    EXPECT_EQ(s->blend, c.blend);
    EXPECT_EQ(s->alpha, 0);
    const struct {
      DWORD at;
      INT alpha;
    } rows[] = {{500, c.peak * 500 / 1000}, {1000, c.peak}, {1500, c.peak - c.peak * 500 / 1000}, {2000, 0}};
    DWORD now = 0;
    // Alpha climbs to the peak in 1000 ms and falls back in the next 1000. The integer division
    // makes the halves differ: for 255 the climb gives 127 at 500 ms, and the fall gives 255 - 127
    // = 128 at 1500 ms.
    for (const auto& row : rows) {
      while (now < row.at) stage_.Step(10), now += 10;
      EXPECT_EQ(s->alpha, row.alpha) << now;
    }
    EXPECT_EQ(Fx_CountOwnedSprites(), 1);
    // At exactly 2000 ms the light is invisible but still owned; it takes one more step to release
    // the sprite.
    stage_.Step(10);
    EXPECT_EQ(s->file, nullptr);
    EXPECT_EQ(Fx_CountOwnedSprites(), 0);
    // Each case opens a stage of its own, so this one is closed and its flag cleared before the
    // loop comes round.
    stage_.Close();
    opened_ = false;
  }
}

TEST_F(FxTest, AuraRaysFaceTheCameraHoldTheirBrightnessToHalfLifeAndStopTurningAtTheEnd) {
  Open();
  TaskSlot* t = Fx_ElementAuraAtUnit(stage_.units[1], 3);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t, g_TriangleTask);
  std::vector<TriangleRecord*> rays = Rays();
  ASSERT_EQ(rays.size(), 32u);
  const Vec3 at = At(stage_.units[1]) + Vec3(0, 0.4f, 0);
  ISprite* light = nullptr;
  for (ISprite& s : g_SpritePool)
    if (s.updateProc == Fx_ElementLightMove) light = &s;
  ASSERT_NE(light, nullptr);
  ExpectNear(At(light), at);
  for (TriangleRecord* r : rays) {
    ExpectNear(r->params.position, at);
    EXPECT_EQ(r->params.lifetimeMs, 1800u);
    EXPECT_EQ(r->params.blend, 2u);
    EXPECT_EQ(r->params.colour[0] & 0xFFFFFF, 0x7F7F19u);
    const AuraRayData* d = static_cast<const AuraRayData*>(r->params.user);
    EXPECT_GE(d->widen, 20.0f);
    EXPECT_LT(d->widen, 50.0f);
    EXPECT_LE(std::fabs(d->turn), 20.0f * 3.14159265f / 180.0f + 1e-6f);
  }
  const AuraRayData* d0 = static_cast<const AuraRayData*>(rays[0]->params.user);
  DWORD now = 0;
  // The steps add up to 900 and then to 1800, landing exactly on half life, where the fade starts,
  // and on the end of life.
  for (DWORD dt : {100u, 400u, 400u, 300u, 300u, 200u, 100u}) {
    const float before = OuterAngle(rays[0]), scaleBefore = rays[0]->params.scale.x;
    stage_.Step(dt);
    now += dt;
    // Full brightness up to 900 ms, then a straight fall to 0 at 1800. At 1700 ms f is 100 / 900,
    // so alpha is 28.
    const float f = now <= 900 ? 1.0f : (float)(1800 - now) / 900.0f;
    const DWORD alpha = (DWORD)(255.0f * f);
    for (TriangleRecord* r : rays) {
      EXPECT_EQ(r->params.colour[0] >> 24, alpha) << now;
      // The second corner colour carries the same alpha over black, so its colour bits must stay
      // 0.
      EXPECT_EQ(r->params.colour[1], alpha << 24) << now;
      Vec3 eye, target;
      FxCam_GetEye(&eye);
      FxCam_GetTarget(&target);
      ExpectNear(r->params.direction, eye - target, 1e-3f);
    }
    // The turn is slowed by the factor at the end of the step, so the last step, ending at 1800
    // ms, turns nothing. Widening is not slowed.
    const float slow = now < 900 ? 1.0f : (float)(1800 - now) / 900.0f;
    float turned = OuterAngle(rays[0]) - before;
    // A step turns a ray by at most 8 degrees (20 per second for 400 ms), so a difference beyond
    // pi can only be the wrap of atan2.
    if (turned > 3.14159265f) turned -= 2 * 3.14159265f;
    if (turned < -3.14159265f) turned += 2 * 3.14159265f;
    EXPECT_NEAR(turned, (float)dt * d0->turn / 1000.0f * slow, 1e-4f) << now;
    EXPECT_NEAR(rays[0]->params.scale.x - scaleBefore, (float)dt * d0->widen / 1000.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rays[0]->params.scale.y, 1.0f);
  }
  EXPECT_EQ(now, 1800u);
  EXPECT_EQ(Rays().size(), 32u);
  // Rays whose age equals their lifetime are still in the pool; the next step removes them.
  stage_.Step(16);
  EXPECT_EQ(Rays().size(), 0u);
}

TEST_F(FxTest, TheDarkeningAuraScalesItsRaysAndItsLight) {
  Open();
  ASSERT_NE(Fx_ElementAura(7, 1, -5, 8), nullptr);
  for (TriangleRecord* r : Rays()) EXPECT_EQ(r->params.blend, 3u);
  // 1350 ms is halfway through the fade, (1800 - 1350) / 900. Here every channel of the first
  // colour is scaled, not alpha alone: 255 * 0.5 gives 0x7F in each byte.
  stage_.Run(1350, 10);  // f = 0.5
  for (TriangleRecord* r : Rays()) {
    EXPECT_EQ(r->params.colour[0], 0x7F7F7F7Fu);
    EXPECT_EQ(r->params.colour[1], 0u);
    EXPECT_EQ(r->params.colour[2], 0u);
  }
  int lights = 0;
  for (const ISprite& s : g_SpritePool)
    if (s.updateProc == Fx_ElementLightMove) {
      ++lights;
      EXPECT_EQ(s.blend, (DWORD)SPRITE_BLEND_SUB);
      // The light peaked at 1000 ms and has been falling for 350: 240 - 84 = 156.
      EXPECT_EQ(s.alpha, 240 - 240 * 350 / 1000);
    }
  EXPECT_EQ(lights, 1);
}

TEST_F(FxTest, ADarkeningAuraOnlyDarkensAGreyTarget) {
  Open();
  stage_.Step(16);  // the stage's camera
  ASSERT_NE(Fx_ElementAura(7, 1, -5, 8), nullptr);
  for (ISprite& s : g_SpritePool)
    if (s.updateProc == Fx_ElementLightMove) s.SetVisible(0);  // the rays alone
  // Update and draw are called by hand so that the target can be cleared to mid-grey between them.
  // At 300 ms the rays are still at full strength.
  Task_UpdateAll(300);
  D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0);
  D3D_BeginScene();
  Task_DrawAll();
  D3D_EndScene();
  d3d::FlushDevice(g_D3D->device);
  Vec3 centre;
  float depth = 0;
  const Vec3 world(7, 1, -5);
  ASSERT_TRUE(Fx_ProjectToScreen(&centre, &world, nullptr, &depth));
  int darker = 0, darkest = 0x80;
  for (int y = 0; y < 480; y += 2)
    for (int x = 0; x < 640; x += 2) {
      const uint32_t p = stage_.Pixel(x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      ASSERT_LE(r, 0x80) << x << "," << y;
      ASSERT_EQ(r, g);
      ASSERT_EQ(g, b);
      // Every second pixel is sampled in both directions, so this counts samples, and the 100
      // asked for below stand for roughly 400 pixels.
      darker += r < 0x80;
      darkest = std::min(darkest, r);
      // Outside the rays' reach (30 units of widening at most, seen from 50) the grey stays.
      if (std::hypot(x - centre.x, y - centre.y) > 300) {
        ASSERT_EQ(p, 0x808080u) << x << "," << y;
      }
    }
  EXPECT_GT(darker, 100);
  EXPECT_LT(darkest, 0x40);  // near the rays' white centre the target goes nearly black
  if (getenv("QUILLON_KEEP_FRAMES")) stage_.Dump("/tmp/dark_aura.png");
}

TEST_F(FxTest, WithoutDirect3DTheAuraIsItsLightAndTwoTwinkleBursts) {
  Open(32, false);
  // Taken before the aura starts, so that the last check can show that its tasks and its light are
  // all gone after 2300 ms.
  const testkit::EffectStageCounts base = stage_.Counts();
  TaskSlot* t = Fx_ElementAuraAtUnit(stage_.units[0], 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->proc, Fx_TwinkleBurstTask);
  int bursts = 0;
  for (const TaskSlot& s : g_TaskPool)
    if (s.active && s.proc == Fx_TwinkleBurstTask) {
      ++bursts;
      const TwinkleBurstRecord* r = reinterpret_cast<const TwinkleBurstRecord*>(s.user);
      ExpectNear(r->centre, At(stage_.units[0]) + Vec3(0, 0.4f, 0));
      EXPECT_EQ(r->colour, 6);
      EXPECT_EQ(r->flyIn, 0u);
    }
  EXPECT_EQ(bursts, 2);
  EXPECT_EQ(stage_.Counts().tasks, base.tasks + 2);
  EXPECT_EQ(Rays().size(), 0u);
  EXPECT_EQ(Fx_CountOwnedSprites(), 1);  // the light
  stage_.Run(2300, 16);
  EXPECT_EQ(stage_.Counts(), base);
}

TEST_F(FxTest, AuraColoursAboveTheCodesArePlainRgbWithoutALight) {
  Open();
  ASSERT_NE(Fx_ElementAura(7, 1, -5, 0x3366FF), nullptr);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  ASSERT_EQ(Rays().size(), 32u);
  stage_.Step(16);
  for (TriangleRecord* r : Rays()) {
    EXPECT_EQ(r->params.colour[0], 0xFF3366FFu);
  }
  // Code 9 yields no light, while code 8 still does in the tests above.
  EXPECT_EQ(Fx_ElementLight(1000, 0, 0, 0, 9), nullptr);
  // The long variant: its own colours, lifetime and 1800 ms light.
  ASSERT_NE(Fx_ElementAuraEx(700, 7, 1, -5, 6), nullptr);
  // The 32 rays of the first aura are only 16 ms old and share the pool, so the new ones are told
  // apart by their 700 ms lifetime.
  int ex = 0;
  for (TriangleRecord* r : Rays())
    if (r->params.lifetimeMs == 700) {
      ++ex;
      EXPECT_EQ(r->params.colour[1] & 0xFFFFFF, 0x4C4C4Cu);
      const AuraRayData* d = static_cast<const AuraRayData*>(r->params.user);
      EXPECT_GE(d->widen, 40.0f);
      EXPECT_LE(std::fabs(d->turn), 10.0f * 3.14159265f / 180.0f + 1e-6f);
    }
  EXPECT_EQ(ex, 32);
  // The first aura made no light, so the one found here belongs to the second. It outlasts its
  // rays: 1800 ms against 700.
  ISprite* light = nullptr;
  for (ISprite& s : g_SpritePool)
    if (s.updateProc == Fx_ElementLightMove) light = &s;
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(reinterpret_cast<const ElementLightData*>(light->updateParam)->duration, 1800u);
}

}  // namespace

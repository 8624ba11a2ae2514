// WarMachine's parts on a record of their own: the shot lists and how missiles and shells
// speed up, the forest's gaps and the trees' landing times, a missile of the rain falling and
// bursting, and the star glint's size, turn and fade on the screen (the same on one and four
// render threads, with the shells' streaks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/random.h"
#include "effects/techniques/protocol.h"
#include "effects/techniques/war_machine.h"
#include "effects/toolkit/fx.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"
#include "testkit/technique_bench.h"
#include "tests/techniques/technique_fixture.h"

namespace {

class WarMachinePartsTest : public testing::Test {
 protected:
  testkit::TechniqueBench bench_;
  TechWarMachineRecord* r_ = nullptr;

  void Open(bool threeD, int threads = 1) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = threeD;
    o.stage.threads = threads;
    o.stage.fill = true;  // the glint and streak are read off the screen
    ASSERT_TRUE(bench_.Open(o));
    ASSERT_TRUE(bench_.Place({1, 2}, {2, 2, 2}));
    r_ = TechWarMachineRecord_Init(static_cast<TechWarMachineRecord*>(std::calloc(1, sizeof(TechWarMachineRecord))));
    r_->targets = bench_.targets.data();
    r_->nTargets = (DWORD)bench_.targets.size();
  }
  void Close() {
    if (!r_) return;
    TechWarMachine_ReleaseRain(r_);
    TechWarMachine_ReleaseModels(r_);
    std::free(r_);
    r_ = nullptr;
    bench_.Close();
  }
  void TearDown() override { Close(); }

  // One frame: the updates of the effect parts, then a draw of whatever `draw` adds.
  template <typename Fn>
  std::vector<uint32_t> Frame(Fn draw) {
    return DrawnFrame(bench_.stage, draw);
  }
};

// Lit pixels' bounding box: width and height, 0 when nothing is lit.
struct Box {
  int w = 0, h = 0, lit = 0;
};
Box LitBox(const std::vector<uint32_t>& px) {
  int x0 = 640, y0 = 480, x1 = -1, y1 = -1, n = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (px[(size_t)y * 640 + x] & 0xFFFFFF) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y), ++n;
      }
  Box b;
  if (n) b.w = x1 - x0 + 1, b.h = y1 - y0 + 1, b.lit = n;
  return b;
}

TEST_F(WarMachinePartsTest, ShotsFillTheirListsByIndex) {
  Open(false);
  struct Case {
    DWORD k;
    float x, missileY, shellY;
  };
  const Case cases[] = {{1, -6.5f, 5.8f, 17.6f}, {2, -7.5f, 5.8f, 15.0f}, {5, -6.5f, 3.4f, 17.6f},
                        {8, -7.5f, 2.2f, 15.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("shot " + std::to_string(c.k));
    TechWarMachine_LaunchMissile(r_, c.k);
    TechWarMachine_FireShell(r_, c.k);
    EXPECT_EQ(r_->missiles.count, c.k);
    EXPECT_EQ(r_->shells.count, c.k);
    const Vec3 m = r_->missiles.position[c.k - 1], s = r_->shells.position[c.k - 1];
    EXPECT_FLOAT_EQ(m.x, c.x);
    EXPECT_FLOAT_EQ(m.y, c.missileY);
    EXPECT_FLOAT_EQ(m.z, -5.5f);
    EXPECT_FLOAT_EQ(r_->missiles.velocity[c.k - 1].z, -1.0f);
    EXPECT_FLOAT_EQ(s.x, -2.0f);
    EXPECT_FLOAT_EQ(s.y, c.shellY);
    EXPECT_FLOAT_EQ(s.z, -8.4f);
    EXPECT_FLOAT_EQ(r_->shells.velocity[c.k - 1].z, -3.0f);
  }
  for (DWORD k : {0u, 9u, 12u}) {
    TechWarMachine_LaunchMissile(r_, k);
    TechWarMachine_FireShell(r_, k);
    EXPECT_EQ(r_->missiles.count, 8u) << k;
    EXPECT_EQ(r_->shells.count, 8u) << k;
  }
}

TEST_F(WarMachinePartsTest, MissilesSpeedUpPerTickAndShellsPerUpdate) {
  Open(false);
  struct Case {
    DWORD dt;
    float shellFactor;  // after 80 ms
  };
  // A missile: x1.2 per 20 ms tick whatever the frame; a shell: 1 + 10 dt / 1000 per update.
  const Case cases[] = {{10, std::pow(1.1f, 8.0f)}, {20, std::pow(1.2f, 4.0f)}, {40, std::pow(1.4f, 2.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE("frames of " + std::to_string(c.dt) + " ms");
    r_->missiles.count = r_->shells.count = 0;
    TechWarMachine_LaunchMissile(r_, 1);
    TechWarMachine_FireShell(r_, 1);
    for (DWORD e = c.dt; e <= 80; e += c.dt) {
      TechWarMachine_UpdateMissiles(r_, e, c.dt);
      TechWarMachine_UpdateShells(r_, c.dt);
    }
    EXPECT_NEAR(r_->missiles.velocity[0].z, -std::pow(1.2f, 4.0f), 1e-4f);
    EXPECT_NEAR(r_->shells.velocity[0].z, -3 * c.shellFactor, 1e-3f);
  }
}

TEST_F(WarMachinePartsTest, TreesStandOutsideTheirGaps) {
  Open(false);
  // Every first draw falls in the gap (its edges included) and is drawn again.
  std::vector<int> script;
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    script.insert(script.end(), {256 + (i % 2) * 28, 270, 100, 500, 10, 500, 500});
  }
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) script.insert(script.end(), {226 + (i % 3) * 44, 314, 315, 500, 20});
  RandomScript_Begin(script.data(), (int)script.size());
  TechWarMachine_SpawnForest(r_);
  const bool broken = RandomScript_Broken();
  const int remaining = RandomScript_Remaining();
  RandomScript_End();
  EXPECT_FALSE(broken);
  EXPECT_EQ(remaining, 0);
  for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
    EXPECT_EQ(r_->nearTreeAngle[i], 100) << i;
    const Vec3 p = r_->farTreePos[i];
    EXPECT_NEAR(std::atan2(p.z, p.x) * 180 / 3.14159265f, 315 - 360, 1e-3f) << i;
    EXPECT_NEAR(std::hypot(p.x, p.z), 17.0f, 1e-4f) << i;
  }
  // Seeded: the near trees stand 5.5 to 7.5 out, the far ones 12 to 22, none in its gap.
  for (int run = 0; run < 20; ++run) {
    TechWarMachine_SpawnForest(r_);
    for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
      const int a = r_->nearTreeAngle[i];
      EXPECT_TRUE(a < 256 || a > 284) << a;
      const float rn = std::hypot(r_->nearTreePos[i].x, r_->nearTreePos[i].z);
      EXPECT_GE(rn, 5.5f - 1e-4f);
      EXPECT_LE(rn, 7.5f + 1e-4f);
      const Vec3 f = r_->farTreePos[i];
      float deg = std::atan2(f.z, f.x) * 180 / 3.14159265f;
      if (deg < 0) deg += 360;
      EXPECT_TRUE(deg < 226 - 1e-3f || deg > 314 + 1e-3f) << deg;
      const float rf = std::hypot(f.x, f.z);
      EXPECT_GE(rf, 12 - 1e-4f);
      EXPECT_LE(rf, 22 + 1e-4f);
    }
  }
}

TEST_F(WarMachinePartsTest, NearTreesLandBetween2100And3400Ms) {
  for (bool threeD : {true, false}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    Open(threeD);
    TechWarMachine_SpawnForest(r_);
    std::vector<DWORD> landed(WAR_MACHINE_TREES, 0);
    for (DWORD e = 16; e <= 4000; e += 16) {
      TechWarMachine_FellTrees(r_, e, 16);
      for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
        if (r_->nearTreeFallen[i] && !landed[i]) landed[i] = e;
        EXPECT_LE(r_->nearTreeTilt[i], 1.5707964f);
      }
    }
    for (int i = 0; i < WAR_MACHINE_TREES; ++i) {
      EXPECT_GE(landed[i], 2100u) << i;
      EXPECT_LE(landed[i], 3400u + 16) << i;
    }
    Close();
  }
}

TEST_F(WarMachinePartsTest, AMissileOfTheRainFallsInTenMsStepsAndBurstsBelowTheGround) {
  for (bool threeD : {true, false})
    for (DWORD dt : {10u, 30u}) {
      SCOPED_TRACE(std::string(threeD ? "3D" : "2D") + ", " + std::to_string(dt) + " ms");
      Open(threeD);
      for (DWORD k : {0u, 17u}) EXPECT_EQ(TechWarMachine_SpawnMissileSprite(r_, k), nullptr) << k;
      for (DWORD k : {2u, 1u}) {
        SCOPED_TRACE("missile " + std::to_string(k));
        ISprite* s = TechWarMachine_SpawnMissileSprite(r_, k);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(r_->rain[k - 1], s);
        Vec3 start;
        s->GetPosition(&start);
        // The burst comes with the first 10 ms tick that takes it below y = 0.
        const DWORD burstMs = ((DWORD)std::floor(start.y / 0.5f) + 1) * 10;
        DWORD e = 0;
        while (r_->rain[k - 1]) {
          UpdateAllSprites(dt);
          e += dt;
          ASSERT_LE(e, burstMs + dt);
          if (!r_->rain[k - 1]) break;
          Vec3 p;
          s->GetPosition(&p);
          const float moved = 0.5f * (float)(e / 10);
          EXPECT_NEAR(p.x, start.x - moved, 1e-3f);
          EXPECT_NEAR(p.y, start.y - moved, 1e-3f);
          EXPECT_FLOAT_EQ(p.z, start.z);
        }
        EXPECT_GE(e, burstMs);
        EXPECT_LT(e, burstMs + dt);
        EXPECT_NE(s->updateProc, TechWarMachine_MissileSpriteUpdate);
        for (ISprite* t : bench_.targets) EXPECT_EQ(std::string(t->GetAnimName()) == "DAMAGE", k == 1);
      }
      Close();
    }
}

class WarMachineGlintTest : public WarMachinePartsTest {
 protected:
  // The glint of size w at the camera's look-at point, on a black frame.
  std::vector<uint32_t> Glint(float t, float w = 4) {
    Vec3 at;
    FxCam_GetTarget(&at);
    return Frame([&] { TechWarMachine_DrawGlint(r_, at, w, t); });
  }
  void LoadCross() {
    ASSERT_EQ(D3D_LoadTexture(ResolvePath(PATH_SPRITE, "cross.bmp"), &r_->crossTexture), DD_OK);
  }
};

TEST_F(WarMachineGlintTest, GrowsTurnsAndFades) {
  Open(true);
  LoadCross();
  for (float t : {0.0f, 1.0f, -0.5f, 1.5f}) EXPECT_EQ(LitBox(Glint(t)).lit, 0) << t;
  const Box full = LitBox(Glint(0.8f));
  ASSERT_GT(full.w, 40);
  EXPECT_NEAR(full.h, full.w, 2);
  // Growth g and spin (a full turn over the first half): the box is g (|cos| + |sin|) of full
  // size; the small ones are drawn four times as large.
  struct Case {
    float t, w, g, spin;
  };
  const float kPi = 3.14159265f;
  const Case cases[] = {{0.9f, 4, 1.0f, 0},           {0.65f, 4, 0.65f, 0},      {0.5f, 4, 0.3f, 0},
                        {0.25f, 4, 0.15f, kPi},       {0.125f, 16, 0.075f, kPi / 2}, {0.0625f, 16, 0.0375f, kPi / 4},
                        {0.1875f, 16, 0.1125f, 3 * kPi / 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("t " + std::to_string(c.t));
    const Box b = LitBox(Glint(c.t, c.w));
    const float expect = full.w * c.w / 4 * c.g * (std::fabs(std::cos(c.spin)) + std::fabs(std::sin(c.spin)));
    EXPECT_NEAR(b.w, expect, 3);
    EXPECT_NEAR(b.h, expect, 3);
  }
  // Fading after 0.8: the same size, dimmer.
  const std::vector<uint32_t> bright = Glint(0.8f), dim = Glint(0.95f);
  uint64_t sumBright = 0, sumDim = 0;
  for (size_t i = 0; i < bright.size(); ++i) sumBright += bright[i] & 0xFF, sumDim += dim[i] & 0xFF;
  EXPECT_LT(sumDim * 2, sumBright);
  EXPECT_GT(sumDim, 0u);
  // Without its texture, or behind the eye, nothing.
  Vec3 eye, at;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&at);
  const Vec3 behind = eye + (eye - at);
  EXPECT_EQ(LitBox(Frame([&] { TechWarMachine_DrawGlint(r_, behind, 4, 0.8f); })).lit, 0);
  EXPECT_EQ(LitBox(Frame([&] { TechWarMachine_DrawGlint(r_, eye, 4, 0.8f); })).lit, 0);
  Tech_Release(&r_->crossTexture);
  EXPECT_EQ(LitBox(Glint(0.8f)).lit, 0);
}

TEST_F(WarMachineGlintTest, GlintAndStreaksAreTheSameOnOneAndFourThreads) {
  std::vector<uint32_t> frames[2];
  for (int i = 0; i < 2; ++i) {
    Open(true, i == 0 ? 1 : 4);
    LoadCross();
    ASSERT_EQ(D3D_LoadTexture(ResolvePath(PATH_SPRITE, "light_o.bmp"), &r_->shellTexture), DD_OK);
    Vec3 at;
    FxCam_GetTarget(&at);
    for (DWORD k = 1; k <= 8; ++k) TechWarMachine_FireShell(r_, k);
    for (int n = 0; n < 4; ++n) TechWarMachine_UpdateShells(r_, 33);
    // The machine placed so that the first shell flies through the look-at point.
    const Vec3 machine = at - r_->shells.position[0];
    auto streaks = [&] {
      D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
      TechWarMachine_DrawShells(r_, machine);
    };
    EXPECT_GT(LitBox(Frame(streaks)).lit, 100);
    frames[i] = Frame([&] {
      streaks();
      TechWarMachine_DrawGlint(r_, at, 4, 0.3f);
      TechWarMachine_DrawGlint(r_, at + Vec3(1, 1, 0), 4, 0.85f);
    });
    Close();
  }
  EXPECT_TRUE(frames[0] == frames[1]);
}

}  // namespace

// The effect stage as a test fixture: opened for every test at 32 bits in 3D unless a test opens
// it itself, closed after it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "battle/battle.h"
#include "battle/stage.h"
#include "core/task.h"
#include "effects/toolkit/fx.h"
#include "media/sprite.h"
#include "testkit/effect_stage.h"

class FxTest : public testing::Test {
 protected:
  testkit::EffectStage stage_;
  bool opened_ = false;

  void Open(const testkit::EffectStageOptions& o = testkit::EffectStageOptions()) {
    opened_ = true;
    ASSERT_TRUE(stage_.Open(o));
  }
  void Open(int bits, bool threeD) {
    testkit::EffectStageOptions o;
    o.bits = bits;
    o.threeD = threeD;
    Open(o);
  }
  void TearDown() override {
    if (opened_) stage_.Close();
  }
  static Vec3 At(const ISprite* s) {
    Vec3 p;
    s->GetPosition(&p);
    return p;
  }
  static void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
};

// Whole screens of the cut-in (a pair of classes 5 and 2 at 900 ms of its step 3) and of the
// shatter (a picture of bands under a grid at 500 ms) on the effect stage, against reviewed PNGs
// under tests/golden/, at 16 and 32 bits on one and four render threads. Set
// QUILLON_UPDATE_GOLDEN=1 to write the pictures anew (then review them).
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstdlib>

#include "testkit/app_png.h"
#include "testkit/testdir.h"

namespace {

EffectScript g_record;
int ComboProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) g_record.totalMs += ms, g_record.stepMs += ms;
  return Fx_ComboCutIn(&g_record, message, g_record.stepMs);
}

struct Param {
  const char* scene;
  int bits, threads;
};

class ScreenGoldenTest : public FxTest, public testing::WithParamInterface<Param> {
 protected:
  // Frames shown as the frame routine shows them, so that the screen captures read them.
  void Frames(DWORD totalMs, DWORD dt) {
    for (DWORD t = 0; t < totalMs; t += dt) {
      stage_.Step(dt);
      DD_Flip(0);
    }
  }
};

TEST_P(ScreenGoldenTest, AsReviewed) {
  const Param& p = GetParam();
  testkit::EffectStageOptions o;
  o.bits = p.bits;
  o.threads = p.threads;
  Open(o);
  stage_.Run(160);  // the camera settles
  IDDSurface* picture = nullptr;
  if (std::string(p.scene) == "cutin_900") {
    stage_.units[0]->user = 5, stage_.units[1]->user = 2;
    g_record = EffectScript{};
    g_record.targets = &stage_.units[1], g_record.nTargets = 1;
    g_record.casters = stage_.units, g_record.nCasters = 2, g_record.casterPair = 0x10000;
    TaskSlot* t = Task_Alloc();
    ASSERT_NE(t, nullptr);
    t->proc = ComboProc;
    Frames(400, 100);
    ASSERT_EQ(g_record.step, 3u);
    Frames(900, 100);
  } else {
    ASSERT_EQ(DD_CreateSurface(640, 480, 0, &picture), S_OK);
    for (int i = 0; i < 6; ++i) {
      RECT r = {0, i * 80, 640, i * 80 + 80};
      picture->Fill(&r, RGB(40 * i + 30, 200 - 30 * i, 120 + 20 * i));
    }
    for (int x = 0; x < 640; x += 40) {
      RECT r = {x, 0, x + 2, 480};
      picture->Fill(&r, RGB(255, 255, 255));
    }
    ASSERT_NE(FxShatter_Start(picture), nullptr);
    Frames(500, 50);
  }
  const std::string name = std::string(p.scene) + (p.bits == 16 ? "_565.png" : "_8888.png");
  const std::string dump = testkit::TestDir() + "/" + name, golden = testkit::GoldenPath(name);
  ASSERT_TRUE(stage_.Dump(dump));
  if (getenv("QUILLON_UPDATE_GOLDEN") && p.threads == 1) {
    ASSERT_TRUE(stage_.Dump(golden));
  }
  SafeReleaseSurface(&picture);
  testkit::PngImage want, got;
  ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
  ASSERT_TRUE(testkit::ReadPng(dump, &got));
  EXPECT_EQ(testkit::GoldenMismatch(want, got), "");
}

INSTANTIATE_TEST_SUITE_P(Frames, ScreenGoldenTest,
                         testing::Values(Param{"cutin_900", 16, 1}, Param{"cutin_900", 16, 4}, Param{"cutin_900", 32, 1},
                                         Param{"cutin_900", 32, 4}, Param{"shatter_500", 16, 1},
                                         Param{"shatter_500", 16, 4}, Param{"shatter_500", 32, 1},
                                         Param{"shatter_500", 32, 4}),
                         [](const testing::TestParamInfo<Param>& i) {
                           return std::string(i.param.scene) + (i.param.bits == 16 ? "_Rgb565" : "_Xrgb8888") +
                                  "_Threads" + std::to_string(i.param.threads);
                         });

}  // namespace

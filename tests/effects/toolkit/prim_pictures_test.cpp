// The primitives' pages as pictures: two goldens, the same pixels on one and four render threads,
// and every page at both depths and in both modes drawing something on the stage.
#include <cstdlib>

#include "testkit/app_png.h"
#include "testkit/testdir.h"
#include "tests/effects/toolkit/prim_fixture.h"

namespace {

class PrimPictureTest : public PrimTest {
 protected:
  // The page played as the gallery plays it: the camera settles for 160 ms, then `ms` of frames.
  std::vector<uint32_t> Play(const std::string& page, DWORD ms, int bits = 32, bool threeD = true, int threads = 1) {
    testkit::EffectStageOptions o;
    o.bits = bits, o.threeD = threeD, o.threads = threads;
    FxTest::Open(o);
    stage_.Run(160);
    EXPECT_TRUE(testkit::StartPrimPage(page));
    stage_.Run(ms);
    std::vector<uint32_t> px(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) px[(size_t)y * 640 + x] = stage_.Pixel(x, y);
    return px;
  }
  void Reopen() {
    stage_.Close();
    opened_ = false;
  }
  void ExpectGolden(const std::string& name) {
    const std::string dump = testkit::TestDir() + "/" + name;
    ASSERT_TRUE(stage_.Dump(dump));
    const std::string golden = testkit::GoldenPath(name);
    if (getenv("QUILLON_UPDATE_GOLDEN")) {
      ASSERT_TRUE(stage_.Dump(golden));
    }
    testkit::PngImage want, got;
    ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
    ASSERT_TRUE(testkit::ReadPng(dump, &got));
    EXPECT_EQ(testkit::GoldenMismatch(want, got), "");
  }
};

TEST_F(PrimPictureTest, AllEightTypesMatchTheirPicture) {
  Play("prims", 496);
  ExpectGolden("prims_8888.png");
}

TEST_F(PrimPictureTest, BillboardsInTheFourPresetsMatchTheirPicture) {
  Play("billboards", 16);
  ExpectGolden("billboards_8888.png");
}

TEST_F(PrimPictureTest, OneAndFourRenderThreadsDrawTheSamePixels) {
  const std::vector<uint32_t> one = Play("prims", 496, 16, true, 1);
  Reopen();
  const std::vector<uint32_t> four = Play("prims", 496, 16, true, 4);
  EXPECT_TRUE(one == four);
}

// Every page at 16 and 32 bits, 3D and 2D, changes the stage it plays on (in 2D the billboards and
// bolts are blitted, the types built in vertex buffers still draw through the device, and the
// trail alone draws nothing).
TEST_F(PrimPictureTest, EveryPageDrawsAtBothDepthsAndInBothModes) {
  for (int bits : {16, 32})
    for (bool threeD : {true, false}) {
      std::vector<uint32_t> bare;
      {
        testkit::EffectStageOptions o;
        o.bits = bits, o.threeD = threeD;
        FxTest::Open(o);
        stage_.Run(160 + 96);
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x) bare.push_back(stage_.Pixel(x, y));
        Reopen();
      }
      for (const std::string& page : testkit::PrimPageNames()) {
        SCOPED_TRACE(page + " " + std::to_string(bits) + (threeD ? " 3d" : " 2d"));
        const std::vector<uint32_t> px = Play(page, 96, bits, threeD);
        Reopen();
        int changed = 0;
        for (size_t i = 0; i < px.size(); ++i) changed += px[i] != bare[i];
        if (threeD || page != "trail")
          EXPECT_GT(changed, 2000);
        else
          EXPECT_EQ(changed, 0);
      }
    }
}

}  // namespace

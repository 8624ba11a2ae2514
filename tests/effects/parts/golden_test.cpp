// The toolkit's parts as the stage shows them: a shock ring, an aura and the great thunder strike
// at 300 ms against reviewed PNGs under tests/golden/, at 16 and 32 bits, on one and four render
// threads. Set QUILLON_UPDATE_GOLDEN=1 to write the pictures anew (then review them).
#include <cstdlib>

#include "testkit/app_png.h"
#include "testkit/parts_scene.h"
#include "testkit/testdir.h"
#include "tests/effects/toolkit/fx_fixture.h"

namespace {

struct Param {
  int bits;
  int threads;
  const char* golden;
};

class FxPartsGoldenTest : public FxTest, public testing::WithParamInterface<Param> {};

TEST_P(FxPartsGoldenTest, AShockRingAnAuraAndAThunderStrikeAt300Ms) {
  const Param& p = GetParam();
  testkit::EffectStageOptions o;
  o.bits = p.bits;
  o.threads = p.threads;
  Open(o);
  stage_.Run(160);  // the camera settles, as in the gallery
  testkit::StartPartsGoldenScene();
  stage_.Run(304);  // 19 frames of 16 ms: the gallery's shot at 300 ms
  const std::string dump = testkit::TestDir() + "/" + p.golden;
  ASSERT_TRUE(stage_.Dump(dump));
  const std::string golden = testkit::GoldenPath(p.golden);
  if (getenv("QUILLON_UPDATE_GOLDEN")) {
    ASSERT_TRUE(stage_.Dump(golden));
  }
  testkit::PngImage want, got;
  ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
  ASSERT_TRUE(testkit::ReadPng(dump, &got));
  EXPECT_EQ(testkit::GoldenMismatch(want, got), "");
}

INSTANTIATE_TEST_SUITE_P(Frames, FxPartsGoldenTest,
                         testing::Values(Param{16, 1, "fx_parts_565.png"}, Param{16, 4, "fx_parts_565.png"},
                                         Param{32, 1, "fx_parts_8888.png"}, Param{32, 4, "fx_parts_8888.png"}),
                         [](const testing::TestParamInfo<Param>& i) {
                           return std::string(i.param.bits == 16 ? "Rgb565" : "Xrgb8888") + "Threads" +
                                  std::to_string(i.param.threads);
                         });

}  // namespace

// The small demo map as the field draws it (reflecting water, walls, a keyed tree and additive
// crystals) at 640 × 480 against reviewed PNGs under tests/golden/, at 16 and 32 bits, on one and
// four threads. Set QUILLON_UPDATE_GOLDEN=1 to write the pictures anew (then review them).
#include <cstdlib>

#include "testkit/app_png.h"
#include "tests/world/world_fixture.h"

namespace {

struct Param {
  int bits;
  int threads;
  const char* golden;
};

class MapGoldenTest : public WorldTest, public testing::WithParamInterface<Param> {};

TEST_P(MapGoldenTest, SmallDemoMapWithReflectingWater) {
  const Param& p = GetParam();
  Open(p.bits);
  d3d::SetRenderThreads(g_D3D->device, p.threads);
  ASSERT_TRUE(testkit::PutWorldDemo());
  IMap map;
  ASSERT_EQ(map.Load(ResolvePath(PATH_MAP, testkit::kDemoSmallMap), 1, 0.0f), 1) << LogText();
  ASSERT_NE(map.water, nullptr);
  ASSERT_NE(map.water->target, nullptr);
  map.SetWaterTexture(FieldWaterTexture(1, 0));
  FieldFrame(&map, 1, 0, Vec3(4.0f, 0.0f, -4.0f), 3.9269908f);
  ASSERT_EQ(DD_Flip(1), S_OK);
  std::string dump = testkit::TestDir() + "/" + p.golden;
  ASSERT_TRUE(host_.DumpFrame(dump));
  std::string golden = testkit::GoldenPath(p.golden);
  if (getenv("QUILLON_UPDATE_GOLDEN")) {
    ASSERT_TRUE(host_.DumpFrame(golden));
  }
  testkit::PngImage want, got;
  ASSERT_TRUE(testkit::ReadPng(golden, &want)) << golden;
  ASSERT_TRUE(testkit::ReadPng(dump, &got));
  EXPECT_EQ(testkit::GoldenMismatch(want, got), "");
}

INSTANTIATE_TEST_SUITE_P(Frames, MapGoldenTest,
                         testing::Values(Param{16, 1, "map_565.png"}, Param{16, 4, "map_565.png"},
                                         Param{32, 1, "map_8888.png"}, Param{32, 4, "map_8888.png"}),
                         [](const testing::TestParamInfo<Param>& i) {
                           return std::string(i.param.bits == 16 ? "Rgb565" : "Xrgb8888") + "Threads" +
                                  std::to_string(i.param.threads);
                         });

}  // namespace

// Radiant blast and spark bolt on the bench: every target struck at once and the overlay's
// fade; the bolt's two variants, its travel and the burning hits.
#include "tests/techniques/technique_fixture.h"

#include <cstring>

#include "media/surface.h"

namespace {

using RadiantBlastTest = TechniqueTest;

// Walks the global surface list for a name containing the overlay's picture name, so it tells
// whether the effect has loaded the picture, not whether anything is drawn.
bool OverlayLoaded() {
  for (IDDSurface* s = g_SurfaceList; s; s = s->next)
    if (std::strstr(s->name, "__cease")) return true;
  return false;
}

TEST_P(RadiantBlastTest, EveryTargetIsHitAtOnce) {
  ASSERT_TRUE(bench_.Place({1}, {2, 3, 5}));
  ASSERT_NE(bench_.Start(13), nullptr);
  RunToStep(3);
  EXPECT_TRUE(OverlayLoaded());
  bench_.RunToEnd(dt());
  ASSERT_EQ(bench_.trace.impacts.size(), 3u);
  for (const testkit::BenchImpact& i : bench_.trace.impacts) EXPECT_EQ(i.totalMs, bench_.trace.impacts[0].totalMs);
  EXPECT_GE(bench_.trace.impacts[0].totalMs, 2500u);
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(bench_.trace.SoundsInStep(3), (std::vector<std::string>{"se021", "se024", "se060"}));
  // Entry n is the length of step n in milliseconds: 0 + 2300 + 200 puts the start of step 3,
  // where the blast strikes, at 2500, the lower bound the impacts are held to above.
  CheckScore({0, 2300, 200, 1000, 300});
}

// The overlay's strength read from the screen: the same run with and without its picture.
TEST_P(RadiantBlastTest, TheOverlayFadesOverTheLastFifthOfItsSecond) {
  fill_ = true;
  // Replays the blast on a reopened bench up to exactly stepMs within step 3, then returns the
  // pixel beside the target and writes its position to x and y.
  auto glowAt = [&](bool picture, DWORD stepMs, int* x, int* y) -> uint32_t {
    Reopen(true);
    // The picture has to go after the reopen and before Start, so that this run differs from the
    // other in the overlay alone.
    if (!picture) std::remove((testkit::GameDir() + "/texture/__cease.bmp").c_str());
    EXPECT_TRUE(bench_.Place({1}, {2}));
    EXPECT_NE(bench_.Start(13), nullptr);
    RunToStep(3);
    const DWORD start = bench_.trace.Step(3)->startMs;
    while (bench_.trace.frames.back().totalMs - start + dt() <= stepMs) bench_.Step(dt());
    // The loop stops short of overshooting, and this step covers the remainder: counted from 0
    // with a dt of 16, 56 whole steps give 896 and this one adds 4 to reach 900.
    bench_.Step(stepMs - (bench_.trace.frames.back().totalMs - start));
    Vec3 c, screen;
    Fx_GetGroupCenter(&c, nullptr, bench_.targets.data(), 1);
    c += Vec3(0, 1.5f, 0);
    D3DMATRIX identity;
    Mat_Identity(&identity);
    Fx_ProjectToScreen(&screen, &c, &identity, nullptr);
    *x = (int)screen.x + 20, *y = (int)screen.y + 20;  // inside the picture, off the units
    return bench_.stage.Pixel(*x, *y);
  };
  struct Case {
    DWORD stepMs;
    int strength;
  };
  // The step lasts 1000 ms and the fade takes its last 200. At 400 the strength is still full; at
  // 900 half the fade is left, 255 * 100 / 200, cut to 127.
  for (const Case& c : {Case{400, 255}, Case{900, 127}}) {
    SCOPED_TRACE(c.stepMs);
    int x, y;
    const uint32_t with = glowAt(true, c.stepMs, &x, &y), without = glowAt(false, c.stepMs, &x, &y);
    // The picture is white: each channel gains (strength + 1) / 256 of 255, up to saturation.
    const int gain = (int)((with >> 8) & 255) - (int)((without >> 8) & 255);
    // Strength 127 gives 128 * 255 / 256 = 127, and 255 gives the full 255. The cap is the room
    // left above the background's green, since a channel cannot pass 255.
    const int want = std::min(255 - (int)((without >> 8) & 255), (c.strength + 1) * 255 / 256);
    EXPECT_NEAR(gain, want, 4) << std::hex << with << " " << without;
  }
}

// With nobody to strike, the picture is not loaded and no impact is reported, yet the score keeps
// its full length.
TEST_P(RadiantBlastTest, WithoutTargetsOnlyTheSoundsOfTheBlastPlay) {
  ASSERT_TRUE(bench_.Place({1}, {}));
  ASSERT_NE(bench_.Start(13), nullptr);
  RunToStep(3);
  EXPECT_FALSE(OverlayLoaded());
  bench_.RunToEnd(dt());
  EXPECT_TRUE(bench_.trace.impacts.empty());
  EXPECT_EQ(bench_.trace.SoundsInStep(3), (std::vector<std::string>{"se021", "se024", "se060"}));
  CheckScore({0, 2300, 200, 1000, 300});
}

INSTANTIATE_BENCH_PATHS(RadiantBlastTest);

using SparkBoltTest = TechniqueTest;

TEST_P(SparkBoltTest, SixBurningHitsAndTheBlueVariantFliesFiveHundredMillisecondsSooner) {
  DWORD flight[2] = {};
  for (int blue = 0; blue < 2; ++blue) {
    SCOPED_TRACE(blue ? "blue" : "fiery");
    ASSERT_TRUE(bench_.Place({blue ? 4 : 1}, {2}));
    ASSERT_NE(bench_.Start(12), nullptr);
    bench_.RunToEnd(dt());
    ASSERT_NE(bench_.trace.Step(4), nullptr);
    flight[blue] = bench_.trace.Step(4)->startMs;
    const std::vector<DWORD> hits = ImpactsInStep(5);
    ASSERT_EQ(hits.size(), 6u);
    // The hits come no faster than one per 240 ms: the first from 240, the sixth from 1440, inside
    // the 2000 ms of step 5.
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_GE(hits[i], 240 * (i + 1));
    EXPECT_EQ(LabelStarts("BAKE", true), (std::vector<int>{1}));
    EXPECT_EQ(bench_.trace.CountSound(blue ? "d30" : "f30"), 1);
    EXPECT_EQ(bench_.trace.CountSound(blue ? "f30" : "d30"), 0);
    const int travel = (int)std::trunc(4.0f * 60.0f);  // caster and target 4 apart, 0.4 up
    // Flight time is distance times 60: the square root of 16.16 is about 4.02, which gives 241
    // ms.
    const int t = (int)std::trunc(std::sqrt(16.0f + 0.16f) * 60.0f);
    EXPECT_GE(travel, 60);
    // Only the fourth entry differs: the fiery bolt spends 500 ms in step 3, which the blue one
    // does without.
    if (blue)
      CheckScore({0, 1300, 500, -1, t, 2000, 500});
    else
      CheckScore({0, 1300, 500, 500, t, 2000, 500});
  }
  // The subtraction is done in double because DWORD would wrap if the blue bolt were the later
  // one. Each start falls on a frame, hence the tolerance of two.
  EXPECT_NEAR((double)flight[0] - flight[1], 500.0, 2.0 * dt());
}

TEST_P(SparkBoltTest, ATargetWithoutABurnReactsAndACasterOnItTravelsSixtyMilliseconds) {
  ASSERT_TRUE(bench_.Place({1}, {9}));
  const Vec3 at = Tech_UnitPosition(bench_.targets[0]);
  bench_.casters[0]->SetPosition(Vec3(at.x, at.y - 0.4f, at.z));  // C lands on the target
  ASSERT_NE(bench_.Start(12), nullptr);
  bench_.RunToEnd(dt());
  EXPECT_EQ(LabelStarts("DAMAGE", true), (std::vector<int>{1}));
  const testkit::BenchStepMark* flight = bench_.trace.Step(4);
  const testkit::BenchStepMark* burn = bench_.trace.Step(5);
  ASSERT_TRUE(flight && burn);
  // The distance is zero here, so the flight falls back to its minimum of 60 ms, plus at most one
  // frame before the change of step shows.
  EXPECT_GE(burn->startMs - flight->startMs, 60u);
  EXPECT_LE(burn->startMs - flight->startMs, 60u + dt());
  EXPECT_EQ(bench_.trace.impacts.size(), 6u);
}

INSTANTIATE_BENCH_PATHS(SparkBoltTest);

}  // namespace

namespace {

// The overlay is written onto the back buffer in the middle of the scene: the device's queued
// draws land first, so four render threads give the very frames of one.
TEST(RadiantBlastThreads, FramesAreTheSameOnOneAndFourRenderThreads) {
  std::vector<std::vector<uint32_t>> frames[2];
  for (int k = 0; k < 2; ++k) {
    testkit::TechniqueBench bench;
    testkit::TechniqueBenchOptions o;
    o.stage.threads = k == 0 ? 1 : 4;
    o.stage.fill = true;
    ASSERT_TRUE(bench.Open(o));
    ASSERT_TRUE(bench.Place({1}, {2, 3}));
    ASSERT_NE(bench.Start(13), nullptr);
    // Of the multiples of 16 only 0, 1360 and 2720 divide by 680, so three frames are kept. The
    // last is taken after 2736 ms, while the overlay is up.
    for (DWORD t = 0; t <= 3400; t += 16) {
      bench.Step(16);
      if (t % 680 != 0) continue;
      std::vector<uint32_t> px;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) px.push_back(bench.stage.Pixel(x, y));
      frames[k].push_back(std::move(px));
    }
    bench.Close();
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  // Compared inside EXPECT_TRUE so that a mismatch names the frame instead of printing 307200
  // pixels.
  for (size_t i = 0; i < frames[0].size(); ++i) EXPECT_TRUE(frames[0][i] == frames[1][i]) << "frame " << i;
}

}  // namespace

// Every creator of the toolkit's parts cut short by the battle's end at its first frame, after
// one frame and in the middle of its life, over missing files, and under pool pressure: nothing
// is left behind, the effect flag is cleared and lights are switched off.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cctype>
#include <cstdio>
#include <tuple>
#include <functional>
#include <string>

#include "effects/toolkit/fx_prim.h"
#include "media/d3d_state.h"
#include "testkit/testdir.h"

namespace {

const Vec3 kAt(7, 1, -5);

// Asks the device itself rather than the effects' own records, so a light whose owner has gone
// still counts. An index whose query fails counts as off. The tests compare the number with one
// taken before the effect instead of with zero.
int LightsOn() {
  int n = 0;
  for (DWORD i = 0; i < g_D3D->caps.dwMaxActiveLights; ++i) {
    BOOL on = FALSE;
    if (SUCCEEDED(g_D3D->device->GetLightEnable(i, &on)) && on) ++n;
  }
  return n;
}

// One way to start an effect. The stage is passed in because some creators need one of its units,
// and threeD chooses the mode in which the test opens it, so that the two-dimensional paths get
// rows of their own.
struct Creator {
  const char* name;
  bool threeD;
  std::function<bool(testkit::EffectStage&)> start;  // whether it gave something back
};

// The position in this table is the test parameter and the name becomes part of the test's name,
// so names must stay distinct even after spaces have turned into underscores. The suite takes its
// size from the array, and a new row is run without further changes.
const Creator kCreators[] = {
    {"twinkle burst", true, [](auto&) { return Fx_SpawnTwinkleBurst(7, 1, -5, 0, 1, 0) != nullptr; }},
    {"twinkle burst at unit", true, [](auto& s) { Fx_SpawnTwinkleBurstAtUnit(s.units[0], 1, 1, 8); return true; }},
    {"twinkle spot", true, [](auto&) { return Fx_SpawnTwinkleSpot(7, 1, -5, 1, 2) != nullptr; }},
    {"twinkle ring", true, [](auto&) { return Fx_SpawnTwinkleRingAt(7, 1, -5, 1, 1, 1, 3) != nullptr; }},
    {"twinkle rings", true, [](auto& s) {
       // The results of these two calls are not looked at. The row reports true so that the test
       // goes on, and the counts after the battle's end do the judging.
       Fx_SpawnTwinkleRing(7, 1, -5, 0, 1, 4);
       Fx_SpawnTwinkleRingAtSprite(s.units[1], 1, -1, 5);
       return true;
     }},
    {"sprite burst", true, [](auto&) { return Fx_SpawnSpriteBurst("boom01a.spk", "BOOM", 7, 1, -5, 0, 1, 0, 1) != nullptr; }},
    {"smoke burst", true, [](auto&) { return Fx_SpawnSmoke(7, 1, -5, 0, 1, 0) != nullptr; }},
    {"light spark", true, [](auto&) { return Fx_SpawnLightSpark(500, &kAt, 0, 3, 0, 0, -6, 0, 1, 2) != nullptr; }},
    {"spark ring", true, [](auto&) { return Fx_SpawnSparkEmitter(7, 1, -5, 1, 2, 0, 3, 9) != nullptr; }},
    {"flash ring 7", true, [](auto&) { return Fx_SpawnFlashRing7B(7, 1, -5, 4) != nullptr; }},
    {"flash ring 7 in 2D", false, [](auto& s) {
       Fx_SpawnFlashRing7AtSprite(s.units[0], 4);
       return true;
     }},
    {"screen stream", true, [](auto&) { return Fx_SpawnScreenTwinkleStream(600, 100, 300, 1, -1) != nullptr; }},
    {"triangle burst", true, [](auto& s) { return Fx_SpawnTriangleBurst(s.units[1]) != nullptr; }},
    {"smoke stream", true, [](auto&) { return Fx_SmokeGrey(Vec3(9, 1, -5), Vec3(5, 1, -5), 0) != nullptr; }},
    {"sweeping smoke in 2D", false, [](auto&) { return Fx_SmokeRed(Vec3(9, 1, -5), Vec3(5, 1, -5), 1) != nullptr; }},
    {"boom", true, [](auto&) { return Fx_Boom(Vec3(9, 1, -5), Vec3(5, 1, -5)) != nullptr; }},
    {"element light", true, [](auto& s) { return Fx_ElementLightAtUnit(800, s.units[0], 8) != nullptr; }},
    {"aura", true, [](auto& s) { return Fx_ElementAuraAtUnit(s.units[1], 6) != nullptr; }},
    {"aura in 2D", false, [](auto& s) { return Fx_ElementAuraAtUnit(s.units[1], 6) != nullptr; }},
    {"long aura", true, [](auto&) { return Fx_ElementAuraEx(900, 7, 1, -5, 8) != nullptr; }},
    {"hit sparks", true, [](auto& s) { return Fx_HitSparks(s.units[1], 1) != nullptr; }},
    {"thunder", true, [](auto&) { return Fx_SpawnThunderRandom(900, 7, 0, -5, 1, 4, 2) != nullptr; }},
    {"electric arc", true, [](auto&) { return Fx_SpawnElectricArc(500, kAt, 1.5f) != nullptr; }},
    {"bolts", true, [](auto&) {
       // Rows that start several parts join them with &&, so one refused part fails the row and
       // those after it are not started.
       return Fx_SpawnLightningBolt(500, kAt, kAt + Vec3(0, 5, 0), 1, 1, 1) &&
              Fx_SpawnBoltVia(500, kAt, kAt + Vec3(2, 2, 0), kAt + Vec3(0, 5, 0), 1, 1);
     }},
    {"strikes", true, [](auto&) { return Fx_SpawnShock(5, 0, -5) && Fx_SpawnExplosion3(7, 0, -5) && Fx_SpawnThunderStrike(9, 0, -5); }},
    {"strikes in 2D", false, [](auto&) { return Fx_SpawnShock(5, 0, -5) && Fx_SpawnThunderStrike(9, 0, -5); }},
    {"flashes", true, [](auto& s) {
       return Fx_SpawnFlashAtUnit(s.units[0], 0, 1, 1) && Fx_SpawnFlashRingAtUnit(s.units[1], 0, 0, 0, 1, 8) &&
              Fx_SpawnFlashRing12(900, 7, 1, -5, 0, 1, 0, 1, 2, 2) && Fx_SpawnFlashRing24(900, 7, 0, -5, 2, 1, 1, 1, 3) &&
              Fx_SpawnFlashRing6Unit(900, 7, 0, -5, 1, 0, 2, 0xB24CFF);
     }},
};

class FxPartsEarlyDestroyTest : public FxTest, public testing::WithParamInterface<std::tuple<int, int>> {};

// Takes counts and lights before the effect, lets it run for the chosen time, ends the battle and
// expects the same numbers again. The two parameters are the creator's index and the time of the
// cut.
TEST_P(FxPartsEarlyDestroyTest, APartCutByTheBattlesEndLeavesNothing) {
  const Creator& c = kCreators[std::get<0>(GetParam())];
  const int cutAfterMs = std::get<1>(GetParam());
  SCOPED_TRACE(c.name);
  Open(32, c.threeD);
  const testkit::EffectStageCounts base = stage_.Counts();
  const int lights = LightsOn();
  ASSERT_TRUE(c.start(stage_));
  // Whole frames are stepped until the cut time is reached: 0 gives no frame, so the effect ends
  // before its first update, 16 gives one, and 250 gives sixteen frames or 256 ms.
  for (int t = 0; t < cutAfterMs; t += 16) stage_.Step(16);
  stage_.EndBattle();
  testkit::EffectStageCounts after = stage_.Counts();
  after.soundSlots = base.soundSlots;  // the smoke's sounds play out in the library's slots
  EXPECT_EQ(after, base);
  // These are states shared by the effects that a leftover would spoil for the next one: sprites
  // marked as owned, the running flag, the device's lights and the triangle pool's count.
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_EQ(LightsOn(), lights);
  EXPECT_EQ(g_TriangleCount, 0u);
  // The parts work on: a smoke stream may start again and a light spark runs its course.
  ASSERT_NE(Fx_SmokeRed(Vec3(9, 1, -5), Vec3(5, 1, -5), 0), nullptr);
  // Clears the new smoke stream first, so that the final count of owned sprites speaks for the
  // light spark alone. The spark lives 100 ms and 112 is the first multiple of 16 beyond that.
  stage_.EndBattle();
  ASSERT_NE(Fx_SpawnLightSpark(100, &kAt, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  stage_.Run(112, 16);
  EXPECT_EQ(Fx_CountOwnedSprites(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cut, FxPartsEarlyDestroyTest,
                         testing::Combine(testing::Range(0, (int)(sizeof kCreators / sizeof kCreators[0])),
                                          testing::Values(0, 16, 250)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& i) {
                           // googletest accepts letters, digits and underscores in these names, so
                           // other characters are replaced: "flash ring 7 in 2D" cut at 250
                           // becomes flash_ring_7_in_2D_after_250ms. The cast to unsigned char is
                           // needed because isalnum is undefined for negative values.
                           std::string name = kCreators[std::get<0>(i.param)].name;
                           for (char& ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name + "_after_" + std::to_string(std::get<1>(i.param)) + "ms";
                         });

struct MissingCase {
  const char* file;  // below the game folder; a manifest name with a fault below
  std::function<bool(testkit::EffectStage&)> start;
  // Tells creators that carry on without their file from those that give up. For the same absent
  // light_g.spk the light spark and the element light return null, while the aura and the spark
  // ring still return their task.
  bool given;  // what the creator gives back
  // Rows that name no fault have their file deleted. The others name a fault, and their file is
  // then a bare manifest name without its folder.
  testkit::EffectAssetFault fault = testkit::EffectAssetFault::Missing;
};
const MissingCase kMissing[] = {
  {"sprite/twinkle.spk", [](auto&) { return Fx_SpawnTwinkleBurst(7, 1, -5, 0, 1, 0) != nullptr; }, true},
  {"sprite/twinkle.spk", [](auto&) { return Fx_SpawnTwinkleSpot(7, 1, -5, 1, 0) != nullptr; }, true},
  {"sprite/light_g.spk", [](auto&) { return Fx_SpawnLightSpark(500, &kAt, 0, 0, 0, 0, 0, 0, 1, 0) != nullptr; }, false},
  {"sprite/light_g.spk", [](auto&) { return Fx_ElementLight(500, 7, 1, -5, 1) != nullptr; }, false},
  {"sprite/light_g.spk", [](auto&) { return Fx_ElementAura(7, 1, -5, 1) != nullptr; }, true},
  {"sprite/light_g.spk", [](auto&) { return Fx_SpawnSparkEmitter(7, 1, -5, 1, 2, 0, 1, 1) != nullptr; }, true},
  {"sprite/smoke_r.spk", [](auto&) {
     // A non-null task is not enough for this row: the record is opened to see that its keeper
     // sprite is missing while the stream itself runs.
     TaskSlot* t = Fx_SmokeRed(Vec3(9, 1, -5), Vec3(5, 1, -5), 1);
     return t && !reinterpret_cast<const SmokePuffRecord*>(t->user)->keeper;  // the keeper stays empty
   }, true},
  {"sprite/smoke_r.spk", [](auto&) { return Fx_Boom(Vec3(9, 1, -5), Vec3(5, 1, -5)) != nullptr; }, true},
  {"sprite/boom01a.spk", [](auto&) { return Fx_Boom(Vec3(9, 1, -5), Vec3(8, 1, -5)) != nullptr; }, true},
  {"sprite/light1.spk", [](auto& s) { return Fx_HitSparks(s.units[0], 0) != nullptr; }, true},
  {"sprite/shock.spk", [](auto&) { return Fx_SpawnShock(7, 0, -5) != nullptr; }, true},
  {"sprite/thunder3.spk", [](auto&) { return Fx_SpawnThunderStrike(7, 0, -5) != nullptr; }, true},
  {"texture/thunder.bmp", [](auto&) { return Fx_SpawnElectricArc(300, kAt, 1) != nullptr; }, true},
  {"texture/effect06.bmp", [](auto&) { return Fx_SpawnFlashRing(7, 1, -5, 0, 0, 0, 1, 0) != nullptr; }, true},
  {"texture/effect07.bmp", [](auto&) { return Fx_SpawnFlashRing7(7, 1, -5, 0) != nullptr; }, true},
  {"texture/tes.bmp", [](auto& s) { return Fx_SpawnTriangleBurst(s.units[0]) != nullptr; }, true},
  {"sound/se063.wav", [](auto&) { return Fx_SmokePurple(Vec3(9, 1, -5), Vec3(5, 1, -5), 0) != nullptr; }, true},
  // Without its first label ("L") a light file gives no element light; its sparks still show.
  {"light_r.spk", [](auto&) { return Fx_ElementLight(500, 7, 1, -5, 0) != nullptr; }, false,
   testkit::EffectAssetFault::LabelMissing},
  {"light_r.spk", [](auto&) { return Fx_SpawnLightSpark(300, &kAt, 0, 0, 0, 0, 0, 0, 0, 1) != nullptr; }, true,
   testkit::EffectAssetFault::LabelMissing},
  {"effect06.bmp", [](auto&) { return Fx_SpawnFlash(7, 1, -5, 0, 1, 3) != nullptr; }, true,
   testkit::EffectAssetFault::TruncatedBitmap},
  {"twinkle.spk", [](auto&) { return Fx_SpawnTwinkleRingAt(7, 1, -5, 0, 1, 1, 0) != nullptr; }, true,
   testkit::EffectAssetFault::TruncatedBitmap},
};

class FxPartsMissingFileTest : public FxTest, public testing::WithParamInterface<int> {};

// Spoils one file, starts the part that uses it and lets it run out. The result must match the
// row, and counts, running flag and lights must come back to where they were, so a part that
// failed halfway through its creation may not leave pieces behind.
TEST_P(FxPartsMissingFileTest, APartGoesOnWithoutItsFile) {
  const MissingCase& c = kMissing[GetParam()];
  SCOPED_TRACE(c.file);
  Open();
  // The file is spoiled after the stage has opened and before the part starts. A missing file is
  // deleted from the game folder; for the other faults the assets are written again with the fault
  // in the named file.
  if (c.fault == testkit::EffectAssetFault::Missing)
    ASSERT_EQ(std::remove((testkit::GameDir() + "/" + c.file).c_str()), 0);
  else
    ASSERT_TRUE(testkit::WriteEffectAssets(testkit::ToolkitAssetManifest(), c.fault, c.file));
  const testkit::EffectStageCounts base = stage_.Counts();
  const int lights = LightsOn();
  EXPECT_EQ(c.start(stage_), c.given);
  // Run rounds up to whole steps: 2900 ms at 16 are 182 steps or 2912 ms, past the longest life in
  // the table.
  stage_.Run(2900, 16);  // the longest, the spark ring, lasts 2800 ms
  testkit::EffectStageCounts after = stage_.Counts();
  after.soundSlots = base.soundSlots;
  EXPECT_EQ(after, base);
  EXPECT_FALSE(Fx_IsRunning());
  EXPECT_EQ(LightsOn(), lights);
}

INSTANTIATE_TEST_SUITE_P(Files, FxPartsMissingFileTest,
                         testing::Range(0, (int)(sizeof kMissing / sizeof kMissing[0])));

TEST_F(FxTest, PoolPressureCapsWhatTheAurasSparksAndFlashesMake) {
  Open();
  const testkit::EffectStageCounts base = stage_.Counts();
  // 30 auras of 32 rays: the triangle pool holds 512.
  for (int i = 0; i < 30; ++i) Fx_ElementAura(4.0f + (float)(i % 6), 1.0f + (float)(i / 6), -5, i % 9);
  // Thirty auras ask for 960 triangles, so the pool is exactly full after the sixteenth (16 * 32 =
  // 512) and the remaining fourteen find no room. The count must stop at the limit.
  EXPECT_EQ(g_TriangleCount, (DWORD)FX_TRIANGLE_POOL);
  stage_.Step(16);
  // Light sparks for 16 targets, 20 each: the sprite pool runs out.
  for (int target = 0; target < 16; ++target)
    for (int k = 0; k < 20; ++k) {
      // The sixteen targets form a grid of four by four. Together they ask for 320 sparks, whose
      // sideways speeds run from -2.0 to 1.8; refused ones are expected here, so the results are
      // not checked.
      const Vec3 at(4.0f + (float)(target % 4), 1.0f + (float)(target / 4), -5);
      Fx_SpawnLightSpark(600, &at, (float)(k - 10) * 0.2f, 3, 0, 0, -6, 0, target % 10, k % 4);
    }
  // A slot with a file is in use. The stage's own sprites count too, since the point is that the
  // whole pool is taken.
  int used = 0;
  for (const ISprite& s : g_SpritePool) used += s.file ? 1 : 0;
  EXPECT_EQ(used, kSpritePoolSize);
  // A flash every frame for 200 frames: the task pool caps them at what is free. Every tenth
  // frame is drawn whole; the others only update, which keeps the test quick.
  int maxTasks = 0;
  for (int frame = 0; frame < 200; ++frame) {
    Fx_SpawnFlash(7, 0, -5, frame % 2, 1, frame % 8);
    if (frame % 10 == 0) {
      stage_.Step(16);
    } else {
      Task_UpdateAll(16);
      // Tasks and sprites are moved on by the same 16 ms as in a full step, so that effects made
      // of both keep their parts in time when drawing is left out.
      UpdateAllSprites(16);
    }
    maxTasks = std::max(maxTasks, stage_.Counts().tasks);
  }
  // Equality matters here: a smaller maximum would mean that the pool was never full and that the
  // refusal of further flashes had not been tried.
  EXPECT_EQ(maxTasks, TASK_POOL_SIZE);
  // No new effects are started now, so 125 updates let the running ones reach their ends. Every
  // count must then return to the base, which shows that refused creations took nothing from the
  // pools for good.
  for (int ms = 0; ms < 2000; ms += 16) {
    Task_UpdateAll(16);
    UpdateAllSprites(16);
  }
  EXPECT_EQ(stage_.Counts(), base);
  EXPECT_EQ(g_TriangleCount, 0u);
}

}  // namespace

namespace {

// Lifetimes too short to halve, quarter or eighth in whole milliseconds: the empty phases are
// skipped (they used to divide by zero) and every value stays in its range.
TEST_F(FxTest, PartsOfAFewMillisecondsSkipTheirEmptyPhases) {
  Open();
  // Whole-number division leaves these lives with empty phases: 3 has a half of 1 and a quarter of
  // 0, 7 has a half of 3, a quarter of 1 and an eighth of 0, and 0 and 1 have no half at all.
  for (DWORD ms : {0u, 1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(ms);
    ISprite* spark = Fx_SpawnLightSpark(ms, &kAt, 0, 0, 0, 0, 0, 0, 3, 1);
    ISprite* light = Fx_ElementLight(ms, 7, 1, -5, 8);
    ASSERT_NE(spark, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(Fx_ElementAuraEx(ms, 7, 1, -5, 2), nullptr);
    TaskSlot* band = Fx_SpawnFlashRing12(ms, 7, 1, -5, 0, 1, 0, 1, 2, 0);
    TaskSlot* column = Fx_SpawnFlashRing24(ms, 7, 1, -5, 1, 1, 1, 1, 0);
    ASSERT_NE(band, nullptr);
    ASSERT_NE(column, nullptr);
    // Steps through each millisecond up to one past the life, so the exact end and the first step
    // after it are both visited. Even a life of 0 gets one step.
    for (DWORD t = 1; t <= ms + 1; ++t) {
      stage_.Step(1);
      // Under 2 ms there is no half: the spark stays opaque and the light at its peak.
      if (spark->file && ms < 2) {
        EXPECT_EQ(spark->alpha, 255);
      }
      if (light->file && ms < 2) {
        EXPECT_EQ(light->alpha, 240);
      }
      for (const TriangleSlot& s : g_TrianglePool) {
        if (!s.record) continue;
        // A division by an empty phase in floating point would show up as an infinity or a NaN, so
        // being finite is the check here and for the rings' spin and scale. Free slots have no
        // record and are passed over above.
        EXPECT_TRUE(std::isfinite(s.record->params.corner[1].x));
        EXPECT_LE(s.record->params.colour[0] >> 24, 255u);
      }
      for (TaskSlot* r : {band, column}) {
        // Once a task has ended its record must not be read, and the slot's active flag tells.
        if (!r->active) continue;
        const RingRecord* ring = reinterpret_cast<const RingRecord*>(r->user);
        EXPECT_TRUE(std::isfinite(ring->params.spin));
        EXPECT_TRUE(std::isfinite(ring->params.scale.x));
      }
    }
    stage_.Step(1);
    EXPECT_EQ(spark->file, nullptr);
    EXPECT_EQ(light->file, nullptr);
    EXPECT_FALSE(band->active);
    EXPECT_EQ(g_TriangleCount, 0u);
  }
}

}  // namespace

// The screen and strike pieces cut short by the battle's end at their first frame, after one
// frame, in the middle of their lives, and the cut-in at each of its steps: portraits, captures,
// the band, the movie, the shatter texture, shards, kept-alive rings and spheres all go, the
// paused and movie flags clear and the stage shows again.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cctype>
#include <cstdlib>
#include <functional>

#include "testkit/avi.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"

namespace {

// Shared by every cut-in case, so StartCutIn resets it before each run.
EffectScript g_record;
// Time is added on updates alone; draw and destroy messages reach the cut-in with the time of the
// last update.
int ComboProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) g_record.totalMs += ms, g_record.stepMs += ms;
  return Fx_ComboCutIn(&g_record, message, g_record.stepMs);
}
// Never ends by itself, so the movie is closed only when the task is destroyed, which is what the
// cut has to bring about.
int MovieProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) Fx_SetMovieDelta(ms);
  if (message == TASK_DRAW) Fx_DrawMovie(DD_GetBackBuffer());
  if (message == TASK_DESTROY) Fx_CloseMovie();
  return 1;
}
// FxShatter_CaptureScreen makes no task, so this one drives the pieces and must release the
// texture on its destruction.
int LiveShatterProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) FxShatter_Update(ms);
  if (message == TASK_DRAW) FxShatter_Draw(1.0f);
  if (message == TASK_DESTROY) FxShatter_Release();
  return 1;
}
TaskSlot* g_dust = nullptr;
int DustProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) Fx_MoveDustCloud(g_dust, 0.01f * ms, 0.001f * ms, 0);
  return 1;
}
// The spawner is called on every update with the task's elapsed time. A cut at 0 ms comes before
// any step and so finds just the bare task.
int ExplosionProc(TaskSlot* t, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) Fx_SpawnExplosion(1000, t->elapsed, ms, Vec3(7, 0, -5), 2);
  return 1;
}
// Never returns 0, so the flight is still under way at whatever moment the battle ends.
int Fly(TaskSlot*, RibbonRecord* r, DWORD ms) {
  r->head += r->velocity * ((float)ms / 1000.0f);
  return 1;
}
// Fly does not read these bytes; they give the flight mover data to own when it is cut short.
void* Data() { return std::calloc(1, 16); }
// Source picture of the "shatter" case, kept here so that Check can release it after the battle's
// end. It stays null for the other pieces.
IDDSurface* g_picture = nullptr;

struct Creator {
  const char* name;
  bool threeD;
  // Returns false when the piece could not be made, which stops Check before its first frame.
  std::function<bool(testkit::EffectStage&)> start;
};

// Unit 1 is both the only target and the second caster.
bool StartCutIn(testkit::EffectStage& s) {
  s.units[0]->user = 5, s.units[1]->user = 2;
  g_record = EffectScript{};
  g_record.targets = &s.units[1], g_record.nTargets = 1;
  g_record.casters = s.units, g_record.nCasters = 2, g_record.casterPair = 0x10000;
  TaskSlot* t = Task_Alloc();
  if (t) t->proc = ComboProc;
  return t != nullptr;
}

// Writes an empty text file and a 60-frame AVI under the game directory, then opens them by their
// common name.
bool StartMovie(testkit::EffectStage&) {
  testkit::AviOptions o;
  o.frames = 60;
  if (!testkit::PutGameFile("movie/m.txt", {}) || !testkit::WriteAvi(testkit::GameDir() + "/movie/m.avi", o)) return false;
  TaskSlot* t = Task_Alloc();
  if (t) t->proc = MovieProc;
  // Without a task the movie is not opened, since only MovieProc would close it.
  return t && Fx_OpenMovie("m");
}


// The suite below takes its range from the size of this table, so a new entry is tested at all
// four cut times. Names must remain distinct once their punctuation and spaces have become
// underscores.
const Creator kCreators[] = {
    {"cut-in", true, StartCutIn},
    {"cut-in 2D", false, StartCutIn},
    {"movie", true, StartMovie},
    {"movie 2D", false, StartMovie},
    {"shatter", true, [](testkit::EffectStage&) {
       DD_CreateSurface(640, 480, 0, &g_picture);
       return FxShatter_Start(g_picture) != nullptr;
     }},
    {"live shatter", true, [](testkit::EffectStage&) {
       FxShatter_CaptureScreen();
       TaskSlot* t = Task_Alloc();
       if (t) t->proc = LiveShatterProc;
       return t != nullptr;
     }},
    {"shadow quad", true, [](testkit::EffectStage&) { return Fx_ShadowQuad(7, 0, -5, 3) != nullptr; }},
    {"ball and shards", true, [](testkit::EffectStage& s) { return Fx_SpawnEffect06BallAtUnit(s.units[1], 3) != nullptr; }},
    {"rise", true, [](testkit::EffectStage&) { return Fx_SpawnEffect06Rise(5, 0, -5, Vec3(0, 1, 0), 4) != nullptr; }},
    {"spiral", true, [](testkit::EffectStage&) { return Fx_SpawnEffect06Spiral(7, 2, -5, 0, 1, 0, 2, 3, 0xFFFFFFFF) != nullptr; }},
    {"sparkle", true, [](testkit::EffectStage& s) { return Fx_Sparkle(s.units[0]) != nullptr; }},
    {"amulet throw", true, [](testkit::EffectStage& s) { return Fx_AmuletThrowStart(s.units[0], Vec3(1, 0, 0)) != nullptr; }},
    {"amulet link", true, [](testkit::EffectStage&) {
       return Fx_SpawnAmuletLink(Vec3(7, 1, -5), Vec3(9, 3, -5), 0, 3, 1000) != nullptr;
     }},
    {"shadow", true, [](testkit::EffectStage&) {
       return Fx_SpawnShadow(1000, Vec3(7, 0, -5), Vec3(1, 0, 0), 0, 0, 0, 2, 0xFF808080) != nullptr;
     }},
    {"dust cloud", true, [](testkit::EffectStage&) {
       g_dust = Fx_SpawnDustCloud(7, 0.1f, -5, 6, 1, 6, 0.8f, 0.5f);
       TaskSlot* t = Task_Alloc();
       if (t) t->proc = DustProc;
       // Both tasks are needed: the cloud's own and the one that moves it.
       return g_dust && t;
     }},
    {"impact flash", true, [](testkit::EffectStage&) {
       // Nothing is looked at here, so this case rests on the checks made after the cut.
       Fx_SpawnImpactFlash(3800, 7, 0, -5);
       return true;
     }},
    {"explosion field", true, [](testkit::EffectStage&) {
       TaskSlot* t = Task_Alloc();
       if (t) t->proc = ExplosionProc;
       return t != nullptr;
     }},
    {"explosion field 2D", false, [](testkit::EffectStage&) {
       TaskSlot* t = Task_Alloc();
       if (t) t->proc = ExplosionProc;
       return t != nullptr;
     }},
    {"comet", true, [](testkit::EffectStage&) {
       return Fx_SpawnComet(Vec3(3, 1, -5), Vec3(5, 2, 0), 0, 0, 0, 0.5f, 1, "effect06.bmp", Fly, Data()) != nullptr;
     }},
    {"comet 2D", false, [](testkit::EffectStage&) {
       return Fx_SpawnComet(Vec3(3, 1, -5), Vec3(5, 2, 0), 0, 0, 0, 0.5f, 1, "effect06.bmp", Fly, Data()) != nullptr;
     }},
    {"ribbon", true, [](testkit::EffectStage&) {
       return Fx_SpawnRibbon(Vec3(3, 1, -5), Vec3(5, 2, 0), 0, 1, 0, 0.5f, "effect06.bmp", Fly, Data()) != nullptr;
     }},
};

// The parameter pairs an index into kCreators with the time of the cut in milliseconds.
class ScreenEarlyDestroyTest : public FxTest, public testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  // Opens and closes its own stage, so one test may call it many times.
  void Check(const Creator& c, int cutAfterMs, DWORD dt) {
    SCOPED_TRACE(testing::Message() << c.name << " cut after " << cutAfterMs << " ms");
    testkit::EffectStageOptions o;
    o.threeD = c.threeD;
    Open(o);
    AVI_Init();
    // Counted after the stage and AVI are up but before the piece starts, so any difference at the
    // end is the piece's doing.
    testkit::EffectStageCounts base = stage_.Counts();
    ASSERT_TRUE(c.start(stage_));
    // Whole frames are run until the time is reached: at 16 ms, a cut at 0 runs none, 400 runs 25,
    // and 1700 runs 107, which is 1712 ms.
    for (int t = 0; t < cutAfterMs; t += (int)dt) {
      stage_.Step(dt);
      // Shows the frame, as the screen captures read what has been shown.
      DD_Flip(0);
    }
    stage_.EndBattle();
    // The test's own reference has to go before the second count, because the base was taken
    // before the picture existed.
    SafeReleaseSurface(&g_picture);
    testkit::EffectStageCounts after = stage_.Counts();
    after.soundSlots = base.soundSlots;  // one-shots play out in the library's slots
    EXPECT_EQ(after, base);
    EXPECT_EQ(g_BillboardCount, 0u);
    EXPECT_EQ(g_TriangleCount, 0u);
    EXPECT_EQ(g_ShatterTexture, nullptr);
    EXPECT_EQ(g_ComboCutIn.lower, nullptr);
    EXPECT_EQ(g_ComboCutIn.higher, nullptr);
    EXPECT_EQ(g_ComboCutIn.backdrop, nullptr);
    EXPECT_EQ(g_FxMovie.stream, nullptr);
    EXPECT_FALSE(Fx_IsPaused());
    EXPECT_FALSE(Fx_IsMoviePlaying());
    EXPECT_EQ(g_BattleMap.GetDrawFlag(), 1);
    stage_.Close();
    // Tells the fixture that the stage is already closed.
    opened_ = false;
    AVI_Exit();
  }
};

TEST_P(ScreenEarlyDestroyTest, CutByTheBattlesEndItLeavesNothing) {
  Check(kCreators[std::get<0>(GetParam())], std::get<1>(GetParam()), 16);
}

// Mid-life at 400 ms; at 1700 the ball has burst and the amulets are out.
INSTANTIATE_TEST_SUITE_P(Cut, ScreenEarlyDestroyTest,
                         testing::Combine(testing::Range(0, (int)(sizeof kCreators / sizeof kCreators[0])),
                                          testing::Values(0, 16, 400, 1700)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& i) {
                           std::string n = kCreators[std::get<0>(i.param)].name;
                           // Test names may hold only letters, digits and underscores: "cut-in 2D"
                           // cut at 400 becomes cut_in_2D_after_400ms.
                           for (char& ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n + "_after_" + std::to_string(std::get<1>(i.param)) + "ms";
                         });

// 100 ms frames: step 0 at the start, 1 after a frame, 2 after three, 3 after four and after twenty.
class CutInEarlyDestroyTest : public ScreenEarlyDestroyTest {};
TEST_F(CutInEarlyDestroyTest, CutAtEachOfItsStepsItLeavesNothing) {
  // Ten runs of Check in one test, the longest ending at 2000 ms. The golden test also finds the
  // cut-in at step 3 after four such frames.
  for (int frames : {0, 1, 3, 4, 20})
    for (bool threeD : {true, false}) Check(Creator{"cut-in", threeD, StartCutIn}, frames * 100, 100);
}

}  // namespace

// The effect gallery's pages of the screen and strike pieces: the combination cut-in, the effect
// movie, the screen shatter of a picture and of the live screen, the staged spheres, the spiral,
// the sparkle, the shadow, dust cloud, impact flash and explosion field, comets, ribbons and the
// amulet throw, over the stage's middle (7, 1, -5) between the two units. The pages:
//   cutin   the combination cut-in of a pair of classes 5 and 2 (camera swing, then the still with
//           the bands and both portraits with after-images), at 150, 600, 900, 1300, 2000 ms;
//   movie   an effect movie of 30 frames at 15 per second drawn over the screen, at 16, 1000 ms;
//   shatter the screen shatter of a picture (colour bands under a grid), at 16, 250, 500, 1000 ms;
//   shatterlive  the live screen captured and shattered over the stage, at 16, 250, 500 ms.
//   rise, ball, flashsphere  the staged spheres: a blue dome rising at the enemy (50, 600 ms), a
//           red ball at the enemy's feet that swells and bursts into shards (100, 1000, 1700 ms),
//           a white flash sphere of 1600 ms (100, 200, 800 ms);
//   spiral  a funnel of light 2 wide and 3 deep between the units (100, 500 ms);
//   sparkle 64 lights circling the party member (100, 500 ms);
//   shadow  a ground shadow of 1000 ms drifting right (100, 600 ms);
//   dust    a dust cloud grown and turned every frame (100, 600 ms);
//   impact  the great impact flash of 3800 ms (200, 1000, 2500 ms);
//   explosion  an explosion field of 1000 ms between the units (300, 900 ms);
//   comet, ribbon  a comet and a ribbon flown up to the right for 800 ms (300, 700, 1300 ms);
//   amulet  the amulet throw of the party member to the left (1200, 2100 ms).
#include "battle/battle.h"
#include "battle/stage.h"
#include "core/task.h"
#include "effects/toolkit/fx.h"
#include "media/movie.h"
#include "media/sprite.h"
#include "testkit/avi.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"
#include "testkit/viewer/fx_gallery.h"

namespace {

// A combination technique's opening alone: its frame procedure hands every message to the cut-in.
EffectScript g_combo;
ISprite* g_comboUnits[2];
int ComboProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) g_combo.totalMs += ms, g_combo.stepMs += ms;
  return Fx_ComboCutIn(&g_combo, message, g_combo.stepMs);
}

int MovieProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) Fx_SetMovieDelta(ms);
  if (message == TASK_DRAW) Fx_DrawMovie(DD_GetBackBuffer());
  return 1;
}

// Pieces of a captured live screen, updated and drawn the way a technique does.
int ShatterPiecesProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) FxShatter_Update(ms);
  if (message == TASK_DRAW) FxShatter_Draw(1.0f);
  if (message == TASK_DESTROY) FxShatter_Release();
  return 1;
}

TaskSlot* g_dust = nullptr;
int DustProc(TaskSlot*, UINT message, DWORD ms) {
  if (message == TASK_UPDATE) Fx_MoveDustCloud(g_dust, 0.006f * ms, 0.002f * ms, -0.001f * ms);
  return 1;
}

int ExplosionProc(TaskSlot* task, UINT message, DWORD ms) {
  if (message == TASK_UPDATE && task->elapsed <= 1000) Fx_SpawnExplosion(1000, task->elapsed, ms, Vec3(7, 0, -5), 2);
  return 1;
}

// Flies the head by the record's velocity for 800 ms.
int FlyUp(TaskSlot* task, RibbonRecord* r, DWORD ms) {
  r->head += r->velocity * ((float)ms / 1000.0f);
  return task->elapsed < 800;
}

// Colour bands across, a grid of 40 pixels and a white frame: gaps and overlaps show.
void PaintPicture(IDDSurface* s) {
  const COLORREF bands[6] = {RGB(200, 40, 40), RGB(220, 160, 30), RGB(60, 170, 60), RGB(40, 120, 210),
                             RGB(120, 60, 190), RGB(40, 40, 40)};
  for (int i = 0; i < 6; ++i) {
    RECT r = {0, i * 80, 640, i * 80 + 80};
    s->Fill(&r, bands[i]);
  }
  for (int x = 0; x < 640; x += 40) {
    RECT r = {x, 0, x + 2, 480};
    s->Fill(&r, RGB(255, 255, 255));
  }
  for (int y = 0; y < 480; y += 40) {
    RECT r = {0, y, 640, y + 2};
    s->Fill(&r, RGB(255, 255, 255));
  }
}

}  // namespace

std::vector<FxGalleryPage> FxGalleryScreenPages() {
  return {
      {"cutin", [] {
         g_comboUnits[0] = g_BattleObject->units[0].sprite, g_comboUnits[1] = g_BattleObject->units[1].sprite;
         g_comboUnits[0]->user = 5, g_comboUnits[1]->user = 2;
         g_combo = EffectScript{};
         g_combo.targets = &g_comboUnits[1], g_combo.nTargets = 1;
         g_combo.casters = g_comboUnits, g_combo.nCasters = 2, g_combo.casterPair = 0x10000;
         TaskSlot* t = Task_Alloc();
         t->proc = ComboProc;
       }, {150, 600, 900, 1300, 2000}},
      {"movie", [] {
         testkit::AviOptions o;
         o.width = 160, o.height = 120, o.frames = 30, o.rate = 15;
         testkit::PutGameFile("movie/readme.txt", {});
         testkit::WriteAvi(testkit::GameDir() + "/movie/fxmovie.avi", o);
         AVI_Init();
         if (!Fx_OpenMovie("fxmovie")) std::fprintf(stderr, "the movie did not open\n");
         TaskSlot* t = Task_Alloc();
         t->proc = MovieProc;
       }, {16, 1000}},
      {"shatter", [] {
         IDDSurface* picture = nullptr;
         DD_CreateSurface(640, 480, 0, &picture);
         if (picture) PaintPicture(picture);
         FxShatter_Start(picture);  // copied into the shatter's texture
         SafeReleaseSurface(&picture);
       }, {16, 250, 500, 1000}},
      {"shatterlive", [] {
         DD_Flip(0);  // the stage as last shown
         FxShatter_CaptureScreen();
         TaskSlot* t = Task_Alloc();
         t->proc = ShatterPiecesProc;
       }, {16, 250, 500}},
      {"rise", [] { Fx_SpawnEffect06Rise(5, 0, -5, Vec3(0, 1, 0), 2); }, {50, 600}},
      {"ball", [] { Fx_SpawnEffect06BallAtUnit(g_BattleObject->units[1].sprite, 0); }, {100, 1000, 1700}},
      {"flashsphere", [] { Fx_SpawnFlashSphere(1600, 7, 1, -5, 0.4f, 0xFFFFFFFF, "effect02.bmp"); }, {100, 200, 800}},
      {"spiral", [] { Fx_SpawnEffect06Spiral(7, 2.5f, -5, 0, 1, 0, 2.0f, 3.0f, 0xFF80C0FF); }, {100, 500}},
      {"sparkle", [] { Fx_Sparkle(g_BattleObject->units[0].sprite); }, {100, 500}},
      {"shadow", [] { Fx_SpawnShadow(1000, Vec3(6, 0.05f, -5), Vec3(2, 0, 0), 0, 0, 0, 4.0f, 0xFF808080); }, {100, 600}},
      {"dust", [] {
         g_dust = Fx_SpawnDustCloud(7, 0.1f, -5, 6, 1, 6, 0.8f, 0.5f);
         TaskSlot* t = Task_Alloc();
         t->proc = DustProc;
       }, {100, 600}},
      {"impact", [] { Fx_SpawnImpactFlash(3800, 7, 0, -5); }, {200, 1000, 2500}},
      {"explosion", [] {
         TaskSlot* t = Task_Alloc();
         t->proc = ExplosionProc;
       }, {300, 900}},
      {"comet", [] { Fx_SpawnComet(Vec3(3, 1, -5), Vec3(6, 4, 0), 0, 0, 0, 0.6f, 1.5f, "effect06.bmp", FlyUp, nullptr); },
       {300, 700, 1300}},
      {"ribbon", [] { Fx_SpawnRibbon(Vec3(3, 1, -5), Vec3(6, 4, 0), 0, 1, 0, 0.6f, "effect06.bmp", FlyUp, nullptr); },
       {300, 700, 1300}},
      {"amulet", [] { Fx_AmuletThrowStart(g_BattleObject->units[0].sprite, Vec3(-1, 0, 0)); }, {1200, 2100}},
  };
}

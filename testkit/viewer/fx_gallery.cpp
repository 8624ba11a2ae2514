// The effect gallery: a page per piece of the effect toolkit played on the effect stage (the
// battle stage with two units), 16 ms frames, a fixed seed, so that a person can look at each
// piece at either depth and in either mode. It runs on the headless host and writes the frames
// each page names as PNG files.
//
//   quillon-fx-gallery [16|32] [2d|3d] PAGE OUTPUT-PREFIX
//
// The stage's files are written into the program folder (QUILLON_GAME_DIR) first. Pages:
//   flash   a red screen flash at alpha 128 over the stage (drawn in a task's draw message);
//   light   a light flash of 600 ms (rise 200) beside the units, at 100, 200 and 400 ms, with its
//           level drawn as a bar of its colour along the bottom (0 to 255 across);
//   move    a camera move of 1000 ms (curve 5) to a close view of the enemy, at 0, 500, 1000 ms;
//   jitter  a jitter move of 600 ms with amplitude 0.5, at 300 ms;
//   shake   a units shake of 400 ms with amplitude 1.5, at 100 ms; in 3D the camera shakes;
//   fade    a fade of the scene to (0.35, 0.35, 0.35) over 500 ms, at 250 and 500 ms;
//   model   the effect model "fxcube.bqm" (side 2, blue) over the middle of the stage, turning;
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
//   amulet  the amulet throw of the party member to the left (1200, 2100 ms);
//   trail, billboards, lightning, ring, sphere, grid, triangles
//           the effect primitives of each type (billboards in rows of blend presets 0 to 3 from
//           the top; lightning as columns of blits in 2D);
//   prims   all eight primitive types at once.
// The toolkit's ready-made parts have their pages in fx_gallery_parts.cpp; later pages of the
// technique effects come beside these.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/stage.h"
#include "core/app_globals.h"
#include "core/task.h"
#include "effects/toolkit/fx.h"
#include "platform/sys/files.h"
#include "media/movie.h"
#include "media/sprite.h"
#include "testkit/avi.h"
#include "testkit/game_files.h"
#include "testkit/effect_stage.h"
#include "testkit/prim_scenes.h"
#include "testkit/testdir.h"
#include "testkit/viewer/fx_gallery.h"

namespace testkit {
// The gallery's program folder stands where the tests keep theirs.
std::string GameDir() { return sys::ProgramFolderHost(); }
std::string TestDir() { return sys::ProgramFolderHost(); }
std::string ConfigDir() { return sys::ProgramFolderHost() + "/config"; }
}  // namespace testkit

namespace {

DWORD g_flashArgb = 0;
int FlashProc(TaskSlot*, UINT message, DWORD) {
  if (message == TASK_DRAW) Fx_ScreenFlash(g_flashArgb);
  return 1;
}

// The light flash's level as a bar along the bottom (the stage map shows no point lights).
int g_flashLight = -1;
int LightBarProc(TaskSlot*, UINT message, DWORD) {
  D3DLIGHT7 l = {};
  if (message != TASK_DRAW || g_flashLight < 0 || FAILED(D3D_GetLight((uint32_t)g_flashLight, &l))) return 1;
  BOOL on = FALSE;
  g_D3D->device->GetLightEnable((DWORD)g_flashLight, &on);
  RECT frame = {20, 440, 20 + 2 * 255 + 4, 464}, bar = {22, 442, 22 + (LONG)(2 * 255 * l.dcvDiffuse.r), 462};
  IDDSurface* back = DD_GetBackBuffer();
  back->Fill(&frame, RGB(255, 255, 255));
  RECT inner = {22, 442, 22 + 2 * 255, 462};
  back->Fill(&inner, RGB(0, 0, 0));
  if (on && bar.right > bar.left)
    back->Fill(&bar, RGB((int)(255 * l.dcvDiffuse.r), (int)(255 * l.dcvDiffuse.g), (int)(255 * l.dcvDiffuse.b)));
  return 1;
}

IEffectModel* g_model = nullptr;
int ModelProc(TaskSlot* task, UINT message, DWORD) {
  if (message == TASK_DRAW && g_model) g_model->Draw();
  if (message == TASK_UPDATE && g_model) {
    const Vec3 y(0, 1, 0), x(1, 0, 0);
    g_model->RotateAxis(&y, (float)task->elapsed / 400.0f);
    g_model->Rotate(1, &x, 0.4f);
  }
  return 1;
}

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

IDDSurface* g_picture = nullptr;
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

using Page = FxGalleryPage;

bool g_pageFailed = false;

}  // namespace

int main(int argc, char** argv) {
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  testkit::EffectStageOptions options;
  std::string pageName, prefix;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "16")) options.bits = 16;
    else if (!strcmp(argv[i], "32")) options.bits = 32;
    else if (!strcmp(argv[i], "2d")) options.threeD = false;
    else if (!strcmp(argv[i], "3d")) options.threeD = true;
    else if (pageName.empty()) pageName = argv[i];
    else prefix = argv[i];
  }
  static Vec3 kEnemy(5.0f, 1.0f, -5.0f);
  std::vector<Page> pages = {
      {"flash", [] {
         g_flashArgb = 0x80FF0000;
         TaskSlot* t = Task_Alloc();
         t->proc = FlashProc;
       }, {16}},
      {"light", [] {
         // The stage map switches light 0 as its own every frame; a stage light holds it here.
         D3DLIGHT7 stageLight = {};
         stageLight.dltType = D3DLIGHT_DIRECTIONAL;
         stageLight.dvDirection = {0.0f, -1.0f, 0.0f};
         int32_t index = 0;
         D3D_AddLight(&index, &stageLight);
         TaskSlot* flash = Fx_LightFlash(600, 200, 7.0f, 1.0f, -5.0f, 30.0f, 1.0f, 0.6f, 0.2f, 1.0f);
         if (flash) g_flashLight = reinterpret_cast<LightFlashRecord*>(flash->user)->light;
         TaskSlot* bar = Task_Alloc();
         bar->proc = LightBarProc;
       }, {100, 200, 400}},
      {"move", [] { FxCam_MoveTo(1000, &kEnemy, 1.2f, 0.35f, 20.0f, 5); }, {16, 500, 1000}},
      {"jitter", [] { FxCam_MoveJitter(600, 0.5f, &kEnemy, 1.1f, 0.4f, 30.0f, 2); }, {300}},
      {"shake", [] {
         static ISprite* units[2];
         units[0] = g_BattleObject->units[0].sprite, units[1] = g_BattleObject->units[1].sprite;
         FxCam_ShakeUnits(400, 1.5f, units, 2);
       }, {100}},
      {"fade", [] { FxScene_FadeColor(500, 0.35f, 0.35f, 0.35f); }, {250, 500}},
      {"model", [] {
         if (!Fx_CreateModel("fxcube.bqm", &g_model)) return;
         g_model->base.SetColor(0xFF4060FF);  // lit vertices: the colour of code 2
         g_model->SetPosition(7.0f, 3.0f, -5.0f);
         TaskSlot* t = Task_Alloc();
         t->proc = ModelProc;
       }, {16, 400}},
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
         DD_CreateSurface(640, 480, 0, &g_picture);
         if (g_picture) PaintPicture(g_picture);
         FxShatter_Start(g_picture);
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
  for (const std::string& name : testkit::PrimPageNames())
    pages.push_back({name.c_str(), [name] { g_pageFailed = !testkit::StartPrimPage(name); },
                     testkit::PrimPageShots(name)});
  for (Page& p : FxGalleryPartsPages()) pages.push_back(std::move(p));
  if (!prefix.empty())
    if (int rc = FxGalleryTechniquePage(options, pageName, prefix); rc >= 0) return rc;
  const Page* page = nullptr;
  for (const Page& p : pages)
    if (pageName == p.name) page = &p;
  if (!page || prefix.empty()) {
    std::fprintf(stderr, "usage: quillon-fx-gallery [16|32] [2d|3d] PAGE OUTPUT-PREFIX; pages:");
    for (const Page& p : pages) std::fprintf(stderr, " %s", p.name);
    for (const std::string& p : FxGalleryTechniquePageNames()) std::fprintf(stderr, " %s[:targets]", p.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  testkit::EffectStage stage;
  if (!stage.Open(options)) {
    std::fprintf(stderr, "the effect stage could not be opened\n");
    stage.Close();
    return 1;
  }
  stage.Run(160);  // the camera settles first
  page->start();
  if (g_pageFailed) std::fprintf(stderr, "the page's primitives could not all be made\n");
  DWORD t = 0;
  int failures = 0;
  for (DWORD shot : page->shots) {
    while (t < shot) {
      stage.Step(16);
      DD_Flip(0);  // shown, as the frame routine does: the screen captures read it
      t += 16;
    }
    char name[32];
    std::snprintf(name, sizeof name, "_%04u.png", (unsigned)shot);
    if (!stage.Dump(prefix + name)) ++failures;
  }
  if (g_model) g_model->Delete();
  SafeReleaseSurface(&g_picture);
  g_model = nullptr;
  stage.Close();
  return failures || g_pageFailed ? 1 : 0;
}

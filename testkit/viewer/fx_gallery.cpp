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
//   trail, billboards, lightning, ring, sphere, grid, triangles
//           the effect primitives of each type (billboards in rows of blend presets 0 to 3 from
//           the top; lightning as columns of blits in 2D);
//   prims   all eight primitive types at once.
// The toolkit's ready-made parts have their pages in fx_gallery_parts.cpp, the screen and strike
// pieces theirs in fx_gallery_screen.cpp; later pages of the technique effects come beside these.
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
  };
  for (const std::string& name : testkit::PrimPageNames())
    pages.push_back({name.c_str(), [name] { g_pageFailed = !testkit::StartPrimPage(name); },
                     testkit::PrimPageShots(name)});
  for (Page& p : FxGalleryPartsPages()) pages.push_back(std::move(p));
  for (Page& p : FxGalleryScreenPages()) pages.push_back(std::move(p));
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
  g_model = nullptr;
  stage.Close();
  return failures || g_pageFailed ? 1 : 0;
}

// One frame of the staff roll (a full strip and a fading picture), the town map (32 places,
// 7 faces, the clock, the plate) and a gallery page with a lit button, at 16 and 32 bits, each
// as a ratio to the empty frame routine of the same depth in the same run; and the build of
// every title page, as a ratio to that empty frame too. One rasteriser thread throughout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"
#include "platform/host/headless.h"
#include "scenario/gallery.h"
#include "scenario/staff_roll.h"
#include "scenario/title.h"
#include "testkit/screen_pictures.h"
#include "testkit/test_window.h"
#include "world/townmap.h"

namespace {

int s_Depth = 0;
double s_EmptyNs[33];  // the empty frame's time by depth

void Display(int bits) {
  static host::HeadlessHost host;
  if (!g_hWndMain) {
    char folder[] = "/tmp/quillon-bench-screens-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("QUILLON_GAME_DIR", folder, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    d3d::SetDefaultRenderThreads(1);
    g_hWndMain = testkit::OpenTestWindow(&host, 32);
    g_D3D = D3D_Init(g_hWndMain, nullptr);
    SetLogEnabled(0);
    const std::string dir = folder;
    if (!testkit::WriteTitlePictures(dir) || !testkit::WriteScreenSprites(dir) || !testkit::WriteMapPlate(dir) ||
        !testkit::WriteTownPicture(dir, "town") || !testkit::WriteEndingPictures(dir, 2) ||
        !testkit::WriteStaffText(dir, testkit::StaffText(testkit::StaffCredits())))
      std::abort();
  }
  if (s_Depth != bits) {
    ResetTitleState();
    EndStaffRoll();
    TownMap_Free();
    D3D_ChangeDisplayMode(0, 640, 480, static_cast<uint32_t>(bits), 1);
    s_Depth = bits;
  }
}

// Nanoseconds per Main_Frame (16) over the benchmark's loop.
template <class F>
double Frames(benchmark::State& state, F&& each) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    each();
    Main_Frame(16);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0;
}

void Ratio(benchmark::State& state, double ns) {
  const int bits = static_cast<int>(state.range(0));
  if (s_EmptyNs[bits] > 0) state.counters["x_empty"] = ns / s_EmptyNs[bits];
}

void BM_EmptyFrame(benchmark::State& state) {
  Display(static_cast<int>(state.range(0)));
  g_GameMode = MODE_NONE;
  s_EmptyNs[state.range(0)] = Frames(state, [] {});
}

void BM_StaffRollFrame(benchmark::State& state) {
  Display(static_cast<int>(state.range(0)));
  g_GameMode = MODE_ADVENTURE;
  StartStaffRoll(2);
  StaffRollOnMessage(g_hWndMain, STAFF_START_MESSAGE, 2, 0);
  // Picture 1 a second into its fade-in; the strip through the first headings and names. The
  // headless clock stands, so the position stays.
  g_StaffRoll->song = STAFF_LEAD_IN + g_StaffPictureTimes[1] + 1000;
  Ratio(state, Frames(state, [] {}));
  EndStaffRoll();
}

void BM_TownMapFrame(benchmark::State& state) {
  Display(static_cast<int>(state.range(0)));
  IDDSurface* town = nullptr;
  DD_LoadBitmap(ResolvePath(PATH_BMP, "town"), 0, &town);
  for (int i = 0; i < TOWNMAP_SYMBOL_MAX; ++i)
    TownMap_AddSymbol(40 + (i % 8) * 72, 60 + (i / 8) * 100, static_cast<int16_t>(i), i % 3 ? "*place" : "place");
  for (int n = 0; n < TOWNMAP_FACE_COUNT; ++n) TownMap_SetFace(static_cast<int16_t>(n), n * 4);
  g_ScriptVars[VAR_TIME] = 3;
  TownMap_Enter(town);
  if (town) town->Release();
  Main_Frame(16);
  TownMap_OnMessage(g_hWndMain, WM_MOUSEMOVE, 0, MAKELPARAM(40, 60));
  Ratio(state, Frames(state, [] {}));
  TownMap_Free();
  g_GameMode = MODE_NONE;
}

void BM_GalleryPageFrame(benchmark::State& state) {
  Display(static_cast<int>(state.range(0)));
  for (int i = 0; i < GALLERY_CG_PAGE; ++i) g_GalleryFlags.cgSeen[i] = 1;
  ResetTitleState();
  ShowTitlePage(TITLE_PAGE_CG);
  UpdateTitle(0);
  TitleOnMessage(g_hWndMain, WM_MOUSEMOVE, 0, MAKELPARAM(400, 400));  // next page lit
  Ratio(state, Frames(state, [] {}));
  ResetTitleState();
  g_GameMode = MODE_NONE;
}

void BM_BuildTitlePage(benchmark::State& state) {
  Display(32);
  for (int i = 0; i < GALLERY_CG_PAGE; ++i) g_GalleryFlags.cgSeen[i] = 1;
  for (int i = 0; i < 9; ++i) g_GalleryFlags.replaySeen[0][i] = 1;
  ResetTitleState();
  g_TitlePage = static_cast<int>(state.range(0));
  BuildTitleScreen();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!BuildTitleScreen()) state.SkipWithError("build failed");
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations() && s_EmptyNs[32] > 0)
    state.counters["x_empty"] = ns / static_cast<double>(state.iterations()) / s_EmptyNs[32];
  ResetTitleState();
}

}  // namespace

BENCHMARK(BM_EmptyFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaffRollFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TownMapFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GalleryPageFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTitlePage)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

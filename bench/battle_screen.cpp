// The busy battle's screen objects over the battle-shaped scene at 640 × 480 on the software
// device, 16 and 32 bits, one and four render threads: the scene alone and the scene with the
// overlay (12 shadows, the bottom panel with three status panels, 30 damage popups, the
// technique window with its note, the 300-star field) in one run; and the 2D path (500 stars
// by additive blits, subtractive shadows, the frozen panel, blitted panels and popups) beside a
// memcpy of the frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/screen_group.h"
#include "bench/raster_scene.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/sys/files.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "testkit/battle_screen.h"
#include "testkit/frame_bitmap.h"
#include "testkit/test_window.h"
#include "ui/frame.h"

namespace testkit {
std::string GameDir() { return sys::ProgramFolderHost(); }
}  // namespace testkit

namespace {

std::string Folder() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/quillon-bench-screen-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    setenv("QUILLON_GAME_DIR", tmpl, 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  return dir;
}

// One main window for the run: the window layer keeps its classes registered once.
host::HeadlessHost g_host;
HWND MainWindow() {
  static HWND window = nullptr;
  if (!window) {
    Folder();
    g_hInstance = reinterpret_cast<HINSTANCE>(1);
    window = testkit::OpenTestWindow(&g_host, 32);
    SetLogEnabled(0);
    Res_RegisterAll();
  }
  return window;
}

// The game's display at a depth with the screen's pictures, a small battle and its busy screen.
struct Rig {
  BattleObject* battle = nullptr;
  testkit::BusyScreen busy;
  rasterscene::BattleScene scene;
  bool ok = false;

  Rig(int bits, uint32_t threeD, int threads, bool withScene) {
    HWND window = MainWindow();
    const std::string dir = Folder();
    g_host.SetDesktopMode(1024, 768, bits);
    g_D3D = D3D_Init(window, nullptr);
    if (!g_D3D || D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1) < 0 || !g_D3D->device) return;
    d3d::SetRenderThreads(g_D3D->device, threads);
    g_hWndMain = window;
    if (!testkit::WriteBattleScreenFiles(dir) || !testkit::WriteFrameBitmap(dir)) return;
    battle = testkit::MakeScreenBattle(dir, threeD);
    if (!battle) return;
    IDDSurface* back = DD_GetBackBuffer();
    battle->frameSurface = back;
    testkit::BusyScreen_Camera();
    if (!testkit::BusyScreen_Build(&busy, threeD)) return;
    if (withScene) {
      if (!scene.Create(g_D3D->dd->directDraw, back->surface)) return;
      d3d::SetRenderThreads(scene.Device(), threads);
    }
    // The popups and stars under way, as in the middle of a turn.
    for (int i = 0; i < 30; ++i) testkit::BusyScreen_Update(&busy, 16);
    ok = true;
  }
  ~Rig() {
    scene.Release();
    testkit::BusyScreen_Free(&busy);
    testkit::FreeScreenBattle(battle);
    for (PtrArray* l = &g_ScreenGroup.lists[SCREEN_LIST_MENUS]; l->GetCount() > 0;)
      IMenu::Delete(static_cast<IMenu*>(l->Take(0)));
    for (PtrArray* l = &g_ScreenGroup.lists[SCREEN_LIST_FRAMES]; l->GetCount() > 0;)
      IFrame::Delete(static_cast<IFrame*>(l->Take(0)));
    g_ScreenGroup.Clear();
    g_ImageCache.Clear();
    for (IFrame*& f : g_FrameSlots) f = nullptr;
    if (g_FrameBitmap) g_FrameBitmap->Release();
    g_FrameBitmap = nullptr;
    g_hWndMain = nullptr;
    D3D_Term();
    g_D3D = nullptr;
  }
};

void Frames(benchmark::State& state) {
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// state.range(0): bits; range(1): render threads.
void Scene(benchmark::State& state) {
  Rig rig((int)state.range(0), 1, (int)state.range(1), true);
  if (!rig.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) rig.scene.Render(true);
  Frames(state);
}

void SceneWithOverlay(benchmark::State& state) {
  Rig rig((int)state.range(0), 1, (int)state.range(1), true);
  if (!rig.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  IDDSurface* back = DD_GetBackBuffer();
  for (auto _ : state) {
    rig.scene.Render(true);
    testkit::BusyScreen_Update(&rig.busy, 16);
    testkit::BusyScreen_Draw(&rig.busy, back, 16);
  }
  Frames(state);
}

// The overlay alone on a cleared frame, to see where its time goes.
void Overlay(benchmark::State& state) {
  Rig rig((int)state.range(0), 1, (int)state.range(1), false);
  if (!rig.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  IDDSurface* back = DD_GetBackBuffer();
  for (auto _ : state) {
    back->Fill(nullptr, 0x203040);
    testkit::BusyScreen_Update(&rig.busy, 16);
    testkit::BusyScreen_Draw(&rig.busy, back, 16);
  }
  Frames(state);
}

// The 2D path over a copied stage picture, beside the copy itself.
void Overlay2D(benchmark::State& state) {
  Rig rig((int)state.range(0), 0, 1, false);
  if (!rig.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  IDDSurface* back = DD_GetBackBuffer();
  back->Fill(nullptr, 0x406030);
  IDDSurface* stage = nullptr;
  if (FAILED(DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &stage)) || !stage) {
    state.SkipWithError("no stage surface");
    return;
  }
  stage->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT);
  for (auto _ : state) {
    back->BltFast(0, 0, stage, nullptr, DDBLTFAST_WAIT);
    testkit::BusyScreen_Update(&rig.busy, 16);
    testkit::BusyScreen_Draw(&rig.busy, back, 16);
  }
  stage->Release();
  Frames(state);
}

void FrameMemcpy(benchmark::State& state) {
  const size_t bytes = 640u * 480u * (size_t)state.range(0) / 8u;
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  Frames(state);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int bits : {16, 32})
    for (int threads : {1, 4}) b->Args({bits, threads});
}

BENCHMARK(Scene)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SceneWithOverlay)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Overlay)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Overlay2D)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameMemcpy)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Map rendering figures: IMap::Render of the 48 × 48 demo map with the field's states and camera
// (fov pi/16, distance 40, pitch 30 degrees) at 640 × 480, 16 and 32 bits, each water set-up, one
// and four threads, beside the battle-shaped scene of the rasteriser figures on the same target.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/raster_scene.h"
#include "core/files.h"
#include "media/d3d_state.h"
#include "testkit/test_window.h"
#include "bench/bench_folder.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"
#include "world/map.h"

namespace {

// Times frames of a loaded map, and of a fixed scene to set beside them. MapRender builds one
// Field per run, whose constructor opens the window, display, map and water texture, so that only
// Field::Frame falls inside the timed loop. The run's arguments give depth and thread count, while
// the captured enum value picks the texture and the two water flags that Frame hands to the map.
// BattleScene takes the same arguments but makes its own host and surfaces.
enum Water { kBump, kTwoLayers, kWaveOnly };

// The constructor returns early on failure with ok still false. The destructor runs even then, so
// its releases must cope with a half-made display.
struct Field {
  host::HeadlessHost host;
  IMap map;
  int reflect = 0, bump = 0;
  bool ok = false;

  Field(int bits, int threads, Water water) {
    bench::Folder();
    HWND window = testkit::OpenTestWindow(&host, bits);
    if (!testkit::PutWorldDemo() || !D3D_Init(window, nullptr) || D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1) != 0)
      return;
    g_D3D = D3D_State();
    d3d::SetRenderThreads(g_D3D->device, threads);
    if (!map.Load(ResolvePath(PATH_MAP, testkit::kDemoLargeMap), 1, 0.0f)) return;
    // The flags come out as reflect 1, bump 1 for kBump; 1, 0 for kTwoLayers; and 0, 0 for
    // kWaveOnly.
    reflect = water != kWaveOnly;
    bump = water == kBump;
    IDDSurface* t = nullptr;
    if (bump) D3D_LoadEnvBump(ResolvePath(PATH_TEXTURE, "wave01.bmp"), &t);
    else D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "wave02.bmp"), &t);
    map.SetWaterTexture(t);
    ok = t != nullptr;
  }
  ~Field() {
    map.Release();
    D3D_Term();
    g_D3D = nullptr;
    testkit::CloseTestWindow();
  }
  void Frame(float phase) {
    D3D_BeginScene();
    D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF304060u, 1.0f, 0);
    testkit::ApplyFieldStates();
    // Angles are in radians: 3.9269908 is 225 degrees and 0.5235988 is 30.
    testkit::SetFieldCamera(Vec3(27.5f, 0, -28.5f), 3.9269908f, 0.5235988f, 40.0f);
    map.SetWaterScroll(0, phase);
    map.SetWaterReflect(reflect);
    map.SetWaterBump(bump);
    map.Render(1.0f, 1);
    D3D_EndScene();
  }
};

void MapRender(benchmark::State& state, Water water) {
  Field f((int)state.range(0), (int)state.range(1), water);
  if (!f.ok) {
    state.SkipWithError("the demo map did not load");
    return;
  }
  float phase = 0;
  // The scroll moves before each frame, so the first is drawn at -0.0016 and the thousandth at
  // about -1.6.
  for (auto _ : state) f.Frame(phase -= 0.0016f);
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
// Four runs, each depth with each thread count. Real time is used because the calling thread's
// processor time leaves out work done on render threads.
BENCHMARK_CAPTURE(MapRender, bump, kBump)->ArgsProduct({{16, 32}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MapRender, two_layers, kTwoLayers)
    ->ArgsProduct({{16, 32}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(MapRender, wave_only, kWaveOnly)
    ->ArgsProduct({{16, 32}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The yardstick: the battle-shaped scene on a target of the same size and depth.
void BattleScene(benchmark::State& state) {
  host::HeadlessHost host;
  host::SetCurrent(&host);
  IDirectDraw7* dd = nullptr;
  DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr);
  dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_NORMAL);
  const PixelKind kind = state.range(0) == 16 ? PixelKind::RGB565 : PixelKind::XRGB8888;
  IDirectDrawSurface7* target =
      rasterscene::MakeSurface(dd, 640, 480, kind, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  IDirectDrawSurface7* z = rasterscene::MakeSurface(dd, 640, 480, PixelKind::Z16, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
  // Direct3D 7 picks up the depth buffer when a device is made on the target, so it is attached
  // before the scene is created.
  target->AddAttachedSurface(z);
  rasterscene::BattleScene scene;
  if (scene.Create(dd, target)) {
    d3d::SetRenderThreads(scene.Device(), (int)state.range(1));
    for (auto _ : state) scene.Render(true);
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  } else {
    state.SkipWithError("the scene was not created");
  }
  scene.Release();
  target->Release();
  z->Release();
  dd->Release();
  host::SetCurrent(nullptr);
}
BENCHMARK(BattleScene)->ArgsProduct({{16, 32}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace


BENCHMARK_MAIN();

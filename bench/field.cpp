// Field walk figures: whole frames of the game in mode 8 (Main_Frame on the headless host, the
// display set up as the start-up does) on the 48 × 48 demo map with reflecting water (bump or two
// layers), the party walking with its shadow, four markers, two cell sprites and the menu, at
// 640 × 480, 32 and 16 bits, one and four threads, each beside the battle-shaped scene measured
// in the same run; the frame without real-time rendering; and Field_Load of the map beside
// LoadFile of its bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "bench/game_display.h"
#include "bench/raster_scene.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/sys/heap.h"
#include "res/resources.h"
#include "scenario/scenario_calls.h"
#include "testkit/field_kit.h"
#include "testkit/frame_bitmap.h"
#include "testkit/test_window.h"
#include "bench/bench_folder.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "world/field.h"

namespace {

constexpr const char* kMapBody =
    " sys.FieldAddEvent 26 20 1 1\n sys.FieldAddEvent 22 26 2 1\n sys.FieldAddEvent 20 22 3 1\n"
    " sys.FieldAddEventEx 27 27 20 4\n sys.FieldCellSprite 23 23 \"bush\"\n sys.FieldCellSprite 25 21 \"bush\"\n";

// Frames of the battle-shaped scene per second on a target of the depth, for the ratio.
double BattleFps(int bits, int threads) {
  bench::SceneTarget t(bits);
  rasterscene::BattleScene scene;
  double fps = 0;
  if (scene.Create(t.dd, t.target)) {
    d3d::SetRenderThreads(scene.Device(), threads);
    scene.Render(true);
    const auto t0 = std::chrono::steady_clock::now();
    int n = 0;
    for (; n < 400; ++n) {
      scene.Render(true);
      if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(1500)) break;
    }
    fps = (n + 1) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  scene.Release();
  return fps;
}

struct FieldRun {
  host::HeadlessHost host;
  HWND window = nullptr;
  bool ok = false;
  int facing = 90;

  FieldRun(int bits, int threads, bool rendering, bool bump) {
    bench::Folder();
    static const bool kit = testkit::PutFieldKit("field", "demo_l", 24, 24, kMapBody);
    if (!bench::OpenGameDisplay(&host, &window, bits, threads) || !kit) return;
    if (!testkit::WriteFrameBitmap(testkit::GameDir())) return;
    g_NoRendering = !rendering;
    g_WaterReflect = 1;
    g_WaterBump = bump;
    g_FieldReso = 2;
    Pump();
    if (!ExecScript(ResolvePath(PATH_SCRIPT, "field"), "start")) return;
    for (int i = 0; i < 40 && (g_GameMode != MODE_FIELD || g_ScriptVars[testkit::kFieldVarMapLabel] == 0); ++i)
      Frame();
    for (int i = 0; i < 3; ++i) Frame();  // the menu comes with the first frame back in the field
    ok = g_GameMode == MODE_FIELD && g_FieldParty && g_FieldMenu;
  }
  ~FieldRun() {
    Field_Free(1);
    ResetScriptEngine();
    bench::CloseGameDisplay();
  }
  void Pump() { bench::PumpMessages(); }
  void Mouse(host::EventType type, int x, int y) {
    host::Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = host::kLeft;
    host.PushEvent(e);
  }
  // Keeps the party walking: pressed toward one side, then back when the walk stops.
  void KeepWalking() {
    if (g_FieldWalking) return;
    facing = facing == 90 ? 270 : 90;
    const int d = facing == 90 ? 120 : -120;
    Mouse(host::EventType::MouseUp, 320 + d, 240 + 120);
    Mouse(host::EventType::MouseMove, 320 + d, 240 + d);
    Mouse(host::EventType::MouseDown, 320 + d, 240 + d);
  }
  void Frame() { bench::GameFrame(&host); }
};

void FieldFrame(benchmark::State& state, bool rendering, bool bump) {
  const int bits = (int)state.range(0), threads = (int)state.range(1);
  // The yardstick is measured before and after, so that a machine whose load drifts during the
  // run weighs on both sides of the ratio alike.
  double battle = rendering ? BattleFps(bits, threads) : 0;
  {
    FieldRun f(bits, threads, rendering, bump);
    if (!f.ok) {
      state.SkipWithError("the field did not start");
      return;
    }
    for (auto _ : state) {
      f.KeepWalking();
      f.Frame();
    }
  }
  if (rendering) battle = (battle + BattleFps(bits, threads)) / 2;
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  if (battle > 0) {
    state.counters["battle_frames/s"] = battle;
    state.counters["x_battle"] =
        benchmark::Counter((double)state.iterations() / battle, benchmark::Counter::kIsRate);
  }
}
BENCHMARK_CAPTURE(FieldFrame, bump, true, true)->ArgsProduct({{32, 16}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FieldFrame, two_layers, true, false)
    ->ArgsProduct({{32, 16}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FieldFrame, rendering_off, false, false)
    ->ArgsProduct({{32}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Entering the map (load, textures, models, water, the party) beside reading its bytes.
void FieldLoad(benchmark::State& state, bool justBytes) {
  FieldRun f(32, 1, true, true);
  if (!f.ok) {
    state.SkipWithError("the field did not start");
    return;
  }
  Field_Free(1);
  for (auto _ : state) {
    if (justBytes) {
      DWORD size = 0;
      BYTE* b = LoadFile(ResolvePath(PATH_MAP, testkit::kDemoLargeMap), &size, 0);
      benchmark::DoNotOptimize(b);
      LocalFree(b);
    } else {
      if (!Field_Load(testkit::kDemoLargeMap, 24, 24)) state.SkipWithError("Field_Load failed");
      Field_Free(1);
    }
  }
}
BENCHMARK_CAPTURE(FieldLoad, field_load, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FieldLoad, load_file, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace


BENCHMARK_MAIN();

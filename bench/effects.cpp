// A busy effect frame made through the effect toolkit's creators (2,048 billboards in four
// textures, 8 trails of 129 points, 4 lightning strips, 2 spheres, about 60 smoke puffs: task
// update and draw passes and the sprites) over the battle-shaped scene without its billboards, at
// 640 × 480, 16 bits, on the software device as D3D_Init makes it, one and four render threads;
// and the battle-shaped scene itself in the same run. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/raster_scene.h"
#include "core/app_globals.h"
#include "core/log.h"
#include "core/task.h"
#include "effects/toolkit/fx.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/sys/files.h"
#include "testkit/effect_stage.h"
#include "testkit/prim_scenes.h"

namespace testkit {
std::string GameDir() { return sys::ProgramFolderHost(); }
std::string TestDir() { return sys::ProgramFolderHost(); }
std::string ConfigDir() { return sys::ProgramFolderHost() + "/config"; }
}  // namespace testkit

namespace {

void Folder() {
  static std::string dir;
  if (!dir.empty()) return;
  char tmpl[] = "/tmp/quillon-bench-effects-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir = tmpl;
  setenv("QUILLON_GAME_DIR", tmpl, 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

// The effect stage at 16 bits with the battle-shaped scene drawn by a device of its own into the
// same back buffer; with `effects` the scene has no billboards and the busy frame runs over it.
struct Rig {
  testkit::EffectStage stage;
  rasterscene::BattleScene scene;
  bool effects;
  bool ok = false;

  Rig(int threads, bool withEffects) : effects(withEffects) {
    Folder();
    g_hInstance = reinterpret_cast<HINSTANCE>(1);
    SetLogEnabled(0);
    testkit::EffectStageOptions o;
    o.bits = 16, o.threads = threads, o.sound = false;
    testkit::AddBusyFrameAssets(&o.assets);
    if (!stage.Open(o)) return;
    stage.Run(160);  // the stage's camera in place: the effects project through it
    scene.billboards = withEffects ? 0 : 2000;
    if (!scene.Create(g_D3D->dd->directDraw, DD_GetBackBuffer()->surface)) return;
    d3d::SetRenderThreads(scene.Device(), threads);
    if (withEffects) {
      if (!testkit::StartBusyEffectFrame()) return;
      for (int i = 0; i < 150; ++i) Frame();  // trails full, smoke at its steady count
    }
    // A look at the frame measured: QUILLON_BENCH_DUMP=prefix writes it as prefix_<threads>_<0|1>.png.
    if (const char* dump = getenv("QUILLON_BENCH_DUMP")) {
      Frame();
      stage.Dump(std::string(dump) + "_" + std::to_string(threads) + "_" + (withEffects ? "1" : "0") + ".png");
    }
    ok = true;
  }
  ~Rig() {
    scene.Release();
    stage.Close();
  }
  // One frame: the scene, then the effects' update and draw passes and the sprites.
  void Frame() {
    scene.Render(true);
    if (!effects) return;
    stage.host.AdvanceClock(16);
    D3D_BeginScene();
    Task_UpdateAll(16);
    UpdateAllSprites(16);
    Task_DrawAll();
    DrawAllSprites();
    D3D_EndScene();
    DrawAllSprites();
    d3d::FlushDevice(g_D3D->device);
  }
};

// state.range(0): render threads; range(1): 1 with the effect frame, 0 the scene alone.
void EffectFrame(benchmark::State& state) {
  Rig rig((int)state.range(0), state.range(1) != 0);
  if (!rig.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) rig.Frame();
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  if (rig.effects) {
    state.counters["billboards"] = (double)g_BillboardCount;
    int puffs = 0;
    for (const ISprite& s : g_SpritePool) puffs += Fx_OwnsSprite(&s) ? 1 : 0;
    state.counters["puffs"] = puffs;
  }
}
BENCHMARK(EffectFrame)->ArgsProduct({{1, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) time_[r.benchmark_name()] = r.GetAdjustedRealTime(), cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto t = [&](const std::string& n, bool cpu) {
      const auto& m = cpu ? cpu_ : time_;
      auto i = m.find(n);
      return i == m.end() ? 0.0 : i->second;
    };
    // Frame time of the first over the second; one thread compares processor time, which a busy
    // machine does not stretch.
    auto ratio = [&](const char* what, const std::string& a, const std::string& b, const char* target, bool cpu) {
      const double x = t(a, cpu), y = t(b, cpu);
      if (x > 0 && y > 0) printf("  %-52s %6.2f   (target %s)\n", what, x / y, target);
    };
    printf("\nFrame-time ratios of this run:\n");
    ratio("effect frame / battle scene, one thread", "EffectFrame/1/1/real_time", "EffectFrame/1/0/real_time", "<= 2.2", true);
    ratio("effect frame / battle scene, four threads", "EffectFrame/4/1/real_time", "EffectFrame/4/0/real_time", "<= 2.2", false);
    ratio("effect frame, one thread / four threads", "EffectFrame/1/1/real_time", "EffectFrame/4/1/real_time", ">= 1.8", false);
  }

 private:
  std::map<std::string, double> time_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

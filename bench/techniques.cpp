// The combination techniques played whole on the technique bench (3D, two casters, three
// targets, 16 ms frames, 640 × 480) at 16 and 32 bits on one and four render threads, every
// frame (update and draw passes, sprites, the stage) timed; the worst frame and the step it fell
// in are reported per technique beside the battle-shaped scene's frame of the same run, as a
// ratio. Ids whose table entry is still empty are skipped with a message.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "battle/effect_calls.h"
#include "bench/raster_scene.h"
#include "core/app_globals.h"
#include "core/log.h"
#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "platform/sys/files.h"
#include "testkit/effect_stage.h"
#include "testkit/technique_bench.h"

namespace testkit {
// Times two kinds of work and joins them in a closing table. Technique steps an effect frame by
// frame and stores its worst and mean frame in g_plays, while RatioReporter picks up the
// BattleScene times as the library reports them. Finalize then looks both up by bits and threads
// and divides one by the other. The join rests on text keys, so the Key format and the registered
// benchmark names must stay in step with the lookups. The testkit folder functions sit outside the
// unnamed namespace so that other sources can link to them.
std::string GameDir() { return sys::ProgramFolderHost(); }
std::string TestDir() { return sys::ProgramFolderHost(); }
std::string ConfigDir() { return sys::ProgramFolderHost() + "/config"; }
}  // namespace testkit

namespace {

const int kCombinations[] = {6, 7, 8, 16, 18, 19, 20};

// Makes the temporary folder on the first call and returns at once on later ones. The exit handler
// is registered after the static string is built, so it runs before that string is destroyed and
// can still read the path.
void Folder() {
  static std::string dir;
  if (!dir.empty()) return;
  char tmpl[] = "/tmp/quillon-bench-techniques-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir = tmpl;
  setenv("QUILLON_GAME_DIR", tmpl, 1);
  std::atexit([] {
    // With an error code, remove_all reports a failed deletion there instead of throwing during
    // exit.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

testkit::EffectStageOptions StageOptions(int bits, int threads) {
  Folder();
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  SetLogEnabled(0);
  testkit::EffectStageOptions o;
  o.bits = bits, o.threads = threads, o.threeD = true;
  return o;
}

// The steady clock's epoch is arbitrary, so only the difference of two readings has a meaning.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a whole play gave: the worst frame with its step, the mean.
struct Play {
  double worstMs = 0, meanMs = 0;
  DWORD worstStep = 0;
  int frames = 0;
};
std::map<std::string, Play> g_plays;
std::string Key(int id, int bits, int threads) {
  return std::to_string(id) + "/" + std::to_string(bits) + "/" + std::to_string(threads);
}

// state.range(0): effect id; range(1): bits; range(2): render threads. One play per iteration.
void Technique(benchmark::State& state) {
  const int id = (int)state.range(0);
  // Ids count from 1 and the table from 0: id 6 reads entry 5.
  if (!g_TechniqueEffectTable[id - 1].six) {
    state.SkipWithError(("effect id " + std::to_string(id) + " has no table entry yet").c_str());
    return;
  }
  testkit::TechniqueBench bench;
  testkit::TechniqueBenchOptions o;
  o.stage = StageOptions((int)state.range(1), (int)state.range(2));
  if (!bench.Open(o) || !bench.Place({1, 2}, {2, 3, 5})) {
    state.SkipWithError("the bench could not be opened");
    bench.Close();
    return;
  }
  Play play;
  for (auto _ : state) {
    play = Play();
    if (!bench.Start(id, 0, true)) {
      state.SkipWithError("the effect did not start");
      break;
    }
    double total = 0;
    // Ends when the effect's task is gone, or after 4,000 frames of 16 ms, 64 seconds of play, so
    // an effect that never finishes cannot hang the run.
    for (int i = 0; i < 4000 && bench.task; ++i) {
      // Read before the frame runs, since the frame may move the step on or end the task; the time
      // is thus booked to the step the frame began in.
      const DWORD step = bench.task->user ? reinterpret_cast<const EffectTiming*>(bench.task->user)->step : 0;
      const double t0 = NowMs();
      bench.Step(16);
      const double t = NowMs() - t0;
      total += t;
      ++play.frames;
      if (t > play.worstMs) play.worstMs = t, play.worstStep = step;
    }
    play.meanMs = play.frames ? total / play.frames : 0;
    // Inside the library's timed loop but outside the NowMs readings: the benchmark's own time
    // includes start and clean-up, the counters only the frames.
    bench.stage.EndBattle();
  }
  bench.Close();
  state.counters["worst_ms"] = play.worstMs;
  state.counters["worst_step"] = play.worstStep;
  state.counters["mean_ms"] = play.meanMs;
  state.counters["frames"] = play.frames;
  g_plays[Key(id, (int)state.range(1), (int)state.range(2))] = play;
}

// The battle-shaped scene over the effect stage's back buffer: range(0) bits, range(1) threads.
void BattleScene(benchmark::State& state) {
  testkit::EffectStage stage;
  rasterscene::BattleScene scene;
  // The order matters: the scene is created from the DirectDraw object and back buffer that are
  // read only after the stage has opened.
  if (!stage.Open(StageOptions((int)state.range(0), (int)state.range(1))) ||
      !scene.Create(g_D3D->dd->directDraw, DD_GetBackBuffer()->surface)) {
    state.SkipWithError("set-up failed");
    stage.Close();
    return;
  }
  d3d::SetRenderThreads(scene.Device(), (int)state.range(1));
  for (auto _ : state) scene.Render(true);
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  // The scene draws on the stage's back buffer, so it goes first.
  scene.Release();
  stage.Close();
}

void TechniqueArgs(benchmark::internal::Benchmark* b) {
  for (int id : kCombinations)
    for (int bits : {16, 32})
      for (int threads : {1, 4}) b->Args({id, bits, threads});
}
// Wall time counts the work of all render threads, and UseRealTime also adds the "/real_time"
// ending that Finalize searches for.
BENCHMARK(BattleScene)->ArgsProduct({{16, 32}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Technique)->Apply(TechniqueArgs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The adjusted time is in the benchmark's registered unit, milliseconds here, so it divides
    // directly into worstMs.
    for (const Run& r : runs)
      if (!r.error_occurred) scene_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("\nWorst frame of each combination technique / battle scene frame of this run (target <= 5 at 16 bits):\n");
    printf("  %-4s %-5s %-8s %10s %5s %10s %10s %7s\n", "id", "bits", "threads", "worst ms", "step", "mean ms",
           "scene ms", "ratio");
    for (int id : kCombinations)
      for (int bits : {16, 32})
        for (int threads : {1, 4}) {
          char sceneName[64];
          std::snprintf(sceneName, sizeof sceneName, "BattleScene/%d/%d/real_time", bits, threads);
          auto p = g_plays.find(Key(id, bits, threads));
          auto s = scene_.find(sceneName);
          if (p == g_plays.end()) {
            printf("  %-4d %-5d %-8d skipped\n", id, bits, threads);
            continue;
          }
          // A scene left out by a filter or failed gives 0, and the ratio then prints as 0.00
          // instead of dividing by zero; 12 ms over a 4 ms scene prints 3.00.
          const double scene = s == scene_.end() ? 0 : s->second;
          printf("  %-4d %-5d %-8d %10.2f %5u %10.2f %10.2f %7.2f\n", id, bits, threads, p->second.worstMs,
                 (unsigned)p->second.worstStep, p->second.meanMs, scene, scene > 0 ? p->second.worstMs / scene : 0.0);
        }
  }

 private:
  std::map<std::string, double> scene_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Whole battle frames: Main_Frame (16 ms) of the battle folder's battle at 640 × 480 on the
// software device, 16 and 32 bits, one and four render threads, standing in command input
// (three members and six enemies with shadows and ailment marks, the panel strip, three status
// panels, the command window, the order numbers) and in the middle of a turn (twelve popups, the
// hit display, motion gadgets); both also without real-time rendering. Beside them in the same
// run: the battle-shaped scene of the rasteriser and the empty frame routine (clear and flip).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "battle/battle_calls.h"
#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/perform.h"
#include "battle/screen/command_gadget.h"
#include "battle/turn.h"
#include "bench/bench_folder.h"
#include "bench/game_display.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/task.h"
#include "scenario/scenario_calls.h"
#include "testkit/battle_driver.h"
#include "testkit/battle_game.h"
#include "testkit/game_data.h"

namespace {

testkit::BattleGameSpec Spec() {
  testkit::BattleGameSpec spec;
  spec.players = {1, 2, 3};
  spec.party[2] = 3;
  for (int i = 0; i < 6; ++i) {
    EnemyRecord e = testkit::MakeEnemy(testkit::kEnemyRaces[i % 2]);
    e.x = (float)(i / 3) * -2.0f;
    e.z = (float)(i % 3 - 1) * 2.0f;
    e.status = (uint16_t)(i % 2 ? STATUS_POISON : STATUS_DEF_UP);
    spec.enemies.push_back(e);
  }
  return spec;
}

// The display as the start-up makes it, the battle folder's battle, or nothing (the empty
// frame routine).
struct BattleRun {
  host::HeadlessHost host;
  HWND window = nullptr;
  bool ok = false;
  bool midTurn = false;
  int frames = 0;

  BattleRun(int bits, int threads, bool rendering, bool battle, bool middle) : midTurn(middle) {
    bench::Folder();
    static const bool folder = testkit::WriteBattleGame(Spec());
    if (!bench::OpenGameDisplay(&host, &window, bits, threads) || !folder) return;
    g_NoRendering = !rendering;
    if (!battle) {
      g_GameMode = MODE_NONE;
      ok = true;
      return;
    }
    if (!ExecScript(ResolvePath(PATH_SCRIPT, "start"), "logo")) return;
    for (int i = 0; i < 3000 && !(g_BattleObject && g_BattleObject->mode == BATTLE_MODE_COMMAND); ++i) Frame();
    if (!g_BattleObject || g_BattleObject->mode != BATTLE_MODE_COMMAND) return;
    Frames(30);
    for (int i = g_BattleObject->sideCount[0]; i < g_BattleObject->unitCount; ++i) UnitShowAilments(GetBattleUnit(i));
    if (midTurn) {
      // The performance holds on a long wait while the turn's marks are on screen.
      while (ICommandGadget* w = testkit::TopCommandWindow()) w->Kill();
      ClearTurnCommands();
      ShowStatusPanels(0);
      ChangeBattleMode(BATTLE_MODE_PERFORM);
      FreeBattleModeData(BATTLE_MODE_COMMAND);
      NewWaitCommand(0x7fffffff);
      NextActionCommand(static_cast<PerformRunner*>(g_BattleObject->modeData[BATTLE_MODE_PERFORM]), TRUE);
      g_BattleObject->actions.SetTag(0);
      Marks();
    }
    ok = g_BattleObject && (midTurn ? g_BattleObject->mode == BATTLE_MODE_PERFORM : testkit::TopCommandWindow() != nullptr);
  }
  ~BattleRun() {
    TerminateBattle(0, 1);
    ReleaseBattleAtExit();
    ResetScriptEngine();
    Task_DestroyAll();
    g_NoRendering = 0;
    bench::CloseGameDisplay();
  }
  // Twelve popups on the enemies, the hit count, and each enemy's hit reaction; the popups live
  // 1500 ms and are renewed before they go.
  void Marks() {
    BattleObject* b = g_BattleObject;
    for (int i = b->sideCount[0]; i < b->unitCount; ++i) {
      BattleUnit* u = GetBattleUnit(i);
      ShowUnitPopups(u, 12 + i, 0x7FFFFFFF, 2, -1, -1);
      if (!u->motion) UnitHitReaction(u, 1, 1400, 0);
    }
    b->hitDisplay.AddNumber(12, 1);
  }
  void Frame() {
    bench::GameFrame(&host);
    if (midTurn && ++frames % 80 == 0) Marks();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
};

void Rate(benchmark::State& state) {
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BattleFrame(benchmark::State& state, bool rendering, bool middle) {
  const int bits = (int)state.range(0), threads = (int)state.range(1);
  BattleRun run(bits, threads, rendering, true, middle);
  if (!run.ok) {
    state.SkipWithError("the battle did not reach its frame");
    return;
  }
  for (auto _ : state) run.Frame();
  Rate(state);
  // For a look at what was measured: QUILLON_BENCH_DUMP names a folder for the last frames.
  if (const char* dir = getenv("QUILLON_BENCH_DUMP"))
    run.host.DumpFrame(std::string(dir) + "/" + (middle ? "mid_turn" : "command") + (rendering ? "" : "_2d") + "_" + std::to_string(bits) + "_" +
                       std::to_string(threads) + ".png");
}
BENCHMARK_CAPTURE(BattleFrame, command, true, false)->ArgsProduct({{32, 16}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BattleFrame, mid_turn, true, true)->ArgsProduct({{32, 16}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BattleFrame, command_2d, false, false)->ArgsProduct({{32, 16}, {1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BattleFrame, mid_turn_2d, false, true)->ArgsProduct({{32, 16}, {1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame routine with nothing to show: the clear, the empty scene and the flip.
void EmptyFrame(benchmark::State& state) {
  BattleRun run((int)state.range(0), 1, true, false, false);
  if (!run.ok) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) run.Frame();
  Rate(state);
}
BENCHMARK(EmptyFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rasteriser's battle-shaped scene on a target of the depth, the yardstick of the figures.
void BattleScene(benchmark::State& state) {
  bench::SceneTarget t((int)state.range(0));
  rasterscene::BattleScene scene;
  if (!scene.Create(t.dd, t.target)) {
    state.SkipWithError("no scene");
  } else {
    d3d::SetRenderThreads(scene.Device(), (int)state.range(1));
    for (auto _ : state) scene.Render(true);
    Rate(state);
  }
  scene.Release();
}
BENCHMARK(BattleScene)->ArgsProduct({{32, 16}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the figures the battle frame is judged by, from this run's own times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) {
        time_[r.benchmark_name()] = r.GetAdjustedRealTime();
        cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Figures of one thread compare the drawing thread's processor time, which a busy machine
    // does not stretch; the four-thread speed-ups compare wall-clock time.
    auto t = [&](const std::string& n, bool cpu = false) {
      const auto& m = cpu ? cpu_ : time_;
      auto i = m.find(n);
      return i == m.end() ? 0.0 : i->second;
    };
    auto name = [](const std::string& what, int bits, int threads) {
      return what + "/" + std::to_string(bits) + "/" + std::to_string(threads) + "/real_time";
    };
    printf("\nFigures of this run (times in ms per frame):\n");
    for (const char* what : {"command", "mid_turn"})
      for (int bits : {32, 16}) {
        const std::string frame = std::string("BattleFrame/") + what;
        const double cpu1 = t(name(frame, bits, 1), true), scene1 = t(name("BattleScene", bits, 1), true);
        const double one = t(name(frame, bits, 1)), four = t(name(frame, bits, 4));
        const double s1 = t(name("BattleScene", bits, 1)), s4 = t(name("BattleScene", bits, 4));
        if (cpu1 <= 0 || scene1 <= 0 || one <= 0 || four <= 0 || s1 <= 0 || s4 <= 0) continue;
        printf("  %-9s %2d bits: %6.1f fps on 1 thread (target 60), %5.2f x the scene;"
               " 4-thread speed-up %4.2f, %4.0f%% of the scene's %4.2f (target 67%%)\n",
               what, bits, 1000.0 / cpu1, scene1 / cpu1, one / four, 100.0 * (one / four) / (s1 / s4), s1 / s4);
      }
    for (const char* what : {"command_2d", "mid_turn_2d"})
      for (int bits : {32, 16}) {
        const double frame = t(name(std::string("BattleFrame/") + what, bits, 1), true);
        const double empty = t("EmptyFrame/" + std::to_string(bits) + "/real_time", true);
        if (frame > 0 && empty > 0)
          printf("  %-11s %2d bits: %6.1f fps, %5.2f x the empty frame routine (target <= 5)\n", what, bits,
                 1000.0 / frame, frame / empty);
      }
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

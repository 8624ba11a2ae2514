// The adventure screen's frame: Main_Frame (16) on the software device in game mode 1 with every
// surface slot live, two anti-aliased figures, a face, the window with a speaker, three lines
// with readings and the wait cursor, and each transition kind held half way, at 16 and 32 bits;
// beside the empty frame routine of the same run (mode 10), the floor the frame chases. And a
// four-line page laid out, in lines per second.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"
#include "platform/host/headless.h"
#include "platform/sys/text.h"
#include "scenario/adventure.h"
#include "scenario/script.h"
#include "testkit/adventure_pictures.h"
#include "testkit/script_asm.h"
#include "bench/bench_folder.h"
#include "testkit/testdir.h"

namespace {

int g_bits = 0;

const char* const kScene =
    "start:\n Background \"town\"\n StandNoFade \"girl\"\n StandNoFade \"+boy\"\n SaveBackground\n"
    " Speaker \"リサ\"\n Face \"girlface\"\n"
    " \"(今日/きょう)はいい(天気/てんき)ですね。(町/まち)の(広場/ひろば)へ(行/い)きましょう。あそこの(花/はな)が(咲/さ)いています。\"\n"
    " WaitClick\n";

void Prepare(int bits) {
  if (g_bits == bits) return;
  if (g_bits == 0) {
    const std::string folder = bench::GameFolder();
    static host::HeadlessHost host;
    host::SetCurrent(&host);
    g_hWndMain = Main_CreateWindow();
    g_D3D = D3D_Init(g_hWndMain, nullptr);
    if (!g_D3D) std::abort();
    SetLogEnabled(0);
    mkdir((folder + "/script").c_str(), 0700);
  } else {
    ResetScriptEngine();
    ReleaseAllSprites();
  }
  if (D3D_ChangeDisplayMode(0, 640, 480, static_cast<uint32_t>(bits), 1) < 0) std::abort();
  d3d::SetRenderThreads(g_D3D->device, 1);
  g_bits = bits;
  if (!testkit::PutAdventureFiles() || !testkit::PutScript("scene", kScene)) std::abort();
  g_StandAnti = 1;
  g_VisualFade = 1;
  g_GameMode = MODE_ADVENTURE;
  if (!ExecScript(ResolvePath(PATH_SCRIPT, "scene"), "start")) std::abort();
  for (int i = 0; i < 4; ++i) Main_Frame(16);
  if (!g_ClickWait || !g_KeptBackground || !g_MessageShade) std::abort();
  // The transition surfaces B and C live beside the others.
  if (!g_TransitionTo) DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_TransitionTo);
  if (!g_TransitionMix) DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_TransitionMix);
}

// Holds transition `kind` half way through 1 s for every frame.
void Hold(int kind) {
  if (kind == 0) {
    g_AdventureRedraw = 1;
    return;
  }
  if (g_TransitionKind != kind) {
    EndTransition();
    DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_TransitionTo);
    DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_TransitionMix);
    g_TransitionDuration = 1000;
    g_TransitionDirection = 0;
    BeginTransition(kind);
  }
  g_TransitionElapsed = 500 - 16;
  if (kind == 2)
    for (int y = 0; y < 480; ++y) g_TransitionRows[y] = 320 + 48;
}

void BM_EmptyFrame(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  g_GameMode = MODE_NONE;
  for (auto _ : state) Main_Frame(16);
  g_GameMode = MODE_ADVENTURE;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// Kind 0: the whole screen composed again (background, figures, window, face, text).
void BM_AdventureFrame(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  const int kind = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Hold(kind);
    Main_Frame(16);
    if (kind && g_TransitionKind != kind) state.SkipWithError("the transition ended");
  }
  EndTransition();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdventureFrame)
    ->ArgsProduct({{16, 32}, {0, 1, 2, 3, 4, 5, 6}})
    ->ArgNames({"bits", "kind"})
    ->Unit(benchmark::kMillisecond);

void BM_LayoutPage(benchmark::State& state) {
  Prepare(32);
  std::string page;
  sys::Utf8ToCp932("(今日/きょう)はいい(天気/てんき)ですね。(町/まち)の(広場/ひろば)へ(行/い)きましょう。"
                   "あそこの(花/はな)が(咲/さ)いています。(明日/あした)も(晴/は)れるといいですね。",
                   &page);
  page.push_back(0);
  int64_t lines = 0;
  for (auto _ : state) {
    g_MessagePos = -1;
    uint32_t position = 0;
    while (!LayoutMessageLine(g_MessageSurface, reinterpret_cast<const BYTE*>(page.data()),
                              static_cast<uint32_t>(page.size()), &position))
      ++lines;
    ++lines;
  }
  state.SetItemsProcessed(lines);
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

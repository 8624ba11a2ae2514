// Starting a script: ExecScript of a 1 MB script with 5,000 labels at its last label (the file
// loaded, the directory walked to its end), beside LoadFile of the same file, its floor. The
// wait cursor's sprite exists, as in a game, so that only the first start loads it.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/sys/heap.h"
#include "scenario/script.h"
#include "testkit/script_asm.h"
#include "testkit/sprite_demo.h"
#include "testkit/test_window.h"

namespace {

// Generates the script once, on the first call to ScriptPath, together with the folder, window and
// display it needs. Both benchmarks fetch that path before their timed loops, so neither measures
// the set-up. Each iteration undoes its own work, popping the script frame or freeing the loaded
// block, so nothing piles up from one to the next. The last label's name is spelled out in the
// first benchmark and must follow a change of this count.
constexpr int kLabels = 5000;

const std::string& ScriptPath() {
  static std::string path;
  if (!path.empty()) return path;
  char folder[] = "/tmp/quillon-bench-script-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  setenv("QUILLON_GAME_DIR", folder, 1);
  setenv("XDG_CONFIG_HOME", folder, 1);
  static host::HeadlessHost host;
  g_hWndMain = testkit::OpenTestWindow(&host, 32);
  DD_Init(g_hWndMain, nullptr);
  DD_ChangeDisplayMode(0, 640, 480, 32, 0);
  SetLogEnabled(0);
  mkdir((std::string(folder) + "/script").c_str(), 0700);
  mkdir((std::string(folder) + "/sprite").c_str(), 0700);
  testkit::SpriteWriter cursor;
  cursor.Image("dibo.bmp", 0).Frame({0, 1, 0, 0, 32, 32, 0, 0}).Anim("dibo", "s100p1");
  cursor.Picture("dibo.bmp", testkit::DemoBall());
  cursor.WriteAll(std::string(folder) + "/sprite", "dibo.spk");
  std::string source;
  const std::string text(190, 'x');
  // Each turn adds 7 characters of label line and 194 of text line, 201 in all, so 5,000 turns
  // give 1,005,000 characters of source.
  for (int i = 0; i < kLabels; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "L%04d:\n", i);
    source += label;
    source += " \"" + text + "\"\n";
  }
  const std::vector<uint8_t> bytes = testkit::Script(source);
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // benchmark loads it.
  std::ofstream(std::string(folder) + "/script/big.scr", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Copied into the string because ResolvePath reuses its ring of buffers; set last, it also marks
  // the set-up as done.
  path = ResolvePath(PATH_SCRIPT, "big");
  return path;
}

void BM_ExecScriptToLastLabel(benchmark::State& state) {
  const std::string& path = ScriptPath();
  uint32_t size = 0;
  for (auto _ : state) {
    if (!ExecScript(path.c_str(), "l4999")) state.SkipWithError("ExecScript failed");
    size = ScriptTop()->size;
    ScriptPopFrame();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ExecScriptToLastLabel)->Unit(benchmark::kMicrosecond);

void BM_LoadFileOfTheScript(benchmark::State& state) {
  const std::string& path = ScriptPath();
  DWORD size = 0;
  for (auto _ : state) {
    BYTE* data = LoadFile(path.c_str(), &size, 0);
    if (!data) state.SkipWithError("LoadFile failed");
    benchmark::DoNotOptimize(data);
    LocalFree(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_LoadFileOfTheScript)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Rasteriser figures at 640 × 480 on one, four, eight and all render threads: the battle-, field-
// and effect-shaped scenes, fill rate of full-screen bilinear additive quads, small triangles and
// DD_Flip beside a memcpy of the frame's bytes; with Mesa's llvmpipe drawing the battle scene and
// the fill through OpenGL when it is installed. Ratios of figures from this one run are printed at
// the end, and every scene reports the pixels the general pipeline drew (0 when all took spans).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/raster_scene.h"
#include "platform/host/headless.h"
#ifdef QN_PEER_OSMESA
#include "bench/raster_peer.h"
#endif

namespace {

const int kAll = d3d::MachineRenderThreads();

struct Rig {
  host::HeadlessHost host;
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* target = nullptr;
  IDirectDrawSurface7* z = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirect3DDevice7* dev = nullptr;
  IDirectDrawSurface7* tex = nullptr;

  Rig(PixelKind kind, int threads) {
    host::SetCurrent(&host);
    DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr);
    dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_NORMAL);
    target = rasterscene::MakeSurface(dd, 640, 480, kind, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    z = rasterscene::MakeSurface(dd, 640, 480, PixelKind::Z16, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    target->AddAttachedSurface(z);
    dd->QueryInterface(IID_IDirect3D7, (void**)&d3d);
    d3d->CreateDevice(IID_IDirect3DTnLHalDevice, target, &dev);
    d3d::SetRenderThreads(dev, threads);
    tex = rasterscene::MakeTexture(dd, 64, 64, PixelKind::ARGB4444, [](int x, int y) {
      return 0xC0000000u | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | 0x80;
    });
    rasterscene::GameStartStates(dev);
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    dev->SetTexture(0, tex);
  }
  ~Rig() {
    tex->Release();
    dev->Release();
    d3d->Release();
    target->Release();
    z->Release();
    dd->Release();
    host::SetCurrent(nullptr);
  }
};

void GeneralCounter(benchmark::State& state, uint64_t before) {
  state.counters["general px"] =
      benchmark::Counter((double)(d3d::GeneralPathPixels() - before) / (double)state.iterations());
}

// Full-screen bilinear additive quads (SRCALPHA/ONE, 4444 texels), four per frame.
void Fill(benchmark::State& state, PixelKind kind) {
  Rig rig(kind, (int)state.range(0));
  D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0x40FFFFFF, 0, 0, 0}, {640, 0, 0.5f, 1, 0x40FFFFFF, 0, 7.5f, 0},
                      {0, 480, 0.5f, 1, 0x40FFFFFF, 0, 0, 5.5f}, {640, 480, 0.5f, 1, 0x40FFFFFF, 0, 7.5f, 5.5f}};
  const uint64_t before = d3d::GeneralPathPixels();
  for (auto _ : state) {
    rig.dev->BeginScene();
    for (int k = 0; k < 4; ++k) rig.dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
    rig.dev->EndScene();
  }
  state.counters["pixels/s"] = benchmark::Counter(4 * 640.0 * 480 * state.iterations(), benchmark::Counter::kIsRate);
  GeneralCounter(state, before);
}
BENCHMARK_CAPTURE(Fill, rgb565, PixelKind::RGB565)->Arg(1)->Arg(4)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Fill, xrgb8888, PixelKind::XRGB8888)->Arg(1)->Arg(4)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The physical limit presentation chases: copying the frame's bytes.
void MemcpyFrame(benchmark::State& state, int bytesPerPixel) {
  std::vector<uint8_t> a(640 * 480 * (size_t)bytesPerPixel, 1), b(a.size());
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["pixels/s"] = benchmark::Counter(640.0 * 480 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(MemcpyFrame, bytes16, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MemcpyFrame, bytes32, 4)->Unit(benchmark::kMicrosecond);

// DD_Flip of a full-screen chain onto the headless host, which keeps the picture and hands it on
// when shown; Frame() is the host's conversion to what a window shows, once per frame.
void Flip(benchmark::State& state, int depth, bool show) {
  host::HeadlessHost host;
  host.SetDesktopMode(1024, 768, 32);
  host::SetCurrent(&host);
  IDirectDraw7* dd = nullptr;
  DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr);
  dd->SetCooperativeLevel(reinterpret_cast<HWND>(uintptr_t{1}), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  dd->SetDisplayMode(640, 480, depth, 0, 0);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  IDirectDrawSurface7* front = nullptr;
  dd->CreateSurface(&d, &front, nullptr);
  for (auto _ : state) {
    front->Flip(nullptr, DDFLIP_WAIT);
    if (show) benchmark::DoNotOptimize(host.LastFrame().bits);
  }
  state.counters["pixels/s"] = benchmark::Counter(640.0 * 480 * state.iterations(), benchmark::Counter::kIsRate);
  front->Release();
  dd->RestoreDisplayMode();
  dd->Release();
  host::SetCurrent(nullptr);
}
BENCHMARK_CAPTURE(Flip, bits16, 16, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Flip, bits32, 32, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Flip, bits16_shown, 16, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Flip, bits32_shown, 32, true)->Unit(benchmark::kMicrosecond);

// 10,000 bilinear additive right triangles of 8 pixels a side (32 pixels each).
void SmallTriangles(benchmark::State& state) {
  Rig rig(PixelKind::RGB565, (int)state.range(0));
  rasterscene::Lcg rng{7};
  std::vector<D3DTLVERTEX> v;
  for (int i = 0; i < 10000; ++i) {
    float x = rng.Unit() * 620, y = rng.Unit() * 460;
    D3DTLVERTEX t[3] = {{x, y, 0.5f, 1, 0xC0FFFFFF, 0, 0, 0}, {x + 8, y, 0.5f, 1, 0xC0FFFFFF, 0, 1, 0},
                        {x, y + 8, 0.5f, 1, 0xC0FFFFFF, 0, 0, 1}};
    v.insert(v.end(), t, t + 3);
  }
  const uint64_t before = d3d::GeneralPathPixels();
  for (auto _ : state) {
    rig.dev->BeginScene();
    rig.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v.data(), (DWORD)v.size(), 0);
    rig.dev->EndScene();
  }
  state.counters["triangles/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
  GeneralCounter(state, before);
}
BENCHMARK(SmallTriangles)->Arg(1)->Arg(4)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time of every thread of the process: on a shared machine, where wall-clock figures of
// many threads wait for cores, the work a frame costs on all threads together.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

template <class Scene>
void SceneFrames(benchmark::State& state) {
  Rig rig(PixelKind::RGB565, 1);
  Scene scene;
  scene.Create(rig.dd, rig.target);
  d3d::SetRenderThreads(scene.Device(), (int)state.range(0));
  const uint64_t before = d3d::GeneralPathPixels();
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) scene.Render();
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["all cpu ms"] = benchmark::Counter((ProcessCpuMs() - cpu0) / (double)state.iterations());
  GeneralCounter(state, before);
  scene.Release();
}
struct Battle : rasterscene::BattleScene {
  void Render() { rasterscene::BattleScene::Render(true); }
};
void BattleScene(benchmark::State& state) { SceneFrames<Battle>(state); }
void FieldScene(benchmark::State& state) { SceneFrames<rasterscene::FieldScene>(state); }
void EffectScene(benchmark::State& state) { SceneFrames<rasterscene::EffectScene>(state); }
BENCHMARK(BattleScene)->Arg(1)->Arg(4)->Arg(8)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FieldScene)->Arg(1)->Arg(4)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EffectScene)->Arg(1)->Arg(4)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QN_PEER_OSMESA
void PeerBattleScene(benchmark::State& state) {
  rasterpeer::Peer peer;
  if (!peer.Open()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  for (auto _ : state) peer.BattleFrame();
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
void PeerFill(benchmark::State& state) {
  rasterpeer::Peer peer;
  if (!peer.Open()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  for (auto _ : state) peer.FillFrame();
  state.counters["pixels/s"] = benchmark::Counter(4 * 640.0 * 480 * state.iterations(), benchmark::Counter::kIsRate);
}
// llvmpipe takes its thread count from LP_NUM_THREADS when the process starts: 0 draws on the
// calling thread (the one-core figures), unset one thread per core.
BENCHMARK(PeerBattleScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerFill)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Prints the ratios the figures are judged by, from this run's own times.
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
    // does not stretch; the others compare wall-clock time.
    auto t = [&](const std::string& n, bool cpu) {
      const auto& m = cpu ? cpu_ : time_;
      auto i = m.find(n);
      return i == m.end() ? 0.0 : i->second;
    };
    auto ratio = [&](const char* what, const std::string& a, const std::string& b, const char* target, bool cpu = false) {
      double x = t(a, cpu), y = t(b, cpu);
      if (x > 0 && y > 0) printf("  %-48s %6.2f   (target %s)\n", what, y / x, target);
    };
    const std::string all = "/" + std::to_string(kAll) + "/real_time";
    printf("\nRatios of this run (speed of the first over the second; DD_Flip rows are costs):\n");
    ratio("field scene / battle scene, one thread", "FieldScene/1/real_time", "BattleScene/1/real_time", ">= 0.8", true);
    ratio("battle scene, 8 threads / 1 thread", "BattleScene/8/real_time", "BattleScene/1/real_time", ">= 5");
    ratio("battle scene, all threads / 1 thread", "BattleScene" + all, "BattleScene/1/real_time", "-");
    ratio("effect scene / battle scene, one thread", "EffectScene/1/real_time", "BattleScene/1/real_time", "-", true);
    ratio("DD_Flip 16 bits, in memcpys of its bytes", "MemcpyFrame/bytes16", "Flip/bits16", "<= 3");
    ratio("DD_Flip 32 bits, in memcpys of its bytes", "MemcpyFrame/bytes32", "Flip/bits32", "<= 3");
    ratio("DD_Flip and show 16 bits, in memcpys", "MemcpyFrame/bytes16", "Flip/bits16_shown", "-");
    ratio("DD_Flip and show 32 bits, in memcpys", "MemcpyFrame/bytes32", "Flip/bits32_shown", "-");
    // The peer draws on the calling thread with LP_NUM_THREADS=0, on every core without it.
    const char* lp = getenv("LP_NUM_THREADS");
    if (lp && strcmp(lp, "0") == 0) {
      ratio("battle scene, one thread / llvmpipe, one", "BattleScene/1/real_time", "PeerBattleScene/real_time", ">= 1.5", true);
      ratio("fill 565, one thread / llvmpipe, one", "Fill/rgb565/1/real_time", "PeerFill/real_time", ">= 1.5", true);
    } else if (!lp) {
      ratio("battle scene, all threads / llvmpipe, all", "BattleScene" + all, "PeerBattleScene/real_time", ">= 1.0");
      ratio("fill 565, all threads / llvmpipe, all", "Fill/rgb565" + all, "PeerFill/real_time", ">= 1.0");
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

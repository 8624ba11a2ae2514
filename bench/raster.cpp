// Rasteriser figures: fill rate of full-screen textured, blended quads (16 and 32 bits, point and
// bilinear), triangle rate of many small textured triangles, and the battle-shaped scene at
// 640 × 480 on one and four threads, each beside a memcpy of the target's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/raster_scene.h"
#include "platform/host/headless.h"

namespace {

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
    tex = rasterscene::MakeTexture(dd, 64, 64, kind == PixelKind::RGB565 ? PixelKind::RGB565 : PixelKind::XRGB8888,
                                   [](int x, int y) { return 0xC0000000u | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | 0x80; });
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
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

void FillRate(benchmark::State& state, PixelKind kind, bool linear) {
  Rig rig(kind, 1);
  DWORD f = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
  rig.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, f);
  rig.dev->SetTextureStageState(0, D3DTSS_MINFILTER, f);
  D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xC0FFFFFF, 0, 0, 0}, {640, 0, 0.5f, 1, 0xC0FFFFFF, 0, 7.5f, 0},
                      {0, 480, 0.5f, 1, 0xC0FFFFFF, 0, 0, 5.5f}, {640, 480, 0.5f, 1, 0xC0FFFFFF, 0, 7.5f, 5.5f}};
  for (auto _ : state) {
    rig.dev->BeginScene();
    rig.dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
    rig.dev->EndScene();
  }
  state.counters["pixels/s"] = benchmark::Counter(640.0 * 480 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(FillRate, rgb565_point, PixelKind::RGB565, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FillRate, rgb565_bilinear, PixelKind::RGB565, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FillRate, xrgb8888_point, PixelKind::XRGB8888, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FillRate, xrgb8888_bilinear, PixelKind::XRGB8888, true)->Unit(benchmark::kMillisecond);

// The physical limit the fill rate chases: copying the target's bytes.
void MemcpyTarget(benchmark::State& state, int bytesPerPixel) {
  std::vector<uint8_t> a(640 * 480 * (size_t)bytesPerPixel, 1), b(a.size());
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["pixels/s"] = benchmark::Counter(640.0 * 480 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(MemcpyTarget, bytes16, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemcpyTarget, bytes32, 4)->Unit(benchmark::kMillisecond);

void TriangleRate(benchmark::State& state) {
  Rig rig(PixelKind::RGB565, 1);
  rig.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  rig.dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  rasterscene::Lcg rng{7};
  std::vector<D3DTLVERTEX> v;
  for (int i = 0; i < 10000; ++i) {  // right triangles of 8 pixels a side: 32 pixels each
    float x = rng.Unit() * 620, y = rng.Unit() * 460;
    D3DTLVERTEX t[3] = {{x, y, 0.5f, 1, 0xC0FFFFFF, 0, 0, 0}, {x + 8, y, 0.5f, 1, 0xC0FFFFFF, 0, 1, 0},
                        {x, y + 8, 0.5f, 1, 0xC0FFFFFF, 0, 0, 1}};
    v.insert(v.end(), t, t + 3);
  }
  for (auto _ : state) {
    rig.dev->BeginScene();
    rig.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v.data(), (DWORD)v.size(), 0);
    rig.dev->EndScene();
  }
  state.counters["triangles/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(TriangleRate)->Unit(benchmark::kMillisecond);

void BattleScene(benchmark::State& state) {
  Rig rig(PixelKind::RGB565, 1);
  rasterscene::BattleScene scene;
  scene.Create(rig.dd, rig.target);
  d3d::SetRenderThreads(scene.Device(), (int)state.range(0));
  for (auto _ : state) scene.Render(true);
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] =
      benchmark::Counter((double)scene.Triangles() * state.iterations(), benchmark::Counter::kIsRate);
  scene.Release();
}
BENCHMARK(BattleScene)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

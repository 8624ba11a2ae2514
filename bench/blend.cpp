// Full-screen 640 x 480 fills, blends and colour-keyed copies at 16 and 32 bits, on the plain
// loops and on the vector loops, each beside a memcpy of the same bytes; and the edge smoothing
// of a screen of staircase pictures, as smoothed pixels per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/surface.h"
#include "platform/host/headless.h"

namespace {

// Times whole-surface drawing operations on system-memory surfaces against a row-by-row memcpy of
// the same size. Each benchmark gets its surfaces from MakeSurface, which brings up one shared
// headless display on first use, and fills them with repeatable pixels. Run holds the common loop
// for the blends, fills and keyed copy, while the smoothing benchmark draws its own picture. The
// choice between plain and vector loops is global state in the surface code, so a benchmark sets
// it before its timed loop and turns it back to vector afterwards.
constexpr int kW = 640, kH = 480;

// The host must be current before DD_Init, and DD_Term runs while it still is; the member itself
// is destroyed only after the destructor body.
struct Display {
  host::HeadlessHost host;
  Display() {
    host::SetCurrent(&host);
    DD_Init(nullptr, nullptr);
  }
  ~Display() {
    DD_Term();
    host::SetCurrent(nullptr);
  }
};

Display& TheDisplay() {
  static Display d;
  return d;
}

// The caller owns the result and must Release it. Any depth other than 16 gives XRGB8888.
IDDSurface* MakeSurface(int bits, int w = kW, int h = kH) {
  TheDisplay();
  auto* s = new IDDSurface();
  DDSURFACEDESC2 d = ddraw::DescribeSurface(w, h, bits == 16 ? PixelKind::RGB565 : PixelKind::XRGB8888,
                                             DDSCAPS_SYSTEMMEMORY);
  s->CreateSurface(&d);
  return s;
}

// A fixed seed gives the same pixels on every run, so figures stay comparable. With holes, the
// zeroed blocks are 16 x 8 and move one block left per band: x 0 to 15 for rows 0 to 7, then x 48
// to 63 for rows 8 to 15.
void Noise(IDDSurface* s, uint32_t seed, bool holes) {
  PixelView v;
  ddraw::SurfacePixels(s->surface, &v);
  std::mt19937 rng(seed);
  const int bpp = PixelKind_Bytes(v.kind);
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      uint32_t p = rng();
      // Sprites: about a quarter of the pixels are the black key, in runs.
      if (holes && ((x / 16 + y / 8) % 4 == 0)) p = 0;
      std::memcpy(v.Row(y) + x * bpp, &p, (size_t)bpp);
    }
}

enum Kind { kAlpha, kAdd, kSub, kFillAdd, kFillSub, kKeyed };

void Run(benchmark::State& state, Kind kind) {
  const int bits = (int)state.range(0);
  const bool vector = state.range(1) != 0;
  IDDSurface* src = MakeSurface(bits);
  IDDSurface* dst = MakeSurface(bits);
  Noise(src, 1, kind == kKeyed || kind == kAlpha);
  Noise(dst, 2, false);
  // Key 0 matches the zeros Noise wrote, so these two kinds meet both skipped and drawn runs.
  if (kind == kKeyed || kind == kAlpha) src->SetColorKeyRGB(0);
  DD_SetVectorLoops(vector ? 1 : 0);
  if (vector && !HasMMX()) {
    state.SkipWithError("no vector loops on this build or processor");
    return;
  }
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwAlphaSrcConst = 100;
  for (auto _ : state) {
    switch (kind) {
      case kAlpha: dst->BltAlpha(0, 0, src, nullptr, &fx); break;
      case kAdd: dst->BltAdd(0, 0, src, nullptr, &fx); break;
      case kSub: dst->BltSub(0, 0, src, nullptr, &fx); break;
      case kFillAdd: dst->FillAdd(nullptr, RGB(9, 17, 33)); break;
      case kFillSub: dst->FillSub(nullptr, RGB(9, 17, 33)); break;
      case kKeyed: dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT); break;
    }
    benchmark::ClobberMemory();
  }
  // Items are pixels: 307,200 per pass at either depth, while the bytes double from 614,400 to
  // 1,228,800.
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.SetBytesProcessed(state.iterations() * kW * kH * (bits / 8));
  state.SetLabel(vector ? "vector" : "plain");
  DD_SetVectorLoops(1);
  src->Release();
  dst->Release();
}

void BM_BltAlpha(benchmark::State& s) { Run(s, kAlpha); }
void BM_BltAdd(benchmark::State& s) { Run(s, kAdd); }
void BM_BltSub(benchmark::State& s) { Run(s, kSub); }
void BM_FillAdd(benchmark::State& s) { Run(s, kFillAdd); }
void BM_FillSub(benchmark::State& s) { Run(s, kFillSub); }
void BM_BltFastKeyed(benchmark::State& s) { Run(s, kKeyed); }

// The physical limit: copying the same rows with memcpy.
void BM_Memcpy(benchmark::State& state) {
  const int bits = (int)state.range(0);
  IDDSurface* src = MakeSurface(bits);
  IDDSurface* dst = MakeSurface(bits);
  PixelView a, b;
  ddraw::SurfacePixels(src->surface, &a);
  ddraw::SurfacePixels(dst->surface, &b);
  const size_t row = (size_t)kW * (bits / 8);
  for (auto _ : state) {
    // Goes through Row for each line, since a surface's rows need not lie back to back.
    for (int y = 0; y < kH; ++y) std::memcpy(b.Row(y), a.Row(y), row);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.SetBytesProcessed(state.iterations() * kW * kH * (bits / 8));
  src->Release();
  dst->Release();
}

// A screen of staircase pictures: diamonds of several sizes on black, with their maps.
void BM_BltAnti(benchmark::State& state) {
  const int bits = (int)state.range(0);
  const bool vector = state.range(1) != 0;
  IDDSurface* pic = MakeSurface(bits);
  PixelView v;
  ddraw::SurfacePixels(pic->surface, &v);
  const int bpp = PixelKind_Bytes(v.kind);
  for (int y = 0; y < kH; ++y) std::memset(v.Row(y), 0, (size_t)kW * bpp);
  for (int cy = 40; cy < kH; cy += 80)
    for (int cx = 40; cx < kW; cx += 80) {
      // The radius runs from 12 to 36, below the 40-pixel half cell, so no shape leaves the
      // surface or touches its neighbour. The centre 40, 40 gives 12 + 80 % 25 = 17.
      const int r = 12 + (cx + cy) % 25;
      for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
          if (std::abs(x) * 2 + std::abs(y) <= r * 2) {
            // The constant keeps the low 16 bits non-zero too, so no shape pixel turns into the
            // black background at either depth.
            const uint32_t p = 0x00C08040u | (uint32_t)(x & 0xFF);
            std::memcpy(v.Row(cy + y) + (cx + x) * bpp, &p, (size_t)bpp);
          }
    }
  pic->CreateAntiMap();
  size_t coded = 0;
  for (uint32_t i = 0; i < pic->antiMapSize; ++i) {
    const uint8_t c = pic->antiMap[i];
    // The two bytes after 0x0F are not codes and must be stepped over: 0F 12 34 05 FF counts one
    // pixel, the 05.
    if (c == 0x0F) {
      i += 2;
    } else if (c != 0 && c != 0xFF) {
      ++coded;
    }
  }
  IDDSurface* dst = MakeSurface(bits);
  Noise(dst, 3, false);
  DD_SetVectorLoops(vector ? 1 : 0);
  for (auto _ : state) {
    dst->BltAnti(0, 0, pic, nullptr);
    benchmark::ClobberMemory();
  }
  // The rate counts only the coded pixels, not the whole screen, so it is not comparable with the
  // other benchmarks' items.
  state.SetItemsProcessed(state.iterations() * (int64_t)coded);
  state.SetLabel(std::string(vector ? "vector weights, " : "plain weights, ") + std::to_string(coded) + " smoothed pixels");
  DD_SetVectorLoops(1);
  pic->Release();
  dst->Release();
}

void Both(benchmark::internal::Benchmark* b) {
  // Yields four runs, 16/0, 16/1, 32/0 and 32/1, read back as range(0) for bits and range(1) for
  // vector loops.
  for (int bits : {16, 32})
    for (int vec : {0, 1}) b->Args({bits, vec});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_BltAlpha)->Apply(Both);
BENCHMARK(BM_BltAdd)->Apply(Both);
BENCHMARK(BM_BltSub)->Apply(Both);
BENCHMARK(BM_FillAdd)->Apply(Both);
BENCHMARK(BM_FillSub)->Apply(Both);
BENCHMARK(BM_BltFastKeyed)->Apply(Both);
BENCHMARK(BM_Memcpy)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BltAnti)->Apply(Both);

BENCHMARK_MAIN();

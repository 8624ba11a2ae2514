// Sprite drawing: 256 sprites of 64 x 64 pixels drawn per frame onto the 640 x 480 back buffer,
// in two dimensions with each blend kind and as Direct3D quads, at 16 and 32 bits, beside a
// memcpy of the same bytes. The "sprites" counter is sprites drawn per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "testkit/sprite_writer.h"

namespace {

constexpr int kSprites = 256;
constexpr int kSize = 64;

host::HeadlessHost* g_host;
int g_bits;

testkit::SpritePicture Ball() {
  testkit::SpritePicture p;
  p.width = p.height = kSize;
  p.pixels.assign(kSize * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double dx = x + 0.5 - 32, dy = y + 0.5 - 32, r = std::sqrt(dx * dx + dy * dy);
      if (r > 30) continue;
      int v = (int)(60 + 190 * (1 - r / 32));
      p.pixels[(size_t)(y * kSize + x)] = (uint32_t)(v << 16 | (v / 2) << 8 | (255 - v));
    }
  return p;
}

// The display at a depth, and the five sprite files of one picture (kinds 0 to 4), made once.
void Open(int bits) {
  if (g_host && g_bits == bits) return;
  if (!g_host) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/quillon-bench-sprite";
    std::filesystem::create_directories(dir + "/sprite");
    setenv("QUILLON_GAME_DIR", dir.c_str(), 1);
    g_host = new host::HeadlessHost();
    host::SetCurrent(g_host);
    ResetFileState();
    for (int kind = 0; kind <= 4; ++kind) {
      for (bool world : {false, true}) {
        std::string n = std::to_string(kind);
        testkit::SpriteWriter w(world);
        w.Image("ball" + n + ".bmp", (uint32_t)kind).Frame({0, 1, 0, 0, kSize, kSize, -32, -32});
        w.Anim("SHOW", "p1").Picture("ball" + n + ".bmp", Ball());
        w.WriteAll(dir + "/sprite", "ball" + n + (world ? ".spx" : ".spk"));
      }
    }
  } else {
    ReleaseAllSprites();
    D3D_Term();
    g_D3D = nullptr;
  }
  g_bits = bits;
  g_host->SetDesktopMode(1024, 768, bits);
  win::ResetForTests();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "sprite-bench";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "sprite-bench", "Sprites", WS_POPUP, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  g_D3D = D3D_Init(window, nullptr);
  D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1);
  d3d::SetRenderThreads(g_D3D->device, 1);
}

// 256 instances of one kind's file, spread over the screen on a 16 x 16 grid; world sprites
// stand on a grid at depth 10 that projects onto the same screen area.
void Place(int kind, int override_, bool world = false) {
  ReleaseAllSprites();
  std::string name = "ball" + std::to_string(kind) + (world ? ".spx" : ".spk");
  for (int i = 0; i < kSprites; ++i) {
    ISprite* s = LoadSprite(name.c_str(), 1);
    if (!s) return;
    s->SetAnimation("SHOW", 0x09, 0);
    s->SetBlendMode((DWORD)override_);
    s->SetAlpha(160);
    s->SetScreenPos(20 + (i % 16) * 40, 20 + (i / 16) * 29, (float)(i % 7));
    s->SetPos(-12.5f + (i % 16) * (25.0f / 15), 9.2f - (i / 16) * (18.4f / 15), 10.0f + (float)(i % 7) * 0.01f);
    s->SetVisible(1);
  }
}

void BM_Sprites2D(benchmark::State& state) {
  Open((int)state.range(0));
  int kind = (int)state.range(1);
  // Kind 4 drawn with its edge map needs override 4; the others use the image's own kind.
  Place(kind, kind == 4 ? 4 : 0);
  if (kind == 4) {
    IDDSurface* s = g_SpritePool[0].file->images[0]->surface;
    if (s && !s->GetAntiMap()) s->CreateAntiMap();
  }
  for (auto _ : state) {
    ClearSpriteDrawnFlags();
    DrawAllSprites();
    benchmark::ClobberMemory();
  }
  state.counters["sprites"] =
      benchmark::Counter((double)state.iterations() * kSprites, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(g_bits) + " bits, kind " + std::to_string(kind));
}
BENCHMARK(BM_Sprites2D)->ArgsProduct({{16, 32}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);

// The same sprites as world sprites drawn as Direct3D quads inside the scene (one thread).
void BM_SpritesQuads(benchmark::State& state) {
  Open((int)state.range(0));
  int kind = (int)state.range(1);
  Place(kind, 0, true);
  for (auto _ : state) {
    ClearSpriteDrawnFlags();
    D3D_BeginScene();
    DrawAllSprites();
    D3D_EndScene();
    benchmark::ClobberMemory();
  }
  state.counters["sprites"] =
      benchmark::Counter((double)state.iterations() * kSprites, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(g_bits) + " bits, kind " + std::to_string(kind));
}
BENCHMARK(BM_SpritesQuads)->ArgsProduct({{16, 32}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

// The bytes of 256 sprites copied with memcpy: the ceiling the blits chase.
void BM_MemcpySpriteBytes(benchmark::State& state) {
  int bytes = (int)state.range(0) / 8;
  std::vector<uint8_t> src((size_t)kSize * kSize * bytes), dst(src.size());
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      for (int y = 0; y < kSize; ++y)
        std::memcpy(dst.data() + (size_t)y * kSize * bytes, src.data() + (size_t)y * kSize * bytes,
                    (size_t)kSize * bytes);
      benchmark::ClobberMemory();
    }
  }
  state.counters["sprites"] =
      benchmark::Counter((double)state.iterations() * kSprites, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpySpriteBytes)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

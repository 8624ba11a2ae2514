// The software mixer: 64 playing buffers (half of them placed in 3D) mixed into one second of
// 44.1 kHz stereo output, beside a plain copy of the same number of output bytes. The
// "realtime" counter is seconds of sound mixed per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dsound/mixer.h"

namespace {

constexpr int kFrames = dsmix::kOutputRate;  // one second

struct Scene {
  dsmix::Mixer mixer{nullptr};
  std::vector<std::unique_ptr<dsmix::Voice>> voices;

  Scene() {
    mixer.listener.position = {0, 0, 0};
    for (int i = 0; i < 64; ++i) {
      auto v = std::make_unique<dsmix::Voice>();
      const int channels = i % 4 == 0 ? 2 : 1;
      const int rate = i % 3 == 0 ? 22050 : 44100;
      v->format.wFormatTag = WAVE_FORMAT_PCM;
      v->format.nChannels = (WORD)channels;
      v->format.nSamplesPerSec = (DWORD)rate;
      v->format.wBitsPerSample = 16;
      v->format.nBlockAlign = (WORD)(channels * 2);
      v->frames = (uint32_t)rate / 2;  // half a second, looped
      v->data = std::make_shared<std::vector<uint8_t>>((size_t)v->frames * v->format.nBlockAlign);
      for (uint32_t f = 0; f < v->frames * (uint32_t)channels; ++f) {
        int16_t s = (int16_t)(3000 * std::sin(f * (0.01 + i * 0.001)));
        std::memcpy(v->data->data() + f * 2, &s, 2);
      }
      v->frequency = (DWORD)rate + (DWORD)(i * 37);  // not an exact ratio: resampling
      v->volume = -100 * (i % 10);
      v->pan = (i % 7 - 3) * 500;
      v->playing = v->looping = true;
      v->is3D = i % 2 == 1;
      v->params.position = {(float)(i % 8) - 4.0f, 0.5f, (float)(i / 8) + 1.0f};
      v->params.velocity = {0.1f, 0, -0.2f};
      v->params.minDistance = 2.0f;
      mixer.Add(v.get());
      voices.push_back(std::move(v));
    }
  }
};

void BM_Mix64Buffers(benchmark::State& state) {
  Scene scene;
  std::vector<int16_t> out((size_t)kFrames * 2);
  for (auto _ : state) {
    scene.mixer.Mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix64Buffers)->Unit(benchmark::kMillisecond);

void BM_CopyOutputBytes(benchmark::State& state) {
  std::vector<int16_t> src((size_t)kFrames * 2, 7), dst((size_t)kFrames * 2);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size() * sizeof(int16_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyOutputBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The software mixer behind our DirectSound: voice state, gain and 3D math, and the mix loop.
// Internal to platform/dsound (the bench and the tests use it directly).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/wavefmt.h"
#include "platform/host/host.h"

namespace dsmix {

constexpr int kOutputRate = 44100;

struct Vec {
  float x = 0, y = 0, z = 0;
};

struct Params3D {
  Vec position, velocity;
  float minDistance = 1.0f, maxDistance = 1.0e9f;
};

struct Listener3D {
  Vec position, velocity;
  Vec front{0, 0, 1}, top{0, 1, 0};
  float distanceFactor = 1.0f, rolloffFactor = 1.0f, dopplerFactor = 1.0f;
};

struct Gains {
  float left = 1, right = 1;
  double pitch = 1.0;  // frequency multiplier (Doppler)
};

// Attenuation in hundredths of a decibel to a linear factor; -10000 and below are silence.
float AttenuationToGain(int32_t hundredths);
// Volume and pan of a flat buffer: pan attenuates the opposite side only.
Gains Gains2D(int32_t volume, int32_t pan);
// A 3D source around the listener: distance gain min / (min + rolloff (d - min)) with d kept
// within [min, max], equal-power pan from the side the source is on, Doppler pitch in 0.5 - 2.
Gains Gains3D(int32_t volume, const Params3D& source, const Listener3D& listener);

// One secondary buffer as the mixer sees it.
struct Voice {
  std::shared_ptr<std::vector<uint8_t>> data;  // shared by duplicates
  WAVEFORMATEX format{};
  uint32_t frames = 0;  // data size / block align
  uint32_t flags = 0;
  bool is3D = false;
  bool playing = false, looping = false;
  uint64_t position = 0;  // frames, 32.32 fixed point
  int32_t volume = 0, pan = 0;
  uint32_t frequency = 0;  // current playback rate
  Params3D params, pending;
  bool pendingSet = false;
};

class Mixer {
 public:
  explicit Mixer(host::Host* h) : host_(h) {}
  // Everything below runs with Lock held.
  void Lock() {
    if (host_) host_->LockAudio();
    mu_.lock();
  }
  void Unlock() {
    mu_.unlock();
    if (host_) host_->UnlockAudio();
  }
  host::Host* Host() const { return host_; }

  void Add(Voice* v) { voices_.push_back(v); }
  void Remove(Voice* v);
  const std::vector<Voice*>& Voices() const { return voices_; }

  Listener3D listener, listenerPending;
  bool listenerPendingSet = false;
  int32_t masterVolume = 0;
  uint64_t mixedFrames = 0;

  // Applies every deferred 3D setting.
  void CommitDeferred();
  // Mixes `frames` output frames into `out` (interleaved stereo) and advances every voice.
  void Mix(int16_t* out, int frames);
  // The host's audio callback: takes the mixer's own lock around Mix.
  static void Callback(void* user, int16_t* out, int frames);

 private:
  host::Host* host_;
  std::mutex mu_;
  std::vector<Voice*> voices_;
  std::vector<float> accum_;
};

// Mixes one voice into `accum` (interleaved stereo floats) and moves its cursor; stops a
// one-shot at its end. Exposed for the benchmark.
void MixVoice(Voice& v, const Listener3D& listener, float* accum, int frames);

}  // namespace dsmix

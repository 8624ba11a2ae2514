/*
 * Mixes playing voices into blocks of interleaved stereo 16-bit samples. Callback takes the
 * mixer's lock and runs Mix, which clears a float accumulator, lets the voices add to it, then
 * applies the master volume and saturates. MixVoice works out gains and pitch from a voice's 2D or
 * 3D settings, turns them into a 32.32 fixed-point step and moves the voice's cursor. Deferred 3D
 * settings stay out of the mix until CommitDeferred copies them over the live ones.
 */
#include "platform/dsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsmix {

namespace {

constexpr double kSpeedOfSound = 343.3;  // metres per second
constexpr float kHalfSqrt2 = 0.70710678f;

float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

bool Finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// -600 gives 10^-0.3, about 0.5; -10000 and below is cut to exact silence, which MixVoice's silent
// path relies on.
float AttenuationToGain(int32_t hundredths) {
  if (hundredths <= -10000) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  return (float)std::pow(10.0, hundredths / 2000.0);
}

// Pan only attenuates the opposite side: pan 1000 leaves right at v and scales left by about 0.32.
Gains Gains2D(int32_t volume, int32_t pan) {
  Gains g;
  float v = AttenuationToGain(volume);
  g.left = v * (pan > 0 ? AttenuationToGain(-pan) : 1.0f);
  g.right = v * (pan < 0 ? AttenuationToGain(pan) : 1.0f);
  return g;
}

Gains Gains3D(int32_t volume, const Params3D& s, const Listener3D& l) {
  Gains g;
  float v = AttenuationToGain(volume);
  if (!Finite(s.position) || !Finite(l.position)) {
    g.left = g.right = v * kHalfSqrt2;
    return g;
  }
  Vec rel = Sub(s.position, l.position);
  float d = Length(rel);
  // std::clamp needs its low bound not above its high one, so a maximum below the minimum is
  // raised to it.
  float minD = s.minDistance, maxD = std::max(s.maxDistance, s.minDistance);
  float dc = std::clamp(d, minD, maxD);
  // With minimum 1 and rolloff 1, distance 4 gives 1 / (1 + 3) = 0.25. Past the maximum distance
  // the gain stops falling.
  float dist = minD / (minD + l.rolloffFactor * (dc - minD));
  // The negated test also catches NaN, such as 0/0 when the minimum distance is 0.
  if (!(dist >= 0.0f && dist <= 1.0f)) dist = dc > minD ? 0.0f : 1.0f;

  float left = kHalfSqrt2, right = kHalfSqrt2;
  if (d > 1e-6f) {
    // Top (0,1,0) and front (0,0,1) give (1,0,0), so positive x is to the right.
    Vec right3 = Cross(l.top, l.front);
    float rl = Length(right3);
    if (rl > 1e-12f && std::isfinite(rl)) {
      float side = std::clamp(Dot(rel, right3) / (rl * d), -1.0f, 1.0f);
      // Constant-power pan: side -1 gives angle 0 (left only), 0 gives 0.707 on both sides, 1
      // gives right only.
      double theta = (side + 1.0) * (M_PI / 4.0);
      left = (float)std::cos(theta);
      right = (float)std::sin(theta);
    }
  }
  g.left = v * dist * left;
  g.right = v * dist * right;

  g.pitch = 1.0;
  if (l.dopplerFactor > 0.0f && d > 1e-6f && Finite(s.velocity) && Finite(l.velocity)) {
    Vec dir{rel.x / d, rel.y / d, rel.z / d};  // listener towards source
    double df = l.distanceFactor, D = l.dopplerFactor;
    double away = Dot(s.velocity, dir) * df;     // source moving away from the listener
    double toward = Dot(l.velocity, dir) * df;   // listener moving towards the source
    double num = kSpeedOfSound + D * toward, den = kSpeedOfSound + D * away;
    // A source approaching at the speed of sound or faster would make the denominator zero or
    // negative, so the pitch is pinned to its upper limit.
    double p = den <= 0.0 ? 2.0 : (num <= 0.0 ? 0.5 : num / den);
    g.pitch = std::clamp(p, 0.5, 2.0);
  }
  return g;
}

void Mixer::Remove(Voice* v) { voices_.erase(std::remove(voices_.begin(), voices_.end(), v), voices_.end()); }

// Whole parameter sets are copied, so a pending set must also hold the values that were not
// changed.
void Mixer::CommitDeferred() {
  if (listenerPendingSet) {
    listener = listenerPending;
    listenerPendingSet = false;
  }
  for (Voice* v : voices_) {
    if (v->pendingSet) {
      v->params = v->pending;
      v->pendingSet = false;
    }
  }
}

namespace {

inline float ReadSample16(const uint8_t* p) {
  int16_t s;
  std::memcpy(&s, p, 2);
  return (float)s;
}
// Unsigned 8-bit is centred on 128: 0 becomes -32768 and 255 becomes 32512.
inline float ReadSample8(const uint8_t* p) { return ((float)*p - 128.0f) * 256.0f; }

// Frame `i` of the voice as left/right floats at 16-bit scale.
template <int Bits, int Channels>
inline void ReadFrame(const uint8_t* base, uint32_t i, float* l, float* r) {
  constexpr int bytes = Bits / 8;
  const uint8_t* p = base + (size_t)i * bytes * Channels;
  float a = Bits == 16 ? ReadSample16(p) : ReadSample8(p);
  if (Channels == 2) {
    *l = a;
    *r = Bits == 16 ? ReadSample16(p + bytes) : ReadSample8(p + bytes);
  } else {
    *l = *r = a;
  }
}

// Needs v.position below the end and a non-zero step. The upper 32 bits of the position are the
// frame index, the lower 32 the fraction used for linear interpolation.
template <int Bits, int Channels>
void MixLoop(Voice& v, float gl, float gr, uint64_t step, bool downmix, float* accum, int frames) {
  const uint8_t* base = v.data->data();
  const uint64_t end = (uint64_t)v.frames << 32;
  uint64_t pos = v.position;
  for (int i = 0; i < frames; ++i) {
    uint32_t idx = (uint32_t)(pos >> 32);
    float frac = (float)(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    float l0, r0;
    ReadFrame<Bits, Channels>(base, idx, &l0, &r0);
    if (frac != 0.0f) {
      uint32_t next = idx + 1;
      float l1 = 0, r1 = 0;
      if (next < v.frames)
        ReadFrame<Bits, Channels>(base, next, &l1, &r1);
      else if (v.looping)
        ReadFrame<Bits, Channels>(base, 0, &l1, &r1);
      else
        l1 = l0, r1 = r0;
      l0 += (l1 - l0) * frac;
      r0 += (r1 - r0) * frac;
    }
    // A placed stereo source is folded to mono so that only its position decides the panning.
    if (downmix) l0 = r0 = (l0 + r0) * 0.5f;
    accum[2 * i] += l0 * gl;
    accum[2 * i + 1] += r0 * gr;
    pos += step;
    if (pos >= end) {
      if (v.looping) {
        // The modulo keeps the overshoot: with 10 frames, 10.5 continues at 0.5.
        pos %= end;
      } else {
        v.playing = false;
        pos = 0;
        break;
      }
    }
  }
  v.position = pos;
}

}  // namespace

void MixVoice(Voice& v, const Listener3D& listener, float* accum, int frames) {
  if (!v.playing || v.frames == 0 || !v.data) return;
  Gains g = v.is3D ? Gains3D(v.volume, v.params, listener) : Gains2D(v.volume, v.pan);
  double rate = (double)v.frequency * g.pitch / kOutputRate;
  uint64_t step = (uint64_t)std::llround(rate * 4294967296.0);
  // A zero step would freeze the cursor, and a one-shot voice would never finish.
  if (step == 0) step = 1;
  const uint64_t end = (uint64_t)v.frames << 32;
  if (g.left == 0.0f && g.right == 0.0f) {
    // Silent: the cursor still moves as if it were heard.
    uint64_t pos = v.position + step * (uint64_t)frames;
    if (pos >= end) {
      if (v.looping) {
        pos %= end;
      } else {
        v.playing = false;
        pos = 0;
      }
    }
    v.position = pos;
    return;
  }
  bool downmix = v.is3D && v.format.nChannels == 2;
  // Widths other than 16 are read as 8-bit and channel counts other than 2 as mono.
  bool b16 = v.format.wBitsPerSample == 16;
  bool st = v.format.nChannels == 2;
  if (b16 && st) MixLoop<16, 2>(v, g.left, g.right, step, downmix, accum, frames);
  else if (b16) MixLoop<16, 1>(v, g.left, g.right, step, downmix, accum, frames);
  else if (st) MixLoop<8, 2>(v, g.left, g.right, step, downmix, accum, frames);
  else MixLoop<8, 1>(v, g.left, g.right, step, downmix, accum, frames);
}

void Mixer::Mix(int16_t* out, int frames) {
  if (frames <= 0) return;
  accum_.assign((size_t)frames * 2, 0.0f);
  for (Voice* v : voices_) MixVoice(*v, listener, accum_.data(), frames);
  float master = AttenuationToGain(masterVolume);
  for (size_t i = 0; i < accum_.size(); ++i) {
    float s = accum_[i] * master;
    // Clamping before the conversion makes a sum of 40000 come out as 32767 instead of wrapping
    // negative.
    s = std::clamp(s, -32768.0f, 32767.0f);
    out[i] = (int16_t)std::lrint(s);
  }
  mixedFrames += (uint64_t)frames;
}

// The lock is held for the whole block, so code waiting on it is delayed until the mix is done.
void Mixer::Callback(void* user, int16_t* out, int frames) {
  Mixer* m = static_cast<Mixer*>(user);
  std::lock_guard<std::mutex> g(m->mu_);
  m->Mix(out, frames);
}

}  // namespace dsmix

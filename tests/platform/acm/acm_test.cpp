// MP3 to PCM through the Audio Compression Manager calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/acm/acm.h"
#include "testkit/mp3.h"

namespace {

// Builds the source format that Decode hands to the ACM calls. The bit rate is in kilobits, so 128
// becomes 128 * 1000 / 8 = 16000 bytes per second.
MPEGLAYER3WAVEFORMAT Mp3Format(int channels, int rate, int kbps) {
  MPEGLAYER3WAVEFORMAT m{};
  m.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  m.wfx.nChannels = (WORD)channels;
  m.wfx.nSamplesPerSec = (DWORD)rate;
  m.wfx.nAvgBytesPerSec = (DWORD)(kbps * 1000 / 8);
  m.wfx.nBlockAlign = 1;
  m.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  m.wID = MPEGLAYER3_ID_MPEG;
  m.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  // Integer division drops the fraction, in step with the padding-off flag above: 128 * 144000 /
  // 44100 gives 417 bytes.
  m.nBlockSize = (WORD)(kbps * 144000 / rate);
  m.nFramesPerBlock = 1;
  m.nCodecDelay = 1393;
  return m;
}

// A frame is one sample per channel, so the result holds frames * channels values, interleaved,
// with the same value in both channels of a stereo frame. Keep amp within the int16_t range,
// because casting a larger double is undefined.
std::vector<int16_t> Sine(int frames, int channels, int rate, double hz, double amp) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back((int16_t)(amp * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

// Runs the calls the sound library makes; returns the PCM and its estimated size.
MMRESULT Decode(MPEGLAYER3WAVEFORMAT& src, std::vector<uint8_t> data, std::vector<uint8_t>* pcm, DWORD* estimate) {
  WAVEFORMATEX dst{};
  dst.wFormatTag = WAVE_FORMAT_PCM;
  // The flag fixes just the format tag, so the call must fill in the channel count, rate and
  // sample width that the zeroed dst leaves open. A failure here or in the open returns early with
  // pcm and estimate untouched.
  MMRESULT r = acmFormatSuggest(nullptr, &src.wfx, &dst, sizeof(dst), ACM_FORMATSUGGESTF_WFORMATTAG);
  if (r) return r;
  EXPECT_EQ(dst.nChannels, src.wfx.nChannels);
  EXPECT_EQ(dst.wBitsPerSample, 16);
  HACMSTREAM s = nullptr;
  r = acmStreamOpen(&s, nullptr, &src.wfx, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
  if (r) return r;
  r = acmStreamSize(s, (DWORD)data.size(), estimate, ACM_STREAMSIZEF_SOURCE);
  EXPECT_EQ(r, MMSYSERR_NOERROR);
  // The buffer gets its full size before the header takes a pointer into it. Resizing it before
  // the conversion is done could move the memory and leave pbDst dangling.
  pcm->assign(*estimate, 0);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(h);
  h.pbSrc = data.data();
  h.cbSrcLength = (DWORD)data.size();
  h.pbDst = pcm->data();
  h.cbDstLength = (DWORD)pcm->size();
  // A header that has not been prepared must be refused, and the refusal must leave it usable for
  // the real conversion below.
  EXPECT_EQ(acmStreamConvert(s, &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  r = acmStreamConvert(s, &h, 0);
  // On success the buffer shrinks to the bytes written, which must be whole PCM frames. On failure
  // it keeps the estimated size, so the caller's check of size against estimate holds either way.
  if (r == MMSYSERR_NOERROR) {
    EXPECT_LE(h.cbDstLengthUsed, *estimate);
    EXPECT_EQ(h.cbDstLengthUsed % dst.nBlockAlign, 0u);
    pcm->resize(h.cbDstLengthUsed);
  }
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);
  // The second close passes a handle that is already gone, which must be reported as invalid.
  EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_INVALHANDLE);
  return r;
}

TEST(Acm, VersionIsFourPointZero) { EXPECT_EQ(acmGetVersion() >> 16, 0x0400u); }

TEST(Acm, DecodesMp3WithinTheEstimate) {
  struct Case {
    int channels, rate, kbps;
  } cases[] = {{2, 44100, 128}, {1, 22050, 64}, {1, 16000, 32}};
  for (const Case& c : cases) {
    std::vector<int16_t> in = Sine(c.rate / 2, c.channels, c.rate, 440.0, 12000.0);
    std::vector<uint8_t> mp3 = testkit::Mp3Bytes(in, c.channels, c.rate, {c.kbps});
    ASSERT_FALSE(mp3.empty());
    MPEGLAYER3WAVEFORMAT src = Mp3Format(c.channels, c.rate, c.kbps);
    std::vector<uint8_t> pcm;
    DWORD estimate = 0;
    ASSERT_EQ(Decode(src, mp3, &pcm, &estimate), MMSYSERR_NOERROR) << c.rate;
    // Two bytes per sample and channel: half a second of 44100 Hz stereo is 88200 bytes, or 22050
    // frames. The decoder may return more than went in, but not less.
    size_t frames = pcm.size() / (2 * (size_t)c.channels);
    EXPECT_GE(frames, (size_t)c.rate / 2) << c.rate;
    // The middle of the decoded sound carries the sine's power (RMS 12000 / sqrt 2).
    double sum = 0;
    size_t n = 0;
    // The first and last quarters are left out, so silence or ramps at the ends don't lower the
    // power. Just the first channel is measured.
    for (size_t i = frames / 4; i < frames * 3 / 4; ++i, ++n) {
      int16_t v;
      std::memcpy(&v, pcm.data() + i * 2 * (size_t)c.channels, 2);
      sum += (double)v * v;
    }
    EXPECT_NEAR(std::sqrt(sum / (double)n), 12000 / std::sqrt(2.0), 1000) << c.rate;
  }
}

TEST(Acm, RefusesWhatItCannotDo) {
  MPEGLAYER3WAVEFORMAT src = Mp3Format(2, 44100, 128);
  WAVEFORMATEX dst{};
  // Eight bytes cannot hold a WAVEFORMATEX, so the size is refused before the format matters.
  EXPECT_EQ(acmFormatSuggest(nullptr, &src.wfx, &dst, 8, 0), MMSYSERR_INVALPARAM);
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = 2;
  pcm.nSamplesPerSec = 44100;
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = 4;
  EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, &dst, sizeof(dst), 0), ACMERR_NOTPOSSIBLE);
  HACMSTREAM s = nullptr;
  WAVEFORMATEX wrongRate = pcm;
  wrongRate.nSamplesPerSec = 22050;
  // The stream decodes but does not resample, so 44100 Hz in and 22050 Hz out is impossible. The
  // query below asks about the matching rate and needs no place for a handle.
  EXPECT_EQ(acmStreamOpen(&s, nullptr, &src.wfx, &wrongRate, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &src.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
            MMSYSERR_NOERROR);
  DWORD out = 0;
  EXPECT_EQ(acmStreamSize(nullptr, 100, &out, 0), MMSYSERR_INVALHANDLE);
  // The address of a local is non-null and readable but is no stream, so a null check alone would
  // not catch it.
  HACMSTREAM bogus = reinterpret_cast<HACMSTREAM>(&out);
  EXPECT_EQ(acmStreamClose(bogus, 0), MMSYSERR_INVALHANDLE);
}

TEST(Acm, DamagedDataFailsOrDecodesWithoutCrashing) {
  MPEGLAYER3WAVEFORMAT src = Mp3Format(2, 44100, 128);
  std::vector<uint8_t> mp3 = testkit::Mp3Bytes(Sine(22050, 2, 44100, 300, 9000), 2, 44100, {128});
  ASSERT_FALSE(mp3.empty());
  std::vector<std::vector<uint8_t>> inputs = {
      std::vector<uint8_t>(4000, 0xFF),                              // sync bytes only
      std::vector<uint8_t>(mp3.begin(), mp3.begin() + 300),          // cut inside a frame
      {0xFF, 0xFB},                                                  // a header's start
  };
  std::vector<uint8_t> scrambled = mp3;
  // Flips four bits in every 37th byte from offset 100 on, leaving the first frame's header intact
  // so that decoding gets started.
  for (size_t i = 100; i < scrambled.size(); i += 37) scrambled[i] ^= 0x5A;
  inputs.push_back(scrambled);
  std::vector<uint8_t> mono = testkit::Mp3Bytes(Sine(22050, 1, 44100, 300, 9000), 1, 44100, {128});
  inputs.push_back(mono);  // mono data under a stereo format
  for (const auto& in : inputs) {
    std::vector<uint8_t> pcm;
    DWORD estimate = 0;
    MMRESULT r = Decode(src, in, &pcm, &estimate);
    EXPECT_TRUE(r == MMSYSERR_NOERROR || r == MMSYSERR_ERROR || r == ACMERR_NOTPOSSIBLE) << r;
    EXPECT_LE(pcm.size(), estimate);
  }
}

}  // namespace

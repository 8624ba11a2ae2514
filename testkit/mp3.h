// Test writer for MP3 files: MPEG audio frames from libavcodec's MP3 encoder (LAME), one
// after another with no container, optionally with an ID3v2 tag before and an ID3v1 tag after.
#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

struct Mp3Options {
  int kbps = 128;
  int vbrQuality = -1;  // 0 (best) to 9: a variable bit rate of that quality instead of kbps
  bool id3v1 = false;  // the 128-byte "TAG" block at the end
  bool id3v2 = false;  // a small "ID3" tag before the first frame
};

// Encodes interleaved 16-bit samples; empty when the encoder is missing or fails.
std::vector<uint8_t> Mp3Bytes(const std::vector<int16_t>& samples, int channels, int rate,
                              const Mp3Options& options = {});

}  // namespace testkit

// Test writers for PCM WAV files: the canonical 44-byte header and the sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A 16-bit PCM WAV image of interleaved samples.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int channels, int rate);
// An 8-bit PCM WAV image (unsigned samples).
std::vector<uint8_t> WavBytes8(const std::vector<uint8_t>& samples, int channels, int rate);
// Interleaved stereo or mono ramp: sample i is (i * step) wrapped into 16 bits, the right
// channel negated, so a test can tell where in a file a mixed frame came from.
std::vector<int16_t> RampSamples(int frames, int channels, int step);
// Writes bytes to a host path, making its folders. False on failure.
bool WriteMediaFile(const std::string& hostPath, const std::vector<uint8_t>& bytes);

}  // namespace testkit

/*
 * Builds complete WAV files in memory as byte vectors and saves such vectors to disk. Both image
 * builders start from one 44-byte header, which needs the data size up front, and then append the
 * samples. A ramp generator supplies samples whose value reveals their position. Nothing is shared
 * between calls.
 */
#include "testkit/wav.h"

#include <filesystem>
#include <fstream>

namespace testkit {

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> Header(uint32_t dataBytes, int channels, int rate, int bits) {
  std::vector<uint8_t> b(44, 0);
  const char* riff = "RIFF";
  const char* wave = "WAVEfmt ";
  const char* data = "data";
  for (int i = 0; i < 4; ++i) b[i] = (uint8_t)riff[i];
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  Put32(b, 4, 36 + dataBytes);
  for (int i = 0; i < 8; ++i) b[8 + i] = (uint8_t)wave[i];
  Put32(b, 16, 16);
  Put16(b, 20, 1);
  Put16(b, 22, (uint32_t)channels);
  Put32(b, 24, (uint32_t)rate);
  // Bytes per frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4, so 44100 Hz yields
  // 176400 bytes per second.
  uint32_t block = (uint32_t)(channels * bits / 8);
  Put32(b, 28, (uint32_t)rate * block);
  Put16(b, 32, block);
  Put16(b, 34, (uint32_t)bits);
  for (int i = 0; i < 4; ++i) b[36 + i] = (uint8_t)data[i];
  Put32(b, 40, dataBytes);
  return b;
}

}  // namespace

std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> b = Header((uint32_t)(samples.size() * 2), channels, rate, 16);
  for (int16_t s : samples) {
    // Low byte first, as WAV requires on every host.
    b.push_back((uint8_t)(uint16_t)s);
    b.push_back((uint8_t)((uint16_t)s >> 8));
  }
  return b;
}

std::vector<uint8_t> WavBytes8(const std::vector<uint8_t>& samples, int channels, int rate) {
  std::vector<uint8_t> b = Header((uint32_t)samples.size(), channels, rate, 8);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

std::vector<int16_t> RampSamples(int frames, int channels, int step) {
  std::vector<int16_t> s;
  s.reserve((size_t)frames * (size_t)channels);
  for (int i = 0; i < frames; ++i) {
    // Wraps past the 16-bit range: 40000 becomes -25536.
    int16_t v = (int16_t)(uint16_t)(uint32_t)(i * step);
    s.push_back(v);
    if (channels == 2) s.push_back((int16_t)-v);
  }
  return s;
}

bool WriteMediaFile(const std::string& hostPath, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::path p(hostPath);
  // A folder error lands in ec instead of throwing; the open below then fails and reports it.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)f;
}

}  // namespace testkit

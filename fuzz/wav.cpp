// The WAV header reader and the sound library's PCM hand-over of a loaded file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<BYTE> file(data, data + size);  // exactly the bytes, so reads past them are caught
  WAVEFORMATEX f{};
  DWORD dataSize = 0;
  if (DS_ReadWaveHeader(file.data(), (DWORD)file.size(), &f, &dataSize)) {
    // An accepted header is one the mixer can play.
    if (f.nChannels < 1 || f.nChannels > 2 || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
        f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || f.nSamplesPerSec == 0 ||
        f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign)
      __builtin_trap();
  }
  DWORD start = 0;
  if (DS_FindMpegStart(file.data(), (DWORD)file.size(), &start)) {
    if (start + 2 > file.size()) __builtin_trap();
    MPEGLAYER3WAVEFORMAT m{};
    DS_ReadMpegHeader(file.data() + start, (DWORD)file.size() - start, &m);
  }
  return 0;
}

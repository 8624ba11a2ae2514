// MPEG audio: the frame header reader and the conversion to PCM of whatever follows it, as the
// sound library runs it for a voice file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound.h"
#include "platform/acm/acm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  std::vector<BYTE> file(data, data + size);
  DWORD start = 0;
  if (!DS_FindMpegStart(file.data(), (DWORD)file.size(), &start)) return 0;
  MPEGLAYER3WAVEFORMAT src{};
  if (!DS_ReadMpegHeader(file.data() + start, (DWORD)file.size() - start, &src)) return 0;
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, &src.wfx, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG)) return 0;
  HACMSTREAM s = nullptr;
  if (acmStreamOpen(&s, nullptr, &src.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME)) return 0;
  DWORD out = 0;
  if (!acmStreamSize(s, (DWORD)(file.size() - start), &out, ACM_STREAMSIZEF_SOURCE) && out <= (64u << 20)) {
    std::vector<BYTE> pcmData(out);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = file.data() + start;
    h.cbSrcLength = (DWORD)(file.size() - start);
    h.pbDst = pcmData.data();
    h.cbDstLength = out;
    if (!acmStreamPrepareHeader(s, &h, 0)) {
      if (!acmStreamConvert(s, &h, 0) && h.cbDstLengthUsed > out) __builtin_trap();
      acmStreamUnprepareHeader(s, &h, 0);
    }
  }
  acmStreamClose(s, 0);
  return 0;
}

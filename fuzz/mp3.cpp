// MPEG audio: the frame header reader and the conversion to PCM of whatever follows it, in
// blocks as the sound library runs it for a voice file.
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
    // Blocks of a quarter of the estimate, as a variable-rate stream needs more than it: the
    // decoder carries on from block to block until one is left part empty.
    DWORD block = out / 4 + 4;
    block -= block % pcm.nBlockAlign;
    std::vector<BYTE> pcmData(block);
    for (int round = 0; round < 4096; ++round) {
      ACMSTREAMHEADER h{};
      h.cbStruct = sizeof(h);
      h.pbSrc = round == 0 ? file.data() + start : nullptr;
      h.cbSrcLength = round == 0 ? (DWORD)(file.size() - start) : 0;
      h.pbDst = pcmData.data();
      h.cbDstLength = block;
      if (acmStreamPrepareHeader(s, &h, 0)) break;
      MMRESULT r = acmStreamConvert(s, &h, round == 0 ? ACM_STREAMCONVERTF_START : 0);
      acmStreamUnprepareHeader(s, &h, 0);
      if (r) break;
      if (h.cbDstLengthUsed > block || h.cbDstLengthUsed % pcm.nBlockAlign) __builtin_trap();
      if (h.cbDstLengthUsed < block) break;
    }
  }
  acmStreamClose(s, 0);
  return 0;
}

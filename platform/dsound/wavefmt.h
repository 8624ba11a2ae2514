// Wave format records shared by DirectSound and the Audio Compression Manager.
#pragma once

#include "platform/sys/types.h"

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_MPEGLAYER3 0x0055

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;  // bytes of format-specific data after this record
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// The 16-byte PCM form (no cbSize).
struct PCMWAVEFORMAT {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
};

#define MPEGLAYER3_WFX_EXTRA_BYTES 12
#define MPEGLAYER3_ID_UNKNOWN 0
#define MPEGLAYER3_ID_MPEG 1
#define MPEGLAYER3_ID_CONSTANTFRAMESIZE 2
#define MPEGLAYER3_FLAG_PADDING_ISO 0
#define MPEGLAYER3_FLAG_PADDING_ON 1
#define MPEGLAYER3_FLAG_PADDING_OFF 2

struct MPEGLAYER3WAVEFORMAT {
  WAVEFORMATEX wfx;  // cbSize = MPEGLAYER3_WFX_EXTRA_BYTES
  WORD wID;
  DWORD fdwFlags;
  WORD nBlockSize;
  WORD nFramesPerBlock;
  WORD nCodecDelay;
};

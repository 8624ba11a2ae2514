/*
 * Loads WAV and MPEG files into DirectSound buffers and plays them through a fixed table of slots.
 * A file is read and, when it is MPEG audio, decoded to PCM, then copied into a new buffer whose
 * first reference belongs to a slot; a caller who asks for the buffer gets extra references,
 * recorded in a separate list. A window timer per slot polls the buffer and drops the slot's
 * references once the sound has played and stopped, while a caller's references last until they
 * are given back. DS_Init has to succeed before anything can play, and DS_Term empties the slots
 * before it releases the device.
 */
#include "media/sound.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "platform/acm/acm.h"
#include "platform/sys/heap.h"
#include "platform/win/win.h"

LPDIRECTSOUND g_DirectSound = nullptr;
LPDIRECTSOUNDBUFFER g_PrimaryBuffer = nullptr;
DWORD g_EaxSupported = 0;
HWND g_SoundTimerWnd = nullptr;
// A slot is free exactly when its buffer is null. Its index also picks its timer: slot i uses the
// id SOUND_SLOT_TIMER_BASE + i.
SoundSlot g_SoundSlots[SOUND_SLOT_COUNT];
SoundDeviceInfo g_SoundDevices[SOUND_DEVICE_MAX];

const GUID DSPROPSETID_EAX_ListenerProperties = {0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DSPROPSETID_EAX_BufferProperties = {0x4a4e6fc0, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

const char kModule[] = "dslib";
// Serves both as the smallest length accepted for a WAV file and as the offset of its first
// sample.
constexpr DWORD kWaveHeader = 44;

// Buffers handed out to holders by DS_PlayFile, with the references the holder owns.
struct Held {
  // Null when the caller asked for the 3D interface alone; ReleaseHeld then has to match the entry
  // by buffer3D.
  LPDIRECTSOUNDBUFFER buffer;
  LPDIRECTSOUND3DBUFFER buffer3D;
};
std::vector<Held> g_held;
// The slot table belongs to the main thread; DS_Play, which the music thread calls too, looks
// into it under this lock.
std::mutex g_slotMutex;

void LogFail(const char* op, HRESULT hr) { WriteLog("%s:%s: %s", kModule, op, GetHresultText(hr)); }

const char* AcmErrorText(MMRESULT code) {
  static const char* const kTexts[] = {
      "unspecified error.",         "device ID out of range.",
      "driver failed enable.",      "device already allocated.",
      "device handle is invalid.",  "no device driver present.",
      "memory allocation error.",   "function isn't supported.",
      "error value out of range.",  "invalid flag passed.",
      "invalid parameter passed.",  "handle being used.",
      "specified alias not found.", "bad registry database.",
      "registry key not found.",    "registry read error.",
      "registry write error.",      "registry delete error.",
      "registry value not found.",  "driver does not call DriverCallback.",
  };
  // Codes count from 1 and the table from 0, so code 1 reads kTexts[0] and code 20 the last entry.
  // Anything else, 0 included, gets the text below.
  if (code >= 1 && code <= 20) return kTexts[code - 1];
  return "unknown error.";
}

uint16_t Get16(const BYTE* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Get32(const BYTE* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }

int FindSlot(LPDIRECTSOUNDBUFFER buffer) {
  // Free slots hold a null buffer, so without this test a null argument would match the first free
  // slot.
  if (!buffer) return -1;
  for (int i = 0; i < SOUND_SLOT_COUNT; ++i)
    if (g_SoundSlots[i].buffer == buffer) return i;
  return -1;
}

// Stops slot i's sound and drops the slot's references; a holder's stay.
void FreeSlot(int i) {
  // The slot is copied and cleared under the lock, and the COM calls work on the copy afterwards.
  // From then on DS_Play on another thread no longer finds the buffer here, and the lock isn't
  // held during Stop and Release.
  SoundSlot s;
  {
    std::lock_guard<std::mutex> g(g_slotMutex);
    s = g_SoundSlots[i];
    g_SoundSlots[i] = SoundSlot{};
  }
  if (g_SoundTimerWnd) KillTimer(g_SoundTimerWnd, SOUND_SLOT_TIMER_BASE + (UINT_PTR)i);
  // Stop has to come before the releases: a buffer that a holder still references would otherwise
  // play on.
  if (s.buffer) s.buffer->Stop();
  if (s.buffer3D) s.buffer3D->Release();
  if (s.buffer) s.buffer->Release();
}

// Copies `size` bytes into a buffer through Lock and Unlock (both parts).
HRESULT Fill(LPDIRECTSOUNDBUFFER b, const void* data, DWORD size) {
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  HRESULT hr = b->Lock(0, size, &p1, &n1, &p2, &n2, 0);
  if (FAILED(hr)) return hr;
  // Lock may return the range in two pieces when it wraps round the buffer's end, so the second
  // piece continues at data + n1.
  std::memcpy(p1, data, n1);
  if (p2 && n2) std::memcpy(p2, static_cast<const BYTE*>(data) + n1, n2);
  return b->Unlock(p1, n1, p2, n2);
}

// Hands the result to the caller as DS_LoadWave describes; false when memory runs out.
bool HandOver(BYTE** data, const BYTE* src, DWORD srcBytes, DWORD size, BYTE fill) {
  // A null `data` means the caller wants only the size. A null `*data` gets a new LocalAlloc
  // block, which the caller frees with LocalFree; a block the caller brings must hold `size`
  // bytes.
  if (!data) return true;
  BYTE* dst = *data;
  if (!dst) {
    // A size of 0 still allocates one byte, so success always leaves a usable pointer in *data.
    dst = static_cast<BYTE*>(LocalAlloc(LPTR, size ? size : 1));
    if (!dst) return false;
    *data = dst;
  }
  // With 1000 source bytes and a size of 1500, 1000 bytes are copied and the last 500 set to
  // `fill`; with a size of 600 only 600 are copied.
  DWORD n = srcBytes < size ? srcBytes : size;
  if (n) std::memcpy(dst, src, n);
  if (size > n) std::memset(dst + n, fill, size - n);
  return true;
}

struct DeviceSearch {
  GUID guid{};
  bool found = false;
  char description[512] = {};
  char module[260] = {};
};

BOOL FirstOpenable(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context) {
  auto* s = static_cast<DeviceSearch*>(context);
  // The entry without a GUID is the system's default device, not a driver of its own. Returning
  // TRUE goes on with the enumeration, FALSE at the end stops it at the first device that opens.
  if (!guid) return TRUE;
  LPDIRECTSOUND ds = nullptr;
  if (FAILED(DirectSoundCreate(guid, &ds, nullptr))) return TRUE;
  ds->Release();
  s->guid = *guid;
  s->found = true;
  std::snprintf(s->description, sizeof(s->description), "%s", description ? description : "");
  std::snprintf(s->module, sizeof(s->module), "%s", module ? module : "");
  return FALSE;
}

struct EnumState {
  int count = 0;
};

BOOL AddDevice(GUID* guid, LPCSTR description, LPCSTR, LPVOID context) {
  auto* s = static_cast<EnumState*>(context);
  // Stops the enumeration when the table is full, before the next entry would be written past its
  // end.
  if (s->count >= SOUND_DEVICE_MAX) return FALSE;
  SoundDeviceInfo& d = g_SoundDevices[s->count];
  d = SoundDeviceInfo{};
  if (guid) {
    d.guid = *guid;
    // Points into the table itself and stays null for the default device, so it can be passed
    // straight to DirectSoundCreate or DS_Init.
    d.guidPtr = &d.guid;
  }
  std::snprintf(d.description, sizeof(d.description), "%s", description ? description : "");
  LPDIRECTSOUND ds = nullptr;
  // The device open now (our own) counts as openable too.
  HRESULT hr = DirectSoundCreate(guid, &ds, nullptr);
  if (SUCCEEDED(hr) || (hr == DSERR_ALLOCATED && g_DirectSound)) {
    d.caps.dwSize = sizeof(DSCAPS);
    if (ds) {
      ds->GetCaps(&d.caps);
      ds->Release();
    } else {
      // Reached when the device is already allocated: no second object was made, so the
      // capabilities come from the one that is open.
      g_DirectSound->GetCaps(&d.caps);
    }
    WriteLog("%s: %s is detected.", kModule, d.description);
  }
  // A device that can't be opened is counted too; its capabilities stay zeroed.
  ++s->count;
  return TRUE;
}

// Decodes a whole MPEG audio stream to the suggested PCM format. The stream's size estimate
// rests on the first frame's bit rate, so a variable-rate stream may need more: the conversion
// goes on into further blocks until one is left part empty.
MMRESULT DecodeMpeg(const BYTE* mp3, DWORD bytes, MPEGLAYER3WAVEFORMAT* src, WAVEFORMATEX* pcm,
                    std::vector<BYTE>* out, bool* allocFailed) {
  constexpr size_t kMaxPcm = 0x7FFFFFFF;
  HACMSTREAM stream = nullptr;
  DWORD estimate = 0;
  // Only the format tag of `pcm` is given on entry; the codec manager fills in rate, channels and
  // sample size to suit the source.
  MMRESULT r = acmFormatSuggest(nullptr, &src->wfx, pcm, sizeof(*pcm), ACM_FORMATSUGGESTF_WFORMATTAG);
  if (!r) r = acmStreamOpen(&stream, nullptr, &src->wfx, pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
  if (!r) r = acmStreamSize(stream, bytes, &estimate, ACM_STREAMSIZEF_SOURCE);
  // The block must not be empty, or the conversion would have no room for output.
  size_t block = estimate ? estimate : 4608;
  bool first = true;
  while (!r) {
    const size_t at = out->size();
    // Written as a subtraction because at + block could wrap where size_t has 32 bits.
    if (block > kMaxPcm - at) {
      *allocFailed = true;
      break;
    }
    try {
      out->resize(at + block);
    } catch (const std::bad_alloc&) {
      *allocFailed = true;
      break;
    }
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    // The first pass hands over the entire stream. Later passes have no input and only fetch the
    // output that didn't fit before.
    h.pbSrc = first ? const_cast<BYTE*>(mp3) : nullptr;
    h.cbSrcLength = first ? bytes : 0;
    h.pbDst = out->data() + at;
    h.cbDstLength = (DWORD)block;
    r = acmStreamPrepareHeader(stream, &h, 0);
    if (r) break;
    r = acmStreamConvert(stream, &h, first ? ACM_STREAMCONVERTF_START : 0);
    acmStreamUnprepareHeader(stream, &h, 0);
    first = false;
    // Cuts the vector back to the bytes really produced, so the next block joins on without a gap;
    // a failed pass leaves nothing of its block.
    out->resize(at + (r ? 0 : h.cbDstLengthUsed));
    // With 4-byte frames, 3 or fewer spare bytes can't take another frame, so the block counts as
    // full and another pass follows.
    if (r || block - h.cbDstLengthUsed >= pcm->nBlockAlign) break;  // room was left: the end
    // From a first block of 1000 bytes that fills up, the next ones are 1000, 2000 and 4000, so a
    // long stream needs few passes.
    block = at + block;  // the next block as large as all before it
  }
  if (stream) acmStreamClose(stream, 0);
  // On failure the caller gets an empty vector, never part of a sound.
  if (r || *allocFailed) out->clear();
  return r;
}

}  // namespace

bool DS_ReadMpegHeader(const BYTE* b, DWORD size, MPEGLAYER3WAVEFORMAT* out) {
  // A frame header is four bytes and opens with eleven set bits: all of the first byte and the top
  // three of the second. For example, FF FB 90 00 comes out as MPEG 1 Layer III, 128 kbit/s, 44100
  // Hz, two channels.
  if (!b || size < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  // Version: bit 4 clear MPEG 2.5 (version 2), else bit 3 set MPEG 1 (0), clear MPEG 2 (1).
  int version = !(b[1] & 0x10) ? 2 : (b[1] & 0x08) ? 0 : 1;
  if (!(b[1] & 0x10) && (b[1] & 0x08)) return false;  // the reserved version
  int layerBits = (b[1] >> 1) & 3;
  if (layerBits == 0) return false;
  int layer = 4 - layerBits;  // 1, 2, 3
  int bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3;
  // Index 0 means a free bit rate, and 15 and rate index 3 are not valid. Refusing them also keeps
  // the lookups inside the 15 columns and 3 rates.
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
  static const int kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1 Layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1 Layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1 Layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 Layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 Layer II, III
  };
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  int row = version == 0 ? layer - 1 : (version == 2 || layer != 1) ? 4 : 3;
  int kbps = kBitrates[row][bitrateIndex];
  int rate = kRates[version][rateIndex];
  MPEGLAYER3WAVEFORMAT m{};
  m.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  m.wfx.nChannels = (WORD)((b[3] >> 6) == 3 ? 1 : 2);
  m.wfx.nSamplesPerSec = (DWORD)rate;
  m.wfx.nAvgBytesPerSec = (DWORD)(kbps * 1000 / 8);
  m.wfx.nBlockAlign = 1;
  m.wfx.wBitsPerSample = 0;
  m.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  m.wID = MPEGLAYER3_ID_MPEG;
  m.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  // For MPEG 1 Layer III at 128 kbit/s and 44100 Hz this gives 18432000 / 44100 = 417 bytes,
  // rounded down as for a frame without padding.
  m.nBlockSize = (WORD)(kbps * 144000 / rate);
  m.nFramesPerBlock = 1;
  m.nCodecDelay = 1393;
  if (out) *out = m;
  return true;
}

// Finds the first frame's offset: 0, or just past a leading ID3v2 tag. A WAV file starts with
// "RIFF" and fails the sync test, which is how DS_LoadWave tells the two kinds apart.
bool DS_FindMpegStart(const BYTE* b, DWORD size, DWORD* start) {
  DWORD at = 0;
  if (size >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
    // ID3v2: ten header bytes, a syncsafe size, and a footer of ten more when flagged.
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return false;
    // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, so without a footer the
    // audio starts at 10 + 257 = 267.
    uint64_t tag = ((uint64_t)b[6] << 21) | ((uint64_t)b[7] << 14) | ((uint64_t)b[8] << 7) | b[9];
    uint64_t end = 10 + tag + ((b[5] & 0x10) ? 10 : 0);
    // Two bytes must remain after the tag, because the sync test reads both.
    if (end + 2 > size) return false;
    at = (DWORD)end;
  }
  if (size < at + 2 || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return false;
  if (start) *start = at;
  return true;
}

bool DS_ReadWaveHeader(const BYTE* b, DWORD size, WAVEFORMATEX* format, DWORD* dataSize) {
  if (!b || size < kWaveHeader) return false;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  // The fields are read at the fixed offsets of the 44-byte layout, low byte first.
  f.nChannels = Get16(b + 22);
  f.nSamplesPerSec = Get32(b + 24);
  f.nBlockAlign = Get16(b + 32);
  f.wBitsPerSample = Get16(b + 34);
  // Only what the mixer can play: one or two channels of 8 or 16 bits, whole frames.
  if (f.nChannels < 1 || f.nChannels > 2 || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)) return false;
  // Stereo with 16 bits must give 2 * 16 / 8 = 4 bytes a frame. Later size and rate arithmetic
  // relies on this.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  // Computed rather than read, so it agrees with the checked fields.
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  if (format) *format = f;
  // Passed on as the header states it; DS_LoadWave compares it with the bytes there really are.
  if (dataSize) *dataSize = Get32(b + 40);
  return true;
}

LPDIRECTSOUND DS_Init(HWND window, const GUID* device) {
  WriteLog("\r\n[DirectSound]");
  // A second call reopens the device, which stops sounds already playing and empties the slots.
  if (g_DirectSound) DS_Term();
  DeviceSearch found;
  if (!device) {
    // When no driver can be opened, `device` stays null and DirectSoundCreate below tries the
    // default device.
    DirectSoundEnumerateA(&FirstOpenable, &found);
    if (found.found) {
      device = &found.guid;
      WriteLog("Sound Driver Name: %s", found.description);
      WriteLog("Driver File Name: %s", found.module);
      // Our mixer is no driver module with a version resource.
      WriteLog("Driver Version: %d.%02d.%02d.%04d", 0, 0, 0, 0);
    }
  }
  HRESULT hr = DirectSoundCreate(device, &g_DirectSound, nullptr);
  // Priority level is what permits SetFormat on the primary buffer.
  if (SUCCEEDED(hr)) hr = g_DirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY);
  if (SUCCEEDED(hr)) {
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    // 3D control on the primary buffer is what lets DS_CreateListener get a listener from it.
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    hr = g_DirectSound->CreateSoundBuffer(&d, &g_PrimaryBuffer, nullptr);
  }
  if (SUCCEEDED(hr)) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 176400;
    g_PrimaryBuffer->SetFormat(&f);
    // Looping is required for a primary buffer, and keeps the mixer running between sounds.
    hr = g_PrimaryBuffer->Play(0, 0, DSBPLAY_LOOPING);
  }
  if (FAILED(hr)) {
    // DS_Term tests each pointer before releasing it, so it can undo an initialization that
    // stopped halfway.
    DS_Term();
    LogFail("DS_Init", hr);
    return nullptr;
  }
  g_SoundTimerWnd = window;
  for (SoundSlot& s : g_SoundSlots) s = SoundSlot{};
  DWORD acm = acmGetVersion();
  WriteLog("ACM Version: %d.%02d", (int)(acm >> 24), (int)((acm >> 16) & 0xFF));

  g_EaxSupported = 0;
  WAVEFORMATEX mono{};
  mono.wFormatTag = WAVE_FORMAT_PCM;
  mono.nChannels = 1;
  mono.nSamplesPerSec = 11025;
  mono.wBitsPerSample = 16;
  mono.nBlockAlign = 2;
  mono.nAvgBytesPerSec = 22050;
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  // The environment properties are reached through a 3D buffer, so a small one is made just to ask
  // and released again.
  d.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D;
  d.dwBufferBytes = 1024;
  d.lpwfxFormat = &mono;
  LPDIRECTSOUNDBUFFER probe = nullptr;
  if (SUCCEEDED(g_DirectSound->CreateSoundBuffer(&d, &probe, nullptr))) {
    LPDIRECTSOUND3DBUFFER b3 = nullptr;
    if (SUCCEEDED(probe->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3))) {
      LPKSPROPERTYSET ps = nullptr;
      if (SUCCEEDED(b3->QueryInterface(IID_IKsPropertySet, (void**)&ps))) {
        const ULONG both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        ULONG a = 0, b = 0;
        // Both property sets have to be readable and writable; with one of them missing,
        // DS_SetEnvironment does nothing.
        if (SUCCEEDED(ps->QuerySupport(DSPROPSETID_EAX_ListenerProperties, 0, &a)) && (a & both) == both &&
            SUCCEEDED(ps->QuerySupport(DSPROPSETID_EAX_BufferProperties, 0, &b)) && (b & both) == both) {
          g_EaxSupported = 1;
          WriteLog("Environment Audio is supported.");
        }
        ps->Release();
      }
      b3->Release();
    }
    probe->Release();
  }
  return g_DirectSound;
}

void DS_Term() {
  // Slots go first, while the device still exists, since FreeSlot stops buffers and kills timers.
  for (int i = 0; i < SOUND_SLOT_COUNT; ++i)
    if (g_SoundSlots[i].buffer) FreeSlot(i);
  // Holders' buffers stay theirs: they give them back with DS_StopFile.
  for (Held& h : g_held)
    if (h.buffer) h.buffer->Stop();
  if (g_PrimaryBuffer) {
    g_PrimaryBuffer->Release();
    g_PrimaryBuffer = nullptr;
  }
  if (g_DirectSound) {
    g_DirectSound->Release();
    g_DirectSound = nullptr;
  }
  g_EaxSupported = 0;
}

DWORD DS_GetStatus(LPDIRECTSOUNDBUFFER buffer) {
  DWORD status = 0;
  // A null buffer or a failed query reads as "not playing".
  if (!buffer || FAILED(buffer->GetStatus(&status))) return 0;
  return status;
}

HRESULT DS_Play(LPDIRECTSOUNDBUFFER buffer, DWORD flags) {
  if (!buffer) return DSERR_INVALIDPARAM;
  // Play on a buffer that is already playing would just let it run on, so it is rewound to make
  // the sound start again.
  if (DS_GetStatus(buffer) & DSBSTATUS_PLAYING) buffer->SetCurrentPosition(0);
  HRESULT hr = buffer->Play(0, 0, flags);
  if (FAILED(hr)) {
    LogFail("DS_Play", hr);
    return hr;
  }
  // A caller's sound of a slot counts as seen playing, however short it is: else one that ends
  // between two slot timer ticks would keep its slot for good.
  std::lock_guard<std::mutex> g(g_slotMutex);
  // A buffer outside the table gives -1 and simply isn't marked.
  int slot = FindSlot(buffer);
  if (slot >= 0) g_SoundSlots[slot].seenPlaying = 1;
  return hr;
}

namespace {
SoundFileObserver g_fileObserver = nullptr;

int PlayFile(const char* path, LONG volume, LPDIRECTSOUNDBUFFER* outBuffer, LPDIRECTSOUND3DBUFFER* out3D);
}  // namespace

void DS_SetFileObserver(SoundFileObserver observer) { g_fileObserver = observer; }

int DS_PlayFile(const char* path, LONG volume, LPDIRECTSOUNDBUFFER* outBuffer, LPDIRECTSOUND3DBUFFER* out3D) {
  const int result = PlayFile(path, volume, outBuffer, out3D);
  // Called after the work is done, so the observer sees the final result and the buffer handed
  // out, or null when the caller asked for none.
  if (g_fileObserver) g_fileObserver(SOUND_FILE_PLAY, path, volume, outBuffer ? *outBuffer : nullptr, result);
  return result;
}

namespace {

int PlayFile(const char* path, LONG volume, LPDIRECTSOUNDBUFFER* outBuffer, LPDIRECTSOUND3DBUFFER* out3D) {
  // Cleared before anything can fail, so the caller never reads an old pointer after a 0.
  if (outBuffer) *outBuffer = nullptr;
  if (out3D) *out3D = nullptr;
  if (!g_DirectSound) return 0;
  int slot = -1;
  for (int i = 0; i < SOUND_SLOT_COUNT && slot < 0; ++i)
    if (!g_SoundSlots[i].buffer) slot = i;
  if (slot < 0) {
    // With the table full, slot 0 is given up for the new sound and stops playing.
    slot = 0;
    FreeSlot(0);  // only the slot's references: a holder's buffer stays alive
  }
  // A null path counts as success: it plays nothing, but a slot has been freed if none was.
  if (!path) return 1;
  // 3D control is asked for only when the caller wants the interface; the query for it below
  // depends on this flag.
  DWORD flags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | (out3D ? DSBCAPS_CTRL3D : 0u);
  LPDIRECTSOUNDBUFFER b = DS_LoadSoundBuffer(path, flags, 0);
  if (!b) return 0;
  SoundSlot& s = g_SoundSlots[slot];
  {
    std::lock_guard<std::mutex> g(g_slotMutex);
    // The slot takes over the reference from creation. The store is locked because DS_Play may be
    // searching the table on another thread.
    s.buffer = b;
  }
  b->SetVolume(volume);
  if (out3D) {
    if (SUCCEEDED(b->QueryInterface(IID_IDirectSound3DBuffer, (void**)&s.buffer3D))) {
      s.buffer3D->AddRef();  // the holder's
      *out3D = s.buffer3D;
    }
  }
  if (!outBuffer) {
    // Nobody else can start this sound, so it starts here. Being marked as seen, it is freed at
    // the first tick that finds it stopped.
    s.seenPlaying = 1;
    DS_Play(b, 0);
  } else {
    // The caller starts this one. Until it has been seen playing, the timer leaves the slot alone,
    // however long the caller waits.
    s.seenPlaying = 0;
    b->AddRef();  // the holder's
    *outBuffer = b;
  }
  // Records just the references added for the caller, so that ReleaseHeld gives back neither more
  // nor fewer.
  if (outBuffer || (out3D && *out3D)) g_held.push_back({outBuffer ? b : nullptr, out3D ? *out3D : nullptr});
  if (g_SoundTimerWnd) SetTimer(g_SoundTimerWnd, SOUND_SLOT_TIMER_BASE + (UINT_PTR)slot, 100, &DS_PlayFileTimerProc);
  return 1;
}

// Drops the holder's references of `buffer`; false when it holds none.
bool ReleaseHeld(LPDIRECTSOUNDBUFFER buffer, bool stop) {
  for (size_t i = 0; i < g_held.size(); ++i) {
    // A copy, because the entry is erased before its pointers are released.
    Held h = g_held[i];
    bool match = h.buffer == buffer;
    if (!match && h.buffer3D && !h.buffer) {
      // A holder of the 3D interface alone: find it through the buffer's own 3D interface.
      LPDIRECTSOUND3DBUFFER b3 = nullptr;
      if (buffer && SUCCEEDED(buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3))) {
        match = b3 == h.buffer3D;
        // QueryInterface added a reference just for the comparison.
        b3->Release();
      }
    }
    if (!match) continue;
    g_held.erase(g_held.begin() + (long)i);
    // Has to precede the releases, the last of which may destroy the buffer.
    if (stop && buffer) buffer->Stop();
    if (h.buffer3D) h.buffer3D->Release();
    if (h.buffer) h.buffer->Release();
    return true;
  }
  return false;
}

}  // namespace

static int StopFile(LPDIRECTSOUNDBUFFER buffer);

int DS_StopFile(LPDIRECTSOUNDBUFFER buffer) {
  const int result = StopFile(buffer);
  if (g_fileObserver) g_fileObserver(SOUND_FILE_STOP, nullptr, 0, buffer, result);
  return result;
}

static int StopFile(LPDIRECTSOUNDBUFFER buffer) {
  if (!buffer) return 0;
  int slot = FindSlot(buffer);
  if (slot >= 0) {
    buffer->AddRef();  // keeps it alive while its holder's references are looked up
    FreeSlot(slot);
  }
  // Runs without a slot too: the timer may have freed it long ago while the caller kept the
  // buffer.
  bool held = ReleaseHeld(buffer, true);
  if (slot >= 0) buffer->Release();
  return slot >= 0 || held ? 1 : 0;
}

// Gives back the caller's references without stopping the sound. While a slot still holds the
// buffer, it plays to its end and the timer cleans up.
int DS_ReleaseHolder(LPDIRECTSOUNDBUFFER buffer) {
  const int result = buffer && ReleaseHeld(buffer, false) ? 1 : 0;
  if (g_fileObserver) g_fileObserver(SOUND_FILE_RELEASE, nullptr, 0, buffer, result);
  return result;
}

void DS_PlayFileTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (id < SOUND_SLOT_TIMER_BASE || id >= SOUND_SLOT_TIMER_BASE + SOUND_SLOT_COUNT) return;
  int i = (int)(id - SOUND_SLOT_TIMER_BASE);
  SoundSlot& s = g_SoundSlots[i];
  if (!s.buffer) {
    if (g_SoundTimerWnd) KillTimer(g_SoundTimerWnd, id);
    return;
  }
  DWORD playing = DS_GetStatus(s.buffer) & DSBSTATUS_PLAYING;
  // A slot passes from not yet heard, to playing, to stopped. Not yet heard and playing just
  // update the mark; only a sound seen before and now silent goes on to FreeSlot.
  if (!s.seenPlaying || playing) {
    s.seenPlaying = playing ? 1 : 0;
    return;
  }
  FreeSlot(i);  // played and stopped
}

HRESULT DS_GetCurrentPosition(LPDIRECTSOUNDBUFFER buffer, DWORD* play, DWORD* write) {
  if (!buffer) return DSERR_INVALIDPARAM;
  HRESULT hr = buffer->GetCurrentPosition(play, write);
  if (FAILED(hr)) LogFail("DS_GetCurrentPosition", hr);
  return hr;
}

LPDIRECTSOUNDBUFFER DS_CreateBuffer(const void* data, DWORD size, DWORD flags, const WAVEFORMATEX* format) {
  if (!g_DirectSound) return nullptr;
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwFlags = flags;
  d.dwBufferBytes = size;
  WAVEFORMATEX f{};
  if (format) f = *format;
  d.lpwfxFormat = &f;
  LPDIRECTSOUNDBUFFER b = nullptr;
  HRESULT hr = g_DirectSound->CreateSoundBuffer(&d, &b, nullptr);
  if (SUCCEEDED(hr) && data) hr = Fill(b, data, size);
  if (FAILED(hr)) {
    LogFail("DS_CreateBuffer", hr);
    // The buffer may exist although filling it failed, so it is released here.
    if (b) b->Release();
    return nullptr;
  }
  return b;
}

DWORD DS_LoadWave(const char* path, WAVEFORMATEX* format, BYTE** data, DWORD n) {
  if (!path) return 0;
  // Returns the size in bytes, or 0 on failure. The file is read whole only when data is wanted
  // without a limit; otherwise n + 44 bytes are enough, which for n = 0 is just the header.
  const bool whole = data && n == 0;
  // Keeps n + 44 within the signed 32-bit length that LoadFile takes.
  if (!whole && n > 0x7FFFFFFFu - kWaveHeader) return 0;
  DWORD loaded = 0;
  BYTE* file = LoadFile(path, &loaded, whole ? 0 : (int32_t)(n + kWaveHeader));
  if (!file) {
    WriteLog("%s:DS_LoadWave: %s is not found.", kModule, path);
    return 0;
  }
  DWORD result = 0;
  DWORD mpegStart = 0;
  if (DS_FindMpegStart(file, loaded, &mpegStart)) {
    MPEGLAYER3WAVEFORMAT src;
    if (!DS_ReadMpegHeader(file + mpegStart, loaded - mpegStart, &src)) {
      WriteLog("%s:DS_LoadWave: %s has a damaged MPEG audio header.", kModule, path);
      LocalFree(file);
      return 0;
    }
    DWORD end = loaded;
    // Cuts off a 128-byte ID3v1 tag at the end, which is text and not audio.
    if (end >= 128 && end - 128 >= mpegStart && std::memcmp(file + end - 128, "TAG", 3) == 0) end -= 128;
    // The whole stream from its first frame's header, so the first frame is heard too.
    const BYTE* mp3 = file + mpegStart;
    DWORD mp3Bytes = end - mpegStart;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    std::vector<BYTE> out;
    bool allocFailed = false;
    MMRESULT r = DecodeMpeg(mp3, mp3Bytes, &src, &pcm, &out, &allocFailed);
    if (r || allocFailed) {
      if (r) WriteLog("%s:ACM Error(%s): %s", kModule, path, AcmErrorText(r));
      LocalFree(file);
      return 0;
    }
    if (out.empty()) {
      WriteLog("%s:DS_LoadWave: %s holds no MPEG audio frame.", kModule, path);
      LocalFree(file);
      return 0;
    }
    // Every decoded frame and nothing after: the size estimate only sized the first block.
    result = (DWORD)out.size();
    // For MPEG audio n is only an upper limit: a shorter stream returns its own length. For PCM,
    // below, the result is n itself.
    if (n > 0 && result > n) result = n;
    if (format) {
      // PCMWAVEFORMAT ends before cbSize, so that field is set separately.
      std::memcpy(format, &pcm, sizeof(PCMWAVEFORMAT));
      format->cbSize = 0;
    }
    bool ok = HandOver(data, out.data(), (DWORD)out.size(), result, 0);
    LocalFree(file);
    return ok ? result : 0;
  }

  // PCM with the canonical 44-byte header.
  WAVEFORMATEX wf{};
  DWORD dataSize = 0;
  if (!DS_ReadWaveHeader(file, loaded, &wf, &dataSize)) {
    WriteLog(loaded < kWaveHeader ? "%s:DS_LoadWave: %s is shorter than its header."
                                  : "%s:DS_LoadWave: %s has a damaged header.",
             kModule, path);
    LocalFree(file);
    return 0;
  }
  const WORD bits = wf.wBitsPerSample;
  const DWORD available = loaded - kWaveHeader;
  if (n > 0) {
    // A sound shorter than n still reports n, and HandOver fills the rest with silence.
    result = n;
  } else {
    // Bounded by the bytes there are when the whole file was read.
    result = whole && dataSize > available ? available : dataSize;
  }
  if (format) *format = wf;
  // Also limited by the data size, so bytes that follow the samples in the file aren't played as
  // sound.
  DWORD have = available < dataSize ? available : dataSize;
  // Silence of the format after the data: 0x80 for 8-bit samples.
  bool ok = HandOver(data, file + kWaveHeader, have, result, bits == 8 ? 0x80 : 0x00);
  LocalFree(file);
  return ok ? result : 0;
}

LPDIRECTSOUNDBUFFER DS_LoadSoundBuffer(const char* path, DWORD flags, DWORD n) {
  WAVEFORMATEX f{};
  BYTE* data = nullptr;
  DWORD size = DS_LoadWave(path, &f, &data, n);
  if (!size) {
    // A WAV file with no samples gives size 0 and still an allocated block.
    if (data) LocalFree(data);
    return nullptr;
  }
  // A decoded stream may be shorter than n: with n = 16384 and 10000 bytes decoded, the buffer
  // still gets 16384.
  DWORD bytes = size > n ? size : n;
  // Whole frames: a data size that ends inside a frame gets the rest of it as silence (a new
  // buffer holds silence throughout).
  const DWORD block = f.nBlockAlign ? f.nBlockAlign : 1;
  // With 4-byte frames, 1002 bytes become 1002 + 4 - 2 = 1004.
  if (bytes % block) bytes += block - bytes % block;
  // Created without data, because DS_CreateBuffer would copy `bytes` bytes and the block may hold
  // only `size`.
  LPDIRECTSOUNDBUFFER b = DS_CreateBuffer(nullptr, bytes, flags, &f);
  if (b) {
    HRESULT hr = Fill(b, data, size);
    if (FAILED(hr)) {
      LogFail("DS_CreateBuffer", hr);
      b->Release();
      b = nullptr;
    }
  }
  LocalFree(data);
  return b;
}

LPDIRECTSOUNDBUFFER DS_DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER buffer) {
  if (!g_DirectSound) return nullptr;
  LPDIRECTSOUNDBUFFER dup = nullptr;
  // The duplicate shares the sample memory but has its own position and volume, so one sound can
  // overlap itself. The caller releases it.
  HRESULT hr = g_DirectSound->DuplicateSoundBuffer(buffer, &dup);
  if (FAILED(hr)) {
    LogFail("DS_DuplicateSoundBuffer", hr);
    return nullptr;
  }
  return dup;
}

LPDIRECTSOUND3DLISTENER DS_CreateListener() {
  if (!g_PrimaryBuffer) return nullptr;
  LPDIRECTSOUND3DLISTENER l = nullptr;
  // The caller owns the returned reference and releases it.
  HRESULT hr = g_PrimaryBuffer->QueryInterface(IID_IDirectSound3DListener, (void**)&l);
  if (FAILED(hr)) {
    LogFail("DS_CreateListener", hr);
    return nullptr;
  }
  return l;
}

void DS_SetEnvironment(LPDIRECTSOUNDBUFFER buffer, DWORD environment) {
  if (!g_EaxSupported || !buffer) return;
  LPDIRECTSOUND3DBUFFER b3 = nullptr;
  if (FAILED(buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3))) return;
  LPKSPROPERTYSET ps = nullptr;
  if (SUCCEEDED(b3->QueryInterface(IID_IKsPropertySet, (void**)&ps))) {
    // The property belongs to the listener, so it affects the whole scene; the buffer only serves
    // as the way to reach it.
    ps->Set(DSPROPSETID_EAX_ListenerProperties, 1, nullptr, 0, &environment, sizeof(environment));
    ps->Release();
  }
  b3->Release();
}

int DS_Enumerate(SoundDeviceInfo** table) {
  WriteLog("\r\n[DirectSoundEmumerate]");
  EnumState s;
  DirectSoundEnumerateA(&AddDevice, &s);
  // The table is static and the next call overwrites it. A copied entry's guidPtr still points
  // into the table, not into the copy.
  if (table) *table = g_SoundDevices;
  return s.count;
}

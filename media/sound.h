// The sound library ("dslib"): the DirectSound device with its looping primary buffer, sound
// files played fire-and-forget in 64 self-releasing slots, PCM WAV and MP3 loading (MP3
// through the Audio Compression Manager), secondary buffers and the 3D listener.
#pragma once

#include "platform/dsound/dsound.h"
#include "platform/sys/types.h"

#define SOUND_SLOT_COUNT 64
#define SOUND_SLOT_TIMER_BASE 9000
#define SOUND_DEVICE_MAX 10

struct SoundSlot {
  LPDIRECTSOUNDBUFFER buffer;      // null: the slot is free
  LPDIRECTSOUND3DBUFFER buffer3D;  // null unless one was asked for
  DWORD seenPlaying;               // 1 once the buffer was seen playing
};

struct SoundDeviceInfo {
  GUID guid;
  GUID* guidPtr;  // &guid, or null for the default device
  DSCAPS caps;
  char description[512];
};

extern LPDIRECTSOUND g_DirectSound;
extern LPDIRECTSOUNDBUFFER g_PrimaryBuffer;
extern DWORD g_EaxSupported;
extern HWND g_SoundTimerWnd;
extern SoundSlot g_SoundSlots[SOUND_SLOT_COUNT];
extern SoundDeviceInfo g_SoundDevices[SOUND_DEVICE_MAX];

// The environment-audio property sets asked for at start.
extern const GUID DSPROPSETID_EAX_ListenerProperties;
extern const GUID DSPROPSETID_EAX_BufferProperties;

LPDIRECTSOUND DS_Init(HWND window, const GUID* device);
void DS_Term();
DWORD DS_GetStatus(LPDIRECTSOUNDBUFFER buffer);
HRESULT DS_Play(LPDIRECTSOUNDBUFFER buffer, DWORD flags);
// Plays a sound file in a slot. With `outBuffer` or `out3D` the caller is the holder: it gets
// the buffer to play itself (and its 3D interface) with references of its own, which
// DS_StopFile (or DS_ReleaseHolder) gives back, so the holder never calls Release on them
// itself. The slot keeps references of its own, dropped when the sound has played and stopped,
// or on slot reuse, which stops the sound but leaves the holder's buffer alive.
int DS_PlayFile(const char* path, LONG volume, LPDIRECTSOUNDBUFFER* outBuffer,
                LPDIRECTSOUND3DBUFFER* out3D);
// Stops the sound and releases the slot's references and a holder's; 0 when the buffer is in no
// slot and held by no one.
int DS_StopFile(LPDIRECTSOUNDBUFFER buffer);
// Gives back a holder's references without stopping the sound; its slot frees it once it has
// played (a one-shot placed in 3D and then left to play on).
int DS_ReleaseHolder(LPDIRECTSOUNDBUFFER buffer);
// A watcher of the file player for tests: told of every DS_PlayFile (with the path, the volume,
// the holder's buffer or null, and the result), DS_StopFile and DS_ReleaseHolder (path null).
enum SoundFileEvent { SOUND_FILE_PLAY = 0, SOUND_FILE_STOP = 1, SOUND_FILE_RELEASE = 2 };
typedef void (*SoundFileObserver)(int event, const char* path, LONG volume, LPDIRECTSOUNDBUFFER buffer, int result);
void DS_SetFileObserver(SoundFileObserver observer);
void DS_PlayFileTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
HRESULT DS_GetCurrentPosition(LPDIRECTSOUNDBUFFER buffer, DWORD* play, DWORD* write);
LPDIRECTSOUNDBUFFER DS_CreateBuffer(const void* data, DWORD size, DWORD flags, const WAVEFORMATEX* format);
// PCM bytes of a WAV or MP3 file, 0 on failure. `data` pointing at null receives a new
// LocalAlloc block; pointing at a block, the data are copied into it. With n > 0 the result is
// n bytes (silence after the file's data). An MP3 decodes whole: every decoded frame, capped at
// n when n > 0.
DWORD DS_LoadWave(const char* path, WAVEFORMATEX* format, BYTE** data, DWORD n);
LPDIRECTSOUNDBUFFER DS_LoadSoundBuffer(const char* path, DWORD flags, DWORD n);
LPDIRECTSOUNDBUFFER DS_DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER buffer);
LPDIRECTSOUND3DLISTENER DS_CreateListener();
void DS_SetEnvironment(LPDIRECTSOUNDBUFFER buffer, DWORD environment);
int DS_Enumerate(SoundDeviceInfo** table);

// The PCM WAV header reader behind DS_LoadWave (also used by the fuzz target): the format and
// the data size from the fixed offsets of the 44-byte header. False for a file shorter than
// the header and for a format the mixer cannot play: other than one or two channels of 8 or 16
// bits, a block alignment other than channels x bits / 8, or a rate outside the mixer's range.
bool DS_ReadWaveHeader(const BYTE* bytes, DWORD size, WAVEFORMATEX* format, DWORD* dataSize);
// The MPEG audio header reader behind DS_LoadWave (also used by the fuzz target): fills the
// Layer-3 source format from the first frame header at `bytes`. False for a header with a
// reserved version, layer or sampling rate, or a bitrate index of 0 or 15.
bool DS_ReadMpegHeader(const BYTE* bytes, DWORD size, MPEGLAYER3WAVEFORMAT* out);
// Where the MPEG data of a file begins: 0, or past a leading ID3v2 tag. False when the file is
// not MPEG audio (or its tag runs past the end).
bool DS_FindMpegStart(const BYTE* bytes, DWORD size, DWORD* start);

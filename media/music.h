// Music: streamed WAV files through DirectSound (the PCM device) or CD audio tracks (the CD
// device), both behind one hidden window of the class "MUSIC" that takes every request as a
// synchronous message. A worker thread refills the PCM device's 128 KB looping ring buffer.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/dsound/dsound.h"
#include "platform/sys/mci.h"
#include "platform/sys/types.h"

// Repeat modes.
enum MusicRepeat : DWORD {
  MUSIC_ONCE = 0,
  MUSIC_LOOP = 1,
  MUSIC_SEQUEL = 2,  // the piece once, then its sequel (bgmNNa -> bgmNNb) looped
};

#define MUSIC_DEVICE_CD 0u
#define MUSIC_DEVICE_PCM 1u

// Messages of the music window (WM_USER is 0x400).
#define WM_MUSIC_PLAY 0x0400u      // wParam repeat; lParam CD track (1-based) or PCM path
#define WM_MUSIC_STOP 0x0401u
#define WM_MUSIC_PAUSE 0x0402u     // wParam 1 pause, 0 resume
#define WM_MUSIC_VOLUME 0x0403u    // wParam 0 .. 100
#define WM_MUSIC_POSITION 0x0404u  // result: milliseconds since the piece started

#define MUSIC_RING_BYTES 131072u
#define MUSIC_REFILL_BYTES 16384u
#define MUSIC_POLL_MS 100u
#define MUSIC_FADE_TIMER 2u

extern HWND g_MusicWnd;
extern DWORD g_MusicDevice;
extern DWORD g_MusicReady;
// Shared with the stream thread.
extern std::atomic<DWORD> g_MusicPlaying;
extern std::atomic<DWORD> g_MusicPaused;
extern std::atomic<DWORD> g_MusicRepeat;
extern std::atomic<DWORD> g_MusicStartTime;
extern std::atomic<DWORD> g_MusicLoop;
extern LONG g_MusicTargetVolume;
extern std::atomic<LONG> g_MusicCurVolume;
extern float g_MusicFadeStep;
extern float g_MusicFadeValue;
extern char g_MusicRequestPath[MAX_PATH];
// CD device state.
extern MCIDEVICEID g_CdDeviceId;
extern char g_CdDriveRoot[4];
extern DWORD g_CdTrackCount;
extern DWORD g_CdTrack;
extern DWORD g_CdPlayingTrack;
extern DWORD g_MixerCdLine;
extern DWORD g_MixerCdControl;
extern DWORD g_CdSavedVolume;

int Music_Create(HWND parent, DWORD device);
void Music_Destroy();
int Music_SetCdDrive(const char* root);
void Music_Play(int track, const char* path, DWORD repeat, BOOL startNow);
void Music_Stop();
void Music_Pause(BOOL on);
void Music_SetVolume(LONG volume);
void Music_Fade(DWORD milliseconds, LONG target);
BOOL Music_IsFading();
BOOL Music_IsReady();
BOOL Music_IsPlaying();
DWORD Music_GetRepeatMode();
DWORD Music_GetPosition();

// The path of the piece being streamed ("" when none); a copy, safe from any thread.
void Music_GetCurrentPath(char* out, DWORD size);
// Host milliseconds of the stream thread's last poll (0 before its first); tests wait on it.
DWORD MusicPcm_LastPoll();
// The attenuation the PCM device gives a volume setting: -10000 for 0, else (v - 100) * 50.
LONG Music_PcmAttenuation(LONG volume);

LRESULT MusicPcm_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MusicCd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int MusicCd_CheckDrive(const char* root);

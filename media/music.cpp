/*
 * Plays one piece of background music, either as a wave file streamed through DirectSound or as a
 * CD audio track through MCI. The Music_ functions send messages to a window whose procedure,
 * chosen in Music_Create, does the work for the device. For wave files that procedure starts a
 * thread, which keeps a ring buffer filled and reports back through atomics, a guarded path and a
 * generation number. For CDs the procedure drives the device itself and restarts a repeated track
 * when MCI reports its end. Fades run on a timer of the same window, and Music_Create has to
 * succeed before requests have an effect.
 */
#include "media/music.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "core/files.h"
#include "core/log.h"
#include "media/sound.h"
#include "platform/host/host.h"
#include "platform/sys/heap.h"
#include "platform/sys/lz.h"
#include "platform/sys/sysinfo.h"
#include "platform/sys/thread.h"
#include "platform/win/win.h"

HWND g_MusicWnd = nullptr;
DWORD g_MusicDevice = 0;
DWORD g_MusicReady = 0;
std::atomic<DWORD> g_MusicPlaying{0};
std::atomic<DWORD> g_MusicPaused{0};
std::atomic<DWORD> g_MusicRepeat{1};
// In Now() milliseconds. 0 means that the clock has not started: a wave piece is held, or the CD
// has not yet been asked for its position.
std::atomic<DWORD> g_MusicStartTime{0};
std::atomic<DWORD> g_MusicLoop{0};
LONG g_MusicTargetVolume = -1;
std::atomic<LONG> g_MusicCurVolume{100};
// Volume change per timer tick; nonzero also means that a fade is running.
float g_MusicFadeStep = 0;
float g_MusicFadeValue = 0;
// Keeps the path alive while its address travels as the LPARAM of WM_MUSIC_PLAY.
char g_MusicRequestPath[MAX_PATH] = "";
MCIDEVICEID g_CdDeviceId = (MCIDEVICEID)-1;
// Room for a root such as "d:\" and its terminator. Empty means no usable drive is known, and
// CdPlay then searches again.
char g_CdDriveRoot[4] = "";
DWORD g_CdTrackCount = 0;
// The track last asked for, which a resume starts again; g_CdPlayingTrack is the one last started,
// which a repeat uses.
DWORD g_CdTrack = 0;
DWORD g_CdPlayingTrack = 0;
DWORD g_MixerCdLine = 0;
DWORD g_MixerCdControl = 0;
DWORD g_CdSavedVolume = 0;

namespace {

const char kClass[] = "MUSIC";
constexpr DWORD kWaveHeader = 44;
constexpr uint32_t kNewPieceWaitMs = 1000;
constexpr uint32_t kStopWaitMs = 4000;

DWORD Now() { return host::Current()->Milliseconds(); }

// ---- the stream thread's shared state -------------------------------------------------------

// One stream's ring buffer, shared by the window (pause, volume) and its thread. The thread
// releases the buffer at its end; a detached thread keeps it alive through its own reference.
struct PcmStream {
  std::mutex mu;
  LPDIRECTSOUNDBUFFER buffer = nullptr;
  // Set before the thread starts. The thread may touch the shared playing state only while this
  // equals g_generation.
  uint64_t generation = 0;
};

std::mutex g_pathMutex;
std::string g_currentPath;  // g_MusicCurrentPath
std::atomic<uint64_t> g_generation{0};
std::atomic<DWORD> g_lastPoll{0};
std::shared_ptr<PcmStream> g_stream;
std::unique_ptr<sys::Thread> g_thread;  // g_MusicThread

void SetCurrentPath(const std::string& p) {
  std::lock_guard<std::mutex> g(g_pathMutex);
  g_currentPath = p;
}

// Reads a music file's data from disk (plain or compressed) or, when it is missing there, from
// the archives, as LoadFile does.
class MusicFile {
 public:
  ~MusicFile() { Close(); }
  bool Open(const char* path) {
    Close();
    OFSTRUCT of{};
    // A negative handle means the file could not be opened, and the archives are tried instead.
    lz_ = LZOpenFileA(path, &of, OF_READ);
    if (lz_ >= 0) {
      // Seeking to the end yields the unpacked length, because LZ offsets count expanded bytes.
      LONG end = LZSeek(lz_, 0, 2);
      if (end < 0 || LZSeek(lz_, 0, 0) != 0) {
        Close();
        return false;
      }
      size_ = (DWORD)end;
    } else {
      DWORD size = 0;
      mem_ = LoadFile(path, &size, 0);
      if (!mem_) return false;
      size_ = size;
    }
    pos_ = 0;
    BYTE h[kWaveHeader];
    if (Read(h, kWaveHeader) != kWaveHeader) {
      Close();
      return false;
    }
    // The little-endian length of the data, as a plain 44-byte wave header stores it.
    DWORD stated = (DWORD)h[40] | ((DWORD)h[41] << 8) | ((DWORD)h[42] << 16) | ((DWORD)h[43] << 24);
    // The smaller of the stated and the real length counts. The header was read in full, so size_
    // is at least 44 and the subtraction cannot wrap.
    data_ = stated < size_ - kWaveHeader ? stated : size_ - kWaveHeader;
    // Whole frames only: a piece that starts over after a part frame would play shifted.
    const DWORD block = (DWORD)h[32] | ((DWORD)h[33] << 8);
    // With 4-byte frames, 1003 bytes of data are cut to 1000.
    if (block > 1) data_ -= data_ % block;
    return true;
  }
  void Close() {
    if (lz_ >= 0) LZClose(lz_);
    lz_ = -1;
    if (mem_) LocalFree(mem_);
    mem_ = nullptr;
    size_ = data_ = pos_ = 0;
  }
  bool IsOpen() const { return lz_ >= 0 || mem_; }
  DWORD DataSize() const { return data_; }
  bool SeekData(DWORD offset) {
    DWORD at = kWaveHeader + offset;
    if (lz_ >= 0) {
      if (LZSeek(lz_, (LONG)at, 0) != (LONG)at) return false;
    }
    // Moved only after a successful seek, so pos_ keeps matching the handle. A position past the
    // end is accepted for data in memory, where Read then returns 0.
    pos_ = at;
    return true;
  }
  DWORD Read(BYTE* dst, DWORD n) {
    if (pos_ >= size_) return 0;
    // Bounded by the file's size, not by its data size, so the caller has to stop at DataSize()
    // itself.
    if (n > size_ - pos_) n = size_ - pos_;
    DWORD got = 0;
    if (lz_ >= 0) {
      INT r = LZRead(lz_, reinterpret_cast<CHAR*>(dst), (INT)n);
      got = r > 0 ? (DWORD)r : 0;
    } else {
      std::memcpy(dst, mem_ + pos_, n);
      got = n;
    }
    pos_ += got;
    return got;
  }

 private:
  INT lz_ = -1;
  BYTE* mem_ = nullptr;
  DWORD size_ = 0, data_ = 0, pos_ = 0;
};

// MusicStream of the thread: its open files and where it stands in them.
struct StreamFiles {
  MusicFile a, b;
  // Points into this same object, so a StreamFiles must not be copied or moved.
  MusicFile* current = &a;
  bool sequelTaken = false;
  DWORD written = 0;  // bytes of the current file's data already written
  bool ended = false;  // mode 0 after the data's end: silence
};

std::string SequelPath(const std::string& path) {
  std::string s = path;
  size_t dot = s.rfind('.');
  // Raises the character before the last dot by one: "theme1.wav" becomes "theme2.wav". A name
  // without a dot is returned unchanged.
  if (dot != std::string::npos && dot > 0) s[dot - 1] = (char)(s[dot - 1] + 1);
  return s;
}

// Fills one locked part of the ring from the files, as the repeat mode says.
void FillPart(StreamFiles& f, DWORD mode, BYTE* dst, DWORD len) {
  // One part may span the end of a piece. With 300 bytes left and 1000 wanted, the first rounds
  // write 300 and rewind, and the next goes on with the other 700.
  while (len > 0) {
    if (f.ended) {
      std::memset(dst, 0, len);
      return;
    }
    MusicFile* cur = f.current;
    DWORD remaining = cur->DataSize() > f.written ? cur->DataSize() - f.written : 0;
    if (remaining == 0) {
      if (mode == MUSIC_ONCE) {
        f.ended = true;
        continue;
      }
      // Taken at most once. Without a usable second file the first one simply loops.
      if (mode == MUSIC_SEQUEL && !f.sequelTaken && f.b.IsOpen() && f.b.DataSize() > 0) {
        f.current = &f.b;  // the sequel replaces the piece and loops from now on
        f.sequelTaken = true;
      }
      f.written = 0;
      // An empty or unseekable file must end here, or the loop would rewind it forever without
      // writing a byte.
      if (!f.current->SeekData(0) || f.current->DataSize() == 0) {
        f.ended = true;
        continue;
      }
      continue;
    }
    DWORD n = remaining < len ? remaining : len;
    DWORD got = f.current->Read(dst, n);
    f.written += got;
    dst += got;
    len -= got;
    if (got < n) {
      // The file is shorter than its header says: its data end here.
      if (f.written == 0) {
        f.ended = true;  // nothing to go on with
        continue;
      }
      // Counts the piece as used up, so the next round takes the normal end-of-data path above.
      f.written = f.current->DataSize();
    }
  }
}

void StreamThread(const sys::StopToken& stop, std::shared_ptr<PcmStream> st, std::string path, DWORD mode) {
  const uint64_t gen = st->generation;
  auto current = [&] { return g_generation.load() == gen; };
  auto finish = [&](StreamFiles* files) {
    if (files) {
      files->a.Close();
      files->b.Close();
    }
    // The window uses the buffer only under this mutex, so it cannot be released in the middle of
    // a pause or volume change.
    std::lock_guard<std::mutex> g(st->mu);
    if (st->buffer) {
      st->buffer->Stop();
      st->buffer->Release();
      st->buffer = nullptr;
    }
    // A thread that was left behind must not clear the flag and path of the piece that replaced
    // it.
    if (current()) {
      g_MusicPlaying = 0;
      SetCurrentPath("");
    }
  };

  const DWORD R = MUSIC_RING_BYTES;
  DWORD A = DS_LoadWave(path.c_str(), nullptr, nullptr, 0);
  StreamFiles files;
  if (A == 0 || !files.a.Open(path.c_str())) {
    finish(nullptr);
    return;
  }
  if (A > files.a.DataSize()) A = files.a.DataSize();  // as far as the file really goes
  if (A == 0) {
    finish(&files);
    return;
  }
  // A short piece gets a ring of just its own length, so the hardware loop repeats it without
  // refills. In sequel mode the ring stays full size, because other data must follow the opening.
  const DWORD ring = mode == MUSIC_SEQUEL ? R : (A < R ? A : R);
  LPDIRECTSOUNDBUFFER buffer = DS_LoadSoundBuffer(path.c_str(), DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2, ring);
  if (!buffer) {
    finish(&files);
    return;
  }
  DWORD ringBytes = ring;
  {
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    // The positions below wrap at the size the buffer really has, which may differ from the one
    // requested.
    if (SUCCEEDED(buffer->GetCaps(&caps)) && caps.dwBufferBytes > 0) ringBytes = caps.dwBufferBytes;
  }
  // Only a play-once piece that fits the ring whole runs without looping. A longer one needs the
  // loop while it streams, and FillPart supplies the silence after its end.
  const bool loop = !(mode == MUSIC_ONCE && A == ring);
  // The start of the piece counts as already loaded into the buffer, so streaming goes on behind
  // it.
  files.written = A < R ? A : R;
  // A short opening in sequel mode leaves the rest of the ring to be filled from here; a full ring
  // starts over at 0.
  DWORD writeCursor = files.written < R ? files.written : 0;
  if (writeCursor >= ringBytes) writeCursor = 0;
  files.a.SeekData(files.written);
  std::string streamed = path;
  if (mode == MUSIC_SEQUEL) {
    // The current path names the sequel even when it is missing (the opening then loops), so a
    // new request for the opening starts the piece again.
    streamed = SequelPath(path);
    files.b.Open(streamed.c_str());
  }
  {
    // Publishing and starting the buffer under one lock makes a pause or volume message act either
    // before both or after both. One that came earlier is honoured through the atomics read below.
    std::lock_guard<std::mutex> g(st->mu);
    st->buffer = buffer;
    // Nothing is started in this case. The poll loop then fails its first test and finish releases
    // the buffer just published.
    if (stop.StopRequested() || !current()) {
      // Stopped while it was loading.
    } else {
      if (current()) g_MusicLoop = loop ? 1 : 0;
      buffer->SetVolume(Music_PcmAttenuation(g_MusicCurVolume));
      if (!g_MusicPaused) {
        DS_Play(buffer, loop ? DSBPLAY_LOOPING : 0);
        g_MusicStartTime = Now();
      } else {
        g_MusicStartTime = 0;  // held: its clock starts on resume
      }
      g_MusicPlaying = 1;
      SetCurrentPath(streamed);
    }
  }

  std::vector<BYTE> scratch;
  if (current()) g_lastPoll = 0;
  while (g_MusicPlaying && current() && !stop.StopRequested()) {
    const DWORD pollAt = Now();
    DWORD status = DS_GetStatus(buffer);
    DWORD play = 0;
    // While paused no position is read and free stays 0, so the ring is left untouched.
    if (status & DSBSTATUS_PLAYING) DS_GetCurrentPosition(buffer, &play, nullptr);
    // A piece shorter than the ring is already there in full. The loop still runs for it, to
    // notice a stop.
    bool refill = !(A < R && mode != MUSIC_SEQUEL);
    DWORD free = 0;
    // The bytes already played since the last write. In a ring of 1000 with the write position at
    // 900 and play at 200, that is 300: 100 up to the end and 200 from the start. Equal positions
    // give 0.
    if (refill && (status & DSBSTATUS_PLAYING)) free = (play + ringBytes - writeCursor) % ringBytes;
    if (refill && free >= MUSIC_REFILL_BYTES) {
      void *p1 = nullptr, *p2 = nullptr;
      DWORD n1 = 0, n2 = 0;
      if (FAILED(buffer->Lock(writeCursor, free, &p1, &n1, &p2, &n2, 0))) break;
      FillPart(files, mode, static_cast<BYTE*>(p1), n1);
      // The second part exists when the locked range wraps round the end of the ring. It must
      // follow the first to keep the data in order.
      if (p2 && n2) FillPart(files, mode, static_cast<BYTE*>(p2), n2);
      buffer->Unlock(p1, n1, p2, n2);
      // The filled range ended exactly at the play position that was read.
      writeCursor = play;
    }
    if (current()) g_lastPoll = pollAt;
    // The next poll comes 100 ms of the host clock after this one began.
    bool stopped = false;
    // Waits again if the host clock has advanced less than the wait, and a stop request ends it
    // early.
    for (DWORD e; !stopped && (e = Now() - pollAt) < MUSIC_POLL_MS;) stopped = stop.WaitFor(MUSIC_POLL_MS - e);
    if (stopped) break;
  }
  finish(&files);
}

// Waits for the stream thread to end, up to `ms` of the host clock (and as long in real time,
// so a host clock that stands still cannot hold the window forever). True when it was joined.
bool JoinWithin(uint32_t ms) {
  if (!g_thread || !g_thread->Attached()) return true;
  const DWORD start = Now();
  const auto realStart = std::chrono::steady_clock::now();
  for (;;) {
    // Short joins leave room to check both clocks in between.
    if (g_thread->Join(5)) return true;
    auto real = std::chrono::steady_clock::now() - realStart;
    if (Now() - start >= ms || real >= std::chrono::milliseconds(ms)) return false;
  }
}

// A thread that missed its deadline goes on alone: it owns its ring buffer and files.
void DetachThread() {
  if (!g_thread || !g_thread->Attached()) return;
  WriteLog("Music: the stream thread did not end in time; it is left to end by itself.");
  // Makes the thread's generation stale, which ends its poll loop and keeps it from changing the
  // state of later pieces.
  ++g_generation;
  g_thread->Detach();
  g_thread.reset();
  g_stream.reset();
}

void EndThread(uint32_t ms) {
  if (!g_thread) return;
  // The poll loop watches this flag as well as the stop request. On return both g_thread and
  // g_stream are empty, whether the thread was joined or detached.
  g_MusicPlaying = 0;
  g_thread->RequestStop();
  if (JoinWithin(ms)) {
    g_thread.reset();
    g_stream.reset();
  } else {
    DetachThread();
  }
}

LPDIRECTSOUNDBUFFER LockedBuffer(std::unique_lock<std::mutex>* lock) {
  if (!g_stream) return nullptr;
  *lock = std::unique_lock<std::mutex>(g_stream->mu);
  return g_stream->buffer;
}

LRESULT PcmPlay(DWORD repeat, const char* path) {
  if (!g_MusicReady || !path) return 0;
  if (g_MusicPlaying) {
    std::lock_guard<std::mutex> g(g_pathMutex);
    // A request for the piece already playing, compared without regard to case, lets it run on.
    if (!g_currentPath.empty() && strcasecmp(g_currentPath.c_str(), path) == 0) return 0;
  }
  if (g_thread) {
    g_MusicPlaying = 0;
    g_thread->RequestStop();
    if (!JoinWithin(kNewPieceWaitMs)) return 0;  // still running: the request is dropped
    g_thread.reset();
    g_stream.reset();
  }
  g_MusicRepeat = repeat;
  auto st = std::make_shared<PcmStream>();
  // Raised before the thread starts, because the thread reads its generation first of all.
  st->generation = ++g_generation;
  auto t = std::make_unique<sys::Thread>();
  std::string copy = path;
  // The thread gets its own copy of the path, since the caller's buffer may be overwritten by the
  // next request. If it does not start, g_thread and g_stream stay empty.
  if (!t->Start([st, copy, repeat](const sys::StopToken& stop) { StreamThread(stop, st, copy, repeat); })) return 0;
  g_stream = st;
  g_thread = std::move(t);
  return 0;
}

void PcmPause(bool on) {
  if (g_MusicPlaying && (g_MusicPaused != 0) != on) {
    std::unique_lock<std::mutex> lock;
    if (LPDIRECTSOUNDBUFFER b = LockedBuffer(&lock)) {
      if (on) {
        b->Stop();
      } else {
        // Stop leaves the position where it was, so this continues from there.
        b->Play(0, 0, g_MusicLoop ? DSBPLAY_LOOPING : 0);
        // A piece that was held from its start begins its clock now.
        if (g_MusicStartTime == 0) g_MusicStartTime = Now();
      }
    }
  }
  // Set even when nothing plays yet: a thread that is still loading reads it before it starts the
  // buffer.
  g_MusicPaused = on ? 1 : 0;
}

// ---- CD audio -------------------------------------------------------------------------------

MCIERROR CdCommand(MCIDEVICEID id, UINT message, DWORD_PTR flags, void* params) {
  MCIERROR e = mciSendCommandA(id, message, flags, (DWORD_PTR)params);
  if (e) {
    char text[256];
    if (mciGetErrorStringA(e, text, sizeof(text))) WriteLog("MCI: %s", text);
  }
  return e;
}

void CdCloseDevice() {
  if (g_CdDeviceId != (MCIDEVICEID)-1) {
    MCI_GENERIC_PARMS p{};
    CdCommand(g_CdDeviceId, MCI_STOP, MCI_WAIT, &p);
    CdCommand(g_CdDeviceId, MCI_CLOSE, MCI_WAIT, &p);
    g_CdDeviceId = (MCIDEVICEID)-1;
  }
}

void MusicCd_Close() {
  // CdCloseDevice does nothing without an open device, so this also works when a pause has closed
  // it already.
  if (g_MusicPlaying) CdCloseDevice();
  g_MusicPlaying = 0;
  g_MusicPaused = 0;
}

bool CdOpen(const char* root) {
  MCI_OPEN_PARMSA o{};
  o.lpstrDeviceType = "cdaudio";
  o.lpstrElementName = root;
  if (CdCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE | MCI_WAIT, &o)) return false;
  g_CdDeviceId = o.wDeviceID;
  MCI_SET_PARMS s{};
  // Positions then carry the track number, as the from and to values in CdPlay and the position
  // query expect.
  s.dwTimeFormat = MCI_FORMAT_TMSF;
  if (CdCommand(g_CdDeviceId, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &s)) {
    CdCloseDevice();
    return false;
  }
  return true;
}

bool CdFindDrive() {
  char root[4] = "a:\\";
  for (char d = 'a'; d <= 'z'; ++d) {
    root[0] = d;
    // MusicCd_CheckDrive also stores the root and the track count, so the search stops at the
    // first disc that fits.
    if (MusicCd_CheckDrive(root)) return true;
  }
  return false;
}

LRESULT CdPlay(HWND hwnd, DWORD repeat, DWORD track) {
  if (!g_MusicReady) return 0;
  if (!g_CdDriveRoot[0] && !CdFindDrive()) return 0;
  // Disc tracks count from 1.
  if (track == 0 || track > g_CdTrackCount) return 0;
  if (g_MusicPlaying && g_CdPlayingTrack == track) return 0;
  g_MusicRepeat = repeat;
  MusicCd_Close();
  g_CdTrack = track;
  if (g_MusicPaused) {
    g_MusicPlaying = 1;  // starts on resume
    return 0;
  }
  if (!CdOpen(g_CdDriveRoot)) {
    g_CdDriveRoot[0] = 0;
    return 0;
  }
  MCI_PLAY_PARMS p{};
  // The window receives MM_MCINOTIFY when the track ends, which is what makes repeating work.
  p.dwCallback = (DWORD_PTR)hwnd;
  p.dwFrom = MCI_MAKE_TMSF(track, 0, 0, 0);
  DWORD flags = MCI_FROM | MCI_NOTIFY;
  // Track 3 of 12 plays from the start of 3 to the start of 4. The last track has no successor and
  // runs to the end of the disc.
  if (track < g_CdTrackCount) {
    p.dwTo = MCI_MAKE_TMSF(track + 1, 0, 0, 0);
    flags |= MCI_TO;
  }
  if (CdCommand(g_CdDeviceId, MCI_PLAY, flags, &p)) {
    CdCloseDevice();
    // Forgetting the drive makes the next request search all letters again, for instance after a
    // disc was changed.
    g_CdDriveRoot[0] = 0;
    return 0;
  }
  g_MusicPlaying = 1;
  g_CdPlayingTrack = track;
  g_MusicStartTime = 0;
  return 1;
}

// Sets every channel of the CD line's volume control; returns the previous value in percent.
DWORD Mixer_SetCdVolume(DWORD line, DWORD control, DWORD percent) {
  if (!line || !control) return 0;
  HMIXER mx = nullptr;
  if (mixerOpen(&mx, 0, 0, 0, MIXER_OBJECTF_MIXER)) return 0;
  MIXERCONTROLA c{};
  c.cbStruct = sizeof(c);
  MIXERLINECONTROLSA lc{};
  lc.cbStruct = sizeof(lc);
  lc.dwLineID = line;
  lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  lc.cControls = 1;
  lc.cbmxctrl = sizeof(c);
  lc.pamxctrl = &c;
  DWORD previous = 0;
  // An empty range is rejected here, so the division below cannot be by zero.
  if (!mixerGetLineControlsA(mx, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE) && c.dwMaximum > c.dwMinimum) {
    const DWORD range = c.dwMaximum - c.dwMinimum;
    MIXERCONTROLDETAILS_UNSIGNED v[8] = {};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof(d);
    d.dwControlID = control;
    d.cChannels = 1;
    d.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    d.paDetails = v;
    if (!mixerGetControlDetailsA(mx, &d, MIXER_GETCONTROLDETAILSF_VALUE))
      previous = (DWORD)(((uint64_t)(v[0].dwValue - c.dwMinimum) * 100) / range);
    d.cChannels = 2;
    // Over a range of 0 to 65535, 50 percent gives 32767. The product is taken in 64 bits, as a
    // full 32-bit range would overflow.
    v[0].dwValue = v[1].dwValue = c.dwMinimum + (DWORD)((uint64_t)range * percent / 100);
    mixerSetControlDetails(mx, &d, MIXER_SETCONTROLDETAILSF_VALUE);
  }
  mixerClose(mx);
  return previous;
}

void CdFindMixerLine() {
  // Zero ids mean no CD line was found, and Mixer_SetCdVolume then does nothing.
  g_MixerCdLine = g_MixerCdControl = 0;
  if (mixerGetNumDevs() == 0) return;
  HMIXER mx = nullptr;
  if (mixerOpen(&mx, 0, 0, 0, MIXER_OBJECTF_MIXER)) return;
  MIXERCAPSA caps{};
  if (!mixerGetDevCapsA(0, &caps, sizeof(caps))) {
    caps.szPname[MAXPNAMELEN - 1] = 0;
    WriteLog("Audio Mixer: %s", caps.szPname);
  }
  // The structure starts zeroed, so a failed capability query leaves no destinations to visit.
  for (DWORD dst = 0; dst < caps.cDestinations && !g_MixerCdControl; ++dst) {
    MIXERLINEA l{};
    l.cbStruct = sizeof(l);
    l.dwDestination = dst;
    if (mixerGetLineInfoA(mx, &l, MIXER_GETLINEINFOF_DESTINATION) ||
        l.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)
      continue;
    for (DWORD src = 0; src < l.cConnections && !g_MixerCdControl; ++src) {
      MIXERLINEA s{};
      s.cbStruct = sizeof(s);
      s.dwDestination = dst;
      s.dwSource = src;
      if (mixerGetLineInfoA(mx, &s, MIXER_GETLINEINFOF_SOURCE) ||
          s.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC)
        continue;
      MIXERCONTROLA c{};
      c.cbStruct = sizeof(c);
      MIXERLINECONTROLSA lc{};
      lc.cbStruct = sizeof(lc);
      lc.dwLineID = s.dwLineID;
      lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
      lc.cControls = 1;
      lc.cbmxctrl = sizeof(c);
      lc.pamxctrl = &c;
      if (!mixerGetLineControlsA(mx, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE)) {
        g_MixerCdLine = s.dwLineID;
        g_MixerCdControl = c.dwControlID;
      }
    }
  }
  mixerClose(mx);
}

// ---- fades ----------------------------------------------------------------------------------

void FadeTick(HWND hwnd) {
  // The sum is kept as a float: a step of -2.5 from 100 gives 97.5, sent as 97, without losing the
  // half for the next tick.
  g_MusicFadeValue += g_MusicFadeStep;
  bool end;
  if (g_MusicDevice == MUSIC_DEVICE_CD) {
    LONG v = (LONG)g_MusicFadeValue;
    if (v > 100) v = 100;
    if (v < 0) v = 0;
    SendMessageA(hwnd, WM_MUSIC_VOLUME, (WPARAM)v, 0);
    // The message above is handled before it returns, so this is already the new volume.
    LONG cur = g_MusicCurVolume;
    end = cur == 0 || cur == 100 || cur == g_MusicTargetVolume;
  } else {
    // Clamped at the target from the side the fade comes from, so a last step that overshoots
    // still lands on it exactly.
    float v = g_MusicFadeStep > 0 ? std::min(g_MusicFadeValue, (float)g_MusicTargetVolume)
                                  : std::max(g_MusicFadeValue, (float)g_MusicTargetVolume);
    SendMessageA(hwnd, WM_MUSIC_VOLUME, (WPARAM)(LONG)v, 0);
    end = g_MusicCurVolume == g_MusicTargetVolume;
  }
  if (end) {
    g_MusicFadeStep = 0;
    KillTimer(hwnd, MUSIC_FADE_TIMER);
  }
}

}  // namespace

LONG Music_PcmAttenuation(LONG v) {
  // DirectSound counts in hundredths of a decibel. The line below gives -2500, or -25 dB, for 50,
  // but 0 has to be full silence.
  if (v <= 0) return DSBVOLUME_MIN;
  if (v > 100) v = 100;
  return (v - 100) * 50;
}

void Music_GetCurrentPath(char* out, DWORD size) {
  if (!out || !size) return;
  std::lock_guard<std::mutex> g(g_pathMutex);
  std::snprintf(out, size, "%s", g_currentPath.c_str());
}

DWORD MusicPcm_LastPoll() { return g_lastPoll; }

LRESULT MusicPcm_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // -1 from WM_CREATE makes the window creation fail, so Music_Create returns 0 when there is
      // no DirectSound.
      if (!g_DirectSound) return -1;
      g_MusicReady = 1;
      g_MusicPlaying = 0;
      g_MusicTargetVolume = 100;
      g_MusicCurVolume = 100;
      return 0;
    case WM_MUSIC_PLAY:
      return PcmPlay((DWORD)wParam, reinterpret_cast<const char*>(lParam));
    case WM_MUSIC_STOP:
      EndThread(kStopWaitMs);
      g_MusicPlaying = 0;
      g_MusicPaused = 0;
      return 0;
    case WM_MUSIC_PAUSE:
      PcmPause(wParam != 0);
      return 0;
    case WM_MUSIC_VOLUME: {
      // Stored even without a stream, since a new thread takes its starting volume from here.
      g_MusicCurVolume = (LONG)wParam;
      std::unique_lock<std::mutex> lock;
      if (LPDIRECTSOUNDBUFFER b = LockedBuffer(&lock)) b->SetVolume(Music_PcmAttenuation((LONG)wParam));
      return 0;
    }
    case WM_MUSIC_POSITION:
      return g_MusicPlaying && !g_MusicPaused ? (LRESULT)(DWORD)(Now() - g_MusicStartTime) : 0;
    case WM_TIMER:
      if (wParam == MUSIC_FADE_TIMER) FadeTick(hwnd);
      return 0;
    case WM_DESTROY:
      EndThread(kNewPieceWaitMs);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT MusicCd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      g_CdDriveRoot[0] = 0;
      // The result is not needed: without a disc the window still becomes ready, and CdPlay looks
      // again.
      CdFindDrive();
      g_MusicReady = 1;
      g_MusicPlaying = 0;
      CdFindMixerLine();
      g_MusicTargetVolume = 100;
      g_MusicCurVolume = 100;
      // The level found is kept, to be put back when the window is destroyed.
      g_CdSavedVolume = Mixer_SetCdVolume(g_MixerCdLine, g_MixerCdControl, 100);
      return 0;
    case WM_MUSIC_PLAY:
      return CdPlay(hwnd, (DWORD)wParam, (DWORD)lParam);
    case MM_MCINOTIFY:
      if (wParam == MCI_NOTIFY_SUCCESSFUL && g_MusicRepeat != MUSIC_ONCE && g_MusicPlaying) {
        DWORD track = g_CdPlayingTrack;
        // Cleared first, or CdPlay would take the request for a track that is already playing and
        // return. The device is then closed here, because MusicCd_Close skips it once the flag is
        // 0.
        g_MusicPlaying = 0;
        CdCloseDevice();
        CdPlay(hwnd, g_MusicRepeat, track);
      }
      return 0;
    case WM_MUSIC_STOP:
      if (g_MusicReady) MusicCd_Close();
      return 0;
    case WM_MUSIC_PAUSE: {
      bool on = wParam != 0;
      if ((g_MusicPaused != 0) == on) return 0;
      g_MusicPaused = on ? 1 : 0;
      if (on) {
        CdCloseDevice();  // the track starts again from its beginning on resume
      } else {
        // Lets the same track pass the already-playing check in CdPlay.
        g_MusicPlaying = 0;
        SendMessageA(hwnd, WM_MUSIC_PLAY, g_MusicRepeat, (LPARAM)g_CdTrack);
      }
      return 0;
    }
    case WM_MUSIC_VOLUME:
      g_MusicCurVolume = (LONG)wParam;
      Mixer_SetCdVolume(g_MixerCdLine, g_MixerCdControl, (DWORD)wParam);
      return 0;
    case WM_MUSIC_POSITION: {
      if (!g_MusicPlaying || g_MusicPaused) return 0;
      if (g_MusicStartTime == 0 && g_CdDeviceId != (MCIDEVICEID)-1) {
        MCI_STATUS_PARMS s{};
        s.dwItem = MCI_STATUS_POSITION;
        if (!CdCommand(g_CdDeviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &s)) {
          DWORD t = (DWORD)s.dwReturn;
          // Sets the start back by the time already played. Minute 1, second 2, frame 15 make
          // 60000 + 2000 + 200 = 62200 ms, at 75 frames to the second. Later queries need only the
          // clock.
          g_MusicStartTime =
              Now() - (MCI_TMSF_MINUTE(t) * 60000u + MCI_TMSF_SECOND(t) * 1000u + MCI_TMSF_FRAME(t) * 1000u / 75u);
        }
      }
      return (LRESULT)(DWORD)(Now() - g_MusicStartTime);
    }
    case WM_TIMER:
      if (wParam == MUSIC_FADE_TIMER) FadeTick(hwnd);
      return 0;
    case WM_DESTROY:
      if (g_MusicReady) {
        MusicCd_Close();
        Mixer_SetCdVolume(g_MixerCdLine, g_MixerCdControl, g_CdSavedVolume);
      }
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

int MusicCd_CheckDrive(const char* root) {
  if (!root || GetDriveTypeA(root) != DRIVE_CDROM) return 0;
  if (!CdOpen(root)) return 0;
  MCI_STATUS_PARMS s{};
  s.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
  DWORD count = 0;
  if (!CdCommand(g_CdDeviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &s)) count = (DWORD)s.dwReturn;
  // Higher track numbers are refused by CdPlay, which checks against this count.
  if (count > 50) count = 50;
  g_CdTrackCount = count;
  // A disc with a single track is not accepted as a music disc.
  if (count > 1) std::snprintf(g_CdDriveRoot, sizeof(g_CdDriveRoot), "%s", root);
  CdCloseDevice();
  return count > 1 ? 1 : 0;
}

int Music_Create(HWND parent, DWORD device) {
  // There is one window and one set of globals, so an earlier player is taken down first.
  Music_Destroy();
  g_MusicDevice = device;
  WNDPROC proc = device == MUSIC_DEVICE_CD ? &MusicCd_WndProc : device == MUSIC_DEVICE_PCM ? &MusicPcm_WndProc : nullptr;
  if (!proc) return 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  g_MusicWnd = CreateWindowExA(WS_EX_APPWINDOW, kClass, "MUSIC", WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
  if (!g_MusicWnd) {
    // The class is tied to one procedure, so it is removed here and in Music_Destroy to let the
    // next call register the name for the other device.
    UnregisterClassA(kClass, nullptr);
    g_MusicReady = 0;
    return 0;
  }
  return 1;
}

void Music_Destroy() {
  if (!g_MusicWnd) return;
  Music_Stop();
  // g_MusicReady must still be set at this point, because the CD procedure restores the mixer
  // volume only while it is.
  DestroyWindow(g_MusicWnd);
  UnregisterClassA(kClass, nullptr);
  g_MusicWnd = nullptr;
  g_MusicReady = 0;
}

int Music_SetCdDrive(const char* root) {
  if (!g_MusicWnd || !g_MusicReady || g_MusicDevice != MUSIC_DEVICE_CD) return 0;
  return MusicCd_CheckDrive(root);
}

void Music_Play(int track, const char* path, DWORD repeat, BOOL startNow) {
  std::snprintf(g_MusicRequestPath, sizeof(g_MusicRequestPath), "%s", path ? path : "");
  if (!g_MusicWnd) return;
  if (g_MusicFadeStep != 0) Music_Stop();
  // Set after Music_Stop, which clears the flag, and before the play message, whose new thread
  // reads it.
  g_MusicPaused = startNow ? 0 : 1;
  KillTimer(g_MusicWnd, MUSIC_FADE_TIMER);
  // Callers count CD tracks from 0, the disc from 1: track 2 here is disc track 3.
  LPARAM l = g_MusicDevice == MUSIC_DEVICE_CD ? (LPARAM)(track + 1) : (LPARAM)g_MusicRequestPath;
  SendMessageA(g_MusicWnd, WM_MUSIC_PLAY, repeat, l);
}

void Music_Stop() {
  if (!g_MusicWnd) return;
  g_MusicFadeStep = 0;
  KillTimer(g_MusicWnd, MUSIC_FADE_TIMER);
  SendMessageA(g_MusicWnd, WM_MUSIC_STOP, 0, 0);
  // An interrupted fade may have left a volume in between, so the target is applied for the next
  // piece.
  SendMessageA(g_MusicWnd, WM_MUSIC_VOLUME, (WPARAM)g_MusicTargetVolume, 0);
}

void Music_Pause(BOOL on) {
  if (g_MusicWnd) SendMessageA(g_MusicWnd, WM_MUSIC_PAUSE, on ? 1 : 0, 0);
}

void Music_SetVolume(LONG v) {
  g_MusicTargetVolume = v;
  if (g_MusicWnd) SendMessageA(g_MusicWnd, WM_MUSIC_VOLUME, (WPARAM)v, 0);
}

void Music_Fade(DWORD milliseconds, LONG target) {
  if (!g_MusicWnd || !g_MusicReady) return;
  DWORD ticks = milliseconds / 50;
  if (ticks < 1) ticks = 1;
  // From 100 to 0 in 1000 ms takes 20 ticks of -5. An equal target gives a step of 0, and the
  // first tick ends the timer.
  g_MusicFadeStep = (float)(target - g_MusicCurVolume) / (float)ticks;
  g_MusicFadeValue = (float)g_MusicCurVolume;
  g_MusicTargetVolume = target;
  SetTimer(g_MusicWnd, MUSIC_FADE_TIMER, 50, nullptr);
}

BOOL Music_IsFading() { return g_MusicFadeStep != 0; }
BOOL Music_IsReady() { return g_MusicReady ? TRUE : FALSE; }
BOOL Music_IsPlaying() { return g_MusicPlaying && !g_MusicPaused; }
DWORD Music_GetRepeatMode() { return g_MusicRepeat; }
DWORD Music_GetPosition() {
  return g_MusicWnd ? (DWORD)SendMessageA(g_MusicWnd, WM_MUSIC_POSITION, 0, 0) : 0;
}

// Our DirectSound objects over the software mixer (platform/dsound/mixer.h).
#include "platform/dsound/dsound.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/mixer.h"
#include "platform/host/host.h"

// Implements the DirectSound interfaces over one software Mixer fed to the host's audio output.
// DirectSoundCreate opens that output and returns a DirectSound, which creates primary and
// secondary buffers once a cooperative level has been set. Each SoundBuffer registers a Voice with
// the mixer, and its setters check their arguments, then change the voice under the mixer's lock.
// Sample data travels through Lock, a staging copy and Unlock. 3D settings of a buffer or the
// listener take effect at once or wait for CommitDeferredSettings.
const GUID IID_IDirectSound = {0x6c1e0a01, 0x5d3b, 0x4f0e, {0x9a, 0x51, 0x51, 0x4e, 0x00, 0x00, 0x00, 0x01}};
const GUID IID_IDirectSoundBuffer = {0x6c1e0a02, 0x5d3b, 0x4f0e, {0x9a, 0x51, 0x51, 0x4e, 0x00, 0x00, 0x00, 0x02}};
const GUID IID_IDirectSound3DBuffer = {0x6c1e0a03, 0x5d3b, 0x4f0e, {0x9a, 0x51, 0x51, 0x4e, 0x00, 0x00, 0x00, 0x03}};
const GUID IID_IDirectSound3DListener = {0x6c1e0a04, 0x5d3b, 0x4f0e, {0x9a, 0x51, 0x51, 0x4e, 0x00, 0x00, 0x00, 0x04}};
const GUID IID_IKsPropertySet = {0x6c1e0a05, 0x5d3b, 0x4f0e, {0x9a, 0x51, 0x51, 0x4e, 0x00, 0x00, 0x00, 0x05}};
const GUID DSDEVID_SoftwareMixer = {0x6c1e0b01, 0x5d3b, 0x4f0e, {0x9a, 0x51, 0x51, 0x4e, 0x00, 0x00, 0x01, 0x00}};
// The standard COM id of IUnknown. The QueryInterface methods answer it with the object's main
// interface.
static const GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

using dsmix::Mixer;
using dsmix::Vec;
using dsmix::Voice;

// Held by DirectSoundCreate from the test of g_deviceOpen until the flag is set, so two threads
// cannot both open the output.
std::mutex g_openMutex;
// True while a DirectSound object exists. A second DirectSoundCreate gets DSERR_ALLOCATED until
// the first object's destructor clears it.
bool g_deviceOpen = false;

// The mixer's lock for the scope.
struct Guard {
  explicit Guard(Mixer* m) : m_(m) { m_->Lock(); }
  ~Guard() { m_->Unlock(); }
  Mixer* m_;
};

// Accepts mono or stereo PCM of 8 or 16 bits, and returns false for null. The average byte rate
// and cbSize are not checked, because the callers store their own values for both.
bool ValidPcm(const WAVEFORMATEX* f) {
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f->nChannels != 1 && f->nChannels != 2) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
  // 16-bit stereo must give 2 * 16 / 8 = 4. After this test nBlockAlign is 1, 2 or 4, so later
  // divisions by it cannot be by zero.
  if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
  return f->nSamplesPerSec >= DSBFREQUENCY_MIN && f->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Keeps NaN and infinity out of the vectors that the mixer computes with.
bool Finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

class SoundBuffer;

// The 3D side of a SoundBuffer. It is a member of that buffer and has no reference count of its
// own: the IUnknown methods forward to the owner, so a pointer to it keeps the whole buffer alive.
class Sound3D final : public IDirectSound3DBuffer {
 public:
  explicit Sound3D(SoundBuffer* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetPosition(D3DVECTOR* out) override;
  HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
  HRESULT GetVelocity(D3DVECTOR* out) override;
  HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
  HRESULT GetMinDistance(D3DVALUE* out) override;
  HRESULT SetMinDistance(D3DVALUE value, DWORD apply) override;
  HRESULT GetMaxDistance(D3DVALUE* out) override;
  HRESULT SetMaxDistance(D3DVALUE value, DWORD apply) override;

 private:
  // The shared path of all four setters; f writes one field of the Params3D it is given.
  template <typename F>
  HRESULT Change(DWORD apply, F f);
  SoundBuffer* owner_;
};

// Lets callers probe for property sets and get a clean refusal: no set is supported, and the
// output counts are zeroed so that a caller who ignores the result reads no stray value. Lifetime
// is the owner's, as with Sound3D.
class PropertySet final : public IKsPropertySet {
 public:
  explicit PropertySet(SoundBuffer* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Get(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG, ULONG* returned) override {
    if (returned) *returned = 0;
    return DSERR_UNSUPPORTED;
  }
  HRESULT Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override { return DSERR_UNSUPPORTED; }
  HRESULT QuerySupport(REFGUID, ULONG, ULONG* support) override {
    if (!support) return DSERR_INVALIDPARAM;
    *support = 0;
    return DSERR_UNSUPPORTED;
  }

 private:
  SoundBuffer* owner_;
};

// A secondary buffer. The sample bytes sit in a shared vector, so duplicates play the same data,
// while position, volume, pan, frequency and 3D settings belong to each buffer's own Voice.
class SoundBuffer final : public IDirectSoundBuffer {
 public:
  // Expects a format that passed ValidPcm, and data of at least the given number of bytes. The
  // object starts with one reference, which goes to the caller.
  SoundBuffer(std::shared_ptr<Mixer> mixer, const WAVEFORMATEX& fmt, DWORD flags, DWORD bytes,
              std::shared_ptr<std::vector<uint8_t>> data)
      : mixer_(std::move(mixer)), threeD_(this), props_(this) {
    v_.data = std::move(data);
    v_.format = fmt;
    v_.format.cbSize = 0;
    // Computed here rather than copied, since ValidPcm does not check the caller's value.
    v_.format.nAvgBytesPerSec = fmt.nSamplesPerSec * fmt.nBlockAlign;
    v_.flags = flags;
    v_.is3D = (flags & DSBCAPS_CTRL3D) != 0;
    v_.frames = bytes / fmt.nBlockAlign;
    v_.frequency = fmt.nSamplesPerSec;
    // Whole frames only, so positions and lengths derived from size_ never end inside a frame.
    size_ = v_.frames * fmt.nBlockAlign;
    // The voice is filled in before it is added, so the mixer never meets a half-built one. It is
    // added by address, so v_ must stay where it is until the destructor removes it.
    Guard g(mixer_.get());
    mixer_->Add(&v_);
  }
  ~SoundBuffer() override {
    // Removal under the lock comes before the members are destroyed, so the mixer does not keep
    // the address of a dead voice.
    Guard g(mixer_.get());
    mixer_->Remove(&v_);
  }

  // The 3D and property set interfaces are offered just for buffers created with DSBCAPS_CTRL3D.
  // Both forward their own queries here, so asking any of the three for IUnknown gives the same
  // pointer, as COM requires.
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IDirectSoundBuffer || riid == kIID_IUnknown) {
      *out = static_cast<IDirectSoundBuffer*>(this);
    } else if (riid == IID_IDirectSound3DBuffer && v_.is3D) {
      *out = static_cast<IDirectSound3DBuffer*>(&threeD_);
    } else if (riid == IID_IKsPropertySet && v_.is3D) {
      *out = static_cast<IKsPropertySet*>(&props_);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because the object is gone after the delete. The decrement is
    // atomic, so just one thread sees zero.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // The caller must fill in dwSize first. No lock is needed, as the flags and the size are set in
  // the constructor and stay fixed.
  HRESULT GetCaps(LPDSBCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = v_.flags | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = size_;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    Guard g(mixer_.get());
    DWORD block = v_.format.nBlockAlign;
    // The position is fixed point with the frame number in the upper 32 bits and the fraction
    // below. Frame 100 of a 16-bit stereo buffer gives byte 400.
    DWORD p = (DWORD)(v_.position >> 32) * block;
    // A voice may stand just past its last frame; that is reported as the start, so callers always
    // get an offset inside the buffer.
    if (p >= size_) p = 0;
    // While stopped, the write position equals the play position.
    DWORD w = p;
    if (v_.playing) {
      // About 10 ms of lead, as the mixer has taken those bytes already.
      DWORD lead = (v_.frequency / 100 + 1) * block;
      // In a buffer shorter than the lead, the write position is held one frame behind the play
      // position, counted round the ring. At 22050 Hz, 16-bit mono, the lead is (220 + 1) * 2 =
      // 442 bytes; a 200-byte buffer uses 198.
      if (lead >= size_) lead = size_ - block;
      w = (p + lead) % size_;
    }
    if (play) *play = p;
    if (write) *write = w;
    return DS_OK;
  }
  // A null format with sizeWritten set asks for the size alone. A caller with room for just the
  // PCMWAVEFORMAT part gets that part, without cbSize.
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override {
    if (!format && !sizeWritten) return DSERR_INVALIDPARAM;
    if (format) {
      if (sizeAllocated < sizeof(PCMWAVEFORMAT)) return DSERR_INVALIDPARAM;
      std::memcpy(format, &v_.format, sizeAllocated < sizeof(WAVEFORMATEX) ? sizeof(PCMWAVEFORMAT)
                                                                            : sizeof(WAVEFORMATEX));
    }
    // Reports the full size even when the shorter form was copied.
    if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT GetVolume(LPLONG volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(v_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    Guard g(mixer_.get());
    *volume = v_.volume;
    return DS_OK;
  }
  HRESULT GetPan(LPLONG pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(v_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    Guard g(mixer_.get());
    *pan = v_.pan;
    return DS_OK;
  }
  HRESULT GetFrequency(LPDWORD frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(v_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    Guard g(mixer_.get());
    *frequency = v_.frequency;
    return DS_OK;
  }
  HRESULT GetStatus(LPDWORD status) override {
    if (!status) return DSERR_INVALIDPARAM;
    // The looping flag is reported just while playing, although v_.looping keeps its value after
    // Stop.
    Guard g(mixer_.get());
    *status = v_.playing ? (DSBSTATUS_PLAYING | (v_.looping ? DSBSTATUS_LOOPING : 0u)) : 0u;
    return DS_OK;
  }
  // Hands out a range of the ring as one or two parts. One lock may be open at a time, and the
  // outputs are cleared before the checks, so a failed call leaves null pointers and zero lengths
  // behind.
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2,
               LPDWORD bytes2, DWORD flags) override {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (locked_) return DSERR_INVALIDCALL;
    // The write position replaces the caller's offset. This runs before the Guard below, since
    // GetCurrentPosition takes the mixer's lock itself.
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size_;
    if (offset >= size_ || bytes == 0 || bytes > size_) return DSERR_INVALIDPARAM;
    // A range that passes the end wraps to the start. With size_ 1000, offset 900 and 300 bytes,
    // the first part is 100 bytes and the second is 200.
    DWORD first = std::min(bytes, size_ - offset);
    DWORD second = bytes - first;
    // A wrapping range needs somewhere to put the second part, so it is refused here, before
    // anything is locked.
    if (second && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    // The caller writes into a staging copy; Unlock hands it to the mixer under its lock, so
    // the mixer never reads bytes that another thread is writing.
    {
      Guard g(mixer_.get());
      // The copy starts with the current contents, so bytes the caller leaves alone are written
      // back unchanged. Both parts lie end to end in staging_, the second beginning at lockFirst_.
      staging_.assign(v_.data->begin() + offset, v_.data->begin() + offset + first);
      staging_.insert(staging_.end(), v_.data->begin(), v_.data->begin() + second);
    }
    locked_ = true;
    lockOffset_ = offset;
    lockFirst_ = first;
    lockSecond_ = second;
    *part1 = staging_.data();
    *bytes1 = first;
    if (second) {
      *part2 = staging_.data() + first;
      *bytes2 = second;
    }
    return DS_OK;
  }
  // Leaves the position alone, so playback goes on from where Stop or SetCurrentPosition left it.
  // On a playing buffer it just changes the looping flag.
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    Guard g(mixer_.get());
    v_.playing = true;
    v_.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (position >= size_) return DSERR_INVALIDPARAM;
    Guard g(mixer_.get());
    // Rounds down to a whole frame and clears the fraction: byte 7 with 4-byte frames becomes
    // frame 1, byte 4.
    v_.position = (uint64_t)(position / v_.format.nBlockAlign) << 32;
    return DS_OK;
  }
  HRESULT SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG volume) override {
    if (!(v_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Guard g(mixer_.get());
    v_.volume = volume;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(v_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    Guard g(mixer_.get());
    v_.pan = pan;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(v_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // Replaced before the range check, so the special value itself is never tested against the
    // limits.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = v_.format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    Guard g(mixer_.get());
    v_.frequency = frequency;
    return DS_OK;
  }
  HRESULT Stop() override {
    Guard g(mixer_.get());
    v_.playing = false;
    return DS_OK;
  }
  // The pointers must be the ones Lock returned. The lengths may be shorter, and then just that
  // many bytes reach the buffer. A refused call leaves the lock open, so the caller can try again.
  HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
    if (!locked_) return DSERR_INVALIDCALL;
    if (part1 != staging_.data() || bytes1 > lockFirst_) return DSERR_INVALIDPARAM;
    if (bytes2 && (part2 != staging_.data() + lockFirst_ || bytes2 > lockSecond_))
      return DSERR_INVALIDPARAM;
    {
      Guard g(mixer_.get());
      // The data is shared, so duplicates of this buffer play the new bytes too.
      std::memcpy(v_.data->data() + lockOffset_, staging_.data(), bytes1);
      if (bytes2) std::memcpy(v_.data->data(), staging_.data() + lockFirst_, bytes2);
    }
    locked_ = false;
    // Frees the staging memory; pointers from Lock are invalid from here on.
    staging_.clear();
    staging_.shrink_to_fit();
    return DS_OK;
  }
  // The samples live in ordinary memory and are never lost, so there is nothing to restore.
  HRESULT Restore() override { return DS_OK; }

  // For duplicates and the 3D interface.
  Mixer* mixer() { return mixer_.get(); }
  const std::shared_ptr<Mixer>& sharedMixer() { return mixer_; }
  Voice& voice() { return v_; }
  DWORD size() const { return size_; }

 private:
  // Shared, so a buffer can outlive the DirectSound that made it and still lock and leave the
  // mixer.
  std::shared_ptr<Mixer> mixer_;
  std::atomic<ULONG> refs_{1};
  // Read by the mixer as well, so its changing fields are touched under a Guard.
  Voice v_;
  DWORD size_ = 0;
  Sound3D threeD_;
  PropertySet props_;
  bool locked_ = false;
  std::vector<uint8_t> staging_;
  // Describe the open lock and mean something just while locked_ is true.
  DWORD lockOffset_ = 0, lockFirst_ = 0, lockSecond_ = 0;
};

HRESULT Sound3D::QueryInterface(REFIID riid, void** out) { return owner_->QueryInterface(riid, out); }
ULONG Sound3D::AddRef() { return owner_->AddRef(); }
ULONG Sound3D::Release() { return owner_->Release(); }
HRESULT PropertySet::QueryInterface(REFIID riid, void** out) { return owner_->QueryInterface(riid, out); }
ULONG PropertySet::AddRef() { return owner_->AddRef(); }
ULONG PropertySet::Release() { return owner_->Release(); }

// Applies f to the live settings, or to a pending copy that waits for the listener's
// CommitDeferredSettings.
template <typename F>
HRESULT Sound3D::Change(DWORD apply, F f) {
  if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
  Guard g(owner_->mixer());
  Voice& v = owner_->voice();
  if (apply == DS3D_DEFERRED) {
    // The first deferred change starts from the live settings, so fields that nobody sets keep
    // their present values on commit. Later ones add to the same copy.
    if (!v.pendingSet) v.pending = v.params;
    f(v.pending);
    v.pendingSet = true;
  } else {
    f(v.params);
    // An immediate change also goes into the pending copy; otherwise a later commit would bring
    // back the old value. With a deferred minimum distance waiting, an immediate SetPosition
    // survives the commit. It also replaces a deferred value of the same field.
    if (v.pendingSet) f(v.pending);
  }
  return DS_OK;
}

HRESULT Sound3D::GetPosition(D3DVECTOR* out) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard g(owner_->mixer());
  // The getters read the live settings, so a deferred change does not show until it is committed.
  const Vec& p = owner_->voice().params.position;
  *out = {p.x, p.y, p.z};
  return DS_OK;
}
HRESULT Sound3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
  return Change(apply, [&](dsmix::Params3D& p) { p.position = {x, y, z}; });
}
HRESULT Sound3D::GetVelocity(D3DVECTOR* out) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard g(owner_->mixer());
  const Vec& p = owner_->voice().params.velocity;
  *out = {p.x, p.y, p.z};
  return DS_OK;
}
HRESULT Sound3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
  if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
  return Change(apply, [&](dsmix::Params3D& p) { p.velocity = {x, y, z}; });
}
HRESULT Sound3D::GetMinDistance(D3DVALUE* out) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard g(owner_->mixer());
  *out = owner_->voice().params.minDistance;
  return DS_OK;
}
HRESULT Sound3D::SetMinDistance(D3DVALUE value, DWORD apply) {
  // Written as a negated comparison so that NaN fails as well. The minimum and maximum are checked
  // separately, not against each other.
  if (!(value > 0.0f) || !std::isfinite(value)) return DSERR_INVALIDPARAM;
  return Change(apply, [&](dsmix::Params3D& p) { p.minDistance = value; });
}
HRESULT Sound3D::GetMaxDistance(D3DVALUE* out) {
  if (!out) return DSERR_INVALIDPARAM;
  Guard g(owner_->mixer());
  *out = owner_->voice().params.maxDistance;
  return DS_OK;
}
HRESULT Sound3D::SetMaxDistance(D3DVALUE value, DWORD apply) {
  if (!(value > 0.0f) || !std::isfinite(value)) return DSERR_INVALIDPARAM;
  return Change(apply, [&](dsmix::Params3D& p) { p.maxDistance = value; });
}

class PrimaryBuffer;

// The listener state lives in the mixer, so every Listener on that mixer reads and changes the
// same one. The object is a member of a PrimaryBuffer and shares its reference count.
class Listener final : public IDirectSound3DListener {
 public:
  Listener(IDirectSoundBuffer* owner, Mixer* mixer) : owner_(owner), mixer_(mixer) {}
  HRESULT QueryInterface(REFIID riid, void** out) override { return owner_->QueryInterface(riid, out); }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }

  HRESULT GetPosition(D3DVECTOR* out) override { return GetVec(out, &dsmix::Listener3D::position); }
  HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
    if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](dsmix::Listener3D& l) { l.position = {x, y, z}; });
  }
  HRESULT GetVelocity(D3DVECTOR* out) override { return GetVec(out, &dsmix::Listener3D::velocity); }
  HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
    if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](dsmix::Listener3D& l) { l.velocity = {x, y, z}; });
  }
  HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override {
    if (!front || !top) return DSERR_INVALIDPARAM;
    Guard g(mixer_);
    const auto& l = mixer_->listener;
    *front = {l.front.x, l.front.y, l.front.z};
    *top = {l.top.x, l.top.y, l.top.z};
    return DS_OK;
  }
  HRESULT SetOrientation(D3DVALUE fx, D3DVALUE fy, D3DVALUE fz, D3DVALUE tx, D3DVALUE ty,
                         D3DVALUE tz, DWORD apply) override {
    if (!Finite3(fx, fy, fz) || !Finite3(tx, ty, tz)) return DSERR_INVALIDPARAM;
    // A zero vector has no direction. Other vectors are stored as given, without scaling to unit
    // length.
    if ((fx == 0 && fy == 0 && fz == 0) || (tx == 0 && ty == 0 && tz == 0)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](dsmix::Listener3D& l) {
      l.front = {fx, fy, fz};
      l.top = {tx, ty, tz};
    });
  }
  HRESULT GetDistanceFactor(D3DVALUE* out) override { return GetF(out, &dsmix::Listener3D::distanceFactor); }
  HRESULT SetDistanceFactor(D3DVALUE value, DWORD apply) override {
    if (!(value > 0.0f) || !std::isfinite(value)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](dsmix::Listener3D& l) { l.distanceFactor = value; });
  }
  HRESULT GetRolloffFactor(D3DVALUE* out) override { return GetF(out, &dsmix::Listener3D::rolloffFactor); }
  HRESULT SetRolloffFactor(D3DVALUE value, DWORD apply) override {
    // NaN fails both comparisons and infinity fails the upper one, so no separate finite test is
    // needed. SetDopplerFactor works the same way.
    if (!(value >= DS3D_MINROLLOFFFACTOR && value <= DS3D_MAXROLLOFFFACTOR)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](dsmix::Listener3D& l) { l.rolloffFactor = value; });
  }
  HRESULT GetDopplerFactor(D3DVALUE* out) override { return GetF(out, &dsmix::Listener3D::dopplerFactor); }
  HRESULT SetDopplerFactor(D3DVALUE value, DWORD apply) override {
    if (!(value >= DS3D_MINDOPPLERFACTOR && value <= DS3D_MAXDOPPLERFACTOR)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](dsmix::Listener3D& l) { l.dopplerFactor = value; });
  }
  HRESULT CommitDeferredSettings() override {
    Guard g(mixer_);
    mixer_->CommitDeferred();
    return DS_OK;
  }

 private:
  // Follows the same rules as Sound3D::Change, with the pending copy and its flag held in the
  // mixer: the first deferred change copies the live listener, and an immediate one updates both.
  template <typename F>
  HRESULT Change(DWORD apply, F f) {
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    Guard g(mixer_);
    if (apply == DS3D_DEFERRED) {
      if (!mixer_->listenerPendingSet) mixer_->listenerPending = mixer_->listener;
      f(mixer_->listenerPending);
      mixer_->listenerPendingSet = true;
    } else {
      f(mixer_->listener);
      if (mixer_->listenerPendingSet) f(mixer_->listenerPending);
    }
    return DS_OK;
  }
  // The member pointer picks the field, so the position and velocity getters share one locked
  // read.
  HRESULT GetVec(D3DVECTOR* out, Vec dsmix::Listener3D::*m) {
    if (!out) return DSERR_INVALIDPARAM;
    Guard g(mixer_);
    const Vec& v = mixer_->listener.*m;
    *out = {v.x, v.y, v.z};
    return DS_OK;
  }
  HRESULT GetF(D3DVALUE* out, float dsmix::Listener3D::*m) {
    if (!out) return DSERR_INVALIDPARAM;
    Guard g(mixer_);
    *out = mixer_->listener.*m;
    return DS_OK;
  }
  IDirectSoundBuffer* owner_;
  // A plain pointer; the PrimaryBuffer that contains this object holds the shared reference.
  Mixer* mixer_;
};

// The primary buffer stands for the mixer's output: its format is kept and reported, its
// volume is the master volume, and its listener places every 3D buffer.
class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  // The listener gets its pointer from mixer_, as the parameter has been moved from by then. This
  // relies on mixer_ being declared before listener_.
  PrimaryBuffer(std::shared_ptr<Mixer> mixer, DWORD flags)
      : mixer_(std::move(mixer)), flags_(flags), listener_(this, mixer_.get()) {
    // The format reported until SetFormat is called: 22050 * 2 bytes = 44100 bytes a second.
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = 2;
    format_.nSamplesPerSec = 22050;
    format_.wBitsPerSample = 8;
    format_.nBlockAlign = 2;
    format_.nAvgBytesPerSec = 44100;
  }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IDirectSoundBuffer || riid == kIID_IUnknown) {
      *out = static_cast<IDirectSoundBuffer*>(this);
    } else if (riid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_CTRL3D)) {
      *out = static_cast<IDirectSound3DListener*>(&listener_);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetCaps(LPDSBCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = kBytes;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    Guard g(mixer_.get());
    // Presents the output as a ring of kBytes with 4 bytes a frame. After 5000 mixed frames, 20000
    // % 17640 gives 2360.
    DWORD p = (DWORD)((mixer_->mixedFrames * 4) % kBytes);
    if (play) *play = p;
    // 1764 bytes is a tenth of the ring, 10 ms of lead; a play position of 2360 gives a write
    // position of 4124.
    if (write) *write = (p + 1764) % kBytes;
    return DS_OK;
  }
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override {
    if (!format && !sizeWritten) return DSERR_INVALIDPARAM;
    if (format) {
      if (sizeAllocated < sizeof(PCMWAVEFORMAT)) return DSERR_INVALIDPARAM;
      std::memcpy(format, &format_, sizeAllocated < sizeof(WAVEFORMATEX) ? sizeof(PCMWAVEFORMAT)
                                                                          : sizeof(WAVEFORMATEX));
    }
    if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT GetVolume(LPLONG volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    Guard g(mixer_.get());
    *volume = mixer_->masterVolume;
    return DS_OK;
  }
  HRESULT GetPan(LPLONG pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    *pan = 0;
    return DS_OK;
  }
  HRESULT GetFrequency(LPDWORD frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    *frequency = dsmix::kOutputRate;
    return DS_OK;
  }
  HRESULT GetStatus(LPDWORD status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = playing_ ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0u;
    return DS_OK;
  }
  HRESULT Lock(DWORD, DWORD, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2, DWORD) override {
    if (part1) *part1 = nullptr;
    if (bytes1) *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    return DSERR_PRIOLEVELNEEDED;  // the mixer owns the output
  }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    // The output has no end to stop at, so a play request without looping is refused.
    if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    playing_ = true;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  // Stores the format for GetFormat and nothing more; the mixer's output does not change.
  HRESULT SetFormat(LPCWAVEFORMATEX format) override {
    if (!ValidPcm(format)) return DSERR_BADFORMAT;
    format_ = *format;
    format_.cbSize = 0;
    format_.nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Guard g(mixer_.get());
    mixer_->masterVolume = volume;
    return DS_OK;
  }
  HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT Stop() override {
    playing_ = false;  // the mixer keeps running, as a priority-level primary buffer does
    return DS_OK;
  }
  HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Restore() override { return DS_OK; }

 private:
  static constexpr DWORD kBytes = 17640;  // 100 ms of the output
  std::shared_ptr<Mixer> mixer_;
  std::atomic<ULONG> refs_{1};
  DWORD flags_;
  bool playing_ = false;
  WAVEFORMATEX format_{};
  Listener listener_;
};

// The device object. It owns the open audio output, and its mixer is shared with the buffers it
// creates.
class DirectSound final : public IDirectSound {
 public:
  explicit DirectSound(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
  ~DirectSound() override {
    // Closing comes first, while g_deviceOpen still refuses a new DirectSoundCreate. mixer_ is
    // released after this body, so the plain pointer given to OpenAudio stays valid until the
    // output is closed.
    mixer_->Host()->CloseAudio();
    std::lock_guard<std::mutex> g(g_openMutex);
    g_deviceOpen = false;
  }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IDirectSound && riid != kIID_IUnknown) return E_NOINTERFACE;
    *out = static_cast<IDirectSound*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Failures leave *out null. Primary requests must carry no size or format; secondary ones need
  // both.
  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN outer) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    // level_ is 0 until SetCooperativeLevel succeeds, so that call must come before any buffer is
    // created.
    if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      if (desc->dwFlags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC)) return DSERR_INVALIDPARAM;
      *out = new PrimaryBuffer(mixer_, desc->dwFlags);
      return DS_OK;
    }
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!ValidPcm(f)) return f ? DSERR_BADFORMAT : DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    // Drops a trailing part frame: 1001 bytes with 4-byte frames become 1000. A request smaller
    // than one frame becomes 0 and is refused below.
    DWORD bytes = desc->dwBufferBytes / f->nBlockAlign * f->nBlockAlign;
    if (bytes == 0) return DSERR_INVALIDPARAM;
    std::shared_ptr<std::vector<uint8_t>> data;
    try {
      // Silence of the format: 0x80 for 8-bit samples, 0 for 16-bit.
      data = std::make_shared<std::vector<uint8_t>>(bytes, f->wBitsPerSample == 8 ? 0x80 : 0x00);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    *out = new SoundBuffer(mixer_, *f, desc->dwFlags, bytes, std::move(data));
    return DS_OK;
  }
  HRESULT GetCaps(LPDSCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    // Clears the fields not set below, dwSize among them, which is why it is written again.
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                    DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  }
  // Makes a new buffer on the same sample data with the original's volume, pan, frequency and live
  // 3D settings. Playing state, position and pending 3D changes are not carried over.
  HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    SoundBuffer* src = dynamic_cast<SoundBuffer*>(original);
    // The cast gives null for a null pointer or a primary buffer. A buffer on another mixer is
    // refused, because its voice is guarded by a different lock.
    if (!src || src->sharedMixer() != mixer_) return DSERR_INVALIDCALL;
    Voice copy;
    {
      // Takes a consistent snapshot. The Guard ends before the constructor below, which locks the
      // mixer itself.
      Guard g(mixer_.get());
      copy = src->voice();
    }
    SoundBuffer* dup = new SoundBuffer(mixer_, copy.format, copy.flags, src->size(), copy.data);
    {
      Guard g(mixer_.get());
      Voice& v = dup->voice();
      v.volume = copy.volume;
      v.pan = copy.pan;
      // The constructor set the format's own rate, so a rate changed by SetFrequency has to be
      // copied over it.
      v.frequency = copy.frequency;
      v.params = copy.params;
    }
    *out = dup;
    return DS_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }
  HRESULT Compact() override { return DS_OK; }
  HRESULT GetSpeakerConfig(LPDWORD config) override {
    if (!config) return DSERR_INVALIDPARAM;
    *config = 4;  // stereo
    return DS_OK;
  }
  HRESULT SetSpeakerConfig(DWORD) override { return DS_OK; }
  HRESULT Initialize(const GUID*) override { return DSERR_ALREADYINITIALIZED; }

 private:
  std::shared_ptr<Mixer> mixer_;
  std::atomic<ULONG> refs_{1};
  // Only tested for zero; the different levels do not change behaviour here.
  DWORD level_ = 0;
};

}  // namespace

// Opens the single output, for a null device or DSDEVID_SoftwareMixer. On success the caller owns
// the one reference; on failure *out stays null.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* out, LPUNKNOWN outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (device && *device != DSDEVID_SoftwareMixer) return DSERR_NODRIVER;
  std::lock_guard<std::mutex> g(g_openMutex);
  if (g_deviceOpen) return DSERR_ALLOCATED;
  host::Host* h = host::Current();
  if (!h) return DSERR_NODRIVER;
  auto mixer = std::make_shared<Mixer>(h);
  // The callback gets a plain pointer to the mixer. Moving the shared_ptr below does not move the
  // Mixer, so that pointer stays good. If opening fails, the mixer is dropped and the flag stays
  // false, so the call can be repeated.
  if (!h->OpenAudio(dsmix::kOutputRate, &Mixer::Callback, mixer.get())) return DSERR_NODRIVER;
  g_deviceOpen = true;
  *out = new DirectSound(std::move(mixer));
  return DS_OK;
}

// Reports the default device with a null id, then the mixer by its id; DirectSoundCreate accepts
// both. A callback that returns false ends the listing, which still counts as success.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DSERR_INVALIDPARAM;
  if (!callback(nullptr, "Default sound output", "", context)) return DS_OK;
  // A local copy, so the callback does not get a pointer to the constant itself. It is valid just
  // during the call.
  GUID id = DSDEVID_SoftwareMixer;
  callback(&id, "Software mixer (44100 Hz stereo)", "", context);
  return DS_OK;
}

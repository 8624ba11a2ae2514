// Our DirectSound on the headless host: what is mixed, where the cursors are, 3D placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/mixer.h"
#include "platform/host/headless.h"

namespace {

// The tests here play known samples through DirectSound and compare what comes out with values
// worked out by hand. A headless host stands in for the sound card: advancing its clock makes the
// mixer produce sound, which is recorded as interleaved left and right 16-bit values at 44100
// frames per second. The usual path is to build a filled buffer with Make, start it, advance the
// clock, then read the recording or the buffer's cursors. The host has to be current before the
// device is created and stays so until the device is released. The Doppler test needs neither and
// calls the mixer's 3D maths directly.
WAVEFORMATEX Pcm(int channels, int rate, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = (WORD)channels;
  f.nSamplesPerSec = (DWORD)rate;
  f.wBitsPerSample = (WORD)bits;
  f.nBlockAlign = (WORD)(channels * bits / 8);
  // This uses nBlockAlign, so that field must be set first. Stereo 16-bit at 44100 gives 2 * 16 /
  // 8 = 4 bytes a frame and 176400 bytes a second.
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

class DSoundTest : public testing::Test {
 protected:
  void SetUp() override {
    host::SetCurrent(&host_);
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    // The test framework runs TearDown even when SetUp stopped at a failed ASSERT, so ds_ may
    // still be null here. The device goes before the host is taken away, and the current host is
    // cleared because host_ dies with the fixture.
    if (ds_) ds_->Release();
    host::SetCurrent(nullptr);
  }

  // Creates a 16-bit buffer exactly as long as the samples and copies them in through Lock and
  // Unlock. Stereo samples must already be interleaved. The caller owns the returned reference;
  // null comes back when creation failed. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  IDirectSoundBuffer* Make(const std::vector<int16_t>& samples, int channels, int rate, DWORD flags) {
    WAVEFORMATEX f = Pcm(channels, rate, 16);
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = flags;
    d.dwBufferBytes = (DWORD)(samples.size() * 2);
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    // A lock of the whole buffer from offset 0 does not wrap, so the first part holds everything
    // and the second needs no copy.
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    return b;
  }
  // Creates the primary buffer with 3D control and asks it for the listener. This leaves two
  // references to give back: the returned listener and primary_, both released by the calling
  // test.
  IDirectSound3DListener* Listener() {
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &primary_, nullptr), DS_OK);
    IDirectSound3DListener* l = nullptr;
    EXPECT_EQ(primary_->QueryInterface(IID_IDirectSound3DListener, (void**)&l), S_OK);
    return l;
  }
  // Mean absolute value of the left and right channels over the frames recorded so far.
  void Levels(size_t from, double* left, double* right) {
    auto& a = host_.RecordedAudio();
    double l = 0, r = 0;
    size_t n = 0;
    // The argument counts frames while the recording counts values, hence the doubling: frame 441
    // starts at index 882. With no frames after that point both levels are 0 rather than a
    // division by zero.
    for (size_t i = from * 2; i + 1 < a.size(); i += 2, ++n) {
      l += std::abs(a[i]);
      r += std::abs(a[i + 1]);
    }
    *left = n ? l / n : 0;
    *right = n ? r / n : 0;
  }

  host::HeadlessHost host_;
  IDirectSound* ds_ = nullptr;
  // Filled by Listener() or by the primary buffer test. TearDown does not release it, so a test
  // that creates it must do so.
  IDirectSoundBuffer* primary_ = nullptr;
};

TEST(DSoundDevice, NoAudioOutMeansNoDevice) {
  host::HeadlessHost h;
  h.AudioAvailable = false;
  host::SetCurrent(&h);
  // A non-null start value, so the check for null below proves that the failed call cleared the
  // pointer.
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  h.AudioAvailable = true;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  IDirectSound* second = nullptr;
  // One device can be open at a time: while the first is held the second request is refused, and
  // releasing the first makes room again.
  EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_ALLOCATED);
  ds->Release();
  // Released, the device can be opened again.
  ASSERT_EQ(DirectSoundCreate(&DSDEVID_SoftwareMixer, &ds, nullptr), DS_OK);
  ds->Release();
  host::SetCurrent(nullptr);
}

TEST(DSoundDevice, EnumerationListsDefaultThenMixer) {
  std::vector<bool> hasGuid;
  DirectSoundEnumerateA(
      [](GUID* g, LPCSTR desc, LPCSTR, LPVOID ctx) -> BOOL {
        EXPECT_TRUE(desc && *desc);
        // The lambda captures nothing so that it can convert to a plain callback pointer; the list
        // travels through the context argument. The default entry has no GUID and records false,
        // the mixer has one and records true.
        static_cast<std::vector<bool>*>(ctx)->push_back(g != nullptr);
        return TRUE;
      },
      &hasGuid);
  EXPECT_EQ(hasGuid, (std::vector<bool>{false, true}));
}

TEST_F(DSoundTest, RampAtMinus600IsHalfAmplitude) {
  std::vector<int16_t> ramp(4410);
  // The index is made signed before the arithmetic. The ramp runs from -15000 to 4409 * 7 - 15000
  // = 15863, within 16 bits.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (int16_t)((int)i * 7 - 15000);
  IDirectSoundBuffer* b = Make(ramp, 1, 44100, DSBCAPS_CTRLVOLUME);
  ASSERT_EQ(b->SetVolume(-600), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  host_.AdvanceClock(100);
  auto& a = host_.RecordedAudio();
  ASSERT_EQ(a.size(), 4410u * 2);
  // Volume is in hundredths of a decibel, so -600 is -6 dB, a factor of about 0.501: the first
  // sample, -15000, comes out near -7518 on both sides.
  const double g = std::pow(10.0, -600 / 2000.0);
  for (size_t i = 0; i < ramp.size(); ++i) {
    ASSERT_NEAR(a[2 * i], ramp[i] * g, 1.0) << i;
    ASSERT_NEAR(a[2 * i + 1], ramp[i] * g, 1.0) << i;
  }
  b->Release();
}

TEST_F(DSoundTest, VolumeAndPanTable) {
  // A positive pan attenuates the left side and a negative one the right, in the same units as the
  // volume: pan 2000 leaves 10^(-2000/2000) = 0.1 on the left. -10000 means silence. Volume and
  // pan gains multiply, as the last row shows.
  struct Case {
    LONG volume, pan;
    double left, right;  // expected gains
  } cases[] = {
      {0, 0, 1.0, 1.0},        {-10000, 0, 0.0, 0.0},     {-2000, 0, 0.1, 0.1},
      {0, 2000, 0.1, 1.0},     {0, -2000, 1.0, 0.1},      {0, 10000, 0.0, 1.0},
      {-600, -10000, std::pow(10.0, -0.3), 0.0},
  };
  std::vector<int16_t> dc(441, 10000);
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = Make(dc, 1, 44100, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    b->SetVolume(c.volume);
    b->SetPan(c.pan);
    // Emptied before playing, so that index 0 is the first frame of this case and not of the
    // previous one.
    host_.RecordedAudio().clear();
    b->Play(0, 0, 0);
    host_.AdvanceClock(10);
    auto& a = host_.RecordedAudio();
    ASSERT_GE(a.size(), 2u);
    EXPECT_NEAR(a[0], 10000 * c.left, 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(a[1], 10000 * c.right, 1.0) << c.volume << " " << c.pan;
    b->Release();
  }
}

TEST_F(DSoundTest, SumSaturatesInsteadOfWrapping) {
  std::vector<int16_t> loud(441, 30000), quiet(441, -30000);
  IDirectSoundBuffer* a = Make(loud, 1, 44100, 0);
  IDirectSoundBuffer* b = Make(loud, 1, 44100, 0);
  IDirectSoundBuffer* c = Make(quiet, 1, 44100, 0);
  a->Play(0, 0, 0);
  b->Play(0, 0, 0);
  // The buffers last 10 ms, so after this 5 ms step the first two are still playing when the third
  // joins them.
  host_.AdvanceClock(5);
  EXPECT_EQ(host_.RecordedAudio()[0], 32767);
  c->Play(0, 0, 0);  // 30000 + 30000 - 30000
  host_.RecordedAudio().clear();
  host_.AdvanceClock(5);
  // Shows that clamping happens after the whole sum. Clamping after each addition in this order
  // would give 32767 - 30000 = 2767.
  EXPECT_EQ(host_.RecordedAudio()[0], 30000);
  a->Release();
  b->Release();
  c->Release();
}

TEST_F(DSoundTest, OneShotStopsAtItsEndAndRewinds) {
  std::vector<int16_t> s(441 * 4, 1000);  // 40 ms mono at 44.1 kHz
  IDirectSoundBuffer* b = Make(s, 1, 44100, 0);
  b->Play(0, 0, 0);
  DWORD status = 0, play = 0, write = 0;
  host_.AdvanceClock(10);
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  b->GetCurrentPosition(&play, &write);
  // The cursor is in bytes: 10 ms is 441 mono frames of 2 bytes, 882.
  EXPECT_EQ(play, 441u * 2);
  EXPECT_GT(write, play);
  host_.AdvanceClock(35);
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  // After the end only silence: 1764 frames of sound, the rest zero.
  auto& a = host_.RecordedAudio();
  // 45 ms in total is 1984.5 frames, of which 1984 whole ones were produced.
  ASSERT_EQ(a.size(), 1984u * 2);
  EXPECT_EQ(a[1763 * 2], 1000);
  EXPECT_EQ(a[1764 * 2], 0);
  b->Release();
}

TEST_F(DSoundTest, LoopingCursorWrapsAndResamples) {
  // 22050 Hz stereo, 100 ms: at 44.1 kHz output it takes 100 ms per pass.
  std::vector<int16_t> s(2205 * 2, 500);
  IDirectSoundBuffer* b = Make(s, 2, 22050, DSBCAPS_CTRLFREQUENCY);
  b->Play(0, 0, DSBPLAY_LOOPING);
  host_.AdvanceClock(150);
  DWORD status = 0, play = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  b->GetCurrentPosition(&play, nullptr);
  // 150 ms at 22050 Hz is 3307.5 source frames. Less one pass of 2205 that is 1102.5, reported as
  // whole frame 1102, byte 4408.
  EXPECT_EQ(play, 2205u / 2 * 4);  // half way round the second pass
  // Doubling the frequency doubles the speed.
  ASSERT_EQ(b->SetFrequency(44100), DS_OK);
  host_.AdvanceClock(25);
  b->GetCurrentPosition(&play, nullptr);
  // 25 ms yields 1102 whole output frames, now one source frame each: 1102.5 + 1102 = 2204.5, so
  // frame 2204, byte 8816. That is just short of the 8820-byte end, so the cursor has not wrapped
  // yet.
  EXPECT_EQ(play, (2205u / 2 + 2205u / 2) * 4 % (2205u * 4));
  // 50 Hz is below DirectSound's minimum of 100. In the next check, 2205 * 4 is the buffer's size,
  // so it is the first offset past the end.
  EXPECT_EQ(b->SetFrequency(50), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetCurrentPosition(2205 * 4), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->SetCurrentPosition(400), DS_OK);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 400u);
  b->Release();
}

TEST_F(DSoundTest, LockSplitsAtTheEndAndWritesOnUnlock) {
  std::vector<int16_t> s(100, 0);
  IDirectSoundBuffer* b = Make(s, 1, 44100, 0);
  void *p1, *p2;
  DWORD n1, n2;
  // The buffer is 200 bytes: 20 remain from offset 180 to the end, and the other 20 come from the
  // start as the second part.
  ASSERT_EQ(b->Lock(180, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 20u);
  EXPECT_EQ(n2, 20u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  void *q1, *q2;
  DWORD m1, m2;
  EXPECT_EQ(b->Lock(0, 4, &q1, &m1, &q2, &m2, 0), DSERR_INVALIDCALL);  // still locked
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDCALL);
  // Played back: frames 0-9 come from part 2, 90-99 from part 1.
  b->Play(0, 0, 0);
  // 3 ms is 132 frames, enough to record all 100 frames of the buffer.
  host_.AdvanceClock(3);
  auto& a = host_.RecordedAudio();
  EXPECT_EQ(a[0], 0x2222);
  EXPECT_EQ(a[9 * 2], 0x2222);
  EXPECT_EQ(a[10 * 2], 0);
  EXPECT_EQ(a[90 * 2], 0x1111);
  // Bad requests.
  EXPECT_EQ(b->Lock(200, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(180, 40, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // With this flag the length of 0 is ignored and the whole buffer is locked.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 200u);
  // A pointer other than the locked one is refused and the lock stays held, which is why the next
  // Unlock still succeeds.
  EXPECT_EQ(b->Unlock(p2, n1, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  b->Release();
}

TEST_F(DSoundTest, DuplicateSharesSamplesNotCursor) {
  std::vector<int16_t> s(4410, 700);
  IDirectSoundBuffer* b = Make(s, 1, 44100, DSBCAPS_CTRLVOLUME);
  b->SetVolume(-2000);
  IDirectSoundBuffer* d = nullptr;
  ASSERT_EQ(ds_->DuplicateSoundBuffer(b, &d), DS_OK);
  LONG vol = 0;
  d->GetVolume(&vol);
  EXPECT_EQ(vol, -2000);
  d->Play(0, 0, 0);
  host_.AdvanceClock(10);
  // Starts at 1 so that the later 0 must have been written by the call.
  DWORD pb = 1, pd = 0;
  b->GetCurrentPosition(&pb, nullptr);
  d->GetCurrentPosition(&pd, nullptr);
  EXPECT_EQ(pb, 0u);
  EXPECT_EQ(pd, 882u);
  b->Release();  // the duplicate keeps the samples alive
  host_.RecordedAudio().clear();
  host_.AdvanceClock(10);
  // The duplicate took over the volume of -2000, a gain of 0.1, so 700 becomes 70.
  EXPECT_EQ(host_.RecordedAudio()[0], 70);
  d->Release();
}

TEST_F(DSoundTest, ControlsMustBeAskedFor) {
  std::vector<int16_t> s(100, 0);
  IDirectSoundBuffer* b = Make(s, 1, 44100, 0);
  EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  IDirectSound3DBuffer* b3 = nullptr;
  EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3), E_NOINTERFACE);
  b->Release();

  WAVEFORMATEX f = Pcm(3, 44100, 16);
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwBufferBytes = 600;
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* bad = nullptr;
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &bad, nullptr), DSERR_BADFORMAT);
  // The description still points at f, so assigning to it changes the format of the next request.
  // Two bytes then hold less than one 4-byte stereo frame.
  f = Pcm(2, 44100, 16);
  d.dwBufferBytes = 2;
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &bad, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(DSoundTest, ThreeDGainHalvesAtTwiceMinDistance) {
  IDirectSound3DListener* l = Listener();
  ASSERT_NE(l, nullptr);
  std::vector<int16_t> dc(44100, 8000);
  IDirectSoundBuffer* b = Make(dc, 1, 44100, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3), S_OK);
  b3->SetMinDistance(5.0f, DS3D_IMMEDIATE);
  b3->SetPosition(0, 0, 5.0f, DS3D_IMMEDIATE);  // straight ahead, at min distance
  b->Play(0, 0, DSBPLAY_LOOPING);
  host_.AdvanceClock(10);
  double l1, r1, l2, r2;
  Levels(0, &l1, &r1);
  EXPECT_NEAR(l1, 8000 * std::sqrt(0.5), 2.0);  // equal-power centre
  EXPECT_NEAR(l1, r1, 1.0);
  b3->SetPosition(0, 0, 10.0f, DS3D_IMMEDIATE);
  // Taken before the clock moves again, so Levels averages just the frames mixed with the new
  // position. The same is done after each later change.
  size_t mark = host_.RecordedAudio().size() / 2;
  host_.AdvanceClock(10);
  Levels(mark, &l2, &r2);
  // Beyond the minimum distance the gain is min / distance: 5 / 10 = 0.5.
  EXPECT_NEAR(l2 / l1, 0.5, 0.002);
  // Rolloff 0: no distance attenuation.
  l->SetRolloffFactor(0.0f, DS3D_IMMEDIATE);
  mark = host_.RecordedAudio().size() / 2;
  host_.AdvanceClock(10);
  Levels(mark, &l2, &r2);
  EXPECT_NEAR(l2, l1, 1.0);
  // To the listener's right (+x with front +z, top +y): the left side falls silent.
  b3->SetPosition(10.0f, 0, 0, DS3D_IMMEDIATE);
  mark = host_.RecordedAudio().size() / 2;
  host_.AdvanceClock(10);
  Levels(mark, &l2, &r2);
  EXPECT_LT(l2, 1.0);
  // Rolloff is still 0, so being 10 away costs nothing, and a source fully to one side gets the
  // whole signal there.
  EXPECT_NEAR(r2, 8000, 2.0);
  b3->Release();
  b->Release();
  l->Release();
  primary_->Release();
}

TEST_F(DSoundTest, DeferredSettingsWaitForCommit) {
  IDirectSound3DListener* l = Listener();
  std::vector<int16_t> dc(44100, 8000);
  IDirectSoundBuffer* b = Make(dc, 1, 44100, DSBCAPS_CTRL3D);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3), S_OK);
  b3->SetPosition(0, 0, 1.0f, DS3D_IMMEDIATE);
  l->SetPosition(0, 0, -3.0f, DS3D_DEFERRED);  // would put the source 4 away
  b3->SetPosition(0, 0, 7.0f, DS3D_DEFERRED);
  D3DVECTOR p;
  l->GetPosition(&p);
  // Until the commit the getters report the settings in force, not the pending ones.
  EXPECT_EQ(p.z, 0.0f);
  b3->GetPosition(&p);
  EXPECT_EQ(p.z, 1.0f);
  b->Play(0, 0, DSBPLAY_LOOPING);
  host_.AdvanceClock(10);
  double before, r;
  Levels(0, &before, &r);
  ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
  l->GetPosition(&p);
  EXPECT_EQ(p.z, -3.0f);
  b3->GetPosition(&p);
  EXPECT_EQ(p.z, 7.0f);
  size_t mark = host_.RecordedAudio().size() / 2;
  host_.AdvanceClock(10);
  double after;
  Levels(mark, &after, &r);
  // The commit applies both pending positions together: 7 - (-3) = 10 away, a gain of 1 / 10.
  // Before it the source was at distance 1, with no attenuation.
  EXPECT_NEAR(after / before, 0.1, 0.002);  // distance 10 with min 1 and rolloff 1
  // The 3D interface shares the buffer's count.
  EXPECT_EQ(b->AddRef(), 3u);
  EXPECT_EQ(b3->Release(), 2u);
  EXPECT_EQ(b->Release(), 1u);
  // DirectSound limits the rolloff factor to 10.
  EXPECT_EQ(l->SetRolloffFactor(11.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  b->Release();
  l->Release();
  primary_->Release();
}

TEST_F(DSoundTest, StereoThreeDIsDownmixedAndEnvironmentAudioIsAbsent) {
  IDirectSound3DListener* l = Listener();
  std::vector<int16_t> s;
  for (int i = 0; i < 4410; ++i) {
    s.push_back(6000);
    s.push_back(2000);
  }
  IDirectSoundBuffer* b = Make(s, 2, 44100, DSBCAPS_CTRL3D);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, (void**)&b3), S_OK);
  b->Play(0, 0, 0);
  host_.AdvanceClock(10);
  auto& a = host_.RecordedAudio();
  // At the listener: centre, (6000 + 2000) / 2 on both sides at equal power.
  EXPECT_NEAR(a[0], 4000 * std::sqrt(0.5), 1.0);
  EXPECT_EQ(a[0], a[1]);
  IKsPropertySet* ps = nullptr;
  // The property interface itself is available; the refusal comes when it is asked about this
  // particular set. The support mask starts at 0xFF to show that the failing query clears it.
  ASSERT_EQ(b3->QueryInterface(IID_IKsPropertySet, (void**)&ps), S_OK);
  const GUID eaxListener = {0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  ULONG support = 0xFF;
  EXPECT_TRUE(FAILED(ps->QuerySupport(eaxListener, 0, &support)));
  EXPECT_EQ(support, 0u);
  ps->Release();
  b3->Release();
  b->Release();
  l->Release();
  primary_->Release();
}

TEST(DSoundMath, DopplerIsClampedAndDirectional) {
  dsmix::Listener3D l;
  l.dopplerFactor = 10.0f;
  dsmix::Params3D s;
  s.position = {0, 0, 10};
  struct Case {
    float vz;  // source velocity along z (away from the listener when positive)
    double lo, hi;
  } cases[] = {{0, 1.0, 1.0}, {5, 0.8, 0.9}, {-5, 1.1, 1.2}, {1000, 0.5, 0.5}, {-1000, 2.0, 2.0}};
  for (const Case& c : cases) {
    s.velocity = {0, 0, c.vz};
    double p = dsmix::Gains3D(0, s, l).pitch;
    EXPECT_GE(p, c.lo - 1e-9) << c.vz;
    EXPECT_LE(p, c.hi + 1e-9) << c.vz;
  }
}

}  // namespace

namespace {

TEST_F(DSoundTest, PrimaryBufferIsTheOutputAndWriteCursorLocksAhead) {
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  ASSERT_EQ(ds_->CreateSoundBuffer(&d, &primary_, nullptr), DS_OK);
  IDirectSound3DListener* l = nullptr;
  EXPECT_EQ(primary_->QueryInterface(IID_IDirectSound3DListener, (void**)&l), E_NOINTERFACE);  // no 3D asked
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  EXPECT_EQ(primary_->SetFormat(&f), DS_OK);
  WAVEFORMATEX got{};
  ASSERT_EQ(primary_->GetFormat(&got, sizeof(got), nullptr), DS_OK);
  EXPECT_EQ(got.nSamplesPerSec, 44100u);
  EXPECT_EQ(got.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(primary_->Play(0, 0, 0), DSERR_INVALIDPARAM);  // only looped
  EXPECT_EQ(primary_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  void *p1 = reinterpret_cast<void*>(1), *p2 = nullptr;
  DWORD n1 = 1, n2 = 0;
  EXPECT_TRUE(FAILED(primary_->Lock(0, 4, &p1, &n1, &p2, &n2, 0)));
  // A failed lock clears the pointer, which was set to a non-null value for this check.
  EXPECT_EQ(p1, nullptr);
  // Its volume is the master volume.
  std::vector<int16_t> dc(4410, 10000);
  IDirectSoundBuffer* b = Make(dc, 1, 44100, 0);
  ASSERT_EQ(primary_->SetVolume(-2000), DS_OK);
  b->Play(0, 0, DSBPLAY_LOOPING);
  host_.AdvanceClock(10);
  // The secondary buffer has no attenuation of its own, so the primary's -2000 alone turns 10000
  // into 1000.
  EXPECT_EQ(host_.RecordedAudio()[0], 1000);
  // A lock from the write cursor starts where the mixer has not read yet.
  DWORD play = 0, write = 0;
  b->GetCurrentPosition(&play, &write);
  // The flag replaces the offset of 0 with the write cursor. The clock has not moved since the
  // cursor was read, so the locked bytes begin at the write value used below.
  ASSERT_EQ(b->Lock(0, 8, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
  std::memset(p1, 0, n1);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  b->SetCurrentPosition(write);
  host_.RecordedAudio().clear();
  host_.AdvanceClock(1);
  EXPECT_EQ(host_.RecordedAudio()[0], 0);
  // The 8 zeroed bytes are 4 mono frames. Index 8 is the left value of the fifth output frame, the
  // first one left untouched.
  EXPECT_EQ(host_.RecordedAudio()[8], 1000);
  b->Release();
  primary_->Release();
}

}  // namespace

namespace {

// 8-bit unsigned samples at half the output rate: every second output frame lies half way
// between two source frames.
TEST_F(DSoundTest, EightBitHalfRateIsInterpolated) {
  WAVEFORMATEX f = Pcm(1, 22050, 8);
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwBufferBytes = 100;
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  // Unsigned 8-bit silence is 128, so the bytes alternate between 88 and 168, that is 40 below and
  // 40 above silence.
  for (DWORD i = 0; i < n1; ++i) static_cast<uint8_t*>(p1)[i] = (uint8_t)(128 + (i % 2 ? 40 : -40));
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  b->Play(0, 0, 0);
  host_.AdvanceClock(10);
  auto& a = host_.RecordedAudio();
  ASSERT_GE(a.size(), 200u * 2);
  // Even output frames fall on source frame i / 2, scaled by 256 to -10240 or 10240; odd ones are
  // the average of two opposite neighbours, 0. The loop stops short of the end, where the last
  // source frame has no successor to interpolate towards.
  for (int i = 0; i < 196; ++i) {
    int want = i % 2 ? 0 : (i / 2 % 2 ? 40 * 256 : -40 * 256);
    ASSERT_NEAR(a[2 * i], want, 1) << i;
  }
  // The one-shot ends after its 100 frames, 200 output frames.
  EXPECT_EQ(a[2 * 210], 0);
  DWORD status = 1;
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->Release();
}

}  // namespace

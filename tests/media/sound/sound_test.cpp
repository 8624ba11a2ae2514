// The sound library: device start, fire-and-forget slots, holders' buffers, WAV and MP3 loading.
#include <cmath>
#include <cstring>

#include "media/sound.h"
#include "platform/acm/acm.h"
#include "platform/sys/heap.h"
#include "testkit/game_files.h"
#include "testkit/mp3.h"
#include "tests/media/sound/media_fixture.h"

namespace {

// Runs each test with the library started on the base fixture's main_. The order matters:
// MediaTest::SetUp comes before DS_Init, which takes main_, and DS_Term runs while the base
// fixture is still up.
class SoundTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ASSERT_NE(DS_Init(main_, nullptr), nullptr);
  }
  void TearDown() override {
    DS_Term();
    MediaTest::TearDown();
  }
  // A mono 44.1 kHz ramp of `frames` frames as sound\<name>.wav; returns its samples.
  std::vector<int16_t> WriteSound(const char* name, int frames, int step = 3) {
    // One channel, so `frames` is also the number of samples. The vector goes back to the caller
    // so that recorded output can be compared with it sample by sample.
    std::vector<int16_t> s = testkit::RampSamples(frames, 1, step);
    Write(std::string("sound/") + name + ".wav", testkit::WavBytes(s, 1, 44100));
    return s;
  }
  static const char* SoundPath(const char* name) { return ResolvePath(PATH_SOUND, name); }
  // A slot counts as free when its buffer is null. The table has 64 entries, so 64 means idle and
  // 63 means one sound still holds a slot.
  static int FreeSlots() {
    int n = 0;
    for (const SoundSlot& s : g_SoundSlots) n += s.buffer ? 0 : 1;
    return n;
  }
};

// Uses a plain TEST because the fixture's SetUp asserts that DS_Init succeeds, and here it has to
// fail. The host is therefore installed and removed by hand.
TEST(SoundDevice, NoSoundDeviceMeansSilentGame) {
  host::HeadlessHost h;
  h.AudioAvailable = false;
  host::SetCurrent(&h);
  ResetFileState();
  RestartLog();
  EXPECT_EQ(DS_Init(nullptr, nullptr), nullptr);
  EXPECT_EQ(g_DirectSound, nullptr);
  // With g_DirectSound null, the play and create calls must still return 0 and null, so a game
  // without sound can go on calling them.
  EXPECT_EQ(DS_PlayFile("C:\\none.wav", 0, nullptr, nullptr), 0);
  EXPECT_EQ(DS_CreateBuffer(nullptr, 100, 0, nullptr), nullptr);
  std::string log = testkit::ReadLog();
  EXPECT_NE(log.find("[DirectSound]"), std::string::npos);
  EXPECT_NE(log.find("dslib:DS_Init: "), std::string::npos) << log;
  // Also checks that shutting down after a failed start is allowed.
  DS_Term();
  ResetFileState();
  // `h` lives on this test's stack, so the current-host pointer has to be cleared before it goes
  // out of scope.
  host::SetCurrent(nullptr);
}

TEST_F(SoundTest, StartLogsDeviceAndNoEnvironmentAudio) {
  std::string log = LogText();
  EXPECT_NE(log.find("Sound Driver Name: "), std::string::npos) << log;
  EXPECT_NE(log.find("ACM Version: 4.00"), std::string::npos) << log;
  EXPECT_EQ(log.find("Environment Audio is supported."), std::string::npos);
  EXPECT_EQ(g_EaxSupported, 0u);
  DWORD status = 0;
  g_PrimaryBuffer->GetStatus(&status);
  // Nothing has been played yet, so the primary buffer is kept running by the start itself.
  EXPECT_TRUE(status & DSBSTATUS_PLAYING);
  SoundDeviceInfo* table = nullptr;
  EXPECT_EQ(DS_Enumerate(&table), 2);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0].guidPtr, nullptr);
  // guidPtr points into its own table entry, so an entry copied elsewhere would still refer to the
  // old table. Entry 0 has no GUID at all, which is how DirectSound lists the default device.
  EXPECT_EQ(table[1].guidPtr, &table[1].guid);
  EXPECT_NE(LogText().find("is detected."), std::string::npos);
}

TEST_F(SoundTest, FireAndForgetPlaysAndFreesItsSlot) {
  std::vector<int16_t> s = WriteSound("se001", 4410);  // 100 ms
  ASSERT_EQ(DS_PlayFile(SoundPath("se001"), 0, nullptr, nullptr), 1);
  // The slot is taken at once, before any time passes on the host.
  EXPECT_EQ(FreeSlots(), 63);
  Run(100);
  std::vector<int16_t> l = Left();
  ASSERT_GE(l.size(), s.size());
  // The recording may be longer than the sound, so only the first s.size() samples are compared.
  // They must match exactly: full volume changes nothing.
  EXPECT_TRUE(std::equal(s.begin(), s.end(), l.begin()));
  // Ended at 100 ms: freed by the next slot timer, within 100 ms.
  Run(100);
  EXPECT_EQ(FreeSlots(), 64);
  // Volume: each step of a setting is a decibel; 0 is silence.
  host_.RecordedAudio().clear();
  // A setting v becomes v * 100 - 10000 hundredths of a decibel: 100 gives 0, 50 gives -5000 (-50
  // dB), and 0 gives -10000, DirectSound's minimum.
  ASSERT_EQ(DS_PlayFile(SoundPath("se001"), 0 * 100 - 10000, nullptr, nullptr), 1);
  Run(50);
  for (int16_t v : Left()) ASSERT_EQ(v, 0);
}

TEST_F(SoundTest, CallerOwnedBufferKeepsSlotUntilPlayedAndStopped) {
  WriteSound("se002", 2205);
  LPDIRECTSOUNDBUFFER b = nullptr;
  // Asking for the buffer changes the call: the sound is loaded and given a slot but not started,
  // and the caller starts it with DS_Play.
  ASSERT_EQ(DS_PlayFile(SoundPath("se002"), 0, &b, nullptr), 1);
  ASSERT_NE(b, nullptr);
  Run(500);  // never played: the slot stays
  EXPECT_EQ(FreeSlots(), 63);
  ASSERT_EQ(DS_Play(b, 0), DS_OK);
  // 2205 frames last 50 ms, so 300 ms covers the sound and the slot timer that follows it.
  Run(300);
  EXPECT_EQ(FreeSlots(), 64);
  // The holder's reference outlives the slot; its stop call gives it back.
  EXPECT_EQ(DS_GetStatus(b), 0u);
  // The slot is gone, but the buffer can still be played because the caller's reference keeps it
  // alive.
  ASSERT_EQ(DS_Play(b, DSBPLAY_LOOPING), DS_OK);
  // Stopping works on a looping buffer without a slot and returns 1. The same pointer given again
  // returns 0, because the holder's reference has already been handed back.
  EXPECT_EQ(DS_StopFile(b), 1);
  EXPECT_EQ(DS_StopFile(b), 0);
}

TEST_F(SoundTest, SixtyFifthSoundTakesSlotZeroWithoutFreeingItsHolder) {
  WriteSound("loop", 441);
  LPDIRECTSOUNDBUFFER held[SOUND_SLOT_COUNT] = {};
  LPDIRECTSOUND3DBUFFER held3D = nullptr;
  ASSERT_EQ(DS_PlayFile(SoundPath("loop"), 0, &held[0], &held3D), 1);
  ASSERT_NE(held3D, nullptr);
  // Slots 1 to 63 are filled here, so with held[0] all 64 are in use and the next sound has to
  // displace one.
  for (int i = 1; i < SOUND_SLOT_COUNT; ++i) ASSERT_EQ(DS_PlayFile(SoundPath("loop"), 0, &held[i], nullptr), 1);
  // Looping keeps this buffer busy for good, so the zero status checked later can only come from
  // the takeover stopping it, not from the sound running out.
  DS_Play(held[0], DSBPLAY_LOOPING);
  EXPECT_EQ(FreeSlots(), 0);
  ASSERT_EQ(DS_PlayFile(SoundPath("loop"), 0, nullptr, nullptr), 1);
  // The new sound's buffer replaces held[0] in the table, although held[0] itself is still
  // referenced by its holder.
  EXPECT_NE(g_SoundSlots[0].buffer, held[0]);
  // Slot 0's sound was stopped, but its holder's buffer and 3D interface are alive.
  EXPECT_EQ(DS_GetStatus(held[0]), 0u);
  D3DVECTOR p;
  EXPECT_EQ(held3D->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(held3D->GetPosition(&p), DS_OK);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(DS_Play(held[0], 0), DS_OK);
  Run(20);
  // held[0] must also return 1, though its slot now belongs to another sound: a holder can stop
  // its buffer whether or not a slot still refers to it.
  for (int i = 0; i < SOUND_SLOT_COUNT; ++i) EXPECT_EQ(DS_StopFile(held[i]), 1) << i;
}

TEST_F(SoundTest, PlayRewindsABufferThatPlays) {
  WriteSound("se003", 4410, 5);
  LPDIRECTSOUNDBUFFER b = nullptr;
  ASSERT_EQ(DS_PlayFile(SoundPath("se003"), 0, &b, nullptr), 1);
  DS_Play(b, 0);
  Run(50);
  DWORD play = 0;
  ASSERT_EQ(DS_GetCurrentPosition(b, &play, nullptr), DS_OK);
  // 50 ms at 44100 Hz is 2205 frames, and a mono 16-bit frame is 2 bytes, so the cursor stands at
  // byte 4410.
  EXPECT_EQ(play, 2205u * 2);
  // DirectSound's own Play leaves the cursor of a playing buffer where it is, so the rewind has to
  // come from DS_Play. No time runs before the position is read, hence exactly 0.
  DS_Play(b, 0);
  DS_GetCurrentPosition(b, &play, nullptr);
  EXPECT_EQ(play, 0u);
  DS_StopFile(b);
}

TEST_F(SoundTest, WaveLoadingSizesAndPadding) {
  std::vector<int16_t> s = testkit::RampSamples(10000, 2, 7);  // 40000 bytes of data
  Write("sound/w.wav", testkit::WavBytes(s, 2, 22050));
  Write("sound/b8.wav", testkit::WavBytes8({10, 20, 30}, 1, 11025));
  std::vector<uint8_t> shortData = testkit::WavBytes(s, 2, 22050);
  shortData.resize(44 + 1000);  // the header says 40000
  Write("sound/cut.wav", shortData);
  // n is the size wanted in bytes. Zero takes what the file holds; any other value is the exact
  // result, cutting the data (100 of 40000) or padding it (3 bytes to 10). For the cut file, the
  // 1000 bytes present win over the header's 40000.
  struct Case {
    const char* name;
    DWORD n;
    DWORD size;
    int tail;  // the last byte when it is padding, else -1
  } cases[] = {{"w", 0, 40000, -1}, {"w", 131072, 131072, 0}, {"w", 100, 100, -1},
               {"b8", 10, 10, 0x80}, {"cut", 0, 1000, -1}};
  for (const Case& c : cases) {
    WAVEFORMATEX f{};
    BYTE* data = nullptr;
    DWORD size = DS_LoadWave(SoundPath(c.name), &f, &data, c.n);
    ASSERT_EQ(size, c.size) << c.name << " " << c.n;
    ASSERT_NE(data, nullptr);
    // Padding is silence in the sample format: 0x80 for unsigned 8-bit samples, 0 for signed
    // 16-bit ones.
    if (c.tail >= 0) {
      EXPECT_EQ(data[size - 1], c.tail) << c.name << " " << c.n;
    }
    if (std::string(c.name) == "w") {
      EXPECT_EQ(f.nChannels, 2);
      EXPECT_EQ(f.nSamplesPerSec, 22050u);
      // 22050 frames a second times 2 channels times 2 bytes.
      EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
      // The block padded to 131072 bytes holds only 40000 bytes of samples, so the comparison
      // stops there; the 100-byte block is compared whole.
      EXPECT_EQ(std::memcmp(data, s.data(), std::min<DWORD>(size, 40000)), 0);
    }
    // Given a null data pointer, DS_LoadWave allocates the block and the caller frees it with
    // LocalFree.
    LocalFree(data);
  }
  // Only the size: the header's.
  EXPECT_EQ(DS_LoadWave(SoundPath("w"), nullptr, nullptr, 0), 40000u);
  // Into a caller's block.
  std::vector<BYTE> block(100, 0xEE);
  // A non-null pointer on entry makes DS_LoadWave fill that block instead of allocating one. The
  // size passed must then fit the block, here 100 bytes for both.
  BYTE* p = block.data();
  EXPECT_EQ(DS_LoadWave(SoundPath("w"), nullptr, &p, 100), 100u);
  EXPECT_EQ(std::memcmp(block.data(), s.data(), 100), 0);
  // A buffer of n bytes, silence after the data.
  LPDIRECTSOUNDBUFFER b = DS_LoadSoundBuffer(SoundPath("w"), DSBCAPS_CTRLVOLUME, 131072);
  ASSERT_NE(b, nullptr);
  DSBCAPS caps{};
  // DirectSound reads dwSize to recognise the structure, so it must be set before GetCaps.
  caps.dwSize = sizeof(caps);
  b->GetCaps(&caps);
  EXPECT_EQ(caps.dwBufferBytes, 131072u);
  b->Release();
}

TEST_F(SoundTest, DataEndingInsideAFramePlaysWithTheFrameFilledWithSilence) {
  // A buffer must hold whole frames, so its size is rounded up: 40001 bytes of 4-byte frames
  // become 40004, and 4001 bytes of 2-byte frames become 4002.
  struct Case {
    const char* name;
    int bits;
    DWORD dataBytes;  // the header's and the file's
    DWORD bufferBytes;
    BYTE silence;
  } cases[] = {{"odd16", 16, 40001, 40004, 0x00}, {"odd8", 8, 4001, 4002, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sources start with whole frames, 40004 and 4002 bytes of data, and are then cut inside
    // the last frame.
    std::vector<uint8_t> wav = c.bits == 16 ? testkit::WavBytes(testkit::RampSamples(10001, 2, 7), 2, 22050)
                                            : testkit::WavBytes8(std::vector<uint8_t>(4002, 0x11), 2, 11025);
    wav.resize(44 + c.dataBytes);
    // Bytes 40 to 43 hold the data size in little-endian order, so 40001 (0x9C41) is written as 41
    // 9C 00 00. Header and file then agree, and the odd length is the only irregularity.
    for (int i = 0; i < 4; ++i) wav[40 + i] = (uint8_t)(c.dataBytes >> (8 * i));
    Write(std::string("sound/") + c.name + ".wav", wav);
    LPDIRECTSOUNDBUFFER b = DS_LoadSoundBuffer(SoundPath(c.name), DSBCAPS_CTRLVOLUME, 0);
    ASSERT_NE(b, nullptr);
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    b->GetCaps(&caps);
    EXPECT_EQ(caps.dwBufferBytes, c.bufferBytes);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, c.bufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    // A lock of the whole buffer from offset 0 does not wrap, so the first part covers everything
    // and the second can be ignored.
    ASSERT_EQ(n1, c.bufferBytes);
    const BYTE* got = static_cast<const BYTE*>(p1);
    EXPECT_EQ(std::memcmp(got, wav.data() + 44, c.dataBytes), 0);
    // Three filler bytes are checked for the 16-bit file and one for the 8-bit file.
    for (DWORD i = c.dataBytes; i < c.bufferBytes; ++i) EXPECT_EQ(got[i], c.silence) << i;
    b->Unlock(p1, n1, p2, n2);
    b->Release();
    EXPECT_EQ(DS_PlayFile(SoundPath(c.name), 0, nullptr, nullptr), 1);
  }
}

TEST_F(SoundTest, HostileAndMissingWavesAreRefusedWithALogLine) {
  // Four mono 16-bit samples behind a valid header. Each damaged copy changes one field of it, so
  // a refusal can be traced to that field.
  std::vector<uint8_t> good = testkit::WavBytes({1, 2, 3, 4}, 1, 8000);
  // Headers the mixer could never play: each is refused by the header reader.
  struct Damage {
    size_t at;
    uint8_t value;
  } damages[] = {
      {22, 0},   // no channel
      {32, 0},   // block alignment 0
      {24, 0},   // sampling rate 0 (8000 is 0x1F40: both low bytes cleared below)
      {34, 0},   // bits per sample 0
      {34, 12},  // bits per sample other than 8 and 16
      {32, 4},   // block alignment that disagrees with channels x bits / 8
      {22, 3},   // three channels (and the block alignment of one)
  };
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(damages); ++i) {
    std::vector<uint8_t> bad = good;
    bad[damages[i].at] = damages[i].value;
    if (damages[i].at == 24) bad[25] = 0;
    names.push_back("h" + std::to_string(i));
    Write("sound/" + names.back() + ".wav", bad);
  }
  // Thirty bytes end inside the 44-byte header.
  std::vector<uint8_t> tiny(good.begin(), good.begin() + 30);
  // The last entry's ID3 size stores 7 bits in each of four bytes, so it claims 268435455 bytes in
  // a file of 12. The reader must check the tag's end against the file's length before skipping
  // it.
  const std::vector<uint8_t> mpegBad[] = {
      {0xFF, 0xFB, 0x00, 0x00},  // bitrate index 0
      {0xFF, 0xFB, 0xF0, 0x00},  // bitrate index 15
      {0xFF, 0xFB, 0x9C, 0x00},  // reserved sampling rate
      {0xFF, 0xF9, 0x90, 0x00},  // reserved layer
      {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB},  // tag past the end
  };
  Write("sound/tiny.wav", tiny);
  names.push_back("tiny");
  // The count matches the entries of mpegBad; an entry added there is tested only if this bound
  // grows too.
  for (int i = 0; i < 5; ++i) {
    names.push_back("m" + std::to_string(i));
    Write("sound/" + names.back() + ".wav", mpegBad[i]);
  }
  for (const std::string& n : names) {
    BYTE* data = nullptr;
    EXPECT_EQ(DS_LoadWave(SoundPath(n.c_str()), nullptr, &data, 0), 0u) << n;
    // A refusal leaves the pointer null, so the caller has nothing to free.
    EXPECT_EQ(data, nullptr) << n;
    // Checked before DS_PlayFile tries the same file, so the log line must come from DS_LoadWave.
    EXPECT_NE(LogText().find(std::string("sound\\") + n + ".wav"), std::string::npos) << n;
    EXPECT_EQ(DS_PlayFile(SoundPath(n.c_str()), 0, nullptr, nullptr), 0) << n;
  }
  EXPECT_EQ(DS_LoadWave(SoundPath("nothere"), nullptr, nullptr, 0), 0u);
  std::string missing = std::string("dslib:DS_LoadWave: ") + SoundPath("nothere") + " is not found.";
  EXPECT_NE(LogText().find(missing), std::string::npos) << LogText();
  // The failed plays above must not have used up any slots.
  EXPECT_EQ(FreeSlots(), 64);
}

// Reading a header needs no sound device, so this test runs without the fixture.
TEST(SoundMpeg, HeaderTable) {
  // The average is the bit rate / 8, and the block is 144 x bit rate / sampling rate with the
  // fraction dropped: 144 x 128000 / 44100 = 417.96, so 417. The MPEG 2 and 2.5 rows use the same
  // factor: 144 x 32000 / 8000 = 576.
  struct Case {
    BYTE b1, b2, b3;
    DWORD rate;
    WORD channels;
    DWORD avg;
    WORD block;
  } cases[] = {
      {0xFB, 0x90, 0x00, 44100, 2, 16000, 417},  // MPEG 1 Layer III 128 kbit/s
      {0xFB, 0x94, 0xC0, 48000, 1, 16000, 384},  // 48 kHz, single channel
      {0xF3, 0x80, 0x40, 22050, 2, 8000, 417},   // MPEG 2 Layer III 64 kbit/s
      {0xE3, 0x48, 0x00, 8000, 2, 4000, 576},    // MPEG 2.5 32 kbit/s at 8 kHz
      {0xFD, 0x90, 0x00, 44100, 2, 20000, 522},  // MPEG 1 Layer II 160 kbit/s
  };
  for (const Case& c : cases) {
    const BYTE h[4] = {0xFF, c.b1, c.b2, c.b3};
    MPEGLAYER3WAVEFORMAT m{};
    ASSERT_TRUE(DS_ReadMpegHeader(h, 4, &m)) << std::hex << (int)c.b1 << " " << (int)c.b2;
    EXPECT_EQ(m.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(m.wfx.nSamplesPerSec, c.rate);
    EXPECT_EQ(m.wfx.nChannels, c.channels);
    EXPECT_EQ(m.wfx.nAvgBytesPerSec, c.avg);
    EXPECT_EQ(m.nBlockSize, c.block);
    // cbSize counts the bytes that MPEGLAYER3WAVEFORMAT adds after WAVEFORMATEX: four WORDs and
    // one DWORD.
    EXPECT_EQ(m.wfx.cbSize, 12);
    EXPECT_EQ(m.nCodecDelay, 1393);
  }
  const BYTE reservedVersion[4] = {0xFF, 0xEB, 0x90, 0x00};
  // The version bits of 0xEB are 01, which MPEG reserves. The output pointer is null, so a refusal
  // must not write through it.
  EXPECT_FALSE(DS_ReadMpegHeader(reservedVersion, 4, nullptr));
  EXPECT_FALSE(DS_ReadMpegHeader(reservedVersion, 3, nullptr));
}

TEST_F(SoundTest, Mp3DecodesEveryFrameOfTheStream) {
  std::vector<int16_t> tone;
  for (int i = 0; i < 22050; ++i) {
    int16_t v = (int16_t)(8000 * std::sin(i * 0.05));
    tone.push_back(v);
    tone.push_back(v);
  }
  std::vector<uint8_t> plain = testkit::Mp3Bytes(tone, 2, 44100);
  ASSERT_FALSE(plain.empty());
  Write("voice/v1.mp3", plain);
  testkit::Mp3Options tags;
  tags.id3v1 = tags.id3v2 = true;
  Write("voice/v2.mp3", testkit::Mp3Bytes(tone, 2, 44100, tags));

  // What the conversion of the whole stream into a block of ample size gives, for comparison.
  MPEGLAYER3WAVEFORMAT src;
  ASSERT_TRUE(DS_ReadMpegHeader(plain.data(), (DWORD)plain.size(), &src));
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  // Only the format tag is filled in beforehand; the codec manager supplies the rate, channels and
  // sample width.
  ASSERT_EQ(acmFormatSuggest(nullptr, &src.wfx, &pcm, sizeof(pcm), 0), 0u);
  HACMSTREAM st = nullptr;
  ASSERT_EQ(acmStreamOpen(&st, nullptr, &src.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
  // 4 MiB is far more than the roughly 88200 bytes of half a second of stereo, so the output block
  // cannot limit this conversion.
  std::vector<BYTE> direct(4 << 20);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(h);
  h.pbSrc = plain.data();
  h.cbSrcLength = (DWORD)plain.size();
  h.pbDst = direct.data();
  h.cbDstLength = (DWORD)direct.size();
  // ACM requires the header to be prepared before converting and unprepared before the stream is
  // closed.
  acmStreamPrepareHeader(st, &h, 0);
  ASSERT_EQ(acmStreamConvert(st, &h, 0), 0u);
  acmStreamUnprepareHeader(st, &h, 0);
  acmStreamClose(st, 0);
  const DWORD decoded = h.cbDstLengthUsed;
  // The result is longer than the 22050 source frames because the encoder adds delay and padding.
  // The loader's size is therefore compared with this decoded length, not with the source.
  ASSERT_GT(decoded, 22050u * 4);

  for (const char* name : {"v1", "v2"}) {
    WAVEFORMATEX f{};
    BYTE* data = nullptr;
    DWORD size = DS_LoadWave(ResolvePath(PATH_VOICE, name), &f, &data, 0);
    // Both files hold the same frames: the tags are not decoded; no silence follows.
    ASSERT_EQ(size, decoded) << name;
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(std::memcmp(data, direct.data(), decoded), 0) << name;
    LocalFree(data);
  }
  // Without a data pointer, a requested size is returned as it is.
  EXPECT_EQ(DS_LoadWave(ResolvePath(PATH_VOICE, "v1"), nullptr, nullptr, 1000), 1000u);
  LPDIRECTSOUNDBUFFER b = nullptr;
  LPDIRECTSOUND3DBUFFER b3 = nullptr;
  ASSERT_EQ(DS_PlayFile(ResolvePath(PATH_VOICE, "v1"), 0, &b, &b3), 1);  // stereo with 3D
  ASSERT_NE(b3, nullptr);
  EXPECT_EQ(DS_StopFile(b), 1);
}

TEST_F(SoundTest, VariableRateMp3KeepsItsWholeLength) {
  // Loud noise first, so the first frames take the highest bit rates, then a long quiet part.
  uint32_t seed = 12345;
  // The seed is fixed and captured by reference, so each run encodes the same noise. Two samples
  // are made per frame, for stereo.
  auto noise = [&seed](int frames) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames * 2; ++i) {
      seed = seed * 1103515245u + 12345u;
      s.push_back((int16_t)(seed >> 16));
    }
    return s;
  };
  std::vector<int16_t> loud = noise(22050), quiet(2 * 88200, 0);
  std::vector<int16_t> both = loud;
  both.insert(both.end(), quiet.begin(), quiet.end());
  testkit::Mp3Options vbr;
  vbr.vbrQuality = 2;
  std::vector<uint8_t> variable = testkit::Mp3Bytes(both, 2, 44100, vbr);
  // Frames of two bit rates joined: 320 kbit/s, then 32 kbit/s.
  std::vector<uint8_t> joined = testkit::Mp3Bytes(loud, 2, 44100, {320});
  // A length estimated from the first frame's bit rate would be far too short here. Half a second
  // at 320 kbit/s and two seconds at 32 kbit/s make about 28000 bytes, which at 320 kbit/s
  // throughout would last 0.7 s instead of 2.5 s.
  std::vector<uint8_t> low = testkit::Mp3Bytes(quiet, 2, 44100, {32});
  joined.insert(joined.end(), low.begin(), low.end());
  ASSERT_FALSE(variable.empty());
  ASSERT_FALSE(low.empty());
  Write("voice/vbr.mp3", variable);
  Write("voice/joined.mp3", joined);
  struct Case {
    const char* name;
    size_t pieces;  // encodings joined, each with its own encoder delay and padding
  } cases[] = {{"vbr", 1}, {"joined", 2}};
  // 22050 loud and 88200 quiet frames, 110250 together.
  const size_t sourceFrames = both.size() / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEX f{};
    BYTE* data = nullptr;
    DWORD size = DS_LoadWave(ResolvePath(PATH_VOICE, c.name), &f, &data, 0);
    ASSERT_GT(size, 0u);
    ASSERT_EQ(f.nBlockAlign, 4);
    const size_t frames = size / 4;
    EXPECT_GE(frames, sourceFrames);
    // Allows three MPEG frames of 1152 samples per encoding for delay and padding: at most 3456
    // extra frames for vbr and 6912 for joined.
    EXPECT_LE(frames, sourceFrames + c.pieces * 3 * 1152);
    // The loud part is heard where it was, and the quiet part to the end.
    double early = 0, late = 0;
    // Averages the left channel over 18000 frames well inside the 22050 loud ones, away from the
    // delay at the start and the change to silence.
    for (size_t i = 2000; i < 20000; ++i) early += std::abs((double)reinterpret_cast<int16_t*>(data)[2 * i]);
    EXPECT_GT(early / 18000, 1000.0);
    // The last 20000 frames must be nearly silent, so loud data repeated or left over at the end
    // would show up here.
    for (size_t i = frames - 20000; i < frames; ++i) late += std::abs((double)reinterpret_cast<int16_t*>(data)[2 * i]);
    EXPECT_LT(late / 20000, 50.0);
    LocalFree(data);
  }
}

}  // namespace

// Positional sound on the headless mixer, read back through the 3D getters: volumes, the
// velocities of placed sounds, the listener's pose and a held loop's buffer through slot reuse.
#include "tests/effects/toolkit/fx_fixture.h"

#include "core/settings.h"
#include "media/sound.h"

namespace {

class FxSoundTest : public FxTest {
 protected:
  void SetUp() override {
    Open();
    ASSERT_NE(g_DirectSound, nullptr);
    g_SoundVolume = 100;
  }
  void TearDown() override {
    g_SoundVolume = 100;
    FxTest::TearDown();
  }
  static Vec3 Velocity(LPDIRECTSOUND3DBUFFER b) {
    D3DVECTOR v = {};
    b->GetVelocity(&v);
    return Vec3(v.x, v.y, v.z);
  }
  // The committed settings: the listener's update commits the deferred ones.
  static void Commit() {
    if (!g_FxListener) FxSnd_CreateListener();
    FxSnd_UpdateListener();
  }
};

TEST_F(FxSoundTest, TheVolumeFollowsTheSettingAndTheSoundsPercent) {
  struct Case {
    DWORD setting, percent;
    LONG want;
  };
  const Case cases[] = {{50, 90, -5500}, {100, 100, 0}, {0, 90, -10000}, {100, 50, -5000}};
  ISound3D* s = nullptr;
  ASSERT_EQ(FxSnd_Create("se900", &s), 1);
  for (const Case& c : cases) {
    g_SoundVolume = c.setting;
    s->SetVolume(c.percent);
    LONG v = 1;
    s->buffer->GetVolume(&v);
    EXPECT_EQ(v, c.want) << c.setting << "/" << c.percent;
  }
  s->Release();
  EXPECT_EQ(FxSnd_LiveCount(), 0);
}

TEST_F(FxSoundTest, APlacedSoundsVelocityIsItsMoveSinceTheLastPlacement) {
  ISound3D* s = nullptr;
  ASSERT_EQ(FxSnd_Create("se901", &s), 1);
  float minD = 0;
  s->buffer3D->GetMinDistance(&minD);
  EXPECT_EQ(minD, 30.0f);
  s->Play(1);
  s->SetPositionXYZ(5, 0, 0);
  Commit();
  ExpectNear(Velocity(s->buffer3D), Vec3(0, 0, 0), 0);  // right after Play
  s->SetPositionXYZ(8, 1, 0);
  Commit();
  ExpectNear(Velocity(s->buffer3D), Vec3(3, 1, 0), 0);
  s->Release();
}

TEST_F(FxSoundTest, AOneShotAtAPointMovesFromTheOriginAndIsHeldByNoOne) {
  const Vec3 at(4, 5, 6);
  FxSnd_PlayAt("se900", &at);
  Commit();
  EXPECT_EQ(FxSnd_LiveCount(), 0);
  int found = 0;
  for (const SoundSlot& slot : g_SoundSlots) {
    if (!slot.buffer3D) continue;
    ++found;
    ExpectNear(Velocity(slot.buffer3D), at, 0);
    EXPECT_EQ(DS_ReleaseHolder(slot.buffer), 0);  // the slot alone keeps it
    EXPECT_TRUE(DS_GetStatus(slot.buffer) & DSBSTATUS_PLAYING);
  }
  EXPECT_EQ(found, 1);
  FxSnd_PlayAt("nosuch", &at);
  FxSnd_PlayAt(nullptr, &at);
  EXPECT_EQ(FxSnd_LiveCount(), 0);
}

TEST_F(FxSoundTest, TheListenerSitsAtTheEyeLooksAtTheTargetAndResetsItsVelocity) {
  ASSERT_NE(FxSnd_CreateListener(), nullptr);
  const Vec3 t(0, 0, 0), eye1(10, 0, 0), eye2(10, 4, 0);
  FxCam_SnapLookAt(&t, &eye1);
  FxSnd_UpdateListener();  // the first update after creation: velocity 0
  D3DVECTOR p = {}, v = {}, front = {}, top = {};
  g_FxListener->GetVelocity(&v);
  EXPECT_EQ(v.x, 0.0f);
  FxCam_SnapLookAt(&t, &eye2);
  FxSnd_UpdateListener();
  g_FxListener->GetPosition(&p);
  g_FxListener->GetVelocity(&v);
  g_FxListener->GetOrientation(&front, &top);
  ExpectNear(Vec3(p.x, p.y, p.z), eye2, 1e-4f);
  ExpectNear(Vec3(v.x, v.y, v.z), Vec3(0, 4, 0), 1e-4f);
  ExpectNear(Vec3_Normalize(Vec3(front.x, front.y, front.z)), Vec3_Normalize(t - eye2), 1e-4f);
  EXPECT_EQ(top.y, 1.0f);
  float f = 0;
  g_FxListener->GetDistanceFactor(&f);
  EXPECT_EQ(f, 30.0f);
  g_FxListener->GetDopplerFactor(&f);
  EXPECT_EQ(f, 10.0f);
  FxSnd_ResetVelocity();
  FxCam_SnapLookAt(&t, &eye1);  // a jump
  FxSnd_UpdateListener();
  g_FxListener->GetVelocity(&v);
  EXPECT_EQ(v.y, 0.0f);
  FxSnd_ReleaseListener();
  EXPECT_EQ(g_FxListener, nullptr);
  EXPECT_EQ(FxSnd_UpdateListener(), 0);
}

TEST_F(FxSoundTest, AHeldLoopsBufferOutlivesSixtyFiveOneShotsAndItsReleaseGivesItBack) {
  ISound3D* loop = nullptr;
  ASSERT_EQ(FxSnd_Create("se901", &loop), 1);
  loop->Play(1);
  LPDIRECTSOUNDBUFFER b = loop->buffer;
  b->AddRef();  // the test's own look at the buffer
  const Vec3 at(1, 0, 0);
  for (int i = 0; i < 65; ++i) FxSnd_PlayAt("se900", &at);
  // Slot 0's sound was stopped for the 65th; the held buffer still answers.
  DWORD status = 0xFFFF;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_FALSE(status & DSBSTATUS_PLAYING);
  loop->SetVolume(80);
  LONG v = 0;
  EXPECT_EQ(b->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -2000);
  loop->Release();
  EXPECT_EQ(b->Release(), 0u);  // the holder's references are gone with the object
  EXPECT_EQ(FxSnd_LiveCount(), 0);
}

}  // namespace

// Sound cues of animation scripts: loaded per mark from the sound folder, played once when the
// list reaches them, at the sound-effect volume of that moment.
#include <string>

#include "core/settings.h"
#include "media/sound.h"
#include "testkit/wav.h"
#include "tests/media/sprite/fixture.h"

using spritetest::FromBytes;
using testkit::SpriteWriter;

namespace {

class SpriteCueTest : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    ASSERT_NE(DS_Init(nullptr, nullptr), nullptr);
    for (const char* name : {"se010", "se011"})
      ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/sound/" + name + ".wav",
                                          testkit::WavBytes(testkit::RampSamples(4410, 2, 7), 2, 44100)));
  }
  void TearDown() override {
    spritetest::SpriteTest::TearDown();
    DS_Term();
  }
};

bool Playing(IDirectSoundBuffer* b) {
  DWORD status = 0;
  b->GetStatus(&status);
  return (status & DSBSTATUS_PLAYING) != 0;
}

}  // namespace

TEST_F(SpriteCueTest, CuePlaysWhenItsPatternShows) {
  SpriteWriter w;
  w.Anim("HIT", "s100p5(se010)6(SE011)(se010)7");
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  // Every mark loads a buffer of its own, also for a name seen before.
  ASSERT_EQ(s->file->waveCount, 3);
  EXPECT_EQ(s->waveCount, 3);
  IDirectSoundBuffer* first = s->file->waves[0];
  IDirectSoundBuffer* second = s->file->waves[1];
  IDirectSoundBuffer* third = s->file->waves[2];
  EXPECT_NE(first, third);

  g_SoundVolume = 50;
  ASSERT_TRUE(s->SetAnimation("hit", 0x09, 0));
  s->Animate(100);
  EXPECT_FALSE(Playing(first));
  s->Animate(1);
  EXPECT_EQ(s->pattern, 6);
  EXPECT_TRUE(Playing(first));
  EXPECT_FALSE(Playing(second));
  LONG volume = 0;
  first->GetVolume(&volume);
  EXPECT_EQ(volume, -5000);

  g_SoundVolume = 100;
  s->Animate(100);
  EXPECT_EQ(s->pattern, 7);
  EXPECT_TRUE(Playing(second));
  EXPECT_TRUE(Playing(third));
  second->GetVolume(&volume);
  EXPECT_EQ(volume, 0);
}

TEST_F(SpriteCueTest, SixtyFourCuesAtMostAndMissingOnesLogged) {
  std::string script = "p1";
  for (int i = 0; i < 65; ++i) script += "(se010)";
  script += "(nothere)2";
  SpriteWriter w;
  w.Anim("MANY", script);
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->file->waveCount, 64);
  // The cue beyond 64 and the missing one are left out; the one past the table is not logged.
  std::string log = spritetest::ReadLog();
  EXPECT_EQ(log.find("\"se010\""), std::string::npos);
  EXPECT_EQ(log.find("\"nothere\""), std::string::npos);  // the table was full already

  SpriteWriter m;
  m.Anim("MISS", "p1(nothere)(../../etc/x)2");
  ISprite* t = FromBytes(m.Build(), "m.spk");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->file->waveCount, 0);
  log = spritetest::ReadLog();
  EXPECT_NE(log.find("Wave loading failed: Label=MISS, \"nothere\""), std::string::npos) << log;
  EXPECT_NE(log.find("Label=MISS, \"../../etc/x\""), std::string::npos);
}

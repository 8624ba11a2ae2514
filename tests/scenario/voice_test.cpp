// Voices: the speaker and group switches of the registry, the first hearing of a speaker, the
// conditions under which a voice plays, and a new voice cutting the old one.
#include <gtest/gtest.h>

#include "tests/scenario/adventure_fixture.h"

namespace {

// Writes voice switches to the registry, loads them and checks what PlayVoice returns, whether a
// voice sounds and what is written back. The table test sets up registry, settings and Ctrl afresh
// for each case, with LoadVoiceSettings after the registry writes. The second test follows one
// voice replacing another and a speaker being switched off.
class VoiceTest : public AdventureTest {
 protected:
  void SetUp() override {
    AdventureTest::SetUp();
    StartVoices();
  }
  void TearDown() override {
    // The voice stops before the base fixture is taken down, the reverse of the order in SetUp.
    StopVoice();
    AdventureTest::TearDown();
  }
  // The result is used directly as an index into g_SpeakerSwitches, so the name must be one in the
  // table.
  static int Row(const char* valueName) {
    for (int i = 0; i < SPEAKER_COUNT; ++i)
      if (std::string(g_SpeakerTable[i].valueName) == valueName) return i;
    return -1;
  }
};

TEST_P(VoiceTest, TheSwitchesDecideWhatPlays) {
  struct Case {
    const char* name;
    int male, female;  // -1: value missing
    int speaker;       // the speaker's own value, -1 missing
    bool voiceSkip, ctrl, volumeZero, noSound;
    const char* voice;
    bool played;
    BOOL result;
    int written;  // the speaker's value afterwards (-1 missing)
  };
  // Only a missing file makes the result 0; a voice that is switched off still returns 1. Volume 0
  // and no device use the missing Li999 and yet expect 1, so those checks must come before the
  // file is looked for. "male group off" expects the speaker's value to be written although
  // nothing plays.
  const Case cases[] = {
      {"first hearing writes 1", -1, -1, -1, false, false, false, false, "Li001", true, 1, 1},
      {"known and on", -1, -1, 1, false, false, false, false, "li001", true, 1, 1},
      {"own switch off", -1, -1, 0, false, false, false, false, "Li001", false, 1, 0},
      {"female group off", 1, 0, 1, false, false, false, false, "Li001", false, 1, 1},
      {"female off leaves men", 1, 0, -1, false, false, false, false, "Ar001", true, 1, 1},
      {"male group off", 0, 1, -1, false, false, false, false, "Ar001", false, 1, 1},
      {"VoiceSkip while Ctrl", -1, -1, 1, true, true, false, false, "Li001", false, 1, 1},
      {"VoiceSkip without Ctrl", -1, -1, 1, true, false, false, false, "Li001", true, 1, 1},
      {"Ctrl without VoiceSkip", -1, -1, 1, false, true, false, false, "Li001", true, 1, 1},
      {"volume 0", -1, -1, 1, false, false, true, false, "Li999", false, 1, 1},
      {"no sound device", -1, -1, 1, false, false, false, true, "Li999", false, 1, 1},
      {"missing file", -1, -1, 1, false, false, false, false, "Li999", false, 0, 1},
      {"no speaker", -1, -1, -1, false, false, false, false, "Zz001", false, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool men = c.voice[0] == 'A' || c.voice[0] == 'a';
    const char* value = men ? "Arlen" : "Lisette";
    // All four values go first, so that -1 really means missing and nothing is left from the case
    // before.
    for (const char* v : {"male", "female", "Arlen", "Lisette"}) RegDeleteValue("Voice", v);
    if (c.male >= 0) RegWriteDword("Voice", "male", static_cast<DWORD>(c.male));
    if (c.female >= 0) RegWriteDword("Voice", "female", static_cast<DWORD>(c.female));
    if (c.speaker >= 0) RegWriteDword("Voice", value, static_cast<DWORD>(c.speaker));
    LoadVoiceSettings();
    StopVoice();
    g_VoiceSkip = c.voiceSkip;
    g_VoiceVolume = c.volumeZero ? 0 : 100;
    g_SoundOn = !c.noSound;
    if (c.ctrl) Ctrl(true);
    // Any value but 0 would do: it shows whether PlayVoice cleared the wait.
    g_WaitTime = 500;
    EXPECT_EQ(PlayVoice(c.voice), c.result);
    EXPECT_EQ(IsVoicePlaying() != 0, c.played);
    EXPECT_EQ(g_WaitTime == 0, c.played);  // a voice ends a timed wait
    if (c.ctrl) Ctrl(false);
    // 7 is neither of the switch values, so a read that fills in nothing cannot pass for one.
    DWORD got = 7;
    const BOOL found = RegReadValue("Voice", value, &got, sizeof got);
    // Zz001 belongs to no speaker, so there is no value or switch to look at.
    if (std::string(c.voice) != "Zz001") {
      EXPECT_EQ(found ? static_cast<int>(got) : -1, c.written);
      EXPECT_TRUE(g_SpeakerSwitches[Row(value)].known);
    }
  }
}

TEST_P(VoiceTest, ANewVoiceCutsTheOldAndTheDialogSwitchesASpeaker) {
  LoadVoiceSettings();
  ASSERT_TRUE(PlayVoice("Ar001"));
  ASSERT_TRUE(IsVoicePlaying());
  // The first voice has to move on from 0, or the position of 0 after the second would prove
  // nothing.
  Wait(200);
  DWORD play = 0, write = 0;
  DS_GetCurrentPosition(g_VoiceBuffer, &play, &write);
  EXPECT_GT(play, 0u);
  ASSERT_TRUE(PlayVoice("Mm001"));  // the unnamed men's voices, from their start
  DS_GetCurrentPosition(g_VoiceBuffer, &play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_TRUE(IsVoicePlaying());
  SetSpeakerVoice(1228, 0);
  // Without this stop the earlier voice could still be sounding, and IsVoicePlaying would not
  // speak for the call below.
  StopVoice();
  EXPECT_TRUE(PlayVoice("Mm001"));
  EXPECT_FALSE(IsVoicePlaying());
  // Every row's dialog box, lock and group as the table fixes them.
  EXPECT_EQ(g_SpeakerCount, 17);
  EXPECT_EQ(g_SpeakerTable[17].controlId, 0);
  EXPECT_EQ(g_SpeakerTable[7].controlId, 1228);
  EXPECT_EQ(g_SpeakerTable[16].female, 1u);
}

// No pixels are compared here, so one depth is enough.
INSTANTIATE_TEST_SUITE_P(Depths, VoiceTest, testing::Values(32));

}  // namespace

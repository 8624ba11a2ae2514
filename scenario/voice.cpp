// Voices: the speaker table with its dialog boxes, groups and registry switches, and the playing
// of a line's MP3 file (one voice at a time).
#include "core/files.h"
#include "core/settings.h"
#include "core/util.h"
#include "media/sound.h"
#include "platform/sys/text.h"
#include "scenario/adventure.h"
#include "scenario/script_internal.h"

namespace {

// Seventeen speakers and the end row; the prefix begins the names of the speaker's voice files.
const SpeakerEntry kSpeakers[SPEAKER_COUNT + 1] = {
    {1215, 0, 0, "Arlen", "Arlen", "Ar"},
    {1216, 0, 0, "Borin", "Borin", "Bo"},
    {1221, 1, 0, "Caspar", "Caspar", "Ca"},
    {1225, 1, 0, "Darro", "Darro", "Da"},
    {1226, 1, 0, "Edric", "Edric", "Ed"},
    {1227, 1, 0, "Fenwick", "Fenwick", "Fe"},
    {1234, 1, 0, "Grell", "Grell", "Gr"},
    {1228, 0, 0, "Men", "Other men", "Mm"},
    {1218, 1, 1, "Lisette", "Lisette", "Li"},
    {1219, 1, 1, "Marisol", "Marisol", "Ma"},
    {1220, 1, 1, "Nerys", "Nerys", "Ne"},
    {1222, 1, 1, "Orla", "Orla", "Or"},
    {1229, 1, 1, "Perrin", "Perrin", "Pe"},
    {1230, 1, 1, "Rowena", "Rowena", "Ro"},
    {1231, 1, 1, "Saskia", "Saskia", "Sa"},
    {1232, 1, 1, "Tamsin", "Tamsin", "Ta"},
    {1233, 0, 1, "Women", "Other women", "Ww"},
    {0, 0, 0, nullptr, nullptr, nullptr},
};

constexpr const char* kVoiceSection = "Voice";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A switch of the section "Voice": 1 when the value is missing; `found` tells which.
DWORD ReadSwitch(const char* name, BOOL* found) {
  DWORD value = 1;
  const BOOL read = RegReadValue(kVoiceSection, name, &value, sizeof value);
  if (found) *found = read;
  return value;
}

}  // namespace

const SpeakerEntry* g_SpeakerTable = kSpeakers;
int g_SpeakerCount = SPEAKER_COUNT;
SpeakerSwitch g_SpeakerSwitches[SPEAKER_COUNT];

void LoadVoiceSettings() {
  const DWORD male = ReadSwitch("male", nullptr);
  const DWORD female = ReadSwitch("female", nullptr);
  for (int i = 0; i < SPEAKER_COUNT; ++i) {
    BOOL found = 0;
    g_SpeakerSwitches[i].enabled = ReadSwitch(kSpeakers[i].valueName, &found);
    g_SpeakerSwitches[i].known = found;
    if ((kSpeakers[i].female ? female : male) == 0) g_SpeakerSwitches[i].enabled = 0;
  }
}

void SetSpeakerVoice(int controlId, BOOL on) {
  for (int i = 0; i < SPEAKER_COUNT; ++i)
    if (kSpeakers[i].controlId == controlId) g_SpeakerSwitches[i].enabled = on;
}

void StopVoice() { SafeReleaseCom(&g_VoiceBuffer); }

BOOL IsVoicePlaying() { return g_VoiceBuffer && (DS_GetStatus(g_VoiceBuffer) & 1); }

BOOL PlayVoice(const char* name) {
  if (!name || !name[0] || !name[1]) return 1;
  int row = -1;
  for (int i = 0; i < SPEAKER_COUNT && row < 0; ++i)
    if (kSpeakers[i].prefix[0] == Upper(name[0]) && kSpeakers[i].prefix[1] == Lower(name[1])) row = i;
  if (row < 0) return 1;
  SpeakerSwitch& s = g_SpeakerSwitches[row];
  if (!s.known) {  // the voice dialog offers the speaker from now on
    RegWriteDword(kVoiceSection, kSpeakers[row].valueName, 1);
    s.known = 1;
  }
  if (!s.enabled) return 1;
  if ((g_VoiceSkip && ScriptSkipping()) || !g_SoundOn || g_VoiceVolume == 0 || lstrcmpA(name, "*") == 0) return 1;
  StopVoice();
  g_VoiceBuffer = DS_LoadSoundBuffer(ResolvePath(PATH_VOICE, name), DSBCAPS_CTRLVOLUME, 0);
  if (!g_VoiceBuffer) return 0;
  g_VoiceBuffer->SetVolume(static_cast<LONG>(g_VoiceVolume) * 100 - 10000);
  DS_Play(g_VoiceBuffer, 0);
  g_WaitTime = 0;
  return 1;
}

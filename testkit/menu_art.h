// Pictures and files of the member panels and script menus for tests and the sample game:
// "grow.spk" (panels, status icons, the faces of players 1..8, the growth buttons),
// "system2.spk" (digits and slash), the "gauge" bitmap, the creature previews "char%02d.spk"
// with their nine motions, the menu sounds, and the job file with its hostile variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// Writes grow.spk, system2.spk and their pictures into sprite\ and gauge.bmp into bmp\ below
// the program folder.
bool WritePanelArt();
// A preview sprite char<NN>.spk of a creature; `labels` empty writes all nine motions.
bool WriteCreaturePreview(int raceId, const std::vector<std::string>& labels = {});
// The motions a full preview has.
extern const char* const kPreviewMotions[9];
// se001, se002, se003 and se810 below sound\, of 100, 200, 300 and 400 frames (tests tell them
// apart by their lengths).
bool WriteMenuSounds();
int MenuSoundFrames(const std::string& name);

struct JobSpec {
  std::string name;   // Shift-JIS bytes, written as they stand, cut to 60 bytes
  uint16_t days = 1;
  uint16_t cost = 0;
  bool terminated = true;  // false fills the whole 60-byte field with no zero byte
};
// The job file's bytes: 64-byte records.
std::vector<uint8_t> JobFileBytes(const std::vector<JobSpec>& jobs);
// Puts data\job.dat below the program folder.
bool PutJobFile(const std::vector<uint8_t>& bytes);

// UTF-8 text as Shift-JIS bytes (names of items, races and jobs in tests).
std::string Sjis(const std::string& utf8);

}  // namespace testkit

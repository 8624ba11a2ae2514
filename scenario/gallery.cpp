// The gallery file save\save99.dat: the CG names with their label flags, the replay rows, and
// the unlocks, each of which writes the whole file again.
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/file_fields.h"
#include "scenario/gallery.h"
#include "scenario/save_internal.h"

// Keeps the seen flags of pictures and replay scenes in memory and mirrors them in one file of
// fixed size. LoadGalleryFlags fills them, and each successful match in UnlockCg or UnlockReplay
// sets a flag and writes everything back. Loading must therefore come before the first unlock, or
// the file's earlier flags are replaced by those in memory.
GalleryFlags g_GalleryFlags;

// The position of a name is also the position of its flag in cgSeen and in the file, so reordering
// or inserting names would give old files the wrong pictures. Entries of "*" pad a page to 20.
const CgName g_CgNames[GALLERY_CG_COUNT] = {
    // page 1
    {"v001a", 0}, {"v001b", 0}, {"v002b", 1}, {"v006", 0}, {"v070", 0}, {"v007", 0}, {"v008a", 1},
    {"v101", 0}, {"v102", 0}, {"v010", 0}, {"v011", 0}, {"v012", 0}, {"v013", 0}, {"v014a", 1},
    {"v015a", 1}, {"v016", 0}, {"v018a", 1}, {"v019", 0}, {"v020a", 0}, {"v020b", 1},
    // page 2
    {"v003", 0}, {"v021", 0}, {"v022", 0}, {"v023", 0}, {"v024", 0}, {"v025", 0}, {"v026", 0},
    {"v027", 0}, {"v028", 0}, {"v030a", 1}, {"v029a", 1}, {"v031a", 1}, {"v032a", 1}, {"v033a", 1},
    {"v034a", 1}, {"v035a", 1}, {"v036", 1}, {"*", 0}, {"*", 0}, {"*", 0},
    // page 3
    {"v004", 0}, {"v069", 0}, {"v071", 0}, {"v072", 0}, {"v073", 0}, {"v076", 0}, {"v074", 0},
    {"v075", 0}, {"v078", 0}, {"v080a", 1}, {"v082a", 1}, {"v083a", 1}, {"v079a", 1}, {"v077a", 1},
    {"v081a", 1}, {"v084", 1}, {"*", 0}, {"*", 0}, {"*", 0}, {"*", 0},
    // page 4
    {"v054", 0}, {"v053", 0}, {"v055a", 1}, {"v056", 0}, {"v058", 0}, {"v059a", 1}, {"v060", 0},
    {"v061a", 1}, {"v062a", 1}, {"v063a", 1}, {"v064", 0}, {"v067", 0}, {"v065a", 1}, {"v066a", 1},
    {"v068", 1}, {"*", 0}, {"*", 0}, {"*", 0}, {"*", 0}, {"*", 0},
    // page 5
    {"v009", 0}, {"v085", 0}, {"v086", 0}, {"v087", 0}, {"v088", 0}, {"v089", 0}, {"v090", 0},
    {"v091", 0}, {"v092a", 1}, {"v093a", 1}, {"v094a", 1}, {"v097", 0}, {"v096a", 1}, {"v099a", 1},
    {"v095a", 1}, {"v098a", 1}, {"v100", 1}, {"*", 0}, {"*", 0}, {"*", 0},
    // page 6
    {"v005", 0}, {"v037b", 1}, {"v038", 0}, {"v039", 0}, {"v042a", 1}, {"v041", 0}, {"v017", 0},
    {"v040", 0}, {"v043", 0}, {"v044", 0}, {"v045a", 1}, {"v046a", 1}, {"v047a", 1}, {"v048a", 1},
    {"v049a", 1}, {"v050a", 1}, {"v051a", 1}, {"v052", 1}, {"*", 0}, {"*", 0},
};

// Each number counts the names before the "*" padding of that page, so it must change along with
// the table above.
const int g_CgPageUsed[GALLERY_CG_COUNT / GALLERY_CG_PAGE] = {20, 17, 16, 15, 17, 18};
const int g_ReplayRowScenes[GALLERY_REPLAY_ROWS] = {7, 5, 7, 6, 4, 1};

namespace {

BOOL WriteGalleryFile() {
  uint8_t bytes[GALLERY_FILE_SIZE];
  for (int i = 0; i < GALLERY_CG_COUNT; ++i) ff::PutU32(bytes + 4 * i, g_GalleryFlags.cgSeen[i]);
  // The replay flags start at byte 480, behind 120 picture flags of 4 bytes, and run row by row.
  // LoadGalleryFlags reads the same layout, so both must change together.
  for (int r = 0; r < GALLERY_REPLAY_ROWS; ++r)
    for (int s = 0; s < GALLERY_REPLAY_SCENES; ++s)
      ff::PutU32(bytes + 480 + 4 * (r * GALLERY_REPLAY_SCENES + s), g_GalleryFlags.replaySeen[r][s]);
  const char* path = ResolvePath(PATH_SAVE, GALLERY_SAVE_NUMBER);
  MakeSaveFolder(path);
  if (WriteWholeFile(path, bytes, sizeof bytes)) return TRUE;
  WriteLog("%s write gallery file.", "Failed");
  return FALSE;
}

}  // namespace

// Heroines 7 and 8 share row 5; a number outside 2 to 8 gives -1, which callers must test before
// using it as an index.
int ReplayRow(int heroine) {
  static const int rows[7] = {0, 4, 2, 1, 3, 5, 5};  // heroines 2..8
  return heroine >= 2 && heroine <= 8 ? rows[heroine - 2] : -1;
}

BOOL LoadGalleryFlags() {
  DWORD size = 0;
  BYTE* data = LoadFile(ResolvePath(PATH_SAVE, GALLERY_SAVE_NUMBER), &size, 0);
  if (!data) return FALSE;
  // Only the exact size is accepted; otherwise the flags in memory stay untouched.
  const bool ok = size == GALLERY_FILE_SIZE;
  if (ok) {
    for (int i = 0; i < GALLERY_CG_COUNT; ++i) g_GalleryFlags.cgSeen[i] = ff::U32(data + 4 * i);
    for (int r = 0; r < GALLERY_REPLAY_ROWS; ++r)
      for (int s = 0; s < GALLERY_REPLAY_SCENES; ++s)
        g_GalleryFlags.replaySeen[r][s] = ff::U32(data + 480 + 4 * (r * GALLERY_REPLAY_SCENES + s));
  } else {
    WriteLog("Warning gallery file of %u bytes ignored.", (unsigned)size);
  }
  LocalFree(data);
  return ok;
}

// FALSE means either that no name matched or that the write failed; in the second case the flag is
// still set in memory.
BOOL UnlockCg(const char* name) {
  if (!name) return FALSE;
  for (int i = 0; i < GALLERY_CG_COUNT; ++i) {
    // Padding is skipped so that the name "*" cannot unlock an empty place. Upper and lower case
    // count as equal.
    if (std::strcmp(g_CgNames[i].name, "*") == 0 || lstrcmpiA(g_CgNames[i].name, name) != 0) continue;
    g_GalleryFlags.cgSeen[i] = 1;
    return WriteGalleryFile();
  }
  return FALSE;
}

BOOL UnlockReplay(int heroine, int scene) {
  // Both numbers are cut to 16 bits before the checks, so 65538 counts as heroine 2.
  const int row = ReplayRow((int16_t)heroine);
  scene = (int16_t)scene;
  // The row is tested before it indexes the scene counts. Heroine 3 has row 4 with 4 scenes, so
  // scenes 0 to 3 pass and 4 is refused.
  if (row < 0 || scene < 0 || scene >= g_ReplayRowScenes[row]) return FALSE;
  g_GalleryFlags.replaySeen[row][scene] = 1;
  return WriteGalleryFile();
}

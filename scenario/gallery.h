// The gallery file save\save99.dat: which CG pictures and replay scenes have been seen.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

#define GALLERY_CG_COUNT 120  // six pages of 20
#define GALLERY_CG_PAGE 20
#define GALLERY_REPLAY_ROWS 6
#define GALLERY_REPLAY_SCENES 9
#define GALLERY_FILE_SIZE 696
#define GALLERY_SAVE_NUMBER 99

struct GalleryFlags {
  uint32_t cgSeen[GALLERY_CG_COUNT];
  uint32_t replaySeen[GALLERY_REPLAY_ROWS][GALLERY_REPLAY_SCENES];
};
static_assert(sizeof(GalleryFlags) == GALLERY_FILE_SIZE, "GalleryFlags is the gallery file");

struct CgName {
  const char* name;  // bmp picture, "*" for an empty slot
  BOOL hasLabel;     // the script "title" has a label of this name; else "cg" views it
};

extern GalleryFlags g_GalleryFlags;
extern const CgName g_CgNames[GALLERY_CG_COUNT];
extern const int g_CgPageUsed[GALLERY_CG_COUNT / GALLERY_CG_PAGE];  // 20, 17, 16, 15, 17, 18
extern const int g_ReplayRowScenes[GALLERY_REPLAY_ROWS];           // 7, 5, 7, 6, 4, 1

// The replay row of a heroine 2..8, -1 for another number.
int ReplayRow(int heroine);
// Reads the gallery file; only a file of exactly 696 bytes is taken.
BOOL LoadGalleryFlags();
BOOL UnlockCg(const char* name);
BOOL UnlockReplay(int heroine, int scene);

// The town map (game mode 7): clickable places with their marks, the faces met there, a clock
// for the time of day and a name plate over the place under the cursor.
#pragma once

#include <cstdint>

#include "platform/dsound/dsound.h"
#include "world/townmap_calls.h"
#include "world/world_calls.h"

class ISprite;
struct IDDSurface;

#define TOWNMAP_SYMBOL_MAX 32
#define TOWNMAP_FACE_COUNT 7
#define TOWNMAP_NAME_BYTES 32  // 31 bytes and the terminator
#define TOWNMAP_CLOCK_X 568
#define TOWNMAP_CLOCK_Y 24
#define TOWNMAP_TIME_COUNT 10

struct TownMapSymbol {
  int32_t id;  // what Select and Place receive; 100..102 are exits drawn as arrows
  int32_t x, y;
  char name[TOWNMAP_NAME_BYTES];
  int32_t notice;  // the name came with a leading "*": the place has news
  int32_t person;  // what Person receives: 0 no face, n one face, 10 two or more
  ISprite* sprite;
};

extern TownMapSymbol g_TownMapSymbols[TOWNMAP_SYMBOL_MAX];
extern int g_TownMapSymbolCount;
extern ISprite* g_TownMapFaces[TOWNMAP_FACE_COUNT];
extern IDDSurface* g_TownMapBackground;
extern IDDSurface* g_TownMapPlate;
extern ISprite* g_TownMapClock;
extern IDirectSoundBuffer* g_TownMapAmbient;
extern TownMapSymbol* g_TownMapHover;
extern TownMapSymbol* g_TownMapPressed;
extern BOOL g_TownMapLeave;
// The clock's label of each Time 1..10.
extern const char* const g_TownMapClockLabels[TOWNMAP_TIME_COUNT];

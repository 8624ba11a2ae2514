// Save points, the twenty-one save slots save\save00.dat .. save20.dat (20 the automatic one)
// and the File menu's Load and Save items.
#pragma once

#include <cstdint>

#include "platform/sys/clock.h"
#include "platform/win/win.h"

#define SAVE_SLOT_COUNT 21
#define SAVE_AUTO_SLOT 20
#define SAVE_RECORD_SIZE 1040
#define SAVE_HEADER_SIZE 16
#define SAVE_VAR_COUNT 512

// The first 1040 bytes of a save file.
struct SaveRecord {
  uint32_t recordSize;  // 1040
  uint32_t chapter;     // Chapter, VAR[16]
  uint32_t timeIndex;   // Time, VAR[15]
  uint32_t partySize;   // size of the party block after the record, 0 when none
  uint16_t vars[SAVE_VAR_COUNT];
};
static_assert(sizeof(SaveRecord) == SAVE_RECORD_SIZE, "SaveRecord is the file's first 1040 bytes");

// A slot's header as the menu shows it.
struct SaveSlotInfo {
  uint32_t recordSize;
  uint32_t chapter;
  uint32_t timeIndex;
  SYSTEMTIME written;  // local time of the last write
  uint32_t present;
};

extern SaveRecord g_SaveRecord;  // the last save point
extern BYTE* g_SaveBlob;         // its party block, g_SaveRecord.partySize bytes
extern SaveSlotInfo g_SaveSlots[SAVE_SLOT_COUNT];
extern BOOL g_SaveSlotsRead;

// The slot of a Load or Save command, -1 for another id.
int LoadMenuSlot(UINT menuId);
int SaveMenuSlot(UINT menuId);
UINT LoadMenuId(int slot);
UINT SaveMenuId(int slot);

// Records the save point when Time is 1..9 and no battle exists; auto also writes slot 20.
void TakeSavePoint(BOOL autoSave);
BOOL SaveGame(UINT menuId);
BOOL LoadGame(UINT menuId);
void RefreshSaveMenu(HMENU menu);
void SetSaveMenuItem(HMENU menu, int slot);
// Texts in static buffers that the next call overwrites.
const char* ChapterText(DWORD chapter);
const char* TimeOfDayText(DWORD index);

// Whether a save file's bytes would load: the 16-byte header and, for a nonzero party size, a
// party block inside the file at the record size's offset that LoadPlayerData accepts.
BOOL CheckSaveFile(const BYTE* data, DWORD size);
// Ends whatever runs (field walk, battle, town map, scripts, title, staff roll): before a load
// and a return to the title.
void StopRunningScreens();
// Forgets the save point and the slot headers (a new run).
void ResetSaveState();

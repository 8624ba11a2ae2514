// Save points and the save slots: TakeSavePoint, SaveGame and LoadGame. A slot file is checked
// whole before a load stops anything, and written atomically beside the old one.
#include <cstring>

#include "battle/battle_calls.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "media/sound.h"
#include "platform/sys/files.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/file_fields.h"
#include "scenario/party.h"
#include "scenario/save.h"
#include "scenario/save_internal.h"
#include "scenario/scenario_calls.h"
#include "world/world_calls.h"

// Holds the last save point in memory and moves it to and from slot files. TakeSavePoint captures
// the script variables and the party block; SaveGame writes that captured state, not the live one.
// LoadGame validates a file, ends the running screens, restores party and variables, and starts
// the Main script at its Load label. The blob pointer and the record's partySize must always
// agree, with null paired with 0.
SaveRecord g_SaveRecord;
BYTE* g_SaveBlob;
SaveSlotInfo g_SaveSlots[SAVE_SLOT_COUNT];
BOOL g_SaveSlotsRead;

namespace {

const int kVarNoRender = 10;
const int kVarChapter = 16;

// The record part of a save file: the first bytes, as many as its first word says, at most
// 1040; a shorter file leaves the rest zero.
void ParseRecord(const BYTE* data, DWORD size, SaveRecord* out) {
  // Starts zeroed so that missing bytes read as 0. If the first word says 1040 but the file has
  // 500 bytes, 500 are copied; below 4 bytes, nothing is.
  uint8_t raw[SAVE_RECORD_SIZE] = {};
  DWORD n = size >= 4 ? ff::U32(data) : 0;
  if (n > SAVE_RECORD_SIZE) n = SAVE_RECORD_SIZE;
  if (n > size) n = size;
  std::memcpy(raw, data, n);
  out->recordSize = ff::U32(raw);
  out->chapter = ff::U32(raw + 4);
  out->timeIndex = ff::U32(raw + 8);
  out->partySize = ff::U32(raw + 12);
  for (int i = 0; i < SAVE_VAR_COUNT; ++i) out->vars[i] = ff::U16(raw + SAVE_HEADER_SIZE + 2 * i);
}

void WriteRecord(const SaveRecord& r, uint8_t* o) {
  ff::PutU32(o, r.recordSize);
  ff::PutU32(o + 4, r.chapter);
  ff::PutU32(o + 8, r.timeIndex);
  ff::PutU32(o + 12, r.partySize);
  for (int i = 0; i < SAVE_VAR_COUNT; ++i) ff::PutU16(o + SAVE_HEADER_SIZE + 2 * i, r.vars[i]);
}

// Takes ownership of the new block and frees the old one. Null just empties it; passing the block
// already held would leave a freed pointer.
void ReplaceSaveBlob(BYTE* blob) {
  if (g_SaveBlob) LocalFree(g_SaveBlob);
  g_SaveBlob = blob;
}

int Box(int text, int caption, UINT type) {
  return MessageBoxA(g_hWndMain, g_MessageText[text], g_MessageText[caption], type);
}

}  // namespace

void MakeSaveFolder(const char* path) {
  char folder[MAX_PATH];
  lstrcpynA(folder, path, MAX_PATH);
  char* slash = std::strrchr(folder, '\\');  // the file name part is plain ASCII
  if (!slash) return;
  *slash = 0;
  // The result is not needed, since the call simply fails when the folder exists. Only the last
  // folder of the path is created.
  CreateDirectoryA(folder, nullptr);
}

void StopRunningScreens() {
  Field_Free(1);
  TerminateBattle(0, 1);
  TownMap_Free();
  ResetScriptEngine();
  ResetTitleState();
  EndStaffRoll();
}

// Slots 0 to 19 have consecutive ids, so IDM_LOAD00 + 3 is slot 3; the automatic slot has a
// separate id.
int LoadMenuSlot(UINT id) {
  if (id >= IDM_LOAD00 && id < IDM_LOAD00 + SAVE_AUTO_SLOT) return (int)(id - IDM_LOAD00);
  return id == IDM_LOAD20 ? SAVE_AUTO_SLOT : -1;
}

int SaveMenuSlot(UINT id) {
  if (id >= IDM_SAVE00 && id < IDM_SAVE00 + SAVE_AUTO_SLOT) return (int)(id - IDM_SAVE00);
  return id == IDM_SAVENONE ? SAVE_AUTO_SLOT : -1;
}

UINT LoadMenuId(int slot) { return slot == SAVE_AUTO_SLOT ? IDM_LOAD20 : IDM_LOAD00 + (UINT)slot; }
UINT SaveMenuId(int slot) { return slot == SAVE_AUTO_SLOT ? IDM_SAVENONE : IDM_SAVE00 + (UINT)slot; }

void ResetSaveState() {
  std::memset(&g_SaveRecord, 0, sizeof g_SaveRecord);
  ReplaceSaveBlob(nullptr);
  std::memset(g_SaveSlots, 0, sizeof g_SaveSlots);
  g_SaveSlotsRead = FALSE;
}

void TakeSavePoint(BOOL autoSave) {
  const WORD time = g_ScriptVars[VAR_TIME];
  if (time < 1 || time > 9) return;
  // The party lives in the battle's units now: a save point would hold no party.
  if (g_BattleObject) {
    WriteLog("Warning save point during a battle, not recorded.");
    return;
  }
  std::memcpy(g_SaveRecord.vars, g_ScriptVars, sizeof g_SaveRecord.vars);
  g_SaveRecord.recordSize = SAVE_RECORD_SIZE;
  g_SaveRecord.chapter = g_ScriptVars[kVarChapter];
  g_SaveRecord.timeIndex = time;
  // Cleared before the new block is requested. If SavePlayerData then yields nothing, the pointer
  // is null and the size 0.
  ReplaceSaveBlob(nullptr);
  BYTE* blob = nullptr;
  g_SaveRecord.partySize = SavePlayerData(&blob);
  g_SaveBlob = blob;
  if (autoSave) SaveGame(IDM_SAVENONE);
}

BOOL SaveGame(UINT menuId) {
  const int slot = SaveMenuSlot(menuId);
  if (slot < 0) return FALSE;
  // The overwrite question below depends on the present flags, so the headers must be known first.
  ReadSaveSlotHeaders();
  const bool manual = slot != SAVE_AUTO_SLOT;
  // No is the default button. The automatic slot is overwritten without a question and reports
  // failures only in the log.
  if (manual && g_SaveSlots[slot].present && Box(25, 2, MB_YESNO | MB_DEFBUTTON2) == IDNO) return FALSE;

  const DWORD partySize = g_SaveBlob ? g_SaveRecord.partySize : 0;
  const DWORD size = SAVE_RECORD_SIZE + partySize;
  BYTE* file = static_cast<BYTE*>(LocalAlloc(LPTR, size));
  BOOL ok = file != nullptr;
  if (ok) {
    // A copy, so that correcting the size word does not alter the save point in memory.
    SaveRecord record = g_SaveRecord;
    record.partySize = partySize;  // the size word always names the block that follows
    WriteRecord(record, file);
    if (partySize) std::memcpy(file + SAVE_RECORD_SIZE, g_SaveBlob, partySize);
    const char* path = ResolvePath(PATH_SAVE, slot);
    MakeSaveFolder(path);
    ok = WriteWholeFile(path, file, size);
    LocalFree(file);
  }
  if (!ok) {
    WriteLog("%s save game. (%d)", "Failed", slot);
    if (manual) Box(27, 1, MB_OK);
    return FALSE;
  }
  // Headers are read from disk only once per run, so the entry is updated here to keep the menu
  // current.
  SaveSlotInfo& info = g_SaveSlots[slot];
  GetLocalTime(&info.written);
  info.recordSize = g_SaveRecord.recordSize;
  info.chapter = g_SaveRecord.chapter;
  info.timeIndex = g_SaveRecord.timeIndex;
  info.present = 1;
  if (manual) Box(26, 3, MB_OK);
  return TRUE;
}

BOOL CheckSaveFile(const BYTE* data, DWORD size) {
  if (!data || size < SAVE_HEADER_SIZE) return FALSE;
  SaveRecord r;
  ParseRecord(data, size, &r);
  if (r.partySize == 0) return TRUE;
  // The party block starts where the file's first word says. In 64 bits, an offset of 0xFFFFFFF0
  // plus 0x20 stays above the file size instead of wrapping to 0x10.
  const uint64_t at = ff::U32(data);
  if (at + r.partySize > size) return FALSE;
  return CheckPlayerData(data + at, r.partySize);
}

BOOL LoadGame(UINT menuId) {
  const int slot = LoadMenuSlot(menuId);
  if (slot < 0) return FALSE;
  DWORD size = 0;
  BYTE* data = LoadFile(ResolvePath(PATH_SAVE, slot), &size, 0);
  if (!data || !CheckSaveFile(data, size)) {
    if (data) LocalFree(data);
    WriteLog("%s load game. (%d)", "Failed", slot);
    Box(28, 1, MB_OK);
    return FALSE;
  }
  // Must come before LoadPlayerData, which refuses to work while a battle object exists.
  StopRunningScreens();

  std::memset(&g_SaveRecord, 0, sizeof g_SaveRecord);
  ParseRecord(data, size, &g_SaveRecord);
  BYTE* blob = nullptr;
  if (g_SaveRecord.partySize > 0) {
    const BYTE* block = data + ff::U32(data);
    LoadPlayerData(block, g_SaveRecord.partySize);
    // Kept as the new save point's party, so saving again before the next save point writes the
    // same block.
    blob = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, g_SaveRecord.partySize));
    // Without the copy, the size is reset to match the null pointer.
    if (blob) std::memcpy(blob, block, g_SaveRecord.partySize);
    else g_SaveRecord.partySize = 0;
  }
  ReplaceSaveBlob(blob);
  LocalFree(data);
  // A volume of 100 gives 0, and 70 gives -3000.
  DS_PlayFile(ResolvePath(PATH_SOUND, "se001"), (LONG)g_SoundVolume * 100 - 10000, nullptr, nullptr);

  // Restored before the script starts, so the code at its Load label sees the saved values.
  std::memcpy(g_ScriptVars, g_SaveRecord.vars, sizeof g_SaveRecord.vars);
  // The current rendering setting replaces the saved one.
  g_ScriptVars[kVarNoRender] = g_NoRendering ? 1 : 0;
  g_MenuLoadEnabled = g_MenuSaveEnabled = g_MenuTitleEnabled = 1;
  // Unlike the earlier failures, FALSE from here comes after party and variables have been
  // replaced.
  if (!ExecScript(ResolvePath(PATH_SCRIPT, "Main"), "Load")) {
    WriteLog("%s load game. (script Main, label Load)", "Failed");
    return FALSE;
  }
  return TRUE;
}

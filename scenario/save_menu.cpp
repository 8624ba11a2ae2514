// The File menu's Load and Save items: the slot headers read once per run from the files'
// first bytes and last-write times, and the texts of chapter and time of day.
#include <cstring>

#include "core/files.h"
#include "core/messages.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"
#include "scenario/file_fields.h"
#include "scenario/save.h"
#include "scenario/save_internal.h"

namespace {

// Clock hours of the time-of-day indexes 0 to 10.
const int kTimeHours[11] = {0, 10, 12, 15, 17, 18, 19, 20, 21, 22, 23};

// Writes only what it finds, so the caller must pass a zeroed entry. A missing or empty file
// leaves present at 0.
void ReadSlotHeader(int slot, SaveSlotInfo* info) {
  HANDLE f = CreateFileA(ResolvePath(PATH_SAVE, slot), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  FILETIME written, local;
  const DWORD size = GetFileSize(f, nullptr);
  if (size != 0 && size != INVALID_FILE_SIZE && GetFileTime(f, nullptr, nullptr, &written) &&
      FileTimeToLocalFileTime(&written, &local) && FileTimeToSystemTime(&local, &info->written)) {
    // A file shorter than these 12 bytes leaves the remaining fields at 0.
    uint8_t head[12] = {};
    DWORD read = 0;
    ReadFile(f, head, sizeof head, &read, nullptr);
    info->recordSize = ff::U32(head);
    info->chapter = ff::U32(head + 4);
    info->timeIndex = ff::U32(head + 8);
    info->present = 1;
  }
  CloseHandle(f);
}

}  // namespace

// The flag makes later calls return at once. SaveGame updates its own entry, and ResetSaveState
// clears the flag to force another read.
void ReadSaveSlotHeaders() {
  if (g_SaveSlotsRead) return;
  std::memset(g_SaveSlots, 0, sizeof g_SaveSlots);
  for (int slot = 0; slot < SAVE_SLOT_COUNT; ++slot) ReadSlotHeader(slot, &g_SaveSlots[slot]);
  g_SaveSlotsRead = TRUE;
}

void RefreshSaveMenu(HMENU menu) {
  ReadSaveSlotHeaders();
  for (int slot = 0; slot < SAVE_SLOT_COUNT; ++slot) SetSaveMenuItem(menu, slot);
}

// Uses the headers as they are, without reading them, so ReadSaveSlotHeaders must have run before.
void SetSaveMenuItem(HMENU menu, int slot) {
  if (slot < 0 || slot >= SAVE_SLOT_COUNT) return;
  const SaveSlotInfo& s = g_SaveSlots[slot];
  char text[128];
  if (s.present) {
    // ChapterText and TimeOfDayText each have their own static buffer, so both results can be used
    // in one call.
    wnsprintfA(text, sizeof text, g_MessageText[30], s.written.wYear, s.written.wMonth, s.written.wDay,
               s.written.wHour, s.written.wMinute, ChapterText(s.chapter), TimeOfDayText(s.timeIndex));
  } else {
    lstrcpynA(text, g_MessageText[34], sizeof text);
  }
  // The limit is the space left, terminator included: after 40 characters, 88 bytes remain.
  if (slot == SAVE_AUTO_SLOT) lstrcpynA(text + std::strlen(text), g_MessageText[54], (int)(sizeof text - std::strlen(text)));
  const UINT saveId = SaveMenuId(slot), loadId = LoadMenuId(slot);
  // The automatic slot cannot be chosen for saving, though its item still shows the text. An empty
  // slot is grayed only in the Load menu.
  ModifyMenuA(menu, saveId, MF_BYCOMMAND | MF_STRING | (slot == SAVE_AUTO_SLOT ? MF_GRAYED : MF_ENABLED), saveId,
              text);
  ModifyMenuA(menu, loadId, MF_BYCOMMAND | MF_STRING | (s.present ? MF_ENABLED : MF_GRAYED), loadId, text);
}

const char* ChapterText(DWORD chapter) {
  static char text[32];
  if (chapter == 0) {
    lstrcpynA(text, g_MessageText[53], sizeof text);
  } else {
    lstrcpynA(text, g_MessageText[52], sizeof text);  // "Ch 0"
    // Points at the final 0 of the text. Chapter 7 adds 7 to that character and gives "Ch 7";
    // chapter 12 prints over it and gives "Ch 12".
    const size_t digit = std::strlen(text) - 1;
    if (chapter <= 9) text[digit] = (char)(text[digit] + chapter);
    else wnsprintfA(text + digit, (int)(sizeof text - digit), "%u", (unsigned)chapter);
  }
  return text;
}

const char* TimeOfDayText(DWORD index) {
  static char text[32];
  text[0] = 0;
  // The index is unsigned, so this one test keeps the table access within its 11 entries; others
  // yield an empty text.
  if (index > 10) return text;
  const int hour = kTimeHours[index];
  // Hours from 13 on are shown on a twelve-hour clock: index 3 is hour 15 and prints 3, while
  // index 2 stays 12. The message chosen changes at 11, 16 and 18.
  if (hour < 11) wnsprintfA(text, sizeof text, g_MessageText[91], hour);
  else if (hour < 13) wnsprintfA(text, sizeof text, g_MessageText[61], hour);
  else if (hour < 16) wnsprintfA(text, sizeof text, g_MessageText[61], hour - 12);
  else if (hour < 18) wnsprintfA(text, sizeof text, g_MessageText[62], hour - 12);
  else wnsprintfA(text, sizeof text, g_MessageText[63], hour - 12);
  return text;
}

// The staff roll's credit lines: the file data\staff.txt read once, cut into lines on character
// boundaries, or the engine's own few lines when the game brings none.
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/staff_roll.h"

char g_StaffLines[STAFF_LINE_COUNT][STAFF_LINE_BYTES];

namespace {

BOOL s_LinesRead = 0;

void OwnLines() {
  std::memset(g_StaffLines, 0, sizeof g_StaffLines);
  std::snprintf(g_StaffLines[0], STAFF_LINE_BYTES, "$%s", g_MessageText[8]);
  lstrcpyA(g_StaffLines[10], "%Engine");
  lstrcpyA(g_StaffLines[12], "Quillon");
}

}  // namespace

int ParseStaffLines(const BYTE* text, DWORD size, char lines[STAFF_LINE_COUNT][STAFF_LINE_BYTES]) {
  std::memset(lines, 0, sizeof(char) * STAFF_LINE_COUNT * STAFF_LINE_BYTES);
  if (!text) return 0;
  int count = 0;
  DWORD pos = 0;
  while (pos < size && count < STAFF_LINE_COUNT) {
    DWORD end = pos;
    while (end < size && text[end] != '\n') ++end;
    DWORD stop = end;
    if (stop > pos && text[stop - 1] == '\r') --stop;
    // Whole characters only: a lead byte is taken with its trail byte or not at all.
    DWORD i = pos;
    int n = 0;
    while (i < stop && text[i] != 0) {
      const int width = IsDBCSLeadByte(text[i]) ? 2 : 1;
      if (width == 2 && (i + 1 >= stop || text[i + 1] == 0)) break;
      if (n + width > STAFF_LINE_BYTES - 1) break;
      std::memcpy(lines[count] + n, text + i, static_cast<size_t>(width));
      n += width;
      i += static_cast<DWORD>(width);
    }
    ++count;
    pos = end + 1;
  }
  return count;
}

void InitStaffLines() {
  if (s_LinesRead) return;
  s_LinesRead = 1;
  DWORD size = 0;
  BYTE* text = LoadFile(ResolvePath(PATH_DATA, STAFF_FILE), &size, 0);
  if (!text) {
    WriteLog("%s%s no %s; the roll shows its own lines.", "staff", ":InitStaffLines:", STAFF_FILE);
    OwnLines();
    return;
  }
  ParseStaffLines(text, size, g_StaffLines);
  LocalFree(text);
}

void ForgetStaffLines() { s_LinesRead = 0; }

// Rows for the item and target menus built from the party state: names padded with their
// counts and descriptions split in two, each cut on a character boundary to its field.
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/party_internal.h"
#include "ui/menu.h"

namespace {

// Builds the rows of the item menu and the target menu from the current party state. Each list is
// one zeroed allocation, with the MenuItem array first and the fixed-size texts behind it, so the
// pointer returned in rows stands for both. The item list takes two passes, because the longest
// name must be known before the first row is padded.
#define TEXT_FIELD 32
#define ROW_WHITE 0xffffff
#define ROW_ORANGE 0x0080ff

// Copies at most field - 1 bytes, never splitting a double-byte character.
void CopyCut(char* field, const char* text, size_t length) {
  size_t n = 0;
  while (n < length && text[n]) {
    // A lead byte directly before the terminator counts as one byte, so the scan cannot step over
    // the end of the text.
    const size_t step = IsDBCSLeadByte((BYTE)text[n]) && text[n + 1] ? 2 : 1;
    // One byte stays free for the terminator: at n = 30, a double-byte character would need 32 and
    // is dropped whole.
    if (n + step > TEXT_FIELD - 1 || n + step > length) break;
    n += step;
  }
  std::memcpy(field, text, n);
  field[n] = 0;
}

void SetRow(MenuItem* row, char* text, BOOL enabled, UINT_PTR value) {
  MenuItem_Init(row, text, enabled ? 0u : (DWORD)MENUITEM_DISABLED, enabled ? ROW_WHITE : ROW_ORANGE, value);
}

}  // namespace

// Owning nothing is a success with null rows and a count of 0. FALSE means a null argument or a
// failed allocation.
BOOL BuildItemMenuList(MenuItem** rows, int* count, int* usableCount) {
  if (!rows || !count || !usableCount) return FALSE;
  *rows = nullptr;
  *count = *usableCount = 0;
  const ItemRecord* records[ITEM_ID_COUNT] = {};
  int owned = 0;
  size_t longest = 12;
  for (int id = 0; id < ITEM_ID_COUNT; ++id) {
    // An entry is filled only for an owned item, and the second pass relies on null to skip the
    // rest.
    if (g_ItemCounts[id] == 0 || !(records[id] = GetItemRecord(id))) continue;
    ++owned;
    const size_t n = std::strlen(records[id]->name);
    if (n > longest) longest = n;
  }
  if (!owned) return TRUE;
  BYTE* block = static_cast<BYTE*>(
      LocalAlloc(LPTR, ITEM_ID_COUNT * (sizeof(MenuItem) + ITEM_MENU_TEXT_SIZE)));
  if (!block) return FALSE;
  MenuItem* row = reinterpret_cast<MenuItem*>(block);
  char* texts = reinterpret_cast<char*>(block + ITEM_ID_COUNT * sizeof(MenuItem));
  // An empty pad text must skip the padding loop, which would never end. A one-byte pad brings a
  // 7-byte name to the minimum of 12 in five rounds.
  const char* pad = g_MessageText[44];
  for (int id = 0; id < ITEM_ID_COUNT; ++id) {
    if (!records[id]) continue;
    // Indexed by rows written, not by item id, so that rows and texts stay contiguous.
    char* text = texts + (size_t)*count * ITEM_MENU_TEXT_SIZE;
    char name[ITEM_NAME_SIZE + 1 + 64 + 8];
    std::snprintf(name, sizeof name, "%s", records[id]->name);
    while (pad[0] && std::strlen(name) < longest) std::strncat(name, pad, sizeof name - std::strlen(name) - 1);
    std::snprintf(name + std::strlen(name), sizeof name - std::strlen(name), "%4d", g_ItemCounts[id]);
    CopyCut(text, name, sizeof name);
    const char* description = records[id]->description;
    // The star separates the two description lines and is itself dropped; without one, the second
    // line stays empty.
    const char* star = std::strchr(description, '*');
    const size_t first = star ? (size_t)(star - description) : std::strlen(description);
    CopyCut(text + TEXT_FIELD, description, first);
    // This third field ends at byte 96, so ITEM_MENU_TEXT_SIZE must not be smaller.
    CopyCut(text + 2 * TEXT_FIELD, star ? star + 1 : "", DESCRIPTION_SIZE);
    const BOOL usable = IsMenuUsableItem(id);
    SetRow(&row[*count], text, usable, (UINT_PTR)id);
    *usableCount += usable ? 1 : 0;
    ++*count;
  }
  *rows = row;
  return TRUE;
}

BOOL BuildTargetMenuList(MenuItem** rows, int* count, int* enabledCount, int item) {
  if (!rows || !count || !enabledCount) return FALSE;
  *rows = nullptr;
  *count = *enabledCount = 0;
  const ItemRecord* r = GetItemRecord(item);
  BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, PLAYER_COUNT * (sizeof(MenuItem) + TEXT_FIELD)));
  if (!block) return FALSE;
  MenuItem* row = reinterpret_cast<MenuItem*>(block);
  char* texts = reinterpret_cast<char*>(block + PLAYER_COUNT * sizeof(MenuItem));
  // A single-target item lists the available players; any other item, or an id without a record,
  // gets two fixed rows.
  if (r && IsSingleTargetItem(item)) {
    const BOOL revives = RecordRevives(r);
    for (int id = 1; id <= PLAYER_COUNT; ++id) {
      const PlayerRecord* p = FindPlayerRecord(id);
      if (!p || !p->available) continue;
      char* text = texts + (size_t)*count * TEXT_FIELD;
      const RaceRecord* race = FindRace(id);
      CopyCut(text, race ? race->name : "", TEXT_FIELD);
      // A player at 0 HP remains visible but can be chosen only for a reviving item.
      const BOOL enabled = p->hp > 0 || revives;
      SetRow(&row[*count], text, enabled, (UINT_PTR)id);
      *enabledCount += enabled ? 1 : 0;
      ++*count;
    }
  } else {
    CopyCut(texts, g_MessageText[41], TEXT_FIELD);
    CopyCut(texts + TEXT_FIELD, g_MessageText[42], TEXT_FIELD);
    // The values -1 and 0 cannot be mistaken for player ids, which start at 1.
    SetRow(&row[0], texts, TRUE, (UINT_PTR)(INT_PTR)-1);
    SetRow(&row[1], texts + TEXT_FIELD, TRUE, 0);
    *count = *enabledCount = 2;
  }
  *rows = row;
  return TRUE;
}

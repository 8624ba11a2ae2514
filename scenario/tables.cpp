// The race, item and ability tables: loading race.dat, item.dat and ability.dat field by field,
// their order, and the lookups with their one-entry caches.
#include <algorithm>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/file_fields.h"
#include "scenario/tables.h"

// Loads the race, item and ability files into zeroed LocalAlloc tables, sorts them and answers
// lookups by id. LoadRecords does the reading for all three, with ReadRace or ReadItem decoding
// one record at a time. Items and abilities share one layout and are found by binary search, so
// they must stay in ascending order; races put the summon race first and are scanned in turn.
// Lookups return pointers into the tables and remember the last hit, so whatever replaces or frees
// a table must also reset its cache.
RaceRecord* g_RaceTable;
int g_RaceCount;
RaceRecord* g_SummonRace;
ItemRecord* g_ItemTable;
int g_ItemTableCount;
AbilityRecord* g_AbilityTable;
int g_AbilityTableCount;

namespace {

// Lies outside the 16-bit range of real ids, so a null record never equals a loaded one and sorts
// after it.
const int kMissingId = 0x7fffffff;

// A null record marks the entry as empty. The id alone cannot, because -1 is a value a 16-bit file
// id can hold.
struct LookupCache {
  int id = -1;
  void* record = nullptr;
};
LookupCache g_raceCache, g_itemCache, g_abilityCache;

// Takes a 64-bit difference because an id minus kMissingId can leave the int range: -5 -
// 2147483647 is -2147483652.
int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Offsets are those of the packed file, where floats can fall on addresses not divisible by 4,
// such as 26 and 38. The description ends at 68 + 64 = 132, the record size.
void ReadRace(const uint8_t* p, RaceRecord* r) {
  r->id = ff::S16(p);
  r->sprite = ff::S16(p + 2);
  ff::Name(r->name, p + 4, RACE_NAME_SIZE);
  r->element = ff::S16(p + 22);
  r->kindMask = ff::U16(p + 24);
  r->height = ff::F32(p + 26);
  r->shadowSize = ff::S16(p + 30);
  for (int i = 0; i < 3; ++i) {
    r->attacks[i] = ff::S16(p + 32 + 2 * i);
    r->attackOffsets[i] = ff::F32(p + 38 + 4 * i);
  }
  r->secondAttackChance = ff::S16(p + 50);
  r->befriendFactor = ff::S16(p + 52);
  r->dropItem = ff::S16(p + 54);
  r->dropChance = ff::S16(p + 56);
  r->stealItem = ff::S16(p + 58);
  r->stealChance = ff::S16(p + 60);
  r->experience = ff::S16(p + 62);
  r->money = ff::S16(p + 64);
  r->summonCost = ff::S16(p + 66);
  ff::Name(r->description, p + 68, DESCRIPTION_SIZE);
}

// Bytes 2 to 9 are skipped, so the name begins at 10. The description ends at 90 + 64 = 154, the
// record size.
void ReadItem(const uint8_t* p, ItemRecord* r) {
  r->id = ff::S16(p);
  r->performer = nullptr;  // the run-time words start empty whatever the file holds
  ff::Name(r->name, p + 10, ITEM_NAME_SIZE);
  r->targetKind = ff::U16(p + 42);
  r->element = ff::S16(p + 44);
  r->strongMask = ff::U16(p + 46);
  r->noEffectMask = ff::U16(p + 48);
  r->cost = ff::S16(p + 50);
  r->kind = ff::S16(p + 52);
  r->amount = ff::S16(p + 54);
  r->bitsA = ff::S16(p + 56);
  r->chanceA = ff::S16(p + 58);
  r->bitsB = ff::U16(p + 60);
  r->chanceB = ff::U16(p + 62);
  r->performType = ff::S16(p + 64);
  r->performFlags = ff::U16(p + 66);
  r->approach = ff::F32(p + 68);
  for (int i = 0; i < 3; ++i) r->slots[i] = ff::F32(p + 72 + 4 * i);
  r->motionA = ff::S16(p + 84);
  r->motionB = ff::S16(p + 86);
  r->shop = ff::S16(p + 88);
  ff::Name(r->description, p + 90, DESCRIPTION_SIZE);
}

// The records of a data file parsed into a new table; null (count 0) when missing or empty.
template <class T>
T* LoadRecords(const char* name, DWORD recordSize, void (*read)(const uint8_t*, T*), int* count) {
  *count = 0;
  DWORD size = 0;
  BYTE* data = LoadFile(ResolvePath(PATH_DATA, name), &size, 0);
  if (!data) return nullptr;
  // A trailing partial record is dropped: 300 bytes of 132-byte races give 2 records and leave 36
  // unread. A file shorter than one record gives no table, just like a missing one.
  const DWORD n = size / recordSize;
  T* table = n ? static_cast<T*>(LocalAlloc(LPTR, sizeof(T) * n)) : nullptr;
  if (table) {
    for (DWORD i = 0; i < n; ++i) read(data + (size_t)i * recordSize, &table[i]);
    *count = (int)n;
  }
  // The records were decoded into their own table, so the file's bytes go whether or not that
  // succeeded. The caller owns the table and frees it with LocalFree.
  LocalFree(data);
  return table;
}

}  // namespace

// Ids 2, 101, 100, 1 sort as 100, 1, 2, 101. Equality is tested first so that two records of race
// 100 compare equal, as the sort requires.
int CompareRace(const RaceRecord* a, const RaceRecord* b) {
  const int ia = a ? a->id : kMissingId, ib = b ? b->id : kMissingId;
  if (ia == ib) return 0;
  if (ia == SUMMON_RACE_ID) return -1;
  if (ib == SUMMON_RACE_ID) return 1;
  return Sign((int64_t)ia - ib);
}

// Gives 0 on a match, in the manner of a comparator, so callers negate it.
int RaceIdDiffers(const RaceRecord* record, int id) { return (record ? record->id : kMissingId) != id; }

int CompareItemId(const ItemRecord* a, const ItemRecord* b) {
  return Sign((int64_t)(a ? a->id : kMissingId) - (b ? b->id : kMissingId));
}

// Negative means the id belongs before the record; FindItemOrAbility picks its half by this sign.
int CompareItemKey(int id, const ItemRecord* record) {
  return Sign((int64_t)id - (record ? record->id : kMissingId));
}

// ---- races ----

BOOL LoadRace() {
  if (g_RaceTable) return TRUE;
  int count = 0;
  RaceRecord* table = LoadRecords<RaceRecord>("race.dat", RACE_RECORD_SIZE, ReadRace, &count);
  if (table) {
    // Stable, so records with the same id keep their file order and FindRace returns the earliest.
    // A non-null table holds at least one record, which makes table[0] below valid.
    std::stable_sort(table, table + count,
                     [](const RaceRecord& a, const RaceRecord& b) { return CompareRace(&a, &b) < 0; });
    if (table[0].id != SUMMON_RACE_ID) {  // the order puts race 100 first when it exists
      LocalFree(table);
      table = nullptr;
    }
  }
  if (!table) {
    WriteLog("%s load race.", "Failed");
    return FALSE;
  }
  // The globals are set only once the table is accepted, and before FindRace, which searches them.
  g_RaceTable = table;
  g_RaceCount = count;
  g_raceCache = LookupCache();
  g_SummonRace = FindRace(SUMMON_RACE_ID);
  return TRUE;
}

// Every RaceRecord pointer handed out earlier dangles after this, so the summon pointer and the
// cache are cleared with the table.
void FreeRaceTable() {
  if (g_RaceTable) LocalFree(g_RaceTable);
  g_RaceTable = nullptr;
  g_RaceCount = 0;
  g_SummonRace = nullptr;
  g_raceCache = LookupCache();
}

// Scans in turn because race 100 at the front breaks the ascending order a binary search needs. A
// miss leaves the cache as it was.
RaceRecord* FindRace(int id) {
  if (g_raceCache.record && g_raceCache.id == id) return static_cast<RaceRecord*>(g_raceCache.record);
  for (int i = 0; i < g_RaceCount; ++i) {
    if (!RaceIdDiffers(&g_RaceTable[i], id)) {
      g_raceCache.id = id;
      g_raceCache.record = &g_RaceTable[i];
      return &g_RaceTable[i];
    }
  }
  return nullptr;
}

RaceRecord* GetRaceTable() { return g_RaceTable; }
int GetRaceCount() { return g_RaceCount; }

// ---- items and abilities ----

BOOL LoadItemTables() {
  struct Table {
    const char* name;
    ItemRecord** table;
    int* count;
    LookupCache* cache;
  } tables[2] = {{"item", &g_ItemTable, &g_ItemTableCount, &g_itemCache},
                 {"ability", &g_AbilityTable, &g_AbilityTableCount, &g_abilityCache}};
  for (Table& t : tables) {
    // A table already loaded is kept, so calling again after a partial failure retries only the
    // missing one.
    if (*t.table) continue;
    char file[32];
    wsprintfA(file, "%s.dat", t.name);
    *t.table = LoadRecords<ItemRecord>(file, ITEM_RECORD_SIZE, ReadItem, t.count);
    if (!*t.table) {
      WriteLog("%s load %s.", "Failed", t.name);
      // One file's failure does not keep the other from loading; the return value is true only
      // when both tables exist.
      continue;
    }
    std::stable_sort(*t.table, *t.table + *t.count,
                     [](const ItemRecord& a, const ItemRecord& b) { return CompareItemId(&a, &b) < 0; });
    *t.cache = LookupCache();
  }
  return g_ItemTable && g_AbilityTable;
}

void FreeItemTables() {
  if (g_ItemTable) LocalFree(g_ItemTable);
  if (g_AbilityTable) LocalFree(g_AbilityTable);
  g_ItemTable = g_AbilityTable = nullptr;
  g_ItemTableCount = g_AbilityTableCount = 0;
  g_itemCache = g_abilityCache = LookupCache();
}

ItemRecord* FindItemOrAbility(int id, BOOL isItem) {
  LookupCache& cache = isItem ? g_itemCache : g_abilityCache;
  if (cache.record && cache.id == id) return static_cast<ItemRecord*>(cache.record);
  ItemRecord* table = isItem ? g_ItemTable : g_AbilityTable;
  // The search range is lo up to but not including hi. An unloaded table has count 0, so the loop
  // never touches its null pointer.
  int lo = 0, hi = isItem ? g_ItemTableCount : g_AbilityTableCount;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    // With ids 3, 5, 9, 12, looking for 12 tries 9, then 12. Looking for 4 tries 9, 5 and 3, then
    // ends with lo = hi = 1 and returns null. Among duplicate ids, the record the halving meets
    // first is returned, which need not be the first in the file.
    const int c = CompareItemKey(id, &table[mid]);
    if (c == 0) {
      cache.id = id;
      cache.record = &table[mid];
      return &table[mid];
    }
    if (c < 0) hi = mid; else lo = mid + 1;
  }
  return nullptr;
}

ItemRecord* FindItemRecord(int id) { return FindItemOrAbility(id, TRUE); }
ItemRecord* GetItemOrAbilityTable(BOOL isItem) { return isItem ? g_ItemTable : g_AbilityTable; }
int GetItemTableCount() { return g_ItemTableCount; }
// Stays 0 while the table is not loaded, matching the null that GetItemOrAbilityTable then
// returns.
int GetItemOrAbilityCount(BOOL isItem) { return isItem ? g_ItemTableCount : g_AbilityTableCount; }

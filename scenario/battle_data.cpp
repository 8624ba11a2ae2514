// The twelve battle constants of btldata.dat and the stage table mapinfo.dat.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/heap.h"
#include "scenario/file_fields.h"
#include "scenario/tables.h"

// Reads two data files into memory and replaces what cannot be used. The battle constants are laid
// over these defaults byte by byte, then checked one by one. The stage table is read once into an
// owned array, its points moved to cell centres, and sorted by map number. FindMapInfoIn depends
// on that sorting, and FreeMapInfoTable must run before the table can be read afresh.
const float g_BattleDataDefaults[BATTLE_DATA_COUNT] = {15.0f, 10.0f, 0.33f, 10.0f, 0.11f, 1.4f,
                                                       0.6f,  1.4f,  1.4f,  1.6f,  1.3f,  1.4f};

BOOL LoadBattleData(float* dest) {
  if (!dest) dest = BattleDataOfRunningBattle();
  DWORD size = 0;
  BYTE* data = dest ? LoadFile(ResolvePath(PATH_DATA, "btldata.dat"), &size, 0) : nullptr;
  if (!data) {
    WriteLog("%s load battle data.", "Failed");
    return FALSE;
  }
  const DWORD full = BATTLE_DATA_COUNT * 4;
  // The defaults go in first so that the bytes a short file lacks come from them. A file of 10
  // bytes gives values 0 and 1 whole and the two low bytes of value 2; the rest stays default.
  if (size < full) {
    std::memcpy(dest, g_BattleDataDefaults, sizeof g_BattleDataDefaults);
    WriteLog("Warning load battle data. different size !");
  }
  // Bytes, not whole values: a short file's last partial value keeps the default's other bytes.
  uint8_t bytes[BATTLE_DATA_COUNT * 4];
  for (int i = 0; i < BATTLE_DATA_COUNT; ++i) ff::PutF32(bytes + 4 * i, dest[i]);
  // A longer file is cut at the twelve values.
  std::memcpy(bytes, data, std::min(size, full));
  LocalFree(data);
  for (int i = 0; i < BATTLE_DATA_COUNT; ++i) {
    const float v = ff::F32(bytes + 4 * i);
    // A step of 0 or less would keep the level loop of the growth from ever ending.
    if (!std::isfinite(v) || (i == 0 && !(v > 0.0f))) {
      WriteLog("Warning load battle data. value %d unusable, default kept.", i);
      dest[i] = g_BattleDataDefaults[i];
    } else {
      dest[i] = v;
    }
  }
  return TRUE;
}

// ---- stage table ----

int CompareMapInfo(const MapInfoRecord* a, const MapInfoRecord* b) {
  // A null record counts as the largest 32-bit number and so sorts last.
  const int64_t ia = a ? a->mapNumber : 0x7fffffff, ib = b ? b->mapNumber : 0x7fffffff;
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// Must order exactly as CompareMapInfo does, or the binary search would turn the wrong way.
int CompareMapInfoKey(int mapNumber, const MapInfoRecord* record) {
  const int64_t k = record ? record->mapNumber : 0x7fffffff;
  return mapNumber < k ? -1 : mapNumber > k ? 1 : 0;
}

namespace {

D3DVECTOR ReadVector(const uint8_t* p) {
  D3DVECTOR v;
  v.x = ff::F32(p);
  v.y = ff::F32(p + 4);
  v.z = ff::F32(p + 8);
  return v;
}

// Cells span x from c to c + 1 and z from -r to -(r + 1): the table's points name the cell.
void CentreOnCell(D3DVECTOR* v) {
  // A point of x 3, z -5 becomes 3.5, -4.5: the middle of the cell from 3 to 4 and from -4 to -5.
  v->x += 0.5f;
  v->z += 0.5f;
}

}  // namespace

BOOL LoadMapInfoTable(MapInfoTable* table) {
  if (table && table->records) return TRUE;
  DWORD size = 0;
  BYTE* data = table ? LoadFile(ResolvePath(PATH_DATA, "mapinfo.dat"), &size, 0) : nullptr;
  // A partial record at the end is dropped; a file shorter than one record gives 0 and fails
  // below.
  const DWORD count = size / MAPINFO_RECORD_SIZE;
  MapInfoRecord* records =
      data && count ? static_cast<MapInfoRecord*>(LocalAlloc(LPTR, sizeof(MapInfoRecord) * count)) : nullptr;
  if (!records) {
    if (data) LocalFree(data);
    WriteLog("%s load mapinfo.", "Failed");
    return FALSE;
  }
  for (DWORD i = 0; i < count; ++i) {
    const uint8_t* p = data + (size_t)i * MAPINFO_RECORD_SIZE;
    MapInfoRecord* r = &records[i];
    r->mapNumber = ff::U16(p);
    r->angle = ff::U16(p + 2);
    r->yaw = ff::F32(p + 4);
    r->pitch = ff::F32(p + 8);
    r->distance = ff::F32(p + 12);
    r->lookAt = ReadVector(p + 16);
    r->partyOrigin = ReadVector(p + 28);
    r->enemyOrigin = ReadVector(p + 40);
    CentreOnCell(&r->lookAt);
    CentreOnCell(&r->partyOrigin);
    CentreOnCell(&r->enemyOrigin);
  }
  LocalFree(data);
  // Stable, so records of the same map number keep their file order.
  std::stable_sort(records, records + count,
                   [](const MapInfoRecord& a, const MapInfoRecord& b) { return CompareMapInfo(&a, &b) < 0; });
  table->records = records;
  table->count = (int)count;
  return TRUE;
}

void FreeMapInfoTable(MapInfoTable* table) {
  if (!table) return;
  if (table->records) LocalFree(table->records);
  table->records = nullptr;
  table->count = 0;
}

// Halves the range lo to hi - 1 until it is empty. Among records of one map number it returns
// whichever it meets first, not necessarily the first in the file.
MapInfoRecord* FindMapInfoIn(const MapInfoTable* table, int mapNumber) {
  if (!table) return nullptr;
  int lo = 0, hi = table->count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareMapInfoKey(mapNumber, &table->records[mid]);
    if (c == 0) return &table->records[mid];
    if (c < 0) hi = mid; else lo = mid + 1;
  }
  return nullptr;
}

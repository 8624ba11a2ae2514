// Encounter files field%03d.dat: the group draw of LoadField and the enemies' placement and
// values. Every count and weight is checked against the file before a group is taken.
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "core/random.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/file_fields.h"
#include "scenario/tables.h"

namespace {

// Turns an encounter file into one drawn group with its enemies, and later their values and
// places. LoadField reads the file, ChooseGroup checks the groups and draws one by weight, and the
// records right behind the chosen one become its enemies. EncounterData owns both the raw block
// and the enemy array, which FreeField releases. The stat and position functions then work on the
// loaded records together with the party's sums and the stage's origin.
void ReadGroup(const uint8_t* p, EncounterGroup* g) {
  g->marker = ff::S16(p);
  g->mapNumber = ff::S16(p + 10);
  g->enemyCount = ff::S16(p + 12);
  g->escapeRule = ff::S16(p + 14);
  g->weight = ff::S16(p + 18);
  g->groupWord = ff::S16(p + 20);
  g->battleFlags = ff::S16(p + 22);
  g->eventScript = ff::S16(p + 24);
  g->victoryRule = ff::S16(p + 26);
}

// The floats lie at offsets 2 and 6, so the record is read field by field rather than through a
// cast. The values fill bytes 12 to 25, just before the status.
void ReadEnemy(const uint8_t* p, EnemyRecord* e) {
  e->race = ff::S16(p);
  e->x = ff::F32(p + 2);
  e->z = ff::F32(p + 6);
  e->absolute = ff::S16(p + 10);
  for (int i = 0; i < ENEMY_VALUE_COUNT; ++i) e->values[i] = ff::S16(p + 12 + 2 * i);
  e->status = ff::U16(p + 26);
  e->targeting = ff::S16(p + 28);
  e->dropRule = ff::S16(p + 30);
  e->stealRule = ff::S16(p + 32);
  e->leader = ff::S16(p + 34);
  e->voiced = ff::S16(p + 36);
}

// 0 .. sum - 1. One draw reaches only 32767, so a larger sum takes a second draw.
int64_t DrawWeight(int64_t sum) {
  if (sum <= 32768) return Random((int)sum);
  // Two draws make one number from 0 to 1073741823, which the remainder then brings below the sum.
  const int64_t r = (int64_t)Random(32768) * 32768 + Random(32768);
  return r % sum;
}

// The chosen group's record index, -1 when the file is malformed or no group is chosen.
int ChooseGroup(const BYTE* data, DWORD count) {
  int64_t sum = 0;
  int groups = 0, only = -1;
  for (DWORD i = 0; i < count; ++i) {
    const uint8_t* p = data + (size_t)i * ENCOUNTER_RECORD_SIZE;
    // A negative first word marks a group; other records are passed over here and read as enemies
    // later.
    if (ff::S16(p) >= 0) continue;
    EncounterGroup g;
    ReadGroup(p, &g);
    // The negative count is tested first, because the cast to DWORD would turn it into a huge
    // number. One bad group rejects the whole file.
    if (g.enemyCount < 0 || g.weight < 0 || i + 1 + (DWORD)g.enemyCount > count) {
      WriteLog("Warning field group %u: enemy count %d, weight %d in %u records.", (unsigned)i,
               g.enemyCount, g.weight, (unsigned)count);
      return -1;
    }
    sum += g.weight;
    ++groups;
    only = (int)i;
  }
  if (groups == 0) return -1;
  if (groups == 1) return only;  // whatever its weight
  int64_t r = DrawWeight(sum);
  for (DWORD i = 0; i < count; ++i) {
    const uint8_t* p = data + (size_t)i * ENCOUNTER_RECORD_SIZE;
    if (ff::S16(p) >= 0) continue;
    const int16_t weight = ff::S16(p + 18);
    // Walks the weights until the draw falls inside one. With weights 10, 30 and 60 a draw of 35
    // passes the first, leaves 25 and takes the second. A weight of 0 is never hit.
    if (r < weight) return (int)i;
    r -= weight;
  }
  return -1;
}

}  // namespace

void FreeField(EncounterData* data) {
  if (!data) return;
  if (data->block) LocalFree(data->block);
  if (data->enemies) LocalFree(data->enemies);
  data->block = nullptr;
  data->blockSize = 0;
  data->enemies = nullptr;
  data->hasGroup = FALSE;
  std::memset(&data->group, 0, sizeof data->group);
}

BOOL LoadField(EncounterData* data) {
  if (!data) return FALSE;
  char name[ENCOUNTER_NAME_SIZE + 1];
  if (data->fileName[0] == '*') {
    wsprintfA(name, "field%03d.dat", 0);
  } else {
    ff::Name(name, reinterpret_cast<const uint8_t*>(data->fileName), ENCOUNTER_NAME_SIZE);
  }
  // Drops the previous encounter but leaves fileName and eventScript as they were.
  FreeField(data);
  DWORD size = 0;
  data->block = LoadFile(ResolvePath(PATH_DATA, name), &size, 0);
  data->blockSize = data->block ? size : 0;
  const DWORD count = size / ENCOUNTER_RECORD_SIZE;
  const int chosen = data->block && count ? ChooseGroup(data->block, count) : -1;
  if (chosen >= 0) {
    const uint8_t* p = data->block + (size_t)chosen * ENCOUNTER_RECORD_SIZE;
    ReadGroup(p, &data->group);
    const int n = data->group.enemyCount;
    // A group without enemies still gets one element, so null means only that the allocation
    // failed.
    data->enemies = static_cast<EnemyRecord*>(LocalAlloc(LPTR, sizeof(EnemyRecord) * (n ? n : 1)));
    if (data->enemies) {
      for (int k = 0; k < n; ++k) ReadEnemy(p + (size_t)(k + 1) * ENCOUNTER_RECORD_SIZE, &data->enemies[k]);
      data->hasGroup = TRUE;
      data->eventScript = data->group.eventScript;
      return TRUE;
    }
  }
  FreeField(data);
  WriteLog("%s load field.", "Failed");
  return FALSE;
}

// A relative value is a percentage of the party's average: 120 with a sum of 250 over 2 players
// gives 250 * 120 / 200 = 150. Without players the result is the minimum, 1.
int16_t EnemyStatValue(int16_t recordValue, BOOL absolute, int64_t partySum, int playerCount) {
  int64_t v = recordValue;
  if (!absolute) v = playerCount > 0 ? partySum * recordValue / ((int64_t)playerCount * 100) : 0;
  if (v > 32767) v = 32767;  // before the 16-bit store, which would wrap it negative
  return (int16_t)(v < 1 ? 1 : v);
}

void ComputeEnemyStats(const EnemyRecord* record, const int64_t partySums[ENEMY_VALUE_COUNT],
                       int playerCount, EnemyStats* out) {
  for (int i = 0; i < ENEMY_VALUE_COUNT; ++i)
    out->values[i] = EnemyStatValue(record->values[i], record->absolute != 0, partySums[i], playerCount);
}

// The height comes from the stage alone; the record shifts only x and z.
D3DVECTOR EnemyPosition(const EnemyRecord* record, const MapInfoRecord* info) {
  D3DVECTOR v;
  v.x = info->enemyOrigin.x + record->x;
  v.y = info->enemyOrigin.y;
  v.z = info->enemyOrigin.z + record->z;
  return v;
}

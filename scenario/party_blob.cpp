// The party block of a save file (header, eight players, item counts, friend flags, party),
// written and read field by field; blocks with 38-byte player records are read too.
#include <cstring>

#include "core/log.h"
#include "platform/sys/heap.h"
#include "scenario/file_fields.h"
#include "scenario/party_internal.h"

namespace {

// Turns the party globals into one allocated block and back, placing each value at a fixed byte
// offset instead of copying structs. Saving and loading both take their section offsets from
// Layout, which depends only on the record size, so one reader handles both record lengths.
// LoadPlayerData runs CheckPlayerData first and copies into the globals only after the header and
// length have passed. Neither direction works while a battle object exists.
struct BlobLayout {
  uint32_t recordSize;
  size_t items, friends, party, end;
};

BlobLayout Layout(uint32_t recordSize) {
  BlobLayout l;
  l.recordSize = recordSize;
  l.items = PLAYER_BLOB_HEADER_SIZE + (size_t)PLAYER_COUNT * recordSize;
  l.friends = l.items + ITEM_ID_COUNT * 2;
  l.party = l.friends + FRIEND_FLAG_COUNT * 2;
  l.end = l.party + PARTY_SLOTS * 2;
  return l;
}

// Fills 40 bytes: thirteen words at 0 to 25, the 32-bit experience at 26, then five words from 30
// on. The order of the words array is the file format, so ReadRecord must list the same fields in
// the same order.
void WriteRecord(uint8_t* o, const PlayerRecord& p) {
  const int16_t words[13] = {p.id,      p.available, p.hp,       p.mp,   p.maxHp, p.maxMp, p.strength,
                             p.defence, p.dexterity, p.vitality, p.guts, p.level, p.credit};
  for (int i = 0; i < 13; ++i) ff::PutU16(o + 2 * i, (uint16_t)words[i]);
  ff::PutU32(o + 26, p.experience);
  ff::PutU16(o + 30, p.status);
  ff::PutU16(o + 32, (uint16_t)p.arm);
  ff::PutU16(o + 34, (uint16_t)p.body);
  ff::PutU16(o + 36, (uint16_t)p.leg);
  ff::PutU16(o + 38, (uint16_t)p.knowsCombination);
}

void ReadRecord(const uint8_t* b, uint32_t size, PlayerRecord* p) {
  int16_t* words[13] = {&p->id,      &p->available, &p->hp,       &p->mp,   &p->maxHp, &p->maxMp, &p->strength,
                        &p->defence, &p->dexterity, &p->vitality, &p->guts, &p->level, &p->credit};
  for (int i = 0; i < 13; ++i) *words[i] = ff::S16(b + 2 * i);
  p->experience = ff::U32(b + 26);
  p->status = ff::U16(b + 30);
  p->arm = ff::S16(b + 32);
  p->body = ff::S16(b + 34);
  p->leg = ff::S16(b + 36);
  // A 38-byte record ends after leg, so offset 38 would already be the next player's id; the field
  // becomes 0 instead.
  p->knowsCombination = size >= PLAYER_RECORD_SIZE ? ff::S16(b + 38) : 0;
}

}  // namespace

// Returns the block's size and hands the block to the caller, who releases it with LocalFree.
// During a battle or when the allocation fails, the result is 0 and *out is null.
DWORD SavePlayerData(BYTE** out) {
  EnsurePlayerData();
  if (!out) return 0;
  *out = nullptr;
  if (g_BattleObject) return 0;
  BYTE* b = static_cast<BYTE*>(LocalAlloc(LPTR, PLAYER_BLOB_SIZE));
  if (!b) return 0;
  const BlobLayout l = Layout(PLAYER_RECORD_SIZE);
  // CheckPlayerData and LoadPlayerData read these words by position, for example the record size
  // at byte 8, so their order must not change.
  const uint32_t header[7] = {PLAYER_BLOB_HEADER_SIZE, PLAYER_BLOB_SIZE, PLAYER_RECORD_SIZE, PLAYER_COUNT,
                              ITEM_ID_COUNT,           FRIEND_FLAG_COUNT, PARTY_SLOTS};
  for (int i = 0; i < 7; ++i) ff::PutU32(b + 4 * i, header[i]);
  for (int i = 0; i < PLAYER_COUNT; ++i) WriteRecord(b + PLAYER_BLOB_HEADER_SIZE + i * PLAYER_RECORD_SIZE, g_Players[i]);
  for (int i = 0; i < ITEM_ID_COUNT; ++i) ff::PutU16(b + l.items + 2 * i, g_ItemCounts[i]);
  for (int i = 0; i < FRIEND_FLAG_COUNT; ++i) ff::PutU16(b + l.friends + 2 * i, g_FriendFlags[i]);
  for (int i = 0; i < PARTY_SLOTS; ++i) ff::PutU16(b + l.party + 2 * i, (uint16_t)g_Party[i]);
  *out = b;
  return PLAYER_BLOB_SIZE;
}

BOOL CheckPlayerData(const BYTE* blob, DWORD size) {
  if (!blob || size < PLAYER_BLOB_HEADER_SIZE) return FALSE;
  if (ff::U32(blob) != PLAYER_BLOB_HEADER_SIZE || ff::U32(blob + 12) != PLAYER_COUNT ||
      ff::U32(blob + 16) != ITEM_ID_COUNT || ff::U32(blob + 20) != FRIEND_FLAG_COUNT ||
      ff::U32(blob + 24) != PARTY_SLOTS)
    return FALSE;
  const uint32_t recordSize = ff::U32(blob + 8);
  if (recordSize != PLAYER_RECORD_SIZE && recordSize != PLAYER_RECORD_SIZE_OLD) return FALSE;
  // Bytes after the last section are accepted; only a block too short for its own record size is
  // refused.
  return Layout(recordSize).end <= size;
}

BOOL LoadPlayerData(const BYTE* blob, DWORD size) {
  EnsurePlayerData();
  if (g_BattleObject || !CheckPlayerData(blob, size)) {
    WriteLog("%s load player data.", "Failed");
    return FALSE;
  }
  // The check has limited the record size to two values. With eight players, the shorter one moves
  // each later section 16 bytes forward.
  const BlobLayout l = Layout(ff::U32(blob + 8));
  for (int i = 0; i < PLAYER_COUNT; ++i)
    ReadRecord(blob + PLAYER_BLOB_HEADER_SIZE + (size_t)i * l.recordSize, l.recordSize, &g_Players[i]);
  for (int i = 0; i < ITEM_ID_COUNT; ++i) g_ItemCounts[i] = ff::U16(blob + l.items + 2 * i);
  for (int i = 0; i < FRIEND_FLAG_COUNT; ++i) g_FriendFlags[i] = ff::U16(blob + l.friends + 2 * i);
  for (int i = 0; i < PARTY_SLOTS; ++i) g_Party[i] = ff::S16(blob + l.party + 2 * i);
  return TRUE;
}

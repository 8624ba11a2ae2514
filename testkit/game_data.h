// Writers of the game data files (race.dat, item.dat, ability.dat, field%03d.dat, btldata.dat,
// mapinfo.dat, player.dat, item1st.dat), save slots and the gallery file, from settable records.
// Every writer is valid by default; the hostile variants are made by setting the records' odd
// fields (negative counts, wrong headers) or by the byte helpers at the end.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "scenario/gallery.h"
#include "scenario/party.h"
#include "scenario/save.h"
#include "scenario/tables.h"

namespace testkit {

using Bytes = std::vector<uint8_t>;

// ---- records with valid defaults ----

// A race with the id, sprite = id, name "race<id>", element 1, kind mask 0x01, height 1.
RaceRecord MakeRace(int id);
// An item or ability: name "item<id>", kind 2 (recovery), amount 50, target kind 0.
ItemRecord MakeItem(int id);
// A group header of weight 1 on stage 1; enemyCount is written as given (see FieldGroup).
EncounterGroup MakeGroup(int weight);
// An enemy of the race with absolute values 100, 10, 5, 5, 5, 5, 5 at (0, 0).
EnemyRecord MakeEnemy(int race);
// A stage record of the map number (camera yaw 0, pitch 30, distance 10, origins at 0).
MapInfoRecord MakeMapInfo(int mapNumber);

// player.dat's read fields for one player.
struct PlayerFileRecord {
  int16_t level = 1;
  int16_t maxHp = 100;
  int16_t maxMp = 20;
  int16_t stats[5] = {5, 5, 5, 5, 5};  // strength, defence, dexterity, vitality, guts
  int16_t arm = 0, body = 0, leg = 0;
  int16_t credit = 0;
};

// ---- file bytes ----

Bytes RaceBytes(const std::vector<RaceRecord>& races);
Bytes ItemBytes(const std::vector<ItemRecord>& items);  // item.dat and ability.dat alike
// One group header and the enemies written after it. enemyCount kOwnCount (the default) writes
// the number of enemies; any other value is written as it stands (a hostile count).
constexpr int kOwnCount = 0x7fffffff;
struct FieldGroup {
  EncounterGroup header;
  std::vector<EnemyRecord> enemies;
  int enemyCount = kOwnCount;
};
Bytes FieldBytes(const std::vector<FieldGroup>& groups);
Bytes BattleDataBytes(const std::vector<float>& values);  // any number of floats
Bytes MapInfoBytes(const std::vector<MapInfoRecord>& records);
Bytes PlayerFileBytes(const std::vector<PlayerFileRecord>& players);  // 38 bytes each
Bytes ItemFirstBytes(const std::vector<std::pair<uint16_t, uint16_t>>& pairs);

// The party block of a save file; the header words are settable for hostile blocks.
struct PlayerBlobSpec {
  uint32_t headerSize = PLAYER_BLOB_HEADER_SIZE;
  uint32_t totalSize = PLAYER_BLOB_SIZE;
  uint32_t recordSize = PLAYER_RECORD_SIZE;  // 40 or 38
  uint32_t playerCount = PLAYER_COUNT;
  uint32_t itemCount = ITEM_ID_COUNT;
  uint32_t friendCount = FRIEND_FLAG_COUNT;
  uint32_t partyCount = PARTY_SLOTS;
  PlayerRecord players[PLAYER_COUNT] = {};
  uint16_t items[ITEM_ID_COUNT] = {};
  uint16_t friends[FRIEND_FLAG_COUNT] = {};
  int16_t party[PARTY_SLOTS] = {};
};
// Players 1..8 available at level 1, no items, no party.
PlayerBlobSpec MakePlayerBlob();
Bytes PlayerBlobBytes(const PlayerBlobSpec& blob);

// A save file: the 16-byte header, the variables, then the party block. recordSize is written
// as given; the variables fill the bytes from 16 up to recordSize (at most 1040) and the party
// block follows at recordSize. partySize < 0 (the default) writes the block's own size.
struct SaveSpec {
  uint32_t recordSize = SAVE_RECORD_SIZE;
  uint32_t chapter = 0;
  uint32_t timeIndex = 1;
  int64_t partySize = -1;
  uint16_t vars[SAVE_VAR_COUNT] = {};
  Bytes party;  // empty: no party block (size word 0 unless set)
};
Bytes SaveBytes(const SaveSpec& save);
Bytes GalleryBytes(const GalleryFlags& flags);

// ---- putting files in place ----

// data\<name> below the program folder.
bool PutDataFile(const std::string& name, const Bytes& bytes);
// save\save%02d.dat (99 is the gallery file); a nonzero mtime (seconds since 1970, UTC) is set
// as the file's last-write time.
bool PutSaveFile(int number, const Bytes& bytes, time_t mtime = 0);
std::string SaveFileName(int number);  // "save/save%02d.dat" below the program folder

// A consistent set for later tests: races 1..8 and 100,
// item 1 (a potion) with its ability 11, player.dat (player 4 at level 4), item1st.dat (three
// of item 1), btldata.dat with its defaults, mapinfo.dat of stage 1 and field000.dat with one
// group of two enemies of race 1 on stage 1.
bool WriteMinimalGameData();

// ---- hostile helpers ----

Bytes Truncated(const Bytes& bytes, size_t size);  // the first `size` bytes
// A name field filled to its end with 'x' and no terminator.
void FillName(char* field, size_t fileFieldSize);

}  // namespace testkit

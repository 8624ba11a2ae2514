// Writers of the game data tables, save slots and the gallery file, field by field in
// little-endian order at the offsets of each file format.
#include "testkit/game_data.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "testkit/game_files.h"
#include "testkit/testdir.h"

namespace testkit {

namespace {

// Turns record structs into the exact bytes of the game's files and puts them below the test's
// program folder. A table builder opens an Out over a zero-filled stretch at the end of one
// growing byte vector, then stores fields at fixed offsets from its start, so a byte that no call
// touches stays 0. The Make functions supply plain records to adjust first. Size and count words
// can be set to disagree with the data that follows. The Put functions write the finished bytes,
// and WriteMinimalGameData runs the whole path for one small set.
class Out {
 public:
  // The resize sets the total length, so base must be the current end or existing bytes could be
  // cut off. Keeping a pointer and an index lets the vector move its storage later without
  // breaking this Out.
  explicit Out(Bytes* b, size_t base, size_t size) : b_(b), base_(base) { b_->resize(base + size, 0); }
  void S16(size_t at, int v) { U16(at, (uint16_t)v); }
  // Low byte first whatever the host order: 0x1234 is stored as 34 12. Higher bits are dropped and
  // the range is not checked, so at + 2 must stay within the size given to the constructor.
  void U16(size_t at, uint32_t v) {
    (*b_)[base_ + at] = (uint8_t)v;
    (*b_)[base_ + at + 1] = (uint8_t)(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    U16(at, v & 0xffff);
    U16(at + 2, v >> 16);
  }
  void F32(size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(at, u);
  }
  // At most `size` bytes of the text, without a terminator when it fills the field.
  void Text(size_t at, const char* text, size_t size) {
    for (size_t i = 0; i < size && text[i]; ++i) (*b_)[base_ + at + i] = (uint8_t)text[i];
  }

 private:
  Bytes* b_;
  size_t base_;
};

// Returns the old length, which is where the new record starts. The builders pass 0 to read that
// offset and leave the growing to Out's constructor.
size_t Grow(Bytes* b, size_t size) {
  const size_t at = b->size();
  b->resize(at + size, 0);
  return at;
}

// Lays out one player of the save's party block. Both record sizes share the first 38 bytes; only
// the 40-byte form has room for the last word.
void PutPlayerRecord(Out& o, size_t at, const PlayerRecord& p, uint32_t size) {
  const int16_t words[13] = {p.id,       p.available, p.hp,        p.mp,   p.maxHp,   p.maxMp, p.strength,
                             p.defence,  p.dexterity, p.vitality,  p.guts, p.level,   p.credit};
  for (int i = 0; i < 13; ++i) o.S16(at + 2 * i, words[i]);
  o.U32(at + 26, p.experience);
  o.U16(at + 30, p.status);
  o.S16(at + 32, p.arm);
  o.S16(at + 34, p.body);
  o.S16(at + 36, p.leg);
  if (size >= 40) o.S16(at + 38, p.knowsCombination);
}

}  // namespace

RaceRecord MakeRace(int id) {
  RaceRecord r = {};
  r.id = (int16_t)id;
  r.sprite = (int16_t)id;
  std::snprintf(r.name, sizeof r.name, "race%d", id);
  r.element = 1;
  r.kindMask = 0x01;
  r.height = 1.0f;
  r.attacks[0] = r.attacks[1] = r.attacks[2] = 1;
  r.befriendFactor = 1;
  std::snprintf(r.description, sizeof r.description, "The race %d.*Second line.", id);
  return r;
}

ItemRecord MakeItem(int id) {
  ItemRecord r = {};
  r.id = (int16_t)id;
  std::snprintf(r.name, sizeof r.name, "item%d", id);
  r.element = 1;
  r.cost = 10;
  r.kind = ITEM_KIND_RECOVERY;
  r.amount = 50;
  r.motionA = r.motionB = -1;
  std::snprintf(r.description, sizeof r.description, "Item %d.*Heals.", id);
  return r;
}

EncounterGroup MakeGroup(int weight) {
  EncounterGroup g = {};
  g.marker = -1;
  g.mapNumber = 1;
  g.weight = (int16_t)weight;
  return g;
}

EnemyRecord MakeEnemy(int race) {
  EnemyRecord e = {};
  e.race = (int16_t)race;
  e.absolute = 1;
  const int16_t values[ENEMY_VALUE_COUNT] = {100, 10, 5, 5, 5, 5, 5};
  std::memcpy(e.values, values, sizeof values);
  e.dropRule = e.stealRule = 202;
  return e;
}

MapInfoRecord MakeMapInfo(int mapNumber) {
  MapInfoRecord m = {};
  m.mapNumber = (uint16_t)mapNumber;
  m.pitch = 30.0f;
  m.distance = 10.0f;
  return m;
}

Bytes RaceBytes(const std::vector<RaceRecord>& races) {
  Bytes b;
  for (const RaceRecord& r : races) {
    Out o(&b, Grow(&b, 0), RACE_RECORD_SIZE);
    o.S16(0, r.id);
    o.S16(2, r.sprite);
    o.Text(4, r.name, RACE_NAME_SIZE);
    o.S16(22, r.element);
    o.U16(24, r.kindMask);
    o.F32(26, r.height);
    o.S16(30, r.shadowSize);
    // Two parallel arrays in separate runs: the attack words at 32, 34 and 36, the float offsets
    // at 38, 42 and 46.
    for (int i = 0; i < 3; ++i) {
      o.S16(32 + 2 * i, r.attacks[i]);
      o.F32(38 + 4 * i, r.attackOffsets[i]);
    }
    const int16_t tail[9] = {r.secondAttackChance, r.befriendFactor, r.dropItem, r.dropChance, r.stealItem,
                             r.stealChance,        r.experience,     r.money,    r.summonCost};
    for (int i = 0; i < 9; ++i) o.S16(50 + 2 * i, tail[i]);
    o.Text(68, r.description, DESCRIPTION_SIZE);
  }
  return b;
}

Bytes ItemBytes(const std::vector<ItemRecord>& items) {
  Bytes b;
  for (const ItemRecord& r : items) {
    Out o(&b, Grow(&b, 0), ITEM_RECORD_SIZE);
    o.S16(0, r.id);
    o.Text(10, r.name, ITEM_NAME_SIZE);
    o.U16(42, r.targetKind);
    o.S16(44, r.element);
    o.U16(46, r.strongMask);
    o.U16(48, r.noEffectMask);
    o.S16(50, r.cost);
    o.S16(52, r.kind);
    o.S16(54, r.amount);
    o.S16(56, r.bitsA);
    o.S16(58, r.chanceA);
    o.U16(60, r.bitsB);
    o.U16(62, r.chanceB);
    o.S16(64, r.performType);
    o.U16(66, r.performFlags);
    o.F32(68, r.approach);
    for (int i = 0; i < 3; ++i) o.F32(72 + 4 * i, r.slots[i]);
    o.S16(84, r.motionA);
    o.S16(86, r.motionB);
    o.S16(88, r.shop);
    o.Text(90, r.description, DESCRIPTION_SIZE);
  }
  return b;
}

// Writes each group as one header followed at once by its enemies, in records of the same size.
// The whole enemy vector is written whatever count the header carries.
Bytes FieldBytes(const std::vector<FieldGroup>& groups) {
  Bytes b;
  for (const FieldGroup& g : groups) {
    Out h(&b, Grow(&b, 0), ENCOUNTER_RECORD_SIZE);
    // The first word of a header is forced below zero: -7 is kept, 0 or 5 becomes -1. An enemy
    // record has its race in that place.
    h.S16(0, g.header.marker < 0 ? g.header.marker : -1);
    h.S16(10, g.header.mapNumber);
    h.S16(12, g.enemyCount == kOwnCount ? (int)g.enemies.size() : g.enemyCount);
    h.S16(14, g.header.escapeRule);
    h.S16(18, g.header.weight);
    h.S16(20, g.header.groupWord);
    h.S16(22, g.header.battleFlags);
    h.S16(24, g.header.eventScript);
    h.S16(26, g.header.victoryRule);
    for (const EnemyRecord& e : g.enemies) {
      Out o(&b, Grow(&b, 0), ENCOUNTER_RECORD_SIZE);
      o.S16(0, e.race);
      o.F32(2, e.x);
      o.F32(6, e.z);
      o.S16(10, e.absolute);
      for (int i = 0; i < ENEMY_VALUE_COUNT; ++i) o.S16(12 + 2 * i, e.values[i]);
      o.U16(26, e.status);
      o.S16(28, e.targeting);
      o.S16(30, e.dropRule);
      o.S16(32, e.stealRule);
      o.S16(34, e.leader);
      o.S16(36, e.voiced);
    }
  }
  return b;
}

Bytes BattleDataBytes(const std::vector<float>& values) {
  Bytes b;
  Out o(&b, 0, values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) o.F32(4 * i, values[i]);
  return b;
}

Bytes MapInfoBytes(const std::vector<MapInfoRecord>& records) {
  Bytes b;
  for (const MapInfoRecord& m : records) {
    Out o(&b, Grow(&b, 0), MAPINFO_RECORD_SIZE);
    o.U16(0, m.mapNumber);
    o.U16(2, m.angle);
    o.F32(4, m.yaw);
    o.F32(8, m.pitch);
    o.F32(12, m.distance);
    const D3DVECTOR* v[3] = {&m.lookAt, &m.partyOrigin, &m.enemyOrigin};
    for (int i = 0; i < 3; ++i) {
      o.F32(16 + 12 * i, v[i]->x);
      o.F32(20 + 12 * i, v[i]->y);
      o.F32(24 + 12 * i, v[i]->z);
    }
  }
  return b;
}

// The first ten bytes and the words at 26 and 34 stay zero. No id is written, so only a record's
// position tells which player it is.
Bytes PlayerFileBytes(const std::vector<PlayerFileRecord>& players) {
  Bytes b;
  for (const PlayerFileRecord& p : players) {
    Out o(&b, Grow(&b, 0), PLAYER_FILE_RECORD_SIZE);
    o.S16(10, p.level);
    o.S16(12, p.maxHp);
    o.S16(14, p.maxMp);
    for (int i = 0; i < 5; ++i) o.S16(16 + 2 * i, p.stats[i]);
    o.S16(28, p.arm);
    o.S16(30, p.body);
    o.S16(32, p.leg);
    o.S16(36, p.credit);
  }
  return b;
}

Bytes ItemFirstBytes(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  Bytes b;
  Out o(&b, 0, pairs.size() * 4);
  for (size_t i = 0; i < pairs.size(); ++i) {
    o.U16(4 * i, pairs[i].first);
    o.U16(4 * i + 2, pairs[i].second);
  }
  return b;
}

PlayerBlobSpec MakePlayerBlob() {
  PlayerBlobSpec s;
  for (int i = 0; i < PLAYER_COUNT; ++i) {
    PlayerRecord& p = s.players[i];
    p.id = (int16_t)(i + 1);
    p.available = 1;
    p.hp = p.maxHp = 100;
    p.mp = p.maxMp = 20;
    p.strength = p.defence = p.dexterity = p.vitality = p.guts = 5;
    p.level = 1;
  }
  return s;
}

// Separates what the header claims from how the data lies. The header words are copied from the
// spec, while the layout uses the fixed counts and one of two real record sizes: a recordSize of 7
// is written as 7, yet the players still take current-size records.
Bytes PlayerBlobBytes(const PlayerBlobSpec& s) {
  const uint32_t rs = s.recordSize == PLAYER_RECORD_SIZE_OLD ? PLAYER_RECORD_SIZE_OLD : PLAYER_RECORD_SIZE;
  // Each section starts where the one before it ends, so the old record size brings the later
  // sections 2 bytes per player closer to the start; totalSize is not adjusted for that.
  const size_t records = PLAYER_BLOB_HEADER_SIZE, items = records + PLAYER_COUNT * rs;
  const size_t friends = items + ITEM_ID_COUNT * 2, party = friends + FRIEND_FLAG_COUNT * 2;
  Bytes b;
  Out o(&b, 0, party + PARTY_SLOTS * 2);
  const uint32_t header[7] = {s.headerSize, s.totalSize,  s.recordSize, s.playerCount,
                              s.itemCount,  s.friendCount, s.partyCount};
  for (int i = 0; i < 7; ++i) o.U32(4 * i, header[i]);
  for (int i = 0; i < PLAYER_COUNT; ++i) PutPlayerRecord(o, records + i * rs, s.players[i], rs);
  for (int i = 0; i < ITEM_ID_COUNT; ++i) o.U16(items + 2 * i, s.items[i]);
  for (int i = 0; i < FRIEND_FLAG_COUNT; ++i) o.U16(friends + 2 * i, s.friends[i]);
  for (int i = 0; i < PARTY_SLOTS; ++i) o.S16(party + 2 * i, s.party[i]);
  return b;
}

Bytes SaveBytes(const SaveSpec& s) {
  Bytes b;
  const size_t record = s.recordSize < SAVE_RECORD_SIZE ? s.recordSize : SAVE_RECORD_SIZE;
  Out o(&b, 0, record < SAVE_HEADER_SIZE ? SAVE_HEADER_SIZE : record);
  o.U32(0, s.recordSize);
  o.U32(4, s.chapter);
  o.U32(8, s.timeIndex);
  // The 64-bit partySize leaves room for a negative marker beside the whole 32-bit range, so
  // 0xFFFFFFFF can be written as a false size.
  o.U32(12, s.partySize < 0 ? (uint32_t)s.party.size() : (uint32_t)s.partySize);
  // Stores only variables that fit whole: with recordSize 21 those at 16 and 18 are written, and
  // the one at 20 is left out because it would need byte 21.
  for (size_t i = 0; SAVE_HEADER_SIZE + 2 * i + 2 <= record; ++i) o.U16(SAVE_HEADER_SIZE + 2 * i, s.vars[i]);
  b.resize(record < SAVE_HEADER_SIZE ? SAVE_HEADER_SIZE : record);
  if (!s.party.empty()) {
    // A record above the cap is padded with zeros so that the party starts at recordSize: 2000
    // adds 960 bytes after the first 1040. Below the header size the party starts at 16 instead.
    // Without a party there is no padding, so a huge recordSize costs no memory.
    if (b.size() < s.recordSize) b.resize(s.recordSize, 0);
    b.insert(b.end(), s.party.begin(), s.party.end());
  }
  return b;
}

Bytes GalleryBytes(const GalleryFlags& flags) {
  Bytes b;
  Out o(&b, 0, GALLERY_FILE_SIZE);
  for (int i = 0; i < GALLERY_CG_COUNT; ++i) o.U32(4 * i, flags.cgSeen[i]);
  for (int r = 0; r < GALLERY_REPLAY_ROWS; ++r)
    for (int s = 0; s < GALLERY_REPLAY_SCENES; ++s)
      o.U32(480 + 4 * (r * GALLERY_REPLAY_SCENES + s), flags.replaySeen[r][s]);
  return b;
}

bool PutDataFile(const std::string& name, const Bytes& bytes) { return PutGameFile("data/" + name, bytes); }

std::string SaveFileName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "save/save%02d.dat", number);
  return name;
}

// The time is set after the write, which would otherwise replace it. False can therefore also mean
// that the bytes are in place but the time is not; an mtime of 0 leaves the time alone.
bool PutSaveFile(int number, const Bytes& bytes, time_t mtime) {
  if (!PutGameFile(SaveFileName(number), bytes)) return false;
  if (!mtime) return true;
  const std::string path = (std::filesystem::path(GameDir()) / SaveFileName(number)).string();
  struct utimbuf times = {mtime, mtime};
  return utime(path.c_str(), &times) == 0;
}

bool WriteMinimalGameData() {
  std::vector<RaceRecord> races;
  for (int id : {100, 1, 2, 3, 4, 5, 6, 7, 8}) races.push_back(MakeRace(id));
  ItemRecord potion = MakeItem(1);
  std::snprintf(potion.name, sizeof potion.name, "Potion");
  ItemRecord heal = MakeItem(11);
  heal.cost = 5;
  std::vector<PlayerFileRecord> players(PLAYER_COUNT);
  players[3].level = 4;
  MapInfoRecord stage = MakeMapInfo(1);
  FieldGroup group{MakeGroup(1), {MakeEnemy(1), MakeEnemy(1)}};
  group.enemies[1].x = 2.0f;
  // The chain stops at the first failed write and leaves the earlier files in place.
  return PutDataFile("race.dat", RaceBytes(races)) && PutDataFile("item.dat", ItemBytes({potion})) &&
         PutDataFile("ability.dat", ItemBytes({heal})) && PutDataFile("player.dat", PlayerFileBytes(players)) &&
         PutDataFile("item1st.dat", ItemFirstBytes({{1, 3}})) &&
         PutDataFile("btldata.dat", BattleDataBytes(std::vector<float>(g_BattleDataDefaults,
                                                                       g_BattleDataDefaults + BATTLE_DATA_COUNT))) &&
         PutDataFile("mapinfo.dat", MapInfoBytes({stage})) && PutDataFile("field000.dat", FieldBytes({group}));
}

// The clamp keeps the end iterator inside the vector; asking for more than there is returns a full
// copy.
Bytes Truncated(const Bytes& bytes, size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + (ptrdiff_t)(size < bytes.size() ? size : bytes.size()));
}

// The field in memory must hold fileFieldSize + 1 bytes. The terminator ends the string there,
// while Text copies just fileFieldSize bytes and so leaves the field in the file without one.
void FillName(char* field, size_t fileFieldSize) {
  std::memset(field, 'x', fileFieldSize);
  field[fileFieldSize] = 0;
}

}  // namespace testkit

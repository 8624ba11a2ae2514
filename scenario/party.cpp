// The party's persistent state: the new-game initialisation from player.dat and item1st.dat,
// the players' numbers and views, the party slots and the friend flags.
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "core/util.h"
#include "platform/sys/heap.h"
#include "scenario/file_fields.h"
#include "scenario/party_internal.h"

// Keeps the party in global tables and offers the operations that read and change them. Most entry
// points first call EnsurePlayerData, which loads the data files on first use, so callers need no
// set-up step. Initialisation checks its tables, files and races before it writes a player, then
// fills the eight records in id order. While a battle runs, views take their live values from the
// battle units, and the operations that set status or availability refuse.
PlayerRecord g_Players[PLAYER_COUNT];
int16_t g_Party[PARTY_SLOTS];
uint16_t g_ItemCounts[ITEM_ID_COUNT];
uint16_t g_FriendFlags[FRIEND_FLAG_COUNT];

namespace {

const char kFailed[] = "Failed";

// The experience at which a level begins: the sum of k x step for k = 1 .. level - 1 in single
// precision, clamped to the 32-bit range before its conversion.
uint32_t LevelExperience(int level, float step) {
  float sum = 0.0f;
  for (int k = 1; k < level; ++k) sum += (float)k * step;
  // Written as a negation so that a NaN sum also gives 0. Both bounds are needed because
  // converting a float outside the 32-bit range is undefined.
  if (!(sum > 0.0f)) return 0;
  if (sum >= 4294967296.0f) return 0xffffffffu;
  return (uint32_t)sum;
}

// The shared exit for a failed initialisation: frees the file, if any, and both tables. It returns
// FALSE so that callers can return its result directly.
BOOL FailInitialize(BYTE* playerFile) {
  if (playerFile) LocalFree(playerFile);
  FreeRaceTable();
  FreeItemTables();
  WriteLog("%s initialize player data.", kFailed);
  return FALSE;
}

// Reads pairs of 16-bit id and count. Ids from 99 up are skipped, a repeated id keeps its last
// count, and an incomplete final pair is ignored. A missing file leaves the inventory empty
// without failing the new game.
void LoadStartingItems() {
  std::memset(g_ItemCounts, 0, sizeof g_ItemCounts);
  DWORD size = 0;
  BYTE* data = LoadFile(ResolvePath(PATH_DATA, "item1st.dat"), &size, 0);
  if (!data) {
    WriteLog("Warning %s initialize item data.", kFailed);
    return;
  }
  for (DWORD i = 0; i + 4 <= size; i += 4) {
    const uint16_t id = ff::U16(data + i), count = ff::U16(data + i + 2);
    if (id < ITEM_ID_COUNT) g_ItemCounts[id] = count > ITEM_COUNT_MAX ? ITEM_COUNT_MAX : count;
  }
  LocalFree(data);
}

}  // namespace

void EnsurePlayerData() {
  // Initialisation gives the first record id 1, so 0 means nothing has been loaded; after a failed
  // first attempt the next call tries again.
  if (g_Players[0].id == 0) InitializePlayerData(TRUE);
}

// Id 0, an empty equipment slot, is ignored, and an item beyond the limit of 999 is dropped.
void ReturnItemToInventory(int item) {
  if (item >= 1 && item < ITEM_ID_COUNT && g_ItemCounts[item] < ITEM_COUNT_MAX) ++g_ItemCounts[item];
}

// Matches the stored id rather than the index, so it finds nothing until the records are filled.
PlayerRecord* FindPlayerRecord(int id) {
  if (id < 1 || id > PLAYER_COUNT) return nullptr;
  for (PlayerRecord& p : g_Players)
    if (p.id == id) return &p;
  return nullptr;
}

// The low byte marks a befriended race, while any set bit counts otherwise: 0x0100 counts only
// when befriendedOnly is false, 0x0101 in both cases.
int CountFriendFlags(BOOL befriendedOnly) {
  int n = 0;
  for (uint16_t w : g_FriendFlags) n += befriendedOnly ? (w & 0xff) != 0 : w != 0;
  return n;
}

// Race ids 0 to 68 and 100 to 168 share the same words, so 5 and 105 both give 5; other ids give
// -1.
int FriendFlagIndex(int raceId) {
  if (raceId >= 0 && raceId < FRIEND_FLAG_COUNT) return raceId;
  if (raceId >= 100 && raceId < 100 + FRIEND_FLAG_COUNT) return raceId - 100;
  return -1;
}

BOOL InitializePlayerData(BOOL newGame) {
  // During a battle nothing is reset, yet the call reports success.
  if (g_BattleObject) return TRUE;
  // With no records loaded there is nothing to carry over, so a restart becomes a new game.
  if (g_Players[0].id == 0) newGame = TRUE;
  float battleData[BATTLE_DATA_COUNT];
  DWORD size = 0;
  BYTE* file = nullptr;
  if (!LoadRace() || !LoadItemTables()) return FailInitialize(nullptr);
  file = LoadFile(ResolvePath(PATH_DATA, "player.dat"), &size, 0);
  if (!file || !LoadBattleData(battleData)) return FailInitialize(file);
  // Eight records of 38 bytes need 304 bytes; the check keeps the field reads below inside the
  // file.
  if (size < PLAYER_COUNT * PLAYER_FILE_RECORD_SIZE) {
    WriteLog("Warning player.dat holds %u bytes, not eight records.", (unsigned)size);
    return FailInitialize(file);
  }
  // Every race first, so a missing one leaves the party as it was.
  for (int i = 0; i < PLAYER_COUNT; ++i)
    if (!FindRace(i + 1)) return FailInitialize(file);

  // Otherwise the records are overwritten field by field, which keeps each player's availability
  // and maximum MP.
  if (newGame) std::memset(g_Players, 0, sizeof g_Players);
  for (int i = 0; i < PLAYER_COUNT; ++i) {
    PlayerRecord& p = g_Players[i];
    const uint8_t* f = file + (size_t)i * PLAYER_FILE_RECORD_SIZE;
    p.id = (int16_t)(i + 1);
    p.level = ff::S16(f + 10);
    p.strength = ff::S16(f + 16);
    p.defence = ff::S16(f + 18);
    p.dexterity = ff::S16(f + 20);
    p.vitality = ff::S16(f + 22);
    p.guts = ff::S16(f + 24);
    p.status = 0;
    p.credit = ff::S16(f + 36);
    // Players 7 and 8 know it from the start; the others go back to 0 until LearnCombination.
    p.knowsCombination = (p.id == 7 || p.id == 8) ? 1 : 0;
    p.maxHp = (int16_t)ClampInt(ff::S16(f + 12), 0, PLAYER_MAXHP_MAX);
    if (newGame) {
      p.maxMp = (int16_t)ClampInt(ff::S16(f + 14), 0, PLAYER_MAXMP_MAX);
    } else {
      // On a restart the inventory is kept, so worn items return to it before the starting
      // equipment overwrites their ids.
      for (int16_t* slot : {&p.arm, &p.body, &p.leg}) {
        ReturnItemToInventory(*slot);
        *slot = 0;
      }
    }
    // Must follow the maxima, which are set above from the file or kept from before.
    p.hp = p.maxHp;
    p.mp = p.maxMp;
    p.arm = ff::S16(f + 28);
    p.body = ff::S16(f + 30);
    p.leg = ff::S16(f + 32);
    p.experience = LevelExperience(p.level, battleData[0]);
  }
  LocalFree(file);
  std::memset(g_Party, 0, sizeof g_Party);
  std::memset(g_FriendFlags, 0, sizeof g_FriendFlags);
  g_FriendFlags[FRIEND_WORD_START] = 0x101;
  // A restart keeps the item counts, including the equipment just returned.
  if (newGame) LoadStartingItems();
  return TRUE;
}

BOOL RecoverPlayerStatus(BOOL all, BOOL mp) {
  EnsurePlayerData();
  bool ok = !g_BattleObject;
  // Checks all eight races before changing anything, so a refusal leaves every record as it was.
  for (int i = 0; ok && i < PLAYER_COUNT; ++i) ok = FindRace(g_Players[i].id) != nullptr;
  if (!ok) {
    WriteLog("%s recover player status.", kFailed);
    return FALSE;
  }
  for (PlayerRecord& p : g_Players) {
    // Without the all flag, fallen players stay down; with it, they are revived, and the status
    // reset also clears their down bit.
    if (!all && p.hp <= 0) continue;
    p.hp = p.maxHp;
    p.status = 0;
    if (mp) p.mp = p.maxMp;
  }
  return TRUE;
}

int GetPlayerLevel(int id) {
  EnsurePlayerData();
  const PlayerRecord* p = FindPlayerRecord(id);
  if (!p) {
    WriteLog("%s get player lebel. (%d)", kFailed, id);
    return 0;
  }
  return p->level;
}

// Returns the new total, so 0 can mean either an unknown id or no credit left; a negative delta
// spends.
int AddPlayerCredit(int id, int delta) {
  EnsurePlayerData();
  PlayerRecord* p = FindPlayerRecord(id);
  if (!p) {
    WriteLog("%s player credit. (%d:%d)", kFailed, id, delta);
    return 0;
  }
  p->credit = (int16_t)(p->credit + delta);
  return p->credit;
}

BOOL GetPlayerStatus(PlayerView* views) {
  EnsurePlayerData();
  if (!views) {
    WriteLog("%s get player status.", kFailed);
    return FALSE;
  }
  for (int i = 0; i < PLAYER_COUNT; ++i) {
    const PlayerRecord& p = g_Players[i];
    PlayerView& v = views[i];
    v.level = p.level;
    v.experience = p.experience;
    v.credit = p.credit;
    const RaceRecord* race = FindRace(p.id);
    v.name = race ? race->name : "";
    // A player with a battle unit shows the unit's live values, with HP below 0 shown as 0; level,
    // experience, credit and name still come from the record.
    if (const BattleUnit* unit = FindUnitByRace(p.id)) {
      GetUnitView(unit, &v);
      if (v.hp < 0) v.hp = 0;
      continue;
    }
    v.maxHp = p.maxHp;
    v.maxMp = p.maxMp;
    v.hp = p.hp;
    v.mp = p.mp;
    // Only the bits 0x40, 0x20 and 0x04 pass: a stored 0x45 is shown as 0x44.
    v.status = p.status & STATUS_PERSISTENT;
    v.strength = p.strength;
    v.defence = p.defence;
    v.dexterity = p.dexterity;
    v.vitality = p.vitality;
    v.guts = p.guts;
  }
  return TRUE;
}

// Level, experience, status and name in the views are not written back.
BOOL SetPlayerStatus(const PlayerView* views) {
  EnsurePlayerData();
  if (g_BattleObject || !views) {
    WriteLog("%s set player status.", kFailed);
    return FALSE;
  }
  for (int i = 0; i < PLAYER_COUNT; ++i) {
    PlayerRecord& p = g_Players[i];
    const PlayerView& v = views[i];
    p.credit = v.credit;
    p.maxHp = (int16_t)ClampInt(v.maxHp, 0, PLAYER_MAXHP_MAX);
    p.maxMp = (int16_t)ClampInt(v.maxMp, 0, PLAYER_MAXMP_MAX);
    // Against the maxima as stored, so HP never ends above max HP.
    p.hp = (int16_t)ClampInt(v.hp, 0, p.maxHp);
    p.mp = (int16_t)ClampInt(v.mp, 0, p.maxMp);
    p.strength = v.strength;
    p.defence = v.defence;
    p.dexterity = v.dexterity;
    p.vitality = v.vitality;
    p.guts = v.guts;
  }
  return TRUE;
}

BOOL SetVaryParty(int id, BOOL available) {
  EnsurePlayerData();
  // A running battle yields null here, so it takes the same refusal path as an unknown id.
  PlayerRecord* p = g_BattleObject ? nullptr : FindPlayerRecord(id);
  if (!p) {
    WriteLog("%s set vary party. (%d:%s)", kFailed, id, available ? "TRUE" : "FALSE");
    return FALSE;
  }
  p->available = (int16_t)available;
  if (!available)
    for (int16_t& slot : g_Party)
      if (slot == id) slot = 0;
  // The party is refilled only when it has become empty. Players are then taken in id order: with
  // 2 and 5 available the slots become 2, 5, 0.
  if (g_Party[0] || g_Party[1] || g_Party[2]) return TRUE;
  for (int s = 0; s < PARTY_SLOTS; ++s) {
    for (int candidate = 1; candidate <= PLAYER_COUNT && !g_Party[s]; ++candidate) {
      const PlayerRecord* c = FindPlayerRecord(candidate);
      // Comparing with the first two slots is enough, because the third is filled last.
      if (c && c->available && candidate != g_Party[0] && candidate != g_Party[1]) g_Party[s] = (int16_t)candidate;
    }
    if (!g_Party[s]) break;
  }
  return TRUE;
}

int GetVaryParty(int id) {
  EnsurePlayerData();
  const PlayerRecord* p = FindPlayerRecord(id);
  if (!p) {
    WriteLog("%s get vary party. (%d)", kFailed, id);
    return 0;
  }
  return p->available;
}

// Unknown, unavailable and repeated ids leave their slot empty, and later ids do not move up: 3,
// 3, 5 gives 3, 0, 5 if both are available.
BOOL SetParty(int id1, int id2, int id3) {
  EnsurePlayerData();
  const int ids[PARTY_SLOTS] = {id1, id2, id3};
  std::memset(g_Party, 0, sizeof g_Party);
  for (int s = 0; s < PARTY_SLOTS; ++s) {
    const PlayerRecord* p = ids[s] ? FindPlayerRecord(ids[s]) : nullptr;
    bool earlier = false;
    for (int e = 0; e < s; ++e) earlier = earlier || g_Party[e] == ids[s];
    if (p && p->available && !earlier) g_Party[s] = (int16_t)ids[s];
  }
  return TRUE;
}

BOOL GetParty(int* id1, int* id2, int* id3) {
  EnsurePlayerData();
  if (id1) *id1 = g_Party[0];
  if (id2) *id2 = g_Party[1];
  if (id3) *id3 = g_Party[2];
  return TRUE;
}

// Accepts players 2 to 6 and marks player 1 as well; both records must be found before either is
// changed.
BOOL LearnCombination(int id) {
  EnsurePlayerData();
  PlayerRecord* p = id >= 2 && id <= 6 ? FindPlayerRecord(id) : nullptr;
  PlayerRecord* first = FindPlayerRecord(1);
  if (!p || !first) {
    WriteLog("%s learn combination. (%d)", kFailed, id);
    return FALSE;
  }
  p->knowsCombination = 1;
  first->knowsCombination = 1;
  return TRUE;
}

int KnowsCombination(int id) {
  EnsurePlayerData();
  const PlayerRecord* p = FindPlayerRecord(id);
  return p ? p->knowsCombination : 0;
}

// Indices below 10 read as 0 whatever their word holds; GetFriendFlags gives the raw words.
int GetFriendFlag(int index) {
  EnsurePlayerData();
  return index >= 10 && index < FRIEND_FLAG_COUNT ? g_FriendFlags[index] : 0;
}

// Hands out the live array, so writes through the pointer change the party's state.
uint16_t* GetFriendFlags() {
  EnsurePlayerData();
  return g_FriendFlags;
}

RaceRecord* GetPlayerRace(int id) {
  EnsurePlayerData();
  return FindRace(id);
}

// The party's persistent state outside a battle: the eight players, the party slots, the item
// counts and the friend flags, with their operations, the recovery rule and the saved form.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"
#include "scenario/tables.h"

struct BattleObject;
struct BattleUnit;
struct MenuItem;

// The running battle, null when none; defined by the battle system.
extern BattleObject* g_BattleObject;

#define PLAYER_COUNT 8
#define PARTY_SLOTS 3
#define ITEM_ID_COUNT 99
#define FRIEND_FLAG_COUNT 69
#define ITEM_COUNT_MAX 999
#define PLAYER_MAXHP_MAX 999
#define PLAYER_MAXMP_MAX 80
#define PLAYER_STAT_MAX 25
#define FRIEND_WORD_START 59  // set to 0x101 at every initialisation

// Status bits.
#define STATUS_DOWN 0x0001
#define STATUS_PERSISTENT 0x0064  // kept outside a battle

struct PlayerRecord {
  int16_t id;         // 1..8
  int16_t available;  // may join the party
  int16_t hp;
  int16_t mp;
  int16_t maxHp;      // 0..999
  int16_t maxMp;      // 0..80
  int16_t strength;
  int16_t defence;
  int16_t dexterity;
  int16_t vitality;
  int16_t guts;
  int16_t level;
  int16_t credit;     // growth points
  uint32_t experience;
  uint16_t status;
  int16_t arm;        // equipped item ids, 0 none
  int16_t body;
  int16_t leg;
  int16_t knowsCombination;
};
#define PLAYER_RECORD_SIZE 40       // in a save file
#define PLAYER_RECORD_SIZE_OLD 38   // without the knows-combination word
#define PLAYER_FILE_RECORD_SIZE 38  // player.dat

// The view of one player for the status screens and the field walk.
struct PlayerView {
  int16_t level;
  uint32_t experience;
  int16_t credit;
  int16_t maxHp;
  int16_t maxMp;
  int16_t hp;
  int16_t mp;
  uint16_t status;
  int16_t strength;
  int16_t defence;
  int16_t dexterity;
  int16_t vitality;
  int16_t guts;
  const char* name;  // the race name, "" when the race is missing
};

// The party block of a save file.
#define PLAYER_BLOB_HEADER_SIZE 28
#define PLAYER_BLOB_SIZE 690

extern PlayerRecord g_Players[PLAYER_COUNT];
extern int16_t g_Party[PARTY_SLOTS];
extern uint16_t g_ItemCounts[ITEM_ID_COUNT];
extern uint16_t g_FriendFlags[FRIEND_FLAG_COUNT];

BOOL InitializePlayerData(BOOL newGame);
BOOL RecoverPlayerStatus(BOOL all, BOOL mp);
int GetPlayerLevel(int id);
int AddPlayerCredit(int id, int delta);
BOOL GetPlayerStatus(PlayerView* views);        // eight views
BOOL SetPlayerStatus(const PlayerView* views);  // eight views
BOOL SetVaryParty(int id, BOOL available);
int GetVaryParty(int id);
BOOL SetParty(int id1, int id2, int id3);
BOOL GetParty(int* id1, int* id2, int* id3);
int GetItemCount(int id);
BOOL SetItemDirect(int id, int n);
BOOL SetItemIndirect(int id, int delta);
ItemRecord* GetItemRecord(int id);  // null for an id of no item
ItemRecord* GetItemTable(int* countOut);
BOOL IsMenuUsableItem(int id);
BOOL IsSingleTargetItem(int id);
// item 0..98 equips it in its slot; -1, -2, -3 unequip arm, body, leg.
BOOL SetPlayerArms(int id, int item);
BOOL GetPlayerArms(int id, int* arm, int* body, int* leg);
BOOL UseItemOnPlayer(int item, int target);
BOOL UseAbilityOnPlayer(int caster, int index, int target);
BOOL LearnCombination(int id);
int KnowsCombination(int id);
int GetFriendFlag(int index);
uint16_t* GetFriendFlags();
RaceRecord* GetPlayerRace(int id);

// A new 690-byte party block in *out (free with LocalFree); its size, 0 when refused.
DWORD SavePlayerData(BYTE** out);
// Restores the party from a block of `size` bytes; refuses (changing nothing) a foreign
// header, a record size other than 40 or 38, and a block shorter than its header's layout.
BOOL LoadPlayerData(const BYTE* blob, DWORD size);
// Whether LoadPlayerData would accept the block (no state is read or changed).
BOOL CheckPlayerData(const BYTE* blob, DWORD size);

// Rows of the item menu: one LocalAlloc'd block of 99 MenuItem rows and 99 text records of 96
// bytes (name, two description lines); null rows when no item is owned.
#define ITEM_MENU_TEXT_SIZE 96
BOOL BuildItemMenuList(MenuItem** rows, int* count, int* usableCount);
BOOL BuildTargetMenuList(MenuItem** rows, int* count, int* enabledCount, int item);

// The recovery rule of items and abilities, shared with the battle: hpMp and maxPair are
// {HP, MP} and {max HP, max MP}; stats are strength, defence, dexterity, vitality, guts. A
// unit gives the effective vitality and guts of an ability's heal. 0 unless a recovery record.
BOOL ApplyRecovery(const ItemRecord* record, int16_t hpMp[2], int16_t maxPair[2],
                   int16_t stats[5], BOOL revive, const BattleUnit* unit);
// The same rule on any record holding those values under the party's field names (a player, a
// battle unit); the record changes only when the rule applied.
template <typename R>
BOOL ApplyRecoveryTo(const ItemRecord* record, R* r, BOOL revive, const BattleUnit* unit) {
  int16_t hpMp[2] = {r->hp, r->mp}, maxPair[2] = {r->maxHp, r->maxMp};
  int16_t stats[5] = {r->strength, r->defence, r->dexterity, r->vitality, r->guts};
  if (!ApplyRecovery(record, hpMp, maxPair, stats, revive, unit)) return FALSE;
  r->hp = hpMp[0];
  r->mp = hpMp[1];
  r->maxHp = maxPair[0];
  r->maxMp = maxPair[1];
  r->strength = stats[0];
  r->defence = stats[1];
  r->dexterity = stats[2];
  r->vitality = stats[3];
  r->guts = stats[4];
  return TRUE;
}

// ---- the battle's side of the party, defined by the battle system ----

// The live values of a battle unit for a view (max HP, max MP, HP, MP, status, five stats).
void GetUnitView(const BattleUnit* unit, PlayerView* view);
// Effective vitality and guts of a unit (0 for null).
float UnitVitality(const BattleUnit* unit);
float UnitGuts(const BattleUnit* unit);

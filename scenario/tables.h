// The game data tables of the data folder: races, items and abilities, encounter files, the
// twelve battle constants and the stage camera table, with their lookups.
#pragma once

#include <cstdint>

#include "platform/d3d/d3dtypes.h"
#include "platform/sys/types.h"

struct BattleUnit;
struct PlayerRecord;

// File record sizes (little-endian, packed to 2 bytes); records are read field by field.
#define RACE_RECORD_SIZE 132
#define ITEM_RECORD_SIZE 154
#define ENCOUNTER_RECORD_SIZE 38
#define MAPINFO_RECORD_SIZE 52
#define BATTLE_DATA_COUNT 12
#define SUMMON_RACE_ID 100

// Name fields keep one byte more than the file's field, so a name that fills its field is kept
// whole and always ends in a terminator.
#define RACE_NAME_SIZE 18
#define ITEM_NAME_SIZE 32
#define DESCRIPTION_SIZE 64

struct RaceRecord {
  int16_t id;            // 100 is the summon slot
  int16_t sprite;        // "char%02d"
  char name[RACE_NAME_SIZE + 1];
  int16_t element;       // 1..4, 0 none
  uint16_t kindMask;     // low byte creature kinds, high byte ailment immunities
  float height;
  int16_t shadowSize;
  int16_t attacks[3];    // attack ability ids (their absolute values are used)
  float attackOffsets[3];
  int16_t secondAttackChance;
  int16_t befriendFactor;
  int16_t dropItem;
  int16_t dropChance;
  int16_t stealItem;
  int16_t stealChance;
  int16_t experience;
  int16_t money;
  int16_t summonCost;
  char description[DESCRIPTION_SIZE + 1];  // "*" splits it into two lines
};

// Item kinds (offset 52).
enum ItemKind : int16_t {
  ITEM_KIND_SPECIAL = 0,
  ITEM_KIND_ATTACK = 1,
  ITEM_KIND_RECOVERY = 2,
  ITEM_KIND_EQUIPMENT = 3,  // support for abilities
  ITEM_KIND_RANDOM = 4,
  ITEM_KIND_DRAIN = 5,
};

// One layout for items and abilities; the meaning of some fields depends on the kind.
struct ItemRecord {
  int16_t id;
  // The file's two run-time words (offsets 2 and 6) as one pointer-sized member: the battle
  // caches the record's performer here. Always null after loading.
  void* performer;
  char name[ITEM_NAME_SIZE + 1];
  uint16_t targetKind;    // low byte: 0 one, 1 user, 2 side but user, 3 side, 4 five hits; 0x100
  int16_t element;        // 1..4; negative: the acting race's
  uint16_t strongMask;
  uint16_t noEffectMask;
  int16_t cost;           // MP cost of abilities (negative: all MP); shop price of items
  int16_t kind;           // ItemKind
  int16_t amount;         // recovery amount, power, equipment slot, first id of a random range
  int16_t bitsA;          // inflicted ailments; width of a random range
  int16_t chanceA;        // equipment: status bits always added; regeneration per turn
  uint16_t bitsB;         // cured ailments (0x1 revives); equipment: immunities
  uint16_t chanceB;       // chance B, growth bits, or an equipment's halved element
  int16_t performType;
  uint16_t performFlags;
  float approach;
  float slots[3];         // performer slots 0..2
  int16_t motionA;        // "ARIA%d"
  int16_t motionB;        // "CAST%d"
  int16_t shop;           // 1 or 2: sold in that shop
  char description[DESCRIPTION_SIZE + 1];
};
typedef ItemRecord AbilityRecord;

// Growth bits of a recovery record (offset 62).
#define GROWTH_STRENGTH 0x100
#define GROWTH_DEFENCE 0x200
#define GROWTH_DEXTERITY 0x400
#define GROWTH_GUTS 0x800
#define GROWTH_VITALITY 0x1000
#define GROWTH_MAXHP 0x2000
#define GROWTH_MAXMP 0x4000

// An encounter file's group header (first word negative).
struct EncounterGroup {
  int16_t marker;
  int16_t mapNumber;     // map\st%02d and the mapinfo key
  int16_t enemyCount;
  int16_t escapeRule;    // nonzero forbids running away
  int16_t weight;
  int16_t groupWord;     // kept, not read
  int16_t battleFlags;   // 0x1 scripted; 0x3c the opening
  int16_t eventScript;
  int16_t victoryRule;
};

struct EnemyRecord {
  int16_t race;
  float x, z;            // offsets from the stage's enemy origin
  int16_t absolute;      // 0: the seven values are percentages of the party average
  int16_t values[7];     // max HP, max MP, strength, defence, dexterity, vitality, guts
  uint16_t status;
  int16_t targeting;     // 0..15
  int16_t dropRule;      // 200 race's by chance, 201 race's always, 202 none, 0..98 that item
  int16_t stealRule;
  int16_t leader;
  int16_t voiced;
};

// Indexes of EnemyRecord::values and EnemyStats::values.
enum EnemyValue {
  ENEMY_MAXHP, ENEMY_MAXMP, ENEMY_STRENGTH, ENEMY_DEFENCE, ENEMY_DEXTERITY, ENEMY_VITALITY,
  ENEMY_GUTS, ENEMY_VALUE_COUNT
};

// The encounter part of the battle set-up's data: the file name given by the scenario, the
// loaded file and the chosen group with its enemies (parsed and checked at load).
#define ENCOUNTER_NAME_SIZE 32
struct EncounterData {
  char fileName[ENCOUNTER_NAME_SIZE];
  BYTE* block;            // the encounter file, LocalAlloc'd by LoadFile
  DWORD blockSize;
  BOOL hasGroup;
  EncounterGroup group;
  EnemyRecord* enemies;   // group.enemyCount records
  int eventScript;        // the group's event-script flag
};

// The camera and placement of one stage (mapinfo.dat).
struct MapInfoRecord {
  uint16_t mapNumber;
  uint16_t angle;          // stage angle in degrees
  float yaw, pitch;        // degrees
  float distance;
  D3DVECTOR lookAt;
  D3DVECTOR partyOrigin;
  D3DVECTOR enemyOrigin;
};

// A loaded mapinfo table; the battle object holds one.
struct MapInfoTable {
  MapInfoRecord* records;  // sorted by map number
  int count;
};

// ---- in memory ----

extern RaceRecord* g_RaceTable;
extern int g_RaceCount;
extern RaceRecord* g_SummonRace;  // the record of race 100
extern ItemRecord* g_ItemTable;
extern int g_ItemTableCount;
extern AbilityRecord* g_AbilityTable;
extern int g_AbilityTableCount;
extern const float g_BattleDataDefaults[BATTLE_DATA_COUNT];

// ---- races ----

BOOL LoadRace();
void FreeRaceTable();
RaceRecord* FindRace(int id);
RaceRecord* GetRaceTable();
int GetRaceCount();
// The first unit of the running battle with that race id; null when none or no battle.
// Defined by the battle system.
BattleUnit* FindUnitByRace(int raceId);

// ---- items and abilities ----

BOOL LoadItemTables();
void FreeItemTables();
ItemRecord* FindItemOrAbility(int id, BOOL isItem);
ItemRecord* FindItemRecord(int id);
ItemRecord* GetItemOrAbilityTable(BOOL isItem);
int GetItemTableCount();
int GetItemOrAbilityCount(BOOL isItem);

// ---- the party's lookups ----

PlayerRecord* FindPlayerRecord(int id);
int CountFriendFlags(BOOL befriendedOnly);
// The friend-flag index of a race: its id below 69, id - 100 for 100..168; -1 for any other.
int FriendFlagIndex(int raceId);

// ---- comparators (a missing record counts as the id 0x7fffffff; keys are values) ----

int CompareRace(const RaceRecord* a, const RaceRecord* b);
int RaceIdDiffers(const RaceRecord* record, int id);
int CompareItemId(const ItemRecord* a, const ItemRecord* b);
int CompareItemKey(int id, const ItemRecord* record);
int CompareMapInfo(const MapInfoRecord* a, const MapInfoRecord* b);
int CompareMapInfoKey(int mapNumber, const MapInfoRecord* record);

// ---- encounters ----

// Loads data->fileName ("*" means field000.dat) and draws one group; logs "Failed load field."
// and keeps nothing on failure (also for a malformed file).
BOOL LoadField(EncounterData* data);
// Frees the file and forgets the group and its enemies. The set-up kills its own stage gadget.
void FreeField(EncounterData* data);
// One enemy value: the record's own when absolute, else partySum x percent / (players x 100)
// in 64 bits; clamped to 32767, then raised to at least 1.
int16_t EnemyStatValue(int16_t recordValue, BOOL absolute, int64_t partySum, int playerCount);
struct EnemyStats {
  int16_t values[ENEMY_VALUE_COUNT];  // EnemyValue order
};
// The seven values of an enemy from the sums of the available players' values.
void ComputeEnemyStats(const EnemyRecord* record, const int64_t partySums[ENEMY_VALUE_COUNT],
                       int playerCount, EnemyStats* out);
// The enemy's position from the stage's enemy origin.
D3DVECTOR EnemyPosition(const EnemyRecord* record, const MapInfoRecord* info);

// ---- battle constants ----

// Fills twelve floats from btldata.dat into dest; null means the running battle's copy
// (BattleDataOfRunningBattle). A file under 48 bytes first sets the defaults; a value that is
// not finite, or an experience step not above 0, takes its default (logged).
BOOL LoadBattleData(float* dest);
// The running battle's constants, null without a battle. Defined by the battle system.
float* BattleDataOfRunningBattle();

// ---- stage table ----

// Loads mapinfo.dat into the table once (sorted, look-at and origins moved by 0.5 in x and z).
BOOL LoadMapInfoTable(MapInfoTable* table);
void FreeMapInfoTable(MapInfoTable* table);
MapInfoRecord* FindMapInfoIn(const MapInfoTable* table, int mapNumber);

// The battle's records (battle object, units, unit commands, action commands and their results),
// the status bits and ailment table, and the unit queries every battle part and gadget asks.
#pragma once

#include <cstdint>

#include "battle/screen/number_gadgets.h"
#include "core/object.h"
#include "media/d3dmath.h"
#include "platform/sys/types.h"
#include "scenario/party.h"
#include "scenario/tables.h"
#include "ui/gadget.h"

struct IDDSurface;
class ISprite;
class IStatusGadget;
class IMotionGadget;
class IAilmentGadget;
class IImageGadget;
class IShadowGadget;
class IPanelGadget;
class IBackdrop;

// ---- limits ----

// The set-up never builds more units than one defeat command can list.
#define BATTLE_MAX_UNITS 56
// Result entries per unit of one action: its own entry, a repeat hit and the drainer's gain.
#define BATTLE_RESULTS_PER_UNIT 3
#define BATTLE_MODE_COUNT 11

// ---- status bits (STATUS_DOWN and STATUS_PERSISTENT come with the party) ----

enum : uint16_t {
  STATUS_SLEEP = 0x2,
  STATUS_POISON = 0x4,
  STATUS_BERSERK = 0x8,
  STATUS_CONFUSION = 0x10,
  STATUS_FROZEN = 0x20,
  STATUS_STONE = 0x40,
  STATUS_STR_UP = 0x100,
  STATUS_DEF_UP = 0x200,
  STATUS_DEX_UP = 0x400,
  STATUS_GUTS_UP = 0x800,
  STATUS_VIT_UP = 0x1000,
  STATUS_GUARD = 0x2000,

  STATUS_NO_ACT = 0x62,       // sleep, frozen, stone
  STATUS_NO_COMMAND = 0x7a,   // berserk, confusion, frozen, stone, sleep
  STATUS_OUT_OF_FIGHT = 0x60  // frozen, stone
};

// The thirteen ailment bits in table order; the first seven have a duration word each.
#define AILMENT_COUNT 13
#define AILMENT_DURATION_COUNT 7
extern const uint16_t g_AilmentBits[AILMENT_COUNT];
// Base durations of the first seven bits; -1 never wears off by itself.
extern const int16_t g_AilmentBaseDuration[AILMENT_DURATION_COUNT];
// Voice kinds said when a bit is newly inflicted.
extern const int16_t g_AilmentVoiceKind[AILMENT_DURATION_COUNT];
// Three sprite offsets per ailment bit that the ailment gadget adds round the unit (the unit
// offset table of the battle screen).
extern const Vec3 g_AilmentMarkOffsets[AILMENT_COUNT][3];
// Index of a single bit in the ailment table, -1 for none.
int AilmentIndex(uint16_t bit);

// ---- unit command ----

enum : int16_t {
  COMMAND_NONE = 0,
  COMMAND_ATTACK = 1,
  COMMAND_TECHNIQUE = 2,
  COMMAND_DUAL = 3,
  COMMAND_ITEM = 4,
  COMMAND_GUARD = 5,
  COMMAND_RUN = 6,
  COMMAND_PARTNER = 8,  // consumed partner command of a dual attack
  COMMAND_AUTO = 9,     // the unit acts by its own rule
  COMMAND_MESSAGE = 10  // scripted battles: a battle script runs
};

// The ability id of the summon.
#define ABILITY_SUMMON 21

struct UnitCommand {
  int16_t kind;
  int16_t actor;
  int16_t target;  // -1 none
  int32_t id;      // ability, item or combination ability id
  int32_t second;  // dual attack: the partner; technique and item: -1
  int32_t third;
  int32_t fourth;  // summon: the race chosen from the friend list
  // Message commands: the battle script's file (null: the battle's own) and label. Separate
  // pointer-sized members, since a text pointer does not fit the 32-bit second value.
  const char* file;
  const char* label;
};

// ---- battle unit ----

struct BattleUnit {
  int16_t index;
  int16_t raceId;
  int16_t present;
  RaceRecord* race;
  PlayerRecord* player;
  IStatusGadget* statusPanel;
  ISprite* sprite;
  IMotionGadget* motion;
  void* shadowEntry;  // its first 32-bit word is the entry's shown flag
  uint16_t fadeTime[2];
  uint16_t fadeElapsed[2];
  uint16_t shadowFadeTime[2];
  uint16_t shadowFadeElapsed[2];
  IAilmentGadget* ailments;
  BOOL positionPending;
  Vec3 position;
  float shadowX, shadowZ;
  int16_t level;
  uint16_t status;
  int16_t hp, mp, maxHp, maxMp;
  int16_t strength, defence, dexterity, vitality, guts;
  int16_t targetRule, dropRule, stealRule, leader, voiced;
  int32_t score;
  int32_t charge;
  BattleUnit* previousUnit;
  int16_t previousSide;  // -1 at turn start
  int16_t lastElement;
  int16_t chainCount;
  int16_t hitCounter;
  int16_t notHit;
  int16_t chainMember;  // the hit keep flag of the hit display
  BOOL canAct;
  int32_t lastReported;  // the HP percentage a leader last reported
  int32_t lastCommandKind;
  UnitCommand command;  // this turn's; its kind is nonzero once the unit has one
  int16_t durations[AILMENT_DURATION_COUNT];
};

// ---- action commands ----

enum : int32_t {
  OUTCOME_DEFEATED = -1,  // fell with its side
  OUTCOME_NO_EFFECT = 0,
  OUTCOME_MISS = 1,
  OUTCOME_HIT = 2,
  OUTCOME_GAIN = 3,  // the drainer's own gain
  OUTCOME_SPECIAL = 10
};

#define RESULT_RESERVED 0x7fffffff

struct ActionResult {
  BattleUnit* unit;
  int16_t hp;  // -1: befriended, removed from the battle
  int16_t mp;
  uint16_t status;
  int32_t outcome;
  int32_t reserved;   // always RESULT_RESERVED
  int32_t chain;      // first entry only: the action extended an element chain
  int32_t threshold;  // a leader's own entry: the HP threshold crossed, -1 fallen
};

enum : int32_t {
  ACTION_MOVE = 1,
  ACTION_PERFORM = 2,
  ACTION_ESCAPE = 3,
  ACTION_MOTION = 4,
  ACTION_WAIT = 5,
  ACTION_WAIT_EFFECT = 6,
  ACTION_SHUFFLE = 7,
  ACTION_DEFEAT = 8,
  ACTION_VICTORY = 9,
  ACTION_LOSE = 10,
  ACTION_VOICE = 11,
  ACTION_COLOR = 12,
  ACTION_SPARK = 13,
  ACTION_HIT_COUNT = 14,
  ACTION_CAMERA = 15,
  ACTION_SHADOW = 16,
  ACTION_COMMIT = 17,
  ACTION_SCRIPT = 18,
  ACTION_TEXT = 19
};

#define ACTION_TEXT_MAX 112      // a script command's file and label, each with its terminator
#define ACTION_PAYLOAD_SIZE 224  // room for both
#define ACTION_MOTION_OFFSET 56  // s16 index of the motion numbers of a motion command

struct ActionCommand {
  int32_t type;
  int32_t args[7];  // types 1, 12 and 15 hold float bits
  union {
    uint8_t bytes[ACTION_PAYLOAD_SIZE];
    int16_t units[ACTION_PAYLOAD_SIZE / 2];  // motion and defeat lists
    char text[ACTION_PAYLOAD_SIZE];          // text; script file at 0 and label at 112
    UnitCommand command;                     // perform: the unit command
  } payload;
  ActionResult* results;  // perform only; owned
};

float ActionArgFloat(const ActionCommand* command, int i);

// ---- battle object ----

typedef BOOL (*BattleEnterFn)(intptr_t a, intptr_t b);
typedef void (*BattleFrameFn)();

struct BattleObject {
  BattleObject();
  ~BattleObject();
  BattleObject(const BattleObject&) = delete;
  BattleObject& operator=(const BattleObject&) = delete;

  int32_t savedGameMode = 0;
  int32_t savedSaveFlag = 0, savedLoadFlag = 0, savedTitleFlag = 0;
  BOOL realTime3D = 0;
  BOOL escapeAllowed = 0;
  int32_t stageMap = 0;
  int32_t groupWord = 0;
  int32_t turnCount = 0;
  int32_t shuffleTurn = 0;
  int32_t shuffleCount = 0;
  int32_t race65Hits = 0;
  uint32_t endRequest = 0;  // (result << 16) | keep
  BOOL ailmentDisplay = 0;
  int32_t flags = 0;  // the encounter group's battle flags
  int32_t specialVictory = 0;
  char* name = nullptr;
  float data[12] = {};  // BattleData
  BOOL frameMayRun = 0;  // the screen-live flag of the battle screen
  IDDSurface* frameSurface = nullptr;
  uint32_t frameMs = 0;
  BOOL reactivated = 0;
  uint32_t frameCounter = 0;
  BOOL stagePasses = 0;
  HBITMAP stageBitmap = nullptr;
  IDDSurface* stageSurface = nullptr;
  ISprite* cursorSprite = nullptr;
  IImageGadget* cursorImage = nullptr;
  IShadowGadget* shadowGadget = nullptr;
  IPanelGadget* panelGadget = nullptr;
  int32_t mode = 0;
  BattleFrameFn frame = nullptr;
  BattleEnterFn enterRoutines[BATTLE_MODE_COUNT] = {};
  BattleFrameFn frameRoutines[BATTLE_MODE_COUNT] = {};
  void* modeData[BATTLE_MODE_COUNT] = {};
  MapInfoTable mapInfo = {};
  int32_t unitCount = 0;
  BattleUnit* units = nullptr;
  int32_t sideCount[2] = {};  // [0]: the player-side units, the summon slot last
  BattleUnit* sideStart[2] = {};
  BattleUnit* front[3] = {};  // the three party slots
  PtrStack* scriptStack = nullptr;
  PtrStack* callbackStack = nullptr;
  IBackdrop* backdrop = nullptr;
  int32_t stageComposition = 0;
  // The summoned race's copy the summon slot points at while a summon stands; owned.
  RaceRecord* summonRace = nullptr;

  IGadgetList gadgets;
  PtrArray unitCommands;   // UnitCommand pointers into the units, rank order, not owned
  PtrQueue actions;        // ActionCommand records, owned
  IHitGadget hitDisplay;
};

extern BattleObject* g_BattleObject;
// Text produced by the rules (stealing, befriending), shown after the action.
#define BATTLE_TEXT_SIZE 256
extern char g_BattleText[BATTLE_TEXT_SIZE];

// Frees an action command and its results (the queue's release callback).
void FreeActionCommand(ActionCommand* command);

// ---- unit queries (a null unit is never true; they need a running battle) ----

BOOL UnitIsPartySide(const BattleUnit* unit);
BOOL UnitIsSummonSlot(const BattleUnit* unit);
BOOL UnitIsAllyOf(const BattleUnit* unit, const BattleUnit* other);
BOOL UnitIsFoeOf(const BattleUnit* unit, const BattleUnit* other);
BOOL IndexIsAllyOf(int index, int other);
BOOL IndexIsFoeOf(int index, int other);
BOOL UnitIsPresent(const BattleUnit* unit);
BOOL UnitIsAlive(const BattleUnit* unit, BOOL needPresent);
BOOL UnitCanAct(const BattleUnit* unit, BOOL needPresent, uint16_t ignoreMask);
BOOL UnitCanCommand(const BattleUnit* unit, BOOL needPresent, uint16_t ignoreMask);
int CountLivingUnits(int side, BOOL needPresent);
int CountFightingUnits(int side, BOOL needPresent);
// The unit of an index, null outside the array or without a battle.
BattleUnit* GetBattleUnit(int index);
BattleUnit* GetSummonSlot();
int UnitSide(const BattleUnit* unit);  // 0 party side, 1 enemies

// ---- equipment (units with a player record; items of kind 3) ----

BOOL GetEquipmentStatus(const BattleUnit* unit, uint16_t* add, uint16_t* immune);
uint16_t GetAllowedAilments(const BattleUnit* unit, const BattleUnit* acting);
int CountStrongEquipment(const BattleUnit* unit, const BattleUnit* other);
int CountWardEquipment(const BattleUnit* unit, const BattleUnit* other);
int CountElementEquipment(const BattleUnit* unit, int element);
BOOL GetRegeneration(const BattleUnit* unit, int* hp, int* mp);

// ---- effective values ----

float UnitAttack(const BattleUnit* unit, const BattleUnit* other);
float UnitDefence(const BattleUnit* unit);
float UnitSpeed(const BattleUnit* unit);
float UnitGuts(const BattleUnit* unit);
float UnitVitality(const BattleUnit* unit);

// status := (status | set | equipment add) & ~(clear | equipment immune); the new status.
uint16_t UnitSetStatus(BattleUnit* unit, uint16_t set, uint16_t clear);

// The voice file name ("a02A") of a race, kind and variant (-1 none); 0 when the race has no
// voices. The kind remapping may ask Random.
BOOL RaceVoiceName(int raceId, int kind, int variant, int victoryRule, char* out, int size);

// The combination ability of two races: max(actor, partner) * 10 + 9.
int CombinationAbilityId(int actorRace, int partnerRace);

// ---- the battle's data calls ----

// The stage table of the running battle: loaded once, freed, searched by map number.
BOOL LoadMapInfo();
void FreeMapInfo();
MapInfoRecord* FindMapInfo(int mapNumber);
MapInfoRecord* CurrentMapInfo();  // the record of the battle's stage map

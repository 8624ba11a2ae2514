// A battle turn decided whole before it is shown: the turn start's decisions, the action
// command builders, the turn resolution with its makers, the battle rules, and the result's
// arithmetic (write-back, experience, levels, drops, money).
#pragma once

#include <cstdint>

#include "battle/battle.h"

// ---- turn start ----

// Lets the unit's lasting ailments run on: a word inflicted since the last turn start starts
// rolling next turn; a rolling word clears its bit by chance or grows by 2. The bits to clear.
uint16_t RollAilmentDurations(BattleUnit* unit);
// The per-turn fields of the rules: previous action, element chain, hits, charge.
void ResetTurnFields(BattleUnit* unit);
// Every unit's command zeroed and the turn's command list emptied.
void ClearTurnCommands();
// A unit's initiative key from its speed and last command kind (one Random).
int InitiativeKey(const BattleUnit* unit);
// order: unit index by rank; rank: rank by unit index; open: 1 for every rank. Each array has
// one entry per unit; equal keys keep index order.
void ComputeInitiative(int* order, int* rank, int* open);
// Writes the actor's command and last command kind and appends it to the turn's list. A row
// whose actor or target lies outside the unit array is dropped (logged). label: kind 10.
void SetUnitCommand(int kind, int actor, int target, int id, int second, int third, int fourth,
                    const char* label = nullptr);
// The tutorial's commands of turns 1 to 3 (none later); the number placed.
int PlaceScriptedCommands(int turn);
// The commands a turn without command input places (scripted battles, the first turn of flag
// 0x2); 1 when the turn goes straight to the performance.
BOOL PlaceTurnStartCommands();

// ---- action command builders (null or 0 when memory runs out; nothing is queued then) ----

ActionCommand* NewActionCommand(int type, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0,
                                int a6 = 0, int a7 = 0);
ActionCommand* NewActionCommandF(int type, float a1 = 0, float a2 = 0, float a3 = 0, float a4 = 0,
                                 float a5 = 0, float a6 = 0, float a7 = 0);
ActionCommand* NewMoveCommand(int unit, float x, float z, int mode);
// Takes ownership of results (freed with the command, also when queuing fails).
ActionCommand* NewPerformCommand(const UnitCommand* command, int actor, int partner, int target, int id,
                                 int level, BOOL isItem, int count, ActionResult* results);
ActionCommand* NewEscapeCommand(int unit, BOOL success);
// n at most 56.
ActionCommand* NewMotionCommand(int n, const int16_t* units, const int16_t* motions);
ActionCommand* NewWaitCommand(int ms);
ActionCommand* NewWaitEffectCommand();
ActionCommand* NewActionCommand7();
ActionCommand* NewDefeatCommand(int n, const int16_t* units);
ActionCommand* NewVictoryCommand(int unit);
ActionCommand* NewLoseCommand();
// Victory for a party-side unit, defeat for an enemy.
ActionCommand* NewSideEndCommand(int unit);
ActionCommand* NewVoiceCommand(int unit, int kind);
// ms < 0: 500 to darken, 300 to restore.
ActionCommand* NewColorCommand(BOOL restore, float r, float g, float b, float ms);
ActionCommand* NewSparkCommand(int unit, int colour);
ActionCommand* NewHitCountCommand(int value);
BOOL NewCameraCommand(int mode, float x, float y, float z, int wait);
// The unit's index, max(HP, 0), MP and status; mask 0x1 HP changed, 0x2 MP changed.
ActionCommand* NewCommitCommand(const BattleUnit* unit, int mask);
// wait1, the script command (file null: the battle's own script), wait2.
BOOL NewScriptCommand(const char* file, const char* label, int wait1, int wait2);
ActionCommand* NewTextActionCommand(const char* text);
// Empties the battle's queue, freeing every command.
void ClearActionCommands();

// ---- turn resolution ----

BOOL MakeActionList();
BOOL MakeActionAttack(UnitCommand* command);
BOOL MakeActionEffects(UnitCommand* command);
BOOL MakeEscape(UnitCommand* command);
BOOL MakeEnemyAction(UnitCommand* command, UnitCommand* next, const ActionResult* snapshot);
BOOL MakeMessage(UnitCommand* command);
BOOL MakeDamage(float offset, UnitCommand* command, int actor, int partner, int target, int id, int level,
                BOOL isItem);

// ---- rules ----

// A list of ailment bits with their chances, to inflict or to cure.
#define AILMENT_ROLL_MAX 4
struct AilmentRolls {
  int count;
  uint16_t bits[AILMENT_ROLL_MAX];
  int chance[AILMENT_ROLL_MAX];
};
// Newly inflicted ailments of one action: (voice kind << 16) | unit index.
#define AILMENT_LIST_MAX 7
struct AilmentList {
  int count;
  int32_t entries[AILMENT_LIST_MAX];
};
// Result entries of one action; capacity BATTLE_RESULTS_PER_UNIT per unit.
struct ResultList {
  int count;
  int capacity;
  ActionResult* entries;
};

// side 0 party, 1 enemies, -1 all; the unit's index or -1.
int ChooseEnemyTarget(const BattleUnit* actor, int rule, int side, BOOL selfAllowed);
// Outcomes of an action (the summon enters first); *ailment is the chosen newly inflicted one
// ((voice kind << 16) | unit) or -1. Null (logged) when the summoned race or ability is missing
// or memory runs out.
ActionResult* MakeSummonDamage(UnitCommand* command, AbilityRecord** ability, int* count, int* ailment,
                               Vec3* focus);
ActionResult* ResolveTargets(UnitCommand* command, AbilityRecord** ability, int* count, int* ailment,
                             Vec3* focus, UnitCommand* acting, AbilityRecord* actingAbility);
BOOL DefeatLeaderlessSide(ResultList* results);
BOOL ApplyAbility(const UnitCommand* command, const AbilityRecord* ability, ResultList* results,
                  BattleUnit* acting, BattleUnit* target, AilmentList* ailments, BattleUnit* commanding);
BOOL ApplyAttack(const UnitCommand* command, const AbilityRecord* ability, ResultList* results,
                 BattleUnit* acting, BattleUnit* target, ActionResult* entry, AilmentRolls* inflict,
                 BOOL noEvade, BattleUnit* commanding);
BOOL RollHit(const BattleUnit* attacker, const BattleUnit* defender);
BOOL CheckElementChain(const UnitCommand* command, const BattleUnit* acting, const BattleUnit* target,
                       const AbilityRecord* ability, int* element, BOOL* opposed);
BOOL ApplyRecoveryOutcome(const AbilityRecord* ability, const UnitCommand* command, BattleUnit* target,
                          ActionResult* entry, AilmentRolls* inflict, AilmentRolls* cure);
// The unit's charge grows: 50 from 0, else 25.
void GrowCharge(BattleUnit* unit);
// A float result in the int16 range (NaN as 0) and in the int range.
int16_t ClampToInt16(double v);
int32_t ClampToInt32(double v);

// ---- result ----

#define RESULT_LINE_MAX 64
#define RESULT_LINE_SIZE 128
struct ResultLines {
  int count;
  char texts[RESULT_LINE_MAX][RESULT_LINE_SIZE];
};
// Appends a line (further lines beyond 64 are not added).
void AddResultLine(ResultLines* lines, const char* format, ...) __attribute__((format(printf, 2, 3)));

BOOL LevelUp(PlayerRecord* record, int newLevel);
// Every party-side unit but the summon slot writes HP, MP (clamped to the record's maxima) and
// its status & 0x64 into its record; with stats also the five stats.
void WriteUnitsBack(BOOL stats);
// Shares the experience of the enemies that cannot act and raises levels; the members that rose.
int ShareExperience(ResultLines* lines);
// Gives the dropped items; the number given.
int CollectDrops(ResultLines* lines);
// Adds the money of the enemies that cannot act (none in the prologue, Chapter 0).
BOOL CollectMoney(ResultLines* lines);
// Write-back, experience, drops and money in that order; the members that rose.
int MakeResultLines(ResultLines* lines);

// The performance of a decided turn: the action-command runner of mode 5, its handlers, and the
// ability performers that show a perform command and commit its results.
#pragma once

#include <cstdint>

#include "battle/battle.h"
#include "platform/sys/types.h"

class ISprite;
struct TaskSlot;
struct PerformRunner;

// A handler takes (runner, command) and returns 1 while it runs, 0 when done.
typedef BOOL (*RunnerHandler)(PerformRunner* runner, ActionCommand* command);

// The per-mode data of mode 5, kept for the whole battle.
struct PerformRunner {
  ActionCommand* command;  // null when none
  uint32_t elapsed;        // ms since the command or its current phase started
  int32_t state;           // the handler's phase
  RunnerHandler handler;
  void* data;  // the handler's own block; a perform command's CurrentAction
  // Ends of sprite animations counted by RunnerSpriteEnd since the handler last reset it.
  int32_t ends;
};

// The action being performed; owned by the runner.
struct CurrentAction {
  PerformRunner* runner;
  ActionCommand* command;
  AbilityRecord* record;
  ActionResult* results;
  int32_t resultCount;
  BattleUnit** acting;  // the acting side, the actor first and the partner second
  BattleUnit** others;  // the affected units that can be shown, the main target first
  int32_t actingCount;
  int32_t otherCount;
  int32_t level;
  int32_t hitEvents;  // hit events or effects shown so far
  int32_t phase;      // 2 at the start; -1 when nothing was shown
  int32_t repeat;
  int32_t slot;       // the effect slot being shown (types 2, 4, 9)
  int32_t waiting;    // motions whose end is awaited
  void* scratch;      // the performer's own block, freed with the action
  int16_t motionA, motionB;  // the record's, or for an item the acting race's item record's
  int32_t userCount;  // 1, or 2 with a partner
};

extern CurrentAction* g_CurrentAction;
// The units whose hits the running effect shows (the first up to 16 acting units).
#define HIT_UNIT_SLOTS 16
extern BattleUnit* g_HitUnits[HIT_UNIT_SLOTS];
void ClearHitUnits();

// ---- the runner ----

BOOL NextActionCommand(PerformRunner* runner, BOOL advance);
// The sprite end callback that counts into the runner (param) and clears itself.
BOOL RunnerSpriteEnd(ISprite* sprite, DWORD overMs, DWORD_PTR runner);
// Clears RunnerSpriteEnd from every unit sprite.
void ClearRunnerCallbacks();
// The end of the turn: regeneration, charge, poison, defeats, victory or defeat, as commands.
void MakeTurnEnd();

BOOL RunMove(PerformRunner* r, ActionCommand* c);
BOOL RunEscape(PerformRunner* r, ActionCommand* c);
BOOL RunMotions(PerformRunner* r, ActionCommand* c);
BOOL RunWait(PerformRunner* r, ActionCommand* c);
BOOL RunWaitEffect(PerformRunner* r, ActionCommand* c);
BOOL RunShuffle(PerformRunner* r, ActionCommand* c);
BOOL RunDefeat(PerformRunner* r, ActionCommand* c);
BOOL RunVictory(PerformRunner* r, ActionCommand* c);
BOOL RunInstant(PerformRunner* r, ActionCommand* c);

// ---- shared by handlers and performers ----

// Fades the unit in (in = 1) or out over ms by its sprite updater; the sprite is kept animating
// so the updater runs.
void StartUnitFade(BattleUnit* unit, BOOL in, DWORD ms);
// 1 once the unit's sprite fades are over; past limitMs a stalled fade is finished by hand.
BOOL UnitFadeDone(BattleUnit* unit, DWORD elapsed, DWORD limitMs);
// A unit brought back from 0 HP is shown again with its idle motion; an enemy fades in.
void ShowRevivedUnit(BattleUnit* unit);
// Shows or hides the unit's shadow entry through the shadow gadget.
void SetUnitShadowShown(BattleUnit* unit, BOOL shown);
// 1 while the task is still the one that was started (its procedure unchanged).
BOOL TaskStillRuns(TaskSlot* task, void* proc);

// ---- the performers ----

typedef BOOL (*Performer)(PerformRunner* r, ActionCommand* c);
BOOL PerformAbility(PerformRunner* r, ActionCommand* c);
BOOL FinishAbility(PerformRunner* r, ActionCommand* c);
BOOL PerformPlain(PerformRunner* r, ActionCommand* c);
BOOL PerformEffect(PerformRunner* r, ActionCommand* c);
BOOL PerformRepeated(PerformRunner* r, ActionCommand* c);
BOOL PerformMagicSprite(PerformRunner* r, ActionCommand* c);
BOOL PerformVolley(PerformRunner* r, ActionCommand* c);
BOOL PerformSmoke(PerformRunner* r, ActionCommand* c);
BOOL PerformSummon(PerformRunner* r, ActionCommand* c);
BOOL PerformSpecial(PerformRunner* r, ActionCommand* c);
// The performer of a record's performance type.
Performer PerformerOfType(int type);
// Frees an action's lists and scratch and clears g_CurrentAction when it is that action.
void FreeCurrentAction(CurrentAction* action);

int PlayActionMotion(CurrentAction* action, const AbilityRecord* record, BOOL aria, BOOL cast, BOOL attack,
                     BOOL* failed, int actingIndex);
void ShowHitReactions(CurrentAction* action, int index);
// mode 0: the first user; 1: a random voiced target whose outcome passes the filter (-1 any,
// 1 missed, 2 hit) and whose status has a bit of the mask (0 any); 2: a random voiced user.
BOOL PlayActionVoice(CurrentAction* action, int mode, int kind, int outcomeFilter, uint16_t statusMask);
// The start voice by the unit command: attack 24 (25 after a chain), technique 25 + id mod 10,
// dual attack 34, item 9.
BOOL PlayStartVoice(CurrentAction* action);

// The skeleton's steps, shared by the performers; each returns 1 while the step still runs.
// Phase 0: camera, start voice, the users' casting motions. Phase 1 starts the action motion
// (with the event callback given), phase 2 waits for its end.
BOOL SkeletonCasting(PerformRunner* r, CurrentAction* a);
BOOL SkeletonAction(PerformRunner* r, CurrentAction* a, BOOL aria, BOOL cast, void* eventProc);
// The users' end and event callbacks cleared.
void ClearUserCallbacks(CurrentAction* a);
// The result entry of a unit in the action (its last), or null.
ActionResult* ActionEntryOf(CurrentAction* a, const BattleUnit* unit);
// An effect id or slot value from data as an integer; out of range or NaN gives fallback.
int SlotInt(float value, int lo, int hi, int fallback);

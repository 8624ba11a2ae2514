// The battle's mode machine and its modes: entry and exit, the per-frame passes, the battle
// event scripts, the set-up, the turn start, and the routines of the modes built later
// (command input, party change, performance, result, openings).
#pragma once

#include <cstdint>

#include "battle/battle.h"
#include "platform/sys/types.h"

class ICallbackGadget;
class ISprite;

// Mode numbers.
enum : int32_t {
  BATTLE_MODE_IDLE = 0,
  BATTLE_MODE_SETUP = 1,
  BATTLE_MODE_TURN_START = 2,
  BATTLE_MODE_COMMAND = 3,
  BATTLE_MODE_PARTY_CHANGE = 4,
  BATTLE_MODE_PERFORM = 5,
  BATTLE_MODE_RESULT = 6,
  BATTLE_MODE_OPENING_FADE = 7,
  BATTLE_MODE_OPENING_FLY = 8,
  BATTLE_MODE_OPENING_SWEEP = 9,
  BATTLE_MODE_OPENING_SKY = 10,
};

// Results written into Select; RESULT_KEEP_SELECT leaves it alone.
enum : int32_t {
  BATTLE_WIN = 1,
  BATTLE_LOSE = 2,
  BATTLE_ESCAPE = 3,
  BATTLE_ERROR = 100,
  BATTLE_KEEP_SELECT = 0x7fff,
};

// Names, labels and files the battle keeps are cut to this many characters.
#define BATTLE_NAME_MAX 31
// Copies at most BATTLE_NAME_MAX bytes into out (32 bytes), never ending inside a double-byte
// character; a cut is logged.
void CopyBattleName(char* out, const char* text);

// ---- entry, exit and the mode machine ----

BOOL ChangeBattleMode(int mode, intptr_t a = 0, intptr_t b = 0);
// keep: write the units back to the party; result: Select's value (BATTLE_KEEP_SELECT none).
BOOL EndBattle(int keep, int result);
void SafeDeleteBattleObject(BattleObject** battle);
// The mode's data freed by its own clean-up, its slot cleared.
void FreeBattleModeData(int mode);
// The script and callback stacks hold plain blocks.
void SetBattleStackRelease(PtrStack* stack);
// Fills the mode table (mode 1 only when `all` is 0).
void FillBattleModeTable(BattleObject* battle, BOOL all);
BOOL BattleModeEnterNop(intptr_t a, intptr_t b);
void BattleModeFrameNop();
// Test hook: called with the new mode whenever a mode change goes through.
extern void (*g_BattleModeObserver)(int mode);

// ---- battle event scripts ----

BOOL QueueBattleScript(const char* file, const char* label, void (*callback)(intptr_t) = nullptr,
                       intptr_t parameter = 0, int32_t selectValue = 0x7fffffff);
BOOL PumpBattleScripts(BOOL start, int phase);

// ---- set-up ----

struct BattleSetupRecord {
  int32_t state;
  int32_t reserved;
  EncounterData encounter;  // the name, the file block, the group and its event-script word
  MapInfoRecord* stage;
  ICallbackGadget* stageGadget;  // takes the stage picture in the 2D pass
  ICallbackGadget* shadeGadget;  // takes the panel strip's background in the 2D pass
  uint32_t dropTime;
  float pitchOffset, distanceOffset, lookAtOffset;
  ISprite* smoke;
};

BOOL BattleSetupEnter(intptr_t a, intptr_t name);
void BattleSetupFrame();
BOOL UnitLandingEnd(ISprite* sprite, DWORD overMs, DWORD_PTR flags);
// The front units from the party slots, made present; without any, the first up to three players.
void ChooseFrontUnits(BattleObject* b);
// Frees the encounter file and kills both one-shot stage gadgets.
void FreeField(BattleSetupRecord* record);

// ---- turn start ----

BOOL TurnStartEnter(intptr_t a, intptr_t b);
void TurnStartFrame();

// ---- the later modes ----

BOOL CommandEnter(intptr_t a, intptr_t b);
void CommandFrame();
void PartyChangeFrame();
BOOL PerformEnter(intptr_t a, intptr_t b);
void PerformFrame();
BOOL ResultEnter(intptr_t a, intptr_t b);
void ResultFrame();
BOOL OpeningFadeEnter(intptr_t a, intptr_t b);
void OpeningFadeFrame();
BOOL OpeningFlyEnter(intptr_t a, intptr_t b);
void OpeningFlyFrame();
BOOL OpeningSweepEnter(intptr_t a, intptr_t b);
void OpeningSweepFrame();
BOOL OpeningSkyEnter(intptr_t a, intptr_t b);
void OpeningSkyFrame();
void OpeningFadeExit(void* data);
void OpeningFlyExit(void* data);
void OpeningSweepExit(void* data);
void OpeningSkyExit(void* data);
BOOL PrepareStarOpening();
BOOL PrepareFlyOpening();
BOOL PrepareSkyOpening();
void FreeCommandData(void* data);
void FreeRunnerCommand(void* runner, BOOL all);
void ClearResult(void* data);
void ApplyEffectHit();
BOOL ShowOrderNumbers(BOOL show);
// The command record of mode 3 (56 bytes in the file's terms); the turn start allocates it.
struct CommandRecord {
  int32_t* order;
  int32_t* rank;
  int32_t* open;
  void* orderNumbers;
  UnitCommand command;
  void* unitMenu;
  void* menuHistory;
};

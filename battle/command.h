// The player's side of a battle turn: command input over the command windows (mode 3), the
// party change after the team screens (mode 4), the hidden debug words, and the result screen
// of a won battle (mode 6).
#pragma once

#include <cstdint>

#include "battle/battle_modes.h"
#include "battle/screen/command_gadget.h"
#include "battle/turn.h"
#include "ui/menu.h"

// ---- result screen ----

#define RESULT_PAGE_ROWS 3
struct ResultRecord {
  BOOL showing;
  IMenu* menu;  // the current page
  MenuItem rows[RESULT_LINE_MAX];
  ResultLines lines;
  int32_t shown;  // lines already put on a page
  BOOL keyDown;
};

BOOL ResultMenuEvent(IMenu* menu, int event, int reserved, UINT_PTR user);

// ---- command input ----

// The party-change record of mode 4: the party slots when the team screen opened.
struct PartyChangeRecord {
  int16_t slots[3];
  int16_t changed;
};

// The debug words' switch, for the whole run.
extern BOOL g_BattleDebug;

void OpenCommandMenu(BOOL force);
void OpenConfirmMenu(BOOL fromClose);
void OpenUnitMenu(int unit, BOOL withVoice);
BOOL OpenCommandStep(int kind);
void CommitCommand(BOOL openNext);
BOOL UndoLastCommand(BOOL force);
BOOL MergeAutomaticCommands(BOOL all);
BOOL MenuBack(ICommandGadget** window, IGadget* other, int kind);
void RememberMenuPosition(int level, ICommandGadget* window);
void RestoreMenuPosition(int level, ICommandGadget* window);
void OpenStatusScreen();
void OpenFormationScreen();
void PartyScriptDone(intptr_t parameter);
void DebugCheat(int kind, int unit);
// The command record of mode 3, or null.
CommandRecord* GetCommandRecord();

BOOL UnitSelectorEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL ConfirmEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL UnitMenuEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL ListEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL PartnerEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL FriendEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL TargetEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);
BOOL AllTargetsEvent(DWORD event, LONG row, LONG value, UINT_PTR context, ICommandGadget* window);

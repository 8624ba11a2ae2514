// The battle system's calls that the application shell and the scenario make.
#pragma once

#include "platform/win/win.h"

// Starts the battle of that name; 0 when it refuses (a battle exists, or it cannot start).
BOOL ExecuteBattle(int reserved, const char* name);
// Ends a running battle from outside without writing Select; keep writes the units back,
// restore 0 keeps the caller's game mode and menu flags. 0 without a battle.
BOOL TerminateBattle(int keep, int restore);
void BattleUpdate(DWORD dt);
void BattleDraw(DWORD dt);
LRESULT BattleOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Nonzero unless a battle's effect movie plays (the frame time is then not clamped).
int BattleClampsFrameTime();
// Releases the battle stage, a running battle and the data tables at shut-down (before the
// Direct3D device goes).
void ReleaseBattleAtExit();

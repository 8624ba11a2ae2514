// The battle system's calls that the application shell makes. battle/standins.cpp holds empty
// definitions until each is built in this folder.
#pragma once

#include "platform/win/win.h"

// Starts the battle of that name; 0 when it refuses (a battle exists, or it cannot start).
BOOL ExecuteBattle(int reserved, const char* name);
// Ends a running battle (nothing without one); `result` 0 writes no result.
void TerminateBattle(int result, int freeAll);
void BattleUpdate(DWORD dt);
void BattleDraw(DWORD dt);
LRESULT BattleOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Nonzero unless a battle's effect movie plays (the frame time is then not clamped).
int BattleClampsFrameTime();

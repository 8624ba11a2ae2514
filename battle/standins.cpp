// Stand-ins for the battle system's calls from the application shell and the scenario: no
// battle exists.
#include "battle/battle_calls.h"

void TerminateBattle(int, int) {}
void BattleUpdate(DWORD) {}
void BattleDraw(DWORD) {}
LRESULT BattleOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
int BattleClampsFrameTime() { return 1; }

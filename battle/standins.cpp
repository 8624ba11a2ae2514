// Stand-ins for the battle system's calls from the application shell and the scenario: no
// battle exists.
#include "battle/battle_calls.h"
#include "scenario/party.h"
#include "scenario/tables.h"

BOOL ExecuteBattle(int, const char*) { return 0; }
void TerminateBattle(int, int) {}
void BattleUpdate(DWORD) {}
void BattleDraw(DWORD) {}
LRESULT BattleOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
int BattleClampsFrameTime() { return 1; }

BattleObject* g_BattleObject = nullptr;
BattleUnit* FindUnitByRace(int) { return nullptr; }
float* BattleDataOfRunningBattle() { return nullptr; }
void GetUnitView(const BattleUnit*, PlayerView*) {}
float UnitVitality(const BattleUnit*) { return 0; }
float UnitGuts(const BattleUnit*) { return 0; }

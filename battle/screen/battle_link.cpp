// The battle screen's view of the running battle.
#include "battle/screen/battle_link.h"

#include "battle/battle.h"

DWORD BattleScreen_RealTime() { return g_BattleObject ? (g_BattleObject->realTime3D ? 1u : 0u) : 1u; }
DWORD BattleScreen_FrameCounter() { return g_BattleObject ? g_BattleObject->frameCounter : 0u; }
DWORD BattleScreen_Live() { return g_BattleObject ? (g_BattleObject->frameMayRun ? 1u : 0u) : 1u; }

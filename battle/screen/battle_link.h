// What the battle screen objects read of the running battle.
#pragma once

#include "platform/sys/types.h"

// The battle's real-time rendering flag (the three-dimensional mode of the gadgets and
// backdrops); 1 while no battle exists.
// TODO(battle): read g_BattleObject's real-time flag once the battle object is linked here.
DWORD BattleScreen_RealTime();

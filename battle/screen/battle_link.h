// What the battle screen objects read of the running battle.
#pragma once

#include "platform/sys/types.h"

// The battle's real-time rendering flag (the three-dimensional mode of the gadgets and
// backdrops); 1 while no battle exists.
DWORD BattleScreen_RealTime();
// The battle's frame counter (advanced once per battle update); 0 while no battle exists.
DWORD BattleScreen_FrameCounter();
// Whether the battle's screen is live (0 while a battle script covers it); 1 without a battle.
DWORD BattleScreen_Live();

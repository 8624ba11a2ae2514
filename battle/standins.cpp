// Stand-ins for the routines of the battle modes that are built later: the performance starts
// the next turn; the rest do nothing.
#include "battle/battle_modes.h"

BOOL PerformEnter(intptr_t, intptr_t) { return TRUE; }
void PerformFrame() { ChangeBattleMode(BATTLE_MODE_TURN_START); }

void FreeRunnerCommand(void*, BOOL) {}
void ApplyEffectHit() {}

// Stand-ins for the routines of the battle modes that are built later: the
// performance starts the next turn, an opening hands the battle straight back to the set-up and
// its preparer succeeds; the rest do nothing.
#include <cstdlib>

#include "battle/battle_modes.h"

BOOL PerformEnter(intptr_t, intptr_t) { return TRUE; }
void PerformFrame() { ChangeBattleMode(BATTLE_MODE_TURN_START); }

static BOOL OpeningEnter() {
  if (g_BattleObject) {
    g_BattleObject->mode = BATTLE_MODE_SETUP;
    g_BattleObject->frame = g_BattleObject->frameRoutines[BATTLE_MODE_SETUP];
  }
  return FALSE;
}
BOOL OpeningFadeEnter(intptr_t, intptr_t) { return OpeningEnter(); }
void OpeningFadeFrame() {}
BOOL OpeningFlyEnter(intptr_t, intptr_t) { return OpeningEnter(); }
void OpeningFlyFrame() {}
BOOL OpeningSweepEnter(intptr_t, intptr_t) { return OpeningEnter(); }
void OpeningSweepFrame() {}
BOOL OpeningSkyEnter(intptr_t, intptr_t) { return OpeningEnter(); }
void OpeningSkyFrame() {}
void OpeningFadeExit(void*) {}
void OpeningFlyExit(void*) {}
void OpeningSweepExit(void*) {}
void OpeningSkyExit(void*) {}
BOOL PrepareStarOpening() { return TRUE; }
BOOL PrepareFlyOpening() { return TRUE; }
BOOL PrepareSkyOpening() { return TRUE; }

void FreeRunnerCommand(void*, BOOL) {}
void ApplyEffectHit() {}

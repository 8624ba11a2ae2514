// Stand-ins for the routines of the battle modes that are built later: command input idles, the
// performance starts the next turn, an opening hands the battle straight back to the set-up and
// its preparer succeeds; the rest do nothing.
#include <cstdlib>

#include "battle/battle_modes.h"

BOOL CommandEnter(intptr_t, intptr_t) { return TRUE; }
void CommandFrame() {}
void PartyChangeFrame() {}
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

// The turn start's three arrays are the record's own.
void FreeCommandData(void* data) {
  CommandRecord* r = static_cast<CommandRecord*>(data);
  if (!r) return;
  std::free(r->order);
  std::free(r->rank);
  std::free(r->open);
  r->order = r->rank = r->open = nullptr;
}
void FreeRunnerCommand(void*, BOOL) {}
void ApplyEffectHit() {}
BOOL ShowOrderNumbers(BOOL) { return TRUE; }

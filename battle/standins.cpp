// Stand-ins for the routines of the battle modes that are built later: command input idles, the
// performance starts the next turn, the result asks for the end; the rest do nothing.
#include <cstdlib>

#include "battle/battle_modes.h"

BOOL CommandEnter(intptr_t, intptr_t) { return TRUE; }
void CommandFrame() {}
void PartyChangeFrame() {}
BOOL PerformEnter(intptr_t, intptr_t) { return TRUE; }
void PerformFrame() { ChangeBattleMode(BATTLE_MODE_TURN_START); }
BOOL ResultEnter(intptr_t, intptr_t) { return TRUE; }
void ResultFrame() {
  if (g_BattleObject) g_BattleObject->endRequest = 0x10000;
}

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
void ClearResult(void*) {}
void ApplyEffectHit() {}
BOOL ShowOrderNumbers(BOOL) { return TRUE; }

// The frame of command input: the hidden debug words typed on the keyboard, which end the
// battle or change the party's values, and the Ctrl key that hides the status panels.
#include "battle/battle_units.h"
#include "battle/command.h"
#include "core/app_globals.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"
#include "scenario/party.h"
#include "scenario/tables.h"

BOOL g_BattleDebug = FALSE;

namespace {

void Cheer() { PlayBattleSe("se001"); }

// The words that act on the whole party; true when the frame must end (the battle is over).
bool PartyWords() {
  if (CheckTypedWord("success")) {
    ResultEnter(1, 0);
    EndBattle(1, BATTLE_WIN);
    return true;
  }
  if (CheckTypedWord("fail")) {
    EndBattle(1, BATTLE_LOSE);
    return true;
  }
  if (CheckTypedWord("escape")) {
    EndBattle(1, BATTLE_ESCAPE);
    return true;
  }
  static const char* const kCheats[4] = {"heal", "cure", "nofuture", "manyskill"};
  for (int k = 0; k < 4; ++k)
    if (CheckTypedWord(kCheats[k])) DebugCheat(k, -1);
  if (CheckTypedWord("manycredit")) DebugCheat(4, -1);
  if (CheckTypedWord("manyitem")) {
    for (uint16_t& c : g_ItemCounts) c = 999;
    Cheer();
  }
  if (CheckTypedWord("manytame")) {
    for (int race = 9; race <= 64; ++race) {
      const int i = FriendFlagIndex(race);
      if (i >= 0 && i < FRIEND_FLAG_COUNT) g_FriendFlags[i] = 0x101;
    }
    Cheer();
  }
  if (CheckTypedWord("manymoney")) {
    g_ScriptVars[VAR_MONEY] = 32767;
    Cheer();
  }
  return false;
}

void ActorWords(int actor) {
  static const char* const kCheats[4] = {"heal", "cure", "nofuture", "manycredit"};
  for (int k = 0; k < 4; ++k)
    if (CheckTypedWord(kCheats[k])) DebugCheat(k, actor);
}

}  // namespace

void CommandFrame() {
  if (!g_BattleDebug && CheckTypedWord("wandlemux")) {
    g_BattleDebug = TRUE;
    Cheer();
  }
  if (g_BattleDebug) {
    if (CheckTypedWord("pilgrast")) {
      g_BattleDebug = FALSE;
      Cheer();
    } else {
      CommandRecord* r = GetCommandRecord();
      const int actor = r ? r->command.actor : 0;
      if (actor == 0) {
        if (PartyWords()) return;
      } else {
        ActorWords(actor);
      }
    }
  }
  ShowStatusPanels((GetAsyncKeyState(VK_CONTROL) & 0x8000) == 0);
}

void DebugCheat(int kind, int unit) {
  BattleObject* b = g_BattleObject;
  if (!b || kind < 0 || kind > 3) return;
  const int members = b->sideCount[0] - 1;  // the summon slot not
  for (int i = 0; i < members && i < b->unitCount; ++i) {
    if (unit != -1 && unit != i) continue;
    BattleUnit* u = &b->units[i];
    switch (kind) {
      case 0: u->hp = u->maxHp; break;
      case 1: u->mp = u->maxMp; break;
      case 2:
        u->strength = u->defence = u->dexterity = u->vitality = u->guts = 25;
        u->hp = u->maxHp = u->mp = u->maxMp = 999;
        break;
      default:
        if (u->player) u->player->credit = 125;
        break;
    }
  }
  Cheer();
  UpdateStatusPortraits();
  ShowStatusPanels(1);
}

// The team screens opened from command input, run as battle scripts, and battle mode 4: the old
// front units fade out and the new party's fade in before command input goes on.
#include <cstdlib>
#include <cstring>

#include "battle/battle_units.h"
#include "battle/command.h"
#include "battle/screen/screen_group.h"
#include "media/sprite.h"
#include "scenario/party.h"
#include "scenario/tables.h"

namespace {

// Swaps the party's front units in the middle of command input. Opening a screen stores the party
// slots and queues a script; when it ends, equal slots lead straight back to the command menu and
// different ones start mode 4 with a fade-out. The mode then works in two steps, each after the
// running fades are over: the first changes the units and starts the fade-in, the second restores
// the displays and returns to command input. The record's changed flag tells the two apart.
constexpr uint16_t kFadeMs = 500;

PartyChangeRecord* Record() {
  return g_BattleObject ? static_cast<PartyChangeRecord*>(g_BattleObject->modeData[BATTLE_MODE_PARTY_CHANGE])
                        : nullptr;
}

void HideBattleMarks() {
  ShowOrderNumbers(0);
  ShowStatusPanels(0);
  SetAilmentDisplay(0);
}

void OpenPartyScript(const char* label) {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  HideBattleMarks();
  // Frees a record left from an earlier screen before its slot is reused.
  FreeBattleModeData(BATTLE_MODE_PARTY_CHANGE);
  auto* r = static_cast<PartyChangeRecord*>(std::calloc(1, sizeof(PartyChangeRecord)));
  if (r) {
    for (int i = 0; i < 3; ++i) r->slots[i] = g_Party[i];
    r->changed = 1;
    b->modeData[BATTLE_MODE_PARTY_CHANGE] = r;
  }
  QueueBattleScript("battle", label, PartyScriptDone, 0);
}

// The blend a fading front unit draws with: additive while frozen.
void FadeBlend(ISprite* s) {
  const char* anim = s->GetAnimName();
  s->SetBlendMode(anim && std::strcmp(anim, "FREEZE") == 0 ? SPRITE_BLEND_ADD : SPRITE_BLEND_ALPHA);
}

// k 0 fades in, 1 out.
void StartFade(BattleUnit* u, int k) {
  FadeBlend(u->sprite);
  u->fadeTime[k] = kFadeMs;
  u->fadeElapsed[k] = 0;
  u->shadowFadeTime[k] = kFadeMs;
  u->shadowFadeElapsed[k] = 0;
}

// Looks at the sprite fades only: shadow times do not count, and a unit without a sprite cannot
// hold up the change.
bool FrontFading(const BattleObject* b) {
  for (const BattleUnit* f : b->front)
    if (f && f->sprite && (f->fadeTime[0] || f->fadeTime[1])) return true;
  return false;
}

}  // namespace

void OpenStatusScreen() { OpenPartyScript("status"); }
void OpenFormationScreen() { OpenPartyScript("form"); }

void PartyScriptDone(intptr_t) {
  BattleObject* b = g_BattleObject;
  PartyChangeRecord* r = Record();
  if (!b) return;
  // Slots are compared by position, so a mere reorder counts as a change.
  if (!r || std::memcmp(r->slots, g_Party, sizeof r->slots) == 0) {
    ShowOrderNumbers(1);
    ShowStatusPanels(1);
    SetAilmentDisplay(1);
    FreeBattleModeData(BATTLE_MODE_PARTY_CHANGE);
    OpenCommandMenu(TRUE);
    return;
  }
  b->mode = BATTLE_MODE_PARTY_CHANGE;
  b->frame = b->frameRoutines[BATTLE_MODE_PARTY_CHANGE];
  if (g_BattleModeObserver) g_BattleModeObserver(BATTLE_MODE_PARTY_CHANGE);
  for (BattleUnit* f : b->front)
    if (f && f->sprite) StartFade(f, 1);
  HideBattleMarks();
}

void PartyChangeFrame() {
  BattleObject* b = g_BattleObject;
  PartyChangeRecord* r = Record();
  if (!b) return;
  if (FrontFading(b)) return;
  if (!r || !r->changed) {
    UpdateStatusPortraits();
    ShowOrderNumbers(1);
    ShowStatusPanels(1);
    SetAilmentDisplay(1);
    FreeBattleModeData(BATTLE_MODE_PARTY_CHANGE);
    b->mode = BATTLE_MODE_COMMAND;
    b->frame = b->frameRoutines[BATTLE_MODE_COMMAND];
    if (g_BattleModeObserver) g_BattleModeObserver(BATTLE_MODE_COMMAND);
    OpenCommandMenu(TRUE);
    return;
  }
  // The party's units come first in the list. They all lose their presence here, and those picked
  // by ChooseFrontUnits regain it below.
  for (int i = 0; i < b->sideCount[0] && i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    UnitHideAilments(u);
    u->present = 0;
  }
  ChooseFrontUnits(b);
  for (BattleUnit* f : b->front) {
    if (!f) continue;
    f->present = 1;
    // The down bit is worked out anew from hp: 0 sets it, 1 clears it.
    if (f->hp <= 0) f->status |= STATUS_DOWN;
    else f->status &= (uint16_t)~STATUS_DOWN;
    UnitShowAilments(f);
  }
  LoadUnitSprites(CurrentMapInfo());
  for (BattleUnit* f : b->front) {
    if (!f || !f->sprite) continue;
    // Alpha goes to 0 first, so the new unit is not seen whole before its fade begins.
    f->sprite->SetAlpha(0);
    StartFade(f, 0);
  }
  // The next frame that finds no fade running takes the finishing branch above.
  r->changed = 0;
}

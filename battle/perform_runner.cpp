// Battle mode 5, the performance runner: the turn's action commands taken from the queue one at
// a time and driven by their handlers once per frame (instants several in a frame), then the end
// of the turn worked out once, and back to the turn start.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/perform.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/turn.h"
#include "core/app_globals.h"
#include "core/random.h"
#include "core/task.h"
#include "media/sprite.h"

// Works through a turn's command queue on one runner record, which holds the current command, its
// handler, its data and its timers. Entering the mode builds the action list and tags the queue 1.
// Each frame then calls the handler, where nonzero means still running and zero means take the
// next command. When the queue runs dry with the tag at 1, the turn end is worked out and queued
// as further commands and the tag drops to 0, so the next time it runs dry the mode changes to the
// turn start. The last functions are fade, shadow and task helpers.
BattleUnit* g_HitUnits[HIT_UNIT_SLOTS];

void ClearHitUnits() { std::memset(g_HitUnits, 0, sizeof g_HitUnits); }

namespace {

PerformRunner* Runner() {
  return g_BattleObject ? static_cast<PerformRunner*>(g_BattleObject->modeData[BATTLE_MODE_PERFORM]) : nullptr;
}

RunnerHandler HandlerOfType(int type) {
  switch (type) {
    case ACTION_MOVE: return RunMove;
    case ACTION_PERFORM: return PerformAbility;
    case ACTION_ESCAPE: return RunEscape;
    case ACTION_MOTION: return RunMotions;
    case ACTION_WAIT: return RunWait;
    case ACTION_WAIT_EFFECT: return RunWaitEffect;
    case ACTION_SHUFFLE: return RunShuffle;
    case ACTION_DEFEAT: return RunDefeat;
    case ACTION_VICTORY: return RunVictory;
    // The range test depends on the order of the action enumerators from ACTION_LOSE to
    // ACTION_TEXT. A type outside it with no case of its own is treated as a wait.
    default: return type >= ACTION_LOSE && type <= ACTION_TEXT ? RunInstant : RunWait;
  }
}

// The queue's first command without the queue's release callback running on it.
ActionCommand* TakeFirst(PtrQueue& q) {
  // Emptying the element before RemoveAt passes ownership to the caller; the runner later frees
  // the command in FreeRunnerCommand.
  PtrElem* first = q.GetPtr(0);
  if (!first) return nullptr;
  ActionCommand* c = static_cast<ActionCommand*>(*first);
  *first = nullptr;
  q.RemoveAt(0);
  return c;
}

}  // namespace

BOOL RunnerSpriteEnd(ISprite* sprite, DWORD, DWORD_PTR param) {
  // The callback removes itself first, so each armed animation adds at most one to the count the
  // performers wait on.
  sprite->SetEndCallback(nullptr, 0);
  if (PerformRunner* r = reinterpret_cast<PerformRunner*>(param)) r->ends += 1;
  return 1;
}

// Only callbacks that are RunnerSpriteEnd are removed, so an end callback set for another purpose
// stays. A leftover one would add to the end count of a later command.
void ClearRunnerCallbacks() {
  BattleObject* b = g_BattleObject;
  for (int i = 0; b && b->units && i < b->unitCount; ++i) {
    ISprite* s = b->units[i].sprite;
    if (s && s->endProc == RunnerSpriteEnd) s->SetEndCallback(nullptr, 0);
  }
}

// The data goes before the command, because the command's type decides how the data is freed. With
// all FALSE the command, handler and state survive, which lets the summon reuse its command; with
// TRUE the whole runner is zeroed but not released.
void FreeRunnerCommand(void* data, BOOL all) {
  PerformRunner* r = static_cast<PerformRunner*>(data);
  if (!r) return;
  ClearRunnerCallbacks();
  if (r->data) {
    if (r->command && r->command->type == ACTION_PERFORM) FreeCurrentAction(static_cast<CurrentAction*>(r->data));
    else std::free(r->data);
    r->data = nullptr;
  }
  if (!all) return;
  FreeActionCommand(r->command);
  std::memset(r, 0, sizeof *r);
}

BOOL NextActionCommand(PerformRunner* r, BOOL advance) {
  BattleObject* b = g_BattleObject;
  if (!b || !r) return FALSE;
  // TRUE here means the caller has nothing more to do this frame, not that a command was loaded:
  // the runner is left empty with a null handler.
  if (b->endRequest || b->mode == BATTLE_MODE_RESULT) {
    FreeRunnerCommand(r, TRUE);
    if (b->endRequest && b->mode != BATTLE_MODE_IDLE) ChangeBattleMode(BATTLE_MODE_IDLE);
    return TRUE;
  }
  if (!advance && r->command) return TRUE;
  FreeRunnerCommand(r, TRUE);
  ActionCommand* c = TakeFirst(b->actions);
  if (!c) return FALSE;
  r->command = c;
  r->handler = HandlerOfType(c->type);
  return TRUE;
}

BOOL PerformEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  if (!b) return FALSE;
  g_MenuLoadEnabled = 0;
  g_MenuTitleEnabled = 0;
  // Tag 1 marks a turn whose end has not been worked out yet; PerformFrame sets it to 0 once that
  // is done.
  b->actions.SetTag(1);
  // A turn without commands is no failure: the frame finds the queue empty and goes on.
  MakeActionList();
  PerformRunner* r = Runner();
  if (!r) {
    r = static_cast<PerformRunner*>(std::calloc(1, sizeof(PerformRunner)));
    if (!r) return FALSE;
    b->modeData[BATTLE_MODE_PERFORM] = r;
  }
  NextActionCommand(r, TRUE);
  return TRUE;
}

void PerformFrame() {
  BattleObject* b = g_BattleObject;
  PerformRunner* r = Runner();
  if (!b) return;
  if (!r) {
    ChangeBattleMode(BATTLE_MODE_TURN_START);
    return;
  }
  if (r->handler) {
    r->elapsed += b->frameMs;
    if (r->handler == RunInstant) {
      // Instants chain within the frame until one reports that it is still running or another kind
      // of command comes up. With commit, commit, wait queued, both commits run now and the wait
      // gets its first call next frame.
      for (;;) {
        if (r->command && r->handler(r, r->command)) return;
        // A handler may have ended or replaced the battle, and the runner belonged to the old
        // object, so neither is touched again.
        if (g_BattleObject != b) return;
        if (!NextActionCommand(r, TRUE)) break;
        if (b->mode != BATTLE_MODE_PERFORM || r->handler != RunInstant) return;
      }
    } else {
      if (r->command && r->handler(r, r->command)) return;
      if (g_BattleObject != b) return;
      if (NextActionCommand(r, TRUE)) return;
    }
  }
  if (b->mode != BATTLE_MODE_PERFORM) return;
  // Runs once per turn thanks to the tag. The commands it queues are picked up just below; if it
  // queues none, the turn start follows at once.
  if (!b->endRequest && b->actions.GetTag() == 1) {
    MakeTurnEnd();
    b->actions.SetTag(0);
  }
  if (!NextActionCommand(r, TRUE)) ChangeBattleMode(BATTLE_MODE_TURN_START);
}

// ---- the end of the turn ----

void MakeTurnEnd() {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return;
  const int n = b->unitCount;
  struct After {
    int16_t hp, mp;
    int popup[2];
    int count;
    int mask;
  };
  // At least one element is requested because calloc of zero may return null, which would look
  // like a failed allocation.
  After* after = static_cast<After*>(std::calloc(n ? n : 1, sizeof(After)));
  int16_t* before = static_cast<int16_t*>(std::calloc(n ? 2 * n : 1, sizeof(int16_t)));
  if (!after || !before) {
    std::free(after);
    std::free(before);
    return;
  }
  bool anyPopup = false;
  auto record = [&](int i, int value, int maskBit) {
    After& a = after[i];
    if (a.count < 2) a.popup[a.count++] = value;
    a.mask |= maskBit;
    anyPopup = true;
  };
  int16_t defeated[BATTLE_MAX_UNITS];
  int nDefeated = 0;
  // Worked on the live units, then put back: the values reach the units and panels through the
  // commit commands, between the waits that frame the popups.
  for (int i = 0; i < n; ++i) {
    BattleUnit* u = &b->units[i];
    before[2 * i] = u->hp;
    before[2 * i + 1] = u->mp;
    if (!UnitIsAlive(u, FALSE)) continue;
    int hpAmount = 0, mpAmount = 0;
    GetRegeneration(u, &hpAmount, &mpAmount);
    // Poison blocks HP and MP regeneration, but not the gain from charge below.
    if (!(u->status & STATUS_POISON)) {
      // A negative amount would lower HP without a defeat.
      if (hpAmount > 0 && u->hp < u->maxHp) {
        // With maxHp 400 and an amount of 10 the gain is 50; from 380 HP it is cut to 400 and
        // recorded as 20. MP uses the same form with a divisor of 100.
        const int hp = std::min<int>(u->hp + u->maxHp * hpAmount / 80, u->maxHp);
        if (hp > u->hp) {
          record(i, hp - u->hp, 0x1);
          u->hp = (int16_t)hp;
        }
      }
      if (mpAmount > 0 && u->mp < u->maxMp) {
        const int mp = std::min<int>(u->mp + u->maxMp * mpAmount / 100, u->maxMp);
        if (mp > u->mp) {
          record(i, mp - u->mp, 0x2);
          u->mp = (int16_t)mp;
        }
      }
    }
    if (u->charge > 0) {
      const int g = (int)UnitGuts(u);
      // With guts 50 and charge 30 the divisor is 150 and the gain 10. The gain is at least 1 but
      // never more than the missing MP, and it is not recorded, so by itself it causes no popup.
      const int divisor = std::max((int)(2.0f * UnitGuts(u) + 50.0f), 1);
      const int gain = std::min(std::max(g * u->charge / divisor, 1), u->maxMp - u->mp);
      if (gain > 0) u->mp = (int16_t)(u->mp + gain);
    }
  }
  for (int i = 0; i < n; ++i) {
    BattleUnit* u = &b->units[i];
    if (!UnitIsAlive(u, FALSE) || !(u->status & STATUS_POISON)) continue;
    // Poison takes a fifteenth of maxHp, at least 1 and at most what is left: maxHp 450 loses 30,
    // but a unit with 12 HP loses 12 and drops to 0.
    const int d = std::min<int>(u->hp, std::max(u->maxHp / 15, 1));
    u->hp = (int16_t)(u->hp - d);
    record(i, -d, 0x1);
    if (UnitIsPresent(u) && u->hp < 1 && u->sprite && u->sprite->IsVisible() && nDefeated < BATTLE_MAX_UNITS)
      defeated[nDefeated++] = (int16_t)i;
  }
  // These counts and the list of living units must be taken while the units still hold the
  // worked-out HP; once it is put back, poison defeats would no longer show.
  const bool partyDown = CountFightingUnits(0, TRUE) == 0;
  const bool enemiesDown = CountFightingUnits(1, TRUE) == 0;
  int living[BATTLE_MAX_UNITS], nLiving = 0;
  for (int i = 0; i < b->sideCount[0] && i < n && nLiving < BATTLE_MAX_UNITS; ++i)
    if (!UnitIsSummonSlot(&b->units[i]) && UnitIsAlive(&b->units[i], TRUE)) living[nLiving++] = i;
  for (int i = 0; i < n; ++i) {
    after[i].hp = b->units[i].hp;
    after[i].mp = b->units[i].mp;
    b->units[i].hp = before[2 * i];
    b->units[i].mp = before[2 * i + 1];
  }
  auto commit = [&](bool withPopups) {
    for (int i = 0; i < n; ++i) {
      BattleUnit* u = &b->units[i];
      // Commands carry final values, not differences, and unchanged units get none. The first pass
      // commits silent changes at once, the second those with popups.
      if (after[i].hp == u->hp && after[i].mp == u->mp) continue;
      if ((after[i].count > 0) != withPopups) continue;
      ActionCommand* c = NewActionCommand(ACTION_COMMIT, i, after[i].hp, after[i].mp, u->status,
                                          UnitIsPresent(u) ? after[i].mask : 0);
      (void)c;
    }
  };
  commit(false);
  if (anyPopup) {
    NewWaitCommand(500);
    commit(true);
    NewWaitCommand(1000);
  }
  if (nDefeated) NewDefeatCommand(nDefeated, defeated);
  // Defeat is tested first, so the party loses when both sides fall in the same turn end.
  if (partyDown) NewLoseCommand();
  else if (enemiesDown) NewVictoryCommand(nLiving ? living[Random(nLiving)] : -1);
  std::free(after);
  std::free(before);
}

// ---- helpers of the handlers and performers ----

void StartUnitFade(BattleUnit* u, BOOL in, DWORD ms) {
  if (!u || !u->sprite) return;
  // Index 0 is the fade in and index 1 the fade out; clearing the other one keeps a single
  // direction active.
  u->fadeTime[in ? 0 : 1] = (uint16_t)ms;
  u->fadeElapsed[in ? 0 : 1] = 0;
  u->fadeTime[in ? 1 : 0] = 0;
  u->fadeElapsed[in ? 1 : 0] = 0;
  const char* label = u->sprite->GetAnimName();
  u->sprite->SetBlendMode(label && std::strcmp(label, "FREEZE") == 0 ? SPRITE_BLEND_ADD : SPRITE_BLEND_ALPHA);
  u->sprite->SetAlpha(in ? 0 : 255);
  u->sprite->SetVisible(1);
  u->sprite->SetAnimating(1);
}

// Reports whether the fade is over, and forces it to its final alpha once elapsed reaches the
// limit. Two zero fade times count as done, and a limit of 0 finishes a fade on the spot.
BOOL UnitFadeDone(BattleUnit* u, DWORD elapsed, DWORD limitMs) {
  if (!u || !u->sprite) return TRUE;
  if (!u->fadeTime[0] && !u->fadeTime[1]) return TRUE;
  if (elapsed < limitMs) return FALSE;
  // The updater runs only while the sprite animates; a motion that ended holds the fade.
  const BOOL in = u->fadeTime[0] != 0;
  u->fadeTime[0] = u->fadeTime[1] = u->fadeElapsed[0] = u->fadeElapsed[1] = 0;
  u->sprite->SetAlpha(in ? 255 : 0);
  if (in) u->sprite->SetBlendMode(0);
  return TRUE;
}

void ShowRevivedUnit(BattleUnit* u) {
  BattleObject* b = g_BattleObject;
  if (!u || !b) return;
  if (u->sprite) {
    u->sprite->SetVisible(1);
  } else {
    LoadUnitSprites(CurrentMapInfo());
  }
  UnitSetIdleMotion(u, SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, TRUE);
  // Comes after the idle motion because the fade picks its blend mode from the current animation's
  // name.
  if (!UnitIsPartySide(u)) StartUnitFade(u, TRUE, 500);
}

void SetUnitShadowShown(BattleUnit* u, BOOL shown) {
  BattleObject* b = g_BattleObject;
  if (!u || !u->shadowEntry) return;
  ShadowEntry* e = static_cast<ShadowEntry*>(u->shadowEntry);
  if (b && b->shadowGadget) b->shadowGadget->SetEntry(e, shown, e->shape, nullptr, 1.0f, 1.0f);
  else e->shown = shown;
}

// The proc is compared as well, since a slot that is active with a different proc no longer holds
// the task that was started.
BOOL TaskStillRuns(TaskSlot* task, void* proc) {
  return task && task->active && reinterpret_cast<void*>(task->proc) == proc;
}

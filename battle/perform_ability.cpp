// The perform command: the action record prepared, the performer chosen by the performance type,
// the shared skeleton of motions, hit reactions and voices, the plain action that commits the
// decided results, and the count of an effect's hits.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/perform.h"
#include "battle/screen/screen_group.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/screen/unit_gadgets.h"
#include "battle/stage.h"
#include "core/random.h"
#include "media/sprite.h"

// Turns a perform command into a CurrentAction, plays it and commits its results. PerformAbility
// checks the units, fills the action, hangs it on both the runner and g_CurrentAction, and
// installs a performer as the runner's handler; a handler returns TRUE to be called again. The
// skeleton functions move r->state from casting to action while ended motions are counted in
// r->ends. FinishAbility comes last: it sends off a summon still on stage through SummonExit,
// writes the decided hp, mp and status into the units, frees the action and returns FALSE.
CurrentAction* g_CurrentAction = nullptr;

namespace {

constexpr DWORD kLoop = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;
constexpr DWORD kOnce = SPRITE_VISIBLE | SPRITE_ANIMATING;
// The popup amount that stands for a miss. It is the largest int, so no difference between two
// 16-bit hp values can equal it.
constexpr int kMiss = 0x7FFFFFFF;
// A motion waited on longer than this never reports its end.
constexpr DWORD kMotionLimit = 4000;

// Decides whether fallen units may take part: PerformAbility then asks for presence instead of
// life, and fallen units are admitted to the reaction list.
bool Revives(const AbilityRecord* r) {
  return (r->kind == ITEM_KIND_ATTACK || r->kind == ITEM_KIND_RECOVERY) && (r->bitsB & STATUS_DOWN);
}

bool Listed(BattleUnit* const* list, int n, const BattleUnit* u) {
  for (int i = 0; i < n; ++i)
    if (list[i] == u) return true;
  return false;
}

// The level number of a motion label; race 6 numbers its motions its own way.
int MotionNumber(const CurrentAction* a, const BattleUnit* u) {
  // Levels 3, 4 and 6 become 4, 6 and 4 for race 6, the rest of the table maps to itself, and a
  // level outside 0 to 11 is used unchanged so the table is never read out of bounds.
  static const int kRace6[12] = {0, 1, 2, 4, 6, 5, 4, 7, 8, 9, 10, 11};
  const int n = a->level;
  if (u && u->raceId == 6 && n >= 0 && n < 12) return kRace6[n];
  return n;
}

// Declared ahead because SummonExit and FinishAbility hand the runner to each other.
BOOL SummonExit(PerformRunner* r, ActionCommand* c);

}  // namespace

// Record slots are floats, so NaN and infinity are refused first and the range is tested on the
// double, before a cast that would be undefined for values an int cannot hold. With the range 100
// to 120, 120.9 truncates to 120 and passes, while 121.0 gives the fallback.
int SlotInt(float value, int lo, int hi, int fallback) {
  if (!std::isfinite(value)) return fallback;
  const double t = std::trunc((double)value);
  if (t < lo || t > hi) return fallback;
  return (int)t;
}

// The search runs to the end, so the last entry wins when a unit is listed more than once. Null
// means the unit has no result in this action.
ActionResult* ActionEntryOf(CurrentAction* a, const BattleUnit* u) {
  ActionResult* found = nullptr;
  for (int i = 0; i < a->resultCount; ++i)
    if (a->results[i].unit == u) found = &a->results[i];
  return found;
}

Performer PerformerOfType(int type) {
  switch (type) {
    case 0: return PerformSpecial;
    case 1: return PerformRepeated;
    case 2: case 4: case 9: return PerformEffect;
    case 3: return PerformMagicSprite;
    case 5: return PerformVolley;
    case 6: return PerformSmoke;
    case 8: return PerformSummon;
    default: return PerformPlain;
  }
}

// The results are borrowed from the command and are not freed here. The global is cleared only
// when it still points to this action, so freeing an old one cannot drop a newer one.
void FreeCurrentAction(CurrentAction* a) {
  if (!a) return;
  std::free(a->acting);
  std::free(a->others);
  std::free(a->scratch);
  if (g_CurrentAction == a) g_CurrentAction = nullptr;
  std::free(a);
}

// The arguments are actor, partner, target, record id, level, item flag and result count; a
// negative partner or target means none. FALSE before the action is built means nothing was
// changed on the units, and afterwards the return value is that of the first handler call.
BOOL PerformAbility(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  const BOOL isItem = c->args[5] != 0;
  AbilityRecord* record = FindItemOrAbility(c->args[3], isItem);
  if (!b || !record || !c->results || c->args[6] <= 0) return FALSE;
  int actor = c->args[0], partner = c->args[1], target = c->args[2];
  // With a partner, the higher unit index always becomes the actor, whichever order the command
  // gives. Actor 0 with partner 2 turns into actor 2 with partner 0.
  if (partner >= 0 && actor < partner) std::swap(actor, partner);
  BattleUnit* a = GetBattleUnit(actor);
  BattleUnit* p = partner >= 0 ? GetBattleUnit(partner) : nullptr;
  BattleUnit* t = target >= 0 ? GetBattleUnit(target) : nullptr;
  if (!a || (partner >= 0 && !p) || (target >= 0 && !t)) return FALSE;
  if (Revives(record)) {
    if (!UnitIsPresent(a) || (p && !UnitIsPresent(p)) || (t && !UnitIsPresent(t))) return FALSE;
  } else if ((t && !UnitIsAlive(t, TRUE)) || !UnitCanAct(a, TRUE, 0) || (p && !UnitCanAct(p, TRUE, 0))) {
    return FALSE;
  }
  const int actingSide = UnitSide(a);
  int targetSide = t ? UnitSide(t) : actingSide;
  // This bit flips the side between 0 and 1, also when a target was named; the flipped side then
  // counts for the living check below.
  if (record->targetKind & 0x100) targetSide = 1 - targetSide;
  if (!t) {
    if (targetSide == actingSide) {
      t = a;
    } else {
      // The first living unit of the side stands in for a missing target. If none lives, the
      // side's first slot is taken and the living count below turns the command down.
      BattleUnit* first = b->sideStart[targetSide];
      for (int i = 0; i < b->sideCount[targetSide]; ++i)
        if (UnitIsAlive(&b->sideStart[targetSide][i], TRUE)) {
          first = &b->sideStart[targetSide][i];
          break;
        }
      t = first;
    }
  }
  if (CountLivingUnits(actingSide, TRUE) == 0 || CountLivingUnits(targetSide, TRUE) == 0) return FALSE;

  CurrentAction* x = static_cast<CurrentAction*>(std::calloc(1, sizeof(CurrentAction)));
  if (!x) return FALSE;
  const int n = b->unitCount;
  // At least one element is requested because calloc may return null for a size of zero, which
  // would be taken for a failed allocation.
  x->acting = static_cast<BattleUnit**>(std::calloc(n ? n : 1, sizeof(BattleUnit*)));
  x->others = static_cast<BattleUnit**>(std::calloc(n ? n : 1, sizeof(BattleUnit*)));
  if (!x->acting || !x->others) {
    FreeCurrentAction(x);
    return FALSE;
  }
  x->runner = r;
  x->command = c;
  x->record = record;
  x->results = c->results;
  x->resultCount = c->args[6];
  x->level = c->args[4];
  x->phase = 2;
  x->motionA = record->motionA;
  x->motionB = record->motionB;
  x->userCount = p ? 2 : 1;
  // Data left by an earlier command must go before the pointer is overwritten, or it would be
  // lost.
  if (r->data) FreeRunnerCommand(r, FALSE);
  r->data = x;
  g_CurrentAction = x;

  // Joining stops the unit's own motion so the action can drive the sprite, and stores the race's
  // sprite in the user field, which the dual effects later compare to find doubles. The actor and
  // partner turn up again in the side loop, where the list check skips them.
  auto join = [&](BattleUnit* u) {
    if (!u || !u->sprite || !UnitIsAlive(u, TRUE) || Listed(x->acting, x->actingCount, u)) return;
    UnitStopMotion(u);
    u->sprite->user = (DWORD_PTR)(u->race ? u->race->sprite : 0);
    x->acting[x->actingCount++] = u;
  };
  // The order matters: the users must stand at the front, since other code takes acting[0] for the
  // actor and the first userCount entries for the performing units.
  join(a);
  join(p);
  for (int i = 0; i < b->sideCount[actingSide]; ++i) join(&b->sideStart[actingSide][i]);
  // The actor fails to join when it has no sprite or is down, as can happen with a reviving
  // ability. Phase -1 tells FinishAbility to leave out the return to idle motions.
  if (x->actingCount == 0 || x->acting[0] != a) {
    // The actor cannot be shown: nothing plays, the results are committed.
    x->phase = -1;
    r->handler = FinishAbility;
    return FinishAbility(r, c);
  }
  const bool drain = record->kind == ITEM_KIND_DRAIN;
  // Picks who reacts. A drain also carries results for units on the user's own side; these are
  // committed in the end but get no reaction.
  auto show = [&](BattleUnit* u) {
    if (!u || !UnitIsPresent(u) || Listed(x->others, x->otherCount, u)) return;
    if (!Revives(record) && !UnitIsAlive(u, TRUE)) return;
    if (drain && !UnitIsFoeOf(u, x->acting[0])) return;
    x->others[x->otherCount++] = u;
  };
  // The chosen target goes in first, so it heads the list; the second pass skips it as already
  // listed.
  for (int i = 0; i < x->resultCount; ++i)
    if (x->results[i].unit == t) show(t);
  for (int i = 0; i < x->resultCount; ++i) show(x->results[i].unit);
  // Items take their motions from the item record 100 plus the actor's race, so race 6 looks up
  // 106. Enemies, and races without such a record, keep -1, which rules out the ARIA and CAST
  // labels.
  if (isItem) {
    x->motionA = x->motionB = -1;
    if (UnitIsPartySide(x->acting[0]))
      if (const ItemRecord* motions = FindItemOrAbility(100 + x->acting[0]->raceId, TRUE)) {
        x->motionA = motions->motionA;
        x->motionB = motions->motionB;
      }
  }
  // The performer is looked up once and kept in the record, so later uses of the same ability skip
  // the type switch.
  Performer performer = reinterpret_cast<Performer>(record->performer);
  if (!performer) {
    performer = PerformerOfType(record->performType);
    record->performer = reinterpret_cast<void*>(performer);
  }
  // The handler and a clean state must be set before the call, because the performer starts in
  // this same frame and may already replace the handler.
  r->handler = performer;
  r->state = 0;
  r->elapsed = 0;
  return performer(r, c);
}

// Tries the allowed labels in the order ARIA, CAST, ATTACK or MISS, and moves on when the sprite
// lacks one. Only the failed flag tells success: -1 is also returned for an attack that plays.
// When nothing fits, the unit stands and failed is set, so the caller does not wait for an end.
int PlayActionMotion(CurrentAction* a, const AbilityRecord*, BOOL aria, BOOL cast, BOOL attack, BOOL* failed,
                     int actingIndex) {
  if (failed) *failed = 0;
  BattleUnit* u = actingIndex >= 0 && actingIndex < a->actingCount ? a->acting[actingIndex] : nullptr;
  if (!u || !u->sprite) {
    if (failed) *failed = 1;
    return -1;
  }
  ISprite* s = u->sprite;
  const int n = MotionNumber(a, u);
  char label[16];
  if (aria && a->motionA >= 0) {
    std::snprintf(label, sizeof label, "ARIA%d", n);
    // A motion value of 0 plays the label once, a positive one loops it, and a negative one has
    // already skipped the label.
    if (s->SetAnimation(label, a->motionA ? kLoop : kOnce, 0)) return a->motionA;
  }
  if (cast && a->motionB >= 0) {
    std::snprintf(label, sizeof label, "CAST%d", n);
    if (s->SetAnimation(label, a->motionB ? kLoop : kOnce, 0)) return a->motionB;
  }
  if (attack) {
    // The first result alone chooses between MISS and ATTACK, even when several units are hit.
    const bool missed = a->resultCount > 0 && a->results[0].outcome < OUTCOME_HIT;
    std::snprintf(label, sizeof label, missed ? "MISS%d" : "ATTACK%d", n);
    if (s->SetAnimation(label, kOnce, 0) || s->SetAnimation("ATTACK1", kOnce, 0)) return -1;
  }
  s->SetAnimation("STAND", kLoop, 0);
  if (failed) *failed = 1;
  return -1;
}

// Mode 0 lets the actor speak, mode 2 a random voiced user, and other modes a random voiced unit
// among those acted on. For the last, filter 1 keeps outcomes below a hit, filter 2 keeps hits and
// above, and a nonzero status mask keeps units having one of its bits.
BOOL PlayActionVoice(CurrentAction* a, int mode, int kind, int outcomeFilter, uint16_t statusMask) {
  int pick[BATTLE_MAX_UNITS], n = 0;
  if (mode == 0) {
    return a->actingCount > 0 && a->acting[0]->voiced && PlayUnitVoice(a->acting[0]->index, kind, -1);
  }
  if (mode == 2) {
    for (int i = 0; i < a->userCount && i < a->actingCount; ++i)
      if (a->acting[i]->voiced) pick[n++] = a->acting[i]->index;
  } else {
    for (int i = 0; i < a->otherCount && n < BATTLE_MAX_UNITS; ++i) {
      BattleUnit* u = a->others[i];
      const ActionResult* e = ActionEntryOf(a, u);
      if (!u->voiced || !e) continue;
      if (outcomeFilter == 1 && e->outcome >= OUTCOME_HIT) continue;
      if (outcomeFilter == 2 && e->outcome < OUTCOME_HIT) continue;
      if (statusMask && !(u->status & statusMask)) continue;
      pick[n++] = u->index;
    }
  }
  // The count is tested first, so Random is not asked to pick from an empty list.
  return n > 0 && PlayUnitVoice(pick[Random(n)], kind, -1);
}

BOOL PlayStartVoice(CurrentAction* a) {
  const UnitCommand& uc = a->command->payload.command;
  int kind;
  switch (uc.kind) {
    // The last digit of the id selects the line: id 203 gives 3 + 25 = 28.
    case COMMAND_TECHNIQUE: kind = a->record->id % 10 + 25; break;
    case COMMAND_DUAL: kind = 34; break;
    case COMMAND_ITEM: kind = 9; break;
    default: kind = a->resultCount > 0 && a->results[0].chain ? 25 : 24; break;
  }
  return PlayActionVoice(a, 2, kind, -1, 0);
}

// Index -1 lets each listed unit react, any other value only the unit with that index. hitEvents
// counts the calls, which is how performers know whether a reaction has been shown.
void ShowHitReactions(CurrentAction* a, int index) {
  const AbilityRecord* rec = a->record;
  int hitKind = 0;
  switch (rec->id) {
    // The kind alternates with each call: 11 on even events, 12 on odd ones.
    case 12: hitKind = 11 + (a->hitEvents & 1); break;
    case 51: case 104: case 181: case 211: hitKind = 1; break;
    case 52: case 61: hitKind = 10; break;
    case 56: hitKind = g_BattleObject && g_BattleObject->realTime3D ? 13 : 0; break;
    case 500: case 510: case 520: case 531: case 541: hitKind = -2; break;
    default: break;
  }
  if (rec->performType == 4) hitKind = -2;
  if (rec->performType == 1 || rec->performType == 5) {
    // For these two types a first slot from 100 to 120 replaces the kind chosen above; anything
    // else reads as 0 and leaves it.
    const int id = SlotInt(rec->slots[0], 100, 120, 0);
    if (id) hitKind = id;
  }
  bool missed = false, hit = false;
  int missedVoiced[BATTLE_MAX_UNITS], nMissed = 0;
  for (int i = 0; i < a->otherCount; ++i) {
    BattleUnit* u = a->others[i];
    if (index >= 0 && u->index != index) continue;
    const ActionResult* e = ActionEntryOf(a, u);
    if (!e) continue;
    if (e->outcome == OUTCOME_NO_EFFECT || e->outcome == OUTCOME_MISS) {
      UnitHitReaction(u, 0, 1200, -1);
      missed = true;
      if (u->voiced && nMissed < BATTLE_MAX_UNITS) missedVoiced[nMissed++] = u->index;
    } else if (e->outcome == OUTCOME_HIT) {
      UnitHitReaction(u, 1 + a->repeat, 1200, hitKind);
      hit = true;
    }
  }
  // Voices belong to the first event only, so a repeated attack does not speak on each hit. A
  // voiced unit that was missed speaks first, otherwise the actor comments on the miss, and the
  // hit line is used only if neither was said.
  if (a->hitEvents == 0) {
    bool said = false;
    if (missed) {
      if (nMissed) said = PlayUnitVoice(missedVoiced[Random(nMissed)], 10, -1);
      else said = PlayActionVoice(a, 0, 13, -1, 0);
    }
    if (hit && !said) PlayActionVoice(a, 1, 11, 2, 0);
  }
  a->hitEvents += 1;
}

// The callbacks carry the runner pointer, so they are removed between steps; an end arriving late
// would otherwise count towards the next wait.
void ClearUserCallbacks(CurrentAction* a) {
  for (int i = 0; i < a->actingCount; ++i) {
    ISprite* s = a->acting[i]->sprite;
    if (!s) continue;
    s->SetEndCallback(nullptr, 0);
    s->SetEventCallback(nullptr, 0);
  }
}

// TRUE means still waiting. State 0 starts the motions, 100 waits, and FALSE leaves state 1 for
// SkeletonAction. If no motion started, waiting is 0 and the function passes straight through in
// the same frame.
BOOL SkeletonCasting(PerformRunner* r, CurrentAction* a) {
  if (r->state == 0) {
    BattleUnit* first = a->acting[0];
    CamAimAt(0, first->position.x, first->position.y, first->position.z, 220);
    PlayStartVoice(a);
    r->ends = 0;
    int waiting = 0;
    for (int i = 0; i < a->userCount && i < a->actingCount; ++i) {
      BOOL failed = 0;
      PlayActionMotion(a, a->record, TRUE, FALSE, FALSE, &failed, i);
      if (failed) continue;
      a->acting[i]->sprite->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
      ++waiting;
    }
    a->waiting = waiting;
    r->elapsed = 0;
    r->state = 100;  // waiting for the casting motions
  }
  if (r->ends < a->waiting && r->elapsed < kMotionLimit) return TRUE;
  ClearUserCallbacks(a);
  r->state = 1;
  return FALSE;
}

// Expects state 1 from SkeletonCasting, waits in state 2 and leaves 3. The other users play along,
// but only the actor's end and events are followed.
BOOL SkeletonAction(PerformRunner* r, CurrentAction* a, BOOL aria, BOOL cast, void* eventProc) {
  if (r->state == 1) {
    r->ends = 0;
    BOOL failed = 0;
    PlayActionMotion(a, a->record, aria, cast, TRUE, &failed, 0);
    if (!failed) {
      ISprite* s = a->acting[0]->sprite;
      s->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
      if (eventProc) s->SetEventCallback(reinterpret_cast<SpriteEventProc>(eventProc), reinterpret_cast<DWORD_PTR>(r));
    }
    for (int i = 1; i < a->userCount && i < a->actingCount; ++i) PlayActionMotion(a, a->record, aria, cast, TRUE, nullptr, i);
    a->waiting = failed ? 0 : 1;
    r->elapsed = 0;
    r->state = 2;
  }
  if (r->ends < a->waiting && r->elapsed < kMotionLimit) return TRUE;
  ClearUserCallbacks(a);
  r->state = 3;
  return FALSE;
}

BOOL PerformPlain(PerformRunner* r, ActionCommand* c) {
  CurrentAction* a = static_cast<CurrentAction*>(r->data);
  if (r->state == 0 || r->state == 100) {
    if (SkeletonCasting(r, a)) return TRUE;
  }
  if (r->state == 1 || r->state == 2) {
    if (SkeletonAction(r, a, FALSE, TRUE, nullptr)) return TRUE;
  }
  // A performer's event may have shown the reactions already; they are shown here only if none has
  // been.
  if (a->hitEvents == 0) ShowHitReactions(a, -1);
  ClearUserCallbacks(a);
  r->handler = FinishAbility;
  return FinishAbility(r, c);
}

// ---- the plain action ----

namespace {

BOOL SummonExit(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  BattleUnit* s = GetSummonSlot();
  if (!s || !s->sprite) {
    r->handler = FinishAbility;
    return FinishAbility(r, c);
  }
  // State 200 marks the wait, so any other state means the first call. The performers leave
  // differing values in r->state, which is why it is not tested against 0.
  if (r->state != 200) {
    for (int i = 0; i < b->unitCount; ++i)
      if (b->units[i].raceId == 2) UnitSetIdleMotion(&b->units[i], kLoop, FALSE);
    r->ends = 0;
    r->elapsed = 0;
    if (s->sprite->SetAnimation("FADEOUT", kOnce, 0)) {
      s->sprite->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
    } else {
      StartUnitFade(s, FALSE, 500);
      // A negative count selects the fade test below, limited to 900 ms, instead of the wait for
      // the animation's end.
      r->ends = -1;  // waiting on the fade
    }
    const AbilityRecord* own = s->race ? FindItemOrAbility(std::abs(s->race->attacks[2]), FALSE) : nullptr;
    if (!own || own->kind != ITEM_KIND_RECOVERY) PlayBattleSe("b26b");
    r->state = 200;
    return TRUE;
  }
  if (r->ends < 0 ? !UnitFadeDone(s, r->elapsed, 900) : r->ends < 1 && r->elapsed < kMotionLimit) return TRUE;
  s->sprite->SetEndCallback(nullptr, 0);
  // The shadow entry is taken out and its pointer cleared before the sprite goes, and then the
  // slot is marked empty by hp and presence.
  if (b->shadowGadget && s->shadowEntry) b->shadowGadget->RemoveEntry(static_cast<ShadowEntry*>(s->shadowEntry));
  s->shadowEntry = nullptr;
  UnitStopMotion(s);
  UnitHideAilments(s);
  ScreenGroup_FreeSprite(&s->sprite);
  s->hp = 0;
  s->present = 0;
  s->race = g_SummonRace;
  if (g_SummonRace) g_SummonRace->id = SUMMON_RACE_ID;
  // FinishAbility checks for 201 and does not send the runner back here.
  r->state = 201;  // the summon is gone; the plain action follows
  r->handler = FinishAbility;
  return FinishAbility(r, c);
}

// Must run before the results are written, because the amount is the unit's present value minus
// the decided one. Going from 120 to 90 hp shows 30 and from 90 to 120 shows -30; with hp
// unchanged the mp difference is used.
void PopupFor(BattleUnit* u, const ActionResult& e, const AbilityRecord* rec) {
  if (!UnitIsPresent(u)) return;
  const int hp = e.hp > 0 ? e.hp : 0;
  const bool changed = u->hp != hp || u->mp != e.mp || u->status != e.status;
  // An attack record without an amount, or a result with negative hp, shows no number; it shows a
  // miss only if hp, mp and status all stay the same.
  const bool quiet = (rec->kind == ITEM_KIND_ATTACK && rec->amount == 0 && !(rec->bitsA & 0x1)) || e.hp < 0;
  if (quiet) {
    if (!changed) ShowUnitPopups(u, kMiss, 0, 1, -1, -1);
    return;
  }
  if (e.outcome == OUTCOME_NO_EFFECT || e.outcome == OUTCOME_MISS) {
    ShowUnitPopups(u, kMiss, 0, 1, -1, -1);
  } else if (e.outcome >= OUTCOME_HIT) {
    const int dHp = u->hp - hp;
    ShowUnitPopups(u, dHp != 0 ? dHp : u->mp - e.mp, 0, 1, -1, -1);
  }
}

}  // namespace

BOOL FinishAbility(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  CurrentAction* a = static_cast<CurrentAction*>(r->data);
  if (!b || !a) return FALSE;
  BattleUnit* summon = GetSummonSlot();
  if (summon && summon->sprite && r->state != 201) {
    r->handler = SummonExit;
    return SummonExit(r, c);
  }
  for (int i = 0; i < a->resultCount; ++i) {
    ActionResult& e = a->results[i];
    BattleUnit* u = e.unit;
    if (!u) continue;
    PopupFor(u, e, a->record);
    const int hp = e.hp > 0 ? e.hp : 0;
    // Read before hp is overwritten, since the old value is needed to see the change from down to
    // living.
    const bool revived = u->hp <= 0 && hp > 0;
    u->hp = (int16_t)hp;
    u->mp = e.mp;
    u->status = e.status;
    if (revived && UnitIsPresent(u)) ShowRevivedUnit(u);
    if (u->statusPanel) u->statusPanel->SetValues(u->hp, u->mp);
    UnitShowAilments(u);
    // A threshold of -1 queues the label life0 and any other value its own number, so 50 queues
    // life50. Clearing it keeps the same entry from queuing twice.
    if (e.threshold) {
      char label[16];
      std::snprintf(label, sizeof label, "life%d", e.threshold == -1 ? 0 : e.threshold);
      QueueBattleScript("", label, nullptr, 0, u->raceId);
      e.threshold = 0;
    }
  }
  // Phase is read before the action is freed, and the callbacks are cleared while its unit list
  // still exists.
  const bool shown = a->phase != -1;
  ClearUserCallbacks(a);
  FreeCurrentAction(a);
  r->data = nullptr;
  if (shown) {
    // Every unit with a sprite is covered, not just those in the action, as effects may have faded
    // or taken over the others.
    for (int i = 0; i < b->unitCount; ++i) {
      BattleUnit* u = &b->units[i];
      if (!u->sprite) continue;
      if (!u->motion) UnitSetIdleMotion(u, kLoop, FALSE);
      u->sprite->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(u));
      // A fallen enemy stays present without its shadow.
      if (UnitIsAlive(u, TRUE) && u->shadowEntry && !static_cast<ShadowEntry*>(u->shadowEntry)->shown) {
        SetUnitShadowShown(u, TRUE);
        u->shadowFadeTime[0] = 500;
        u->shadowFadeElapsed[0] = 0;
      }
    }
  }
  return FALSE;
}

// ---- hits of a technique effect ----

void ApplyEffectHit() {
  BattleObject* b = g_BattleObject;
  CurrentAction* a = g_CurrentAction;
  if (!b || !a || a->actingCount == 0) return;
  // The hit counter runs only across the members of an element chain.
  if (!a->acting[0]->chainMember) return;
  // Each unit acted on gains one hit, but the display shows only the highest counter: units at 2
  // and 4 become 3 and 5, and 5 is shown.
  int highest = 0;
  for (int i = 0; i < a->otherCount; ++i) {
    BattleUnit* u = a->others[i];
    u->hitCounter += 1;
    if (u->hitCounter > highest) highest = u->hitCounter;
  }
  ClearHitUnits();
  for (int i = 0; i < a->actingCount && i < HIT_UNIT_SLOTS; ++i) g_HitUnits[i] = a->acting[i];
  if (highest > 0) b->hitDisplay.AddNumber(highest, a->acting[0]->chainMember);
}

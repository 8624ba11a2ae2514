// The performer of the technique effects (performance types 2, 4 and 9): the effect table's
// starters and the direct effects called with the action's sprites, the wait on the running
// effect, and the plain action whenever no effect starts.
#include <cstdlib>
#include <new>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/perform.h"
#include "battle/screen/unit_gadgets.h"
#include "battle/stage.h"
#include "media/sprite.h"

namespace {

// Plays up to three table effects for one action as a state machine in r->state, working on the
// action and lists that PerformAbility prepared. Types 4 and 9 first play casting and action
// motions, while type 2 goes straight to the lists. BuildLists then gathers target and caster
// sprites into the scratch block, StartEffect launches the slot's effect, and the watch state
// polls it until it stops. Every way out leads through FinishAbility, so the results are committed
// even if no effect starts.
constexpr DWORD kOnce = SPRITE_VISIBLE | SPRITE_ANIMATING;
constexpr DWORD kLoop = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;
// Target-list records and the direct effects hold 16 positions.
constexpr int kEffectUnits = 16;
constexpr DWORD kMotionLimit = 4000;

enum State : int32_t {
  kSetUp = 0,
  kAction = 1,
  kLists = 2,
  kStart = 3,
  kSettle = 4,
  kWatch = 5,
  kCasting = 10,
};

// One block holds both lists. It is allocated with room for two sprites per battle unit beyond the
// declared one, enough for each unit to be listed once as target and once as caster.
struct EffectScratch {
  int32_t flag;
  int32_t nCasters;
  int32_t nTargets;
  int32_t effects;     // effects shown
  uint32_t effectMs;   // since the current effect started
  ISprite* sprites[1];  // the targets, then the casters right behind them
};

EffectScratch* Scratch(CurrentAction* a) { return static_cast<EffectScratch*>(a->scratch); }

bool ValidId(int id) { return (id >= 1 && id <= 21) || (id >= 100 && id <= 120) || (id >= 200 && id <= 203); }

// Returns 0 for a slot outside 0 to 2, an unreadable value or an id in a gap such as 22 to 99;
// callers take 0 as no effect.
int SlotId(const CurrentAction* a, int slot) {
  if (slot < 0 || slot > 2) return 0;
  const int id = SlotInt(a->record->slots[slot], 0, 203, 0);
  return ValidId(id) ? id : 0;
}

// The direction effect 200's domes and rings turn along: towards the enemy side from the party.
Vec3 Effect200Side(const BattleUnit* actor) {
  return Vec3(UnitIsPartySide(actor) ? 1.0f : -1.0f, 0.0f, 0.0f);
}

bool SpriteListed(ISprite* const* list, int n, const ISprite* s) {
  for (int i = 0; i < n; ++i)
    if (list[i] == s) return true;
  return false;
}

// Targets are filled first because the casters are placed right behind them. Only type 2 uses
// casters, so other types leave the count at 0.
void BuildLists(CurrentAction* a) {
  EffectScratch* s = Scratch(a);
  const int type = a->record->performType;
  const bool drain = a->record->kind == ITEM_KIND_DRAIN;
  BattleUnit* first = a->acting[0];
  s->nTargets = s->nCasters = 0;
  for (int i = 0; i < a->resultCount; ++i) {
    ActionResult& e = a->results[i];
    BattleUnit* u = e.unit;
    // This changes the action's own results, so the later reactions and the commit see the
    // replaced outcome too.
    if (type != 2 && e.outcome == OUTCOME_SPECIAL) e.outcome = OUTCOME_DEFEATED;
    // Type 2 takes positive outcomes only, the others any nonzero one, which includes negative
    // values.
    const bool reached = type == 2 ? e.outcome > 0 : e.outcome != 0;
    if (!u || !u->sprite || !reached || (drain && !UnitIsFoeOf(u, first))) continue;
    if (!SpriteListed(s->sprites, s->nTargets, u->sprite)) s->sprites[s->nTargets++] = u->sprite;
  }
  if (type != 2) return;
  // This pointer depends on nTargets and has to be taken again whenever a target is added.
  ISprite** casters = s->sprites + s->nTargets;
  const bool dual = a->command->payload.command.kind == COMMAND_DUAL;
  for (int i = 0; i < (dual ? a->userCount : 1) && i < a->actingCount; ++i) casters[s->nCasters++] = a->acting[i]->sprite;
  if (!dual) return;
  // The rest of the users' side joins, one sprite per character.
  const bool party = UnitIsPartySide(first);
  for (int i = a->userCount; i < a->actingCount; ++i) {
    ISprite* sp = a->acting[i]->sprite;
    bool same = false;
    // The user field holds the race's sprite set when the unit joined the action, so two units of
    // the same race count as one character here.
    for (int k = 0; k < s->nCasters && !same; ++k) same = casters[k]->user == sp->user;
    for (int k = 0; k < s->nTargets && !same; ++k) same = s->sprites[k]->user == sp->user;
    if (same) continue;
    if (party) {
      casters[s->nCasters++] = sp;
    } else {
      // Targets grow into the casters' room: move the casters up by one.
      for (int k = s->nCasters; k > 0; --k) casters[k] = casters[k - 1];
      s->sprites[s->nTargets++] = sp;
      casters = s->sprites + s->nTargets;
    }
  }
}

// Returns null when the table has no starter, the starter declines or there is no target; the
// caller then commits the results at once. Ids 1 to 21 may run without targets, the other ranges
// need at least one.
TaskSlot* StartEffect(CurrentAction* a, int id) {
  BattleObject* b = g_BattleObject;
  EffectScratch* s = Scratch(a);
  ISprite** targets = s->sprites;
  const int n = s->nTargets;
  const int capped = n < kEffectUnits ? n : kEffectUnits;
  SetCamEaseTime(220);
  if (id >= 1 && id <= 21) {
    // Setting the goals to the present camera values stops any movement still under way before the
    // effect takes over.
    if (!b->realTime3D) {
      g_BattleLookAtGoal = g_BattleLookAt;
      g_BattleCamYawGoal = g_BattleCamYaw;
      g_BattleCamPitchGoal = g_BattleCamPitch;
      g_BattleCamDistanceGoal = g_BattleCamDistance;
    }
    const TechStart6 start = g_TechniqueEffectTable[id - 1].six;
    const int pair = a->command->payload.command.kind == COMMAND_DUAL ? 0x10000 : 0;
    TaskSlot* task = start ? start(targets, n, 0, targets + n, s->nCasters, pair) : nullptr;
    // The units fade and their ailment marks vanish only once the effect has really started;
    // otherwise nothing would bring them back.
    if (task && !b->realTime3D)
      for (int i = 0; i < b->unitCount; ++i) {
        StartUnitFade(&b->units[i], TRUE, 500);
        UnitHideAilments(&b->units[i]);
      }
    return task;
  }
  if (id >= 100 && id <= 120) {
    if (n < 1) return nullptr;
    // The two-argument starters follow the first 21 entries: id 100 reads index 21 and id 120
    // reads index 41.
    const TechStart2 start = g_TechniqueEffectTable[21 + id - 100].two;
    TaskSlot* task = start ? start(targets, capped) : nullptr;
    Vec3 p;
    targets[0]->GetPosition(&p);
    if (task) CamAimAt(0, p.x, p.y, p.z, 220);
    return task;
  }
  if (n < 1) return nullptr;
  Vec3 p;
  targets[0]->GetPosition(&p);
  switch (id) {
    case 200: return Tech200_Start(targets, capped, Effect200Side(a->acting[0]));
    case 201: return Tech201_Start(targets, capped, a->acting[0]->sprite);
    case 202: {
      TaskSlot* task = TechIceWallUnit_Start(targets[0]);
      if (task) CamAimAt(0, p.x, p.y + 2.2f, p.z, 220);
      return task;
    }
    case 203: {
      TaskSlot* task = TechUnitRing_Start(targets[0]);
      if (task) CamAimAt(0, p.x, p.y, p.z, 220);
      return task;
    }
    default: return nullptr;
  }
}

void RaceSounds(CurrentAction* a) {
  const BattleUnit* u = a->acting[0];
  switch (u->raceId) {
    case 34: PlayBattleSe("se086"); break;
    case 65: PlayUnitVoice(u->index, 26, -1); break;
    case 66: PlayUnitVoice(u->index, a->record->id > 659 ? 26 : 24, -1); break;
    case 67: case 68: PlayUnitVoice(u->index, 24, -1); break;
    default: break;
  }
}

// Hit targets keep their damage pose while the effect's hits show.
void HoldHitPoses(CurrentAction* a) {
  BattleObject* b = g_BattleObject;
  for (int i = 0; i < a->otherCount; ++i) {
    BattleUnit* u = a->others[i];
    const ActionResult* e = ActionEntryOf(a, u);
    // This runs every frame of the watch, so units that already have a motion are passed over
    // instead of getting another gadget.
    if (!e || e->outcome != OUTCOME_HIT || u->motion || !u->sprite) continue;
    UnitSetDamageMotion(u, kOnce, 1, FALSE);
    IMotionGadget* m = new (std::nothrow) IMotionGadget;
    // The gadget belongs to the battle's list once added; if attaching or adding fails it is
    // destroyed here.
    if (m && (!m->Attach(u, 1200) || b->gadgets.Add(m, -1) < 0)) m->Destroy();
  }
}

void ShowType4Hits(CurrentAction* a) {
  const bool recovery = a->record->kind == ITEM_KIND_RECOVERY;
  // Everything above a miss is made uniform, because ShowHitReactions answers only to an exact hit
  // and would ignore a defeat or another special outcome.
  for (int i = 0; i < a->resultCount; ++i)
    if (a->results[i].outcome > OUTCOME_MISS) a->results[i].outcome = recovery ? 4 : OUTCOME_HIT;
  if (recovery) {
    PlayActionVoice(a, 1, 15, 2, a->record->bitsB);
    // Recovery skips ShowHitReactions, so the event is counted by hand; without it the watch state
    // would come back here each frame.
    a->hitEvents += 1;
  } else {
    ShowHitReactions(a, -1);
  }
}

BOOL Finish(PerformRunner* r, ActionCommand* c) {
  r->handler = FinishAbility;
  return FinishAbility(r, c);
}

}  // namespace

// The loop lets a state pass to the next within one frame through continue, while returning TRUE
// waits for the next frame.
BOOL PerformEffect(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  CurrentAction* a = static_cast<CurrentAction*>(r->data);
  const int type = a->record->performType;
  for (;;) {
    switch (r->state) {
      case kSetUp: {
        if (!SlotId(a, 0)) return Finish(r, c);
        const size_t n = (size_t)(b->unitCount > 0 ? b->unitCount : 1);
        // The scratch block hangs on the action and is freed with it by FreeCurrentAction.
        a->scratch = std::calloc(1, sizeof(EffectScratch) + sizeof(ISprite*) * 2 * n);
        if (!a->scratch) return Finish(r, c);
        a->slot = 0;
        RaceSounds(a);
        if (type == 2) {
          r->state = kLists;
          continue;
        }
        r->ends = 0;
        a->waiting = 0;
        for (int i = 0; i < a->userCount && i < a->actingCount; ++i) {
          BOOL failed = 0;
          PlayActionMotion(a, a->record, TRUE, FALSE, FALSE, &failed, i);
          if (failed) continue;
          a->acting[i]->sprite->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
          ++a->waiting;
        }
        r->elapsed = 0;
        r->state = kCasting;
        return TRUE;
      }
      case kCasting:
        if (r->ends < a->waiting && r->elapsed < kMotionLimit) return TRUE;
        ClearUserCallbacks(a);
        r->state = kAction;
        continue;
      case kAction: {
        // With both motion values negative the users go straight to the attack labels.
        const BOOL motions = a->motionA >= 0 || a->motionB >= 0;
        for (int i = 0; i < a->userCount && i < a->actingCount; ++i)
          PlayActionMotion(a, a->record, motions, motions, TRUE, nullptr, i);
        r->elapsed = 0;
        r->state = kLists;
        continue;
      }
      case kLists:
        if (type == 4) {
          const int wait = SlotInt(a->record->slots[2], 0, 600000, 0);
          // Type 4 holds the effect back by the milliseconds in slot 2, counted from the action
          // motion, but a hit event that has already come ends the delay early.
          if (r->elapsed < (uint32_t)wait && a->hitEvents == 0) return TRUE;
        }
        BuildLists(a);
        r->state = kStart;
        continue;
      case kStart: {
        EffectScratch* s = Scratch(a);
        const int id = SlotId(a, a->slot);
        TaskSlot* task = id ? StartEffect(a, id) : nullptr;
        // For a type 9 chain this also ends the action when a later effect does not start.
        if (!task) return Finish(r, c);
        // Only the first effect gets the start voice; races 65 to 68 are left out because their
        // sounds were handled at set-up.
        if (s->effects == 0 && (a->acting[0]->raceId < 65 || a->acting[0]->raceId > 68)) PlayStartVoice(a);
        s->effectMs = 0;
        r->elapsed = 0;
        r->state = kSettle;
        return TRUE;
      }
      case kSettle:
        Scratch(a)->effectMs += b->frameMs;
        // The effect gets half a second before it is asked whether it runs, so one that is slow to
        // begin is not taken for finished.
        if (r->elapsed < 500) return TRUE;
        r->state = kWatch;
        return TRUE;
      case kWatch: {
        EffectScratch* s = Scratch(a);
        s->effectMs += b->frameMs;
        const BOOL running = Fx_IsRunning();
        if (type == 4 && a->hitEvents == 0) {
          // Slot 1 can bring the hits forward: with 1200 they show once the effect has lasted 1200
          // ms, and with 0 they wait for its end.
          const int giveUp = SlotInt(a->record->slots[1], 0, 600000, 0);
          if (!running || (giveUp > 0 && s->effectMs >= (uint32_t)giveUp)) ShowType4Hits(a);
        }
        if (a->hitEvents > 0) HoldHitPoses(a);
        if (running) return TRUE;
        s->effects += 1;
        // Type 9 goes on to the next slot while it holds a valid id, so slots 0, 1 and 2 give at
        // most three effects.
        if (type == 9 && s->effects < 3 && SlotId(a, a->slot + 1)) {
          a->slot += 1;
          r->state = kStart;
          continue;
        }
        // Effects may have moved sprites or replaced their callbacks, so each one is put back at
        // its unit's position and handed to the normal update.
        for (int i = 0; i < b->unitCount; ++i) {
          BattleUnit* u = &b->units[i];
          if (!u->sprite) continue;
          u->sprite->SetPosition(u->position);
          u->sprite->SetEndCallback(nullptr, 0);
          u->sprite->SetEventCallback(nullptr, 0);
          if (!u->motion) UnitSetIdleMotion(u, kLoop, FALSE);
          u->sprite->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(u));
          UnitShowAilments(u);
        }
        return Finish(r, c);
      }
      default: return Finish(r, c);
    }
  }
}

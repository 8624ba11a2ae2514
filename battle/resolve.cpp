// Turn resolution: the turn's unit commands walked in initiative order, each action worked out
// on the live units and written as action commands, then the units put back to the turn's start.
#include <cstdlib>
#include <cstring>

#include "battle/turn.h"
#include "core/log.h"
#include "core/random.h"
#include "media/sprite.h"

namespace {

// MakeActionList drives the turn: it notes the units' state, hands each command to its maker and
// puts the noted values back at the end. The attack and ability makers check and pay, then meet in
// MakeDamage, which has the results computed first and then queues the camera, movement, perform,
// defeat and outcome commands around them. MakeEnemyAction rewrites an automatic command in place
// before sending it down the same path. Later commands read the units as earlier ones left them,
// so the order of the list decides who can still act. A maker returns TRUE for an action that
// lapses; FALSE stops the walk.
BOOL TargetAbsentOrPresent(int target) {
  if (target == -1) return TRUE;
  BattleUnit* u = GetBattleUnit(target);
  return u && u->present;
}

// Entry i must belong to unit i, and the array needs unitCount entries. Score, charge, durations
// and item counts changed during the walk are not touched here.
void RestoreSnapshot(const ActionResult* snapshot) {
  BattleObject* b = g_BattleObject;
  for (int i = 0; i < b->unitCount; i++) {
    b->units[i].hp = snapshot[i].hp;
    b->units[i].mp = snapshot[i].mp;
    b->units[i].status = snapshot[i].status;
  }
}

BOOL IsCommandable(const BattleUnit* u) { return UnitCanCommand(u, TRUE, 0); }

// The MP an ability costs a user: enemies check against 0 but pay the record's cost.
int CheckCost(const BattleUnit* u, const AbilityRecord* r) {
  if (!UnitIsPartySide(u)) return 0;
  // A negative cost asks for a full bar: the user needs mp equal to maxMp, and PayCost then leaves
  // 0.
  return r->cost < 0 ? u->maxMp : r->cost;
}

// The floor of 0 matters for enemies, which may act with less MP than the cost: mp 5 and cost 8
// store 0, not -3.
void PayCost(BattleUnit* u, const AbilityRecord* r) {
  int mp = r->cost < 0 ? 0 : u->mp - r->cost;
  u->mp = static_cast<int16_t>(mp > 0 ? mp : 0);
  NewCommitCommand(u, 0x2);
}

// A guard shows at once: the shield plays in front of the unit and frees itself at its end.
void ShowGuard(const BattleUnit* u) {
  ISprite* s = LoadSprite("defense.spk", 1);
  if (!s) return;
  // The side decides the sign: a party unit at x 2.0 gets its shield at 1.6, an enemy at x -2.0 at
  // -1.6.
  s->SetPos(u->position.x + (UnitIsPartySide(u) ? -0.4f : 0.4f), u->position.y, u->position.z);
  // The callback that frees the sprite is set only once the animation runs, so a failed start has
  // to release it here or it would leak.
  if (!s->SetAnimation("DEFENSE", SPRITE_VISIBLE | SPRITE_ANIMATING, 0)) {
    s->Release();
    return;
  }
  s->SetEndCallback(ReleaseSpriteCallback, 0);
}

}  // namespace

// Picks one of the race's attack slots and a level, then passes both to MakeDamage. An actor or
// target that has dropped out by now makes the attack lapse.
BOOL MakeActionAttack(UnitCommand* command) {
  BattleUnit* actor = GetBattleUnit(command->actor);
  BattleUnit* target = GetBattleUnit(command->target);
  if (!UnitCanAct(actor, TRUE, 0) || !UnitIsAlive(target, TRUE) || !actor->race) return TRUE;
  // Charge grows before the outcome is known, so a missed attack raises it too.
  GrowCharge(actor);
  const RaceRecord* race = actor->race;
  int k = 0;
  if (actor->raceId == 45) {
    // Slot 0 comes up half the time; the rest splits one to two, which gives odds of 1/2, 1/6 and
    // 1/3 for slots 0, 1 and 2.
    k = Random(2) == 0 ? 0 : (Random(3) == 1 ? 1 : 2);
  } else if (actor->raceId == 61) {
    k = Random(3);
  } else if (race->attacks[1] != 0 && race->secondAttackChance != 0 &&
             (race->secondAttackChance >= 100 || Random(100) < race->secondAttackChance)) {
    // Other races need a second attack and a won roll: a chance of 30 wins on 0 to 29, and 100 or
    // more needs no roll.
    k = 1;
  }
  // Attack numbers may carry a minus sign, so the magnitude is used here and again in the
  // MakeDamage call.
  AbilityRecord* ability = FindItemOrAbility(std::abs(race->attacks[k]), FALSE);
  // A drain attack picked under confusion is swapped for slot 0. k has to change along with the
  // ability, since the offset, id and level below are chosen through it.
  if (ability && (actor->status & STATUS_CONFUSION) && ability->kind == ITEM_KIND_DRAIN) {
    k = 0;
    ability = FindItemOrAbility(std::abs(race->attacks[0]), FALSE);
  }
  if (!ability) {
    WriteLog("%s make action attack. (%d)", "Failed", race->attacks[k]);
    return TRUE;
  }
  // The level handed to MakeDamage stays 1 unless the race has a case below; race 67 takes its
  // slot plus one, so slot 1 gives 2.
  int n = 1;
  switch (actor->raceId) {
    case 2: case 61: n = k == 1 ? 2 : 1; break;
    case 32: case 33: case 34: n = k > 0 ? 2 : 1; break;
    case 59: n = k == 1 ? 2 : 1; break;
    case 66: case 68: n = k == 0 ? 2 : 1; break;
    case 67: n = k + 1; break;
    default: break;
  }
  // Slot 1 of race 35 ignores the commanded target and picks a living unit on the actor's own
  // side, or on the opposite side under confusion.
  if (actor->raceId == 35 && k == 1) {
    int side = UnitSide(actor);
    if (actor->status & STATUS_CONFUSION) side = 1 - side;
    int t = ChooseEnemyTarget(actor, actor->targetRule, side, TRUE);
    if (!UnitIsAlive(GetBattleUnit(t), TRUE)) {
      WriteLog("%s make action attack. (heal %d)", "Failed", t);
      return TRUE;
    }
    // Written back into the command because MakeDamage passes both the command and the target on,
    // and the two must agree.
    command->target = static_cast<int16_t>(t);
  }
  return MakeDamage(race->attackOffsets[k], command, command->actor, -1, command->target,
                    std::abs(race->attacks[k]), n, FALSE);
}

// Techniques, dual actions and items share this path: all checks first, then payment, then the
// damage. A failed check spends nothing.
BOOL MakeActionEffects(UnitCommand* command) {
  BOOL isItem = command->kind == COMMAND_ITEM;
  AbilityRecord* record = FindItemOrAbility(command->id, isItem);
  BattleUnit* actor = GetBattleUnit(command->actor);
  BattleUnit* partner = command->kind == COMMAND_DUAL ? GetBattleUnit(command->second) : nullptr;
  if (!record || !UnitCanAct(actor, TRUE, 0)) return TRUE;
  if (command->kind == COMMAND_DUAL && !UnitCanAct(partner, TRUE, 0)) return TRUE;
  // A record that lifts the down state may be aimed at a fallen unit, so its target only has to be
  // present. ApplyAbility repeats this test; if the two differed, an action could be paid for and
  // yield no entry.
  BOOL revives = (record->kind == ITEM_KIND_ATTACK || record->kind == ITEM_KIND_RECOVERY) &&
                 (record->bitsB & STATUS_DOWN);
  if (command->target >= 0) {
    BattleUnit* target = GetBattleUnit(command->target);
    if (revives ? !UnitIsPresent(target) : !UnitIsAlive(target, TRUE)) return TRUE;
  }
  if (isItem) {
    // The stock is read now because an earlier command of the turn may have taken the last one:
    // with 1 left and two users, the second action lapses.
    if (command->id < 0 || command->id >= ITEM_ID_COUNT || g_ItemCounts[command->id] < 1) return TRUE;
  } else {
    if (actor->mp < CheckCost(actor, record)) return TRUE;
    // Both units of a dual action pay in full, so both must afford it and both must still take
    // commands.
    if (partner && (partner->mp < CheckCost(partner, record) || !IsCommandable(actor) || !IsCommandable(partner)))
      return TRUE;
  }
  int level;
  switch (command->kind) {
    // The last digit of the id sets the level: 530 gives 1 and 534 gives 5.
    case COMMAND_TECHNIQUE: level = command->id % 10 + 1; break;
    case COMMAND_DUAL: level = 10; break;
    case COMMAND_ITEM: level = 1; break;
    default:
      WriteLog("%s make action effects. (%d:%d)", "Failed", command->kind, command->id);
      return TRUE;
  }
  // By the digit rule id 679 would reach level 10; race 66 uses it at level 1.
  if (actor->raceId == 66 && command->id == 679) level = 1;
  if (isItem) {
    // The MP taken below is visible to later commands and put back by RestoreSnapshot, while the
    // item count stays lowered.
    g_ItemCounts[command->id]--;
  } else if (command->id != ABILITY_SUMMON) {
    PayCost(actor, record);
    if (partner) PayCost(partner, record);
  }
  return MakeDamage(record->approach, command, command->actor, partner ? partner->index : -1, command->target,
                    command->id, level, isItem);
}

// The chance is about s / (s + e), with s the actor's speed and e a quarter of the living enemies'
// average. Speed 60 against an average of 80 gives e 20, and Random(80) below 60 succeeds three
// times in four.
BOOL MakeEscape(UnitCommand* command) {
  BattleObject* b = g_BattleObject;
  BattleUnit* actor = GetBattleUnit(command->actor);
  double s = UnitSpeed(actor);
  if (s < 1.0) s = 1.0;
  double sum = 0;
  int n = 0;
  // Party units fill the front of the array, so the enemies start at sideCount[0].
  for (int i = b->sideCount[0]; i < b->unitCount; i++)
    if (UnitIsAlive(&b->units[i], TRUE)) {
      sum += UnitSpeed(&b->units[i]);
      n++;
    }
  // No living enemy leaves the floor of 1 rather than a division by zero.
  double e = n ? sum / n / 4.0 : 1.0;
  if (e < 1.0) e = 1.0;
  // For ordinary speeds the two floors keep the range at 2 or more, and the clamp keeps a huge sum
  // inside an int.
  BOOL success = Random(ClampToInt32(s + e)) < s;
  NewColorCommand(TRUE, 0, 0, 0, -2);
  NewWaitCommand(300);
  NewEscapeCommand(command->actor, success);
  return TRUE;
}

// Overwrites the automatic command with a concrete one, trying the pair of races 51 and 52, then
// race 66 with a fallen ally, then a plain attack. lastCommandKind is set again because
// MakeActionList has already stored the automatic kind.
BOOL MakeEnemyAction(UnitCommand* command, UnitCommand* next, const ActionResult* snapshot) {
  BattleObject* b = g_BattleObject;
  BattleUnit* actor = GetBattleUnit(command->actor);
  if (!actor) return TRUE;
  // The state at the start of the turn counts, not the present one: a unit that began unable to
  // act stays idle even if it was healed or woken since.
  const ActionResult& start = snapshot[actor->index];
  if (start.hp < 1 || (start.status & STATUS_NO_ACT)) return TRUE;

  // The pair joins only on even turns and only when the two commands are neighbours in the list;
  // whichever comes first leads.
  if ((actor->raceId == 51 || actor->raceId == 52) && b->turnCount % 2 == 0 && next) {
    if (command->kind == COMMAND_PARTNER) return TRUE;
    BattleUnit* other = GetBattleUnit(next->actor);
    int pair = actor->raceId == 51 ? 52 : 51;
    if (other && other->raceId == pair && IsCommandable(actor) && IsCommandable(other) && Random(100) < 51) {
      command->kind = COMMAND_DUAL;
      command->target = -1;
      command->id = 529;
      command->second = other->index;
      // MakeActionList has no case for a partner command, so the second unit does nothing when its
      // turn comes; left automatic, it would act twice.
      next->kind = COMMAND_PARTNER;
      next->target = actor->index;
      actor->lastCommandKind = COMMAND_DUAL;
      other->lastCommandKind = COMMAND_PARTNER;
      return MakeActionEffects(command);
    }
  }
  if (actor->raceId == 66 && Random(100) < 51) {
    int fallen[BATTLE_MAX_UNITS], n = 0;
    for (int i = b->sideCount[0]; i < b->unitCount && n < BATTLE_MAX_UNITS; i++)
      if (!UnitIsAlive(&b->units[i], FALSE)) fallen[n++] = i;
    // With no fallen ally the won roll is dropped and the plain attack below follows.
    if (n) {
      command->kind = COMMAND_TECHNIQUE;
      command->target = static_cast<int16_t>(fallen[Random(n)]);
      command->id = 679;
      command->second = -1;
      actor->lastCommandKind = COMMAND_TECHNIQUE;
      return MakeActionEffects(command);
    }
  }
  // The side to attack, 1 for the enemies and 0 for the party. Confusion flips it, and berserk
  // comes last so that -1 wins when both are set.
  int side = UnitIsPartySide(actor) ? 1 : 0;
  if (actor->status & STATUS_CONFUSION) side = 1 - side;
  if (actor->status & STATUS_BERSERK) side = -1;
  command->kind = COMMAND_ATTACK;
  command->target = static_cast<int16_t>(ChooseEnemyTarget(actor, actor->targetRule, side, FALSE));
  actor->lastCommandKind = COMMAND_ATTACK;
  if (command->target < 0) return TRUE;
  return MakeActionAttack(command);
}

BOOL MakeMessage(UnitCommand* command) { return NewScriptCommand(command->file, command->label, 300, 300); }

// The unit that poses when the enemies are wiped out: the actor (or, in half the dual attacks,
// the partner) when it stands on the party side, else a living party member; -1 for none.
static int VictoryPoser(const UnitCommand* command, int actor, int partner) {
  int who = actor;
  if (command->kind == COMMAND_DUAL && Random(2) != 0) who = partner;
  if (UnitIsPartySide(GetBattleUnit(who))) return who;
  BattleObject* b = g_BattleObject;
  int living[BATTLE_MAX_UNITS], n = 0;
  for (int i = 0; i < b->sideCount[0] && n < BATTLE_MAX_UNITS; i++)
    if (!UnitIsSummonSlot(&b->units[i]) && UnitIsAlive(&b->units[i], TRUE)) living[n++] = i;
  return n ? living[Random(n)] : -1;
}

// The results are computed first, which already changes the live units; the commands are then
// queued as approach, perform, text, defeat, return and battle end. FALSE means missing data or no
// results.
BOOL MakeDamage(float offset, UnitCommand* command, int actor, int partner, int target, int id, int level,
                BOOL isItem) {
  BattleObject* b = g_BattleObject;
  AbilityRecord* record = FindItemOrAbility(id, isItem);
  BattleUnit* a = GetBattleUnit(actor);
  if (!b || !record || !a) return FALSE;
  // The rules may write a message here, and without this reset the test after the perform command
  // could show an earlier action's text.
  g_BattleText[0] = 0;
  int count = 0, ailment = -1;
  Vec3 focus(0, 0, 0);
  // The record is passed by address and may be exchanged, so the code below reads flags and id
  // from it rather than from the id argument.
  ActionResult* results = MakeSummonDamage(command, &record, &count, &ailment, &focus);
  if (!results) {
    WriteLog("%s make damage.", "Failed");
    return FALSE;
  }
  // chainMember can be set while the results are computed, so this test has to follow that call.
  if (!a->chainMember) NewHitCountCommand(-1);
  // An offset of 0 leaves the actor in place and moves the camera; any other value is its distance
  // from the focus on x, used only with a single target.
  if (offset == 0) {
    if ((record->performFlags & 0x4) || record->performType == 2) NewCameraCommand(1, 0, 0, 0, 300);
    else NewCameraCommand(0, a->position.x, a->position.y, a->position.z, 300);
  } else if (target >= 0) {
    NewMoveCommand(actor, focus.x + offset, focus.z, 1);
  }
  if (record->performFlags & 0x1) NewColorCommand(FALSE, 0.35f, 0.35f, 0.35f, -2);
  if (a->chainMember) NewSparkCommand(actor, 0);
  if (record->performFlags & 0x2) {
    const int16_t unit = static_cast<int16_t>(actor), motion = 2;
    NewMotionCommand(1, &unit, &motion);
  }
  NewWaitEffectCommand();
  // The results belong to the perform command from here on.
  int16_t fallen[BATTLE_MAX_UNITS];
  int nFallen = 0;
  // Has to run before the perform command takes the results. A unit may have several entries, and
  // a duplicate would count twice in the defeat list and in the score.
  for (int i = 0; i < count; i++) {
    const BattleUnit* u = results[i].unit;
    if (!u || u->hp > 0 || !u->sprite || !(u->sprite->flags & SPRITE_VISIBLE)) continue;
    bool listed = false;
    for (int k = 0; k < nFallen; k++) listed = listed || fallen[k] == u->index;
    if (!listed && nFallen < BATTLE_MAX_UNITS) fallen[nFallen++] = u->index;
  }
  NewPerformCommand(command, actor, partner, target, record->id, level, isItem, count, results);
  if (g_BattleText[0]) NewTextActionCommand(g_BattleText);
  NewColorCommand(TRUE, 0, 0, 0, -2);
  if (nFallen) {
    NewDefeatCommand(nFallen, fallen);
    // The partner of a dual action gets the full amount, not a share: two fallen units give 10
    // points to both. ShareExperience later divides the experience by score.
    a->score += 5 * nFallen;
    BattleUnit* p = GetBattleUnit(partner);
    if (command->kind == COMMAND_DUAL && p) p->score += 5 * nFallen;
  } else if (command->kind != COMMAND_ATTACK) {
    NewWaitCommand(300);
  }
  if (ailment >= 0) {
    // Nothing above has paused after a plain attack, so the pause is added before the ailment is
    // announced.
    if (command->kind == COMMAND_ATTACK) NewWaitCommand(300);
    // Two numbers are packed in one, as ApplyAilments builds them: 0x20003 is voice kind 2 for
    // unit 3.
    NewVoiceCommand(ailment & 0xffff, ailment >> 16);
  }
  if (offset == 0) NewCameraCommand(1, 0, 0, 0, 300);
  else NewMoveCommand(actor, a->position.x, a->position.z, 2);

  BattleUnit* t = GetBattleUnit(target);
  // Finds the side that may have been wiped out. Without a single target it is the actor's own, or
  // the opposite one when the record has bit 0x100.
  int side = t ? UnitSide(t) : UnitSide(a);
  if (!t && (record->targetKind & 0x100)) side = 1 - side;
  if (CountFightingUnits(side, FALSE) == 0) {
    NewWaitEffectCommand();
    NewColorCommand(TRUE, 0, 0, 0, -2);
    // Tested first, so the battle whose outcomes ApplyScripted fixes ends in a lose command
    // whichever side has fallen.
    if (b->flags & 0x1) {
      NewWaitCommand(300);
      NewScriptCommand(nullptr, "mes5", 300, 300);
      NewLoseCommand();
    } else if (b->specialVictory && side == 1) {
      NewWaitCommand(300);
      NewVictoryCommand(1000);
    } else if (side == 1) {
      // -1 means that no party unit acted and no member outside the summon slots is alive, which
      // counts as a lost battle.
      int poser = VictoryPoser(command, actor, partner);
      if (poser >= 0) NewVictoryCommand(poser);
      else NewLoseCommand();
    } else {
      NewLoseCommand();
    }
  }
  return TRUE;
}

// TRUE needs every maker to succeed and at least one queued action, so a turn in which nothing
// happens also returns FALSE.
BOOL MakeActionList() {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return FALSE;
  ClearActionCommands();
  PtrArray& list = b->unitCommands;
  // Guards are raised before any action, so they also cover hits from units that act earlier. This
  // precedes the snapshot, so the restore keeps the new guard bits.
  for (int i = 0; i < list.GetCount(); i++) {
    UnitCommand* c = static_cast<UnitCommand*>(list.GetAt(i));
    BattleUnit* u = c ? GetBattleUnit(c->actor) : nullptr;
    if (!u) continue;
    if (!UnitIsAlive(u, FALSE)) u->canAct = FALSE;
    else if (c->kind != COMMAND_GUARD) UnitSetStatus(u, 0, STATUS_GUARD);
    else {
      UnitSetStatus(u, STATUS_GUARD, 0);
      ShowGuard(u);
    }
  }
  int n = b->unitCount;
  // calloc may return null for a size of 0, which would look like a failure, so an empty battle
  // asks for one entry.
  ActionResult* snapshot = static_cast<ActionResult*>(std::calloc(n ? n : 1, sizeof(ActionResult)));
  uint16_t* before = static_cast<uint16_t*>(std::calloc(n ? n : 1, sizeof(uint16_t)));
  if (!snapshot || !before) {
    std::free(snapshot);
    std::free(before);
    WriteLog("%s make action list.", "Failed");
    return FALSE;
  }
  for (int i = 0; i < n; i++) {
    BattleUnit* u = &b->units[i];
    u->canAct = TRUE;
    snapshot[i] = ActionResult{u, u->hp, u->mp, u->status, 0, RESULT_RESERVED, 0, 0};
    // A living unit earns 3 points a turn when present and 1 when not, before it has done
    // anything.
    if (UnitIsAlive(u, FALSE)) u->score += u->present ? 3 : 1;
  }
  BOOL ok = TRUE;
  for (int i = 0; i < list.GetCount() && ok; i++) {
    UnitCommand* c = static_cast<UnitCommand*>(list.GetAt(i));
    BattleUnit* actor = c ? GetBattleUnit(c->actor) : nullptr;
    if (!actor) continue;
    // Taken anew for each command, so the comparison below sees the changes of one action and not
    // of the whole turn.
    for (int k = 0; k < n; k++) before[k] = b->units[k].status;
    actor->lastCommandKind = c->kind;
    BattleUnit* partner = c->kind == COMMAND_DUAL ? GetBattleUnit(c->second) : nullptr;
    // A message needs no able actor. Other commands also lapse when their target has left; a
    // target of -1 names no unit and passes.
    bool runs = c->kind != 0 && (c->kind == COMMAND_MESSAGE ||
                                 (actor->canAct && UnitCanAct(actor, TRUE, 0) && TargetAbsentOrPresent(c->target)));
    if (runs) {
      switch (c->kind) {
        case COMMAND_ATTACK: ok = MakeActionAttack(c); break;
        case COMMAND_TECHNIQUE:
          // The point is given before MakeActionEffects checks anything, so a technique that
          // lapses still earns it.
          actor->score++;
          ok = MakeActionEffects(c);
          break;
        case COMMAND_DUAL:
          actor->score++;
          if (partner) partner->score++;
          ok = MakeActionEffects(c);
          break;
        case COMMAND_ITEM: ok = MakeActionEffects(c); break;
        case COMMAND_RUN: ok = MakeEscape(c); break;
        case COMMAND_AUTO: {
          UnitCommand* next = i + 1 < list.GetCount() ? static_cast<UnitCommand*>(list.GetAt(i + 1)) : nullptr;
          ok = MakeEnemyAction(c, next, snapshot);
          break;
        }
        case COMMAND_MESSAGE: ok = MakeMessage(c); break;
        default: break;
      }
    }
    // Withdraws canAct for the rest of the turn from units the action felled or whose listed
    // ailments changed in either direction: a sleeper woken by a hit loses its action too, and a
    // revived unit does not regain one.
    for (int k = 0; k < n; k++) {
      BattleUnit* u = &b->units[k];
      if (!u->canAct) continue;
      if (!UnitIsAlive(u, FALSE)) {
        u->canAct = FALSE;
        continue;
      }
      UnitSetStatus(u, 0, 0);
      if ((u->status ^ before[k]) & (STATUS_BERSERK | STATUS_CONFUSION | STATUS_SLEEP | STATUS_FROZEN | STATUS_STONE))
        u->canAct = FALSE;
    }
  }
  if (ok) {
    int count = b->race65Hits;
    bool race65 = false;
    for (int i = 0; i < n; i++) race65 = race65 || (b->units[i].raceId == 65 && UnitIsAlive(&b->units[i], FALSE));
    // Certain on turn 1 and above 6 hits. In between the odds climb from 1 in 7 at one hit to 1 in
    // 2 at six; the cut at 6 also keeps the argument of Random from reaching 0.
    if (race65 && (b->turnCount == 1 || count > 6 || (count > 0 && Random(8 - count) == 0))) NewActionCommand7();
  }
  // Also after a failed maker: the units must not keep a half-built turn's values.
  RestoreSnapshot(snapshot);
  std::free(snapshot);
  std::free(before);
  return ok && b->actions.GetCount() > 0;
}

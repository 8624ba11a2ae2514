// Battle rules, the reach of an action: enemy target choice, the summon's entry, the target
// set with its five-hit draw, and the fall of a side whose leaders are down.
#include <cstdlib>
#include <cstring>

#include "battle/turn.h"
#include "core/log.h"
#include "core/random.h"

namespace {

// Side 0 is the party and 1 is everyone else; any other value lets both sides through.
BOOL OnSide(const BattleUnit* u, int side) {
  if (side == 0) return UnitIsPartySide(u);
  if (side == 1) return !UnitIsPartySide(u);
  return TRUE;
}

// The value a targeting rule compares; HP and MP percentages of a zero maximum are 0.
int RuleValue(const BattleUnit* u, int rule) {
  // Rules pair up on one measure: the even rule of a pair seeks the highest value and the odd one
  // the lowest, as ChooseEnemyTarget decides. With 150 of 200 HP, rules 4 and 5 both compare 75.
  switch (rule) {
    case 4: case 5: return u->maxHp > 0 ? static_cast<int16_t>(u->hp * 100 / u->maxHp) : 0;
    case 6: case 7: return u->maxMp > 0 ? static_cast<int16_t>(u->mp * 100 / u->maxMp) : 0;
    case 8: case 9: return ClampToInt16(UnitAttack(u, nullptr));
    case 10: case 11: return ClampToInt16(UnitDefence(u));
    case 12: case 13: return ClampToInt16(UnitSpeed(u));
    default: return ClampToInt16(UnitGuts(u));
  }
}

// With no map record the focus stays at the world origin. Any side other than 0 takes the enemy
// origin.
void MapOrigin(int side, Vec3* focus) {
  *focus = Vec3(0, 0, 0);
  const MapInfoRecord* info = CurrentMapInfo();
  if (!info) return;
  const D3DVECTOR& o = side == 0 ? info->partyOrigin : info->enemyOrigin;
  *focus = Vec3(o.x, o.y, o.z);
}

}  // namespace

// Returns a unit index, or -1 when nobody qualifies. Rules 2 to 15 take the ranked path on two
// rolls out of three; the third roll, and any other rule, goes to the even draw below.
int ChooseEnemyTarget(const BattleUnit* actor, int rule, int side, BOOL selfAllowed) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return -1;
  if (rule >= 2 && rule <= 15 && Random(3) != 1) {
    int alive = 0, chosen = -1, best = 0;
    for (int i = 0; i < b->unitCount; i++) {
      const BattleUnit* u = &b->units[i];
      if (!OnSide(u, side) || !UnitIsAlive(u, TRUE)) continue;
      alive++;
      // Rules 2 and 3 rank nothing: they only establish that someone is alive, then fall through
      // to the random draw.
      if (rule < 4) continue;
      int v = RuleValue(u, rule);
      bool better = (rule & 1) ? v < best : v > best;
      // The first living unit seeds best, since a lowest-value rule could never beat the initial
      // 0. The strict comparison leaves ties with the lower index: for rule 5 and HP of 80, 30 and
      // 30 percent, the second unit is chosen.
      if (chosen < 0 || better) {
        chosen = i;
        best = v;
      }
    }
    if (!alive) return -1;
    if (chosen >= 0) return chosen;
  }
  int candidates[BATTLE_MAX_UNITS], n = 0;
  for (int i = 0; i < b->unitCount && n < BATTLE_MAX_UNITS; i++) {
    const BattleUnit* u = &b->units[i];
    // The random draw leaves out the summon slot, and the actor too unless selfAllowed is set.
    if (!OnSide(u, side) || !UnitIsAlive(u, TRUE) || UnitIsSummonSlot(u)) continue;
    if (!selfAllowed && u == actor) continue;
    candidates[n++] = i;
  }
  if (!n) return -1;
  return candidates[Random(n)];
}

// Returns the unit's earliest entry, or nullptr when the action has not recorded the unit yet.
static ActionResult* FindEntry(ResultList* results, const BattleUnit* unit) {
  for (int i = 0; i < results->count; i++)
    if (results->entries[i].unit == unit) return &results->entries[i];
  return nullptr;
}

// A side falls when it has leaders and none of them is both alive and in the fight. A side without
// any leader is left alone. ResolveTargets calls this after the hits, so the extra defeats join
// the same result list.
BOOL DefeatLeaderlessSide(ResultList* results) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return TRUE;
  for (int side = 0; side < 2; side++) {
    int leaders = 0, standing = 0;
    for (int i = 0; i < b->unitCount; i++) {
      const BattleUnit* u = &b->units[i];
      if (!OnSide(u, side) || UnitIsSummonSlot(u) || !u->leader) continue;
      leaders++;
      if (UnitIsAlive(u, TRUE) && !(u->status & STATUS_OUT_OF_FIGHT)) standing++;
    }
    if (!leaders || standing) continue;
    for (int i = 0; i < b->unitCount; i++) {
      BattleUnit* u = &b->units[i];
      // Leaders are not skipped here, so one who is alive but out of the fight goes down with the
      // rest.
      if (!OnSide(u, side) || UnitIsSummonSlot(u) || !UnitIsAlive(u, TRUE)) continue;
      u->hp = 0;
      ActionResult* e = FindEntry(results, u);
      if (e) {
        e->hp = 0;
        // An outcome the action has already given the unit is kept; only a no-effect entry turns
        // into a defeat.
        if (e->outcome == OUTCOME_NO_EFFECT) e->outcome = OUTCOME_DEFEATED;
      } else if (results->count < results->capacity) {
        e = &results->entries[results->count++];
        *e = ActionResult{u, 0, u->mp, u->status, OUTCOME_DEFEATED, RESULT_RESERVED, 0, 0};
      } else {
        // With the list full the unit still falls; only its entry is missing.
        WriteLog("%s defeat leaderless side. (%d)", "Failed", u->index);
      }
    }
    // At most one side falls per call, and the party is checked first.
    break;
  }
  return TRUE;
}

// Picks the units an action reaches, applies the ability to each and returns the result array,
// which the caller then owns and must release with free. The optional acting command and ability
// split the roles for a summon: *ability and command supply the target kind and the commanding
// side, while acting supplies the attacker, its target and the effect.
ActionResult* ResolveTargets(UnitCommand* command, AbilityRecord** ability, int* count, int* ailment,
                             Vec3* focus, UnitCommand* acting, AbilityRecord* actingAbility) {
  BattleObject* b = g_BattleObject;
  *count = 0;
  *ailment = -1;
  *focus = Vec3(0, 0, 0);
  if (!b || !b->units || !command || !ability || !*ability) return nullptr;
  const UnitCommand* act = acting ? acting : command;
  const AbilityRecord* effect = actingAbility ? actingAbility : *ability;
  BattleUnit* commanding = GetBattleUnit(command->actor);
  BattleUnit* actor = GetBattleUnit(act->actor);
  ResultList results = {0, b->unitCount * BATTLE_RESULTS_PER_UNIT, nullptr};
  // At least one element is requested, so a null pointer means only that memory ran out.
  results.entries = static_cast<ActionResult*>(std::calloc(results.capacity ? results.capacity : 1,
                                                           sizeof(ActionResult)));
  if (!results.entries) return nullptr;
  // All units start as not hit; those still marked at the end lose their last element and chain
  // count.
  for (int i = 0; i < b->unitCount; i++) b->units[i].notHit = 1;

  // The low byte selects the target kind, and bit 0x100 turns an untargeted action to the other
  // side. For 0x103 from side 0 without a target, kind is 3 and side becomes 1.
  int kind = (*ability)->targetKind & 0xff;
  int side = UnitSide(commanding);
  BattleUnit* chosen = GetBattleUnit(act->target);
  if ((*ability)->id != 281) {
    if (chosen) side = UnitSide(chosen);
    else if ((*ability)->targetKind & 0x100) side = 1 - side;
  }

  AilmentList ailments = {};
  Vec3 sum(0, 0, 0);
  int reached = 0;
  auto reach = [&](BattleUnit* u) {
    if (!u) return;
    // Units not present are still passed to the ability but do not pull the focus point.
    if (u->present) {
      sum += u->position;
      reached++;
    }
    ApplyAbility(act, effect, &results, actor, u, &ailments, commanding);
  };

  if (kind == 0) {
    reach(chosen);
  } else if (kind == 1) {
    reach(actor);
  } else if (kind == 2 || kind == 3) {
    for (int i = 0; i < b->unitCount; i++) {
      BattleUnit* u = &b->units[i];
      // Kind 2 spares the commanding unit, kind 3 includes it. Units that are down are passed on
      // as well.
      if (!OnSide(u, side) || UnitIsSummonSlot(u) || (kind == 2 && u == commanding)) continue;
      reach(u);
    }
  } else if (kind == 4) {
    BattleUnit* living[BATTLE_MAX_UNITS];
    int n = 0;
    for (int i = 0; i < b->unitCount && n < BATTLE_MAX_UNITS; i++)
      if (OnSide(&b->units[i], side) && UnitIsAlive(&b->units[i], TRUE)) living[n++] = &b->units[i];
    BattleUnit* found[5];
    int foundCount = 0;
    for (int h = 0; h < 5; h++) {
      // The fifth hit gets a third try when the draw is running short: with four living units,
      // that means fewer than three found so far.
      int tries = (foundCount < (n < 5 ? n : 5) - 1 && h > 3) ? 3 : 2;
      BattleUnit* hit = nullptr;
      // A hit draws at most 16 times: the redraw on a far miss could otherwise go on.
      for (int draws = 0; draws < 16; draws++) {
        // Values below n name a unit, the rest miss, and a unit already found counts as a miss.
        // Once the tries are used up, a miss ends the hit unless r is at least n + 2, which draws
        // again. With n = 3, r runs from 0 to 7: 0 to 2 are units, 3 and 4 can end the hit, 5 to 7
        // redraw.
        int r = Random(2 * n + 2);
        tries--;
        hit = r < n ? living[r] : nullptr;
        for (int k = 0; k < foundCount && hit; k++)
          if (found[k] == hit) hit = nullptr;
        if (hit || (tries <= 0 && r - n <= 1)) break;
      }
      if (hit) {
        found[foundCount++] = hit;
        reach(hit);
      }
    }
  }

  // This must come before the count is handed out, because it can append entries.
  DefeatLeaderlessSide(&results);
  // The focus is the mean position of the present targets, or the side's map origin when there
  // were none.
  if (reached) *focus = sum / static_cast<float>(reached);
  else MapOrigin(side, focus);

  for (int i = 0; i < b->unitCount; i++) {
    BattleUnit* u = &b->units[i];
    u->previousUnit = actor;
    // The side recorded is the commanding unit's, while previousUnit is the one that acted; for a
    // summon these are the summoner and the slot.
    u->previousSide = static_cast<int16_t>(UnitIsPartySide(commanding) ? 0 : 1);
    if (u->notHit) {
      u->lastElement = 0;
      u->chainCount = 0;
    }
  }
  // One of the collected ailments is picked at random; with none, *ailment stays -1.
  if (ailments.count) *ailment = ailments.entries[Random(ailments.count)];
  *count = results.count;
  return results.entries;
}

// The summon slot takes the summoner's place: its numbers, the summoned race and an attack on
// the summoner's target.
static void EnterSummon(BattleUnit* slot, const BattleUnit* summoner, RaceRecord* race, int raceId) {
  slot->present = 1;
  slot->race = race;
  slot->player = nullptr;
  slot->statusPanel = nullptr;
  slot->level = summoner->level;
  slot->strength = summoner->strength;
  slot->defence = summoner->defence;
  slot->dexterity = summoner->dexterity;
  slot->vitality = summoner->vitality;
  slot->guts = summoner->guts;
  slot->status = 0;
  // The slot starts at full strength whatever the summoner has left: 40 of 120 HP gives a summon
  // with 120 of 120.
  slot->hp = slot->maxHp = summoner->maxHp;
  slot->mp = slot->maxMp = summoner->maxMp;
  slot->score = slot->charge = 0;
  slot->chainCount = slot->hitCounter = slot->chainMember = 0;
  slot->notHit = 1;
  slot->previousSide = -1;
  std::memset(slot->fadeTime, 0, sizeof slot->fadeTime);
  std::memset(slot->fadeElapsed, 0, sizeof slot->fadeElapsed);
  std::memset(slot->shadowFadeTime, 0, sizeof slot->shadowFadeTime);
  std::memset(slot->shadowFadeElapsed, 0, sizeof slot->shadowFadeElapsed);
  slot->command = UnitCommand{};
  slot->command.kind = COMMAND_ATTACK;
  slot->command.actor = slot->index;
  slot->command.target = summoner->command.target;
  slot->command.fourth = raceId;
}

// A summon fills the summon slot and lets it act for the summoner; other abilities go straight to
// ResolveTargets, after a roll if they are of the random kind. Failures in the summon setup return
// before any MP is spent.
ActionResult* MakeSummonDamage(UnitCommand* command, AbilityRecord** ability, int* count, int* ailment,
                               Vec3* focus) {
  BattleObject* b = g_BattleObject;
  *count = 0;
  *ailment = -1;
  if (!b || !command || !ability || !*ability) return nullptr;
  if ((*ability)->id == ABILITY_SUMMON && (*ability)->kind == ITEM_KIND_SPECIAL) {
    BattleUnit* summoner = GetBattleUnit(command->actor);
    BattleUnit* slot = GetSummonSlot();
    const RaceRecord* found = FindRace(command->fourth);
    if (!found || !summoner || !slot || slot == summoner) {
      WriteLog("%s make summon damage. (race %d)", "Failed", command->fourth);
      return nullptr;
    }
    // The slot gets a copy of its own; the table's summon record stays as loaded.
    if (!b->summonRace) b->summonRace = static_cast<RaceRecord*>(std::malloc(sizeof(RaceRecord)));
    if (!b->summonRace) return nullptr;
    *b->summonRace = *found;
    RaceRecord* race = b->summonRace;
    AbilityRecord* own = FindItemOrAbility(std::abs(race->attacks[2]), FALSE);
    if (own && own->kind == ITEM_KIND_RANDOM) {
      // The rolled id is stored in the battle's copy of the race. An amount of 300 with bitsA 4
      // gives 300 to 303.
      race->attacks[2] = static_cast<int16_t>(own->amount + Random(own->bitsA));
      own = FindItemOrAbility(std::abs(race->attacks[2]), FALSE);
    }
    if (!own) {
      WriteLog("%s make summon damage. (ability %d)", "Failed", race->attacks[2]);
      return nullptr;
    }
    (*ability)->targetKind = own->targetKind;
    int cost = race->summonCost;
    // MP stops at 0: from 30 MP, a cost of 20 leaves 10 and a cost of 50 leaves 0. A negative cost
    // takes all of it.
    summoner->mp = static_cast<int16_t>(cost < 0 ? 0 : (summoner->mp > cost ? summoner->mp - cost : 0));
    NewCommitCommand(summoner, 0x2);
    EnterSummon(slot, summoner, race, command->fourth);
    // The slot must be filled first, since its command supplies the actor and target here. The
    // summon ability has taken over the target kind of the summon's own attack, so that attack
    // decides who is reached.
    return ResolveTargets(command, ability, count, ailment, focus, &slot->command, own);
  }
  if ((*ability)->kind == ITEM_KIND_RANDOM) {
    // The caller's pointer moves to the rolled ability; if the id is not found, the original stays
    // in use.
    AbilityRecord* pick = FindItemOrAbility((*ability)->amount + Random((*ability)->bitsA), FALSE);
    if (pick) *ability = pick;
  }
  return ResolveTargets(command, ability, count, ailment, focus, nullptr, nullptr);
}

// Battle rules, what an action does to one target: hits and evasion, element chains, the damage
// formula, leaders' thresholds, recovery, drain, the special abilities and the ailments.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "battle/turn.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/random.h"

// Works out one ability on one target, changing the live units as it goes. ApplyAbility notes the
// target's state, lets a handler chosen by the ability's kind do the main effect, and passes the
// ailment chances that handler queued to ApplyAilments before it completes the result entry.
// Attacks go through RollHit and CheckElementChain before the damage formula. Chain state is kept
// on the units from one action to the next, so the order of calls changes the outcome. In a battle
// with flag 0x1, ApplyScripted replaces handlers and ailments alike.
int16_t ClampToInt16(double v) {
  if (std::isnan(v)) return 0;
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

// Casting a double outside the target type's range is undefined in C++, so NaN and both limits are
// dealt with before the cast, as in ClampToInt16.
int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The first step is 50 and later ones 25, so three calls from zero give 100. The limit keeps the
// sum from overflowing.
void GrowCharge(BattleUnit* unit) {
  if (unit && unit->charge < 0x3fffffff) unit->charge += unit->charge == 0 ? 50 : 25;
}

namespace {

// bits and chance at one index belong together. Several bits in an entry share the chance, but
// ApplyAilments rolls them one by one.
void AddRoll(AilmentRolls* list, uint16_t bits, int chance) {
  if (!list) return;
  if (list->count >= AILMENT_ROLL_MAX) {
    WriteLog("%s add ailment roll.", "Failed");
    return;
  }
  list->bits[list->count] = bits;
  list->chance[list->count] = chance;
  list->count++;
}

// Brings an element into 1..4; 0 stays.
int WrapElement(int e) {
  // 0 stands for no element and must not enter the ring. Otherwise 5 becomes 1 and -1 becomes 3.
  if (e == 0) return 0;
  while (e > 4) e -= 4;
  while (e < 1) e += 4;
  return e;
}

// ApplyAttack and ApplyDrain leave the hp of such a unit alone.
BOOL IsRace65Follower(const BattleUnit* u) { return u->raceId == 65 && !u->leader; }

// The chain mark belongs on the action's first entry. While the first target is being worked out
// the list is still empty, so its local entry is used.
ActionResult* FirstEntry(ResultList* results, ActionResult* entry) {
  return results->count > 0 ? &results->entries[0] : entry;
}

void AppendEntry(ResultList* results, const ActionResult& entry) {
  if (results->count >= results->capacity) {
    WriteLog("%s add action result. (%d)", "Failed", entry.unit ? entry.unit->index : -1);
    return;
  }
  results->entries[results->count++] = entry;
}

void AppendAilment(AilmentList* list, int32_t value) {
  if (!list) return;
  if (list->count >= AILMENT_LIST_MAX) {
    WriteLog("%s add ailment. (%d)", "Failed", value & 0xffff);
    return;
  }
  list->entries[list->count++] = value;
}

// A leader's entry records the HP threshold it crossed.
void ReportThreshold(BattleUnit* target, ActionResult* entry) {
  if (!target->leader) return;
  if (target->hp < 1) {
    entry->threshold = -1;
  } else {
    // With hp 80 of 200, p is 40: the mark of 50 is recorded and lastReported becomes 40, which
    // stops 75 and 90 in this loop and a second report of 50 later. The ascending order makes the
    // lowest mark reached win.
    int p = target->maxHp > 0 ? target->hp * 100 / target->maxHp : 0;
    static const int kThresholds[5] = {10, 25, 50, 75, 90};
    for (int t : kThresholds) {
      if (p <= t && t < target->lastReported) {
        entry->threshold = t;
        target->lastReported = p;
      }
    }
  }
  // Reached by leaders only, because of the return above. MakeActionList raises the odds of its
  // extra command with this count.
  if (target->raceId == 65 && g_BattleObject) g_BattleObject->race65Hits++;
}

// The recovery rule on a unit's own numbers.
void RecoverUnit(const ItemRecord* record, BattleUnit* u, BOOL revive) {
  ApplyRecoveryTo(record, u, revive, u);
}

void GiveItem(int id) {
  if (id >= 0 && id < ITEM_ID_COUNT && g_ItemCounts[id] < ITEM_COUNT_MAX) g_ItemCounts[id]++;
}

void SetBattleText(const char* format, const char* arg) {
  std::snprintf(g_BattleText, BATTLE_TEXT_SIZE, format, arg);
}

// Success is a roll of a against a + bsum. An acting sum of 200 with factor 25 gives a 100, which
// against a target sum of 100 wins half the time; the strong mask cuts a to 25 and the odds to 1
// in 5. A lost roll leaves the miss without a text.
void Befriend(const AbilityRecord* ability, BattleUnit* acting, BattleUnit* target, ActionResult* entry) {
  entry->outcome = OUTCOME_MISS;
  int index = FriendFlagIndex(target->raceId);
  if (index < 0 || (g_FriendFlags[index] & 0xff) || target->leader || !target->race) {
    SetBattleText("%s", g_MessageText[90]);
    return;
  }
  long long a = (static_cast<long long>(acting->hp) + acting->strength + acting->defence + acting->vitality +
                 acting->guts) * target->race->befriendFactor / 50;
  if (ability->strongMask & target->race->kindMask) a /= 4;
  long long bsum = static_cast<long long>(target->hp) + target->strength + target->defence + target->vitality +
                   target->guts;
  if (Random(static_cast<int>(a + bsum)) < a) {
    // Damage stops at 0, so -1 sets a befriended unit apart. The flag's nonzero low byte makes the
    // check above refuse this index from then on.
    target->hp = -1;
    g_FriendFlags[index] = 0x101;
    entry->outcome = OUTCOME_HIT;
  }
}

void Steal(BattleUnit* target, ActionResult* entry) {
  const RaceRecord* race = target->race;
  int item = -1;
  if (race && race->stealItem >= 0 && race->stealItem <= 98) {
    // Read like the drop rule: 200 rolls the race's chance, 201 is certain and 0 to 98 names an
    // item.
    int rule = target->stealRule;
    if (rule == 200) {
      if (race->stealChance > 0) {
        // Sleep raises the chance by half, so 30 becomes 45.
        int chance = static_cast<int>(race->stealChance * ((target->status & STATUS_SLEEP) ? 1.5 : 1.0));
        if (chance >= 100 || Random(100) < chance) item = race->stealItem;
      }
    } else if (rule == 201) {
      item = race->stealItem;
    } else if (rule >= 0 && rule <= 98) {
      item = rule;
    }
  }
  if (item < 0) {
    SetBattleText("%s", g_MessageText[89]);
    entry->outcome = OUTCOME_MISS;
    GrowCharge(target);
    return;
  }
  GiveItem(item);
  entry->outcome = OUTCOME_HIT;
  // 202 matches none of the rules above, so a second theft from the same unit finds nothing.
  target->stealRule = 202;
  const ItemRecord* record = FindItemRecord(item);
  SetBattleText(g_MessageText[73], record ? record->name : "");
}

void ApplySpecial(const AbilityRecord* ability, BattleUnit* acting, BattleUnit* target, ActionResult* entry,
                  AilmentRolls* inflict) {
  switch (ability->id) {
    case 13:
      // The second roll happens only after the first has failed: amount 30 and bitsA 10 give 30 %
      // sleep and 7 % down. For this ability bitsA is a percentage, not a set of ailment bits.
      if (Random(100) < ability->amount) {
        entry->outcome = OUTCOME_SPECIAL;
        AddRoll(inflict, STATUS_SLEEP, 100);
      } else if (Random(100) < ability->bitsA) {
        entry->outcome = OUTCOME_HIT;
        AddRoll(inflict, STATUS_DOWN, 100);
      }
      break;
    case 22: case 23: case 24:
      Befriend(ability, acting, target, entry);
      break;
    case 46:
      if (target->race && (target->race->kindMask & 0x10) && !target->leader) {
        AddRoll(inflict, STATUS_DOWN, 90);
        // Only provisional: ApplyAilments turns it into a hit if the down roll succeeds.
        entry->outcome = OUTCOME_MISS;
        GrowCharge(target);
      }
      break;
    case 61:
      Steal(target, entry);
      break;
    default:
      break;
  }
}

void ApplyDrain(const AbilityRecord* ability, ResultList* results, BattleUnit* acting, BattleUnit* target,
                ActionResult* entry, AilmentRolls* inflict) {
  // Two hurdles: the usual hit roll, then one chance in four.
  if (!RollHit(acting, target) || Random(4) != 0) {
    entry->outcome = OUTCOME_MISS;
    GrowCharge(target);
    return;
  }
  entry->outcome = OUTCOME_HIT;
  // Takes amount percent of the mean of hp and maxHp: hp 100, maxHp 200 and amount 50 give 75. The
  // user gains this full value, up to its own maximum, even if the target had less left.
  int d = (target->hp + target->maxHp) * ability->amount / 200;
  if (!IsRace65Follower(target)) target->hp = static_cast<int16_t>(target->hp - d > 0 ? target->hp - d : 0);
  UnitSetStatus(target, 0, STATUS_SLEEP | STATUS_BERSERK);
  ReportThreshold(target, entry);
  int hp = acting->hp + d;
  if (hp > acting->maxHp) hp = acting->maxHp;
  if (hp < 1) hp = 1;
  acting->hp = static_cast<int16_t>(hp);
  // The user's gain gets an entry of its own, ahead of the target's, which ApplyAbility appends
  // last.
  AppendEntry(results, ActionResult{acting, acting->hp, acting->mp, acting->status, OUTCOME_GAIN,
                                    RESULT_RESERVED, 0, 0});
  AddRoll(inflict, static_cast<uint16_t>(ability->bitsA), ability->chanceA);
  AddRoll(inflict, ability->bitsB, ability->chanceB);
}

// Scripted battles fix the outcome of each tutorial action.
void ApplyScripted(ResultList* results, BattleUnit* acting, BattleUnit* target, ActionResult* entry) {
  int turn = g_BattleObject->turnCount, who = acting ? acting->index : -1;
  // Marks a chain link with the same fields as ApplyAttack, but adds no charge.
  auto chainOn = [&]() {
    FirstEntry(results, entry)->chain = 1;
    target->chainCount++;
    acting->chainMember = 1;
    if (acting->previousUnit) acting->previousUnit->chainMember = 1;
  };
  bool listed = true;
  // Most values are set outright, here 60 to 62, so earlier damage has no influence. A turn and
  // unit not listed leave the target unchanged and the entry a miss.
  if (turn == 1 && who == 1) {
    target->hp = static_cast<int16_t>(60 + Random(3));
    target->chainCount++;
  } else if ((turn == 1 && who == 2) || (turn == 2 && who == 0)) {
    target->hp = 0;
    chainOn();
  } else if (turn == 1 && (who == 4 || who == 6)) {
    target->hp = static_cast<int16_t>(target->hp - Random(2));
  } else if (turn == 2 && who == 1) {
    target->hp = static_cast<int16_t>(90 + Random(3));
    target->chainCount++;
  } else if (turn == 2 && who == 2) {
    target->hp = static_cast<int16_t>(45 + Random(3));
    chainOn();
  } else if (turn == 2 && who == 4) {
    target->hp = static_cast<int16_t>(target->hp - Random(2));
  } else if (turn == 3 && who == 2) {
    target->hp = 0;
  } else if (turn == 3 && who == 4) {
    target->hp = 21;
  } else if (turn == 3 && who == 6) {
    target->hp = 5;
  } else {
    listed = false;
  }
  if (listed) entry->outcome = OUTCOME_HIT;
}

// before: the target's status when the ability reached it.
void ApplyAilments(const AbilityRecord* ability, BattleUnit* acting, BattleUnit* target, ActionResult* entry,
                   const AilmentRolls& inflict, const AilmentRolls& cure, AilmentList* ailments, uint16_t before) {
  uint16_t allowed = GetAllowedAilments(target, acting);
  uint16_t kinds = target->race ? target->race->kindMask : 0;
  uint16_t set = 0, clear = 0;
  bool summon = UnitIsSummonSlot(acting);
  // Index 0 inflicts and index 1 cures; inflicting is rolled first.
  const AilmentRolls* lists[2] = {&inflict, &cure};
  for (int l = 0; l < 2; l++) {
    const AilmentRolls& list = *lists[l];
    for (int k = 0; k < list.count; k++) {
      // Doubled for a unit in a summon slot, so 50 becomes certain.
      int chance = summon ? list.chance[k] * 2 : list.chance[k];
      for (int j = 0; j < AILMENT_COUNT; j++) {
        uint16_t bit = g_AilmentBits[j];
        if (!(list.bits[k] & bit) || chance == 0) continue;
        if (chance < 100 && Random(100) >= chance) continue;
        if (l == 1 && bit == STATUS_DOWN) {
          // Recovery has to come first, because the down bit is lifted only if it brought hp above
          // 0.
          RecoverUnit(ability, target, TRUE);
          if (target->hp > 0) target->status &= static_cast<uint16_t>(~STATUS_DOWN);
          UnitSetStatus(target, 0, 0);
        } else if (l == 0 && bit == STATUS_DOWN) {
          // Kind bit 0x100, leaders and a missing permission bit each refuse the down effect.
          if ((kinds & 0x100) || target->leader || !(allowed & 0x1)) continue;
          entry->outcome = OUTCOME_HIT;
          target->hp = 0;
        } else if (l == 1) {
          clear |= bit;
        } else {
          // A race's resistance is the ailment bit shifted up by 8, so 0x2 is blocked by kind bit
          // 0x200. Cures never meet this test.
          if ((static_cast<uint32_t>(bit) << 8) & kinds) continue;
          if (!(allowed & bit)) continue;
          if (bit >= 0x2 && bit <= 0x40 && target->leader) continue;
          set |= bit;
          if (j < AILMENT_DURATION_COUNT) {
            int base = g_AilmentBaseDuration[j];
            // A repeated ailment moves a running count halfway to its base: 10 with base 4 becomes
            // 7, and 2 with base 6 becomes 4.
            int16_t& word = target->durations[j];
            // A new ailment that never wears off keeps -1: negated it would read as a 1 % roll.
            if (!(target->status & bit)) word = static_cast<int16_t>(base == -1 ? -1 : -base);
            else if (base >= 0 && word >= 0) word = static_cast<int16_t>(word - ((word - base) >> 1));
          }
        }
      }
    }
  }
  // The gathered bits go in with one call after all rolls, so the duration test above does not
  // mistake an ailment from this action for an older one.
  if (set || clear) {
    uint16_t was = target->status;
    UnitSetStatus(target, set, clear);
    if (target->status != was && entry->outcome < OUTCOME_HIT) entry->outcome = OUTCOME_HIT;
  }
  // Compared with the status on arrival, so an ailment the target already had is not announced
  // again.
  for (int j = 0; j < AILMENT_DURATION_COUNT; j++) {
    uint16_t bit = g_AilmentBits[j];
    if (!(before & bit) && (target->status & bit))
      AppendAilment(ailments, (static_cast<int32_t>(g_AilmentVoiceKind[j]) << 16) | target->index);
  }
}

}  // namespace

// Misses happen only against a defender able to act. Speeds 100 and 50 roll Random(105), and 100
// to 104 miss; a defender slower than 10 adds nothing and is hit.
BOOL RollHit(const BattleUnit* attacker, const BattleUnit* defender) {
  long long a = ClampToInt32(UnitSpeed(attacker)), b = ClampToInt32(UnitSpeed(defender));
  if (UnitCanAct(defender, TRUE, 0) && Random(static_cast<int>(ClampToInt32(static_cast<double>(a + b / 10)))) >= a)
    return FALSE;
  return TRUE;
}

// A chain needs the element that follows the target's last one on the ring of 1 to 4, with 1 after
// 4, and a last hit from the same side. The outputs are filled even when there is no chain.
BOOL CheckElementChain(const UnitCommand* command, const BattleUnit* acting, const BattleUnit* target,
                       const AbilityRecord* ability, int* element, BOOL* opposed) {
  if (!acting || !target || !ability) return FALSE;
  const RaceRecord* race = acting->race;
  // A summon is judged by the third attack of the race in command->fourth. If that lookup fails
  // the outputs stay unwritten, so callers must preset them.
  if (ability->id == ABILITY_SUMMON) {
    race = command ? FindRace(command->fourth) : nullptr;
    ability = race ? FindItemOrAbility(std::abs(race->attacks[2]), FALSE) : nullptr;
    if (!race || !ability) return FALSE;
  }
  int e = ability->element;
  // A negative element means the ability takes that of its race, or 0 when the race has none.
  if (e < 0) e = race && race->element >= 0 ? race->element : 0;
  e = WrapElement(e & 0xff);
  int targetElement = target->race ? target->race->element : 0;
  if (element) *element = e;
  if (opposed) *opposed = WrapElement((targetElement & 0xff) + 2) == e;
  int side = UnitIsPartySide(acting) ? 0 : 1;
  return e != 0 && target->lastElement != 0 && target->previousSide == side &&
         e == WrapElement((target->lastElement & 0xff) + 1);
}

// Runs in a fixed order: immunity, evasion, ailments, chain, damage. The chain state is updated
// before the damage because its factor counts this hit as well.
BOOL ApplyAttack(const UnitCommand* command, const AbilityRecord* ability, ResultList* results, BattleUnit* acting,
                 BattleUnit* target, ActionResult* entry, AilmentRolls* inflict, BOOL noEvade,
                 BattleUnit* commanding) {
  uint16_t kinds = target->race ? target->race->kindMask : 0;
  if (ability->noEffectMask & kinds) {
    entry->outcome = OUTCOME_NO_EFFECT;
    return TRUE;
  }
  int power = ability->amount;
  bool dual = command && command->kind == COMMAND_DUAL;
  // Dual actions and noEvade cannot be dodged. An ability of power 0 is not rolled either, and it
  // leaves below with its ailments alone, before touching the chain state.
  if (!noEvade && !dual && power != 0 && !RollHit(acting, target)) {
    entry->outcome = OUTCOME_MISS;
    GrowCharge(target);
    // Even a dodged attack ends the target's sleep and berserk.
    UnitSetStatus(target, 0, STATUS_SLEEP | STATUS_BERSERK);
    return TRUE;
  }
  entry->outcome = OUTCOME_HIT;
  AddRoll(inflict, static_cast<uint16_t>(ability->bitsA), ability->chanceA);
  AddRoll(inflict, ability->bitsB, ability->chanceB);
  if (power == 0) {
    UnitSetStatus(target, 0, STATUS_SLEEP | STATUS_BERSERK);
    return TRUE;
  }

  int e = 0;
  BOOL opposed = FALSE;
  BOOL chain = CheckElementChain(command, acting, target, ability, &e, &opposed);
  FirstEntry(results, entry)->chain = chain;
  if (chain) {
    // Taken before the count rises, so the first link adds nothing. At a chainCount of 2 an
    // uncharged actor gains 50 plus 50.
    int extra = 25 * target->chainCount;
    acting->chainMember = 1;
    acting->charge += (acting->charge == 0 ? 50 : 25) + extra;
    // The commanding unit may be the acting one, which must not be credited twice.
    if (commanding && commanding != acting) {
      commanding->chainMember = 1;
      commanding->charge += (commanding->charge == 0 ? 50 : 25) + extra;
    }
    // The link that opens a chain also brings in acting->previousUnit; later links do not.
    if (target->chainCount == 0 && acting->previousUnit) {
      acting->previousUnit->chainMember = 1;
      GrowCharge(acting->previousUnit);
    }
    target->chainCount++;
  }
  // Stored only after the chain check, which needs the previous value. An attack with element 0
  // breaks the chain for the next one.
  target->lastElement = static_cast<int16_t>(e);
  target->notHit = 0;

  // Skips only the loss of hp; the chain, the charge and the queued ailments stand.
  if (!IsRace65Follower(target) && CountWardEquipment(acting, target) == 0) {
    const float* k = g_BattleObject->data;
    double d = target->defence + 2.0;
    double attack = UnitAttack(acting, target);
    // Attack 20 at power 100 gives 22 * 0.35 * 10 = 77. Without bonuses the 0.81 factor below
    // makes it 62.37, and defence 10 takes off 12, leaving 50 or 51 damage.
    double x = (attack + 2.0) * 0.35 * ((power - 100) * 0.8 + 100.0) / 10.0;
    if (commanding && commanding->chainMember)
      for (int i = 0; i < target->chainCount; i++) x *= static_cast<double>(k[9]);
    if (ability->strongMask & kinds) x *= static_cast<double>(k[10]);
    if (opposed) x *= static_cast<double>(k[10]);
    x = (101.0 - attack) / 100.0 * x;
    // Defence comes off after the bonuses and before the halvings, so changing this order changes
    // the result.
    double y = x - d > 0 ? x - d : 0.0;
    // Each matching piece of equipment halves the rest, so two leave a quarter.
    for (int i = CountElementEquipment(target, e); i > 0; i--) y /= 2.0;
    if (target->status & STATUS_DEF_UP) y *= static_cast<double>(k[6]);
    if (target->status & STATUS_GUARD) y *= static_cast<double>(k[6]);
    // The added 0 or 1 means that a hit fully absorbed by defence can still cost 1 hp.
    int damage = ClampToInt16(std::trunc(y)) + Random(2);
    int hp = target->hp - damage;
    target->hp = static_cast<int16_t>(hp > 0 ? (hp < 32767 ? hp : 32767) : 0);
    entry->hp = target->hp;
  }
  ReportThreshold(target, entry);
  UnitSetStatus(target, 0, STATUS_SLEEP | STATUS_BERSERK);
  return TRUE;
}

// Recovery cannot miss. The cures in bitsB are queued at 100, without regard to chanceB, and a
// down bit among them makes ApplyAilments recover the unit again with revive set.
BOOL ApplyRecoveryOutcome(const AbilityRecord* ability, const UnitCommand* command, BattleUnit* target,
                          ActionResult* entry, AilmentRolls* inflict, AilmentRolls* cure) {
  (void)command;
  entry->outcome = OUTCOME_HIT;
  RecoverUnit(ability, target, FALSE);
  if (target->hp > 0) UnitSetStatus(target, 0, STATUS_DOWN);
  entry->hp = target->hp;
  entry->mp = target->mp;
  entry->status = target->status;
  AddRoll(inflict, static_cast<uint16_t>(ability->bitsA), ability->chanceA);
  AddRoll(cure, ability->bitsB, 100);
  return TRUE;
}

// FALSE means nothing was applied and no entry was added.
BOOL ApplyAbility(const UnitCommand* command, const AbilityRecord* ability, ResultList* results, BattleUnit* acting,
                  BattleUnit* target, AilmentList* ailments, BattleUnit* commanding) {
  if (!g_BattleObject || !ability || !target || !acting || !results) return FALSE;
  BOOL revives = (ability->kind == ITEM_KIND_ATTACK || ability->kind == ITEM_KIND_RECOVERY) &&
                 (ability->bitsB & STATUS_DOWN);
  if (revives ? !target->present : !UnitIsAlive(target, TRUE)) return FALSE;
  // The entry starts as a miss, so an ability that no handler acts on is reported as one.
  ActionResult entry = {target, target->hp, target->mp, target->status, OUTCOME_MISS, RESULT_RESERVED, 0, 0};
  uint16_t before = target->status;
  AilmentRolls inflict = {}, cure = {};
  if (g_BattleObject->flags & 0x1) {
    ApplyScripted(results, acting, target, &entry);
  } else {
    switch (ability->kind) {
      case ITEM_KIND_SPECIAL: ApplySpecial(ability, acting, target, &entry, &inflict); break;
      case ITEM_KIND_ATTACK:
        ApplyAttack(command, ability, results, acting, target, &entry, &inflict, FALSE, commanding);
        break;
      case ITEM_KIND_RECOVERY: ApplyRecoveryOutcome(ability, command, target, &entry, &inflict, &cure); break;
      case ITEM_KIND_DRAIN: ApplyDrain(ability, results, acting, target, &entry, &inflict); break;
      default: break;
    }
    if (inflict.count || cure.count) ApplyAilments(ability, acting, target, &entry, inflict, cure, ailments, before);
  }
  // Read again because ApplyAilments may have changed hp or status after the handler filled them
  // in.
  entry.hp = target->hp;
  entry.mp = target->mp;
  entry.status = target->status;
  AppendEntry(results, entry);
  return TRUE;
}

// Side and state predicates of the battle units, the counts, the race voice names and the
// combination ability rule.
#include <cstdio>

#include "battle/battle.h"
#include "core/random.h"

// Answers questions about units from their index and state. The layout carries the side: indices
// below sideCount[0] are the party, the last of those is the summon slot, and the rest are
// enemies. Side tests build on that split, while the living, acting and commanding tests build on
// UnitIsAlive and add status masks. Most helpers take null and answer FALSE or null, which callers
// must not read as the opposite answer.
BattleUnit* GetBattleUnit(int index) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units || index < 0 || index >= b->unitCount) return nullptr;
  return &b->units[index];
}

// With no party units the index is -1 and GetBattleUnit returns null.
BattleUnit* GetSummonSlot() { return g_BattleObject ? GetBattleUnit(g_BattleObject->sideCount[0] - 1) : nullptr; }

static BOOL IndexIsPartySide(int index) { return g_BattleObject && index < g_BattleObject->sideCount[0]; }

BOOL UnitIsPartySide(const BattleUnit* unit) { return unit && IndexIsPartySide(unit->index); }

// Null, or no battle at all, also gives 1, so check the unit first where that matters.
int UnitSide(const BattleUnit* unit) { return UnitIsPartySide(unit) ? 0 : 1; }

BOOL UnitIsSummonSlot(const BattleUnit* unit) {
  return unit && g_BattleObject && unit->index == g_BattleObject->sideCount[0] - 1;
}

// other < 0 means none: the party side is asked for.
static BOOL SameSideAsIndex(int index, int other) {
  // With sideCount[0] = 5, index 2 against other 6 gives otherParty FALSE, and since 2 is party
  // side the answer is FALSE: they are foes.
  BOOL otherParty = other < 0 || IndexIsPartySide(other);
  return otherParty ? IndexIsPartySide(index) : !IndexIsPartySide(index);
}

BOOL UnitIsAllyOf(const BattleUnit* unit, const BattleUnit* other) {
  if (!unit || !g_BattleObject) return FALSE;
  return SameSideAsIndex(unit->index, other ? other->index : -1);
}

BOOL UnitIsFoeOf(const BattleUnit* unit, const BattleUnit* other) {
  if (!unit || !g_BattleObject) return FALSE;
  // Not simply the negation of UnitIsAllyOf: a null unit is neither ally nor foe.
  return !SameSideAsIndex(unit->index, other ? other->index : -1);
}

// An other outside the array turns into null, so the question becomes whether index is on the
// party side.
BOOL IndexIsAllyOf(int index, int other) { return UnitIsAllyOf(GetBattleUnit(index), GetBattleUnit(other)); }
BOOL IndexIsFoeOf(int index, int other) { return UnitIsFoeOf(GetBattleUnit(index), GetBattleUnit(other)); }

BOOL UnitIsPresent(const BattleUnit* unit) { return unit && unit->present; }

BOOL UnitIsAlive(const BattleUnit* unit, BOOL needPresent) {
  return unit && unit->hp > 0 && (!needPresent || unit->present);
}

BOOL UnitCanAct(const BattleUnit* unit, BOOL needPresent, uint16_t ignoreMask) {
  // Bits in ignoreMask are taken out before the test, so a caller can ask whether the unit could
  // act if those ailments were gone.
  return UnitIsAlive(unit, needPresent) && !(unit->status & ~ignoreMask & STATUS_NO_ACT);
}

BOOL UnitCanCommand(const BattleUnit* unit, BOOL needPresent, uint16_t ignoreMask) {
  return UnitIsAlive(unit, needPresent) && !(unit->status & ~ignoreMask & STATUS_NO_COMMAND);
}

static BOOL UnitOnSide(const BattleUnit* unit, int side) {
  if (side == 0) return UnitIsPartySide(unit);
  if (side == 1) return !UnitIsPartySide(unit);
  // Any side but 0 and 1, such as -1, takes in both sides.
  return TRUE;
}

int CountLivingUnits(int side, BOOL needPresent) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return 0;
  int n = 0;
  for (int i = 0; i < b->unitCount; i++)
    if (UnitOnSide(&b->units[i], side) && UnitIsAlive(&b->units[i], needPresent)) n++;
  return n;
}

int CountFightingUnits(int side, BOOL needPresent) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return 0;
  int n = 0;
  for (int i = 0; i < b->unitCount; i++) {
    const BattleUnit* u = &b->units[i];
    // Unlike CountLivingUnits this leaves out the summon slot and living units whose status puts
    // them out of the fight.
    if (UnitOnSide(u, side) && !UnitIsSummonSlot(u) && UnitIsAlive(u, needPresent) &&
        !(u->status & STATUS_OUT_OF_FIGHT))
      n++;
  }
  return n;
}

BattleUnit* FindUnitByRace(int raceId) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return nullptr;
  // Several units may share a race; the lowest index wins, whether or not that unit is present or
  // alive.
  for (int i = 0; i < b->unitCount; i++)
    if (b->units[i].raceId == raceId) return &b->units[i];
  return nullptr;
}

int CombinationAbilityId(int actorRace, int partnerRace) {
  // Using the larger race makes the id the same whoever acts: races 2 and 5 give 59 either way.
  return (actorRace > partnerRace ? actorRace : partnerRace) * 10 + 9;
}

BOOL RaceVoiceName(int raceId, int kind, int variant, int victoryRule, char* out, int size) {
  char letter;
  if (raceId >= 1 && raceId <= 6) {
    // Races 1 to 6 become 'a' to 'f', as 97 is 'a'. Races 7 and 8 below take 'h' and 'g', not in
    // alphabetical order.
    letter = static_cast<char>(raceId + 96);
    // Kind 31 keeps its own number: the table has entries for 27 to 30 only.
    if (raceId == 6) {
      static const int kRemap[4] = {28, 30, 29, 6};
      if (kind >= 27 && kind <= 30) kind = kRemap[kind - 27];
    }
  } else if (raceId == 7) {
    letter = 'h';
  } else if (raceId == 8) {
    letter = 'g';
  } else if (raceId == 65 || raceId == 66) {
    letter = 'i';
    if (kind == 25) kind = 24;
    else if (kind >= 26 && kind <= 34) kind = 26 + Random(3);
  } else if (raceId == 67 || raceId == 68) {
    letter = 'j';
    if (kind >= 24 && kind <= 34) kind = 26 + Random(3);
  } else {
    // The out buffer is left unwritten here, so use it only after TRUE.
    return FALSE;
  }
  // Must stay after the remaps above: set earlier, this 29 would fall in their ranges and be
  // replaced by a random 26 + Random(3).
  if (raceId >= 65 && raceId <= 68 && kind == 23 && victoryRule == 0) kind = 29;
  // Race 3, kind 5, variant 1 gives "c05B"; a negative variant gives "c05".
  if (variant >= 0) std::snprintf(out, size, "%c%02d%c", letter, kind, variant + 65);
  else std::snprintf(out, size, "%c%02d", letter, kind);
  return TRUE;
}

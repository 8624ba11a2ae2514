// The decisions of a turn's start: lasting ailments that wear off, the per-turn reset, the
// initiative order and the commands that scripted turns and the first turn of flag 0x2 place.
#include "battle/turn.h"

#include "core/log.h"
#include "core/random.h"
#include "core/util.h"

// Makes the decisions that open a turn, all on the shared g_BattleObject. Ailment words are rolled
// and the bits to clear handed back, the per-turn fields and the command list are emptied, and
// each unit's initiative key is sorted into an order. That order has to be drawn before commands
// are placed, because SetUnitCommand overwrites lastCommandKind, which the key reads as the unit's
// previous command. A placed command goes both into its unit and onto the battle's list.
uint16_t RollAilmentDurations(BattleUnit* unit) {
  if (!unit) return 0;
  uint16_t marked = 0;
  for (int i = 1; i < AILMENT_DURATION_COUNT; i++) {
    uint16_t bit = g_AilmentBits[i];
    if (!(unit->status & bit)) continue;
    int16_t& d = unit->durations[i];
    // A fresh word of -10 becomes 10 now without a roll. The next call tests Random(100) against
    // 10, and if the bit stays the word grows to 12, so clearing gets likelier turn by turn.
    if (d < 0) {
      // Inflicted since the last turn start: it stays this turn and rolls from the next.
      // Never wearing off is the bit's nature (frozen, stone), not the word's: a new
      // confusion (base 1) also reads -1.
      if (g_AilmentBaseDuration[i] != -1) d = static_cast<int16_t>(d == -32768 ? 32767 : -d);
    } else if (Random(100) < d) {
      marked |= bit;
    } else if (d <= 32765) {
      // The guard ends at 32765 because adding 2 there gives 32767, the largest int16_t.
      d = static_cast<int16_t>(d + 2);
    }
  }
  // The status itself is not changed here; the caller has to clear these bits.
  return marked;
}

void ResetTurnFields(BattleUnit* unit) {
  if (!unit) return;
  unit->previousUnit = nullptr;
  unit->previousSide = -1;
  unit->lastElement = 0;
  unit->chainCount = 0;
  unit->hitCounter = 0;
  unit->notHit = 1;
  unit->chainMember = 0;
  unit->charge = 0;
}

void ClearTurnCommands() {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  b->unitCommands.Free();
  for (int i = 0; b->units && i < b->unitCount; i++) b->units[i].command = UnitCommand{};
}

// Percent of speed by last command kind: after kind 5 a unit counts double, after kind 6 only 40
// percent. Entry 0 is not read, since InitiativeKey scales kinds 1 to 8 only.
static const int kInitiativeFactor[9] = {100, 100, 80, 60, 80, 200, 40, 100, 60};

int InitiativeKey(const BattleUnit* unit) {
  // Speeds from the data stay far below this; the bound keeps every product inside int.
  long long v = ClampInt(ClampToInt32(UnitSpeed(unit)), -4000000, 4000000);
  int k = unit ? unit->lastCommandKind : 0;
  if (k >= 1 && k <= 8) v = v * kInitiativeFactor[k] / 100;
  int r = Random(static_cast<int>(v * 50 / 10));
  // With speed 100 and last kind 3, v is 60 and the draw is Random(300); r = 101 gives 3000 + 101
  // - 50 = 3051.
  return static_cast<int>(v * 50 + r - r / 2);
}

void ComputeInitiative(int* order, int* rank, int* open) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return;
  int n = b->unitCount;
  // During the sort rank holds the keys by rank.
  for (int i = 0; i < n; i++) {
    int key = InitiativeKey(&b->units[i]);
    int at = 0;
    while (at < i && rank[at] >= key) at++;
    // Insertion sort with the highest key first; order and rank shift together so that each key
    // stays beside its unit.
    for (int j = i; j > at; j--) {
      order[j] = order[j - 1];
      rank[j] = rank[j - 1];
    }
    order[at] = i;
    rank[at] = key;
  }
  // Order is complete, so the keys in rank can be overwritten. Keys 300, 300, 500 leave order as
  // 2, 0, 1 and rank becomes 1, 2, 0.
  for (int r = 0; r < n; r++) {
    rank[order[r]] = r;
    open[r] = 1;
  }
}

void SetUnitCommand(int kind, int actor, int target, int id, int second, int third, int fourth,
                    const char* label) {
  BattleObject* b = g_BattleObject;
  BattleUnit* unit = GetBattleUnit(actor);
  // A target of -1 means none and passes. The test comes before the writes, so a rejected row
  // leaves the unit's command and lastCommandKind as they were.
  if (!b || !unit || target < -1 || (target >= 0 && !GetBattleUnit(target))) {
    WriteLog("%s set unit command. (%d:%d:%d)", "Failed", kind, actor, target);
    return;
  }
  unit->lastCommandKind = kind;
  UnitCommand& c = unit->command;
  c = UnitCommand{};
  c.kind = static_cast<int16_t>(kind);
  c.actor = static_cast<int16_t>(actor);
  c.target = static_cast<int16_t>(target);
  c.id = id;
  c.second = second;
  c.third = third;
  c.fourth = fourth;
  c.label = label;
  if (b->unitCommands.Add(&c) < 0) WriteLog("%s set unit command. (%d:%d:%d)", "Failed", kind, actor, target);
}

namespace {
// Fields follow SetUnitCommand's parameters. PlaceScriptedCommands reads six rows from whichever
// table it picks, so each table must keep six.
struct ScriptedRow {
  int kind, actor, target, id, second;
  const char* label;
};
const ScriptedRow kTurn1[] = {{5, 7, -1, 0, 0, nullptr}, {1, 6, 1, 0, 0, nullptr}, {1, 4, 2, 0, 0, nullptr},
                              {1, 0, 7, 0, 0, nullptr},  {1, 1, 5, 0, 0, nullptr}, {1, 2, 5, 0, 0, nullptr}};
const ScriptedRow kTurn2[] = {{10, 5, -1, 0, 0, "mes2"}, {5, 3, -1, 0, 0, nullptr}, {1, 4, 1, 0, 0, nullptr},
                              {1, 1, 7, 0, 0, nullptr},  {1, 2, 7, 0, 0, nullptr},  {1, 0, 7, 0, 0, nullptr}};
const ScriptedRow kTurn3[] = {{10, 5, -1, 0, 0, "mes3"}, {1, 4, 0, 0, 0, nullptr}, {1, 6, 0, 0, 0, nullptr},
                              {10, 7, -1, 0, 0, "mes4"}, {3, 2, -1, 89, 1, nullptr}, {8, 1, 2, 0, 0, nullptr}};
}  // namespace

int PlaceScriptedCommands(int turn) {
  const ScriptedRow* rows = nullptr;
  if (turn == 1) rows = kTurn1;
  else if (turn == 2) rows = kTurn2;
  else if (turn == 3) rows = kTurn3;
  if (!rows) return 0;
  int placed = 0;
  for (int i = 0; i < 6; i++) {
    const ScriptedRow& r = rows[i];
    // SetUnitCommand returns nothing, so a row counts as placed only if the list grew.
    int before = g_BattleObject ? g_BattleObject->unitCommands.GetCount() : 0;
    SetUnitCommand(r.kind, r.actor, r.target, r.id, r.second, 0, 0, r.label);
    if (g_BattleObject && g_BattleObject->unitCommands.GetCount() > before) placed++;
  }
  return placed;
}

BOOL PlaceTurnStartCommands() {
  BattleObject* b = g_BattleObject;
  if (!b) return FALSE;
  if (b->flags & 0x1) {
    // Later turns place nothing, yet the result is still TRUE: these battles skip command input
    // throughout.
    PlaceScriptedCommands(b->turnCount);
    return TRUE;
  }
  if ((b->flags & 0x2) && b->turnCount == 1) {
    b->race65Hits = 0;
    // The last party-side index, the summon slot; the unit is both actor and target.
    int slot = b->sideCount[0] - 1;
    SetUnitCommand(COMMAND_PARTNER, slot, slot, 0, 0, 0, 0, nullptr);
    return TRUE;
  }
  return FALSE;
}

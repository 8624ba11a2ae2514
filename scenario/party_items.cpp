// The party's items: counts, equipment, using items and abilities outside a battle, and the
// recovery rule that the battle shares.
#include <cstring>

#include "core/log.h"
#include "core/util.h"
#include "scenario/party_internal.h"

namespace {

// Keeps the item counts in range, moves equipment between inventory and players, and applies
// recovery items and abilities. Items and abilities share one path: the use function validates the
// record, RecoverTargets picks the players, and RecoverPlayer changes each one. The item or the MP
// is spent only afterwards, and only if at least one player counted. ApplyRecovery works on plain
// arrays instead of a player record, so callers can pass values held elsewhere.
const char kFailed[] = "Failed";
// The ailment table's thirteen bits, which a cure mask clears.
const uint16_t kCurableBits[13] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                   0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000};
#define GROWTH_BITS 0x7f00

// Slots run from 0 to 2; another number gives null, which SetPlayerArms treats as a refusal when
// it comes from an item record.
int16_t* EquipSlot(PlayerRecord* p, int slot) {
  switch (slot) {
    case 0: return &p->arm;
    case 1: return &p->body;
    case 2: return &p->leg;
  }
  return nullptr;
}

// Step 3 of using an item or ability on one player: 1 when the player counted.
BOOL RecoverPlayer(const ItemRecord* record, PlayerRecord* p) {
  if (!p || !p->available) return FALSE;
  if (!ApplyRecoveryTo(record, p, (record->bitsB & 0x1) != 0, nullptr)) return FALSE;
  // HP is read after the recovery, so a player just raised from 0 loses the down flag here, while
  // one still at 0 does not.
  if (p->hp > 0) p->status &= ~STATUS_DOWN;
  for (uint16_t bit : kCurableBits)
    if (record->bitsB & bit) p->status &= ~bit;
  return TRUE;
}

// Applies the record to the targets its target kind names; the number that counted.
int RecoverTargets(const ItemRecord* record, int target, int caster) {
  int counted = 0;
  // Only the low byte selects the targets. An unlisted kind counts nobody, so the caller spends
  // nothing.
  switch (record->targetKind & 0xff) {
    case 0:
      if (target >= 1 && target <= PLAYER_COUNT) counted += RecoverPlayer(record, FindPlayerRecord(target));
      break;
    case 1:
      // Items pass caster 0, which means that there is no caster to recover.
      if (caster) counted += RecoverPlayer(record, FindPlayerRecord(caster));
      break;
    case 2:  // abilities only: an item of this kind is refused before
    case 3:
      for (int id = 1; id <= PLAYER_COUNT; ++id) counted += RecoverPlayer(record, FindPlayerRecord(id));
      break;
  }
  return counted;
}

void GrowStat(int16_t* s) {
  if (*s < PLAYER_STAT_MAX) ++*s;
}

}  // namespace

int GetItemCount(int id) {
  EnsurePlayerData();
  if (id < 0 || id >= ITEM_ID_COUNT) {
    WriteLog("%s get item count. (%d)", kFailed, id);
    return 0;
  }
  return g_ItemCounts[id];
}

BOOL SetItemDirect(int id, int n) {
  EnsurePlayerData();
  if (id < 1 || id >= ITEM_ID_COUNT) {
    WriteLog("%s set item direct. (%d:%d)", kFailed, id, n);
    return FALSE;
  }
  g_ItemCounts[id] = (uint16_t)ClampInt(n, 0, ITEM_COUNT_MAX);
  return TRUE;
}

BOOL SetItemIndirect(int id, int delta) {
  EnsurePlayerData();
  if (id < 1 || id >= ITEM_ID_COUNT) {
    WriteLog("%s set item indirect. (%d:%d)", kFailed, id, delta);
    return FALSE;
  }
  // The sum is taken in 64 bits so that a very large delta cannot overflow before the limits
  // apply. A count of 5 with a delta of -8 ends at 0.
  const int64_t n = (int64_t)g_ItemCounts[id] + delta;
  g_ItemCounts[id] = (uint16_t)(n < 0 ? 0 : n > ITEM_COUNT_MAX ? ITEM_COUNT_MAX : n);
  return TRUE;
}

ItemRecord* GetItemRecord(int id) {
  if (!g_ItemTable || !g_AbilityTable) LoadItemTables();
  return FindItemRecord(id);
}

ItemRecord* GetItemTable(int* countOut) {
  if (!g_ItemTable || !g_AbilityTable) LoadItemTables();
  if (countOut) *countOut = g_ItemTable ? g_ItemTableCount : 0;
  return g_ItemTable;
}

BOOL IsMenuUsableItem(int id) {
  const ItemRecord* r = GetItemRecord(id);
  if (!r || (r->targetKind & 0x100)) return FALSE;
  if (r->kind == ITEM_KIND_EQUIPMENT) return TRUE;
  if (r->kind != ITEM_KIND_RECOVERY) return FALSE;
  // A recovery item without an amount needs one of the bits 0x01, 0x04, 0x20 or 0x40: bitsB 0x04
  // qualifies, 0x02 alone does not.
  return r->amount != 0 || (r->bitsB & 0x65) != 0;
}

BOOL IsSingleTargetItem(int id) {
  const ItemRecord* r = GetItemRecord(id);
  return r && (r->targetKind & 0xff) == 0;
}

// An item id of 0 or more equips that item, and -1 to -3 empty a slot. A refused call is logged
// and leaves slots and counts as they were.
BOOL SetPlayerArms(int id, int item) {
  EnsurePlayerData();
  PlayerRecord* p = FindPlayerRecord(id);
  int16_t* slot = nullptr;
  if (p && item >= 0 && item < ITEM_ID_COUNT && g_ItemCounts[item] > 0) {
    const ItemRecord* r = GetItemRecord(item);
    // For equipment, the record's amount holds the slot number.
    if (r && r->kind == ITEM_KIND_EQUIPMENT) slot = EquipSlot(p, r->amount);
    if (slot) {
      // The old item goes back before the slot is overwritten. An empty slot holds 0, which
      // ReturnItemToInventory ignores.
      ReturnItemToInventory(*slot);
      *slot = (int16_t)item;
      --g_ItemCounts[item];
      return TRUE;
    }
  } else if (p && item >= -3 && item <= -1) {
    // -1 becomes slot 0 (arm), -2 slot 1 (body) and -3 slot 2 (leg), so the result is not null in
    // this range.
    slot = EquipSlot(p, -item - 1);
    ReturnItemToInventory(*slot);
    *slot = 0;
    return TRUE;
  }
  WriteLog("%s set player arms. (%d:%d)", kFailed, id, item);
  return FALSE;
}

BOOL GetPlayerArms(int id, int* arm, int* body, int* leg) {
  EnsurePlayerData();
  const PlayerRecord* p = FindPlayerRecord(id);
  if (!p) {
    WriteLog("%s get player arms. (%d)", kFailed, id);
    return FALSE;
  }
  if (arm) *arm = p->arm;
  if (body) *body = p->body;
  if (leg) *leg = p->leg;
  return TRUE;
}

BOOL UseItemOnPlayer(int item, int target) {
  EnsurePlayerData();
  const ItemRecord* r = GetItemRecord(item);
  if (!r) return FALSE;
  // SetPlayerArms checks and lowers the count itself, so the code below must not do it again.
  if (r->kind == ITEM_KIND_EQUIPMENT) return SetPlayerArms(target, item);
  if (r->kind != ITEM_KIND_RECOVERY) return FALSE;
  // Growth outside the battle's units would be lost when the battle writes them back.
  if (g_BattleObject && (r->chanceB & GROWTH_BITS)) return FALSE;
  // The range test comes first because it guards the array index.
  if (item < 0 || item >= ITEM_ID_COUNT || g_ItemCounts[item] < 1) return FALSE;
  const int kind = r->targetKind & 0xff;
  if (kind != 0 && kind != 3) return FALSE;
  if (!RecoverTargets(r, target, 0)) return FALSE;
  --g_ItemCounts[item];
  return TRUE;
}

BOOL UseAbilityOnPlayer(int caster, int index, int target) {
  EnsurePlayerData();
  if (!g_AbilityTable) LoadItemTables();
  PlayerRecord* c = FindPlayerRecord(caster);
  // Ability ids combine both numbers: caster 3 with index 2 looks up 32.
  const ItemRecord* r = FindItemOrAbility(caster * 10 + index, FALSE);
  if (!c || !r || r->kind != ITEM_KIND_RECOVERY || (r->targetKind & 0xff) > 3) return FALSE;
  // A negative cost means the caster's whole maximum: with maxMp 120, the ability needs 120 MP.
  const int cost = r->cost < 0 ? c->maxMp : r->cost;
  if (c->mp < cost) return FALSE;
  if (!RecoverTargets(r, target, caster)) return FALSE;
  // Taken from the MP as it stands after the recovery, which may have changed it when the caster
  // was among the targets.
  c->mp = (int16_t)(c->mp - cost);
  return TRUE;
}

// Changes the arrays in place. TRUE means that the record is a recovery record, not that a value
// rose: at 0 HP without revive the amount is skipped, yet growth still applies.
BOOL ApplyRecovery(const ItemRecord* record, int16_t hpMp[2], int16_t maxPair[2], int16_t stats[5],
                   BOOL revive, const BattleUnit* unit) {
  if (!record || record->kind != ITEM_KIND_RECOVERY) return FALSE;
  const int amount = record->amount;
  if (amount != 0) {
    // Raising HP to 1 first lets the revived player pass the next test and receive the amount as
    // well.
    if (hpMp[0] < 1 && revive) hpMp[0] = 1;
    if (hpMp[0] > 0) {
      // The sign chooses the pool: 50 restores HP, -50 restores MP.
      const bool heal = amount > 0;
      const int which = heal ? 0 : 1;  // HP or MP
      const int magnitude = heal ? amount : -amount;
      const int max = maxPair[which];
      float gain;
      if (magnitude >= 9999) {
        gain = (float)max;
      } else if (FindItemRecord(record->id) == record) {
        gain = (float)magnitude;
      } else {
        const float s = (float)stats[heal ? 3 : 4];
        const float e = unit ? (heal ? UnitVitality(unit) : UnitGuts(unit)) : s;
        // 2e - s is 0 at a stat of 0: the divisor is kept at 1 or more.
        const float divisor = MaxFloat((e - s) + e, 1.0f);
        // Without a unit, e equals s. A magnitude of 10 with s = 64 gives 10 * 89 / (2 * 3) * 3 =
        // 445.
        gain = (float)magnitude * (s + 25.0f) / (((e + 64.0f) / divisor) * 3.0f) * 3.0f;
      }
      int64_t v = (int64_t)hpMp[which] + RoundFloat(gain);
      v = v < 1 ? 1 : v;
      // The maximum is applied after the floor of 1, so it wins when the two conflict. 300 plus
      // 445 with a maximum of 700 ends at 700.
      hpMp[which] = (int16_t)(v > max ? max : v);
    }
  }
  const uint16_t growth = record->chanceB;
  if (growth & GROWTH_STRENGTH) GrowStat(&stats[0]);
  if (growth & GROWTH_DEFENCE) GrowStat(&stats[1]);
  if (growth & GROWTH_DEXTERITY) GrowStat(&stats[2]);
  if (growth & GROWTH_VITALITY) GrowStat(&stats[3]);
  if (growth & GROWTH_GUTS) GrowStat(&stats[4]);
  // Maximums grow after the gain, so this use was still capped by the old one. The fraction is
  // dropped: 130 becomes 136.
  if (growth & GROWTH_MAXHP) maxPair[0] = (int16_t)MinInt((int)(maxPair[0] * 1.05), PLAYER_MAXHP_MAX);
  if (growth & GROWTH_MAXMP) maxPair[1] = (int16_t)MinInt((int)(maxPair[1] * 1.05), PLAYER_MAXMP_MAX);
  return TRUE;
}

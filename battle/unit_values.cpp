// The values a unit derives from its stats, boosts and equipment, and its status setter.
#include "battle/battle.h"

namespace {

// Works out a battle unit's effective values from its base stats, its status bits and up to three
// equipped items. Nothing is cached, so a change of equipment or status counts from the next call
// on. The factors for boosts come from the running battle's data, or from the defaults when there
// is no battle. The equipment queries share one filtered list of items, which is empty for a unit
// without a player record.
const float* Constants() {
  return g_BattleObject ? g_BattleObject->data : g_BattleDataDefaults;
}

// The equipped records of kind 3 of a unit with a player record; returns their number.
int EquippedItems(const BattleUnit* unit, const ItemRecord* out[3]) {
  if (!unit || !unit->player) return 0;
  const int ids[3] = {unit->player->arm, unit->player->body, unit->player->leg};
  int n = 0;
  for (int id : ids) {
    const ItemRecord* r = FindItemRecord(id);
    if (r && r->kind == ITEM_KIND_EQUIPMENT) out[n++] = r;
  }
  return n;
}

uint16_t RaceKinds(const BattleUnit* unit) {
  return unit && unit->race ? unit->race->kindMask : 0;
}

// For these two items chanceA is an amount of hp, not a set of status bits. GetEquipmentStatus
// therefore skips them, and GetRegeneration adds them up.
bool IsRegenerationItem(int id) { return id == 52 || id == 55; }

}  // namespace

float* BattleDataOfRunningBattle() { return g_BattleObject ? g_BattleObject->data : nullptr; }

BOOL GetEquipmentStatus(const BattleUnit* unit, uint16_t* add, uint16_t* immune) {
  uint16_t a = 0, m = 0;
  const ItemRecord* items[3];
  int n = EquippedItems(unit, items);
  for (int i = 0; i < n; i++) {
    if (IsRegenerationItem(items[i]->id)) continue;
    a |= static_cast<uint16_t>(items[i]->chanceA);
    m |= items[i]->bitsB;
  }
  if (add) *add = a;
  if (immune) *immune = m;
  return unit && unit->player;
}

// Starts with every bit allowed and lets each item take some away. Without an acting unit the race
// is 0, which matches none of the lists below.
uint16_t GetAllowedAilments(const BattleUnit* unit, const BattleUnit* acting) {
  if (!unit) return 0;
  uint16_t mask = 0xFFFF;
  int race = acting ? acting->raceId : 0;
  const ItemRecord* items[3];
  int n = EquippedItems(unit, items);
  for (int i = 0; i < n; i++) {
    int id = items[i]->id;
    if (id == 1 && (race == 32 || race == 33 || race == 34 || race == 56 || race == 57 || race == 58))
      mask &= 0xFF00;
    if ((id == 3 || id == 16) && (race == 63 || race == 64)) mask &= static_cast<uint16_t>(~0x40);
    if (items[i]->bitsB & 0x1) mask &= static_cast<uint16_t>(~0x1);
  }
  return mask;
}

// Equipped items whose mask field meets the kinds.
static int CountMaskedEquipment(const BattleUnit* unit, uint16_t ItemRecord::*mask, uint16_t kinds) {
  const ItemRecord* items[3];
  int n = EquippedItems(unit, items), count = 0;
  for (int i = 0; i < n; i++)
    if (items[i]->*mask & kinds) count++;
  return count;
}

// A missing opponent or race record gives an empty kind mask, and the count is then 0.
int CountStrongEquipment(const BattleUnit* unit, const BattleUnit* other) {
  return CountMaskedEquipment(unit, &ItemRecord::strongMask, RaceKinds(other));
}

int CountWardEquipment(const BattleUnit* unit, const BattleUnit* other) {
  return CountMaskedEquipment(unit, &ItemRecord::noEffectMask, RaceKinds(other));
}

int CountElementEquipment(const BattleUnit* unit, int element) {
  const ItemRecord* items[3];
  int n = EquippedItems(unit, items), count = 0;
  for (int i = 0; i < n; i++)
    if ((items[i]->chanceB & 0xff) == element) count++;
  return count;
}

BOOL GetRegeneration(const BattleUnit* unit, int* hp, int* mp) {
  int sum = 0;
  const ItemRecord* items[3];
  int n = EquippedItems(unit, items);
  for (int i = 0; i < n; i++)
    if (IsRegenerationItem(items[i]->id)) sum += items[i]->chanceA;
  if (hp) *hp = sum;
  if (mp) *mp = 0;
  return unit && unit->player;
}

float UnitAttack(const BattleUnit* unit, const BattleUnit* other) {
  if (!unit) return 0;
  float s = unit->strength;
  int boosts = CountStrongEquipment(unit, other) + ((unit->status & STATUS_STR_UP) ? 1 : 0);
  // Boosts add up instead of compounding, and the status counts like one more item: strength 40, a
  // factor of 0.5 and two boosts give 80.
  return s + Constants()[5] * s * static_cast<float>(boosts);
}

float UnitDefence(const BattleUnit* unit) { return unit ? static_cast<float>(unit->defence) : 0.0f; }

float UnitSpeed(const BattleUnit* unit) {
  if (!unit) return 0;
  float d = unit->dexterity;
  // The boost acts on dexterity alone, not on the fixed 20: dexterity 30 gives 320 without it.
  return (d + Constants()[7] * d * ((unit->status & STATUS_DEX_UP) ? 1.0f : 0.0f)) * 10.0f + 20.0f;
}

float UnitGuts(const BattleUnit* unit) {
  if (!unit) return 0;
  float g = unit->guts;
  return g + Constants()[8] * g * ((unit->status & STATUS_GUTS_UP) ? 1.0f : 0.0f);
}

float UnitVitality(const BattleUnit* unit) {
  if (!unit) return 0;
  float v = unit->vitality;
  return v + Constants()[11] * v * ((unit->status & STATUS_VIT_UP) ? 1.0f : 0.0f);
}

uint16_t UnitSetStatus(BattleUnit* unit, uint16_t set, uint16_t clear) {
  if (!unit) return 0;
  uint16_t add = 0, immune = 0;
  GetEquipmentStatus(unit, &add, &immune);
  // Removal comes last, so a bit in both set and clear ends up off, and immunity beats the
  // equipment's own bits. Those bits return on every call, even with set at 0, unless they are
  // cleared in that call.
  unit->status = static_cast<uint16_t>((unit->status | set | add) & ~(clear | immune));
  return unit->status;
}

// Copies the stored base stats, without the boosts that UnitAttack and the other getters add.
void GetUnitView(const BattleUnit* unit, PlayerView* view) {
  if (!unit || !view) return;
  view->maxHp = unit->maxHp;
  view->maxMp = unit->maxMp;
  view->hp = unit->hp;
  view->mp = unit->mp;
  view->status = unit->status;
  view->strength = unit->strength;
  view->defence = unit->defence;
  view->dexterity = unit->dexterity;
  view->vitality = unit->vitality;
  view->guts = unit->guts;
}

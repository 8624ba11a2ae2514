// The command window's rows: the seven list builders over the battle state and the game data,
// the number columns of the technique, item and friend lists, and the row colours.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "battle/battle.h"
#include "battle/screen/command_gadget.h"
#include "core/messages.h"
#include "scenario/party.h"
#include "scenario/tables.h"
#include "ui/menu.h"

namespace {

// Builds the rows of the seven command lists from the battle state and game tables, and decides
// their colours. CommandRows_Build checks the request, lets one builder fill a temporary Builder,
// formats the number column where the list has one, and copies the rows to an array for the
// caller. The builders mark unavailable choices with the disabled bit, which CommandRows_Colour
// later turns into a colour. Each row's value is what the owner receives on a choice: a unit
// index, an ability, item or race id, or a fixed code.
constexpr int kMaxRows = 128;  // above every builder's limit (units + 3, 99 items, 69 races)
constexpr int kVisibleRows = 6;
constexpr int kTechsPerRace = 8;
constexpr COLORREF kEnabledColour = 0xFFFFFF;
// COLORREF stores red in the lowest byte, so this is orange: red 255, green 128, blue 0.
constexpr COLORREF kDisabledColour = 0x0080FF;
constexpr COLORREF kInactiveColour = 0xA0A0A0;
constexpr COLORREF kElementColours[5] = {0xFFFFFF, 0xB9FFFF, 0xFFB9B9, 0xB9FFB9, 0xB9B9FF};
constexpr int kNumberColumns = 5;

// The six command labels are consecutive from kMsgAttack, 45 to 50; BuildCommands relies on that.
enum : int { kMsgYes = 41, kMsgNo = 42, kMsgSpace = 44, kMsgAttack = 45, kMsgChangeTeam = 51,
             kMsgStatus = 56, kMsgClose = 58 };

// Rows under construction: the colour word carries each row's number until formatting.
struct Builder {
  MenuItem rows[kMaxRows];
  int count = 0;
  void Add(const char* text, UINT_PTR value, BOOL disabled, int number = 0) {
    // Rows beyond the array are dropped silently.
    if (count >= kMaxRows) return;
    MenuItem_Init(&rows[count++], const_cast<char*>(text ? text : ""), disabled ? (DWORD)MENUITEM_DISABLED : 0u,
                  (COLORREF)(uint32_t)number, value);
  }
};

const char* Message(int id) { return id >= 0 && id < MESSAGE_COUNT && g_MessageText[id] ? g_MessageText[id] : ""; }

const char* RaceName(const RaceRecord* race) { return race ? race->name : ""; }
// The unit's own race id serves when it has no race record.
int RaceOf(const BattleUnit* u) { return u->race ? u->race->id : u->raceId; }

// A negative cost takes all of the unit's MP.
int CostFor(const AbilityRecord* a, const BattleUnit* u) { return a->cost < 0 ? u->maxMp : a->cost; }

// A race's summon ability: its third attack id, by absolute value; 0 none.
int SummonAbilityId(const RaceRecord* race) { return race ? std::abs((int)race->attacks[2]) : 0; }

BOOL AnyFriend() {
  // Only the low byte of a flag counts, here and in BuildFriends: 0x100 is no friend.
  for (int i = 0; i < FRIEND_FLAG_COUNT; ++i)
    if (g_FriendFlags[i] & 0xFF) return TRUE;
  return FALSE;
}

// The unit of an argument index; the index is checked against the unit count.
BattleUnit* ArgumentUnit(UINT_PTR argument) {
  const BattleObject* b = g_BattleObject;
  // The comparison is unsigned, so a negative index cast to UINT_PTR becomes huge and is rejected
  // too.
  if (!b || !b->units || argument >= (UINT_PTR)b->unitCount) return nullptr;
  return &b->units[argument];
}

// The dual-attack candidates of a unit, present units only; the count.
int Partners(const BattleUnit* actor, BattleUnit** out) {
  int races[3], n = 0;
  const int race = RaceOf(actor);
  // Race 1 can pair with front units of races below 7. Races 7 and 8 pair only with each other,
  // and every other race only with race 1. The callers' arrays hold three entries.
  if (race == 1) {
    for (BattleUnit* slot : g_BattleObject->front)
      if (slot && slot != actor && RaceOf(slot) < 7) races[n++] = RaceOf(slot);
  } else {
    races[n++] = race == 7 ? 8 : race == 8 ? 7 : 1;
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    BattleUnit* u = FindUnitByRace(races[i]);
    if (u && UnitIsPresent(u)) out[kept++] = u;
  }
  return kept;
}

// Whether the acting unit and a partner can both pay their combination.
BOOL PartnerCanPay(const BattleUnit* actor, const BattleUnit* partner) {
  const AbilityRecord* combo = FindItemOrAbility(CombinationAbilityId(RaceOf(actor), RaceOf(partner)), FALSE);
  // The cost is not shared: at cost 20 both units need 20 MP, and at a negative cost both need
  // their full MP.
  return combo && CostFor(combo, partner) <= partner->mp && CostFor(combo, actor) <= actor->mp;
}

BOOL PartnerFree(const BattleUnit* partner) {
  // A partner that already has an order for the turn is not free.
  return UnitCanCommand(partner, TRUE, 0) && partner->command.kind == COMMAND_NONE;
}

BOOL ItemOffered(const ItemRecord* item) {
  // Recovery items with a nonzero chanceB are left out of the list, along with equipment.
  return item && item->kind != ITEM_KIND_EQUIPMENT && !(item->kind == ITEM_KIND_RECOVERY && item->chanceB != 0);
}

void BuildConfirm(Builder* r) {
  r->Add(Message(kMsgYes), 1, FALSE);
  r->Add(Message(kMsgNo), 0, FALSE);
}

// Bit 1 accepts the first state, bit 2 the opposite one, 3 accepts both and 0 neither. A life mask
// of 2 therefore takes only units without HP.
BOOL MaskAccepts(uint16_t mask, bool first) { return (first && (mask & 1)) || (!first && (mask & 2)); }

void BuildTargets(Builder* r, const CommandTargetSpec* spec) {
  const BattleObject* b = g_BattleObject;
  if (!spec || !b || !b->units) return;
  const BattleUnit* summon = GetSummonSlot();
  auto lifeOk = [&](const BattleUnit* u) { return MaskAccepts(spec->lifeMask, u->hp > 0); };
  auto add = [&](const BattleUnit* u) {
    BOOL disabled = spec->excludedRace != 0 && RaceOf(u) == spec->excludedRace;
    // The excluded race takes precedence; the flags are read only for units whose index lies
    // inside the unit array.
    if (!disabled && spec->disabledFlags && u->index >= 0 && u->index < b->unitCount)
      disabled = spec->disabledFlags[u->index] != 0;
    r->Add(RaceName(u->race), (UINT_PTR)(intptr_t)u->index, disabled);
  };
  // A list of present party members alone follows the order of the front slots. Any other mask
  // goes through the whole unit array below.
  if ((spec->presenceMask & 3) == 1 && (spec->sideMask & 3) == 1) {
    for (const BattleUnit* slot : b->front)
      if (slot && slot != summon && lifeOk(slot)) add(slot);
  }
  // This scan also serves as the fallback when no front slot qualified.
  if (r->count == 0) {
    for (int i = 0; i < b->unitCount; ++i) {
      const BattleUnit* u = &b->units[i];
      if (u == summon) continue;
      if (MaskAccepts(spec->sideMask, UnitIsPartySide(u)) && MaskAccepts(spec->presenceMask, UnitIsPresent(u)) &&
          lifeOk(u))
        add(u);
    }
  }
  if (spec->addStatusRows) {
    // The extra rows carry negative values, which keeps them apart from unit indices, and they are
    // added even when no unit matched.
    r->Add(Message(kMsgStatus), (UINT_PTR)(intptr_t)COMMAND_ROW_STATUS, FALSE);
    r->Add(Message(kMsgChangeTeam), (UINT_PTR)(intptr_t)COMMAND_ROW_CHANGE_TEAM, !spec->changeTeamAllowed);
  }
  if (spec->addCloseRow) r->Add(Message(kMsgClose), (UINT_PTR)(intptr_t)COMMAND_ROW_CLOSE, !spec->closeAllowed);
}

void BuildCommands(Builder* r, const BattleUnit* u) {
  const int race = RaceOf(u);
  BOOL tech = FALSE;
  for (int i = 1; i <= 9 && !tech; ++i) {
    // Ability ids are the race times ten plus a number, so race 3 is searched from 31 to 39. One
    // affordable ability is enough to enable the row.
    const AbilityRecord* a = FindItemOrAbility(race * 10 + i, FALSE);
    tech = a && CostFor(a, u) <= u->mp;
  }
  BattleUnit* partners[3];
  const int n = Partners(u, partners);
  BOOL dual = FALSE;
  for (int i = 0; i < n && !dual; ++i) dual = PartnerFree(partners[i]) && PartnerCanPay(u, partners[i]);
  BOOL items = FALSE;
  for (int id = 0; id < ITEM_ID_COUNT && !items; ++id) {
    const ItemRecord* it = FindItemOrAbility(id, TRUE);
    items = it && g_ItemCounts[id] > 0 && it->kind != ITEM_KIND_EQUIPMENT;
  }
  // The order must match the message order and the row values 1 to 6. The first and fifth rows are
  // never disabled.
  const BOOL disabled[6] = {FALSE, !tech, !dual, !items, FALSE, !g_BattleObject->escapeAllowed};
  for (int i = 0; i < 6; ++i) r->Add(Message(kMsgAttack + i), (UINT_PTR)(i + 1), disabled[i]);
}

void BuildTechs(Builder* r, const BattleUnit* u) {
  const int race = RaceOf(u);
  const BOOL friends = AnyFriend();
  for (int i = 1; i <= kTechsPerRace; ++i) {
    const int id = race * 10 + i;
    const AbilityRecord* a = FindItemOrAbility(id, FALSE);
    if (!a) continue;
    const int cost = CostFor(a, u);
    // A cost the unit could not pay even at full MP hides the row, while a mere lack of current MP
    // disables it. With 12 of 30 MP, a cost of 40 is left out, 20 is disabled and 10 can be
    // chosen.
    if (cost > u->maxMp) continue;
    BOOL disabled = u->mp < cost;
    // Summoning also needs at least one befriended race to call.
    if (!disabled && id == ABILITY_SUMMON && !friends) disabled = TRUE;
    r->Add(a->name, (UINT_PTR)id, disabled, cost);
  }
}

void BuildPartners(Builder* r, const BattleUnit* u) {
  BattleUnit* partners[3];
  const int n = Partners(u, partners);
  for (int i = 0; i < n; ++i) {
    const BattleUnit* p = partners[i];
    const AbilityRecord* combo = FindItemOrAbility(CombinationAbilityId(RaceOf(u), RaceOf(p)), FALSE);
    // A pair without a combination ability gets no row at all.
    if (!combo) continue;
    const BOOL disabled = !PartnerFree(p) || p->mp < CostFor(combo, p);
    r->Add(RaceName(p->race), (UINT_PTR)(intptr_t)p->index, disabled);
  }
}

void BuildItems(Builder* r) {
  for (int id = 0; id < ITEM_ID_COUNT; ++id) {
    const ItemRecord* it = FindItemOrAbility(id, TRUE);
    if (!ItemOffered(it) || g_ItemCounts[id] < 1) continue;
    // The number column shows how many are held.
    r->Add(it->name, (UINT_PTR)id, FALSE, g_ItemCounts[id]);
  }
}

void BuildFriends(Builder* r) {
  // The unit of race 2 does the calling, so its MP decides which friends can be chosen.
  const BattleUnit* caller = FindUnitByRace(2);
  for (int id = 0; id < FRIEND_FLAG_COUNT; ++id) {
    if (!(g_FriendFlags[id] & 0xFF)) continue;
    const RaceRecord* race = FindRace(id);
    const int summon = SummonAbilityId(race);
    // The id is 0 for a missing race record as well, so this test also protects the uses of race
    // below.
    if (!summon) continue;
    const BOOL disabled = !FindItemOrAbility(summon, FALSE) || !caller || caller->mp < race->summonCost;
    r->Add(race->name, (UINT_PTR)id, disabled, race->summonCost);
  }
}

size_t TextLength(const MenuItem& row) { return row.text ? strlen(row.text) : 0; }

// Name, padding to the longest name, then the number in five columns ("   ??" for 0).
char* FormatNumbers(Builder* r) {
  size_t longest = 0;
  for (int i = 0; i < r->count; ++i) longest = std::max(longest, TextLength(r->rows[i]));
  // The row size is the longest name plus 8, rounded up to a multiple of 4. A longest name of 10
  // gives 20 bytes, of which 10 + 5 + 1 are needed.
  const size_t stride = (longest + 8 + 3) & ~(size_t)3;
  char* block = new (std::nothrow) char[stride * (size_t)std::max(r->count, 1)];
  if (!block) return nullptr;
  const char* pad = Message(kMsgSpace);
  const size_t padLength = strlen(pad);
  for (int i = 0; i < r->count; ++i) {
    char* out = block + stride * (size_t)i;
    size_t n = TextLength(r->rows[i]);
    memcpy(out, r->rows[i].text, n);
    while (n < longest) out[n++] = padLength ? pad[0] : ' ';
    // The clamp keeps the number within five characters, sign included. It must be read before the
    // colour word is cleared below.
    const int number = std::clamp((int)(int32_t)r->rows[i].colour, -9999, 99999);
    if (number == 0)
      memcpy(out + n, "   ??", kNumberColumns + 1);
    else
      snprintf(out + n, stride - n, "%5d", number);
    // The row now points into the block, so the block must live as long as any copy of the row.
    r->rows[i].text = out;
    r->rows[i].colour = 0;
  }
  return block;
}

}  // namespace

BOOL CommandRows_Build(DWORD kind, UINT_PTR argument, CommandRows* out) {
  *out = CommandRows{};
  if (kind < COMMAND_LIST_CONFIRM || kind > COMMAND_LIST_FRIENDS) return FALSE;
  // The confirmation list is the only one that works without a battle.
  if (kind != COMMAND_LIST_CONFIRM && !g_BattleObject) return FALSE;
  auto* r = new (std::nothrow) Builder;
  if (!r) return FALSE;
  BattleUnit* unit = nullptr;
  if (kind >= COMMAND_LIST_COMMANDS && kind <= COMMAND_LIST_PARTNERS) {
    unit = ArgumentUnit(argument);
    if (!unit) {
      delete r;
      return FALSE;
    }
  }
  int visible = 0;
  switch (kind) {
    case COMMAND_LIST_CONFIRM: BuildConfirm(r); visible = 2; break;
    case COMMAND_LIST_TARGETS: BuildTargets(r, reinterpret_cast<const CommandTargetSpec*>(argument)); break;
    case COMMAND_LIST_COMMANDS: BuildCommands(r, unit); visible = kVisibleRows; break;
    case COMMAND_LIST_TECHS: BuildTechs(r, unit); visible = r->count; break;
    case COMMAND_LIST_PARTNERS: BuildPartners(r, unit); visible = r->count; break;
    case COMMAND_LIST_ITEMS: BuildItems(r); break;
    case COMMAND_LIST_FRIENDS: BuildFriends(r); break;
  }
  // A builder case that left visible at 0 shows all its rows up to six; longer lists scroll. The
  // technique list has set its own count and can show eight.
  if (visible == 0) visible = std::min(r->count, kVisibleRows);
  // An empty list counts as a failure, so the caller never opens a menu without rows.
  if (r->count == 0) {
    delete r;
    return FALSE;
  }
  out->note = kind >= COMMAND_LIST_TECHS;
  if (kind == COMMAND_LIST_TECHS || kind == COMMAND_LIST_ITEMS || kind == COMMAND_LIST_FRIENDS) {
    out->texts = FormatNumbers(r);
    if (!out->texts) {
      delete r;
      return FALSE;
    }
  }
  out->rows = new (std::nothrow) MenuItem[(size_t)r->count];
  if (!out->rows) {
    // The texts have not reached an owner yet, so they are released here; for lists without a
    // number column the pointer is null and the delete does nothing.
    delete[] out->texts;
    delete r;
    *out = CommandRows{};
    return FALSE;
  }
  // The copies keep their text pointers, which lead outside the Builder and so remain valid after
  // it is deleted.
  memcpy(out->rows, r->rows, sizeof(MenuItem) * (size_t)r->count);
  out->count = r->count;
  out->visible = visible;
  delete r;
  return TRUE;
}

void CommandRows_Free(CommandRows* rows) {
  delete[] rows->rows;
  rows->rows = nullptr;
  rows->count = 0;
}

COLORREF CommandRows_ElementColour(int raceId) {
  const RaceRecord* race = FindRace(raceId);
  // The summon ability's element comes first, then the race's own; a negative element counts as
  // unset. With neither, element 2 gives 0xFFB9B9, whereas an element of 5 or more takes the first
  // colour.
  int element = 2;
  const AbilityRecord* summon = race ? FindItemOrAbility(SummonAbilityId(race), FALSE) : nullptr;
  if (summon && summon->element >= 0)
    element = summon->element;
  else if (race && race->element >= 0)
    element = race->element;
  return element >= 0 && element <= 4 ? kElementColours[element] : kElementColours[0];
}

COLORREF CommandRows_Colour(DWORD kind, const MenuItem* row, BOOL windowEnabled) {
  // The inactive colour is tested first, so a disabled window greys even its disabled rows.
  if (!windowEnabled) return kInactiveColour;
  if (row->flags & MENUITEM_DISABLED) return kDisabledColour;
  // The value of a friend row is its race id, which the element lookup needs.
  if (kind == COMMAND_LIST_FRIENDS) return CommandRows_ElementColour((int)(intptr_t)row->value);
  return kEnabledColour;
}

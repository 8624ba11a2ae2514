// Battle mode 3, command input: the chain of command windows that builds each party member's
// command, the automatic commands of the units that take no orders, undo, the menu history and
// the turn-order numbers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "battle/battle_units.h"
#include "battle/command.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "core/messages.h"
#include "platform/win/win.h"
#include "scenario/tables.h"

namespace {

// The unit selector opens at kSelectorY; the other windows of the chain all open at kWindowY.
constexpr LONG kWindowX = 320, kWindowY = 4, kSelectorY = 52;
// The scroll buttons' state word of the list menus: 0 idle, 2 disabled.
constexpr int kButtonState = 8, kButtonDisabled = 2;

BattleObject* Battle() { return g_BattleObject; }

// Handlers return 0 when they consumed a choice or a cancel; a hover always returns 1, which
// lets the menu take the new hovered row.

BattleUnit* Actor(const CommandRecord* r) { return r ? GetBattleUnit(r->command.actor) : nullptr; }

// The record holds the history untyped. It is null until OpenCommandMenu makes it, so callers
// check before use.
PtrArray* History(CommandRecord* r) { return static_cast<PtrArray*>(r->menuHistory); }

// rank maps a unit to its place in the turn, the inverse of order, which maps a place to a unit. A
// missing record or a unit out of range also gives 0, which callers cannot tell from the first
// place.
int RankOf(int unit) {
  CommandRecord* r = GetCommandRecord();
  BattleObject* b = Battle();
  if (!r || !r->rank || !b || unit < 0 || unit >= b->unitCount) return 0;
  return r->rank[unit];
}

// The list holds the addresses of the units' own command fields, not copies. Clearing a unit's
// command therefore changes the listed entry too, and the entry has to be removed along with it.
UnitCommand* ListAt(int i) { return static_cast<UnitCommand*>(Battle()->unitCommands.GetAt(i)); }

// A party member that takes orders this turn.
bool Commandable(const BattleUnit* u) { return u && UnitIsPartySide(u) && UnitCanCommand(u, TRUE, 0); }

// Makes a command window and puts it on top of the battle's gadgets; null when it cannot be made.
ICommandGadget* OpenWindow(DWORD kind, LONG y, UINT_PTR argument, const char* caption, CommandResult handler,
                           DWORD tag) {
  BattleObject* b = Battle();
  if (!b) return nullptr;
  ICommandGadget* w = new (std::nothrow) ICommandGadget();
  if (!w) return nullptr;
  // A window that was created but not added belongs to no group yet, so both failures destroy it
  // here.
  if (!w->Create(kind, kWindowX, y, argument, caption, handler, 0) || b->gadgets.Add(w, -1) < 0) {
    w->Destroy();
    return nullptr;
  }
  w->SetTag(tag);
  return w;
}

void Kill(ICommandGadget* w) {
  if (w) w->Kill();
}

// A unit selector over one side, present, by life mask; the caption may be null.
ICommandGadget* OpenTargets(uint16_t side, uint16_t life, const char* caption, DWORD tag) {
  // The spec is a local whose address goes into the window's argument, so that pointer is valid
  // only during this call.
  CommandTargetSpec spec = {};
  spec.sideMask = side;
  spec.presenceMask = 0x1;
  spec.lifeMask = life;
  return OpenWindow(COMMAND_LIST_TARGETS, kWindowY, reinterpret_cast<UINT_PTR>(&spec), caption, TargetEvent, tag);
}

}  // namespace

CommandRecord* GetCommandRecord() {
  BattleObject* b = Battle();
  return b ? static_cast<CommandRecord*>(b->modeData[BATTLE_MODE_COMMAND]) : nullptr;
}

// Forcing the menu shows the selector even when no party member takes orders; without it the first
// merge could go straight to the confirm window.
BOOL CommandEnter(intptr_t, intptr_t) {
  g_MenuLoadEnabled = 1;
  g_MenuTitleEnabled = 1;
  OpenCommandMenu(TRUE);
  return TRUE;
}

// The hub of command input: a commit, an undo and a cancelled unit menu all come back here. It
// clears the draft in r->command, rebuilds the automatic commands, then opens the confirm window
// if the list is complete or the unit selector if someone still has to choose. With force the
// selector opens in either case.
void OpenCommandMenu(BOOL force) {
  BattleObject* b = Battle();
  CommandRecord* r = GetCommandRecord();
  if (!b || !r) return;
  r->command = UnitCommand{};
  ShowUnitMarker(0, -1, nullptr);
  ShowUnitMarker(1, -1, nullptr);
  if (!r->menuHistory) r->menuHistory = new (std::nothrow) PtrArray();
  // The merge stands first in the condition because it must run even when force is set: it also
  // refreshes the list and the open flags.
  if (!MergeAutomaticCommands(FALSE) && !force) {
    OpenConfirmMenu(FALSE);
    return;
  }
  // One flag per unit index. The selector's spec points into this vector, so it must live until
  // OpenWindow returns.
  std::vector<int32_t> disabled((size_t)b->unitCount, 0);
  bool anyCommanded = false, anyCommandable = false;
  for (int i = 0; i < b->unitCount; ++i) {
    const BattleUnit* u = &b->units[i];
    if (!UnitIsPartySide(u) || !UnitCanCommand(u, FALSE, 0)) {
      disabled[i] = 1;
      continue;
    }
    // A member who already has a command cannot be picked again; only undo gives the choice back.
    if (u->command.kind != COMMAND_NONE || !UnitIsPresent(u)) disabled[i] = 1;
    if (UnitIsPresent(u) && UnitCanCommand(u, TRUE, 0)) {
      anyCommandable = true;
      if (u->command.kind != COMMAND_NONE) anyCommanded = true;
    }
  }
  CommandTargetSpec spec = {};
  spec.sideMask = 0x1;
  spec.presenceMask = 0x1;
  spec.lifeMask = 0x3;
  spec.addStatusRows = 1;
  // The team can change only before the first command is given. The close row appears only when
  // nobody can take orders, as otherwise the turn could not go on. With three able members and one
  // commanded, both values are 0.
  spec.changeTeamAllowed = anyCommanded ? 0 : 1;
  spec.addCloseRow = anyCommandable ? 0 : 1;
  spec.closeAllowed = spec.addCloseRow;
  spec.disabledFlags = disabled.data();
  OpenWindow(COMMAND_LIST_TARGETS, kSelectorY, reinterpret_cast<UINT_PTR>(&spec), nullptr, UnitSelectorEvent, 0);
}

// Values from 0 up are unit indices, and the special rows are negative. Any other negative value
// is ignored and leaves the selector open.
BOOL UnitSelectorEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  if (event == COMMAND_HOVER) {
    ShowUnitMarker(1, value, nullptr);
    return 1;
  }
  if (event == COMMAND_CHOOSE) {
    if (value < 0 && value != COMMAND_ROW_STATUS && value != COMMAND_ROW_CLOSE && value != COMMAND_ROW_CHANGE_TEAM)
      return 1;
    PlayBattleSe("se001");
    Kill(window);
    if (value == COMMAND_ROW_STATUS) OpenStatusScreen();
    else if (value == COMMAND_ROW_CLOSE) OpenConfirmMenu(TRUE);
    else if (value == COMMAND_ROW_CHANGE_TEAM) OpenFormationScreen();
    else OpenUnitMenu(value, TRUE);
    return 0;
  }
  // When there is no player command to take back, the selector stays open and silent. Otherwise
  // the undo has already opened the next window by the time this one is killed.
  if (event == COMMAND_CANCEL) {
    // The window goes first: undo opens a new selector on top.
    if (!UndoLastCommand(FALSE)) return 1;
    PlayBattleSe("se002");
    Kill(window);
    return 0;
  }
  return 1;
}

// The tag tells ConfirmEvent how it was reached: 1 from the close row, 0 when every living unit
// has its command.
void OpenConfirmMenu(BOOL fromClose) {
  if (!OpenWindow(COMMAND_LIST_CONFIRM, kWindowY, 0, g_MessageText[fromClose ? 58 : 43], ConfirmEvent,
                  fromClose ? 1 : 0))
    UndoLastCommand(fromClose);
}

// The turn's list in initiative order, ties kept in commit order.
static void SortCommandsByRank() {
  BattleObject* b = Battle();
  // Only the pointers are sorted and written back into the same slots; the commands stay in their
  // units. If unit 0 has rank 3 and unit 2 has rank 1, a list of 0, 2 becomes 2, 0.
  std::vector<UnitCommand*> list;
  for (int i = 0; i < b->unitCommands.GetCount(); ++i) list.push_back(ListAt(i));
  std::stable_sort(list.begin(), list.end(),
                   [](const UnitCommand* x, const UnitCommand* y) { return RankOf(x->actor) < RankOf(y->actor); });
  for (int i = 0; i < (int)list.size(); ++i) *b->unitCommands.GetPtr(i) = list[i];
}

// Value 1 starts the turn; any other choice counts as a cancel.
BOOL ConfirmEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  if (event == COMMAND_HOVER) return 1;
  BattleObject* b = Battle();
  if (!b) return 1;
  const DWORD tag = window->GetTag();
  if (event == COMMAND_CHOOSE && value == 1) {
    // From the close row the list is merged once more without the rank limit, so that every living
    // unit without orders gets its automatic command.
    if (tag) MergeAutomaticCommands(TRUE);
    SortCommandsByRank();
    PlayBattleSe("se001");
    ShowStatusPanels(0);
    Kill(window);
    ChangeBattleMode(BATTLE_MODE_PERFORM);
    // The mode change may end or replace the battle, so the command record is freed only if the
    // same battle is still there and really entered the perform mode.
    if (g_BattleObject == b && b->mode == BATTLE_MODE_PERFORM) FreeBattleModeData(BATTLE_MODE_COMMAND);
    return 0;
  }
  if (event != COMMAND_CHOOSE && event != COMMAND_CANCEL) return 1;
  if (tag == 0) {
    if (!UndoLastCommand(FALSE)) return 1;
  } else {
    // Force is needed here: with nobody to command, an unforced menu would find the list complete
    // and open the confirm window again.
    OpenCommandMenu(TRUE);
  }
  PlayBattleSe("se002");
  Kill(window);
  return 0;
}

// Rebuilds the automatic commands round the player's and returns TRUE while living units still
// lack one. Take enemy A, member B, enemy C, member D at ranks 0 to 3. At first only A is listed.
// Once B has chosen, the list is A, B, C, and 3 of 4 still returns TRUE. After D it is A, B, C, D
// and the result is FALSE.
BOOL MergeAutomaticCommands(BOOL all) {
  BattleObject* b = Battle();
  CommandRecord* r = GetCommandRecord();
  if (!b || !r || !r->rank) return FALSE;
  PtrArray& list = b->unitCommands;
  // Drops every entry whose actor takes no orders now, which includes all earlier automatic ones.
  // RemoveAt shifts the entries behind it, so the scan starts again after each removal.
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < list.GetCount(); ++i) {
      BattleUnit* u = GetBattleUnit(ListAt(i)->actor);
      if (!u || !UnitIsPartySide(u) || !UnitCanCommand(u, TRUE, 0)) {
        if (u) u->command = UnitCommand{};
        list.RemoveAt(i);
        removed = true;
        break;
      }
    }
  }
  // The limit comes from the earliest member still without a command. Automatic units acting after
  // that member wait, unless a later-ranked command is already listed. With B undecided at rank 1
  // the limit is 2, so C at rank 2 is held back.
  int limit = b->unitCount;
  for (int i = 0; i < b->unitCount; ++i) {
    const BattleUnit* u = &b->units[i];
    if (Commandable(u) && u->command.kind == COMMAND_NONE) limit = std::min(limit, r->rank[i] + 1);
  }
  int living = 0;
  for (int rank = 0; rank < b->unitCount; ++rank) {
    const int index = r->order[rank];
    BattleUnit* u = GetBattleUnit(index);
    // Dead units get no command and are not counted, so they cannot keep the list from being
    // complete.
    if (!u || !UnitIsAlive(u, TRUE)) continue;
    ++living;
    if (UnitIsPartySide(u) && UnitCanCommand(u, TRUE, 0)) continue;
    UnitCommand c = {};
    c.kind = COMMAND_AUTO;
    c.actor = (int16_t)index;
    c.target = -1;
    int at = -1;
    for (int i = 0; i < list.GetCount() && at < 0; ++i)
      if (RankOf(ListAt(i)->actor) > rank) at = i;
    // The command goes before the first entry of a later rank, whatever the limit. It is written
    // into the unit first because the list takes its address, and cleared if the insertion fails
    // so that unit and list agree.
    if (at >= 0) {
      u->command = c;
      if (list.InsertAt(&u->command, at) < 0) u->command = UnitCommand{};
    } else if (all || rank < limit) {
      u->command = c;
      if (list.Add(&u->command) < 0) u->command = UnitCommand{};
    }
  }
  // The open flags are indexed by rank, not by unit; CommitCommand clears them the same way.
  for (int i = 0; i < b->unitCount; ++i) r->open[r->rank[i]] = b->units[i].command.kind == COMMAND_NONE;
  return list.GetCount() < living;
}

// Takes back the player's latest command, passing over automatic ones, and reopens the menu. A
// partner entry does not end the loop: it goes together with the dual command committed before it,
// so one undo frees both members. FALSE means there was nothing to take back.
BOOL UndoLastCommand(BOOL force) {
  BattleObject* b = Battle();
  if (!b) return FALSE;
  for (int i = b->unitCommands.GetCount() - 1; i >= 0; --i) {
    UnitCommand* c = ListAt(i);
    BattleUnit* u = GetBattleUnit(c->actor);
    if (!Commandable(u)) continue;
    // c points at the unit's own command, so the kind must be read before the next line clears it.
    const int kind = c->kind;
    u->command = UnitCommand{};
    b->unitCommands.RemoveAt(i);
    if (kind != COMMAND_PARTNER) {
      OpenCommandMenu(force);
      return TRUE;
    }
  }
  return FALSE;
}

void OpenUnitMenu(int unit, BOOL withVoice) {
  CommandRecord* r = GetCommandRecord();
  BattleUnit* u = GetBattleUnit(unit);
  if (!r || !u) return;
  // The draft starts afresh with only the actor set; the windows that follow fill in the rest
  // until CommitCommand copies it.
  r->command = UnitCommand{};
  r->command.actor = (int16_t)unit;
  ShowUnitMarker(0, unit, nullptr);
  ShowUnitMarker(1, -1, nullptr);
  ICommandGadget* w =
      OpenWindow(COMMAND_LIST_COMMANDS, kWindowY, (UINT_PTR)unit, u->race ? u->race->name : "", UnitMenuEvent, 0);
  if (!w) {
    OpenCommandMenu(FALSE);
    return;
  }
  r->unitMenu = w;
  // Scroll positions belong to one actor's menus and are dropped when the unit menu opens.
  if (PtrArray* h = History(r)) h->Free();
  // The tenth is an integer division: with maxHp 55 the voice plays at 4 hp but not at 5. Coming
  // back through MenuBack passes FALSE, so the line is not repeated.
  if (withVoice && u->hp < u->maxHp / 10) PlayUnitVoice(unit, 12, -1);
}

BOOL UnitMenuEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  if (!r) return 1;
  if (event == COMMAND_CHOOSE) {
    // The kind goes into the draft before the step opens, because guard and run commit the draft
    // at once.
    r->command.kind = (int16_t)value;
    if (!OpenCommandStep(value)) {
      r->command.kind = -1;
      return 1;
    }
    Kill(window);
    if (r->unitMenu == window) r->unitMenu = nullptr;
    return 0;
  }
  if (event == COMMAND_CANCEL) {
    PlayBattleSe("se002");
    Kill(window);
    if (r->unitMenu == window) r->unitMenu = nullptr;
    OpenCommandMenu(FALSE);
    return 0;
  }
  return 1;
}

// Opens the window that follows a command kind, both going forward and when MenuBack returns to an
// earlier step. Kinds outside 1 to 7 give FALSE, which MenuBack relies on: kind 0 leads it to the
// unit menu.
BOOL OpenCommandStep(int kind) {
  CommandRecord* r = GetCommandRecord();
  ShowUnitMarker(1, -1, nullptr);
  if (!r || kind < 1 || kind > 7) return FALSE;
  const UINT_PTR actor = (UINT_PTR)r->command.actor;
  ICommandGadget* w = nullptr;
  int level = 0;
  switch (kind) {
    case COMMAND_ATTACK: w = OpenTargets(0x2, 0x1, g_MessageText[45], 0); break;
    case COMMAND_TECHNIQUE:
      w = OpenWindow(COMMAND_LIST_TECHS, kWindowY, actor, g_MessageText[46], ListEvent, 2);
      level = 1;
      break;
    case COMMAND_DUAL:
      w = OpenWindow(COMMAND_LIST_PARTNERS, kWindowY, actor, g_MessageText[47], PartnerEvent, 0);
      level = 1;
      break;
    case COMMAND_ITEM:
      w = OpenWindow(COMMAND_LIST_ITEMS, kWindowY, 0, g_MessageText[48], ListEvent, 4);
      level = 1;
      break;
    case COMMAND_GUARD: CommitCommand(TRUE); return TRUE;
    case COMMAND_RUN:
      r->command.target = -1;
      CommitCommand(TRUE);
      return TRUE;
    // The caption comes from the ability id already in the draft, which ListEvent stored.
    default: {
      const ItemRecord* a = FindItemOrAbility(r->command.id, FALSE);
      const char* caption = r->command.id == ABILITY_SUMMON ? g_MessageText[86] : (a ? a->name : "");
      w = OpenWindow(COMMAND_LIST_FRIENDS, kWindowY, actor, caption, FriendEvent, 7);
      level = 2;
      break;
    }
  }
  if (!w) return FALSE;
  if (level) RestoreMenuPosition(level, w);
  PlayBattleSe("se001");
  return TRUE;
}

// Serves both the technique and the item list; tag 4 means items. The tag is handed on to the
// target window, whose cancel passes it to MenuBack as the step to reopen.
BOOL ListEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  if (!r) return 1;
  const DWORD tag = window->GetTag();
  const BOOL isItem = tag == 4;
  const ItemRecord* record = value >= 0 ? FindItemOrAbility(value, isItem) : nullptr;
  if (event == COMMAND_HOVER) {
    window->SetNote(record ? record->description : nullptr);
    return 1;
  }
  if (event == COMMAND_CANCEL) return MenuBack(&window, nullptr, 0);
  if (event != COMMAND_CHOOSE || !record) return 1;
  RememberMenuPosition(1, window);
  const BattleUnit* actor = Actor(r);
  ICommandGadget* next = nullptr;
  if (actor && actor->raceId == 2 && value == ABILITY_SUMMON && tag == 2) {
    next = OpenWindow(COMMAND_LIST_FRIENDS, kWindowY, (UINT_PTR)r->command.actor, g_MessageText[86], FriendEvent, tag);
    r->command.target = -1;
  } else if ((record->targetKind & 0xff) != 0) {
    // A non-zero low byte of targetKind means no single target is picked, so the command is
    // committed at once with target -1. With targetKind 0x101 it ends here; with 0x100 a selector
    // over side 0x2 opens instead.
    r->command.target = -1;
    PlayBattleSe("se001");
    Kill(window);
    // The draft must be complete before the commit, which copies it and then opens a menu that
    // clears it.
    r->command.id = value;
    r->command.second = -1;
    CommitCommand(TRUE);
    return 0;
  } else {
    // Recovery records with this bit set widen the life mask from 0x1 to 0x3.
    const bool revives = record->kind == ITEM_KIND_RECOVERY && (record->bitsB & 0x1);
    next = OpenTargets((record->targetKind & 0x100) ? 0x2 : 0x1, revives ? 0x3 : 0x1, record->name, tag);
  }
  if (!next) return 1;
  PlayBattleSe("se001");
  Kill(window);
  // The id is stored only once the next window exists, so a failed opening leaves this list
  // usable.
  r->command.id = value;
  r->command.second = -1;
  return 0;
}

// The rows are race ids, and the ability is the size of the race's third attack entry, its sign
// dropped. A race without such a record cannot be chosen.
BOOL FriendEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  if (!r) return 1;
  const RaceRecord* race = value > 0 ? FindRace(value) : nullptr;
  const ItemRecord* ability = race ? FindItemOrAbility(std::abs(race->attacks[2]), FALSE) : nullptr;
  if (event == COMMAND_HOVER) {
    window->SetNote(ability ? ability->description : nullptr);
    return 1;
  }
  if (event == COMMAND_CANCEL) {
    window->SetTag(2);
    return MenuBack(&window, nullptr, 2);
  }
  if (event != COMMAND_CHOOSE || !ability) return 1;
  RememberMenuPosition(2, window);
  ICommandGadget* next;
  if ((ability->targetKind & 0xff) == 0) {
    next = OpenTargets((ability->targetKind & 0x100) ? 0x2 : 0x1, 0x1, race->name, 7);
  } else {
    // Without a single target to pick, a yes or no window stands in for the selector, and target
    // -1 is set now because AllTargetsEvent only commits.
    next = OpenWindow(COMMAND_LIST_CONFIRM, kWindowY, 0, race->name, AllTargetsEvent, 7);
    r->command.target = -1;
  }
  if (!next) return 1;
  PlayBattleSe("se001");
  Kill(window);
  // The race goes into its own field; the ability id from the earlier list stays in the draft.
  r->command.fourth = value;
  return 0;
}

// One choice commits two commands. For actor 0 and partner 2, unit 0 gets the dual command with
// second 2, and unit 2 gets a partner command with target 0.
BOOL PartnerEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  const BattleUnit* actor = Actor(r);
  const BattleUnit* partner = value >= 0 ? GetBattleUnit(value) : nullptr;
  if (!r) return 1;
  const int combination = actor && partner ? CombinationAbilityId(actor->raceId, partner->raceId) : 0;
  if (event == COMMAND_HOVER) {
    const ItemRecord* a = combination ? FindItemOrAbility(combination, FALSE) : nullptr;
    window->SetNote(a ? a->name : nullptr);
    ShowUnitMarker(1, value, nullptr);
    return 1;
  }
  if (event == COMMAND_CANCEL) return MenuBack(&window, nullptr, 0);
  if (event != COMMAND_CHOOSE || !partner || !actor) return 1;
  Kill(window);
  const int first = r->command.actor;
  r->command.target = -1;
  r->command.id = combination;
  r->command.second = value;
  // No menu may open between the two commits: it would clear the draft and offer the partner as
  // still free.
  CommitCommand(FALSE);
  r->command = UnitCommand{};
  r->command.kind = COMMAND_PARTNER;
  r->command.actor = (int16_t)value;
  r->command.target = (int16_t)first;
  CommitCommand(TRUE);
  return 0;
}

BOOL TargetEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  if (!r) return 1;
  if (event == COMMAND_HOVER) {
    ShowUnitMarker(1, value, nullptr);
    return 1;
  }
  // The tag is the step to return to; an attack's 0 leads to the unit menu.
  if (event == COMMAND_CANCEL) return MenuBack(&window, nullptr, (int)window->GetTag());
  if (event != COMMAND_CHOOSE || value < 0) return 1;
  Kill(window);
  r->command.target = (int16_t)value;
  CommitCommand(TRUE);
  return 0;
}

BOOL AllTargetsEvent(DWORD event, LONG, LONG value, UINT_PTR, ICommandGadget* window) {
  if (event == COMMAND_HOVER) return 1;
  if (event == COMMAND_CHOOSE && value == 1) {
    Kill(window);
    CommitCommand(TRUE);
    return 0;
  }
  if (event == COMMAND_CHOOSE || event == COMMAND_CANCEL) return MenuBack(&window, nullptr, (int)window->GetTag());
  return 1;
}

// Opens the earlier step, or the unit menu if that step is refused, and only then kills the
// current window. It returns 0 so that handlers can pass the result on as a consumed event.
BOOL MenuBack(ICommandGadget** window, IGadget* other, int kind) {
  CommandRecord* r = GetCommandRecord();
  PlayBattleSe("se002");
  if (!OpenCommandStep(kind) && r) OpenUnitMenu(r->command.actor, FALSE);
  if (window) {
    Kill(*window);
    *window = nullptr;
  }
  if (other) other->Destroy();
  return 0;
}

// Copies the draft into the actor's own command and lists its address. With openNext the hub runs
// next and goes on to the confirm window once nobody is left to command.
void CommitCommand(BOOL openNext) {
  BattleObject* b = Battle();
  CommandRecord* r = GetCommandRecord();
  BattleUnit* u = Actor(r);
  // Without a record there is no actor either, so this test covers r as well.
  if (!b || !u) return;
  int voice = -1;
  switch (r->command.kind) {
    case COMMAND_ATTACK: voice = 2; break;
    case COMMAND_TECHNIQUE:
    case COMMAND_DUAL: voice = 3; break;
    case COMMAND_ITEM: voice = 5; break;
    case COMMAND_GUARD: voice = 4; break;
    default: break;
  }
  // Kinds without a voice, such as run and partner, and voices that do not start get the plain
  // sound.
  if (voice < 0 || !PlayUnitVoice(r->command.actor, voice, -1)) PlayBattleSe("se001");
  r->open[RankOf(r->command.actor)] = 0;
  u->command = r->command;
  if (b->unitCommands.Add(&u->command) < 0) u->command = UnitCommand{};
  if (openNext) OpenCommandMenu(FALSE);
}

void RememberMenuPosition(int level, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  PtrArray* h = r ? History(r) : nullptr;
  IMenu* m = window && window->GetMenuGadget() ? window->GetMenuGadget()->GetMenu() : nullptr;
  if (!h || !m) return;
  // The elements are packed numbers, not pointers, and must not be dereferenced: the level above
  // bit 16, the first visible row below. Level 1 at row 5 is stored as 0x10005.
  h->Add(reinterpret_cast<PtrElem>((intptr_t)((level << 16) | (m->firstVisible & 0xffff))));
}

void RestoreMenuPosition(int level, ICommandGadget* window) {
  CommandRecord* r = GetCommandRecord();
  PtrArray* h = r ? History(r) : nullptr;
  IMenu* m = window && window->GetMenuGadget() ? window->GetMenuGadget()->GetMenu() : nullptr;
  if (!h || !m) return;
  // The newest entry of the level is used, and it is removed with everything after it, since
  // deeper positions no longer apply.
  for (int i = h->GetCount() - 1; i >= 0; --i) {
    const intptr_t entry = reinterpret_cast<intptr_t>(h->GetAt(i));
    if ((entry >> 16) != level) continue;
    while (h->GetCount() > i) h->RemoveAt(h->GetCount() - 1);
    // The list may have become shorter since. With 12 rows, 8 of them visible, last is 4, so a
    // saved row 6 becomes 4.
    const LONG last = std::max<LONG>(0, m->count - m->visibleRows);
    m->firstVisible = std::clamp<LONG>((LONG)(entry & 0xffff), 0, last);
    if (m->upButton) SetWindowLongPtrA(m->upButton, kButtonState, m->firstVisible == 0 ? kButtonDisabled : 0);
    if (m->downButton)
      SetWindowLongPtrA(m->downButton, kButtonState, m->firstVisible >= last ? kButtonDisabled : 0);
    return;
  }
}

// Old numbers are killed first, whether showing or hiding, so a second call does not stack them.
BOOL ShowOrderNumbers(BOOL show) {
  BattleObject* b = Battle();
  CommandRecord* r = GetCommandRecord();
  if (!b || !r) return FALSE;
  auto** numbers = static_cast<INumberGadget**>(r->orderNumbers);
  if (!numbers) {
    // At least one slot is asked for, since calloc of zero size may return null and look like a
    // failure.
    numbers = static_cast<INumberGadget**>(std::calloc((size_t)std::max(b->unitCount, 1), sizeof(INumberGadget*)));
    if (!numbers) return FALSE;
    r->orderNumbers = numbers;
  }
  for (int i = 0; i < b->unitCount; ++i)
    if (numbers[i]) {
      numbers[i]->Kill();
      numbers[i] = nullptr;
    }
  if (!show || !r->order) return TRUE;
  int shown = 0;
  for (int rank = 0; rank < b->unitCount; ++rank) {
    BattleUnit* u = GetBattleUnit(r->order[rank]);
    // Units that cannot act are skipped without using up a number: with order 2, 0, 1 and unit 0
    // unable, unit 2 shows 1 and unit 1 shows 2.
    if (!u || !UnitCanAct(u, TRUE, 0)) continue;
    INumberGadget* g = new (std::nothrow) INumberGadget(0);
    if (!g) continue;
    if (!g->Create(++shown, &u->position, -0.2f, 0) || b->gadgets.Add(g, -1) < 0) {
      g->Destroy();
      continue;
    }
    // Slots are by unit index, not by rank.
    numbers[u->index] = g;
  }
  g_ScreenGroup.Sort();
  return TRUE;
}

// Frees what the record holds but not the record itself.
void FreeCommandData(void* data) {
  CommandRecord* r = static_cast<CommandRecord*>(data);
  if (!r) return;
  BattleObject* b = Battle();
  // The numbers are the battle's gadgets: they go while the record is still reachable.
  if (b && r->orderNumbers) {
    auto** numbers = static_cast<INumberGadget**>(r->orderNumbers);
    for (int i = 0; i < b->unitCount; ++i)
      if (numbers[i]) numbers[i]->Kill();
  }
  std::free(r->orderNumbers);
  std::free(r->order);
  std::free(r->rank);
  std::free(r->open);
  delete History(r);
  // The pointers are cleared so that a second call finds nothing to free. The unit menu is only
  // forgotten here, not killed.
  r->order = r->rank = r->open = nullptr;
  r->orderNumbers = nullptr;
  r->menuHistory = nullptr;
  r->unitMenu = nullptr;
}

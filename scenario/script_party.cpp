// System sub-commands of the party, the items and the money: save points, replays, credit,
// the party's members and items, found and owned items, and selling information. Money changed
// here stays within 0..32000.
#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/util.h"
#include "platform/sys/text.h"
#include "scenario/adventure_state.h"
#include "scenario/gallery.h"
#include "scenario/party.h"
#include "scenario/save.h"
#include "scenario/script.h"
#include "scenario/script_internal.h"
#include "scenario/tables.h"
#include "scenario/varlist.h"

// Runs the sub-commands that ScriptSystem leaves to its default case, with their operands already
// read into l. Answers go back to the script through shared state: counts in
// g_ScriptVars[VAR_SELECT] and yes-or-no results in g_CompareEqual. FindItem and the has-item test
// look items up through KnownItem, which logs an unknown id and answers 0. A sub-command that
// shows a message returns kEnds, since CommandLoop runs nothing more while g_MessageMenu is set.
BOOL ScriptPartySystem(int sub, const int32_t* l, DWORD* ms);

namespace {

constexpr BOOL kEnds = 1;
constexpr BOOL kGoOn = 0;
constexpr int kMembers = 6;  // player ids 1 to 6 may wear items and earn credit

void AddMoney(int32_t d) {
  // The sum is formed in int before the clamp, so a shortfall is seen as negative instead of
  // wrapping in the WORD: 100 with d = -300 gives 0, and 31990 with d = 50 gives 32000.
  g_ScriptVars[VAR_MONEY] = static_cast<WORD>(ClampInt(g_ScriptVars[VAR_MONEY] + d, 0, MONEY_MAX));
}

BOOL Worn(int id) {
  for (int p = 1; p <= kMembers; ++p) {
    int arm = 0, body = 0, leg = 0;
    if (GetVaryParty(p) && GetPlayerArms(p, &arm, &body, &leg) && (arm == id || body == id || leg == id)) return 1;
  }
  return 0;
}

// A worn item counts even when its stock count is 0.
BOOL Owned(const ItemRecord* rec) { return GetItemCount(rec->id) > 0 || Worn(rec->id); }

const ItemRecord* KnownItem(int item, const char* what) {
  const ItemRecord* rec = GetItemRecord(item);
  if (!rec) {
    WriteLog("%s%s: no item %d.", "script", what, item);
    g_CompareEqual = 0;
  }
  return rec;
}

void FindItem(int16_t item) {
  const ItemRecord* rec = KnownItem(item, ":FindItem:");
  if (!rec) return;
  char text[1100];
  text[0] = 0;
  g_CompareEqual = 1;
  // Equipment already in stock or worn is turned into its cost in money and g_CompareEqual ends as
  // 0; anything else is added once and leaves it at 1.
  if (rec->kind == ITEM_KIND_EQUIPMENT && Owned(rec)) {
    AddMoney(rec->cost);
    if (g_ScriptVars[VAR_CHAPTER] > 0) {
      wsprintfA(text, g_MessageText[72], rec->cost, g_ScriptVars[VAR_MONEY]);
    } else {
      wsprintfA(text, g_MessageText[88], rec->cost);
      ExecScript(ResolvePath(PATH_SCRIPT, "main"), "payment");
    }
    g_CompareEqual = 0;
  }
  if (!text[0]) {
    SetItemIndirect(rec->id, 1);
    wsprintfA(text, g_MessageText[73], rec->name);
  }
  ScriptShowMessage(text, 1, 1);
}

BOOL SellInfo(uint16_t price) {
  const uint16_t* friends = GetFriendFlags();
  WORD sold = 0;
  for (int i = 0; i < FRIEND_FLAG_COUNT; ++i) {
    WORD& bits = g_ScriptVars[VAR_INFOBITS + i / 16];
    // Kind 20 uses bit 4 of the word at VAR_INFOBITS + 1. A set bit means the kind has been paid
    // for, so later calls skip it.
    const WORD bit = static_cast<WORD>(1u << (i % 16));
    if (friends && friends[i] && !(bits & bit)) {
      bits |= bit;
      ++sold;
    }
  }
  g_ScriptVars[VAR_SELECT] = sold;
  if (sold == 0) return kGoOn;
  char text[1100];
  wsprintfA(text, g_MessageText[79], sold, sold * price);
  ScriptShowMessage(text, 1, 0);
  AddMoney(static_cast<int32_t>(sold) * price);
  return kEnds;
}

}  // namespace

BOOL ScriptPartySystem(int sub, const int32_t* l, DWORD*) {
  // The low 16 bits are taken as signed: an operand of 65535 becomes -1, which 0x2A treats as a
  // loss of 1.
  const int16_t w0 = static_cast<int16_t>(l[0]);
  const int16_t w1 = static_cast<int16_t>(l[1]);
  char text[1100];
  switch (sub) {
    case 0x05: TakeSavePoint(l[0]); return kGoOn;
    case 0x07: UnlockReplay(w0, w1); return kGoOn;
    case 0x12:
      for (int p = 1; p <= kMembers; ++p)
        if (GetVaryParty(p)) AddPlayerCredit(p, w0);
      wsprintfA(text, g_MessageText[64], w0);
      ScriptShowMessage(text, 1, 1);
      return kEnds;
    case 0x1F: InitializePlayerData(l[0]); return kGoOn;
    case 0x20: RecoverPlayerStatus(1, 0); return kGoOn;
    case 0x21: SetVaryParty(w0, w1); return kGoOn;
    case 0x22: SetParty(w0, w1, static_cast<int16_t>(l[2])); return kGoOn;
    case 0x23: LearnCombination(w0); return kGoOn;
    case 0x24: g_ScriptVars[VAR_SELECT] = static_cast<WORD>(GetItemCount(w0)); return kGoOn;
    case 0x25: SetItemDirect(w0, w1); return kGoOn;
    case 0x26: SetItemIndirect(w0, w1); return kGoOn;
    case 0x2A:
      // Added first so that the message shows the new balance; the amount shown is w0 itself, even
      // when the clamp let less through.
      AddMoney(w0);
      if (w0 > 0)
        wsprintfA(text, g_MessageText[72], w0, g_ScriptVars[VAR_MONEY]);
      else
        wsprintfA(text, g_MessageText[87], g_ScriptVars[VAR_MONEY]);
      ScriptShowMessage(text, 1, 1);
      return kEnds;
    case 0x2B: FindItem(w0); return kEnds;
    case 0x3C: return SellInfo(static_cast<uint16_t>(l[0]));
    case 0x3E: {
      uint16_t* friends = GetFriendFlags();
      // SellInfo tests these entries for nonzero only, so marking a kind whose sold bit is already
      // set earns nothing more.
      if (l[0] < 0 || l[0] >= FRIEND_FLAG_COUNT || !friends)
        WriteLog("%s%s: no creature kind %d.", "script", ":MarkInfo:", l[0]);
      else
        friends[l[0]] = 0x101;
      return kGoOn;
    }
    case 0x3F: {
      const ItemRecord* rec = KnownItem(l[0], ":HasItem:");
      if (rec) g_CompareEqual = Owned(rec);
      return kEnds;
    }
    default: return kEnds;
  }
}

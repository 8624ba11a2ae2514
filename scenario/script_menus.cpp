// Menus that scripts open over the adventure screen and wait on: the two shops, the job list,
// the information list with its animated preview, and the item use menus; their shared open
// and close rules, and the hook that lets the scenario wait for the screen shatter.
#include <cstdlib>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/settings.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/sys/clock.h"
#include "media/surface.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/menus.h"
#include "scenario/scenario_calls.h"
#include "ui/frame.h"
#include "ui/menu.h"

// Builds row arrays from the game's tables, opens an IMenu over them and answers its events in one
// handler per menu. An opener fills the rows, creates the menu and passes it to OpenScriptMenu,
// which makes it g_ScriptMenu; the created event sets g_ScriptMenuOpen and closing clears it.
// Shops, jobs and the information list report to the script through VAR_SELECT. A handler that has
// deleted its own menu returns FALSE and must not touch it again. Item use nests two menus, the
// member list below and the item list above.
MenuItem* g_ScriptRows = nullptr;
// Counts the rows that already own a text and is raised after each one, so FreeScriptRows can
// clean up a half-built list.
int g_ScriptRowCount = 0;
// Kept apart from g_ScriptRows because its texts are the race records' own names; only the array
// is freed.
MenuItem* g_InfoRows = nullptr;
ISprite* g_InfoPreview = nullptr;
// Together with g_ShopRefresh this delays the shop's message: the flag asks for a redraw and the
// time says from when to count the wait.
DWORD g_ShopChangeTime = 0;
BOOL g_ShopRefresh = 0;
IMenu* g_ItemMenu = nullptr;
// The member menu beneath the item list, put back into g_ScriptMenu when the list closes.
IMenu* g_PrevScriptMenu = nullptr;
JobRecord g_JobTable[JOB_COUNT];
int g_JobCount = 0;

// The preview plays these in order and wraps at the end; its place is kept in the sprite's user
// field. A name given several times in a row is played that many times.
const char* const g_InfoMotions[INFO_MOTION_COUNT] = {
    "stand", "stand", "stand", "miss1", "miss1", "stand", "stand", "miss2", "miss2",
    "stand", "damage", "damage", "stand", "damage", "damage", "stand", "stand", "aria1",
    "cast1", "cast1", "stand", "stand", "aria2", "cast2", "cast2", "sleep", "sleep",
    "sleep", "sleep", "sleep", "sleep", "sleep", "sleep", "sleep", "sleep"};

namespace {

constexpr int kVarJobService = 19;
constexpr DWORD kShopRefreshMs = 60;
constexpr int kMessageFont = 26;
constexpr int kShopRowSize = 48;
constexpr int kJobRowSize = 96;

// Unlike ScriptGetVar this checks no range, so the index must already lie within the variables.
WORD& Var(int i) { return g_ScriptVars[i]; }

IDDSurface* MessageSurface() {
  // Created on first use and then kept. A failure leaves the pointer null, so the next call tries
  // again and callers must expect null.
  if (!g_MessageSurface) {
    if (DD_CreateSurface(572, 152, DDSCAPS_SYSTEMMEMORY, &g_MessageSurface) < 0 || !g_MessageSurface) {
      g_MessageSurface = nullptr;
      return nullptr;
    }
    // Black is the colour key, so the fill with 0 that starts a new message clears it to the
    // transparent colour.
    g_MessageSurface->SetColorKeyRGB(0);
  }
  return g_MessageSurface;
}

void OpenScriptMenu(IMenu* menu) {
  g_ScriptMenu = menu;
  if (g_WaitCursor) g_WaitCursor->SetVisible(1);
  g_SkipMode = 0;
  g_AdventureRedraw = 1;
  g_MessageShown = 1;
}

void HoverCommon(IMenu* menu) {
  if (menu->hover < 0)
    WaitCursorSleep();
  else
    WaitCursorAwake();
  if (g_WaitCursor) g_WaitCursor->SetVisible(g_MessageShown);
}

void FreeScriptRows() {
  // The texts must go before the array and its count are cleared, since both are needed to find
  // them.
  if (g_ScriptRows)
    for (int i = 0; i < g_ScriptRowCount; ++i) std::free(g_ScriptRows[i].text);
  std::free(g_ScriptRows);
  g_ScriptRows = nullptr;
  g_ScriptRowCount = 0;
}

// Rows whose texts are allocated one by one (shop, job and item lists).
MenuItem* NewScriptRows(int count) {
  FreeScriptRows();
  // At least one row is requested, because calloc of nothing may return null, which the callers
  // take for a failure. The previous list is gone by now, so only one list of this kind exists at
  // a time.
  g_ScriptRows = static_cast<MenuItem*>(std::calloc((size_t)(count > 0 ? count : 1), sizeof(MenuItem)));
  return g_ScriptRows;
}

void ReleasePreview() {
  if (g_InfoPreview) g_InfoPreview->Release();
  g_InfoPreview = nullptr;
}

void CloseScriptMenu(IMenu* menu) {
  FreeScriptRows();
  if (menu) IMenu::Delete(menu);
  g_ScriptMenu = nullptr;
  g_AdventureRedraw = 1;
  g_ScriptMenuOpen = 0;
  g_MessageShown = 0;
}

// A row of the menu's own copy, or null outside it.
MenuItem* Row(IMenu* menu, LONG i) { return i >= 0 && i < menu->count ? &menu->items[i] : nullptr; }

void ShowMessageMenu(const char* text) {
  // The previous message is deleted first, so g_MessageMenu never loses track of one.
  if (g_MessageMenu) IMenu::Delete(g_MessageMenu);
  g_MessageMenu = IMenu::ShowMessage(g_hWndMain, -1, -1, text, 0);
}

// ---- shops ----

void ShopMessage(IMenu* menu) {
  IDDSurface* s = MessageSurface();
  if (!s) return;
  s->Fill(nullptr, 0);
  const MenuItem* row = Row(menu, menu->hover);
  // A shop row carries the address of its item record, so the item table must stay in place while
  // the shop is open.
  const ItemRecord* rec = row ? reinterpret_cast<const ItemRecord*>(row->value) : nullptr;
  if (!rec) {
    DrawShadowText(0, 13, s, &g_TextFont, kMessageFont, ROW_WHITE, "%s", g_MessageText[31]);
    DrawShadowText(0, 51, s, &g_TextFont, kMessageFont, ROW_WHITE, "%s", g_MessageText[32]);
  } else {
    char text[DESCRIPTION_SIZE + 1];
    StripStars(rec->description, DESCRIPTION_SIZE, text, sizeof text);
    const int count = GetItemCount(rec->id);
    DrawShadowText(0, 13, s, &g_TextFont, kMessageFont, ROW_WHITE, "%s", text);
    DrawShadowText(0, 89, s, &g_TextFont, kMessageFont, ROW_WHITE, g_MessageText[77], "", count);
    // At the limit a yellow notice takes the middle line between description and count;
    // ShopHandler refuses the purchase by the same test.
    if (count >= ITEM_COUNT_MAX)
      DrawShadowText(0, 51, s, &g_TextFont, kMessageFont, ROW_YELLOW, "%s", g_MessageText[33]);
  }
  DrawShadowText(0, 127, s, &g_TextFont, kMessageFont, ROW_WHITE, g_MessageText[76], "", (int)Var(VAR_MONEY));
  g_AdventureRedraw = 1;
  // Cleared only after drawing. If there was no surface, the early return leaves the request set
  // and the next draw tries again.
  g_ShopRefresh = 0;
}

BOOL OpenShop(int shop) {
  int total = 0;
  ItemRecord* table = GetItemTable(&total);
  // The whole table's size is the upper bound, as the number of items in this shop is known only
  // after the loop.
  MenuItem* rows = NewScriptRows(total);
  if (!rows) return 1;
  int n = 0;
  for (int i = 0; table && i < total; ++i) {
    ItemRecord* rec = &table[i];
    if (rec->shop != shop) continue;
    char* text = static_cast<char*>(std::malloc(kShopRowSize));
    if (!text) continue;
    FormatShopRow(text, kShopRowSize, rec->name, rec->cost);
    // With 300 in hand an item of 500 is red and one of exactly 300 stays white.
    MenuItem_Init(&rows[n], text, 0, rec->cost > (int)Var(VAR_MONEY) ? ROW_RED : ROW_WHITE,
                  reinterpret_cast<UINT_PTR>(rec));
    g_ScriptRowCount = ++n;
  }
  IMenu* menu = IMenu::New(g_hWndMain, 320, 4, 22, 10, n, rows, ShopHandler);
  if (!menu) {
    FreeScriptRows();
    return 1;
  }
  OpenScriptMenu(menu);
  return 1;
}

}  // namespace

void PlayMenuSound(const char* name) {
  // Turns the 0 to 100 setting into hundredths of a decibel: 70 gives -3000.
  DS_PlayFile(ResolvePath(PATH_SOUND, name), (LONG)g_SoundVolume * 100 - 10000, nullptr, nullptr);
}

BOOL SYS_Shop1(DWORD*) { return OpenShop(1); }
BOOL SYS_Shop2(DWORD*) { return OpenShop(2); }

BOOL ShopHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      g_ScriptMenuOpen = 1;
      // Stays 0 unless something is bought, so the script can tell a purchase from mere looking.
      Var(VAR_SELECT) = 0;
      [[fallthrough]];
    case MENU_HOVER:
      HoverCommon(menu);
      // Each move to another row restarts the wait, so passing quickly over rows does not redraw
      // the message for every one.
      g_ShopChangeTime = timeGetTime();
      g_ShopRefresh = 1;
      return TRUE;
    case MENU_LEFT_CLICK: {
      MenuItem* row = Row(menu, menu->hover);
      const ItemRecord* rec = row ? reinterpret_cast<const ItemRecord*>(row->value) : nullptr;
      if (!rec) return TRUE;
      const int money = Var(VAR_MONEY);
      // Both limits are tested before anything changes; a refused click only plays the sound and
      // leaves the shop open.
      if (money < rec->cost || GetItemCount(rec->id) >= ITEM_COUNT_MAX) {
        PlayMenuSound("se003");
        return TRUE;
      }
      int left = money - rec->cost;
      if (left > MONEY_MAX) left = MONEY_MAX;  // a negative price from data pays out
      Var(VAR_MONEY) = (WORD)left;
      SetItemIndirect(rec->id, 1);
      Var(VAR_SELECT) = 1;
      // Rows that the remaining money no longer covers turn red: 1000 less 400 leaves 600, so an
      // item of 700 changes. Its rendered image is released because it still shows the old colour.
      for (LONG i = 0; i < menu->count; ++i) {
        const ItemRecord* r = reinterpret_cast<const ItemRecord*>(menu->items[i].value);
        if (r && r->cost > left && menu->items[i].colour != ROW_RED) {
          menu->items[i].colour = ROW_RED;
          SafeReleaseSurface(&menu->items[i].rendered);
        }
      }
      PlayMenuSound("se001");
      // Set 60 ms ahead, so the message follows more than 120 ms after a purchase but more than 60
      // ms after a hover.
      g_ShopChangeTime = timeGetTime() + kShopRefreshMs;
      g_ShopRefresh = 1;
      return TRUE;
    }
    case MENU_BEFORE_DRAW:
      // The signed difference is negative while the change time still lies ahead, which holds the
      // redraw back; unsigned it would look like a huge wait already over. It also survives the
      // wrap of timeGetTime.
      if (g_ShopRefresh && (int32_t)(timeGetTime() - g_ShopChangeTime) > (int32_t)kShopRefreshMs) ShopMessage(menu);
      return TRUE;
    case MENU_RIGHT_DOWN:
      CloseScriptMenu(menu);
      return FALSE;
    default:
      return TRUE;
  }
}

// ---- job list ----

BOOL SYS_JobList(DWORD*) {
  DWORD size = 0;
  // Read again at each opening. If the file cannot be loaded, the table keeps what an earlier
  // opening read.
  BYTE* data = LoadFile(ResolvePath(PATH_DATA, JOB_FILE_NAME), &size, 0);
  if (data) {
    // Whole records only: a ragged tail leaves its record as it was.
    const int n = ParseJobTable(data, size, g_JobTable);
    if (n > g_JobCount) g_JobCount = n;
    LocalFree(data);
  }
  int offered = 0;
  for (int j = 0; j < JOB_COUNT; ++j)
    if (Var(VAR_JOBSTATE + j) == 1) ++offered;
  if (!offered) {
    // Tells the script that no job was on offer and no menu opened; the handler gives 0 for
    // closing without a choice and 1 for a job taken.
    Var(VAR_SELECT) = 2;
    return 0;
  }
  MenuItem* rows = NewScriptRows(offered);
  if (!rows) return 1;
  int n = 0;
  for (int j = 0; j < JOB_COUNT; ++j) {
    if (Var(VAR_JOBSTATE + j) != 1) continue;
    char* text = static_cast<char*>(std::malloc(kJobRowSize));
    if (!text) continue;
    FormatJobRow(text, kJobRowSize, g_JobTable[j].name, g_JobTable[j].days, g_JobTable[j].cost);
    // The value is the job's index in the table, not its row: with only jobs 2 and 5 on offer, the
    // second row holds 5.
    MenuItem_Init(&rows[n], text, 0, g_JobTable[j].cost > Var(VAR_MONEY) ? ROW_RED : ROW_WHITE, (UINT_PTR)j);
    g_ScriptRowCount = ++n;
  }
  IMenu* menu = IMenu::New(g_hWndMain, 52, 205, -1, 4, n, rows, JobListHandler);
  if (!menu) {
    FreeScriptRows();
    return 1;
  }
  OpenScriptMenu(menu);
  return 1;
}

BOOL JobListHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      g_ScriptMenuOpen = 1;
      Var(VAR_SELECT) = 0;
      if (IDDSurface* s = MessageSurface())
        DrawShadowText(0, 127, s, &g_TextFont, kMessageFont, ROW_WHITE, g_MessageText[76], "", (int)Var(VAR_MONEY));
      [[fallthrough]];
    case MENU_HOVER:
      HoverCommon(menu);
      return TRUE;
    case MENU_LEFT_CLICK: {
      const MenuItem* row = Row(menu, menu->hover);
      if (!row || row->value >= JOB_COUNT) return TRUE;
      const int j = (int)row->value;
      const JobRecord& job = g_JobTable[j];
      if (job.cost > Var(VAR_MONEY)) {
        PlayMenuSound("se003");
        return TRUE;
      }
      // The cost was checked above, so this cannot fall below 0: 300 less 120 leaves 180.
      Var(VAR_MONEY) = (WORD)(Var(VAR_MONEY) - job.cost);
      Var(VAR_SELECT) = 1;
      if (job.cost == 0) Var(kVarJobService) = 0;
      Var(VAR_JOBWORKING) = job.days;
      // State 2 takes the job out of the offer, since the list shows state 1 only.
      Var(VAR_JOBSTATE + j) = 2;
      PlayMenuSound("se001");
      // Unlike a shop, the list closes after one job. The job's data was read before this, as the
      // menu no longer exists afterwards.
      CloseScriptMenu(menu);
      return FALSE;
    }
    case MENU_RIGHT_DOWN:
      CloseScriptMenu(menu);
      return FALSE;
    default:
      return TRUE;
  }
}

// ---- information list ----

void InfoPreviewPosition(float x, float y, float z, int h, int* sx, int* sy) {
  *sx = (int)(78.0f + 32.0f * x - 32.0f * z);
  *sy = (int)((float)(480 - h + 89) + 16.0f * x - 16.0f * y - 16.0f * z);
}

BOOL SYS_InfoList(DWORD*) {
  std::free(g_InfoRows);
  g_InfoRows = static_cast<MenuItem*>(std::calloc(FRIEND_FLAG_COUNT, sizeof(MenuItem)));
  if (!g_InfoRows) return 0;
  const uint16_t* friends = GetFriendFlags();
  int n = 0;
  for (int i = 0; i < FRIEND_FLAG_COUNT; ++i) {
    // The bits are packed 16 to a variable: friend 20 is bit 4 of the second one. A friend is
    // listed only when present and also marked there.
    if (!friends[i] || !(Var(VAR_INFOBITS + i / 16) & (1u << (i % 16)))) continue;
    RaceRecord* race = GetPlayerRace(i);
    if (!race) continue;
    MenuItem_Init(&g_InfoRows[n++], race->name, 0, ROW_WHITE, (UINT_PTR)i);
  }
  if (n == 0) {
    std::free(g_InfoRows);
    g_InfoRows = nullptr;
    // No one to show: the script sees 0 and no menu opens.
    Var(VAR_SELECT) = 0;
    return 0;
  }
  Var(VAR_SELECT) = 1;
  IMenu* menu = IMenu::New(g_hWndMain, -1, 38, 20, 8, n, g_InfoRows, InfoListHandler);
  if (!menu) {
    std::free(g_InfoRows);
    g_InfoRows = nullptr;
    return 1;
  }
  OpenScriptMenu(menu);
  return 1;
}

namespace {

void InfoMessage(const RaceRecord* race) {
  IDDSurface* s = MessageSurface();
  if (!s) return;
  s->Fill(nullptr, 0);
  char line1[DESCRIPTION_SIZE + 1], line2[DESCRIPTION_SIZE + 1];
  SplitDescription(race->description, DESCRIPTION_SIZE, line1, line2, sizeof line1);
  SIZE size = {0, 0};
  s->SetFont(&g_TextFont, kMessageFont);
  s->GetTextExtent(g_MessageText[82], &size);
  s->ReleaseFont();
  // The description starts right behind its label: a label 60 wide puts both lines at 216, so they
  // align whatever the label's text.
  const LONG x = 156 + size.cx;
  DrawShadowText(156, 89, s, &g_TextFont, kMessageFont, ROW_WHITE, "%s", g_MessageText[82]);
  DrawShadowText(x, 89, s, &g_TextFont, kMessageFont, ROW_WHITE, "%s", line1);
  if (line2[0]) DrawShadowText(x, 127, s, &g_TextFont, kMessageFont, ROW_WHITE, "%s", line2);
  DrawShadowText(156, 13, s, &g_TextFont, kMessageFont, ROW_WHITE, g_MessageText[80], race->name);
  char a = ' ', b = ' ';
  ElementChars(race->element, &a, &b);
  DrawShadowText(156, 51, s, &g_TextFont, kMessageFont, ROW_WHITE, g_MessageText[81], a, b);
  g_AdventureRedraw = 1;
}

// Plays a motion once; the preview is drawn by its menu only, never by the sprite pass.
BOOL PlayPreview(ISprite* s, const char* label) {
  // Fails when the sprite lacks the motion, which lets InfoPreviewEnd move on to the next.
  if (!s->SetAnimation(label, SPRITE_VISIBLE | SPRITE_ANIMATING, 0)) return FALSE;
  // Undoes the visible flag just passed, while the animation keeps running.
  s->SetVisible(0);
  return TRUE;
}

void ClosePreview() {
  ReleasePreview();
  std::free(g_InfoRows);
  g_InfoRows = nullptr;
}

}  // namespace

BOOL InfoPreviewEnd(ISprite* sprite, DWORD, DWORD_PTR) {
  // Each motion starts from the origin, so movement made during the last one does not add up.
  sprite->SetPos(0, 0, 0);
  DWORD_PTR index = sprite->user;
  // At most one round through the list, so a sprite with none of the motions cannot loop forever;
  // the index then ends where it began.
  for (int tries = 0; tries < INFO_MOTION_COUNT; ++tries) {
    index = (index + 1) % INFO_MOTION_COUNT;
    if (PlayPreview(sprite, g_InfoMotions[index])) break;
  }
  sprite->user = index;
  return FALSE;
}

BOOL InfoListHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      g_ScriptMenuOpen = 1;
      return TRUE;
    case MENU_HOVER:
      HoverCommon(menu);
      return TRUE;
    case MENU_LEFT_CLICK: {
      const MenuItem* row = Row(menu, menu->hover);
      RaceRecord* race = row ? GetPlayerRace((int)row->value) : nullptr;
      if (!race) return TRUE;
      PlayMenuSound("se001");
      // The old sprite goes before its replacement loads. Should that fail, the text still changes
      // and there is simply no preview.
      ReleasePreview();
      InfoMessage(race);
      char name[32];
      // The name comes from the friend's number, padded to two digits: 7 gives char07.spk.
      wnsprintfA(name, sizeof name, "char%02d.spk", (int)row->value);
      // The texture mode is changed for this load only and put back below, whether or not the
      // sprite was found.
      const DWORD old = SetSpriteTextureMode(0);
      g_InfoPreview = LoadSprite(name, 1);
      if (g_InfoPreview) {
        g_InfoPreview->SetPos(0, 0, 0);
        // Index 0 is the "stand" started just below, so the end callback continues with the second
        // entry.
        g_InfoPreview->user = 0;
        g_InfoPreview->SetEndCallback(InfoPreviewEnd, 0);
        PlayPreview(g_InfoPreview, "stand");
      }
      SetSpriteTextureMode(old);
      return TRUE;
    }
    case MENU_BEFORE_DRAW:
      if (g_InfoPreview) {
        IDDSurface* back = DD_GetBackBuffer();
        float x = 0, y = 0, z = 0;
        g_InfoPreview->GetPosXYZ(&x, &y, &z);
        int sx = 0, sy = 0;
        // At the origin with a height of 152 this gives x 78 and y 480 - 152 + 89 = 417. Raising x
        // by 1 moves the sprite 32 right and 16 down.
        InfoPreviewPosition(x, y, z, g_MessageSurface ? (int)g_MessageSurface->height : 152, &sx, &sy);
        g_InfoPreview->SetScreenPos(sx, sy, 0.0f);
        if (back) g_InfoPreview->Draw(back);
      }
      return TRUE;
    case MENU_RIGHT_DOWN:
      PlayMenuSound("se002");
      ClosePreview();
      CloseScriptMenu(menu);
      return FALSE;
    default:
      return TRUE;
  }
}

// ---- item use ----

namespace {

int CountUsableItems() {
  int n = 0;
  for (int id = 1; id < ITEM_ID_COUNT; ++id) {
    // Looks up only items actually held. The list built in ItemUseWhoHandler applies the same
    // test, so this count is its size.
    const ItemRecord* rec = GetItemCount(id) > 0 ? GetItemRecord(id) : nullptr;
    if (rec && rec->kind == ITEM_KIND_RECOVERY) ++n;
  }
  return n;
}

void CloseItemUse(IMenu* who) {
  DeleteItemPopup();
  if (who) IMenu::Delete(who);
  // Only the pointer's value is compared here; the menu itself is already deleted.
  if (g_ItemMenu == who) g_ItemMenu = nullptr;
  g_ScriptMenu = nullptr;
  g_ScriptMenuOpen = 0;
  // As every script menu's close: the message window it opened with goes too.
  g_MessageShown = 0;
  g_AdventureRedraw = 1;
  ReleasePanelResources();
}

}  // namespace

void FormatItemRow(MenuItem* row) {
  const ItemRecord* rec = GetItemRecord((int)row->value);
  const int count = GetItemCount((int)row->value);
  if (row->text) FormatItemText(row->text, rec ? rec->name : "", count);
  // A used-up item stays in the list in red, so the rows keep their places under the cursor.
  row->colour = count == 0 ? ROW_RED : ROW_WHITE;
  // The cached image still shows the old count and colour, so it has to be rendered again.
  SafeReleaseSurface(&row->rendered);
}

void OpenItemUse() {
  if (CountUsableItems() == 0) {
    PlayMenuSound("se003");
    ShowMessageMenu(g_MessageText[75]);
    return;
  }
  // Must come before the rows, which take their names from g_PlayerViews.
  FillPlayerViews();
  MenuItem rows[PANEL_SLOTS + 1];
  // The heading is a disabled row with value 0. Player ids start at 1, so the click handler can
  // tell it from a member.
  MenuItem_Init(&rows[0], const_cast<char*>(g_MessageText[74]), MENUITEM_DISABLED, ROW_GREEN, 0);
  int n = 1;
  for (int id = 1; id <= PLAYER_COUNT && n <= PANEL_SLOTS; ++id) {
    if (!GetVaryParty(id)) continue;
    // Packs the player into the low 16 bits and the panel slot above them: player 5 as the second
    // member gives 5 + 1 * 65536 = 65541.
    const UINT_PTR value = (UINT_PTR)id + (UINT_PTR)(n - 1) * 65536;
    MenuItem_Init(&rows[n++], const_cast<char*>(g_PlayerViews[id - 1].name), 0, ROW_WHITE, value);
  }
  IMenu* who = IMenu::New(g_hWndMain, -1, -1, -1, -1, n, rows, ItemUseWhoHandler);
  if (!who) return;
  g_ItemMenu = who;
  OpenScriptMenu(who);
  CreateItemPopup();
}

BOOL ItemUseWhoHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      g_ScriptMenuOpen = 1;
      return TRUE;
    case MENU_HOVER:
      HoverCommon(menu);
      return TRUE;
    case MENU_BEFORE_DRAW:
      return !MenuFadeOrTransition() && menu->frame.IsShown();
    case MENU_LEFT_CLICK: {
      const MenuItem* who = Row(menu, menu->hover);
      if (!who || !who->value) return TRUE;
      const UINT_PTR kept = who->value;
      const int usable = CountUsableItems();
      // Built anew for each member, because items used on the previous one may have changed the
      // counts.
      MenuItem* rows = usable ? NewScriptRows(usable) : nullptr;
      int n = 0;
      for (int id = 1; rows && id < ITEM_ID_COUNT && n < usable; ++id) {
        const ItemRecord* rec = GetItemCount(id) > 0 ? GetItemRecord(id) : nullptr;
        if (!rec || rec->kind != ITEM_KIND_RECOVERY) continue;
        char* text = static_cast<char*>(std::calloc(1, ITEM_ROW_SIZE));
        if (!text) continue;
        MenuItem_Init(&rows[n], text, 0, ROW_WHITE, (UINT_PTR)id);
        FormatItemRow(&rows[n]);
        g_ScriptRowCount = ++n;
      }
      // Nothing usable is left, so the whole item use closes with a message instead of opening an
      // empty list.
      if (n == 0) {
        FreeScriptRows();
        PlayMenuSound("se003");
        ShowMessageMenu(g_MessageText[75]);
        CloseItemUse(menu);
        return FALSE;
      }
      PlayMenuSound("se001");
      const int slot = (int)(kept >> 16);
      // The list opens at x 320 for slots 0 to 2 and at x 80 from slot 3 on.
      IMenu* list = IMenu::New(g_hWndMain, slot >= 3 ? 80 : 320, -1, 20, 5, n, rows, ItemUseListHandler);
      if (!list) {
        FreeScriptRows();
        return TRUE;
      }
      // The list's closeTime field carries the packed player and slot to ItemUseListHandler, which
      // unpacks them on a click.
      list->closeTime = (DWORD)kept;
      // The member menu stays open beneath but takes no input until the list closes and enables it
      // again.
      menu->Enable(0);
      if (g_ItemPopup) g_ItemPopup->Enable(0);
      return TRUE;
    }
    case MENU_RIGHT_DOWN:
      CloseItemUse(menu);
      PlayMenuSound("se002");
      return FALSE;
    default:
      return TRUE;
  }
}

BOOL ItemUseListHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_CREATED:
      // The member menu is remembered before it is replaced; the reverse order would lose it.
      g_PrevScriptMenu = g_ScriptMenu;
      g_ScriptMenu = menu;
      return TRUE;
    case MENU_HOVER:
      HoverCommon(menu);
      ShowItemPopup(menu);
      return TRUE;
    case MENU_LEFT_CLICK: {
      MenuItem* row = Row(menu, menu->hover);
      if (!row) return TRUE;
      const int item = (int)row->value;
      // The row outlives its last item, so the count is checked at every click.
      if (GetItemCount(item) == 0) {
        PlayMenuSound("se003");
        return TRUE;
      }
      // The reverse of the packing in OpenItemUse: 65541 gives player 5 and slot 1.
      const int player = (int)(menu->closeTime & 0xffff);
      const int slot = (int)(menu->closeTime >> 16);
      UseItemOnPlayer(item, player);
      // The views are refreshed between use and drawing, so the member panel and the row both show
      // the state after the item.
      FillPlayerViews();
      DrawMemberPanel(slot, player, 0);
      FormatItemRow(row);
      PlayMenuSound("se810");
      g_AdventureRedraw = 1;
      return TRUE;
    }
    case MENU_RIGHT_DOWN:
      FreeScriptRows();
      IMenu::Delete(menu);
      // Goes back one level only: g_ScriptMenuOpen stays set because the member menu is still
      // waiting.
      g_ScriptMenu = g_PrevScriptMenu;
      g_PrevScriptMenu = nullptr;
      if (g_ItemMenu) g_ItemMenu->Enable(1);
      if (g_ItemPopup) g_ItemPopup->Enable(0);
      return FALSE;
    default:
      return TRUE;
  }
}

// ---- the shatter wait and closing from outside ----

int ShatterHookProc(TaskSlot* task, UINT message, DWORD argument) {
  // Forgets the task on message 2 before passing the message on; every message still reaches the
  // saved procedure, whose result is returned.
  if (message == 2) g_ShatterTask = nullptr;
  return g_ShatterSavedProc ? g_ShatterSavedProc(task, message, argument) : 0;
}

void CloseScriptMenus() {
  // Closes from the top down. The item list goes first and hands g_ScriptMenu back to the member
  // menu, which the next step then closes with its popup.
  if (g_ScriptMenu && g_ScriptMenu->handler == ItemUseListHandler) {
    FreeScriptRows();
    IMenu::Delete(g_ScriptMenu);
    g_ScriptMenu = g_PrevScriptMenu;
    g_PrevScriptMenu = nullptr;
  }
  if (g_ItemMenu) {
    if (g_ScriptMenu == g_ItemMenu) g_ScriptMenu = nullptr;
    CloseItemUse(g_ItemMenu);
  }
  // The handler tells which menu is open, so a g_ScriptMenu with any other handler is left alone
  // here.
  if (g_ScriptMenu && (g_ScriptMenu->handler == ShopHandler || g_ScriptMenu->handler == JobListHandler ||
                       g_ScriptMenu->handler == InfoListHandler)) {
    ClosePreview();
    CloseScriptMenu(g_ScriptMenu);
  }
  CloseTeamView();
  // Also clears rows left without a menu. After a close above it finds null pointers and does
  // nothing.
  FreeScriptRows();
  ClosePreview();
  g_ScriptMenuOpen = 0;
  CloseTeamScreen();
  CloseGrowthScreen();
  ReleasePanelResources();
}
